// The summary map. Figures are written in the bold style, their labels in the plain one; a figure
// "right-aligned at x" ends at x. Areas are mm² shown in square metres, lengths mm shown in metres.
#include "summarymap.h"

#include "core/zakaz.h"
#include "detailentry.h"
#include "patternmap.h"

namespace vedolan {

namespace {

// Both the first page and the continuation pages use this size; the page height also places the
// signature and bounds the detail lists.
constexpr int kPageWidth = 900;
constexpr int kPageHeight = 1300;
constexpr int kRowStep = 21;
// Where texts of the page end at the latest.
constexpr int kTextRight = kPageWidth - 5;

// Every summary page opens with the same heading: the order name in quotes, then its number and
// date in the locale's short format, in bold 22-pixel serif. Only the caption tells the pages
// apart.
MapCanvas newPage(const TZakaz &order, const ReportLocale &locale, const QString &caption)
{
    MapCanvas c(kPageWidth, kPageHeight, caption);
    c.setKind(MapKind::Summary);
    c.setFont(MapFace::Serif, 22, true);
    c.text(50, 10, QLatin1Char('"') + order.Name + QLatin1Char('"'));
    c.text(50, 35,
           QStringLiteral("N") + order.Number + QStringLiteral("  от ") +
               order.Date.toString(locale.shortDateFormat));
    return c;
}

// The sizes are the cut sizes. Each band flag counts as 0 or 1, so the left and right sides add to
// the first size and the top and bottom sides to the second. Example: Height 500, DopuskZagot 1,
// Dopusk 0, AddB1 2, band 1 on left and right, no band 2: 500 + 2 + 0 + 2·2 = 506.
DetailEntry entryOf(const SummaryContext &ctx, const DetailKind &k)
{
    const TZakaz &z = ctx.order;
    const TDetailInfo &d = z.Details[std::size_t(k.detailIndex)];
    const int lr1 = int(d.BLeft) + int(d.BRight), lr2 = int(d.BLeft2) + int(d.BRight2);
    const int tb1 = int(d.BTop) + int(d.BBottom), tb2 = int(d.BTop2) + int(d.BBottom2);
    const int common = 2 * z.DopuskZagot + 2 * d.Dopusk;
    DetailEntry e;
    e.number = k.number;
    // The suffix is the count over all sets, Number times ComplNum, widened to 64 bits before
    // multiplying.
    e.suffix = QStringLiteral("(%1)").arg(std::int64_t(d.Number) * z.ComplNum);
    e.textureConsidered = ctx.options.showTexture();
    // A detail counts as textured only when both the detail and the sheet list have texture 1.
    e.textured = d.Texture == 1 && z.ListTexture == 1;
    e.firstSize = d.Height + common + z.AddB1 * lr1 + z.AddB2 * lr2;
    e.secondSize = d.Width + common + z.AddB1 * tb1 + z.AddB2 * tb2;
    e.band1First = lr1;
    e.band2First = lr2;
    e.band1Second = tb1;
    e.band2Second = tb2;
    return e;
}

// The statistics block and its labels, in 18 pixels.
class Rows
{
public:
    // Holds only a reference, so the canvas must outlive it.
    explicit Rows(MapCanvas &c) : m_c(c) {}

    void label(int x, int y, const QString &text)
    {
        // The font is set on every call because the callers switch fonts in between.
        m_c.setFont(MapFace::Serif, 18, false);
        m_c.text(x, y, text);
    }
    // Returns the left edge of the value.
    int value(int right, int y, const QString &text)
    {
        m_c.setFont(MapFace::Serif, 18, true);
        // Right-aligned: for right 290 and a text 80 pixels wide, the text starts at 210.
        const int left = right - m_c.textWidth(text);
        m_c.text(left, y, text);
        return left;
    }
    // Under a number written in the value font from `left`.
    void underline(int left, int y, const QString &number, bool dotted)
    {
        m_c.setFont(MapFace::Serif, 18, true);
        // The line lies at the bottom of the text box, measured in the same bold font as the
        // value.
        const int under = y + m_c.textHeight();
        m_c.line(left, under, left + m_c.textWidth(number), under, dotted);
    }
    int width(const QString &text)
    {
        m_c.setFont(MapFace::Serif, 18, true);
        return m_c.textWidth(text);
    }

private:
    MapCanvas &m_c;
};

} // namespace

// Details marked DontUse are skipped. Example: ComplNum 2, Number 3, band 1 on top and left: band1
// grows by 6 × 2 = 12.
BandEdgeCounts bandEdgeCounts(const TZakaz &order)
{
    BandEdgeCounts n;
    for (const TDetailInfo &d : order.Details) {
        if (d.DontUse)
            continue;
        const std::int64_t count = std::int64_t(order.ComplNum) * d.Number;
        n.band1 += count * (int(d.BTop) + int(d.BLeft) + int(d.BRight) + int(d.BBottom));
        n.band2 += count * (int(d.BTop2) + int(d.BLeft2) + int(d.BRight2) + int(d.BBottom2));
    }
    return n;
}

SummaryContext SummaryContext::from(const TZakaz &order, const CuttingOptions &options,
                                    const CalculationRun &run, ReportLocale locale)
{
    const BandEdgeCounts edges = bandEdgeCounts(order);
    return SummaryContext{order,
                          options,
                          run.params(),
                          run.kinds(),
                          run.totals(),
                          run.candidates(),
                          run.groupedOffcuts(),
                          run.gaugeMaximum(),
                          std::move(locale),
                          edges.band1,
                          edges.band2};
}

namespace {

// The drawing of the summary's first page: what its sections share.
class SummaryDrawing
{
public:
    // The reference and value members are bound from ctx in declaration order. listPx is 16 or 17
    // plus 4 on a large map, so a large two-column map gives 21. rows takes c, which works because
    // c is declared before rows.
    explicit SummaryDrawing(const SummaryContext &context)
        : ctx(context), order(ctx.order), t(ctx.totals), p(ctx.params),
          sep(ctx.locale.decimalSeparator), s(ctx.options.mapSize() == MapSize::Large ? 1 : 0),
          two(ctx.options.listFont() == ListFont::LargeTwoColumns),
          listPx(two ? 17 + 4 * s : 16 + 4 * s),
          c(newPage(order, ctx.locale, QStringLiteral("Итог"))), rows(c)
    {
    }

    // Draws the page; returns it with the index of the first kind it had no room for.
    std::pair<MapCanvas, std::size_t> draw()
    {
        // Each section starts below the previous one: the figures start from the row drawAreas
        // returns, and the sheet list starts from the row drawFigures returns.
        const int B = drawAreas();
        const int Y = drawFigures(B);
        if (!order.Oper.trimmed().isEmpty())
            rows.label(650, 10, QStringLiteral("Оператор: ") + order.Oper);
        drawSheetsAndOffcuts(Y);
        drawSignature();
        drawMaterialAndBands();
        const std::size_t next = drawDetailList();
        // The canvas is moved out, so a drawing is used once.
        return {std::move(c), next};
    }

private:
    QString square(std::int64_t area) const
    {
        // For example, 2,500,000 mm² gives "2.50 кв.м.".
        return fixed52(area, 1000000, sep) + QStringLiteral(" кв.м.");
    }
    QString metres(std::int64_t length) const
    {
        return fixed52(length, 1000, sep) + QStringLiteral(" м.");
    }
    QString percentOf(std::int64_t area) const
    {
        // The share of the material area: a detail area of 3,000,000 against a material area of
        // 4,000,000 gives "75.00%".
        return fixed52(area * 100, t.materialArea, sep) + QLatin1Char('%');
    }
    // Bold only in two-column mode.
    void listFont() { c.setFont(MapFace::Serif, listPx, two); }

    // The label sits at 20, the area ends at 290, "=" stands at 310 and the share ends at 420.
    void areaRow(int y, const QString &label, std::int64_t area, const QString &percent)
    {
        rows.label(20, y, label);
        rows.value(290, y, square(area));
        c.setFont(MapFace::Serif, 18, true);
        c.text(310, y, QStringLiteral("="));
        rows.value(420, y, percent);
    }

    // The totals: the areas and their shares of the material. Returns the row of the details'
    // area (one lower when the milling allowance is shown).
    int drawAreas()
    {
        areaRow(85, QStringLiteral("Материал:"), t.materialArea, QStringLiteral("100.00%"));
        int B = 105;
        // The allowance row appears only for an allowance of 1 mm or more, and it pushes every
        // later row down by 20.
        if (order.DopuskZagot >= 1) {
            rows.label(20, 105, QStringLiteral("Фрезерный узел:"));
            rows.value(290, 105, QStringLiteral("%1 мм").arg(order.DopuskZagot));
            B = 125;
        }
        areaRow(B, QStringLiteral("Площадь деталей:"), t.detailArea, percentOf(t.detailArea));
        areaRow(B + 21, QStringLiteral("Деловые остатки:"), t.offcutArea, percentOf(t.offcutArea));
        areaRow(B + 42, QStringLiteral("Отход:"), t.wasteArea, percentOf(t.wasteArea));
        // The calculated area is waste plus details, without the offcuts. The yield below counts
        // details and offcuts, and leaves one row empty above it.
        rows.label(20, B + 63, QStringLiteral("Расчетная площадь:"));
        rows.value(290, B + 63, square(t.wasteArea + t.detailArea));
        rows.label(20, B + 105, QStringLiteral("Коэф. полезного выхода:"));
        rows.value(400, B + 105, percentOf(t.detailArea + t.offcutArea));
        return B;
    }

    // A figure of band 1, and of band 2 when there is one, each underlined as its band.
    void bandPair(int y, const QString &label, const QString &first, const QString &second,
                  const QString &unit)
    {
        rows.label(20, y, label);
        QString text = first;
        if (!second.isEmpty())
            text += QStringLiteral(" / ") + second;
        // The whole text is right-aligned at 400. Band 1's number is underlined from the left edge
        // in a solid line, and band 2's number, after the width of the first number and " / ", in
        // a dotted line.
        const int left = rows.value(400, y, text + unit);
        rows.underline(left, y, first, false);
        if (!second.isEmpty())
            rows.underline(left + rows.width(first + QStringLiteral(" / ")), y, second, true);
    }

    // The totals below the areas: bands, cuts, perimeter and the details placed. Returns the row
    // after them.
    int drawFigures(int B)
    {
        // Starts one row below the yield row at B + 105.
        int y = B + 126;
        bandPair(y, QStringLiteral("Длина кромки:"), fixed52(t.band1Length, 1000, sep),
                 t.band2Length >= 1 ? fixed52(t.band2Length, 1000, sep) : QString(),
                 QStringLiteral(" м."));
        // The row of banded sides appears only when the order has any.
        if (ctx.band1EdgeCount >= 1 || ctx.band2EdgeCount >= 1) {
            y += kRowStep;
            bandPair(y, QStringLiteral("Кол-во сторон с кромкооблицовкой:"),
                     QString::number(ctx.band1EdgeCount),
                     ctx.band2EdgeCount >= 1 ? QString::number(ctx.band2EdgeCount) : QString(),
                     QString());
        }
        const QString trimLabel = QStringLiteral("в т.ч. торцовка базового угла:");
        if (ctx.options.showCutLength()) {
            y += kRowStep;
            rows.label(20, y, QStringLiteral("Длина реза:"));
            rows.value(400, y, metres(t.cutLength));
            // The trim rows appear only for a nonzero trim, under each figure that is shown.
            if (p.trim != 0) {
                y += kRowStep;
                rows.label(60, y, trimLabel);
                rows.value(400, y, metres(t.trimLength));
            }
        }
        if (ctx.options.showCutCount()) {
            y += kRowStep;
            rows.label(20, y, QStringLiteral("Кол-во резов:"));
            rows.value(400, y, QString::number(t.cutCount + t.trimCutCount));
            if (p.trim != 0) {
                y += kRowStep;
                rows.label(60, y, trimLabel);
                rows.value(400, y, QString::number(t.trimCutCount));
            }
        }
        if (ctx.options.showPerimeter()) {
            y += kRowStep;
            rows.label(20, y, QStringLiteral("Общий периметр деталей:"));
            // Dividing by 500 gives twice perimeterSum in metres: a perimeterSum of 1000 shows
            // "2.00 м.".
            rows.value(400, y, fixed52(t.perimeterSum, 500, sep) + QStringLiteral(" м."));
        }
        y += kRowStep;
        rows.label(20, y, QStringLiteral("Размещено деталей:"));
        // The count is padded to a width of 5.
        rows.value(400, y, QStringLiteral("%1").arg(ctx.gaugeMaximum, 5));
        return y + kRowStep;
    }

    // The sheets used, then the usable offcuts obtained.
    void drawSheetsAndOffcuts(int Y)
    {
        // In strip mode the length label takes row Y and the sheet label the row 24 below it. Y
        // moves down so that the list follows the sheet label, and the length value is written
        // later at Y − 24.
        if (p.strip) {
            rows.label(20, Y, QStringLiteral("Длина ленты:"));
            rows.label(20, Y + 24, QStringLiteral("Используемые дополн. листы:"));
            Y += 24;
        } else {
            rows.label(20, Y, QStringLiteral("Используемые листы:"));
        }
        listFont();
        int n = 0;
        for (const SheetCandidate &sheet : ctx.candidates) {
            // Sheets that were not used are left out, and so are the strip pieces in strip mode,
            // whose length is reported instead. n counts only the listed sheets, so the numbers
            // run on without gaps.
            if (sheet.used <= 0 || (p.strip && sheet.source == StripPiece))
                continue;
            // The shown sizes are the sheet sizes less growY and growX.
            const QString text = QStringLiteral(" %1: %2x%3 (%4)")
                                     .arg(n + 1)
                                     .arg(sheet.height - p.growY)
                                     .arg(sheet.width - p.growX)
                                     .arg(sheet.used);
            // In two columns, entries 0 and 1 share row Y + 24 at x 30 and 250, and entries 2 and
            // 3 share Y + 48. In three columns, entries 0 to 2 lie on Y + 24 and entry 3 on Y +
            // 48.
            if (two)
                c.text(n % 2 == 0 ? 30 : 250, n % 2 == 0 ? Y + 24 + 12 * n : Y + 12 + 12 * n, text);
            else
                c.text(30 + 140 * (n % 3), Y + 24 - 8 * (n % 3) + 8 * n, text);
            ++n;
        }
        if (p.strip) {
            c.setFont(MapFace::Serif, listPx, true);
            const QString length = metres(t.stripLength);
            c.text(350 - c.textWidth(length), Y - 24, length);
        }
        // The offcut block starts below the last sheet row. With three sheets in two columns the
        // rows are Y + 24 and Y + 48, and the block starts at Y + 72; in three columns the same
        // three sheets give Y + 48.
        if (!ctx.offcutGroups.empty())
            drawOffcuts(two ? Y + 24 + 12 * n + 12 * (n % 2) : Y + 24 + 8 * n + 8 * (n % 3));
    }

    // The usable offcuts obtained.
    void drawOffcuts(int Y0)
    {
        rows.label(20, Y0, QStringLiteral("Полученные деловые остатки:"));
        Y0 += 24;
        listFont();
        int i = 0;
        for (const auto &[r, count] : ctx.offcutGroups) {
            // The sizes are shown less 2·K. Unlike the sheet list, the first row lies at the
            // label's row plus 24, with the same column patterns.
            const QString text = QStringLiteral(" %1: %2x%3 (%4)")
                                     .arg(i + 1)
                                     .arg(r.height() - 2 * p.K)
                                     .arg(r.width() - 2 * p.K)
                                     .arg(count);
            if (two)
                c.text(i % 2 == 0 ? 30 : 250, Y0 + 12 * i - 12 * (i % 2), text);
            else
                c.text(30 + 140 * (i % 3), Y0 + 8 * i - 8 * (i % 3), text);
            ++i;
        }
    }

    // The customer's signature.
    void drawSignature()
    {
        // The signature block sits at fixed rows from 100 to 40 pixels above the page's bottom
        // edge.
        if (!ctx.options.showSignature())
            return;
        c.setFont(MapFace::Serif, 16, false);
        c.text(20, kPageHeight - 100,
               QStringLiteral("С наименованием материала, размерами деталей,"));
        c.text(20, kPageHeight - 80, QStringLiteral("сторонами, указанными для кромкооблицовки,"));
        c.text(20, kPageHeight - 60, QStringLiteral("согласен."));
        c.text(20, kPageHeight - 40, QStringLiteral("Заказчик:_____________________"));
    }

    // Material and edge bands.
    void drawMaterialAndBands()
    {
        c.setFont(MapFace::Serif, 18, false);
        // Texts in the right column stop at kTextRight. The value textUpTo returns is passed on as
        // the bound of both band underlines.
        c.textUpTo(450, 85, QStringLiteral("Материал: ") + order.Matherial, kTextRight);
        const QString head = QStringLiteral("Кромка: ");
        // Band 2 is written untrimmed, but it counts as present only when its trimmed text is not
        // empty.
        const QString band1 = order.Border.trimmed();
        const bool second = !order.Border2.trimmed().isEmpty();
        const int shown = c.textUpTo(
            450, 110, head + band1 + (second ? QStringLiteral(" / ") + order.Border2 : QString()),
            kTextRight);
        // The underline lies one pixel below the text box that starts at 110.
        const int under = 111 + c.textHeight();
        if (!band1.isEmpty()) {
            // The x positions are measured in the current plain 18-pixel font from the widths of
            // the text in front of each name.
            const int at = 450 + c.textWidth(head);
            c.lineUpTo(at, at + c.textWidth(band1), under, shown, false);
        }
        if (second) {
            const int at = 450 + c.textWidth(head + band1 + QStringLiteral(" / "));
            c.lineUpTo(at, at + c.textWidth(order.Border2), under, shown, true);
        }
        c.text(450, 135, QStringLiteral("Детали в заказе:"));
    }

    // The detail list: as much as the first page holds. Returns the first kind left out.
    std::size_t drawDetailList()
    {
        listFont();
        std::size_t next = 0;
        // In two columns, even kinds go to x 450 and odd ones to x 700, and rows are 2(s+6)·2
        // apart: 24 pixels when s is 0. In three columns the rows are 2(s+4)·3 apart: 24 when s is
        // 0 and 30 when s is 1.
        for (; next < ctx.kinds.size(); ++next) {
            const int k = int(next);
            int x = 0;
            int ey = 0;
            bool opensRow = false;
            if (two) {
                opensRow = k % 2 == 0;
                x = opensRow ? 450 : 700;
                ey = 160 + 2 * (s + 6) * (k - k % 2);
            } else {
                opensRow = k % 3 == 0;
                x = 450 + 150 * (k % 3);
                ey = 160 + 2 * (s + 4) * (k - k % 3);
            }
            // The test runs only where a row opens, so a row is either drawn whole or left off;
            // the limit is 1280.
            if (opensRow && ey > kPageHeight - 20)
                break;
            drawDetailEntry(c, x, ey, entryOf(ctx, ctx.kinds[next]));
        }
        // Equals kinds.size() when the whole list fit on the page.
        return next;
    }

    const SummaryContext &ctx;
    const TZakaz &order;
    const RunTotals &t;
    const EngineParams &p;
    const QChar sep;
    const int s;
    const bool two; // the lists in two columns of the larger font, else three
    const int listPx;
    MapCanvas c;
    Rows rows;
};

// The rest of the detail list from `next` on continuation pages, six columns of a smaller font.
void appendContinuationPages(const SummaryContext &ctx, std::size_t next,
                             std::vector<MapCanvas> &pages)
{
    // pages already holds the first page, so the first continuation page is captioned "Итог 2".
    while (next < ctx.kinds.size()) {
        MapCanvas page =
            newPage(ctx.order, ctx.locale, QStringLiteral("Итог %1").arg(pages.size() + 1));
        page.setFont(MapFace::Serif, 18, false);
        page.text(10, 70, QStringLiteral("Детали в заказе (продолжение):"));
        page.setFont(MapFace::Serif, 16, false);
        // m restarts on each page. Entries go to x 10 + 150·(m mod 6), in rows 24 pixels apart
        // from y 95.
        for (int m = 0; next < ctx.kinds.size(); ++m, ++next) {
            // 4m + 160 first passes 1280 at the row opening m = 282, so a page holds 282 kinds in
            // 47 rows. Since m = 0 never breaks, each page takes at least one kind and the loop
            // ends.
            if (m % 6 == 0 && 4 * m + 160 > kPageHeight - 20)
                break;
            drawDetailEntry(page, 10 + 150 * (m % 6), 95 + 24 * (m / 6),
                            entryOf(ctx, ctx.kinds[next]));
        }
        pages.push_back(std::move(page));
    }
}

} // namespace

std::vector<MapCanvas> drawSummaryPages(const SummaryContext &ctx)
{
    // The first page comes from a temporary drawing, and the kinds it had no room for go to the
    // continuation pages.
    auto [first, next] = SummaryDrawing(ctx).draw();
    std::vector<MapCanvas> pages;
    pages.push_back(std::move(first));
    appendContinuationPages(ctx, next, pages);
    return pages;
}

} // namespace vedolan

// The summary map: its texts, where they stand and what is underlined, read from the record of
// the canvas.
#include "core/zakaz.h"
#include "engine/checks.h"
#include "maps/patternmap.h"
#include "maps/summarymap.h"

#include "testsupport.h"

#include <gtest/gtest.h>

using namespace vedolan;
using vedolan::test::namedOrder;
using vedolan::test::plainDetail;

namespace {

// Figures use a comma as the decimal mark, so the area rows read " 2,00 кв.м.". The date pattern
// turns the date set by namedOrder into "10.01.2025" in the header.
const ReportLocale kComma{QLatin1Char(','), QStringLiteral("dd.MM.yyyy")};

// The figures of a run put together by hand, for layouts that need no calculation.
struct Manual
{
    // namedOrder(2800, 2070) sets ListHeight 2800, ListWidth 2070 and one set (ComplNum 1). The
    // tests change these fields before calling context().
    TZakaz order = namedOrder(2800, 2070);
    CuttingOptions options;
    EngineParams params;
    // Kept in step with order.Details by addDetails. A test that drops a detail from the summary
    // pops its kind here.
    std::vector<DetailKind> kinds;
    // Zero unless a test sets a field. The rows then show figures the test chose rather than ones
    // from a calculation.
    RunTotals totals;
    std::vector<SheetCandidate> candidates;
    std::vector<std::pair<Rect, int>> groups;

    // Appends count details of 100+i by 50, one piece each, with a kind whose number is the
    // 1-based position and detailIndex the 0-based index. For example, addDetails(2) on an empty
    // order gives 100x50 and 101x50 with kinds 1 and 2. i restarts at 0 on every call.
    void addDetails(int count)
    {
        for (int i = 0; i < count; ++i) {
            order.Details.push_back(plainDetail(100 + i, 50, 1));
            DetailKind k;
            k.number = std::uint16_t(order.Details.size());
            k.detailIndex = int(order.Details.size()) - 1;
            kinds.push_back(k);
        }
    }
    // Band edge counts are taken from the order when this is called. Band flags a test sets after
    // addDetails therefore still reach the edge-count row.
    SummaryContext context() const
    {
        const BandEdgeCounts e = bandEdgeCounts(order);
        return SummaryContext{order,  options, params, kinds,   totals, candidates,
                              groups, 0,       kComma, e.band1, e.band2};
    }
};

// Exact whole-text match; the first one drawn wins. Callers that dereference the result without an
// ASSERT rely on the text being on the page.
const DrawnText *find(const MapCanvas &c, const QString &text)
{
    for (const DrawnText &t : c.texts()) {
        if (t.text == text)
            return &t;
    }
    return nullptr;
}

// Measured on a throwaway canvas with the same serif face. Expected right edges therefore follow
// the real font metrics instead of fixed pixel counts.
int widthOf(const QString &text, int px, bool bold)
{
    MapCanvas m(10, 10);
    m.setFont(MapFace::Serif, px, bold);
    return m.textWidth(text);
}

// Underlines are looked for at a text's top y plus this height, for the matching size and weight.
int heightOf(int px, bool bold)
{
    MapCanvas m(10, 10);
    m.setFont(MapFace::Serif, px, bold);
    return m.textHeight();
}

// The plain 18-pixel labels of the statistics block, in drawing order.
QList<std::tuple<QString, int, int>> statisticsLabels(const MapCanvas &c)
{
    QList<std::tuple<QString, int, int>> labels;
    for (const DrawnText &t : c.texts()) {
        // Left of x 450 keeps out the material and detail column, and y 85 is where the first row
        // stands. Requiring 18 px and not bold drops the bold figures beside each label.
        if (t.px == 18 && !t.bold && t.x < 450 && t.y >= 85) {
            labels.append({t.text, t.x, t.y});
            // Stopping at the last statistics row keeps the 18-pixel headings drawn further down
            // out of the list.
            if (t.text == QStringLiteral("Размещено деталей:"))
                break;
        }
    }
    return labels;
}

QList<DrawnLine> linesAt(const MapCanvas &c, int y)
{
    QList<DrawnLine> found;
    // Only y1 is compared, so this finds horizontal lines that start at the given height.
    for (const DrawnLine &l : c.lines()) {
        if (l.y1 == y)
            found.append(l);
    }
    return found;
}

} // namespace

// A real one-sheet run on a 2000 by 1000 sheet with two detail kinds (2 and 1 pieces). It checks
// the header, every statistics row, the underlines, sheets, signature, band names and detail list
// on the single page.
TEST(SummaryMap, FirstPageOfACompleteRun)
{
    TZakaz z = namedOrder(2000, 1000);
    z.Oper = QStringLiteral("Иванов");
    // The spaces around the band name do not appear later: the page shows "Кромка: ПВХ 2 / АБС
    // 0,4".
    z.Border = QStringLiteral(" ПВХ 2 ");
    z.Border2 = QStringLiteral("АБС 0,4");
    // With these allowances the first detail's length 500 appears as 505 = 500 + 2 + 3, because it
    // has one band-1 edge (BLeft) and one band-2 edge (BRight2).
    z.AddB1 = 2;
    z.AddB2 = 3;
    // Together with Texture = 1 on the first detail, this makes its entry carry "+" and the second
    // "-".
    z.ListTexture = 1;
    z.Details = {plainDetail(500, 400, 2), plainDetail(300, 300, 1)};
    z.Details[0].BLeft = true;
    z.Details[0].BRight2 = true;
    z.Details[0].Texture = 1;
    CuttingOptions options;
    CalculationRun run(z, options, checkOrder(z).total, {}, RunSettings{1});
    CuttingReport report;
    ASSERT_TRUE(run.run(report));
    // One sheet means the material figure is 2000 × 1000 mm² = 2,00 m², the base for the
    // percentages below.
    ASSERT_EQ(run.totals().sheets, 1);

    const std::vector<MapCanvas> pages =
        drawSummaryPages(SummaryContext::from(z, options, run, kComma));
    ASSERT_EQ(pages.size(), 1u);
    const MapCanvas &c = pages[0];
    EXPECT_EQ(c.caption(), QStringLiteral("Итог"));
    EXPECT_EQ(c.kind(), MapKind::Summary);
    EXPECT_EQ(c.image().size(), QSize(900, 1300));

    const DrawnText *name = find(c, QStringLiteral("\"Кухня\""));
    ASSERT_TRUE(name);
    EXPECT_EQ(std::tie(name->x, name->y, name->px, name->bold), std::make_tuple(50, 10, 22, true));
    const DrawnText *number = find(c, QStringLiteral("N12  от 10.01.2025"));
    ASSERT_TRUE(number);
    EXPECT_EQ(std::tie(number->x, number->y), std::make_tuple(50, 35));
    const DrawnText *oper = find(c, QStringLiteral("Оператор: Иванов"));
    ASSERT_TRUE(oper);
    EXPECT_EQ(std::tie(oper->x, oper->y, oper->px, oper->bold),
              std::make_tuple(650, 10, 18, false));

    // Each row: its label at x = 20, then the bold figures with the right edge each ends at.
    const RunTotals &t = run.totals();
    struct Row
    {
        int y;
        QString label;
        QList<std::pair<QString, int>> values; // text, right edge (the "=" stands at 310)
    };
    // The 0 paired with "=" is never read; the loop checks the left x of "=" instead.
    const QString eq = QStringLiteral("=");
    // Detail area is 2·500·400 + 300·300 = 490000 mm² = 0,49 m², which is 24,50% of 2,00. Waste is
    // 2,00 − 0,49 = 1,51, or 75,50%. Band lengths are 2 pieces · 500 = 1,00 m on each band. The
    // perimeter is 2·2·(500+400) + 2·(300+300) = 4800 mm. Rows step by 20 after the first and by
    // 21 afterwards, with one row's gap between 168 and 210. Cut length and count depend on the
    // layout, so they come from the run's totals.
    const QList<Row> rows = {
        {85,
         QStringLiteral("Материал:"),
         {{QStringLiteral(" 2,00 кв.м."), 290}, {eq, 0}, {QStringLiteral("100.00%"), 420}}},
        {105,
         QStringLiteral("Площадь деталей:"),
         {{QStringLiteral(" 0,49 кв.м."), 290}, {eq, 0}, {QStringLiteral("24,50%"), 420}}},
        {126,
         QStringLiteral("Деловые остатки:"),
         {{QStringLiteral(" 0,00 кв.м."), 290}, {eq, 0}, {QStringLiteral(" 0,00%"), 420}}},
        {147,
         QStringLiteral("Отход:"),
         {{QStringLiteral(" 1,51 кв.м."), 290}, {eq, 0}, {QStringLiteral("75,50%"), 420}}},
        {168, QStringLiteral("Расчетная площадь:"), {{QStringLiteral(" 2,00 кв.м."), 290}}},
        {210, QStringLiteral("Коэф. полезного выхода:"), {{QStringLiteral("24,50%"), 400}}},
        {231, QStringLiteral("Длина кромки:"), {{QStringLiteral(" 1,00 /  1,00 м."), 400}}},
        {252,
         QStringLiteral("Кол-во сторон с кромкооблицовкой:"),
         {{QStringLiteral("2 / 2"), 400}}},
        {273,
         QStringLiteral("Длина реза:"),
         {{fixed52(t.cutLength, 1000, QLatin1Char(',')) + QStringLiteral(" м."), 400}}},
        {294,
         QStringLiteral("Кол-во резов:"),
         {{QString::number(t.cutCount + t.trimCutCount), 400}}},
        {315, QStringLiteral("Общий периметр деталей:"), {{QStringLiteral(" 4,80 м."), 400}}},
        {336, QStringLiteral("Размещено деталей:"), {{QStringLiteral("    3"), 400}}},
    };
    // Texts on the row's y left of 450 are taken in drawing order. The first must be the label and
    // the rest the figures in the listed order.
    for (const Row &row : rows) {
        QList<DrawnText> onRow;
        for (const DrawnText &d : c.texts()) {
            if (d.y == row.y && d.x < 450)
                onRow.append(d);
        }
        // Checking the count first keeps the indexing below in range.
        ASSERT_EQ(onRow.size(), row.values.size() + 1) << row.label.toStdString();
        EXPECT_EQ(onRow[0].text, row.label);
        EXPECT_EQ(std::tie(onRow[0].x, onRow[0].px, onRow[0].bold), std::make_tuple(20, 18, false));
        for (qsizetype i = 0; i < row.values.size(); ++i) {
            const DrawnText &v = onRow[i + 1];
            const auto &[text, right] = row.values[i];
            EXPECT_EQ(v.text, text) << row.label.toStdString();
            EXPECT_TRUE(v.bold);
            if (text == eq) {
                EXPECT_EQ(v.x, 310);
            } else {
                // Right-aligned figures: left x plus the measured bold width must land on the
                // row's right edge.
                EXPECT_EQ(v.x + widthOf(text, 18, true), right) << text.toStdString();
            }
        }
    }

    // Solid under band 1 and dotted under band 2, both on the length and on the side count.
    const int valueUnder = heightOf(18, true);
    const QString lengths = QStringLiteral(" 1,00 /  1,00 м.");
    // The lengths figure is right-aligned at 400, so it starts at 400 minus its bold width.
    const int lengthsAt = 400 - widthOf(lengths, 18, true);
    const QList<DrawnLine> lengthLines = linesAt(c, 231 + valueUnder);
    ASSERT_EQ(lengthLines.size(), 2);
    // The solid band-1 line covers " 1,00" including its leading space.
    EXPECT_EQ(
        std::tie(lengthLines[0].x1, lengthLines[0].x2, lengthLines[0].dotted),
        std::make_tuple(lengthsAt, lengthsAt + widthOf(QStringLiteral(" 1,00"), 18, true), false));
    // The dotted band-2 line starts after " 1,00 / ", so the two underlines do not overlap.
    const int secondAt = lengthsAt + widthOf(QStringLiteral(" 1,00 / "), 18, true);
    EXPECT_EQ(
        std::tie(lengthLines[1].x1, lengthLines[1].x2, lengthLines[1].dotted),
        std::make_tuple(secondAt, secondAt + widthOf(QStringLiteral(" 1,00"), 18, true), true));
    const QList<DrawnLine> countLines = linesAt(c, 252 + valueUnder);
    ASSERT_EQ(countLines.size(), 2);
    EXPECT_FALSE(countLines[0].dotted);
    EXPECT_TRUE(countLines[1].dotted);

    // Sheets used, the signature, the material and the bands.
    const DrawnText *sheets = find(c, QStringLiteral("Используемые листы:"));
    ASSERT_TRUE(sheets);
    // 357 = 336 + 21, one row step below the last statistics row.
    EXPECT_EQ(std::tie(sheets->x, sheets->y), std::make_tuple(20, 357));
    const DrawnText *used = find(c, QStringLiteral(" 1: 2000x1000 (1)"));
    ASSERT_TRUE(used);
    // Sheet entries are 16 px regular, indented to x 30, 24 below the heading.
    EXPECT_EQ(std::tie(used->x, used->y, used->px, used->bold),
              std::make_tuple(30, 381, 16, false));
    // With no offcuts in the run the offcut heading is left out.
    EXPECT_FALSE(find(c, QStringLiteral("Полученные деловые остатки:")));
    // The signature lines stand near the bottom of the 1300-pixel page; these lookups assume they
    // exist.
    EXPECT_EQ(find(c, QStringLiteral("согласен."))->y, 1240);
    EXPECT_EQ(find(c, QStringLiteral("Заказчик:_____________________"))->y, 1260);
    EXPECT_EQ(find(c, QStringLiteral("Материал: ЛДСП"))->x, 450);
    const DrawnText *bands = find(c, QStringLiteral("Кромка: ПВХ 2 / АБС 0,4"));
    ASSERT_TRUE(bands);
    EXPECT_EQ(std::tie(bands->x, bands->y), std::make_tuple(450, 110));
    // The band names are drawn in regular 18 px at y 110, and their underlines at 111 plus that
    // text height.
    const QList<DrawnLine> bandLines = linesAt(c, 111 + heightOf(18, false));
    ASSERT_EQ(bandLines.size(), 2);
    const int band1At = 450 + widthOf(QStringLiteral("Кромка: "), 18, false);
    EXPECT_EQ(
        std::tie(bandLines[0].x1, bandLines[0].x2, bandLines[0].dotted),
        std::make_tuple(band1At, band1At + widthOf(QStringLiteral("ПВХ 2"), 18, false), false));
    const int band2At = 450 + widthOf(QStringLiteral("Кромка: ПВХ 2 / "), 18, false);
    EXPECT_EQ(
        std::tie(bandLines[1].x1, bandLines[1].x2, bandLines[1].dotted),
        std::make_tuple(band2At, band2At + widthOf(QStringLiteral("АБС 0,4"), 18, false), true));
    EXPECT_EQ(find(c, QStringLiteral("Детали в заказе:"))->y, 135);

    // The detail list in three columns: the length grows by both band allowances and carries
    // one solid and one dotted line.
    const DrawnText *first = find(c, QStringLiteral("  1: +505x400 (2)"));
    ASSERT_TRUE(first);
    EXPECT_EQ(std::tie(first->x, first->y, first->px), std::make_tuple(450, 160, 16));
    const DrawnText *second = find(c, QStringLiteral("  2: -300x300 (1)"));
    ASSERT_TRUE(second);
    // The second entry stands one column right, 150 px from the first.
    EXPECT_EQ(std::tie(second->x, second->y), std::make_tuple(600, 160));
    const int entryUnder = heightOf(16, false);
    // The solid line sits one pixel above the text bottom and the dotted one two below. Both can
    // underline the same figure without merging.
    const QList<DrawnLine> solid = linesAt(c, 160 + entryUnder - 1);
    const QList<DrawnLine> dotted = linesAt(c, 160 + entryUnder + 2);
    ASSERT_EQ(solid.size(), 1);
    ASSERT_EQ(dotted.size(), 1);
    EXPECT_FALSE(solid[0].dotted);
    EXPECT_TRUE(dotted[0].dotted);
    // The solid line spans only the length "505", not the whole entry.
    EXPECT_EQ(solid[0].x2 - solid[0].x1, widthOf(QStringLiteral("505"), 16, false));
}

// Milling adds a row at 105 and pushes every later row down by 20. A nonzero trim adds lines
// indented to x 60 under the cut-length and cut-count rows. The option flags remove the cut-length
// and perimeter rows.
TEST(SummaryMap, RowsFollowMillingTrimAndTheMethodOptions)
{
    using Label = std::tuple<QString, int, int>;
    const QString trim = QStringLiteral("в т.ч. торцовка базового угла:");
    struct Case
    {
        int milling;
        int trim;
        bool cutLength, cutCount, perimeter;
        QList<Label> labels;
    };
    const QList<Case> cases = {
        {3,
         10,
         true,
         true,
         true,
         {{QStringLiteral("Материал:"), 20, 85},
          {QStringLiteral("Фрезерный узел:"), 20, 105},
          {QStringLiteral("Площадь деталей:"), 20, 125},
          {QStringLiteral("Деловые остатки:"), 20, 146},
          {QStringLiteral("Отход:"), 20, 167},
          {QStringLiteral("Расчетная площадь:"), 20, 188},
          {QStringLiteral("Коэф. полезного выхода:"), 20, 230},
          {QStringLiteral("Длина кромки:"), 20, 251},
          {QStringLiteral("Кол-во сторон с кромкооблицовкой:"), 20, 272},
          {QStringLiteral("Длина реза:"), 20, 293},
          {trim, 60, 314},
          {QStringLiteral("Кол-во резов:"), 20, 335},
          {trim, 60, 356},
          {QStringLiteral("Общий периметр деталей:"), 20, 377},
          {QStringLiteral("Размещено деталей:"), 20, 398}}},
        {0,
         0,
         false,
         true,
         false,
         {{QStringLiteral("Материал:"), 20, 85},
          {QStringLiteral("Площадь деталей:"), 20, 105},
          {QStringLiteral("Деловые остатки:"), 20, 126},
          {QStringLiteral("Отход:"), 20, 147},
          {QStringLiteral("Расчетная площадь:"), 20, 168},
          {QStringLiteral("Коэф. полезного выхода:"), 20, 210},
          {QStringLiteral("Длина кромки:"), 20, 231},
          {QStringLiteral("Кол-во сторон с кромкооблицовкой:"), 20, 252},
          {QStringLiteral("Кол-во резов:"), 20, 273},
          {QStringLiteral("Размещено деталей:"), 20, 294}}},
    };
    for (const Case &k : cases) {
        Manual m;
        m.order.DopuskZagot = k.milling;
        m.params.trim = k.trim;
        m.options.CheckBox5 = k.cutLength;
        m.options.CheckBox4 = k.cutCount;
        m.options.CheckBox6 = k.perimeter;
        m.order.ComplNum = 2;
        m.addDetails(2);
        // Two band-1 edges times two sets gives the side count "4".
        m.order.Details[0].BTop = m.order.Details[0].BBottom = true; // 2 sets x 2 sides
        // Its band-1 and band-2 edges are skipped, so band 2 has no edges and the rows show a
        // single figure.
        m.order.Details[1].DontUse = true;                           // not counted
        m.order.Details[1].BLeft = m.order.Details[1].BLeft2 = true;
        // The unused detail gets no kind, so it stays out of the detail list.
        m.kinds.pop_back();
        // 2800 × 2070 mm², the whole sheet from namedOrder.
        m.totals.materialArea = 5'796'000;
        // Shown as " 1,23 м.".
        m.totals.band1Length = 1234;
        const std::vector<MapCanvas> pages = drawSummaryPages(m.context());
        const MapCanvas &page = pages.front();
        EXPECT_EQ(statisticsLabels(page), k.labels) << k.milling;

        // The length row moves one step (20) down when the milling row is present. The side-count
        // row is always 21 below it.
        const int lengthRow = 231 + (k.milling ? 20 : 0);
        // Without band 2 the length and the side count show one figure, one solid line each.
        EXPECT_TRUE(find(page, QStringLiteral(" 1,23 м.")));
        EXPECT_TRUE(find(page, QStringLiteral("4")));
        for (int y : {lengthRow, lengthRow + 21}) {
            const QList<DrawnLine> under = linesAt(page, y + heightOf(18, true));
            ASSERT_EQ(under.size(), 1);
            EXPECT_FALSE(under[0].dotted);
        }
        if (k.milling) {
            const DrawnText *mm = find(page, QStringLiteral("3 мм"));
            ASSERT_TRUE(mm);
            EXPECT_TRUE(mm->bold);
            // The milling figure is bold and right-aligned at 290, the same edge as the area
            // figures.
            EXPECT_EQ(mm->x + widthOf(mm->text, 18, true), 290);
        }
    }
}

// Each band edge counts once per piece and once per set; a DontUse detail adds nothing. Detail 0
// has two band-1 edges (BTop, BLeft) and one band-2 edge, 2 pieces, 3 sets. Detail 1 has one
// band-1 edge and three band-2 edges, 5 pieces.
TEST(SummaryMap, BandEdgeCountsTakeEverySetAndSkipUnusedDetails)
{
    TZakaz z = namedOrder(1000, 1000);
    z.ComplNum = 3;
    z.Details = {plainDetail(100, 100, 2), plainDetail(100, 100, 5), plainDetail(100, 100, 1)};
    z.Details[0].BTop = z.Details[0].BLeft = z.Details[0].BRight2 = true;
    z.Details[1].BBottom = z.Details[1].BTop2 = z.Details[1].BBottom2 = z.Details[1].BLeft2 = true;
    z.Details[2].BTop = z.Details[2].BRight = true;
    z.Details[2].DontUse = true;
    const BandEdgeCounts n = bandEdgeCounts(z);
    EXPECT_EQ(n.band1, 3 * 2 * 2 + 3 * 5 * 1);
    EXPECT_EQ(n.band2, 3 * 2 * 1 + 3 * 5 * 3);
}

TEST(SummaryMap, TextureSignAndOperatorLine)
{
    struct Case
    {
        bool considered;
        int listTexture;
        QString oper;
        QString first, second;
        bool operatorShown;
    };
    // With both texture switches on, the textured detail shows "+" and the other "-". With
    // ListTexture 0 both show "-". With CheckBox7 off neither shows a sign. An operator made only
    // of spaces, or an empty one, leaves the operator line out.
    const QList<Case> cases = {
        {true, 1, QStringLiteral("Петров"), QStringLiteral("  1: +100x50 (1)"),
         QStringLiteral("  2: -101x50 (1)"), true},
        {true, 0, QStringLiteral("  "), QStringLiteral("  1: -100x50 (1)"),
         QStringLiteral("  2: -101x50 (1)"), false},
        {false, 1, QString(), QStringLiteral("  1: 100x50 (1)"), QStringLiteral("  2: 101x50 (1)"),
         false},
    };
    for (const Case &k : cases) {
        Manual m;
        m.options.CheckBox7 = k.considered;
        m.order.ListTexture = k.listTexture;
        m.order.Oper = k.oper;
        m.addDetails(2);
        m.order.Details[0].Texture = 1;
        const std::vector<MapCanvas> pages = drawSummaryPages(m.context());
        const MapCanvas &page = pages.front();
        EXPECT_TRUE(find(page, k.first)) << k.first.toStdString();
        EXPECT_TRUE(find(page, k.second)) << k.second.toStdString();
        // The operator line is recognised by its position (650, 10) alone, so any text drawn there
        // counts.
        const bool atOperator =
            std::any_of(page.texts().begin(), page.texts().end(),
                        [](const DrawnText &t) { return t.x == 650 && t.y == 10; });
        EXPECT_EQ(atOperator, k.operatorShown);
        if (k.operatorShown) {
            EXPECT_TRUE(find(page, QStringLiteral("Оператор: ") + k.oper));
        }
    }
}

// CBox_DtlList 1 gives 17 px bold in two columns 220 apart, rows 24 apart. 0 gives 16 px regular
// in three columns 140 apart. The offcut heading follows the last sheet row.
TEST(SummaryMap, SheetsAndOffcutsInTwoAndThreeColumns)
{
    struct Case
    {
        int list; // CBox_DtlList
        int px;
        bool bold;
        QList<std::pair<int, int>> sheets;  // x, y below Y
        int heading;                        // y below Y
        QList<std::pair<int, int>> offcuts; // x, y below Y
    };
    const QList<Case> cases = {
        {1, 17, true, {{30, 24}, {250, 24}, {30, 48}}, 72, {{30, 96}, {250, 96}, {30, 120}}},
        {0, 16, false, {{30, 24}, {170, 24}, {310, 24}}, 48, {{30, 72}, {170, 72}, {310, 72}}},
    };
    for (const Case &k : cases) {
        Manual m;
        m.options.CBox_DtlList = k.list;
        m.params.K = 3;
        m.params.growX = m.params.growY = 4;
        // Each shown sheet size is 4 less than the candidate's (2804x2074 becomes 2800x2070). The
        // fourth field is the count in brackets, and B, with 0 there, is not listed.
        m.candidates = {{QStringLiteral("A"), 2804, 2074, 2, 5, 0},
                        {QStringLiteral("B"), 1004, 1004, 0, 1, -1},
                        {QStringLiteral("C"), 1504, 704, 1, 1, -1},
                        {QStringLiteral("D"), 604, 404, 3, 3, 7}};
        // Each offcut is shown 6 less than its spans counted inclusively, the second span first.
        // {0,0,99,199} spans 100 and 200, giving 194x94. {10,10,309,109} spans 300 and 100, giving
        // 94x294.
        m.groups = {{Rect{0, 0, 99, 199}, 2}, {Rect{0, 0, 49, 49}, 1}, {Rect{10, 10, 309, 109}, 4}};
        m.addDetails(1);
        const std::vector<MapCanvas> pages = drawSummaryPages(m.context());
        const MapCanvas &page = pages.front();
        // Y is one row step below the last statistics row, where the sheets heading begins.
        const int Y = find(page, QStringLiteral("Размещено деталей:"))->y + 21;
        EXPECT_EQ(find(page, QStringLiteral("Используемые листы:"))->y, Y);

        const QStringList sheets = {QStringLiteral(" 1: 2800x2070 (2)"),
                                    QStringLiteral(" 2: 1500x700 (1)"),
                                    QStringLiteral(" 3: 600x400 (3)")};
        const QStringList offcuts = {QStringLiteral(" 1: 194x94 (2)"),
                                     QStringLiteral(" 2: 44x44 (1)"),
                                     QStringLiteral(" 3: 94x294 (4)")};
        for (int i = 0; i < 3; ++i) {
            const DrawnText *s = find(page, sheets[i]);
            ASSERT_TRUE(s) << sheets[i].toStdString();
            EXPECT_EQ(std::make_pair(s->x, s->y - Y), k.sheets[i]) << sheets[i].toStdString();
            EXPECT_EQ(std::tie(s->px, s->bold), std::tie(k.px, k.bold));
            const DrawnText *o = find(page, offcuts[i]);
            ASSERT_TRUE(o) << offcuts[i].toStdString();
            EXPECT_EQ(std::make_pair(o->x, o->y - Y), k.offcuts[i]) << offcuts[i].toStdString();
        }
        const DrawnText *heading = find(page, QStringLiteral("Полученные деловые остатки:"));
        ASSERT_TRUE(heading);
        EXPECT_EQ(std::tie(heading->x, heading->px), std::make_tuple(20, 18));
        EXPECT_EQ(heading->y - Y, k.heading);
    }
}

TEST(SummaryMap, StripCuttingShowsTheStripLength)
{
    // The -1 passed as height goes into ListHeight for a strip order.
    TZakaz z = namedOrder(-1, 1000);
    z.Strip = true;
    z.Details = {plainDetail(300, 1000, 3)};
    CuttingOptions options;
    options.CheckBox3 = false;
    CalculationRun run(z, options, checkOrder(z).total, {}, RunSettings{1});
    CuttingReport report;
    ASSERT_TRUE(run.run(report));
    const std::vector<MapCanvas> pages =
        drawSummaryPages(SummaryContext::from(z, options, run, kComma));
    const MapCanvas &page = pages.front();

    // Strip runs add a strip-length line one row step below the last statistics row. The heading
    // for additional sheets follows 24 lower.
    const DrawnText *label = find(page, QStringLiteral("Длина ленты:"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->y, find(page, QStringLiteral("Размещено деталей:"))->y + 21);
    EXPECT_EQ(find(page, QStringLiteral("Используемые дополн. листы:"))->y, label->y + 24);
    // Three strips of 300 give 900 mm = 0,90 m, drawn 16 px bold and right-aligned at 350.
    const DrawnText *length = find(page, QStringLiteral(" 0,90 м."));
    ASSERT_TRUE(length);
    EXPECT_EQ(std::tie(length->y, length->px, length->bold), std::make_tuple(label->y, 16, true));
    EXPECT_EQ(length->x + widthOf(length->text, 16, true), 350);
    // The strip pieces are not listed as sheets; no signature was asked for.
    EXPECT_FALSE(std::any_of(page.texts().begin(), page.texts().end(), [](const DrawnText &t) {
        return t.text.startsWith(QStringLiteral(" 1: "));
    }));
    EXPECT_FALSE(find(page, QStringLiteral("согласен.")));
}

TEST(SummaryMap, LongDetailListsContinueOnFurtherPages)
{
    struct Case
    {
        int list;
        int size;
        int details;
        std::vector<int> perPage;
    };
    // The first page holds 94 entries with CBox_DtlList 1, 141 with 0, and 114 with CBox_Size 1.
    // Each later page holds 282 = 6 columns × 47 rows.
    const QList<Case> cases = {
        {1, 0, 94 + 282 + 1, {94, 282, 1}},
        {0, 0, 141 + 282, {141, 282}},
        {0, 1, 115, {114, 1}},
    };
    for (const Case &k : cases) {
        Manual m;
        m.options.CBox_DtlList = k.list;
        m.options.CBox_Size = k.size;
        m.addDetails(k.details);
        const std::vector<MapCanvas> pages = drawSummaryPages(m.context());
        ASSERT_EQ(pages.size(), k.perPage.size()) << k.details;
        int before = 0;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const MapCanvas &page = pages[i];
            EXPECT_EQ(page.kind(), MapKind::Summary);
            EXPECT_EQ(page.image().size(), QSize(900, 1300));
            EXPECT_EQ(page.caption(),
                      i == 0 ? QStringLiteral("Итог") : QStringLiteral("Итог %1").arg(i + 1));
            int entries = 0;
            for (const DrawnText &t : page.texts()) {
                // First-page entries are the texts right of 450 from y 160. On later pages every
                // text from y 95 down is an entry.
                if (i == 0 ? (t.x >= 450 && t.y >= 160) : t.y >= 95)
                    ++entries;
            }
            EXPECT_EQ(entries, k.perPage[i]) << k.details << " page " << i + 1;
            if (i > 0) {
                EXPECT_TRUE(find(page, QStringLiteral("\"Кухня\"")));
                EXPECT_FALSE(find(page, QStringLiteral("Используемые листы:")));
                const DrawnText *heading =
                    find(page, QStringLiteral("Детали в заказе (продолжение):"));
                ASSERT_TRUE(heading);
                EXPECT_EQ(std::tie(heading->x, heading->y), std::make_tuple(10, 70));
                // The index restarts: the first entry of the page opens the first of six columns.
                const QString first =
                    QStringLiteral("%1: -%2x50 (1)").arg(before + 1, 3).arg(100 + before);
                const DrawnText *entry = find(page, first);
                ASSERT_TRUE(entry) << first.toStdString();
                EXPECT_EQ(std::tie(entry->x, entry->y, entry->px), std::make_tuple(10, 95, 16));
                if (k.perPage[i] == 282) {
                    // A full page ends in the sixth column at x 760 on the 47th row, 95 + 24·46 =
                    // 1199.
                    const DrawnText &last = page.texts().back();
                    EXPECT_EQ(std::tie(last.x, last.y), std::make_tuple(760, 95 + 24 * 46));
                }
            }
            before += k.perPage[i];
        }
    }
}

TEST(SummaryMap, LongMaterialAndBandNamesAreCutInsideThePage)
{
    const struct
    {
        QString material;
        bool whole;
    } cases[] = {
        {QStringLiteral("ЛДСП"), true},
        {QStringLiteral("ЛДСП Egger H3303 ST10 Дуб Гамильтон беж."), true},
        {QStringLiteral("ЛДСП Шпон Ширококрашеный Шоколадный Шелковистый Шарм"), false},
    };
    for (const auto &k : cases) {
        Manual m;
        m.order.Matherial = k.material;
        // The fitting cases leave the band names empty. The long case uses its first 30 characters
        // for both bands, so those names must fit as well.
        m.order.Border = m.order.Border2 = k.whole ? QString() : k.material.left(30);
        m.addDetails(1);
        const std::vector<MapCanvas> pages = drawSummaryPages(m.context());
        const MapCanvas &page = pages.front();
        const auto line = std::find_if(page.texts().begin(), page.texts().end(),
                                       [](const DrawnText &t) { return t.x == 450 && t.y == 85; });
        ASSERT_NE(line, page.texts().end());
        // The drawn box must lie within the 900 by 1300 image.
        EXPECT_TRUE(page.image().rect().contains(line->box)) << k.material.toStdString();
        EXPECT_EQ(line->text == QStringLiteral("Материал: ") + k.material, k.whole)
            << line->text.toStdString();
        if (!k.whole) {
            // A cut name ends with the ellipsis character U+2026.
            EXPECT_TRUE(line->text.endsWith(QChar(0x2026)));
        }
        // The band names with their underlines end inside the page too.
        for (const DrawnText &t : page.texts())
            EXPECT_TRUE(page.image().rect().contains(t.box)) << t.text.toStdString();
        for (const DrawnLine &l : page.lines())
            EXPECT_LE(std::max(l.x1, l.x2), page.width() - 5);
    }
}

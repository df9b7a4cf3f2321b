/*
 * Builds label pictures and lays them out for printing or PDF. detailLabels and the offcut
 * functions draw each label onto a MapCanvas, with texts fitted to the width and a Code 128
 * barcode at the bottom where there is room, and record how many copies each needs. placeLabels
 * fills a grid page by page, keeps the top-left cell of each page for a page label, and records
 * where every copy went. paintLabelPages redraws the same labels as vector text and bars onto a
 * paged device, either as sheets in that layout or as one label per page on a roll. writeLabelsPdf
 * runs it into a memory buffer and then writes the file.
 */
#include "labels.h"

#include "code128.h"

#include "maps/detailentry.h"

#include "core/piececodes.h"
#include "core/zakaz.h"
#include "settings/fileio.h"
#include "settings/settingsstore.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <climits>
#include <cmath>

namespace vedolan {

namespace {

// This is the text's left margin in label pixels; fitted also keeps half of it free at the right
// edge.
constexpr int kTextLeft = 10;
constexpr int kFontPx = 16;
constexpr int kSizesFontPx = 19;
// A barcode shorter than this (3 mm) is not readable.
constexpr int kMinBarHeight = 15;
constexpr int kMaxBarHeight = 50;
// This must match the quiet zone that code128Modules adds, so that the bars start after it.
constexpr int kQuietModules = 10;

MapCanvas blankLabel(const LabelGrid &grid)
{
    // Sizes under one pixel are raised to 1, so the canvas is never zero-sized.
    MapCanvas picture(std::max(1, labelPixels(grid.width)), std::max(1, labelPixels(grid.height)));
    picture.setFont(MapFace::Serif, kFontPx, false);
    return picture;
}

QString orderLine(const TZakaz &order)
{
    return QStringLiteral("№ ") + order.Number + QStringLiteral(" от ") +
           order.Date.toString(QStringLiteral("dd.MM.yyyy"));
}

QString sizes(int height, int width)
{
    return QString::number(height) + QLatin1Char('x') + QString::number(width);
}

// The text as it fits from x to the label's right edge less the left margin: whole, else cut at
// the end of a word with "…" (a first word too long for the label alone is cut within it).
QString fitted(const MapCanvas &picture, const QString &text, int x)
{
    // On a 300-pixel label with x at 10, the room is 300 − 10 − 5 = 285.
    const int room = picture.width() - x - kTextLeft / 2;
    if (picture.textWidth(text) <= room)
        return text;
    const QString ellipsis(QChar(0x2026));
    QString kept = text;
    // Each pass drops the last word and then any trailing punctuation, and tries the shorter text
    // with the ellipsis. The search ends when no space remains or the only space is at index 0.
    for (;;) {
        const qsizetype space = kept.lastIndexOf(QLatin1Char(' '));
        if (space <= 0)
            break;
        kept = kept.left(space).trimmed();
        // A word ending in a comma or a dash reads better without it before the "…".
        while (!kept.isEmpty() && QStringLiteral(",;:-–").contains(kept.back()))
            kept.chop(1);
        if (!kept.isEmpty() && picture.textWidth(kept + ellipsis) <= room)
            return kept + ellipsis;
    }
    // This is reached when no shorter word boundary fits; the canvas then elides within the text.
    return picture.elided(text, room);
}

void fittedText(MapCanvas &picture, int y, const QString &text)
{
    picture.text(kTextLeft, y, fitted(picture, text, kTextLeft));
}

} // namespace

LabelGrid LabelGrid::fromSettings(const SettingsStore &s)
{
    LabelGrid g;
    // Sizes, margins and steps are decimal millimetres; the two counts are integers.
    g.height = s.decimalValue(setting::MarkSizeH_Edit);
    g.width = s.decimalValue(setting::MarkSizeW_Edit);
    g.marginTop = s.decimalValue(setting::MarkMarginTop_Edit);
    g.marginLeft = s.decimalValue(setting::MarkMarginLeft_Edit);
    g.stepV = s.decimalValue(setting::MarkMarginStepH_Edit);
    g.stepH = s.decimalValue(setting::MarkMarginStepW_Edit);
    g.perRow = s.intValue(setting::MarkCountH_Edit);
    g.rows = s.intValue(setting::MarkCountV_Edit);
    // Item 1 of the print type list prints once per detail, and every other index prints per
    // order.
    g.type = s.itemIndex(setting::MarkPrintType) == 1 ? LabelPrintType::PerSet
                                                      : LabelPrintType::PerOrder;
    return g;
}

int labelPixels(double millimetres)
{
    // Each label pixel is 0.2 mm. For example, 40 mm gives 400 / 2 = 200 pixels, and 40.15 mm
    // gives 401 / 2 = 200.
    return int(std::trunc(millimetres * 10)) / 2;
}

bool drawBarcode(MapCanvas &picture, const QString &text, int top)
{
    const std::optional<std::vector<int>> widths = code128(text);
    if (!widths)
        return false;
    const int modules = code128Modules(*widths);
    // The module is the whole number of pixels per module that fits the symbol and its quiet zones
    // across the label. A 90-module symbol on a 200-pixel label gets a module of 2.
    const int module = picture.width() / modules;
    // Bars run from top down to two pixels above the bottom, capped at the maximum height. A
    // result shorter than the minimum returns false and draws nothing.
    const int height = std::min(picture.height() - 2 - top, kMaxBarHeight);
    if (module < 1 || height < kMinBarHeight)
        return false;
    // This centres the symbol and then steps past the left quiet zone. With 200 pixels and 90
    // modules of 2, x starts at 10 + 20 = 30.
    int x = (picture.width() - modules * module) / 2 + kQuietModules * module;
    const int y = picture.height() - 2 - height;
    // The white fill covers the symbol and both quiet zones, hiding anything already drawn there.
    picture.fillRect(x - kQuietModules * module, y, x + (modules - kQuietModules) * module,
                     y + height, Qt::white);
    // Widths alternate bar and space, starting with a bar, and only bars are filled.
    bool bar = true;
    for (const int w : *widths) {
        if (bar)
            picture.fillRect(x, y, x + w * module, y + height, Qt::black);
        x += w * module;
        bar = !bar;
    }
    return true;
}

std::vector<Label> detailLabels(const TZakaz &order, const LabelGrid &grid)
{
    std::vector<Label> labels;
    int position = 0;
    for (const TDetailInfo &d : order.Details) {
        // The position counts skipped details too, so a label's number matches the detail's place
        // in the list.
        ++position;
        if (d.Number <= 0 || d.DontUse)
            continue;
        MapCanvas picture = blankLabel(grid);
        fittedText(picture, 6, orderLine(order));
        fittedText(picture, 23, d.Articul.trimmed());
        fittedText(picture, 40, d.Name.trimmed());
        picture.setFont(MapFace::Serif, kSizesFontPx, false);
        DetailEntry e;
        e.number = position;
        e.firstSize = d.Height;
        e.secondSize = d.Width;
        // Band counts pair left and right with the first size and top and bottom with the second;
        // each count is 0, 1 or 2.
        e.band1First = int(d.BLeft) + int(d.BRight);
        e.band2First = int(d.BLeft2) + int(d.BRight2);
        e.band1Second = int(d.BTop) + int(d.BBottom);
        e.band2Second = int(d.BTop2) + int(d.BBottom2);
        e.everyBand = true;
        // This is the total allowance over both sides: the detail's allowance and the blank
        // allowance, each per side, doubled. Allowances of 1 and 2 give +6, and only a positive
        // total is shown.
        const int k = 2 * d.Dopusk + 2 * order.DopuskZagot;
        if (k >= 2)
            e.suffix = QStringLiteral("+") + QString::number(k);
        drawDetailEntry(picture, kTextLeft, 58, e);
        // Below the sizes and their underlines, where the label has room.
        const QString code = detailCode(order.ZakazNo, position);
        // codeTop is kept in the Label so that painting places the bars by the same rule.
        const int codeTop = 58 + picture.textHeight() + 4;
        if (!code.isEmpty())
            drawBarcode(picture, code, codeTop);
        // PerSet prints one copy per detail. Otherwise the copies are the detail's count times the
        // number of sets, with a negative set count taken as 0 and the product capped at INT_MAX.
        const long long copies = grid.type == LabelPrintType::PerSet
                                     ? 1
                                     : (long long)(d.Number) * std::max(order.ComplNum, 0);
        labels.push_back(
            {std::move(picture), int(std::min<long long>(copies, INT_MAX)), code, codeTop});
    }
    return labels;
}

std::optional<MapCanvas> detailLabel(const TZakaz &order, int position, const LabelGrid &grid)
{
    if (position < 1 || position > int(order.Details.size()))
        return std::nullopt;
    // The order with every other detail out of use: the one label left is drawn exactly as on
    // the label pages, position and all.
    TZakaz one = order;
    for (int i = 0; i < int(one.Details.size()); ++i)
        if (i != position - 1)
            one.Details[std::size_t(i)].DontUse = true;
    std::vector<Label> labels = detailLabels(one, grid);
    // The result is also empty when the chosen detail itself has no count or is out of use.
    if (labels.empty())
        return std::nullopt;
    return std::move(labels.front().picture);
}

namespace {

Label offcutLabel(const LabelGrid &grid, const QString &material, const QString &articul,
                  int height, int width, int copies, const QString &code)
{
    // An offcut label shows material, article and sizes, with the barcode below the third line.
    MapCanvas picture = blankLabel(grid);
    fittedText(picture, 6, material);
    fittedText(picture, 23, articul);
    fittedText(picture, 40, sizes(height, width));
    const int codeTop = 40 + picture.textHeight() + 2;
    if (!code.isEmpty())
        drawBarcode(picture, code, codeTop);
    return {std::move(picture), copies, code, codeTop};
}

} // namespace

std::vector<Label> baseOffcutLabels(const QString &material, const std::vector<OffcutBaseRow> &rows,
                                    const LabelGrid &grid)
{
    std::vector<Label> labels;
    for (const OffcutBaseRow &row : rows)
        if (row.count > 0)
            labels.push_back(offcutLabel(grid, material, row.articul, row.height, row.width,
                                         row.count, offcutCode(row.ident)));
    return labels;
}

std::vector<Label> obtainedOffcutLabels(const TZakaz &order,
                                        const std::vector<ObtainedOffcut> &offcuts,
                                        const LabelGrid &grid, const std::vector<int> &idents)
{
    std::vector<Label> labels;
    for (std::size_t i = 0; i < offcuts.size(); ++i) {
        const ObtainedOffcut &o = offcuts[i];
        if (o.count > 0)
            labels.push_back(offcutLabel(grid, order.Matherial, {}, o.height, o.width, o.count,
                                         offcutCode(i < idents.size() ? idents[i] : 0)));
    }
    return labels;
}

LabelSheets placeLabels(const std::vector<Label> &labels, const LabelGrid &grid, PageLabelKind kind,
                        const TZakaz &order)
{
    LabelSheets sheets;
    const int perRow = grid.perRow, rows = grid.rows;
    // At least two cells are needed, because the first cell of every page holds the page label.
    if (perRow < 1 || rows < 1 || (long long)perRow * rows < 2) {
        sheets.error = QStringLiteral("На листе марок нет места для марок: укажите больше марок "
                                      "по горизонтали или по вертикали.");
        return sheets;
    }
    long long total = 0;
    for (const Label &l : labels)
        total += std::max(l.copies, 0);
    // Each page holds its cells less the page label. A 3 by 8 grid holds 23, so 50 copies need (50
    // + 22) / 23 = 3 pages.
    const long long perPage = (long long)perRow * rows - 1;
    if ((total + perPage - 1) / perPage > kMaxLabelPages) {
        sheets.error = QStringLiteral("Слишком много марок: %1 (не больше %2 листов).")
                           .arg(total)
                           .arg(kMaxLabelPages);
        return sheets;
    }

    const int left = labelPixels(grid.marginLeft), top = labelPixels(grid.marginTop);
    const int stepH = labelPixels(grid.stepH), stepV = labelPixels(grid.stepV);
    // The page image is in label pixels, so margins and steps go through labelPixels too.
    QImage page(kLabelPageWidth, kLabelPageHeight, QImage::Format_RGB32);
    page.fill(Qt::white);
    const auto cellAt = [&](int c, int r) { return QPoint(left + c * stepH, top + r * stepV); };
    const auto finishPage = [&] {
        // A copy is pushed so that the same image can be cleared and reused for the next page.
        sheets.pages.push_back(page.copy());
        page.fill(Qt::white);
    };
    // This flag is true while the current page holds labels not yet pushed. It starts true, so an
    // empty list still yields one page carrying its page label.
    bool pending = true;
    int c = 0, r = 0;
    for (std::size_t index = 0; index < labels.size(); ++index) {
        const Label &label = labels[index];
        for (int copy = 0; copy < label.copies; ++copy) {
            // Cell (0,0) of each page is reserved, so placing starts in column 1, or in row 1 when
            // a row has only one cell.
            if (c == 0 && r == 0) {
                c = 1;
                // A grid one label wide has only the page label in its first row.
                if (c >= perRow) {
                    c = 0;
                    r = 1;
                }
            }
            {
                QPainter p(&page);
                p.drawImage(cellAt(c, r), label.picture.image());
            }
            // places and placed grow in step: entry i tells where copy i went and which label it
            // shows.
            sheets.places.push_back({int(sheets.pages.size()), c, r});
            sheets.placed.push_back(int(index));
            pending = true;
            // Placement moves across and then down. A full page is pushed at once, so no blank
            // page trails a full one.
            if (c + 1 >= perRow) {
                if (r + 1 >= rows) {
                    finishPage();
                    pending = false;
                    c = r = 0;
                } else {
                    c = 0;
                    ++r;
                }
            } else {
                ++c;
            }
        }
    }
    if (pending)
        finishPage();

    // Page labels are drawn only after layout, once the total count for "of N" is known.
    const int count = int(sheets.pages.size());
    for (int i = 0; i < count; ++i) {
        MapCanvas pageLabel = blankLabel(grid);
        if (kind == PageLabelKind::Details)
            pageLabel.text(kTextLeft, 6, orderLine(order));
        pageLabel.text(kTextLeft, 40, QStringLiteral("Лист № %1 из %2").arg(i + 1).arg(count));
        QImage &picture = sheets.pages[std::size_t(i)];
        {
            QPainter p(&picture);
            p.drawImage(cellAt(0, 0), pageLabel.image());
        }
        // Pages are thresholded to one bit per pixel after the page label is drawn.
        picture = picture.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
        sheets.pageLabels.push_back(std::move(pageLabel));
    }
    return sheets;
}

namespace {

// This inverts labelPixels: one label pixel is 0.2 mm.
constexpr double kMmPerPixel = 0.2;

// Draws a label's texts, underlines and barcode with its top-left corner at (x, y) mm.
void paintLabel(QPainter &p, const MapCanvas &picture, const QString &code, int codeTop, double x,
                double y)
{
    // Between save and restore the painter works in label pixels with the label's corner at the
    // origin, and the clip keeps everything inside the label.
    p.save();
    p.translate(x, y);
    p.scale(kMmPerPixel, kMmPerPixel);
    p.setClipRect(QRectF(0, 0, picture.width(), picture.height()));
    p.setPen(Qt::black);
    for (const DrawnText &t : picture.texts()) {
        QFont f(QStringLiteral("Liberation Serif"));
        f.setPixelSize(t.px);
        f.setBold(t.bold);
        f.setHintingPreference(QFont::PreferNoHinting);
        f.setKerning(false);
        p.setFont(f);
        // Canvas texts are placed by their top, so the ascent is added to get the baseline.
        p.drawText(QPointF(t.x, t.y + QFontMetricsF(f).ascent()), t.text);
    }
    // A picture's line covers the pixels from its start up to its end: here a bar one pixel
    // high (or wide) over the same pixels; a dotted one every other pixel.
    for (const DrawnLine &l : picture.lines()) {
        const int x1 = std::min(l.x1, l.x2), x2 = std::max(l.x1, l.x2);
        const int y1 = std::min(l.y1, l.y2), y2 = std::max(l.y1, l.y2);
        if (!l.dotted) {
            // A side of zero length is widened to one pixel so the line still shows.
            p.fillRect(QRectF(x1, y1, std::max(x2 - x1, 1), std::max(y2 - y1, 1)), Qt::black);
            continue;
        }
        // A dotted line fills one pixel in every two along its longer extent. The line is
        // horizontal when y1 equals y2 and vertical otherwise.
        for (int at = 0; at < std::max(x2 - x1, y2 - y1); at += 2)
            p.fillRect(QRectF(y1 == y2 ? x1 + at : x1, y1 == y2 ? y1 : y1 + at, 1, 1), Qt::black);
    }
    const std::optional<std::vector<int>> widths = code128(code);
    // The height rule is the same as on the canvas, but the module here is fractional and the
    // symbol starts at the label's left edge, so it spans the full width.
    const double height = std::min(picture.height() - 2 - codeTop, kMaxBarHeight);
    if (widths && height >= kMinBarHeight) {
        // The bars as wide as the label allows, modules of any width: on paper and in PDF they
        // need not fall on whole pixels.
        const double module = double(picture.width()) / code128Modules(*widths);
        double at = kQuietModules * module;
        const double top = picture.height() - 2 - height;
        bool bar = true;
        for (const int w : *widths) {
            if (bar)
                p.fillRect(QRectF(at, top, w * module, height), Qt::black);
            at += w * module;
            bar = !bar;
        }
    }
    p.restore();
}

} // namespace

int labelPageCount(const LabelSheets &sheets, LabelMedia media)
{
    // On a roll each placed copy is its own page, while on sheets each laid-out page counts.
    return media == LabelMedia::Roll ? int(sheets.places.size()) : int(sheets.pages.size());
}

QSizeF labelPageSize(const LabelGrid &grid, LabelMedia media)
{
    // A roll page takes the label's own size, and a sheet is 210 by 297 mm.
    return media == LabelMedia::Roll ? QSizeF(grid.width, grid.height) : QSizeF(210, 297);
}

QString paintLabelPages(QPagedPaintDevice &device, const std::vector<Label> &labels,
                        const LabelSheets &sheets, const LabelGrid &grid, LabelMedia media,
                        int from, int to)
{
    // A roll with too many copies is refused before any page is begun.
    if (media == LabelMedia::Roll && sheets.places.size() > std::size_t(kMaxRollLabels))
        return QStringLiteral("Слишком много марок для рулона: %1 (не больше %2).")
            .arg(sheets.places.size())
            .arg(kMaxRollLabels);
    // The range is clamped to existing pages, and a from beyond to paints nothing.
    from = std::max(from, 1);
    to = std::min(to, labelPageCount(sheets, media));
    QPainter p;
    for (int page = from; page <= to; ++page) {
        // The painter begins on the first page and each later page starts with newPage. A failure
        // returns a message carrying the page number.
        if (page == from ? !p.begin(&device) : !device.newPage())
            return QStringLiteral("страница %1 не начата").arg(page);
        // Millimetres from the paper's corner.
        const double perMm = device.logicalDpiX() / 25.4;
        p.resetTransform();
        p.scale(perMm, device.logicalDpiY() / 25.4);
        p.setRenderHint(QPainter::Antialiasing, false);
        if (media == LabelMedia::Roll) {
            // Roll page n shows the label of placed copy n.
            const Label &label = labels[std::size_t(sheets.placed[std::size_t(page - 1)])];
            paintLabel(p, label.picture, label.code, label.codeTop, 0, 0);
            continue;
        }
        const auto cellAt = [&](int c, int r) {
            return QPointF(grid.marginLeft + c * grid.stepH, grid.marginTop + r * grid.stepV);
        };
        const QPointF first = cellAt(0, 0);
        // The page label goes first at cell (0,0), followed by every copy placed on this page.
        paintLabel(p, sheets.pageLabels[std::size_t(page - 1)], {}, 0, first.x(), first.y());
        for (std::size_t i = 0; i < sheets.places.size(); ++i) {
            const LabelPlace &place = sheets.places[i];
            if (place.page != page - 1)
                continue;
            const Label &label = labels[std::size_t(sheets.placed[i])];
            const QPointF at = cellAt(place.column, place.row);
            paintLabel(p, label.picture, label.code, label.codeTop, at.x(), at.y());
        }
    }
    // Only a painter that was begun is ended, so an empty range returns no error.
    if (p.isActive() && !p.end())
        return QStringLiteral("печать не закончена");
    return {};
}

QString writeLabelsPdf(const std::vector<Label> &labels, const LabelSheets &sheets,
                       const LabelGrid &grid, LabelMedia media, const QString &path)
{
    QBuffer made;
    // The PDF is built in memory, so the file is written only after every page has been painted.
    made.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&made);
        writer.setResolution(1200);
        writer.setTitle(QStringLiteral("Марки"));
        writer.setCreator(QStringLiteral("Ведолан"));
        writer.setPageLayout(
            QPageLayout(QPageSize(labelPageSize(grid, media), QPageSize::Millimeter, QString(),
                                  QPageSize::ExactMatch),
                        QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
        // A painting failure is returned as a message naming the path, and the file is not
        // written.
        if (const QString failed = paintLabelPages(writer, labels, sheets, grid, media, 1,
                                                   labelPageCount(sheets, media));
            !failed.isEmpty())
            return writeFailedMessage(path, failed);
    }
    QString failure;
    // writeFileAtomically gives its failure text through the out parameter.
    if (!writeFileAtomically(path, made.data(), &failure))
        return failure;
    return {};
}

} // namespace vedolan

#include "labels.h"

#include "code128.h"

#include "maps/detailentry.h"

#include "core/zakaz.h"
#include "settings/settingsstore.h"

#include <QPainter>

#include <climits>
#include <cmath>

namespace vedolan {

namespace {

constexpr int kTextLeft = 10;
constexpr int kFontPx = 16;
constexpr int kSizesFontPx = 19;
// A barcode shorter than this (3 mm) is not readable.
constexpr int kMinBarHeight = 15;
constexpr int kMaxBarHeight = 50;
constexpr int kQuietModules = 10;

MapCanvas blankLabel(const LabelGrid &grid)
{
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

} // namespace

LabelGrid LabelGrid::fromSettings(const SettingsStore &s)
{
    LabelGrid g;
    g.height = s.decimalValue(setting::MarkSizeH_Edit);
    g.width = s.decimalValue(setting::MarkSizeW_Edit);
    g.marginTop = s.decimalValue(setting::MarkMarginTop_Edit);
    g.marginLeft = s.decimalValue(setting::MarkMarginLeft_Edit);
    g.stepV = s.decimalValue(setting::MarkMarginStepH_Edit);
    g.stepH = s.decimalValue(setting::MarkMarginStepW_Edit);
    g.perRow = s.intValue(setting::MarkCountH_Edit);
    g.rows = s.intValue(setting::MarkCountV_Edit);
    g.type = s.itemIndex(setting::MarkPrintType) == 1 ? LabelPrintType::PerSet
                                                      : LabelPrintType::PerOrder;
    return g;
}

int labelPixels(double millimetres)
{
    return int(std::trunc(millimetres * 10)) / 2;
}

bool drawBarcode(MapCanvas &picture, const QString &text, int top)
{
    const std::optional<std::vector<int>> widths = code128(text);
    if (!widths)
        return false;
    const int modules = code128Modules(*widths);
    const int module = picture.width() / modules;
    const int height = std::min(picture.height() - 2 - top, kMaxBarHeight);
    if (module < 1 || height < kMinBarHeight)
        return false;
    int x = (picture.width() - modules * module) / 2 + kQuietModules * module;
    const int y = picture.height() - 2 - height;
    picture.fillRect(x - kQuietModules * module, y, x + (modules - kQuietModules) * module,
                     y + height, Qt::white);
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
        ++position;
        if (d.Number <= 0 || d.DontUse)
            continue;
        MapCanvas picture = blankLabel(grid);
        picture.text(kTextLeft, 6, orderLine(order));
        picture.text(kTextLeft, 23, d.Articul.trimmed());
        picture.text(kTextLeft, 40, d.Name.trimmed());
        picture.setFont(MapFace::Serif, kSizesFontPx, false);
        DetailEntry e;
        e.number = position;
        e.firstSize = d.Height;
        e.secondSize = d.Width;
        e.band1First = int(d.BLeft) + int(d.BRight);
        e.band2First = int(d.BLeft2) + int(d.BRight2);
        e.band1Second = int(d.BTop) + int(d.BBottom);
        e.band2Second = int(d.BTop2) + int(d.BBottom2);
        e.everyBand = true;
        const int k = 2 * d.Dopusk + 2 * order.DopuskZagot;
        if (k >= 2)
            e.suffix = QStringLiteral("+") + QString::number(k);
        drawDetailEntry(picture, kTextLeft, 58, e);
        // Below the sizes and their underlines, where the label has room.
        drawBarcode(picture, order.Number.trimmed() + QLatin1Char('-') + QString::number(position),
                    58 + picture.textHeight() + 4);
        const long long copies = grid.type == LabelPrintType::PerSet
                                     ? 1
                                     : (long long)(d.Number) * std::max(order.ComplNum, 0);
        labels.push_back({std::move(picture), int(std::min<long long>(copies, INT_MAX))});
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
    if (labels.empty())
        return std::nullopt;
    return std::move(labels.front().picture);
}

namespace {

Label offcutLabel(const LabelGrid &grid, const QString &material, const QString &articul,
                  int height, int width, int copies, const QString &code)
{
    MapCanvas picture = blankLabel(grid);
    picture.text(kTextLeft, 6, material);
    picture.text(kTextLeft, 23, articul);
    picture.text(kTextLeft, 40, sizes(height, width));
    if (!code.isEmpty())
        drawBarcode(picture, code, 40 + picture.textHeight() + 2);
    return {std::move(picture), copies};
}

} // namespace

std::vector<Label> baseOffcutLabels(const QString &material, int materialId,
                                    const std::vector<OffcutBaseRow> &rows, const LabelGrid &grid)
{
    std::vector<Label> labels;
    for (const OffcutBaseRow &row : rows)
        if (row.count > 0)
            labels.push_back(offcutLabel(
                grid, material, row.articul, row.height, row.width, row.count,
                QString::number(materialId) + QLatin1Char('-') + QString::number(row.id)));
    return labels;
}

std::vector<Label> obtainedOffcutLabels(const TZakaz &order,
                                        const std::vector<ObtainedOffcut> &offcuts,
                                        const LabelGrid &grid)
{
    // An obtained offcut has no number until it is put into the base: no barcode.
    std::vector<Label> labels;
    for (const ObtainedOffcut &o : offcuts)
        if (o.count > 0)
            labels.push_back(
                offcutLabel(grid, order.Matherial, {}, o.height, o.width, o.count, {}));
    return labels;
}

LabelSheets placeLabels(const std::vector<Label> &labels, const LabelGrid &grid, PageLabelKind kind,
                        const TZakaz &order)
{
    LabelSheets sheets;
    const int perRow = grid.perRow, rows = grid.rows;
    if (perRow < 1 || rows < 1 || (long long)perRow * rows < 2) {
        sheets.error = QStringLiteral("На листе марок нет места для марок: укажите больше марок "
                                      "по горизонтали или по вертикали.");
        return sheets;
    }
    long long total = 0;
    for (const Label &l : labels)
        total += std::max(l.copies, 0);
    const long long perPage = (long long)perRow * rows - 1;
    if ((total + perPage - 1) / perPage > kMaxLabelPages) {
        sheets.error = QStringLiteral("Слишком много марок: %1 (не больше %2 листов).")
                           .arg(total)
                           .arg(kMaxLabelPages);
        return sheets;
    }

    const int left = labelPixels(grid.marginLeft), top = labelPixels(grid.marginTop);
    const int stepH = labelPixels(grid.stepH), stepV = labelPixels(grid.stepV);
    QImage page(kLabelPageWidth, kLabelPageHeight, QImage::Format_RGB32);
    page.fill(Qt::white);
    const auto cellAt = [&](int c, int r) { return QPoint(left + c * stepH, top + r * stepV); };
    const auto finishPage = [&] {
        sheets.pages.push_back(page.copy());
        page.fill(Qt::white);
    };
    bool pending = true;
    int c = 0, r = 0;
    for (const Label &label : labels) {
        for (int copy = 0; copy < label.copies; ++copy) {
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
            sheets.places.push_back({int(sheets.pages.size()), c, r});
            pending = true;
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
        picture = picture.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    }
    return sheets;
}

} // namespace vedolan

#pragma once

#include "engine/calculationfiles.h"
#include "maps/mapcanvas.h"

#include <QImage>
#include <QSizeF>

#include <optional>
#include <vector>

class QPagedPaintDevice;

namespace vedolan {

class SettingsStore;
class TZakaz;
struct OffcutBaseRow;

// Labels of the order: one per detail piece, or one per detail for a complete set.
enum class LabelPrintType { PerOrder = 0, PerSet = 1 };

// The label sheet of the settings, in millimetres.
struct LabelGrid
{
    double height = 21.2;
    double width = 38.1;
    double marginTop = 10;
    double marginLeft = 5;
    double stepV = 22;
    double stepH = 40;
    int perRow = 5;
    int rows = 13;
    LabelPrintType type = LabelPrintType::PerOrder;
    static LabelGrid fromSettings(const SettingsStore &settings);
};

// 5 pixels to a millimetre, the half pixel dropped.
int labelPixels(double millimetres);
// The A4 page picture at 5 pixels to a millimetre.
inline constexpr int kLabelPageWidth = 1050;
inline constexpr int kLabelPageHeight = 1485;
// The most pages one run of labels makes.
inline constexpr int kMaxLabelPages = 1000;

// One label and how many times it is stuck: its picture (whose texts and underlines are drawn
// again on paper and into PDF) and the value of its barcode with the top of the room for it.
struct Label
{
    MapCanvas picture;
    int copies = 1;
    QString code;
    int codeTop = 0;
};

// Where a label went: the page (from 0) and the cell of the grid.
struct LabelPlace
{
    int page = 0;
    int column = 0;
    int row = 0;
    bool operator==(const LabelPlace &) const = default;
};

// The label pages: every cell (0, 0) holds the page label, the labels fill the other cells
// along the rows. At least one page, even without labels. Monochrome pictures.
struct LabelSheets
{
    std::vector<QImage> pages;
    std::vector<LabelPlace> places;
    std::vector<int> placed;           // which of the labels each place holds
    std::vector<MapCanvas> pageLabels; // the label in the first cell of each page
    QString error; // the grid has no cell for a label, or the run would be too long
};

// The labels of the order's details in list order (details with a count and in use).
std::vector<Label> detailLabels(const TZakaz &order, const LabelGrid &grid);
// The detail labels' barcodes name the stored order by its key and the detail by its position;
// an order never stored has no key, and its labels no barcode. The offcut labels' barcodes carry
// the offcut's identity: a row's of the base; for the offcuts a calculation obtained, the
// identities the ledger stores them with (idents, one per entry; none: no barcodes).
// The labels of offcuts of the base, each row as many times as its count.
std::vector<Label> baseOffcutLabels(const QString &material, const std::vector<OffcutBaseRow> &rows,
                                    const LabelGrid &grid);
std::vector<Label> obtainedOffcutLabels(const TZakaz &order,
                                        const std::vector<ObtainedOffcut> &offcuts,
                                        const LabelGrid &grid, const std::vector<int> &idents = {});

// The label of one detail (its position in the order's list, from 1) as the label pages draw
// it; none for a position without a label there (no such detail, no pieces, not in use).
std::optional<MapCanvas> detailLabel(const TZakaz &order, int position, const LabelGrid &grid);

// Places the labels on pages; the page labels name the order (details) or only the page.
enum class PageLabelKind { Details, Offcuts };
LabelSheets placeLabels(const std::vector<Label> &labels, const LabelGrid &grid, PageLabelKind kind,
                        const TZakaz &order);

// Draws a Code 128 symbol of the text into the picture below `top`, as wide as a module of
// whole pixels allows, when it fits; tells whether it was drawn.
bool drawBarcode(MapCanvas &picture, const QString &text, int top);

// Labels on paper: A4 sheets laid out as the pages above, or a label printer's roll, one label
// a page of the label's own size (the page labels of the sheets are left out there).
enum class LabelMedia { Sheets, Roll };
// The most labels on a roll in one run.
inline constexpr int kMaxRollLabels = 100000;
int labelPageCount(const LabelSheets &sheets, LabelMedia media);
// The page size of the medium in millimetres.
QSizeF labelPageSize(const LabelGrid &grid, LabelMedia media);
// Draws the pages from..to (1-based, inclusive) onto a paged device already set to the page
// size (a PDF writer, a printer): texts as text in the labels' font, word-whole where they fit
// and else cut with "…" at a word's end, underlines as lines, barcodes as filled bars as wide as
// the label allows. An empty text, or what went wrong.
QString paintLabelPages(QPagedPaintDevice &device, const std::vector<Label> &labels,
                        const LabelSheets &sheets, const LabelGrid &grid, LabelMedia media,
                        int from, int to);
// The whole run into a PDF file with a text layer; an earlier file is replaced only by a
// complete one. An empty text, or what went wrong, naming the file.
QString writeLabelsPdf(const std::vector<Label> &labels, const LabelSheets &sheets,
                       const LabelGrid &grid, LabelMedia media, const QString &path);

} // namespace vedolan

#pragma once

#include "mapcanvas.h"

#include <QByteArray>
#include <QImage>
#include <QJsonValue>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace vedolan {

class TZakaz;
struct ChosenPattern;
struct EngineParams;

// The kinds of saved map files: pictures (one a page), one PDF document with every page, SVG
// drawings (one a page) and DXF drawings for CAD programs and cutting machines (one a pattern).
enum class MapFileFormat { Bmp, Png, Pdf, Svg, Dxf };
// "bmp", "png", "pdf", "svg", "dxf": the name of each format, in the order above.
QStringList mapFileFormatNames();
std::optional<MapFileFormat> mapFileFormat(const QString &name);

// What the DXF drawings are made of: the order and the patterns of its calculation.
struct PatternDrawings
{
    const TZakaz &order;
    const std::vector<ChosenPattern> &patterns;
    const EngineParams &params;
};

// The name the saved map files of an order start with: the order name with the characters a
// file name cannot hold (and control characters) turned into blanks, trimmed; "noname" when
// nothing or only dots and blanks are left.
QString mapBaseName(const QString &orderName);

// Writes one page; the format follows the extension: ".png" PNG, ".pdf" a PDF document of the
// page, ".svg" an SVG drawing, otherwise a BMP picture.
bool savePage(const QString &path, const MapCanvas &page, QString *error);

// Writes every page into the folder (created when missing) as base_1.bmp, base_2.bmp, ... (format
// "bmp" or "png") and base.htm that shows them one below the other. "svg" writes base_N.svg the
// same way; "pdf" writes every page into base.pdf; "dxf" writes base_N.dxf for pattern N of
// `drawings` (required for it); base.htm then links what was written. The files replace the old
// ones together: when one cannot be written, the message names it and no old file is touched.
bool saveMapsTo(const QString &folder, const QString &orderName,
                const std::vector<const MapCanvas *> &pages, const QString &format, QString *error,
                const std::optional<PatternDrawings> &drawings = std::nullopt);

// How a page is put on its A4 sheet of a PDF document.
enum class PdfFit {
    // Stretched over the sheet inside its margins, the sheet upright: as the page is printed.
    Stretch,
    // As large as it goes with its proportions kept, the sheet turned to the page's shape.
    KeepShape,
};
// The pages as a PDF document, one A4 sheet each, drawn with their own calls: the texts stay
// searchable and copyable texts in the bundled fonts, the lines stay lines. Null with the
// message naming `path` when the document could not be made.
std::optional<QByteArray> pagesPdf(const std::vector<const MapCanvas *> &pages, PdfFit fit,
                                   const QString &path, QString *error);
// One page as an SVG drawing of the picture's size in pixels, drawn with its own calls.
QByteArray pageSvg(const MapCanvas &page);

// The record of the map pages drawn by a run (also a stopped one): each page's drawing
// operations (MapCanvas::dump) and why the run stopped (null when it did not), as indented JSON.
QByteArray mapPagesRecord(const std::vector<MapCanvas> &pages, const QJsonValue &stopped);

// A sheet of paper as printed: the picture stretched over the printable page. `drawing` is the
// same sheet with its drawing calls, for printers and PDF files.
struct PrintedPage
{
    QImage image;
    bool landscape = false;
    std::shared_ptr<const MapCanvas> drawing;
    MapKind kind = MapKind::Pattern; // a sheet of two small maps is a pattern sheet
};

// The printed pages of the chosen map pages, in print order: small pattern maps two to a portrait
// page (the first at the top, the second below it at 650), large ones one to a landscape page,
// then each summary page on a portrait page of its own.
std::vector<PrintedPage> printedPages(const std::vector<const MapCanvas *> &pages);

// Where a printed page puts its picture and, when asked, the key to the fills below it: a strip
// of a fortieth of the printable height (about 7 mm on A4) under the picture, which is stretched
// over the rest.
struct PrintedLayout
{
    QRect picture;
    QRect legend; // empty without the key
};
PrintedLayout printedLayout(const QRect &printable, bool legend);

// The key to the fills of the maps in `strip`: a swatch and its name for the details, the waste
// and the usable offcuts, left to right, in a font as high as the strip allows.
void drawFillLegend(QPainter &painter, const QRect &strip);

} // namespace vedolan

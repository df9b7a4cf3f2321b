#pragma once

#include <QByteArray>
#include <QImage>
#include <QJsonValue>
#include <QRect>
#include <QString>

#include <vector>

class QPainter;

namespace vedolan {

class MapCanvas;

// The name the saved map files of an order start with: the order name with the characters a
// file name cannot hold (and control characters) turned into blanks, trimmed; "noname" when
// nothing or only dots and blanks are left.
QString mapBaseName(const QString &orderName);

// Writes one page as a picture; the format follows the extension (".png" PNG, otherwise BMP).
bool savePage(const QString &path, const MapCanvas &page, QString *error);

// Writes every page into the folder (created when missing) as base_1.bmp, base_2.bmp, ... (format
// "bmp" or "png") and base.htm that shows them one below the other. The files replace the old
// ones together: when one cannot be written, the message names it and no old file is touched.
bool saveMapsTo(const QString &folder, const QString &orderName,
                const std::vector<const MapCanvas *> &pages, const QString &format, QString *error);

// The record of the map pages drawn by a run (also a stopped one): each page's drawing
// operations (MapCanvas::dump) and why the run stopped (null when it did not), as indented JSON.
QByteArray mapPagesRecord(const std::vector<MapCanvas> &pages, const QJsonValue &stopped);

// A sheet of paper as printed: the picture stretched over the printable page.
struct PrintedPage
{
    QImage image;
    bool landscape = false;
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

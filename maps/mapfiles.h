#pragma once

#include <QByteArray>
#include <QImage>
#include <QJsonValue>
#include <QString>

#include <vector>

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

} // namespace vedolan

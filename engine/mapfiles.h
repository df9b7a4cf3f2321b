#pragma once

#include <QImage>
#include <QString>

#include <vector>

namespace vedolan {

class MapCanvas;

// The name the saved map files of an order start with: the order name with the characters a
// file name cannot hold turned into blanks, trimmed; "noname" when nothing is left.
QString mapBaseName(const QString &orderName);

// Writes one page as a picture; the format follows the extension (".png" PNG, otherwise BMP).
bool savePage(const QString &path, const MapCanvas &page, QString *error);

// Writes every page into the folder as base_1.bmp, base_2.bmp, ... (format "bmp" or "png") and
// base.htm that shows them one below the other. Stops at the first file that cannot be written,
// with a message naming it; the files written before it stay.
bool saveMapsTo(const QString &folder, const QString &orderName, const std::vector<const MapCanvas *> &pages,
                const QString &format, QString *error);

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

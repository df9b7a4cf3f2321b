#pragma once

#include <QString>

#include <vector>

class QPrinter;

namespace vedolan {

class MapCanvas;

struct MapPrintOptions
{
    // The program was started with "test": every printed sheet is also written as a BMP file
    // named by the sheet counter ("1.bmp", "2.bmp", ...) into bitmapFolder (the current folder
    // when empty).
    bool writeBitmaps = false;
    QString bitmapFolder;
    // The key to the fills (details, waste, usable offcuts) under the picture of every sheet; the
    // bitmaps above stay the pictures alone.
    bool legend = true;
};

struct MapPrintResult
{
    int patternSheets = 0; // sheets of paper with pattern maps
    int summarySheets = 0; // sheets with summary pages
    QString error;         // empty when everything was printed
    bool ok() const { return error.isEmpty(); }
};

// Prints the chosen map pages (in page order) on the printer: small pattern maps two to a portrait
// sheet, large ones one to a landscape sheet, then every summary page on a portrait sheet; each
// page drawn with its own calls (texts as texts, lines as lines) stretched over the printable
// area, above the key to the fills when it is asked for. One
// job holds all sheets, so that a PDF file keeps them all. A failure aborts the job and is returned
// with its message.
MapPrintResult printMaps(QPrinter &printer, const std::vector<const MapCanvas *> &pages,
                         const MapPrintOptions &options = {});

// The title of a print job of the program.
QString printJobTitle();
// "Ошибка печати на "<printer or PDF file>"."
QString printerFailure(const QPrinter &printer);

} // namespace vedolan

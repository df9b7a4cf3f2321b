/*
 * Turns map pages into one print job. printedPages groups the chosen pages into sheets. Each sheet
 * becomes a page of a single QPainter session, drawn by replaying its recorded calls into the
 * layout's picture area, optionally above the fill legend, and optionally also saved as a numbered
 * BMP. The result counts pattern and summary sheets and keeps one error message.
 */
#include "mapprinting.h"

#include "maps/mapcanvas.h"
#include "maps/mapfiles.h"

#include <QDir>
#include <QPainter>
#include <QPrinter>

#include <algorithm>

namespace vedolan {

QString printJobTitle()
{
    return QStringLiteral("Ведолан промышленных материалов");
}

QString printerFailure(const QPrinter &printer)
{
    const QString where = printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName()
                                                                        : printer.printerName();
    return QStringLiteral("Ошибка печати на \"%1\".").arg(where);
}

MapPrintResult printMaps(QPrinter &printer, const std::vector<const MapCanvas *> &pages,
                         const MapPrintOptions &options)
{
    MapPrintResult result;
    const std::vector<PrintedPage> sheets = printedPages(pages);
    // With nothing to print, the counts stay zero and the error stays empty, so the result reports
    // success.
    if (sheets.empty())
        return result;

    const auto summaries = std::count_if(pages.begin(), pages.end(), [](const MapCanvas *p) {
        return p->kind() == MapKind::Summary;
    });
    const QDir bitmaps(options.bitmapFolder.isEmpty() ? QDir::currentPath() : options.bitmapFolder);
    printer.setDocName(printJobTitle());
    printer.setFullPage(false);
    QPainter painter;
    int counter = 1;
    for (const PrintedPage &sheet : sheets) {
        // A new orientation takes effect with the next sheet of the job.
        printer.setPageOrientation(sheet.landscape ? QPageLayout::Landscape
                                                   : QPageLayout::Portrait);
        // Only the first sheet begins the painter, which starts the job; later sheets ask for a
        // new page. If the job had already started, it is aborted before the failure is returned.
        const bool started = counter == 1 ? painter.begin(&printer) : printer.newPage();
        if (!started) {
            if (painter.isActive())
                printer.abort();
            result.error = printerFailure(printer);
            return result;
        }
        // The window and viewport are both the printable area in device pixels from the origin, so
        // one drawing unit is one printer pixel.
        const QRect area(QPoint(0, 0),
                         printer.pageLayout().paintRectPixels(printer.resolution()).size());
        painter.setViewport(area);
        painter.setWindow(area);
        // A cutting list has no fills to explain.
        const bool legend = options.legend && sheet.kind != MapKind::CutList;
        const PrintedLayout layout = printedLayout(area, legend);
        // The sheet's own drawing calls: text stays text, lines stay lines on any printer.
        sheet.drawing->replay(painter, layout.picture);
        if (legend)
            drawFillLegend(painter, layout.legend);
        if (options.writeBitmaps) {
            const QString path =
                bitmaps.filePath(QString::number(counter) + QStringLiteral(".bmp"));
            // A failed BMP write keeps only the first such message and does not stop printing.
            if (!sheet.image.save(path, "BMP") && result.error.isEmpty())
                result.error = QStringLiteral("Не удалось записать файл \"%1\".").arg(path);
        }
        ++counter;
        // The summary pages are the last sheets, one each.
        const bool summary = &sheet - sheets.data() >= std::ptrdiff_t(sheets.size()) - summaries;
        ++(summary ? result.summarySheets : result.patternSheets);
    }
    // A failure to end the painter, or a printer in the error state, replaces any BMP message with
    // the printer failure.
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        result.error = printerFailure(printer);
    return result;
}

} // namespace vedolan

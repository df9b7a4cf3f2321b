/*
 * Writes a sequence of pages into a PDF file in one of two ways. Raster pictures are painted one
 * per A4 page by a PDF writer into a scratch folder, then read back and put in place by
 * writeFileAtomically. Canvases go through pagesPdf, stretched to fit the page. Both return an
 * empty string on success and otherwise the failure message.
 */
#include "pdfpages.h"

#include "maps/mapfiles.h"
#include "settings/fileio.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

namespace vedolan {

QString writePagesPdf(const std::vector<QImage> &pages, const QString &path)
{
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return writeFailedMessage(path, scratch.errorString());
    const QString made = scratch.filePath(QStringLiteral("pages.pdf"));
    {
        QPdfWriter writer(made);
        writer.setResolution(300);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter));
        writer.setTitle(QStringLiteral("Ведолан"));
        QPainter painter;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            // The painter is begun on the writer for the first picture, which opens the first
            // page; every later picture asks for a new page instead.
            if (i == 0 ? !painter.begin(&writer) : !writer.newPage())
                return writeFailedMessage(path, QStringLiteral("страница не начата"));
            // The paint rect at the writer's resolution is the page inside the 5 mm margins, so
            // each picture is stretched over it whatever its own aspect ratio.
            const QRect area = writer.pageLayout().paintRectPixels(writer.resolution());
            painter.drawImage(QRect(QPoint(0, 0), area.size()), pages[i]);
        }
        if (painter.isActive() && !painter.end())
            return writeFailedMessage(path, QStringLiteral("файл не закончен"));
    }
    // The writer was destroyed at the closing brace above, which finishes the scratch file before
    // it is read back.
    QString failure;
    const std::optional<QByteArray> bytes = readWholeFile(made, &failure);
    if (!bytes || !writeFileAtomically(path, *bytes, &failure))
        return failure;
    return {};
}

QString writePagesPdf(const std::vector<MapCanvas> &pages, const QString &path)
{
    std::vector<const MapCanvas *> drawn;
    for (const MapCanvas &page : pages)
        drawn.push_back(&page);
    QString failure;
    const std::optional<QByteArray> bytes = pagesPdf(drawn, PdfFit::Stretch, path, &failure);
    if (!bytes || !writeFileAtomically(path, *bytes, &failure))
        return failure;
    return {};
}

} // namespace vedolan

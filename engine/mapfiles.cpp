/*
 * Turns rendered map pages into files and printer sheets. Each picture is encoded as PNG or BMP in
 * memory before it is passed to writeFileAtomically. saveMapsTo names one picture per page after
 * mapBaseName and ends with an HTML page that lists them. printedPages arranges the chosen pages
 * for printing, two 900-pixel-wide maps to a sheet.
 */
#include "mapfiles.h"

#include "mapcanvas.h"
#include "settings/fileio.h"

#include <QBuffer>
#include <QPainter>

namespace vedolan {

namespace {

QString writeFailed(const QString &path, const QString &reason)
{
    return QStringLiteral("Не удалось записать файл \"") + path + QStringLiteral("\": ") + reason;
}

// The image is encoded into a byte buffer first, so a format it cannot be saved in is reported
// here before anything is written at path.
bool writeImage(const QString &path, const QImage &image, const char *format, QString *error)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format)) {
        if (error)
            *error = writeFailed(path, QStringLiteral("рисунок не преобразован в формат ") + QLatin1String(format));
        return false;
    }
    return writeFileAtomically(path, data, error);
}

} // namespace

QString mapBaseName(const QString &orderName)
{
    QString name = orderName;
    // Each listed character becomes a space in place, so the length stays the same. For example,
    // "A/B: c?" becomes "A B  c " and, after trimming, "A B  c".
    for (QChar &ch : name) {
        switch (ch.unicode()) {
        case '"':
        case '*':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '\\':
            ch = QLatin1Char(' ');
            break;
        default:
            break;
        }
    }
    name = name.trimmed();
    return name.isEmpty() ? QStringLiteral("noname") : name;
}

bool savePage(const QString &path, const MapCanvas &page, QString *error)
{
    // Only a ".png" ending, in any letter case, gives PNG; any other path, such as "map.jpg", gets
    // BMP data under that name.
    const bool png = path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive);
    return writeImage(path, page.image(), png ? "PNG" : "BMP", error);
}

bool saveMapsTo(const QString &folder, const QString &orderName, const std::vector<const MapCanvas *> &pages,
                const QString &format, QString *error)
{
    QString dir = folder;
    if (!dir.endsWith(QLatin1Char('/')) && !dir.endsWith(QLatin1Char('\\')))
        dir += QLatin1Char('/');
    const QString base = mapBaseName(orderName);
    const bool png = format.compare(QLatin1String("png"), Qt::CaseInsensitive) == 0;
    const QString ext = png ? QStringLiteral(".png") : QStringLiteral(".bmp");

    const QByteArray eol = QByteArrayLiteral("\r\n");
    QByteArray html = QByteArrayLiteral("\xEF\xBB\xBF<html><body>") + eol;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const MapCanvas &page = *pages[i];
        const QString name = base + QLatin1Char('_') + QString::number(i + 1) + ext;
        // Returning here leaves the pictures already written in place and writes no .htm file.
        if (!writeImage(dir + name, page.image(), png ? "PNG" : "BMP", error))
            return false;
        html += (QStringLiteral("<img src=\"") + name + QStringLiteral("\" width=\"") + QString::number(page.width())
                 + QStringLiteral("\" height=\"") + QString::number(page.height()) + QStringLiteral("\"><hr>"))
                    .toUtf8()
                + eol;
    }
    html += QByteArrayLiteral("</body></html>") + eol;

    return writeFileAtomically(dir + base + QStringLiteral(".htm"), html, error);
}

std::vector<PrintedPage> printedPages(const std::vector<const MapCanvas *> &pages)
{
    std::vector<PrintedPage> printed;
    const MapCanvas *pending = nullptr; // a small map waiting for its partner
    // Draws the waiting map at the top of a fresh white 900 x 1300 sheet and the second, if any,
    // at y 650. The sheet is always portrait, and pending is cleared.
    auto flush = [&](const MapCanvas *second) {
        QImage sheet(900, 1300, QImage::Format_RGB32);
        sheet.fill(Qt::white);
        QPainter painter(&sheet);
        painter.drawImage(0, 0, pending->image());
        if (second)
            painter.drawImage(0, 650, second->image());
        painter.end();
        printed.push_back({sheet, false});
        pending = nullptr;
    };
    for (const MapCanvas *page : pages) {
        // Only pages tagged 0 are placed in this pass. Pages tagged 1 are added after all of them,
        // and pages with any other tag are left out.
        if (page->tag() != 0)
            continue;
        // Any width other than 900 gets its own landscape sheet at once, and a small map already
        // waiting keeps waiting.
        if (page->width() != 900) {
            printed.push_back({page->image(), true});
        } else if (pending) {
            flush(page);
        } else {
            pending = page;
        }
    }
    // With an odd number of small maps, the last one is printed alone at the top of its sheet.
    if (pending)
        flush(nullptr);
    for (const MapCanvas *page : pages) {
        if (page->tag() == 1)
            printed.push_back({page->image(), false});
    }
    return printed;
}

} // namespace vedolan

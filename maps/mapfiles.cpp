/*
 * Turns map pages into files: BMP or PNG pictures, SVG and PDF replayed from each page's recorded
 * calls, and DXF drawings of the chosen patterns. saveMapsTo writes a whole set into a folder
 * along with an HTML index through a FileBatch, while savePage writes a single page with one
 * atomic write. printedPages, printedLayout and drawFillLegend arrange pages for printing: they
 * pair small pattern maps on one sheet and leave a strip for the colour legend. mapPagesRecord
 * gives the texts and lines of pages as JSON.
 */
#include "mapfiles.h"

#include "cutlistpages.h"
#include "dxfmap.h"
#include "mapcanvas.h"
#include "patternmap.h"
#include "settings/fileio.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <QUrl>

#include <algorithm>
#include <optional>

namespace vedolan {

namespace {

// The picture in the file format named ("BMP", "PNG"), or an error naming the file.
std::optional<QByteArray> encodeImage(const QString &path, const QImage &image, const char *format,
                                      QString *error)
{
    // The image is encoded into memory, so a failing encoder leaves no partial file; the caller
    // writes the bytes.
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format)) {
        if (error)
            *error = writeFailedMessage(path, QStringLiteral("рисунок не преобразован в формат ") +
                                                  QLatin1String(format));
        return std::nullopt;
    }
    return data;
}

// The title of the documents the program writes.
QString documentTitle()
{
    return QStringLiteral("Ведолан");
}

// A line of the HTML index: the picture shown, or a link to a file no browser shows inline.
QByteArray indexLine(const QString &name, const MapCanvas *shown)
{
    // The img tag carries the page's pixel size, so each picture is shown at its own size. A
    // link's visible text is HTML-escaped, while its target is percent-encoded.
    const QByteArray link = QUrl::toPercentEncoding(name);
    if (shown)
        return "<img src=\"" + link + "\" width=\"" + QByteArray::number(shown->width()) +
               "\" height=\"" + QByteArray::number(shown->height()) + "\"><hr>";
    return "<a href=\"" + link + "\">" + name.toHtmlEscaped().toUtf8() + "</a><hr>";
}

} // namespace

QStringList mapFileFormatNames()
{
    // The order matches MapFileFormat: mapFileFormat turns an index into the enum, and saveMapsTo
    // turns the enum back into an index, so each name must sit at its enum value's position.
    return {QStringLiteral("bmp"), QStringLiteral("png"), QStringLiteral("pdf"),
            QStringLiteral("svg"), QStringLiteral("dxf")};
}

std::optional<MapFileFormat> mapFileFormat(const QString &name)
{
    // The name is lowered before the lookup, so the match ignores case; an unknown name gives
    // nullopt.
    const qsizetype at = mapFileFormatNames().indexOf(name.toLower());
    if (at < 0)
        return std::nullopt;
    return MapFileFormat(at);
}

// Example: "Shelf 1/2: oak" becomes "Shelf 1 2  oak". "..", or an empty name (all_of holds on
// nothing), becomes "noname".
QString mapBaseName(const QString &orderName)
{
    QString name = orderName;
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
            // A control character (a NUL would cut the file name short) is blanked as well.
            if (ch.category() == QChar::Other_Control)
                ch = QLatin1Char(' ');
            break;
        }
    }
    name = name.trimmed();
    // Nothing left, or only dots and blanks: "." and ".." would name the folder itself or hidden
    // files.
    const bool onlyDots =
        std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c == u'.' || c == u' '; });
    return onlyDots ? QStringLiteral("noname") : name;
}

bool savePage(const QString &path, const MapCanvas &page, QString *error)
{
    auto named = [&](const char *extension) {
        return path.endsWith(QLatin1String(extension), Qt::CaseInsensitive);
    };
    std::optional<QByteArray> data;
    // The extension alone picks the format, ignoring case; anything other than .pdf, .svg or .png
    // is written as BMP. A one-page PDF keeps the page's shape on A4.
    if (named(".pdf"))
        data = pagesPdf({&page}, PdfFit::KeepShape, path, error);
    else if (named(".svg"))
        data = pageSvg(page);
    else
        data = encodeImage(path, page.image(), named(".png") ? "PNG" : "BMP", error);
    // Nothing is written when encoding failed, and error then already holds the reason.
    return data && writeFileAtomically(path, *data, error);
}

bool saveMapsTo(const QString &folder, const QString &orderName,
                const std::vector<const MapCanvas *> &pages, const QString &format, QString *error,
                const std::optional<PatternDrawings> &drawings)
{
    // A name the program does not know keeps the pictures it always wrote.
    const MapFileFormat kind = mapFileFormat(format).value_or(MapFileFormat::Bmp);
    // DXF is drawn from the patterns, not from the pages, so without drawings nothing is written,
    // not even the folder.
    if (kind == MapFileFormat::Dxf && !drawings) {
        if (error)
            *error = QStringLiteral("Чертежи DXF не записаны: нет раскладок расчета.");
        return false;
    }
    if (!makeFolder(folder, error))
        return false;
    QString dir = folder;
    // A separator of either kind already at the end is kept, so file names are joined without
    // doubling it.
    if (!dir.endsWith(QLatin1Char('/')) && !dir.endsWith(QLatin1Char('\\')))
        dir += QLatin1Char('/');
    const QString base = mapBaseName(orderName);
    const QString ext = QLatin1Char('.') + mapFileFormatNames().at(int(kind));

    // The files and the index replace the old ones together, or not at all.
    FileBatch files;
    const QByteArray eol = QByteArrayLiteral("\r\n");
    // The index starts with a UTF-8 byte order mark and uses CRLF line ends.
    QByteArray html = QByteArrayLiteral("\xEF\xBB\xBF<html><body>") + eol;
    auto add = [&](const QString &name, const std::optional<QByteArray> &data,
                   const MapCanvas *shown) {
        // A failed encoding (nullopt) or a failed add makes the lambda return false; the callers
        // then return at once, before the batch is committed.
        if (!data || !files.add(dir + name, *data, error))
            return false;
        // The link is percent-encoded, so "#", "%", "&", blanks and quotes in the order name
        // neither break the link nor the HTML around it.
        html += indexLine(name, shown) + eol;
        return true;
    };
    auto numbered = [&](std::size_t i) {
        // Example: base "Shelf" with PNG gives Shelf_1.png, Shelf_2.png and so on, counting from
        // 1.
        return base + QLatin1Char('_') + QString::number(i + 1) + ext;
    };
    switch (kind) {
    case MapFileFormat::Bmp:
    case MapFileFormat::Png:
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const bool png = kind == MapFileFormat::Png;
            if (!add(numbered(i),
                     encodeImage(dir + numbered(i), pages[i]->image(), png ? "PNG" : "BMP", error),
                     pages[i]))
                return false;
        }
        break;
    case MapFileFormat::Svg:
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (!add(numbered(i), pageSvg(*pages[i]), pages[i]))
                return false;
        }
        break;
    case MapFileFormat::Pdf:
        // One PDF holds every page and is linked, not shown, in the index. With no pages no PDF is
        // written, but the index still is.
        if (!pages.empty() &&
            !add(base + ext, pagesPdf(pages, PdfFit::KeepShape, dir + base + ext, error), nullptr))
            return false;
        break;
    case MapFileFormat::Dxf:
        // One DXF file is written per pattern in the drawings, whatever pages were passed.
        for (std::size_t i = 0; i < drawings->patterns.size(); ++i) {
            if (!add(numbered(i),
                     patternDxf(drawings->order, drawings->patterns[i], drawings->params), nullptr))
                return false;
        }
        break;
    }
    html += QByteArrayLiteral("</body></html>") + eol;
    // The index is the last file added, and commit is reached only when every add succeeded.
    return files.add(dir + base + QStringLiteral(".htm"), html, error) && files.commit(error);
}

std::optional<QByteArray> pagesPdf(const std::vector<const MapCanvas *> &pages, PdfFit fit,
                                   const QString &path, QString *error)
{
    auto failed = [&](const QString &reason) -> std::optional<QByteArray> {
        if (error)
            *error = writeFailedMessage(path, reason);
        return std::nullopt;
    };
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setTitle(documentTitle());
    writer.setCreator(documentTitle());
    QPainter painter;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const MapCanvas &page = *pages[i];
        // Only KeepShape turns wide pages to landscape; the other fit keeps every sheet portrait
        // and stretches the page over the whole printable area.
        const bool landscape = fit == PdfFit::KeepShape && page.width() > page.height();
        // A new layout takes effect with the next sheet.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                         landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                         QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter));
        // The first page begins the painter on the writer; each later page asks for a new sheet.
        if (i == 0 ? !painter.begin(&writer) : !writer.newPage())
            return failed(QStringLiteral("страница не начата"));
        // The printable area inside the 5 mm margins, in device pixels at the writer's resolution,
        // with its origin at the painter's (0, 0).
        const QRectF area(QPointF(0, 0),
                          writer.pageLayout().paintRectPixels(writer.resolution()).size());
        QRectF target = area;
        if (fit == PdfFit::KeepShape) {
            // Example: an area of 2000 x 2800 and a 900 x 1300 page give scale = min(2.22, 2.15) =
            // 2.15. The page becomes about 1938 x 2800, centred across (about 31 from the left)
            // and set at the top.
            const double scale =
                std::min(area.width() / page.width(), area.height() / page.height());
            target = QRectF(area.left() + (area.width() - page.width() * scale) / 2, area.top(),
                            page.width() * scale, page.height() * scale);
        }
        page.replay(painter, target);
    }
    // With no pages the painter never began, so there is nothing to end.
    if (painter.isActive() && !painter.end())
        return failed(QStringLiteral("файл не закончен"));
    return data;
}

QByteArray pageSvg(const MapCanvas &page)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    // Size and view box both equal the picture, so one SVG unit is one picture pixel and replay
    // needs no scaling.
    svg.setSize(page.image().size());
    svg.setViewBox(page.image().rect());
    svg.setTitle(page.caption().isEmpty() ? documentTitle() : page.caption());
    QPainter painter(&svg);
    page.replay(painter, page.image().rect());
    painter.end();
    return data;
}

std::vector<PrintedPage> printedPages(const std::vector<const MapCanvas *> &pages)
{
    std::vector<PrintedPage> printed;
    // A page printed alone gets a copy of its canvas, so the printed list does not depend on the
    // pages passed in staying alive.
    auto alone = [&](const MapCanvas *page, bool landscape) {
        printed.push_back(
            {page->image(), landscape, std::make_shared<MapCanvas>(*page), page->kind()});
    };
    const MapCanvas *pending = nullptr; // a small map waiting for its partner
    auto flush = [&](const MapCanvas *second) {
        // A 900 x 1300 portrait sheet takes two 900-wide maps, the first at the top and the second
        // from y = 650. A map alone leaves the lower half white.
        auto sheet = std::make_shared<MapCanvas>(900, 1300);
        sheet->drawCanvas(0, 0, *pending);
        if (second)
            sheet->drawCanvas(0, 650, *second);
        printed.push_back({sheet->image(), false, sheet});
        pending = nullptr;
    };
    // Example: map A (900 wide), a cut list, maps B and C (900 wide), a 1200-wide map D and a
    // summary S give A alone on a sheet, the cut list, B with C, D in landscape, then S.
    for (const MapCanvas *page : pages) {
        // A cutting-list page follows the map before it on a portrait sheet of its own.
        if (page->kind() == MapKind::CutList) {
            if (pending)
                flush(nullptr);
            alone(page, false);
            continue;
        }
        // Summary pages are skipped here and collected by the loop at the end, which puts them all
        // last, each in portrait.
        if (page->kind() != MapKind::Pattern)
            continue;
        if (page->width() != 900) {
            alone(page, true);
        } else if (pending) {
            flush(page);
        } else {
            pending = page;
        }
    }
    if (pending)
        flush(nullptr);
    for (const MapCanvas *page : pages) {
        if (page->kind() == MapKind::Summary)
            alone(page, false);
    }
    return printed;
}

PrintedLayout printedLayout(const QRect &printable, bool legend)
{
    if (!legend)
        return {printable, QRect()};
    constexpr int kLegendShare = 40;
    // Example: a printable height of 4000 gives a strip of 100 rows at the bottom. The picture
    // keeps the 3900 rows above, and the strip starts on the row after the picture's last row.
    const int strip = std::max(1, printable.height() / kLegendShare);
    QRect picture = printable;
    picture.setBottom(printable.bottom() - strip);
    return {picture, QRect(printable.left(), picture.bottom() + 1, printable.width(), strip)};
}

void drawFillLegend(QPainter &painter, const QRect &strip)
{
    const struct
    {
        const QColor &fill;
        const char *name;
    } entries[] = {
        {kDetailFill, "Детали"}, {kWasteFill, "Отход"}, {kOffcutFill, "Деловой остаток"}};
    // The names are drawn in Liberation Sans, which needs the bundled fonts loaded.
    loadMapFonts();
    painter.save();
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(std::max(1, strip.height() * 3 / 5));
    painter.setFont(font);
    const QFontMetrics fm(font);
    // Each swatch is a square as tall as the font's ascent, centred in the strip. After it come
    // half a side of space, the name, and then two sides of space before the next entry.
    const int side = fm.ascent();
    const int top = strip.top() + (strip.height() - side) / 2;
    int x = strip.left();
    for (const auto &e : entries) {
        const QString name = QString::fromUtf8(e.name);
        painter.setPen(QPen(Qt::black, 0));
        painter.setBrush(e.fill);
        painter.drawRect(QRect(x, top, side, side));
        x += side + side / 2;
        // The name's box is one pixel wider than its advance and as tall as the strip, so the name
        // is centred vertically in the strip.
        painter.drawText(QRect(x, strip.top(), fm.horizontalAdvance(name) + 1, strip.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, name);
        x += fm.horizontalAdvance(name) + 2 * side;
    }
    painter.restore();
}

QByteArray mapPagesRecord(const std::vector<MapCanvas> &pages, const QJsonValue &stopped)
{
    QJsonArray dumps;
    for (const MapCanvas &page : pages)
        dumps.append(page.dump());
    // stopped is stored as given, beside the dump of every page, and the whole record is written
    // as indented JSON.
    const QJsonObject record{{QStringLiteral("pages"), dumps},
                             {QStringLiteral("stopped"), stopped}};
    return QJsonDocument(record).toJson(QJsonDocument::Indented);
}

} // namespace vedolan

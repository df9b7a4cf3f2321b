#include "mapfiles.h"

#include "mapcanvas.h"
#include "patternmap.h"
#include "settings/fileio.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QUrl>

#include <algorithm>
#include <optional>

namespace vedolan {

namespace {

// The picture in the file format named ("BMP", "PNG"), or an error naming the file.
std::optional<QByteArray> encodeImage(const QString &path, const QImage &image, const char *format,
                                      QString *error)
{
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

} // namespace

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
    const bool png = path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive);
    const std::optional<QByteArray> data =
        encodeImage(path, page.image(), png ? "PNG" : "BMP", error);
    return data && writeFileAtomically(path, *data, error);
}

bool saveMapsTo(const QString &folder, const QString &orderName,
                const std::vector<const MapCanvas *> &pages, const QString &format, QString *error)
{
    if (!makeFolder(folder, error))
        return false;
    QString dir = folder;
    if (!dir.endsWith(QLatin1Char('/')) && !dir.endsWith(QLatin1Char('\\')))
        dir += QLatin1Char('/');
    const QString base = mapBaseName(orderName);
    const bool png = format.compare(QLatin1String("png"), Qt::CaseInsensitive) == 0;
    const QString ext = png ? QStringLiteral(".png") : QStringLiteral(".bmp");

    // The pictures and the index replace the old ones together, or not at all.
    FileBatch files;
    const QByteArray eol = QByteArrayLiteral("\r\n");
    QByteArray html = QByteArrayLiteral("\xEF\xBB\xBF<html><body>") + eol;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const MapCanvas &page = *pages[i];
        const QString name = base + QLatin1Char('_') + QString::number(i + 1) + ext;
        const std::optional<QByteArray> data =
            encodeImage(dir + name, page.image(), png ? "PNG" : "BMP", error);
        if (!data || !files.add(dir + name, *data, error))
            return false;
        // The link is percent-encoded, so "#", "%", "&", blanks and quotes in the order name
        // neither break the link nor the HTML around it.
        html += "<img src=\"" + QUrl::toPercentEncoding(name) + "\" width=\"" +
                QByteArray::number(page.width()) + "\" height=\"" +
                QByteArray::number(page.height()) + "\"><hr>" + eol;
    }
    html += QByteArrayLiteral("</body></html>") + eol;
    return files.add(dir + base + QStringLiteral(".htm"), html, error) && files.commit(error);
}

std::vector<PrintedPage> printedPages(const std::vector<const MapCanvas *> &pages)
{
    std::vector<PrintedPage> printed;
    const MapCanvas *pending = nullptr; // a small map waiting for its partner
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
        if (page->tag() != 0)
            continue;
        if (page->width() != 900) {
            printed.push_back({page->image(), true});
        } else if (pending) {
            flush(page);
        } else {
            pending = page;
        }
    }
    if (pending)
        flush(nullptr);
    for (const MapCanvas *page : pages) {
        if (page->tag() == 1)
            printed.push_back({page->image(), false});
    }
    return printed;
}

PrintedLayout printedLayout(const QRect &printable, bool legend)
{
    if (!legend)
        return {printable, QRect()};
    constexpr int kLegendShare = 40;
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
    loadMapFonts();
    painter.save();
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(std::max(1, strip.height() * 3 / 5));
    painter.setFont(font);
    const QFontMetrics fm(font);
    const int side = fm.ascent();
    const int top = strip.top() + (strip.height() - side) / 2;
    int x = strip.left();
    for (const auto &e : entries) {
        const QString name = QString::fromUtf8(e.name);
        painter.setPen(QPen(Qt::black, 0));
        painter.setBrush(e.fill);
        painter.drawRect(QRect(x, top, side, side));
        x += side + side / 2;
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
    const QJsonObject record{{QStringLiteral("pages"), dumps},
                             {QStringLiteral("stopped"), stopped}};
    return QJsonDocument(record).toJson(QJsonDocument::Indented);
}

} // namespace vedolan

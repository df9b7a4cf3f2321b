/*
 * Draws a map page into an RGB picture while also recording each drawing call as a CanvasCall, so
 * the same page can later be replayed onto a vector painter by replay. Each drawing method paints
 * its pixels first, then appends its call to m_calls. text and turnedText also add a DrawnText,
 * and line adds a DrawnLine; isFree and dump read these lists. Fonts come from the bundled
 * Liberation files, which loadMapFonts loads once. The raster drawing and replayCalls keep the
 * same pixel conventions: rectangles and lines leave out their right and bottom ends, and texts
 * are placed by their top-left corner.
 */
#include "mapcanvas.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QJsonArray>
#include <QPainter>
#include <QRectF>

#include <algorithm>
#include <mutex>

// Q_INIT_RESOURCE cannot be used inside a namespace, so the bundled font resource is registered
// from this global function, which loadMapFonts calls.
static void initFontResources()
{
    Q_INIT_RESOURCE(fonts);
}

namespace vedolan {

// One recorded drawing call. Which fields mean anything depends on kind, and replayCalls reads
// only those for each kind.
struct CanvasCall
{
    // Fill comes from fillRect, Frame from rectangle, Line from line, Text from text and
    // turnedText, Image from drawImage and Page from drawCanvas.
    enum class Kind { Text, Fill, Frame, Line, Image, Page };
    explicit CanvasCall(Kind k) : kind(k) {}
    Kind kind;
    // Fill, Frame: the rectangle covered. Text: the white ground of an opaque text, in the frame
    // of the text (turned with it). Image, Page: where the picture goes.
    QRect area;
    // Line: its first pixel and the pixel it stops before. Text: its top-left corner, the point
    // it is turned about.
    QPoint from;
    QPoint to;
    int ascent = 0; // Text: from its top to its baseline
    QString text;
    // Text: the font fontFor chose when the text was drawn, so the replay draws with the same
    // family list.
    QFont font;
    // Text: drawn rotated by -90 degrees about from.
    bool turned = false;
    // Text: its area is filled white before the text is drawn.
    bool opaque = false;
    // Line: replayed with a one-on, one-off pen.
    bool dotted = false;
    // Fill, Frame: the colour of the inside.
    QColor color;
    // Image: the picture drawn, replayed over area.
    QImage image;
    std::vector<CanvasCall> calls; // Page: the calls of the page drawn
};

namespace {

// Its width is taken off the end of an elided text in textUpTo, so the returned end stops before
// the ellipsis.
constexpr QChar kEllipsis(0x2026);
// The font of the characters the map's faces lack (Debian's fonts-symbola).
constexpr char kSymbolFamily[] = "Symbola";

// Serif leaves the switch and takes the family named after it.
QString familyName(MapFace face)
{
    switch (face) {
    case MapFace::Sans:
        return QStringLiteral("Liberation Sans");
    case MapFace::Mono:
        return QStringLiteral("Liberation Mono");
    case MapFace::Serif:
        break;
    }
    return QStringLiteral("Liberation Serif");
}

// Builds the replay record of a text. area starts at (0, 0) because it lies in the text's own
// frame, which is translated to from (and turned) at replay; it is as wide as the text's advance
// and as high as the font's line height.
CanvasCall textCall(int x, int y, const QString &text, const QFont &font, bool turned, bool opaque)
{
    const QFontMetrics fm(font);
    CanvasCall call(CanvasCall::Kind::Text);
    call.area = QRect(0, 0, fm.horizontalAdvance(text), fm.height());
    call.from = QPoint(x, y);
    call.ascent = fm.ascent();
    call.text = text;
    call.font = font;
    call.turned = turned;
    call.opaque = opaque;
    return call;
}

} // namespace

void loadMapFonts()
{
    // call_once makes concurrent first callers wait for a single load, so each font file is added
    // to the application font database only once.
    static std::once_flag once;
    std::call_once(once, [] {
        initFontResources();
        for (const char *file :
             {"LiberationSerif-Regular", "LiberationSerif-Bold", "LiberationSans-Regular",
              "LiberationSans-Bold", "LiberationMono-Regular", "LiberationMono-Bold"})
            QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/") + QLatin1String(file) +
                                              QStringLiteral(".ttf"));
    });
}

MapCanvas::MapCanvas(int width, int height, QString caption)
    : m_image(width, height, QImage::Format_RGB32), m_caption(std::move(caption))
{
    loadMapFonts();
    // The picture starts white; replay fills its target white first to match.
    m_image.fill(Qt::white);
}

// The copy and move members are defaulted here, where CanvasCall is complete, because the header
// holds a std::vector of that type while it is still incomplete.
MapCanvas::~MapCanvas() = default;
MapCanvas::MapCanvas(const MapCanvas &) = default;
MapCanvas &MapCanvas::operator=(const MapCanvas &) = default;
MapCanvas::MapCanvas(MapCanvas &&) noexcept = default;
MapCanvas &MapCanvas::operator=(MapCanvas &&) noexcept = default;

// The base font of the current setFont choice. Hinting and kerning are off and no other family may
// stand in, so a text's width depends only on the bundled face and its size; textWidth, textBox
// and the replayed texts all measure with it.
QFont MapCanvas::font() const
{
    QFont f(familyName(m_face));
    f.setPixelSize(m_px);
    f.setBold(m_bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::NoFontMerging);
    f.setKerning(false);
    return f;
}

QFont MapCanvas::fontFor(const QString &text) const
{
    QFont f = font();
    // The map's face alone draws every text it can: no other font may change a pixel of it. A
    // character it lacks (an emoji or a symbol in a name) would be a gap; such a text takes the
    // symbol font, and then the system's, for the characters the face does not have.
    const QFontMetrics fm(f);
    // Characters below 0x80 count as covered without asking the face. Any other code point the
    // face lacks switches the whole text to the two-family list with the default style strategy.
    const QList<uint> codes = text.toUcs4();
    const bool covered = std::all_of(codes.begin(), codes.end(),
                                     [&](uint c) { return c < 0x80 || fm.inFontUcs4(c); });
    if (!covered) {
        f.setFamilies({familyName(m_face), QString::fromLatin1(kSymbolFamily)});
        f.setStyleStrategy(QFont::PreferDefault);
    }
    return f;
}

void MapCanvas::setFont(MapFace face, int px, bool bold)
{
    m_face = face;
    m_px = px;
    m_bold = bold;
}

int MapCanvas::textWidth(const QString &text) const
{
    return QFontMetrics(fontFor(text)).horizontalAdvance(text);
}

// The line height of the base font, not of fontFor, so it does not change with the text.
int MapCanvas::textHeight() const
{
    return QFontMetrics(font()).height();
}

QString MapCanvas::elided(const QString &text, int width) const
{
    // Measures with fontFor, so a text that needed the symbol font is elided using the widths it
    // will be drawn with.
    const QFontMetrics fm(fontFor(text));
    if (fm.horizontalAdvance(text) <= width)
        return text;
    return fm.elidedText(text, Qt::ElideRight, width);
}

// Example: x = 100, right = 200 and a text 150 px wide. elided cuts the text to at most 100 px
// ending in the ellipsis, and that is drawn. The value returned is 100 plus the shown width minus
// the ellipsis width, where a following underline or text can stop.
int MapCanvas::textUpTo(int x, int y, const QString &text, int right)
{
    const QString shown = elided(text, right - x);
    this->text(x, y, shown);
    const int end = x + textWidth(shown);
    return shown == text ? end : end - textWidth(QString(kEllipsis));
}

void MapCanvas::lineUpTo(int x1, int x2, int y, int limit, bool dotted)
{
    // Only the start is tested against limit. The end is clamped to limit, and since line leaves
    // out its end, no pixel at limit or beyond is drawn.
    if (x1 < limit)
        line(x1, y, std::min(x2, limit), y, dotted);
}

QRect MapCanvas::textBox(int x, int y, const QString &text, bool turned) const
{
    const QFontMetrics fm(fontFor(text));
    const int w = fm.horizontalAdvance(text);
    // A turned text runs upward from (x, y), so its box spans y - w to y and is as wide as the
    // line height. Example: a text 80 px long and 20 px high at (50, 300) covers QRect(50, 220,
    // 20, 80).
    return turned ? QRect(x, y - w, fm.height(), w) : QRect(x, y, w, fm.height());
}

bool MapCanvas::isFree(const QRect &box) const
{
    // Used to place labels without overlap. Only texts written through text and turnedText count,
    // because drawCanvas adds none to m_texts; lines and rectangles are ignored.
    if (!m_image.rect().contains(box))
        return false;
    return std::none_of(m_texts.begin(), m_texts.end(),
                        [&](const DrawnText &t) { return t.box.intersects(box); });
}

void MapCanvas::text(int x, int y, const QString &text)
{
    // Each call has its own painter, which ends when the function returns, so the pixels are in
    // m_image before the next call.
    QPainter p(&m_image);
    const QFont f = fontFor(text);
    p.setFont(f);
    const QFontMetrics fm(f);
    if (m_opaque)
        p.fillRect(QRect(x, y, fm.horizontalAdvance(text), fm.height()), Qt::white);
    p.setPen(Qt::black);
    p.drawText(x, y + fm.ascent(), text);
    // The DrawnText keeps the current size and weight, and its box is measured with the same
    // current font as the drawing.
    m_texts.append({x, y, text, m_px, m_bold, false, textBox(x, y, text)});
    m_calls.push_back(textCall(x, y, text, f, false, m_opaque));
}

void MapCanvas::turnedText(int x, int y, const QString &text)
{
    QPainter p(&m_image);
    const QFont f = fontFor(text);
    p.setFont(f);
    const QFontMetrics fm(f);
    // Rotating by -90 about (x, y) makes the text's width run upward and its height run to the
    // right. The white ground filled in that frame therefore covers the same box textBox reports.
    p.translate(x, y);
    p.rotate(-90);
    if (m_opaque)
        p.fillRect(QRect(0, 0, fm.horizontalAdvance(text), fm.height()), Qt::white);
    p.setPen(Qt::black);
    p.drawText(0, fm.ascent(), text);
    m_texts.append({x, y, text, m_px, m_bold, true, textBox(x, y, text, true)});
    m_calls.push_back(textCall(x, y, text, f, true, m_opaque));
}

void MapCanvas::rectangle(int x1, int y1, int x2, int y2, const QColor &fill)
{
    // An empty or inverted range draws nothing and records nothing.
    if (x2 <= x1 || y2 <= y1)
        return;
    QPainter p(&m_image);
    p.fillRect(QRect(x1, y1, x2 - x1, y2 - y1), fill);
    p.setPen(QPen(Qt::black, 0));
    p.setBrush(Qt::NoBrush);
    // A zero-width pen is cosmetic and one pixel wide. The outline takes the first and last row
    // and column inside [x1, x2) x [y1, y2), over the edge of the fill.
    p.drawRect(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1));
    CanvasCall call(CanvasCall::Kind::Frame);
    call.area = QRect(x1, y1, x2 - x1, y2 - y1);
    call.color = fill;
    m_calls.push_back(std::move(call));
}

void MapCanvas::fillRect(int x1, int y1, int x2, int y2, const QColor &color)
{
    if (x2 <= x1 || y2 <= y1)
        return;
    QPainter p(&m_image);
    p.fillRect(QRect(x1, y1, x2 - x1, y2 - y1), color);
    CanvasCall call(CanvasCall::Kind::Fill);
    call.area = QRect(x1, y1, x2 - x1, y2 - y1);
    call.color = color;
    m_calls.push_back(std::move(call));
}

void MapCanvas::line(int x1, int y1, int x2, int y2, bool dotted)
{
    m_lines.append({x1, y1, x2, y2, dotted});
    CanvasCall call(CanvasCall::Kind::Line);
    call.from = QPoint(x1, y1);
    call.to = QPoint(x2, y2);
    call.dotted = dotted;
    m_calls.push_back(std::move(call));
    // dx and dy are the signs of the change, so each step moves one pixel along every axis that
    // changes. A horizontal or vertical line therefore covers its start up to, but not including,
    // its end. Example: (10, 5) to (14, 5) sets x = 10 to 13, and a dotted one sets only 10 and
    // 12. Pixels outside the picture are skipped, while the call and the DrawnLine keep the full
    // line.
    const int dx = (x2 > x1) - (x2 < x1);
    const int dy = (y2 > y1) - (y2 < y1);
    const int steps = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
    // Pixel by pixel: a dotted line sets every other pixel, as a cosmetic dotted pen does.
    for (int i = 0; i < steps; ++i) {
        if (dotted && (i % 2))
            continue;
        const int x = x1 + dx * i;
        const int y = y1 + dy * i;
        if (m_image.rect().contains(x, y))
            m_image.setPixel(x, y, qRgb(0, 0, 0));
    }
}

void MapCanvas::drawImage(int x, int y, const QImage &image)
{
    QPainter p(&m_image);
    p.drawImage(x, y, image);
    CanvasCall call(CanvasCall::Kind::Image);
    call.area = QRect(QPoint(x, y), image.size());
    // The picture is stored in the call so that the vector replay can draw it again at area.
    call.image = image;
    m_calls.push_back(std::move(call));
}

void MapCanvas::drawCanvas(int x, int y, const MapCanvas &page)
{
    QPainter p(&m_image);
    p.drawImage(x, y, page.image());
    CanvasCall call(CanvasCall::Kind::Page);
    call.area = QRect(QPoint(x, y), page.image().size());
    // The page's calls are copied into this call, so replaying this canvas draws the inner page
    // even after that page is gone.
    call.calls = page.m_calls;
    m_calls.push_back(std::move(call));
}

namespace {

// A pen one pixel of the picture wide, as the picture's lines are; a dotted one sets every other
// pixel.
QPen pixelPen(bool dotted)
{
    // Flat caps and a width of one picture pixel keep a line's ends on the pixel edges replayCalls
    // computes. The 1, 1 dash pattern is in pen widths: one pixel on, one off.
    QPen pen(Qt::black, 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    if (dotted)
        pen.setDashPattern({1.0, 1.0});
    return pen;
}

// Draws each recorded call in order onto a painter already scaled so that one unit is one picture
// pixel. Page calls recurse with their own translation and clip.
void replayCalls(QPainter &p, const std::vector<CanvasCall> &calls)
{
    for (const CanvasCall &c : calls) {
        switch (c.kind) {
        case CanvasCall::Kind::Fill:
            p.fillRect(c.area, c.color);
            break;
        case CanvasCall::Kind::Frame: {
            p.fillRect(c.area, c.color);
            // The outline covers the first and the last row and column of the area, as the
            // pixels of the picture do: the pen's middle runs half a pixel inside.
            const QRectF r(c.area);
            p.setPen(pixelPen(false));
            p.setBrush(Qt::NoBrush);
            p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
            break;
        }
        case CanvasCall::Kind::Line: {
            // The picture sets the pixels from `from` on, one step at a time, up to `to`; the
            // line covers the same pixels, from the outer edge of the first one.
            const int dx = (c.to.x() > c.from.x()) - (c.to.x() < c.from.x());
            const int dy = (c.to.y() > c.from.y()) - (c.to.y() < c.from.y());
            const int steps =
                std::max(std::abs(c.to.x() - c.from.x()), std::abs(c.to.y() - c.from.y()));
            if (steps == 0)
                break;
            // Example: from (10, 5) to (14, 5) gives dx = 1, a start of (10, 5.5) and an end of
            // (14, 5.5), so the flat-capped pen covers pixels 10 to 13 of row 5. Going left from
            // (14, 5) to (10, 5) starts at 15 and ends at 11, covering 11 to 14, the same pixels
            // the raster sets.
            const QPointF start(c.from.x() + 0.5 - dx * 0.5, c.from.y() + 0.5 - dy * 0.5);
            p.setPen(pixelPen(c.dotted));
            p.drawLine(start, start + QPointF(dx * steps, dy * steps));
            break;
        }
        case CanvasCall::Kind::Text:
            // save and restore keep one text's translation and rotation from carrying over to the
            // next call.
            p.save();
            p.translate(c.from);
            if (c.turned)
                p.rotate(-90);
            if (c.opaque)
                p.fillRect(c.area, Qt::white);
            p.setFont(c.font);
            p.setPen(Qt::black);
            p.drawText(QPointF(0, c.ascent), c.text);
            p.restore();
            break;
        case CanvasCall::Kind::Image:
            // area has the picture's own size, so the picture lands at its recorded position
            // without stretching.
            p.drawImage(c.area, c.image);
            break;
        case CanvasCall::Kind::Page:
            p.save();
            p.translate(c.area.topLeft());
            // IntersectClip keeps the inner page inside its own bounds and inside any clip the
            // outer replay has already set.
            p.setClipRect(QRect(QPoint(0, 0), c.area.size()), Qt::IntersectClip);
            replayCalls(p, c.calls);
            p.restore();
            break;
        }
    }
}

} // namespace

void MapCanvas::replay(QPainter &painter, const QRectF &target) const
{
    // A null picture has no size to scale by, so it is skipped. Example: a 900 x 1300 page
    // replayed onto an 1800 x 2600 target is scaled by 2 both ways; a target of another shape
    // stretches the page unevenly.
    if (m_image.isNull())
        return;
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(target.width() / m_image.width(), target.height() / m_image.height());
    const QRect page = m_image.rect();
    // A clip already on the painter is intersected rather than replaced, so the caller's clip
    // still holds.
    painter.setClipRect(page, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    // The page's white ground, which the raster picture got in the constructor.
    painter.fillRect(page, Qt::white);
    replayCalls(painter, m_calls);
    painter.restore();
}

QJsonObject MapCanvas::dump() const
{
    // Only the recorded texts and lines are dumped, without each text's box or the drawing calls;
    // width and height are those of the picture.
    QJsonArray texts;
    for (const DrawnText &t : m_texts)
        texts.append(QJsonObject{{QStringLiteral("x"), t.x},
                                 {QStringLiteral("y"), t.y},
                                 {QStringLiteral("text"), t.text},
                                 {QStringLiteral("px"), t.px},
                                 {QStringLiteral("bold"), t.bold},
                                 {QStringLiteral("turned"), t.turned}});
    QJsonArray lines;
    for (const DrawnLine &l : m_lines)
        lines.append(QJsonObject{{QStringLiteral("x1"), l.x1},
                                 {QStringLiteral("y1"), l.y1},
                                 {QStringLiteral("x2"), l.x2},
                                 {QStringLiteral("y2"), l.y2},
                                 {QStringLiteral("style"),
                                  l.dotted ? QStringLiteral("dotted") : QStringLiteral("solid")}});
    return {{QStringLiteral("caption"), m_caption},
            {QStringLiteral("width"), m_image.width()},
            {QStringLiteral("height"), m_image.height()},
            {QStringLiteral("texts"), texts},
            {QStringLiteral("lines"), lines}};
}

} // namespace vedolan

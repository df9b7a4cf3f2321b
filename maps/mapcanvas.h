#pragma once

#include <QColor>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QRect>
#include <QString>

#include <memory>
#include <vector>

class QPainter;
class QRectF;

namespace vedolan {

// The typefaces of the maps, bundled with the program so that every machine measures and draws
// the same text: a serif (the maps' headings and figures), a sans (labels on blanks) and a
// monospaced one.
enum class MapFace { Serif, Sans, Mono };

// Loads the bundled fonts once (needs a QGuiApplication).
void loadMapFonts();

// What a page shows: printing, the page tabs and the cutting lists rely on it.
enum class MapKind { Pattern = 0, Summary = 1, CutList = 2 };

struct DrawnText
{
    int x = 0;
    int y = 0; // the top-left corner of the text, as the drawing call placed it
    QString text;
    int px = 0;
    bool bold = false;
    bool turned = false;
    QRect box; // what the text covers on the picture
};

struct DrawnLine
{
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
    bool dotted = false;
};

// One drawing call of a page, kept so that the page can be drawn again on a vector device.
struct CanvasCall;

// A page of a map: a picture drawn with the conventions of the old drawing calls (a text is
// placed by its top-left corner, rectangles and lines leave out their right and bottom ends)
// that also keeps a list of what it wrote, so that tests and the command line can read the texts
// and underlines of a page without looking at pixels. Every call is also kept as it was made, so
// that the same page can be drawn on paper, into PDF or SVG with text as text and lines as lines.
class MapCanvas
{
public:
    MapCanvas(int width, int height, QString caption = {});
    ~MapCanvas();
    MapCanvas(const MapCanvas &);
    MapCanvas &operator=(const MapCanvas &);
    MapCanvas(MapCanvas &&) noexcept;
    MapCanvas &operator=(MapCanvas &&) noexcept;

    const QImage &image() const { return m_image; }
    QImage &image() { return m_image; }
    int width() const { return m_image.width(); }
    int height() const { return m_image.height(); }
    const QString &caption() const { return m_caption; }
    void setCaption(const QString &caption) { m_caption = caption; }
    MapKind kind() const { return m_kind; }
    void setKind(MapKind kind) { m_kind = kind; }

    void setFont(MapFace face, int px, bool bold);
    int textWidth(const QString &text) const;
    int textHeight() const;
    // Labels on blanks are written on a white background; other texts leave it as it is.
    void setOpaque(bool opaque) { m_opaque = opaque; }
    // The text cut at its end with "…" so that it is at most `width` pixels wide; the text itself
    // when it fits.
    QString elided(const QString &text, int width) const;
    // Writes the text at (x, y), cut with "…" where it would pass `right`; returns where the part
    // of the text shown ends (before the "…").
    int textUpTo(int x, int y, const QString &text, int right);
    // A horizontal line from x1 towards x2 that stops at `limit` (nothing when x1 is past it).
    void lineUpTo(int x1, int x2, int y, int limit, bool dotted);
    // What a text written at (x, y) in the current font would cover, upright or turned.
    QRect textBox(int x, int y, const QString &text, bool turned = false) const;
    // Whether a text covering `box` would stay inside the picture and clear of every text written
    // so far.
    bool isFree(const QRect &box) const;

    void text(int x, int y, const QString &text);
    // Turned by 90 degrees counter-clockwise about (x, y): the text runs upward from there.
    void turnedText(int x, int y, const QString &text);
    // Outline in black and the inside filled, over [x1, x2) x [y1, y2).
    void rectangle(int x1, int y1, int x2, int y2, const QColor &fill = Qt::white);
    void fillRect(int x1, int y1, int x2, int y2, const QColor &color);
    // From (x1, y1) up to, but not including, (x2, y2).
    void line(int x1, int y1, int x2, int y2, bool dotted = false);
    // Draws a picture onto this one; a vector device gets the picture as it is.
    void drawImage(int x, int y, const QImage &image);
    // Draws another page onto this one (the printed page of two small maps): its pixels, and on a
    // vector device its own calls, kept inside its bounds. Its texts and lines are not added to
    // this page's lists.
    void drawCanvas(int x, int y, const MapCanvas &page);

    // Draws the page again with its calls on any painter (a PDF writer, a printer, an SVG
    // generator), the picture's (0, 0)-(width, height) stretched over `target`: texts stay texts
    // in the bundled fonts, lines and frames stay lines, placed and clipped as on the picture.
    void replay(QPainter &painter, const QRectF &target) const;

    const QList<DrawnText> &texts() const { return m_texts; }
    const QList<DrawnLine> &lines() const { return m_lines; }
    QJsonObject dump() const;

private:
    QFont font() const;
    // The font a text is drawn and measured in.
    QFont fontFor(const QString &text) const;
    QImage m_image;
    QString m_caption;
    MapKind m_kind = MapKind::Pattern;
    MapFace m_face = MapFace::Serif;
    int m_px = 16;
    bool m_bold = false;
    bool m_opaque = false;
    QList<DrawnText> m_texts;
    QList<DrawnLine> m_lines;
    std::vector<CanvasCall> m_calls;
};

} // namespace vedolan

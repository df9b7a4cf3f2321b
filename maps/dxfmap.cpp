// A pattern as a drawing for CAD programs: group codes and values on lines of their own, the
// header, the tables of line types, layers and text styles a reader needs, then the entities.
#include "dxfmap.h"

#include "core/zakaz.h"
#include "engine/cutsequence.h"

#include <QString>

#include <algorithm>

namespace vedolan {

namespace {

// AutoCAD colour numbers of the layers, near the fills of the maps.
enum DxfColor { Red = 1, Yellow = 2, Green = 3, Blue = 5, White = 7, Grey = 8 };

struct Layer
{
    const char *name;
    DxfColor color;
};

constexpr Layer kLayers[] = {
    {kDxfSheetLayer, Grey},  {kDxfDetailsLayer, White}, {kDxfOffcutsLayer, Yellow},
    {kDxfWasteLayer, Green}, {kDxfLabelsLayer, Blue},   {kDxfCutsLayer, Red},
};

// A rectangle of the drawing, in millimetres, y upward.
struct Box
{
    double x1, y1, x2, y2;
    bool isEmpty() const { return x2 <= x1 || y2 <= y1; }
};

class DxfWriter
{
public:
    void pair(int code, const QByteArray &value)
    {
        m_data += QByteArray::number(code).rightJustified(3) + "\r\n" + value + "\r\n";
    }
    void pair(int code, const char *value) { pair(code, QByteArray(value)); }
    void pair(int code, double value) { pair(code, QByteArray::number(value, 'f', 2)); }
    void pair(int code, int value) { pair(code, QByteArray::number(value)); }
    void point(int code, double x, double y)
    {
        pair(code, x);
        pair(code + 10, y);
        pair(code + 20, 0.0);
    }

    void header(double width, double height)
    {
        section("HEADER");
        variable("$ACADVER");
        pair(1, "AC1009");
        variable("$INSBASE");
        point(10, 0, 0);
        variable("$EXTMIN");
        point(10, 0, 0);
        variable("$EXTMAX");
        point(10, width, height);
        variable("$LIMMIN");
        pair(10, 0.0);
        pair(20, 0.0);
        variable("$LIMMAX");
        pair(10, width);
        pair(20, height);
        // Millimetres.
        variable("$INSUNITS");
        pair(70, 4);
        variable("$MEASUREMENT");
        pair(70, 1);
        pair(0, "ENDSEC");
    }

    void tables()
    {
        section("TABLES");
        table("LTYPE", 1);
        pair(0, "LTYPE");
        pair(2, "CONTINUOUS");
        pair(70, 0);
        pair(3, "Solid line");
        pair(72, 65);
        pair(73, 0);
        pair(40, 0.0);
        pair(0, "ENDTAB");

        table("LAYER", int(std::size(kLayers)) + 1);
        layer("0", White);
        for (const Layer &l : kLayers)
            layer(l.name, l.color);
        pair(0, "ENDTAB");

        table("STYLE", 1);
        pair(0, "STYLE");
        pair(2, "STANDARD");
        pair(70, 0);
        pair(40, 0.0);
        pair(41, 1.0);
        pair(50, 0.0);
        pair(71, 0);
        pair(42, 2.5);
        pair(3, "txt");
        pair(4, "");
        pair(0, "ENDTAB");
        pair(0, "ENDSEC");

        section("BLOCKS");
        pair(0, "ENDSEC");
        section("ENTITIES");
    }

    void closedPolyline(const char *layer, const Box &b)
    {
        pair(0, "POLYLINE");
        pair(8, layer);
        pair(66, 1);
        point(10, 0, 0);
        pair(70, 1); // closed
        const double corners[4][2] = {{b.x1, b.y1}, {b.x2, b.y1}, {b.x2, b.y2}, {b.x1, b.y2}};
        for (const auto &c : corners) {
            pair(0, "VERTEX");
            pair(8, layer);
            point(10, c[0], c[1]);
        }
        pair(0, "SEQEND");
        pair(8, layer);
    }

    void line(const char *layer, double x1, double y1, double x2, double y2)
    {
        pair(0, "LINE");
        pair(8, layer);
        point(10, x1, y1);
        point(11, x2, y2);
    }

    // A text centred on (x, y).
    void text(const char *layer, double x, double y, double height, const QString &text)
    {
        pair(0, "TEXT");
        pair(8, layer);
        point(10, x, y);
        pair(40, height);
        pair(1, text.toLatin1());
        pair(72, 1); // centred
        pair(73, 2); // on its middle
        point(11, x, y);
    }

    QByteArray finish()
    {
        pair(0, "ENDSEC");
        pair(0, "EOF");
        return m_data;
    }

private:
    void section(const char *name)
    {
        pair(0, "SECTION");
        pair(2, name);
    }
    void variable(const char *name) { pair(9, name); }
    void table(const char *name, int entries)
    {
        pair(0, "TABLE");
        pair(2, name);
        pair(70, entries);
    }
    void layer(const char *name, DxfColor color)
    {
        pair(0, "LAYER");
        pair(2, name);
        pair(70, 0);
        pair(62, int(color));
        pair(6, "CONTINUOUS");
    }

    QByteArray m_data;
};

// From the pattern's edge coordinates (the grown sheet is 0..W across, 0..H down, each blank
// carrying its kerf allowance) to the drawing's millimetres: the real sheet from (0, 0) to
// (width, height), y upward, the base corner at the top left.
class Placement
{
public:
    Placement(const ChosenPattern &chosen, const EngineParams &params)
        : m_gx(params.growX / 2.0), m_gy(params.growY / 2.0), m_width(chosen.sheet.width),
          m_height(chosen.sheet.height)
    {
    }
    double x(double edge) const { return std::clamp(edge - m_gx, 0.0, m_width); }
    double y(double edge) const { return m_height - std::clamp(edge - m_gy, 0.0, m_height); }
    // A rectangle of the pattern with `inset` taken off each side, within the sheet.
    Box box(const Rect &r, double inset) const
    {
        return {x(r.Left - 1 + inset), y(r.Bottom - inset), x(r.Right - inset),
                y(r.Top - 1 + inset)};
    }
    double width() const { return m_width; }
    double height() const { return m_height; }

private:
    double m_gx, m_gy, m_width, m_height;
};

// A text of `chars` characters as high as fits in the box, between 3 and 50 mm.
double textHeight(const Box &b, qsizetype chars)
{
    constexpr double kCharWidth = 0.9; // of the text's height, with room to spare
    const double fit = std::min((b.y2 - b.y1) / 3.0, (b.x2 - b.x1) / (kCharWidth * double(chars)));
    return std::clamp(fit, 3.0, 50.0);
}

} // namespace

QByteArray patternDxf(const TZakaz &order, const ChosenPattern &chosen, const EngineParams &params)
{
    const Placement at(chosen, params);
    DxfWriter dxf;
    dxf.header(at.width(), at.height());
    dxf.tables();
    dxf.closedPolyline(kDxfSheetLayer, {0, 0, at.width(), at.height()});

    const double kerf = params.K;
    for (const PlacedBlank &b : chosen.pattern.path) {
        const Box box = at.box(b.blank, kerf);
        if (box.isEmpty())
            continue;
        dxf.closedPolyline(kDxfDetailsLayer, box);
        QString label = QString::number(b.kind);
        if (b.kind >= 1 && std::size_t(b.kind) <= order.Details.size()) {
            const TDetailInfo &d = order.Details[std::size_t(b.kind - 1)];
            label += QStringLiteral(": %1x%2").arg(d.Height).arg(d.Width);
        }
        dxf.text(kDxfLabelsLayer, (box.x1 + box.x2) / 2, (box.y1 + box.y2) / 2,
                 textHeight(box, label.size()), label);
    }
    for (const Rect &r : chosen.pattern.offcuts) {
        if (const Box box = at.box(r, kerf); !box.isEmpty())
            dxf.closedPolyline(kDxfOffcutsLayer, box);
    }

    const CutSequence cuts = cutSequence(chosen, params);
    for (const SawCut &cut : cuts.cuts) {
        for (int i = 0; i < 2; ++i) {
            if (cut.kinds[i] != PieceKind::Waste)
                continue;
            if (const Box box = at.box(cut.pieces[i], kerf); !box.isEmpty())
                dxf.closedPolyline(kDxfWasteLayer, box);
        }
        const Rect l = cut.line();
        const double x1 = at.x(l.Left), y1 = at.y(l.Top), x2 = at.x(l.Right), y2 = at.y(l.Bottom);
        if (x1 != x2 || y1 != y2)
            dxf.line(kDxfCutsLayer, x1, y1, x2, y2);
    }
    return dxf.finish();
}

} // namespace vedolan

// The map of a pattern. Sheet coordinates (millimetres, grown) are scaled by N millimetres per
// pixel so that the sheet fits left of the text column; a coordinate x lands on pixel
// Floor(x / N) + 50 and y on Floor(y / N) + 25, the left and top edges of a rectangle being taken
// at x - 1 and y - 1 so that neighbouring rectangles meet.
#include "patternmap.h"

#include "core/zakaz.h"
#include "detailentry.h"
#include "engine/cutsequence.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace vedolan {

MapGeometry MapGeometry::of(MapSize size)
{
    return size == MapSize::Large ? MapGeometry{1, 1300, 900, 700, 30}
                                  : MapGeometry{0, 900, 650, 400, 22};
}

QString fixed52(std::int64_t numerator, std::int64_t denominator, QChar separator)
{
    return formatFixed(numerator, denominator, 2, 5, separator);
}

namespace {

// The room kept between a text and the right edge of the picture.
constexpr int kEdge = 5;

struct Scale
{
    double n;
    int x(std::int64_t v) const { return int(std::floor(double(v) / n)) + 50; }
    int y(std::int64_t v) const { return int(std::floor(double(v) / n)) + 25; }
};

// The drawing of one pattern map: what its sections share.
class PatternDrawing
{
public:
    PatternDrawing(const MapContext &context, const ChosenPattern &chosenPattern, MapCanvas &canvas)
        : ctx(context), chosen(chosenPattern), order(ctx.order), p(ctx.params), pat(chosen.pattern),
          g(MapGeometry::of(ctx.options.mapSize())), s(g.size), sep(ctx.locale.decimalSeparator),
          c(canvas), W(std::int64_t(chosen.sheet.width) + p.growX),
          H(std::int64_t(chosen.sheet.height) + p.growY),
          sc{std::max(double(H) / double(g.height - 80), double(W) / double(g.textLeft - 100))},
          fw(int(std::floor(double(W) / sc.n))), fh(int(std::floor(double(H) / sc.n))),
          reps(pat.repetitions), milling(order.DopuskZagot > 0),
          cutLength(ctx.options.showCutLength()), trimLine(cutLength && order.DopuskList > 0),
          cutCount(ctx.options.showCutCount()), x(g.textLeft),
          two(ctx.options.listFont() == ListFont::LargeTwoColumns), rowTwo(2 * s + 12),
          rowThree(2 * s + 8)
    {
    }

    void draw()
    {
        drawSheet();
        drawHeading();
        drawBlanks();
        drawOffcuts();
        drawOutsideNumbers();
        drawCutNumbers();
        drawFigures();
        drawDetailList();
    }

private:
    // The sheet.
    void drawSheet()
    {
        c.rectangle(49, 24, fw + 51, fh + 26, Qt::white);
        c.fillRect(50, 25, fw + 50, fh + 25, kWasteFill);
    }

    // The heading.
    void drawHeading()
    {
        c.setFont(MapFace::Serif, 22, true);
        textToEdge(g.textLeft, 10, QLatin1Char('"') + order.Name + QLatin1Char('"'));
        textToEdge(g.textLeft, 35,
                   QStringLiteral("№ ") + order.Number + QStringLiteral("  от ") +
                       order.Date.toString(ctx.locale.shortDateFormat));
        c.setFont(MapFace::Serif, 16, true);
        const QString widthText = QString::number(W - p.growX);
        c.text(50 + (fw - c.textWidth(widthText)) / 2, fh + 40, widthText);
        c.turnedText(20, (fh - c.textHeight()) / 2 + 80, QString::number(H - p.growY));
    }

    // A line of the text column, cut with "…" where it would run over the right edge.
    void textToEdge(int left, int y, const QString &text)
    {
        c.text(left, y, c.elided(text, c.width() - kEdge - left));
    }

    const DetailKind &kindOf(int number) const
    {
        for (const DetailKind &k : ctx.kinds) {
            if (k.number == number)
                return k;
        }
        return ctx.kinds.front();
    }

    // The blanks, from the leaf up.
    void drawBlanks()
    {
        c.setFont(MapFace::Sans, 2 * s + 10, false);
        c.setOpaque(true);
        th = c.textHeight();
        for (auto it = pat.path.rbegin(); it != pat.path.rend(); ++it)
            drawBlank(*it);
    }

    // The frame of a placed blank (scaled).
    struct Frame
    {
        int x1, y1, x2, y2;
        int w() const { return x2 - x1; }
        int h() const { return y2 - y1; }
    };

    // Where a label goes: 1 right of the number, 2 below it, 3 on two lines, 4 turned, 0
    // nowhere.
    int placeLabel(const Frame &f, int twn, const QString &text, bool twoLines,
                   const QString &firstLine, const QString &secondLine)
    {
        const int w = f.w(), h = f.h();
        const int tw = c.textWidth(text);
        if (th < h - th - 10 && tw < w - 6) {
            c.text(f.x1 + 6, f.y1 + th + 8, text);
            return 2;
        }
        if (th < h - 6 && tw < w - twn - 20) {
            c.text(f.x1 + twn + 20, f.y1 + 6, text);
            return 1;
        }
        if (twoLines && 2 * th < h - th - 10 && c.textWidth(firstLine) < w - 6 &&
            c.textWidth(secondLine) < w - 6 && twn < w - 6) {
            c.text(f.x1 + 6, f.y1 + th + 8, firstLine);
            c.text(f.x1 + 6, f.y1 + 2 * th + 10, secondLine);
            return 3;
        }
        if (th < w - 10 && tw < h - th - 10) {
            c.turnedText(f.x1 + 3, f.y1 + th + tw + 8, text);
            return 4;
        }
        return 0;
    }

    // The article under the size, where the size went (third label choice).
    void placeArticul(const Frame &f, int sizeAt, const QString &articul)
    {
        const int w = f.w(), h = f.h();
        const int ta = c.textWidth(articul);
        const int k = sizeAt == 1 ? 1 : sizeAt == 2 ? 2 : 3;
        if (sizeAt == 4) {
            if (th < w - ta - 10 && ta < h - th - th - 12)
                c.turnedText(f.x1 + th + 3, f.y1 + th + ta + 8, articul);
        } else if (th < h - (th + 2) * k - th - 10 && ta < w - 6) {
            c.text(f.x1 + 6, f.y1 + th + (th + 2) * (k - 1) + 8, articul);
        }
    }

    void drawBlank(const PlacedBlank &b)
    {
        const DetailKind &k = kindOf(b.kind);
        const TDetailInfo &d = order.Details[std::size_t(k.detailIndex)];
        const Frame f{sc.x(b.blank.Left - 1), sc.y(b.blank.Top - 1), sc.x(b.blank.Right),
                      sc.y(b.blank.Bottom)};
        c.rectangle(f.x1, f.y1, f.x2, f.y2, kDetailFill);
        frames.push_back(f);
        const int w = f.w();
        const int h = f.h();
        const QString number = QString::number(b.kind);
        const int twn = c.textWidth(number);
        // The labels go below a turned number.
        Frame labels = f;
        if (th < h - 6 && twn < w - 6) {
            c.text(f.x1 + 6, f.y1 + 6, number);
        } else if (th < w - 6 && twn < h - 6) {
            c.turnedText(f.x1 + 3, f.y1 + 6 + twn, number);
            labels.y1 += std::max(0, twn - th);
        } else {
            unnumbered.push_back({f, number});
        }

        const bool turned = b.variant == 2 || b.variant == 3;
        const int down = (turned ? k.blankWidth : k.blankHeight) - 2 * p.K;
        const int across = (turned ? k.blankHeight : k.blankWidth) - 2 * p.K;
        const BlankLabels show = ctx.options.blankLabels();
        int sizeAt = 0;
        if (show == BlankLabels::Sizes || show == BlankLabels::All) {
            const QString v = QString::number(down) + QLatin1Char('x');
            sizeAt = placeLabel(labels, twn, v + QString::number(across), true, v,
                                QString::number(across));
        }
        if (show == BlankLabels::Article)
            placeLabel(labels, twn, d.Articul, false, {}, {});
        if (show == BlankLabels::All && sizeAt != 0)
            placeArticul(labels, sizeAt, d.Articul);
        if (w > 8 && h > 8) {
            if (turned)
                c.fillRect(f.x2 - 6, f.y1 + 2, f.x2 - 2, f.y1 + 6, Qt::black);
            else
                c.fillRect(f.x1 + 2, f.y1 + 2, f.x1 + 6, f.y1 + 6, Qt::black);
        }
    }

    // The usable offcuts.
    void drawOffcuts()
    {
        for (const Rect &r : pat.offcuts) {
            const int x1 = sc.x(r.Left - 1), y1 = sc.y(r.Top - 1);
            const int x2 = sc.x(r.Right), y2 = sc.y(r.Bottom);
            c.rectangle(x1, y1, x2, y2, kOffcutFill);
            if (ctx.options.blankLabels() != BlankLabels::Sizes)
                continue;
            const int w = x2 - x1;
            const int h = y2 - y1;
            const QString hx = QString::number(r.height() - 2 * p.K) + QLatin1Char('x');
            const QString wt = QString::number(r.width() - 2 * p.K);
            const int tw = c.textWidth(hx + wt);
            if (th < h - 6 && tw < w - 12) {
                c.text(x1 + 6, y1 + 6, hx + wt);
            } else if (2 * th < h - 10 && c.textWidth(hx) < w - 6 && c.textWidth(wt) < w - 6) {
                c.text(x1 + 6, y1 + 6, hx);
                c.text(x1 + 6, y1 + th + 10, wt);
            } else if (th < w - 10 && tw < h - 10) {
                c.turnedText(x1 + 3, y1 + tw + 8, hx + wt);
            }
        }
        c.setOpaque(false);
    }

    // The numbers that fit neither across nor turned inside their blanks: beside a long side of
    // the blank (then beside an end), nearest first, joined to the blank's middle by a leader
    // line; a place on the margin or the waste before one over another blank, and never over
    // another text.
    void drawOutsideNumbers()
    {
        if (unnumbered.empty())
            return;
        c.setFont(MapFace::Sans, 2 * s + 10, false);
        c.setOpaque(true);
        const auto overBlank = [&](const QRect &box) {
            return std::any_of(frames.begin(), frames.end(), [&](const Frame &f) {
                return box.intersects(QRect(QPoint(f.x1, f.y1), QPoint(f.x2 - 1, f.y2 - 1)));
            });
        };
        for (const Unnumbered &u : unnumbered) {
            const Frame &f = u.frame;
            const int tw = c.textWidth(u.number);
            const int cx = (f.x1 + f.x2) / 2, cy = (f.y1 + f.y2) / 2;
            // Where the text goes and where its leader ends, at a gap from the blank.
            const auto below = [&](int gap) {
                return std::pair{QPoint(cx - tw / 2, f.y2 + gap), QPoint(cx, f.y2 + gap)};
            };
            const auto above = [&](int gap) {
                return std::pair{QPoint(cx - tw / 2, f.y1 - gap - th), QPoint(cx, f.y1 - gap)};
            };
            const auto right = [&](int gap) {
                return std::pair{QPoint(f.x2 + gap, cy - th / 2), QPoint(f.x2 + gap, cy)};
            };
            const auto left = [&](int gap) {
                return std::pair{QPoint(f.x1 - gap - tw, cy - th / 2), QPoint(f.x1 - gap, cy)};
            };
            using Side = std::function<std::pair<QPoint, QPoint>(int)>;
            const std::vector<Side> sides = f.w() >= f.h()
                                                ? std::vector<Side>{above, below, left, right}
                                                : std::vector<Side>{left, right, above, below};
            const auto tryPlace = [&](bool overBlanks, std::initializer_list<int> gaps) {
                for (const int gap : gaps) {
                    for (const Side &side : sides) {
                        const auto [at, end] = side(gap);
                        const QRect box = c.textBox(at.x(), at.y(), u.number);
                        if (box.right() >= g.textLeft - kEdge || !c.isFree(box) ||
                            (!overBlanks && overBlank(box)))
                            continue;
                        c.line(cx, cy, end.x(), end.y());
                        c.text(at.x(), at.y(), u.number);
                        return true;
                    }
                }
                return false;
            };
            // Near the blank, clear of other blanks; then over them; then farther out, so that
            // every piece keeps its number on a crowded map.
            const std::initializer_list<int> near = {3, 8, 14, 20, 28, 40, 60};
            if (!tryPlace(false, near) && !tryPlace(true, near))
                tryPlace(true, {80, 100, 130, 160, 200, 250, 320, 400});
        }
        c.setOpaque(false);
    }

    // The cuts in the order the saw takes them: every line drawn in the weight of its stage (the
    // first stage thickest), then its number in a small circle on the line, where the circle
    // covers no text; else beside the line; a number with no room anywhere is left out.
    void drawCutNumbers()
    {
        if (!ctx.options.cutNumbers())
            return;
        const CutSequence sequence = cutSequence(chosen, p, ctx.options.cutOrder());
        for (const SawCut &cut : sequence.cuts)
            drawCutLine(cut);
        c.setFont(MapFace::Sans, 2 * s + 9, true);
        c.setOpaque(false);
        std::vector<QRect> circles;
        for (const SawCut &cut : sequence.cuts)
            placeCutNumber(cut, circles);
    }

    // The line of a cut on the map, clipped to the sheet: its pixel across the line and its span.
    struct CutLine
    {
        bool vertical;
        int at;
        int from;
        int to;
    };
    CutLine cutLineOf(const SawCut &cut) const
    {
        const Rect l = cut.line();
        if (cut.vertical)
            return {true, std::clamp(sc.x(l.Left), 50, fw + 50), std::max(sc.y(l.Top), 25),
                    std::min(sc.y(l.Bottom), fh + 25)};
        return {false, std::clamp(sc.y(l.Top), 25, fh + 25), std::max(sc.x(l.Left), 50),
                std::min(sc.x(l.Right), fw + 50)};
    }

    void drawCutLine(const SawCut &cut)
    {
        const int weight = std::max(1, 4 - cut.stage);
        const CutLine l = cutLineOf(cut);
        const int a = l.at - weight / 2;
        if (l.vertical)
            c.fillRect(a, l.from, a + weight, l.to + 1, Qt::black);
        else
            c.fillRect(l.from, a, l.to + 1, a + weight, Qt::black);
    }

    void placeCutNumber(const SawCut &cut, std::vector<QRect> &circles)
    {
        const QString number = QString::number(cut.number);
        const int r = (std::max(c.textWidth(number), c.textHeight()) + 4) / 2;
        const CutLine l = cutLineOf(cut);
        const auto circleAt = [&](int along, int across) {
            return l.vertical ? QRect(l.at + across - r, along - r, 2 * r + 1, 2 * r + 1)
                              : QRect(along - r, l.at + across - r, 2 * r + 1, 2 * r + 1);
        };
        const auto fits = [&](const QRect &box) {
            return box.right() < g.textLeft - kEdge && c.isFree(box) &&
                   std::none_of(circles.begin(), circles.end(),
                                [&](const QRect &o) { return o.intersects(box); });
        };
        // On the line, beside it, then farther out joined to it by a leader.
        for (const int step : {0, 1, 2, 3, 4, 5, 6}) {
            for (const int share : {50, 35, 65, 20, 80, 5, 95}) {
                const int along = l.from + (l.to - l.from) * share / 100;
                const int across = (step + 1) / 2 * (r + 2) * (step % 2 ? -1 : 1);
                const QRect box = circleAt(along, across);
                // The leader from the line to the circle's near edge, clear of every text.
                const bool leader = std::abs(across) > 2 * r;
                const int end = l.at + across + (across > 0 ? -r : r);
                const QRect path = l.vertical ? QRect(QPoint(std::min(l.at, end), along),
                                                      QPoint(std::max(l.at, end), along))
                                              : QRect(QPoint(along, std::min(l.at, end)),
                                                      QPoint(along, std::max(l.at, end)));
                if (!fits(box) || (leader && !fits(path)))
                    continue;
                if (leader) {
                    if (l.vertical)
                        c.line(l.at, along, end, along);
                    else
                        c.line(along, l.at, along, end);
                }
                drawDisc(box.center(), r, Qt::black);
                drawDisc(box.center(), r - 1, Qt::white);
                c.text(box.center().x() - c.textWidth(number) / 2 + 1,
                       box.center().y() - c.textHeight() / 2 + 1, number);
                circles.push_back(box);
                return;
            }
        }
    }

    // A filled circle, row by row.
    void drawDisc(QPoint centre, int r, const QColor &color)
    {
        for (int dy = -r; dy <= r; ++dy) {
            const int half = int(std::sqrt(double(r * r - dy * dy)));
            c.fillRect(centre.x() - half, centre.y() + dy, centre.x() + half + 1,
                       centre.y() + dy + 1, color);
        }
    }

    int lineY(int k) const
    {
        int shift = 0;
        if (milling && k >= 4)
            shift += 1;
        if (!cutLength && k > 8)
            shift -= 1;
        if (!trimLine && k > 9)
            shift -= 1;
        if (!cutCount && k > 10)
            shift -= 1;
        return 70 + (k + shift) * g.lineStep;
    }

    QString figure(std::int64_t perSheet, std::int64_t unit) const
    {
        return fixed52(perSheet, unit, sep) + QLatin1Char('*') + QString::number(reps) +
               QLatin1Char('=') + fixed52(perSheet * reps, unit, sep);
    }

    // The figures of the pattern, per sheet, times the repetitions, for all its sheets.
    void drawFigures()
    {
        c.setFont(MapFace::Serif, 6 * s + 18, false);
        const QString sheetName = chosen.sheet.name;
        textToEdge(x, lineY(0),
                   sheetName.trimmed().isEmpty()
                       ? QStringLiteral("Материал: ") + order.Matherial
                       : QStringLiteral("Материал: ") + sheetName + QStringLiteral(" (") +
                             order.Matherial + QLatin1Char(')'));
        drawBandNames();
        c.text(x, lineY(2),
               QStringLiteral("Листов %1x%2 по шаблону: %3")
                   .arg(H - p.growY)
                   .arg(W - p.growX)
                   .arg(reps));
        c.text(x, lineY(3),
               QStringLiteral("Отступ по периметру листа %1 мм на сторону").arg(order.DopuskList));
        if (milling)
            c.text(x, 70 + 4 * g.lineStep,
                   QStringLiteral("Фрезерный узел %1 мм").arg(order.DopuskZagot));
        drawBandLengths();
        drawAreasAndCuts();
    }

    // "Кромка: ", band 1 underlined with a plain line, band 2 with a dashed one.
    void drawBandNames()
    {
        const int y = lineY(1);
        const QString head = QStringLiteral("Кромка: ");
        QString text = head + order.Border;
        const bool second = !order.Border2.trimmed().isEmpty();
        if (second)
            text += QStringLiteral(" / ") + order.Border2;
        const int shown = c.textUpTo(x, y, text, c.width() - kEdge);
        const int under = y + c.textHeight();
        const int b1 = c.textWidth(order.Border);
        if (b1 > 0)
            c.lineUpTo(x + c.textWidth(head), x + c.textWidth(head) + b1, under, shown, false);
        if (second) {
            const int at = x + c.textWidth(head + order.Border + QStringLiteral(" / "));
            c.lineUpTo(at, at + c.textWidth(order.Border2), under, shown, true);
        }
    }

    // "Длина кромки: ", each band's figure underlined as its name.
    void drawBandLengths()
    {
        const int y = lineY(4);
        const QString head = QStringLiteral("Длина кромки: ");
        if (pat.band1Length == 0 && pat.band2Length == 0) {
            c.text(x, y, QStringLiteral("Длина кромки:"));
            return;
        }
        const QString f1 = figure(pat.band1Length, 1000);
        QString text = head + f1;
        QString f2;
        if (pat.band2Length > 0) {
            f2 = figure(pat.band2Length, 1000);
            text += QStringLiteral(" / ") + f2;
        }
        c.text(x, y, text + QStringLiteral(" м."));
        const int under = y + c.textHeight();
        const int at1 = x + c.textWidth(head);
        c.line(at1, under, at1 + c.textWidth(f1), under, false);
        if (!f2.isEmpty()) {
            const int at2 = x + c.textWidth(head + f1 + QStringLiteral(" / "));
            c.line(at2, under, at2 + c.textWidth(f2), under, true);
        }
    }

    // The areas, the cuts and the number of blanks placed.
    void drawAreasAndCuts()
    {
        c.text(x, lineY(5),
               QStringLiteral("Площадь деталей: ") + figure(pat.detailArea, 1000000) +
                   QStringLiteral(" кв.м."));
        c.text(x, lineY(6),
               QStringLiteral("Отход: ") + figure(pat.wasteArea, 1000000) +
                   QStringLiteral(" кв.м."));
        c.text(x, lineY(7),
               QStringLiteral("Расчетная площадь: ") +
                   figure(pat.detailArea + pat.wasteArea, 1000000) + QStringLiteral(" кв.м."));
        if (cutLength)
            c.text(x, lineY(8),
                   QStringLiteral("Длина реза: ") + figure(pat.cutLength, 1000) +
                       QStringLiteral(" м."));
        if (trimLine)
            c.text(x + 50, lineY(9),
                   QStringLiteral("в т.ч. торцовка базового угла: ") +
                       figure(pat.trimLength, 1000) + QStringLiteral(" м."));
        if (cutCount) {
            if (order.DopuskList > 0)
                c.text(x, lineY(10),
                       QStringLiteral("Кол-во резов: %1*%2=%3, в т.ч. торцовка баз. угла 2*%4=%5")
                           .arg(pat.cuts + 2)
                           .arg(reps)
                           .arg(std::int64_t(pat.cuts + 2) * reps)
                           .arg(reps)
                           .arg(2 * reps));
            else
                c.text(x, lineY(10),
                       QStringLiteral("Кол-во резов: %1*%2=%3")
                           .arg(pat.cuts)
                           .arg(reps)
                           .arg(std::int64_t(pat.cuts) * reps));
        }
        const int blanks = int(pat.path.size());
        c.text(x, lineY(11),
               QStringLiteral("Размещено деталей: %1*%2=%3")
                   .arg(blanks)
                   .arg(reps)
                   .arg(std::int64_t(blanks) * reps));
    }

    // The place of the j-th entry of a list starting at I: two or three columns.
    std::pair<int, int> at(int j, int I) const
    {
        if (two)
            return j % 2 == 0 ? std::pair{x, I + j * rowTwo}
                              : std::pair{x + 250 + 50 * s, I + (j - 1) * rowTwo};
        switch (j % 3) {
        case 0:
            return {x, I + j * rowThree};
        case 1:
            return {x + 150 + 50 * s, I + (j - 1) * rowThree};
        default:
            return {x + 320 + 60 * s, I + (j - 2) * rowThree};
        }
    }

    // The details of the pattern, then its offcuts.
    void drawDetailList()
    {
        if (two)
            c.setFont(MapFace::Serif, 4 * s + 18, true);
        else
            c.setFont(MapFace::Serif, 4 * s + 16, false);
        int top = 70 + 12 * g.lineStep + (milling ? g.lineStep : 0);
        int j = drawDetailEntries(top);
        if (two) {
            j = (j + 1) / 2 * 2 + 1;
            top += (j + 1) * rowTwo + 12;
        } else {
            j = (j + 2) / 3 * 3 + 1;
            top += (j + 1) * rowThree + 8;
        }
        drawOffcutEntries(top);
    }

    // One entry per kind and direction placed; returns the number of entries.
    int drawDetailEntries(int top)
    {
        int j = 0;
        for (std::size_t i = 0; i < ctx.kinds.size(); ++i) {
            const DetailKind &k = ctx.kinds[i];
            const TDetailInfo &d = order.Details[std::size_t(k.detailIndex)];
            const int lr1 = int(d.BLeft) + int(d.BRight), lr2 = int(d.BLeft2) + int(d.BRight2);
            const int tb1 = int(d.BTop) + int(d.BBottom), tb2 = int(d.BTop2) + int(d.BBottom2);
            for (int turned = 0; turned < 2; ++turned) {
                const std::uint32_t total = turned ? pat.rotated[i] : pat.straight[i];
                if (total == 0)
                    continue;
                const int perSheet = reps ? int(total) / reps : 0;
                DetailEntry e;
                e.number = k.number;
                e.suffix = two ? QStringLiteral("(%1*%2=%3)").arg(perSheet).arg(reps).arg(total)
                               : QStringLiteral("(%1*%2)").arg(perSheet).arg(reps);
                const int hSize = k.blankHeight - 2 * p.K;
                const int wSize = k.blankWidth - 2 * p.K;
                e.firstSize = turned ? wSize : hSize;
                e.secondSize = turned ? hSize : wSize;
                e.band1First = turned ? tb1 : lr1;
                e.band2First = turned ? tb2 : lr2;
                e.band1Second = turned ? lr1 : tb1;
                e.band2Second = turned ? lr2 : tb2;
                const auto [ex, ey] = at(j, top);
                drawDetailEntry(c, ex, ey, e);
                ++j;
            }
        }
        return j;
    }

    void drawOffcutEntries(int top)
    {
        int j = 0;
        for (const Rect &r : pat.offcuts) {
            const auto [ex, ey] = at(j, top);
            c.text(ex, ey,
                   QStringLiteral("%1: %2x%3 (%4)")
                       .arg(j + 1, 3)
                       .arg(r.height() - 2 * p.K)
                       .arg(r.width() - 2 * p.K)
                       .arg(reps));
            ++j;
        }
        if (j > 0)
            c.text(x, top - 2 * rowTwo, QStringLiteral("Полученные деловые остатки:"));
    }

    const MapContext &ctx;
    const ChosenPattern &chosen;
    const TZakaz &order;
    const EngineParams &p;
    const Pattern &pat;
    const MapGeometry g;
    const int s;
    const QChar sep;
    MapCanvas &c;
    const std::int64_t W; // the grown sheet
    const std::int64_t H;
    const Scale sc;
    const int fw; // the sheet on the map
    const int fh;
    const int reps;
    const bool milling;
    const bool cutLength;
    const bool trimLine;
    const bool cutCount;
    const int x;    // the text column
    const bool two; // the detail list in two columns of the larger font, else three
    const int rowTwo;
    const int rowThree;
    int th = 0; // the height of the blanks' labels
    struct Unnumbered
    {
        Frame frame;
        QString number;
    };
    std::vector<Unnumbered> unnumbered; // blanks too narrow for their number
    std::vector<Frame> frames;          // every blank drawn
};

} // namespace

QString patternPageCaption(int number)
{
    return QStringLiteral("Лист %1").arg(number);
}

MapCanvas drawPatternMap(const MapContext &ctx, const ChosenPattern &chosen)
{
    const MapGeometry g = MapGeometry::of(ctx.options.mapSize());
    MapCanvas c(g.width, g.height, patternPageCaption(chosen.number));
    PatternDrawing(ctx, chosen, c).draw();
    return c;
}

namespace {

// The title goes beside the order number. Where that place is taken (a long number) or runs over
// the edge, it moves to the right edge of that line, then one font step smaller, then to the
// right edge of the name's line, then down the right edge to the first free place.
void placeTitle(MapCanvas &m, const QString &title)
{
    constexpr int kPx = 22;
    const auto tryAt = [&](int x, int y) {
        if (!m.isFree(m.textBox(x, y, title)))
            return false;
        m.text(x, y, title);
        return true;
    };
    m.setFont(MapFace::Serif, kPx, true);
    if (tryAt(m.width() - 280, 35))
        return;
    for (const int px : {kPx, kPx - 2}) {
        m.setFont(MapFace::Serif, px, true);
        const int x = m.width() - kEdge - m.textWidth(title);
        if (tryAt(x, 35) || tryAt(x, 10))
            return;
    }
    const int x = m.width() - kEdge - m.textWidth(title);
    for (int y = 35; y + m.textHeight() <= m.height(); y += 2) {
        if (tryAt(x, y))
            return;
    }
    m.setFont(MapFace::Serif, kPx, true);
    m.text(m.width() - 280, 35, title);
}

} // namespace

void titlePatternMaps(std::vector<MapCanvas> &maps)
{
    const int n = int(maps.size());
    for (int i = 0; i < n; ++i)
        placeTitle(maps[std::size_t(i)], QStringLiteral("Раскладка № %1/%2").arg(i + 1).arg(n));
}

} // namespace vedolan

#include "detailentry.h"

#include "mapcanvas.h"

namespace vedolan {

namespace {

// Under a size with one or two banded sides: a first line just under the text, a second one
// three pixels lower for the second side. With more bands (a side with both) the maps draw no
// line; everyBand then shows both kinds, the solid line of band 1 first.
void underline(MapCanvas &canvas, int x, int y, int width, int band1, int band2, bool everyBand)
{
    const int banded = band1 + band2;
    if (banded < 1 || (banded > 2 && !everyBand))
        return;
    const int th = canvas.textHeight();
    canvas.line(x, y + th - 1, x + width, y + th - 1, band1 < 1);
    if (banded >= 2)
        canvas.line(x, y + th + 2, x + width, y + th + 2, band1 != 2 || band2 > 0);
}

} // namespace

void drawDetailEntry(MapCanvas &canvas, int x, int y, const DetailEntry &e)
{
    const QString first = QString::number(e.firstSize);
    const QString second = QString::number(e.secondSize);
    QString text;
    int sizesAt = x;
    if (e.number > 0) {
        const QString sign = e.textureConsidered
                                 ? (e.textured ? QStringLiteral("+") : QStringLiteral("-"))
                                 : QString();
        const QString prefix = QStringLiteral("%1: ").arg(e.number, 3) + sign;
        text = prefix + first + QLatin1Char('x') + second + QLatin1Char(' ') + e.suffix;
        sizesAt = x + canvas.textWidth(prefix);
    } else {
        text = first + QLatin1Char('x') + second + QLatin1Char(' ') + e.suffix;
    }
    canvas.text(x, y, text);
    underline(canvas, sizesAt, y, canvas.textWidth(first), e.band1First, e.band2First, e.everyBand);
    underline(canvas, sizesAt + canvas.textWidth(first + QLatin1Char('x')), y,
              canvas.textWidth(second), e.band1Second, e.band2Second, e.everyBand);
}

} // namespace vedolan

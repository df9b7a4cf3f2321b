#pragma once

#include <QString>

namespace vedolan {

class MapCanvas;

// One entry of a detail list on a map, a summary page, the specification or a label:
// "%3d: %s%dx%d %s" with the sizes underlined once per banded side along them (solid for band 1,
// dotted for band 2).
struct DetailEntry
{
    int number = 0; // 0 or less: no number and no sign
    QString suffix;
    bool textured = false;
    bool textureConsidered = false; // then "+" for a textured detail and "-" otherwise
    int band2First = 0;             // banded sides along the first size
    int band1First = 0;
    int band2Second = 0; // and along the second
    int band1Second = 0;
    int firstSize = 0;
    int secondSize = 0;
    // A size whose two sides carry more than two bands (a side with both) is underlined on the
    // maps not at all; the specification and the labels show its solid and its dotted line.
    bool everyBand = false;
};

// Draws the entry at (x, y) in the canvas's current font.
void drawDetailEntry(MapCanvas &canvas, int x, int y, const DetailEntry &entry);

} // namespace vedolan

#pragma once

#include "engine/calculationrun.h"
#include "engine/report.h"
#include "mapcanvas.h"

namespace vedolan {

class TZakaz;

// The fills of a pattern map: the blanks (details) on the bare sheet (waste) and the usable
// offcuts.
inline const QColor kDetailFill = Qt::white;
inline const QColor kWasteFill{0, 255, 0};
inline const QColor kOffcutFill{255, 255, 0};

// The geometry of a map of the chosen size.
struct MapGeometry
{
    int size = 0; // the size step of fonts and list rows: 0 small, 1 large
    int width = 900;
    int height = 650;
    int textLeft = 400;
    int lineStep = 22;
    static MapGeometry of(MapSize size);
};

// What the map drawing reads besides the pattern.
struct MapContext
{
    const TZakaz &order;
    const CuttingOptions &options;
    const EngineParams &params;
    const std::vector<DetailKind> &kinds;
    ReportLocale locale;
};

// The caption of the map page of pattern N: "Лист N".
QString patternPageCaption(int number);

// The map of one pattern: the sheet to scale with its blanks and usable offcuts, the heading, the
// figures of the pattern and the list of its details and offcuts.
MapCanvas drawPatternMap(const MapContext &context, const ChosenPattern &chosen);

// "Раскладка № i/n" on every pattern map once the run is complete.
void titlePatternMaps(std::vector<MapCanvas> &maps);

// "%5.2f" of a ratio of whole numbers, rounded half away from zero.
QString fixed52(std::int64_t numerator, std::int64_t denominator, QChar separator);

} // namespace vedolan

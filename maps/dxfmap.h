#pragma once

#include "engine/calculationrun.h"

#include <QByteArray>

namespace vedolan {

class TZakaz;

// The layers of a pattern's drawing for CAD programs and cutting machines.
inline constexpr char kDxfSheetLayer[] = "SHEET";
inline constexpr char kDxfDetailsLayer[] = "DETAILS";
inline constexpr char kDxfOffcutsLayer[] = "OFFCUTS";
inline constexpr char kDxfWasteLayer[] = "WASTE";
inline constexpr char kDxfLabelsLayer[] = "LABELS";
inline constexpr char kDxfCutsLayer[] = "CUTS";

// One pattern as an ASCII DXF drawing (AutoCAD R12) in millimetres: the real sheet from (0, 0)
// to (width, height), its base corner at the top left as on the map; every blank as the saw
// leaves it (without the kerf) a closed polyline on DETAILS with its detail number and finished
// size as a text on LABELS; the usable offcuts on OFFCUTS, the waste pieces on WASTE and the line
// of every cut (the middle of the saw's path) on CUTS.
QByteArray patternDxf(const TZakaz &order, const ChosenPattern &chosen, const EngineParams &params);

} // namespace vedolan

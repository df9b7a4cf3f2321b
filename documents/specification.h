#pragma once

#include "sheet.h"

#include "maps/mapcanvas.h"

#include <vector>

namespace vedolan {

class SettingsStore;
class TZakaz;
struct TDetailInfo;

// A detail's finished sizes with the band overhangs: the length grows by AddB1 for each band-1
// side along it (left, right) and by AddB2 for each band-2 side; the width likewise with the top
// and bottom sides.
int detailLength(const TZakaz &order, const TDetailInfo &detail);
int detailWidth(const TZakaz &order, const TDetailInfo &detail);
// "№ 17/2  от 11.12.2026", the date in the user's short format.
QString orderNumberAndDate(const TZakaz &order);

// The choices of the specification spreadsheet kept in the settings.
struct SpecSheetOptions
{
    bool showTitle = true;   // "Выводить заголовок"
    bool showArticul = true; // "Столбец артикула"
    bool markSides = false;  // one band column per side instead of the edge codes
    static SpecSheetOptions fromSettings(const SettingsStore &settings);
};

Sheet specificationSheet(const TZakaz &order, const SpecSheetOptions &options);

// The automatic copy of the specification.
enum class SpecFileFormat { Xlsx = 0, Csv = 1 };
enum class SpecFileName { NumberAndDate = 0, Number = 1 };
// "17 2  от 11.12.2026": the order number with the date or alone, with the characters a file
// name cannot hold made blanks, trimmed; "noname" when nothing is left.
QString specFileBaseName(const TZakaz &order, SpecFileName rule);
// The file in the folder of the settings with the extension of the chosen format; empty when the
// automatic copy is off.
QString specAutoSavePath(const TZakaz &order, const SettingsStore &settings);
SpecFileFormat specAutoSaveFormat(const SettingsStore &settings);

// The printed specification: pages of 900 x 1300 pixels; none for an order without details.
inline constexpr int kSpecPageWidth = 900;
inline constexpr int kSpecPageHeight = 1300;
// A page is closed by the first row that ends below this line.
inline constexpr int kSpecPageBreak = 1090;
std::vector<MapCanvas> specificationPages(const TZakaz &order);

} // namespace vedolan

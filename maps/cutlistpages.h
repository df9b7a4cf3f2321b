#pragma once

#include "engine/cutsequence.h"
#include "mapcanvas.h"

#include <deque>
#include <vector>

namespace vedolan {

class CalculationJob;
class TZakaz;

// One pattern's cutting list as its pages show it.
struct CutListSheet
{
    int pattern = 0; // "Лист N"
    QString sheetName;
    std::int32_t height = 0; // the sheet as the order gives it, without the growth of the run
    std::int32_t width = 0;
    int repetitions = 0;
    std::vector<CutListRow> rows;
};

// What the cutting-list pages of a run are drawn from, kept after the run is gone: the order's
// heading, the cut order and every pattern's list.
struct CutListBook
{
    QString orderName;
    QString orderNumber;
    QString orderDate; // in the short date format of the run
    CutOrder order = CutOrder::StripByStrip;
    std::vector<CutListSheet> sheets;

    // The lists of the patterns of a run, in the given cut order.
    static CutListBook of(const TZakaz &order, const QString &dateFormat,
                          const std::vector<ChosenPattern> &patterns, const EngineParams &params,
                          CutOrder cutOrder);
    // The lists of a job's run in the cut order of its options; empty without a run.
    static CutListBook of(const CalculationJob &job);
};

// "Порядок резов" of one pattern: a portrait page (as wide as a small map, twice as high) with
// the heading and a table of the cuts (number, stage, direction, distance from the fence, the
// sizes of what comes off and of the rest, the details finished); a long list continues on more
// pages, each with the heading and the table's head. The pages are of MapKind::CutList and carry
// the caption "Резы N".
std::vector<MapCanvas> drawCutListPages(const CutListBook &book, const CutListSheet &sheet);

// The map pages with the cutting lists of their patterns: each pattern map followed by its list's
// pages, or (withMaps false) the list pages in place of the maps; summary pages stay where they
// are. The drawn list pages are kept in `drawn`, which the result points into.
std::vector<const MapCanvas *> withCutLists(const std::vector<const MapCanvas *> &pages,
                                            const CutListBook &book, bool withMaps,
                                            std::deque<MapCanvas> &drawn);

} // namespace vedolan

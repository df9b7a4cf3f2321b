#pragma once

#include "engine/calculationrun.h"
#include "engine/report.h"
#include "mapcanvas.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace vedolan {

class TZakaz;

// Banded sides of the whole order: every usable detail adds its count over all sets once per
// side that carries the band.
struct BandEdgeCounts
{
    std::int64_t band1 = 0;
    std::int64_t band2 = 0;
};
BandEdgeCounts bandEdgeCounts(const TZakaz &order);

// What the summary pages read: the order, the method, the figures of the complete run.
struct SummaryContext
{
    const TZakaz &order;
    const CuttingOptions &options;
    const EngineParams &params;
    const std::vector<DetailKind> &kinds;
    const RunTotals &totals;
    const std::vector<SheetCandidate> &candidates;
    std::vector<std::pair<Rect, int>> offcutGroups; // obtained offcuts grouped, with their counts
    std::int64_t gaugeMaximum = 0;                  // details to place over all sets
    ReportLocale locale;
    std::int64_t band1EdgeCount = 0;
    std::int64_t band2EdgeCount = 0;

    // Everything taken from a finished run and its order.
    static SummaryContext from(const TZakaz &order, const CuttingOptions &options,
                               const CalculationRun &run, ReportLocale locale);
};

// The summary map of a complete run: the first page with the totals, the sheets used, the
// offcuts obtained, the edge bands and the detail list, then as many continuation pages as the
// rest of the detail list needs. Every page is 900 x 1300, tag 1, captioned "Итог", "Итог 2", ...
std::vector<MapCanvas> drawSummaryPages(const SummaryContext &context);

} // namespace vedolan

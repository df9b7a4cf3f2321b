#pragma once

#include "sheetsearch.h"
#include "workdata.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace vedolan {

// A complete cutting plan: the patterns in the order they are cut, each naming its candidate.
// True when a detail still to place fits the candidate, upright or turned where it may turn.
bool candidateFits(const std::vector<DetailKind> &kinds, const SheetCandidate &c);

struct SheetPlan
{
    std::vector<Pattern> patterns;
    std::int64_t sheets = 0;
    std::int64_t lastOffcutArea = 0; // the usable offcuts of one sheet of the last pattern
    std::int64_t restart = -1;       // the restart that found it; -1: the plan it started from

    // Fewer sheets; with as many, a larger offcut on the last sheet.
    bool betterThan(const SheetPlan &other) const;
    void countPatterns();
};

// What the search may spend. The node budget of a restart's sheets is kept small: many quick
// plans find more than a few thorough ones.
struct SheetCountLimits
{
    std::uint64_t seed = 1;
    int threads = 2;
    std::int64_t restarts = 0; // restarts to run; 0: until stopped
    std::int64_t sheetNodeBudget = 40'000;
};

// The outcome of a search: the best plan and how far the search got.
struct SheetCountOutcome
{
    SheetPlan best;
    std::int64_t restarts = 0; // restarts finished
    std::int64_t nodes = 0;    // nodes of every sheet laid out
    bool improved = false;     // the best plan has fewer sheets or a larger last offcut
};

// Searches for a plan with fewer sheets than a given one. Each restart runs the passes of the
// driver (every admissible candidate laid out, the fullest pattern cut as often as its details
// allow) with a varied method and a varied view of the details: some kinds are held back from a
// sheet, some counts are capped, so that the sheets fill with other mixes. A restart is dropped as
// soon as its sheets so far and an area bound show it cannot reach the best plan, so only plans
// at least as good as the best are ever finished. Restarts are numbered and seeded from the seed
// and their number; the best plan is the best of all restarts, the lower number on a tie, so a
// given seed and restart count give the same plan on any number of threads. Every pattern comes
// from the sheet search itself, with the order's kerf, trim, grain, maximum cut and offcut rule.
class SheetCountSearch
{
public:
    SheetCountSearch(const EngineParams &params, const std::vector<DetailKind> &kinds,
                     const std::vector<SheetCandidate> &candidates, bool extraSheetsFirst,
                     MemoryBudget *budget);

    // Runs the restarts on the worker threads of the limits until `stop` is set or the restart
    // count is reached. The calling thread waits and calls `tick` about every 50 ms with the new
    // best plan, or an empty plan (no patterns) when nothing improved; `tick` may set `stop`.
    SheetCountOutcome run(SheetPlan start, const SheetCountLimits &limits,
                          const std::atomic<bool> &stop,
                          const std::function<void(const SheetPlan &)> &tick = {});

    // One restart: false when it was stopped or could not reach `bound` sheets.
    bool restart(std::int64_t number, std::uint64_t seed, std::int64_t nodeBudget,
                 std::int64_t bound, const std::atomic<bool> &stop, SheetPlan &plan,
                 std::int64_t &nodes) const;

private:
    const EngineParams &m_params;
    const std::vector<DetailKind> &m_kinds;
    const std::vector<SheetCandidate> &m_candidates;
    bool m_extraFirst;
    MemoryBudget *m_budget;
    std::int64_t m_largestSheetArea = 0;
};

} // namespace vedolan

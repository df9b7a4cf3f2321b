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

// Strip cutting: the pieces of a pass, cut across the strip for the kinds of the largest blank
// still to place; the pieces of the passes before are withdrawn. `charge`, when given, counts
// the list as it grows.
void addStripPieces(const EngineParams &params, const std::vector<DetailKind> &kinds,
                    const QString &name, int available, bool standardAdmitted,
                    std::size_t passStart, std::vector<SheetCandidate> &candidates,
                    MemoryCharge *charge);

// A plan's candidates as they were before it was cut: the run's own as in `original`, the strip
// pieces its passes added as they were offered; so that the plan can be applied from the start.
void reofferCandidates(std::vector<SheetCandidate> &candidates,
                       const std::vector<SheetCandidate> &original, int stripAvailable);

struct SheetPlan
{
    std::vector<Pattern> patterns;
    // Strip cutting: the candidates the patterns' sheet numbers name, with the pieces of every
    // pass (otherwise the run's own list).
    std::vector<SheetCandidate> candidates;
    bool strip = false;
    std::int64_t sheets = 0;
    std::int64_t stripLength = 0;    // strip cutting: the length of the strip the pieces take
    std::int64_t lastOffcutArea = 0; // the usable offcuts of one sheet of the last pattern
    std::int64_t restart = -1;       // the restart that found it; -1: the plan it started from

    // What the search lowers: the sheets, or with strip cutting the strip's length.
    std::int64_t objective() const { return strip ? stripLength : sheets; }
    // A lower objective; with the same, fewer sheets, then a larger offcut on the last sheet.
    bool betterThan(const SheetPlan &other) const;
    void countPatterns(std::int32_t trim);
};

// What the search may spend. The node budget of a restart's sheets is kept small: many quick
// plans find more than a few thorough ones.
struct SheetCountLimits
{
    std::uint64_t seed = 1;
    int threads = 2;
    std::int64_t restarts = 0; // restarts to run; 0: until stopped
    std::int64_t sheetNodeBudget = 40'000;
    // Orders of more pieces than this also restart on part of the plan: every other restart keeps
    // the first sheets of the best plan so far and searches the rest again. So that a seed and a
    // restart count still give the same plan, the restarts then run in rounds of kRound: a round
    // starts from the best plan of the rounds before it and waits until they are done.
    std::int64_t partialAbovePieces = 1000;
    static constexpr std::int64_t kRound = 8;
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
                     const QString &stripName, int stripAvailable, MemoryBudget *budget);

    // Runs the restarts on the worker threads of the limits until `stop` is set or the restart
    // count is reached. The calling thread waits and calls `tick` about every 50 ms with the new
    // best plan, or an empty plan (no patterns) when nothing improved; `tick` may set `stop`.
    SheetCountOutcome run(SheetPlan start, const SheetCountLimits &limits,
                          const std::atomic<bool> &stop,
                          const std::function<void(const SheetPlan &)> &tick = {});

    // One restart: false when it was stopped or could not reach `bound` sheets. Its trees take
    // their memory from `arena` when one is given (a thread keeps one for all its restarts). With
    // `base`, the plan starts with the first `keep` patterns of base and searches only the rest.
    bool restart(std::int64_t number, std::uint64_t seed, std::int64_t nodeBudget,
                 std::int64_t bound, const std::atomic<bool> &stop, SheetPlan &plan,
                 std::int64_t &nodes, NodeArena *arena = nullptr, const SheetPlan *base = nullptr,
                 std::size_t keep = 0) const;

private:
    std::int64_t lowerBound(const SheetPlan &plan, std::int64_t leftArea,
                            const std::vector<SheetCandidate> &candidates) const;

    const EngineParams &m_params;
    const std::vector<DetailKind> &m_kinds;
    const std::vector<SheetCandidate> &m_candidates;
    bool m_extraFirst;
    QString m_stripName; // the strip pieces' sheet
    int m_stripAvailable;
    MemoryBudget *m_budget;
    std::int64_t m_largestSheetArea = 0;
};

} // namespace vedolan

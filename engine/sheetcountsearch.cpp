/*
 * Builds complete cutting plans pass by pass and runs many randomized restarts of that build on
 * worker threads, keeping the plan with the lowest objective. candidateFits and addStripPieces
 * prepare the candidates of a pass; restart lays out every admissible candidate with SheetSearch
 * and cuts the fullest pattern, while lowerBound drops a restart as soon as it cannot reach the
 * shared bound. run hands out restart numbers through an atomic counter and keeps the best plan,
 * the bound and the round state under one mutex. Meanwhile the calling thread wakes about every 50
 * ms to report progress through tick. reofferCandidates and countPatterns make a finished plan's
 * candidate list and figures describe it from the start.
 */
#include "sheetcountsearch.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

namespace vedolan {

// Returns true at the first kind still to place whose blank fits; kinds with nothing remaining are
// skipped, so an empty list or a fully placed order gives false.
bool candidateFits(const std::vector<DetailKind> &kinds, const SheetCandidate &c)
{
    for (const DetailKind &k : kinds) {
        if (k.remaining == 0)
            continue;
        if (k.blankHeight <= c.height && k.blankWidth <= c.width)
            return true;
        if (!k.rotationLocked && k.blankWidth <= c.height && k.blankHeight <= c.width)
            return true;
    }
    return false;
}

void addStripPieces(const EngineParams &params, const std::vector<DetailKind> &kinds,
                    const QString &name, int available, bool standardAdmitted,
                    std::size_t passStart, std::vector<SheetCandidate> &candidates,
                    MemoryCharge *charge)
{
    // Pieces of earlier passes stay in the list with nothing available, so the 1-based sheet
    // numbers of patterns already cut still name the same candidates.
    for (SheetCandidate &c : candidates) {
        if (c.source == StripPiece)
            c.available = 0;
    }
    // Pieces are offered only for kinds whose blank has exactly this largest area; several kinds
    // sharing it each get their own pieces.
    std::int64_t maxArea = 0;
    for (const DetailKind &k : kinds) {
        if (k.remaining > 0)
            maxArea = std::max<std::int64_t>(maxArea, std::int64_t(k.blankHeight) * k.blankWidth);
    }
    // Old pieces are withdrawn above even when the standard sheet is still held back; the pass
    // then offers no new ones.
    if (!standardAdmitted)
        return;
    const std::int32_t width = params.listWidth + params.growX;
    auto add = [&](std::int32_t height) {
        if (charge)
            charge->makeRoom(candidates);
        candidates.push_back({name, height, width, 0, available, StripPiece});
    };
    for (const DetailKind &k : kinds) {
        if (k.remaining == 0 || std::int64_t(k.blankHeight) * k.blankWidth != maxArea)
            continue;
        // Upright stacks of n blanks along the strip, at most ten and no more than remain, each
        // under 32000 mm and only if the blank's width fits the sheet width. Example: blankHeight
        // 600 with 3 remaining offers heights 600, 1200 and 1800.
        for (int n = 1; k.remaining >= n && n <= 10 && std::int64_t(k.blankHeight) * n < 32000 &&
                        k.blankWidth <= params.listWidth;
             ++n) {
            const std::int32_t height = k.blankHeight * n;
            // A height this pass already offered with pieces still available is not added again,
            // so two kinds of equal area and height give one piece.
            const bool exists = std::any_of(candidates.begin() + std::ptrdiff_t(passStart),
                                            candidates.end(), [&](const SheetCandidate &c) {
                                                return c.source == StripPiece && c.available > 0 &&
                                                       c.height == height && c.width == width;
                                            });
            if (!exists)
                add(height);
        }
        // Turned stacks use the blank's width as the piece height; they have no cap of ten and no
        // duplicate check, and are offered only when the kind may turn or othodTexture is off.
        for (int n = 1;
             k.remaining >= n && std::int64_t(k.blankWidth) * n < 32000 &&
             k.blankHeight <= params.listWidth && (!k.rotationLocked || !params.othodTexture);
             ++n)
            add(k.blankWidth * n);
    }
}

// Positions inside `original` get back its availability and use; every later position is a strip
// piece added by a pass and gets `stripAvailable` with nothing used.
void reofferCandidates(std::vector<SheetCandidate> &candidates,
                       const std::vector<SheetCandidate> &original, int stripAvailable)
{
    for (std::size_t d = 0; d < candidates.size(); ++d) {
        candidates[d].available = d < original.size() ? original[d].available : stripAvailable;
        candidates[d].used = d < original.size() ? original[d].used : 0;
    }
}

// A strict order: two plans equal in objective, sheets and last offcut are each not better than
// the other, which run uses to detect a tie.
bool SheetPlan::betterThan(const SheetPlan &other) const
{
    if (objective() != other.objective())
        return objective() < other.objective();
    if (sheets != other.sheets)
        return sheets < other.sheets;
    return lastOffcutArea > other.lastOffcutArea;
}

// Recomputes the figures from the patterns alone. A strip piece adds its height plus trim at both
// ends per repetition: height 1200, trim 10 and 3 repetitions give (1200 + 20) * 3 = 3660.
void SheetPlan::countPatterns(std::int32_t trim)
{
    sheets = 0;
    stripLength = 0;
    for (const Pattern &p : patterns) {
        sheets += p.repetitions;
        if (strip) {
            // Requires `candidates` to hold the plan's own list, which restart stores only with
            // strip cutting.
            const SheetCandidate &c = candidates[std::size_t(p.sheet - 1)];
            if (c.source == StripPiece)
                stripLength += (std::int64_t(c.height) + 2 * trim) * p.repetitions;
        }
    }
    lastOffcutArea = 0;
    if (!patterns.empty()) {
        for (const Rect &r : patterns.back().offcuts)
            lastOffcutArea += r.area();
    }
}

namespace {

// The varied method and view of one restart.
struct Variation
{
    double holdBack = 0.0; // chance that a kind sits out a sheet
    double cap = 0.0;      // chance that a kind offers only part of its count to a sheet
};

std::int64_t blankArea(const DetailKind &k)
{
    return std::int64_t(k.blankHeight) * k.blankWidth;
}

} // namespace

// The vectors and parameters are held by reference, so they must outlive the search. Only
// candidates with sheets available count toward the largest area; with none it stays 0.
SheetCountSearch::SheetCountSearch(const EngineParams &params, const std::vector<DetailKind> &kinds,
                                   const std::vector<SheetCandidate> &candidates,
                                   bool extraSheetsFirst, const QString &stripName,
                                   int stripAvailable, MemoryBudget *budget)
    : m_params(params), m_kinds(kinds), m_candidates(candidates), m_extraFirst(extraSheetsFirst),
      m_stripName(stripName), m_stripAvailable(stripAvailable), m_budget(budget)
{
    for (const SheetCandidate &c : candidates) {
        if (c.available > 0)
            m_largestSheetArea =
                std::max(m_largestSheetArea, std::int64_t(c.height) * std::int64_t(c.width));
    }
}

bool SheetCountSearch::restart(std::int64_t number, std::uint64_t seed, std::int64_t nodeBudget,
                               std::int64_t bound, const std::atomic<bool> &stop, SheetPlan &plan,
                               std::int64_t &nodes, NodeArena *arena, const SheetPlan *base,
                               std::size_t keep) const
{
    // The generator depends only on the seed and the restart number, so a restart varies the same
    // way on whichever thread runs it.
    std::mt19937_64 rng(seed ^ (std::uint64_t(number) * 0x9E3779B97F4A7C15ull));
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    EngineParams params = m_params;
    params.nodeBudget = nodeBudget;
    // The method's own switches change which layout the sheet search prefers; every one of them
    // keeps the rules of the order.
    params.largeFirst = rng() & 1;
    params.maxOffcut = rng() & 1;
    params.fillMin = 0.7 + 0.3 * unit(rng);
    // Two of the four cap entries are 0.0, so half the restarts cap nothing; one of the five
    // hold-back entries is 0.0.
    static constexpr double kHoldBack[] = {0.0, 0.05, 0.1, 0.2, 0.35};
    static constexpr double kCap[] = {0.0, 0.0, 0.1, 0.25};
    const Variation v{kHoldBack[rng() % std::size(kHoldBack)], kCap[rng() % std::size(kCap)]};

    // Private copies keep restart const and let every thread count down its own details and
    // sheets.
    std::vector<DetailKind> kinds = m_kinds;
    std::vector<SheetCandidate> candidates = m_candidates;
    MemoryCharge kept(m_budget);
    SheetSearch search(params, kinds, &stop, m_budget, arena);
    std::vector<std::uint16_t> offered(kinds.size());
    // With extra sheets first, the standard sheet, the last candidate, is withheld until a pass
    // finds no other candidate that takes anything, or a kept pattern already used it.
    bool standardAdmitted = !m_extraFirst;
    plan = SheetPlan{};
    plan.restart = number;
    plan.strip = m_params.strip;
    const auto finishNodes = [&] { nodes += search.nodesCreated(); };
    // The kept sheets of the base plan, cut as they were.
    if (base && !m_params.strip) {
        for (std::size_t p = 0; p < keep && p < base->patterns.size(); ++p) {
            const Pattern &kept = base->patterns[p];
            for (std::size_t i = 0; i < kinds.size(); ++i) {
                DetailKind &k = kinds[i];
                k.total = std::uint16_t(k.total - (kept.straight[i] + kept.rotated[i]));
                k.remaining = k.total;
            }
            candidates[std::size_t(kept.sheet - 1)].available -= kept.repetitions;
            // The standard sheet is the last candidate.
            standardAdmitted |= std::size_t(kept.sheet) == candidates.size();
            plan.sheets += kept.repetitions;
            plan.patterns.push_back(kept);
        }
    }

    // Each pass adds one pattern; the loop ends when no blank area is left to place.
    while (true) {
        std::int64_t leftArea = 0;
        for (const DetailKind &k : kinds)
            leftArea += blankArea(k) * k.remaining;
        if (leftArea == 0)
            break;
        // The plan so far and an area bound: a plan that cannot reach the best one is dropped.
        if (lowerBound(plan, leftArea, candidates) > bound) {
            finishNodes();
            return false;
        }
        // Where this pass's strip pieces begin, so the duplicate check looks only at them.
        const std::size_t passStart = candidates.size();
        if (m_params.strip)
            addStripPieces(m_params, kinds, m_stripName, m_stripAvailable, standardAdmitted,
                           passStart, candidates, &kept);
        // The view of this sheet: held-back kinds offer nothing, capped kinds part of their
        // count. A sheet that then takes nothing is laid out again with the full view.
        bool varied = false;
        // A kind is held back with chance holdBack; otherwise a count above one is capped with
        // chance cap to a random 1..count. `varied` records whether any offered count differs.
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            offered[i] = kinds[i].remaining;
            if (offered[i] == 0)
                continue;
            if (unit(rng) < v.holdBack)
                offered[i] = 0;
            else if (offered[i] > 1 && unit(rng) < v.cap)
                offered[i] = std::uint16_t(1 + rng() % offered[i]);
            varied |= offered[i] != kinds[i].remaining;
        }
        int best = -1;
        Pattern bestPattern;
        // The second attempt runs only when the first chose nothing and the view was varied; it
        // offers every kind's full remaining total.
        for (int attempt = 0; attempt < 2 && best < 0; ++attempt) {
            if (attempt == 1) {
                if (!varied)
                    break;
                for (std::size_t i = 0; i < kinds.size(); ++i)
                    offered[i] = kinds[i].total;
            }
            for (std::size_t i = 0; i < kinds.size(); ++i)
                kinds[i].remaining = offered[i];
            // Without strip cutting and before the standard sheet is admitted, the last candidate
            // is left out.
            const std::size_t n =
                (standardAdmitted || m_params.strip) ? candidates.size() : candidates.size() - 1;
            double bestRatio = 0.0;
            // A layout that fails ends the restart as unfinished. The strict comparison keeps the
            // earliest candidate on equal fill, and a pattern of fill 0 is never chosen.
            for (std::size_t d = 0; d < n; ++d) {
                const SheetCandidate &c = candidates[d];
                if (c.available < 1 || !candidateFits(kinds, c))
                    continue;
                Pattern trial;
                if (!search.layOutSheet(c.width, c.height, c.available, trial)) {
                    finishNodes();
                    return false;
                }
                if (bestRatio < trial.fillRatio) {
                    best = int(d);
                    bestRatio = trial.fillRatio;
                    bestPattern = std::move(trial);
                }
            }
        }
        // Restores the true counts before the chosen pattern is subtracted.
        for (DetailKind &k : kinds)
            k.remaining = k.total;
        // Nothing fit while the standard sheet was withheld: it is admitted and the pass is run
        // again, with its area, bound and strip pieces recomputed.
        if (best < 0 && !standardAdmitted) {
            standardAdmitted = true;
            continue;
        }
        if (best < 0) {
            finishNodes();
            return false;
        }
        // Sheet numbers are 1-based positions in the candidate list.
        bestPattern.sheet = best + 1;
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            DetailKind &k = kinds[i];
            k.total = std::uint16_t(k.total - (bestPattern.straight[i] + bestPattern.rotated[i]));
            k.remaining = k.total;
        }
        SheetCandidate &chosen = candidates[std::size_t(best)];
        chosen.available -= bestPattern.repetitions;
        plan.sheets += bestPattern.repetitions;
        if (chosen.source == StripPiece)
            plan.stripLength +=
                (std::int64_t(chosen.height) + 2 * m_params.trim) * bestPattern.repetitions;
        plan.patterns.push_back(std::move(bestPattern));
    }
    finishNodes();
    // The strip plan keeps its candidate list, with every pass's pieces, as it was offered, so
    // countPatterns and callers can read its sheet numbers.
    if (m_params.strip) {
        reofferCandidates(candidates, m_candidates, m_stripAvailable);
        plan.candidates = std::move(candidates);
    }
    plan.countPatterns(m_params.trim);
    // An objective equal to the bound counts as finished, so run can settle ties by restart
    // number.
    return plan.objective() <= bound;
}

// The least the plan can come to once the details of `leftArea` are placed: with sheets, as many
// more as the largest sheet needs; with strip cutting, the strip the area leaves after every
// sheet still available is full.
std::int64_t SheetCountSearch::lowerBound(const SheetPlan &plan, std::int64_t leftArea,
                                          const std::vector<SheetCandidate> &candidates) const
{
    // Sheets: as many more as the largest sheet needs, rounded up. Strip: the area left after
    // every available ordinary sheet is full, divided by the strip width and rounded up.
    if (!m_params.strip) {
        const std::int64_t sheet = std::max<std::int64_t>(m_largestSheetArea, 1);
        return plan.sheets + (leftArea + sheet - 1) / sheet;
    }
    std::int64_t onSheets = 0;
    for (const SheetCandidate &c : candidates) {
        if (c.source != StripPiece && c.available > 0)
            onSheets += std::int64_t(c.height) * c.width * c.available;
        if (onSheets >= leftArea)
            return plan.stripLength;
    }
    const std::int64_t width = std::int64_t(m_params.listWidth) + m_params.growX;
    // Example: 5,000,000 mm² left, 2,000,000 mm² on sheets and width 2800 give 3,000,000 / 2800 =
    // 1071.4, so 1072 more.
    return plan.stripLength + (leftArea - onSheets + width - 1) / width;
}

SheetCountOutcome SheetCountSearch::run(SheetPlan start, const SheetCountLimits &limits,
                                        const std::atomic<bool> &stop,
                                        const std::function<void(const SheetPlan &)> &tick)
{
    SheetCountOutcome out;
    // The start plan has restart -1, so it is replaced only by a strictly better plan, never by a
    // tie.
    out.best = std::move(start);
    std::mutex lock;
    std::condition_variable wake;
    // Live workers; the calling thread waits until it reaches zero.
    int running = std::max(1, limits.threads);
    bool changed = false;
    std::atomic<std::int64_t> next{0};
    std::atomic<std::int64_t> bound{out.best.objective()};
    // Restarts on part of the plan, in rounds: the base plan of the round under way, the rounds
    // done and the restarts finished of the round under way (all under the lock).
    std::int64_t pieces = 0;
    for (const DetailKind &k : m_kinds)
        pieces += k.total;
    // Partial restarts are used only without strip cutting and for orders of more pieces than the
    // limit.
    const bool partial = !m_params.strip && pieces > limits.partialAbovePieces;
    std::shared_ptr<const SheetPlan> base = std::make_shared<SheetPlan>(out.best);
    std::int64_t roundsDone = 0;
    std::int64_t finishedInRound = 0;
    bool rounds = partial;
    // The last round is shorter under a restart limit: 20 restarts in rounds of 8 make round 2
    // hold 4.
    const auto roundSize = [&](std::int64_t round) {
        const std::int64_t first = round * SheetCountLimits::kRound;
        return limits.restarts > 0 ? std::min(SheetCountLimits::kRound, limits.restarts - first)
                                   : SheetCountLimits::kRound;
    };
    // A restart that ran out of memory never finishes its round: the others stop waiting.
    const auto abandon = [&] {
        const std::lock_guard guard(lock);
        rounds = false;
    };
    const auto worker = [&] {
        std::int64_t nodes = 0;
        std::int64_t done = 0;
        try {
            NodeArena arena(m_budget);
            while (!stop.load()) {
                const std::int64_t number = next++;
                if (limits.restarts > 0 && number >= limits.restarts)
                    break;
                SheetPlan plan;
                // Every third restart searches its sheets more thoroughly.
                const std::int64_t budget =
                    number % 3 == 2 ? limits.sheetNodeBudget * 4 : limits.sheetNodeBudget;
                std::shared_ptr<const SheetPlan> from;
                std::size_t keep = 0;
                if (partial) {
                    std::unique_lock guard(lock);
                    const std::int64_t round = number / SheetCountLimits::kRound;
                    // The timed wait lets a set `stop` or an abandoned round end the wait.
                    while (rounds && roundsDone < round && !stop.load())
                        wake.wait_for(guard, std::chrono::milliseconds(50));
                    if (stop.load())
                        break;
                    // Every other restart keeps from a third to nine tenths of the base's sheets.
                    if (number % 2 == 1 && base->patterns.size() > 1) {
                        from = base;
                        std::mt19937_64 rng(limits.seed ^
                                            (std::uint64_t(number) * 0xD1B54A32D192ED03ull));
                        const double share =
                            0.3 + 0.6 * std::uniform_real_distribution<double>(0.0, 1.0)(rng);
                        const std::size_t n = base->patterns.size();
                        keep = std::clamp<std::size_t>(std::size_t(double(n) * share), 1, n - 1);
                    }
                }
                // The bound is read when the restart starts; a better plan found meanwhile lowers
                // it only for later restarts.
                const bool finished = restart(number, limits.seed, budget, bound.load(), stop, plan,
                                              nodes, &arena, from.get(), keep);
                // A restart stopped before finishing is not counted in `done`.
                if (stop.load() && !finished)
                    break;
                ++done;
                const std::lock_guard guard(lock);
                // The lower restart number wins a tie, whichever thread finished first.
                const bool tieEarlier = finished && !plan.betterThan(out.best) &&
                                        !out.best.betterThan(plan) && out.best.restart >= 0 &&
                                        plan.restart < out.best.restart;
                if (finished && (plan.betterThan(out.best) || tieEarlier)) {
                    out.best = std::move(plan);
                    out.improved = true;
                    bound.store(out.best.objective());
                    changed = true;
                }
                // The last restart of a round makes the best plan the next round's base.
                if (partial && ++finishedInRound == roundSize(number / SheetCountLimits::kRound)) {
                    finishedInRound = 0;
                    ++roundsDone;
                    base = std::make_shared<SheetPlan>(out.best);
                    wake.notify_all();
                }
            }
        } catch (const OutOfNodeMemory &) {
            abandon();
        } catch (const std::bad_alloc &) {
            abandon();
        }
        const std::lock_guard guard(lock);
        out.nodes += nodes;
        out.restarts += done;
        // Wakes the calling thread so it notices that the last worker left.
        --running;
        wake.notify_all();
    };
    std::vector<std::thread> pool;
    // At least one worker runs even when threads is zero or less.
    for (int t = 0; t < std::max(1, limits.threads); ++t)
        pool.emplace_back(worker);
    {
        std::unique_lock guard(lock);
        while (running > 0) {
            wake.wait_for(guard, std::chrono::milliseconds(50));
            if (tick) {
                // A copy of the best plan is passed only when something changed, otherwise an
                // empty plan; the lock is released during tick so workers are not held up.
                const SheetPlan best = changed ? out.best : SheetPlan{};
                changed = false;
                guard.unlock();
                tick(best);
                guard.lock();
            }
        }
    }
    // All workers have left the loop once running is zero; joining them lets the shared state be
    // destroyed safely.
    for (std::thread &t : pool)
        t.join();
    return out;
}

} // namespace vedolan

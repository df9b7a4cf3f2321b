// The calculation driver. A run works in passes: each pass lays out every admissible sheet
// candidate, keeps the pattern with the highest fill ratio (the earlier candidate on a tie), cuts
// it on as many sheets as its details allow and subtracts what it placed. The candidates of one
// pass are independent, so they are laid out on several threads; the choice then runs over the
// results in candidate order exactly as a single thread would.
#include "calculationrun.h"

#include "core/messages.h"
#include "core/zakaz.h"
#include "lowerbound.h"
#include "sheetcountsearch.h"
#include "sheetsearch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace vedolan {

namespace {

// Checked against the placed detail area after each pattern is applied, so the pattern that
// crosses the limit stays applied.
constexpr std::int64_t kAreaLimit = 20'000'000'000; // mm², 20,000 m²
// A detail's number is 16-bit everywhere in the engine, its maps and its report.
constexpr std::size_t kMaxDetails = 65535;

// What a text of the report holds.
std::int64_t textBytes(const QString &text)
{
    // Estimates what a text costs the memory budget: the QString object, a fixed 32 bytes and two
    // bytes per reserved character. A text with capacity 50 counts sizeof(QString) + 132.
    return std::int64_t(sizeof(QString) + 32 + sizeof(QChar) * std::size_t(text.capacity()));
}

// What a pattern holds beside its fixed part.
std::int64_t patternBytes(const Pattern &p)
{
    // Capacities are counted rather than sizes because reserved space is what the vectors occupy.
    // The straight and rotated counts are the part that layOut reserves ahead as countBytes.
    return std::int64_t(sizeof(std::uint32_t) * (p.straight.capacity() + p.rotated.capacity()) +
                        sizeof(PlacedBlank) * p.path.capacity() +
                        sizeof(Rect) * (p.offcuts.capacity() + p.patternOffcuts.capacity()));
}

int threadCount(int requested)
{
    // hardware_concurrency() may report 0, so at least one thread is used; a positive request is
    // taken as it is.
    return requested > 0 ? requested : int(std::max(1u, std::thread::hardware_concurrency()));
}

} // namespace

// Each variable counts only when it parses. A nonpositive thread count, node budget, memory size
// or restart count leaves the default, while any parseable seed, 0 included, is taken.
RunSettings RunSettings::fromEnvironment(const QProcessEnvironment &env)
{
    RunSettings s;
    bool ok = false;
    // Base 0 accepts the thread count in decimal, in hex with 0x or in octal with a leading 0.
    const int threads = env.value(QStringLiteral("VEDOLAN_THREADS")).toInt(&ok, 0);
    if (ok && threads > 0)
        s.threads = threads;
    const qlonglong nodes = env.value(QStringLiteral("VEDOLAN_NODE_BUDGET")).toLongLong(&ok);
    if (ok && nodes > 0)
        s.nodeBudget = nodes;
    const qlonglong mb = env.value(QStringLiteral("VEDOLAN_MEMORY_MB")).toLongLong(&ok);
    // Megabytes to bytes: 512 becomes 536,870,912.
    if (ok && mb > 0)
        s.memoryBudget = mb << 20;
    const qulonglong seed = env.value(QStringLiteral("VEDOLAN_SEED")).toULongLong(&ok);
    if (ok)
        s.seed = seed;
    const qlonglong restarts = env.value(QStringLiteral("VEDOLAN_RESTARTS")).toLongLong(&ok);
    if (ok && restarts > 0)
        s.restarts = restarts;
    return s;
}

// Every default does nothing, so an observer overrides only what it shows, and run() uses a plain
// RunObserver as its silent observer.
RunObserver::~RunObserver() = default;
void RunObserver::progress(int, std::int64_t, std::int64_t, int, int) {}
void RunObserver::searchProgress(std::int64_t, std::int64_t) {}
void RunObserver::patternChosen(const ChosenPattern &) {}
void RunObserver::message(const QString &, const QString &) {}
void RunObserver::finished(const CalculationJob &) {}
void RunObserver::bestPlan(const PlanFigures &, const PlanFigures &) {}

EngineParams EngineParams::from(const TZakaz &order, const CuttingOptions &options)
{
    EngineParams p;
    p.K = order.ListDopusk;
    p.M = order.DopuskZagot;
    p.trim = order.DopuskList;
    p.maxRez = order.MaxRez;
    p.strip = order.stripCutting();
    p.listWidth = order.ListWidth;
    p.listHeight = order.sheetHeight(); // -1 also when loaded from a strip order
    // Every sheet candidate grows by this in each direction; with ListDopusk 10 and DopuskList 4
    // it is 12. Reported sheet sizes take it off again.
    p.growX = p.growY = 2 * (order.ListDopusk - order.DopuskList);
    p.othodW = order.OthodW;
    p.othodH = order.OthodH;
    p.othodS = order.OthodS;
    p.othodTexture = order.OthodTexture != 0;
    p.largeFirst = options.largeFirst();
    p.maxOffcut = options.maxOffcut();
    p.fillMin = options.fillMin();
    p.mergeOnEither = options.mergeOnEither();
    return p;
}

QString CalculationRun::overflowMessage()
{
    return QStringLiteral("Переполнение массива данных.\rУпростите заказ");
}

QString CalculationRun::areaLimitMessage()
{
    return QStringLiteral(
        "Превышена максимально допустимая используемая площадь на заказ.\rУпростите заказ, "
        "чтобы площадь используемого материала не превышала 20000 кв.м.");
}

QString CalculationRun::areaLimitCaption()
{
    return QStringLiteral("Превышена максимально допустимая площадь");
}

QString CalculationRun::internalErrorMessage(const QString &what)
{
    return QStringLiteral("Внутренняя ошибка расчета: %1.\rРаскрой остановлен.").arg(what);
}

CalculationRun::CalculationRun(const TZakaz &order, const CuttingOptions &options,
                               int standardCount, std::vector<OffcutBaseRow> offcutBase,
                               RunSettings settings)
    : m_order(order), m_options(options), m_params(EngineParams::from(order, options)),
      m_settings(settings),
      m_budget(settings.memoryBudget > 0 ? settings.memoryBudget : MemoryBudget::defaultLimit())
{
    // A positive node budget from the settings replaces the one EngineParams carries.
    m_params.nodeBudget = settings.nodeBudget > 0 ? settings.nodeBudget : m_params.nodeBudget;
    // Detail numbers are i + 1 held in 16 bits. Past kMaxDetails no kinds or candidates are built,
    // and run() stops at once with the overflow message.
    if (m_order.Details.size() > kMaxDetails) {
        m_overflow = true;
        return;
    }
    const std::int32_t K = m_order.ListDopusk;
    const std::int32_t M = m_order.DopuskZagot;
    for (std::size_t i = 0; i < m_order.Details.size(); ++i) {
        TDetailInfo &d = m_order.Details[i];
        // Placed counts start at zero in the run's copy, also for DontUse details, which get no
        // kind.
        d.PlacedStraight = d.PlacedRotated = 0;
        if (d.DontUse)
            continue;
        DetailKind k;
        // number keeps the 1-based position in Details, so skipped details leave gaps in the
        // kinds' numbers.
        k.number = std::uint16_t(i + 1);
        k.detailIndex = int(i);
        // For example, with K 5, M 2 and Dopusk 1, common is 16; a Height of 500 with AddB1 2 and
        // both BLeft and BRight set gives a blank height of 500 + 16 + 4 = 520.
        const std::int32_t common = 2 * K + 2 * M + 2 * d.Dopusk;
        k.blankHeight = d.Height + common + m_order.AddB1 * (int(d.BLeft) + int(d.BRight)) +
                        m_order.AddB2 * (int(d.BLeft2) + int(d.BRight2));
        k.blankWidth = d.Width + common + m_order.AddB1 * (int(d.BTop) + int(d.BBottom)) +
                       m_order.AddB2 * (int(d.BTop2) + int(d.BBottom2));
        // A square blank gains nothing by turning, so it is locked as well as a textured detail on
        // a textured sheet.
        k.rotationLocked =
            (d.Texture == 1 && m_order.ListTexture == 1) || k.blankHeight == k.blankWidth;
        const std::int64_t total = std::int64_t(m_order.ComplNum) * d.Number;
        // The count must fit in 16 bits. ComplNum 300 times Number 300 is 90,000, which marks the
        // overflow, and the stored count is clamped to 65535 until run() stops.
        if (total >= 65536 || total < 0)
            m_overflow = true;
        k.total = k.remaining = std::uint16_t(std::clamp<std::int64_t>(total, 0, 65535));
        k.height = d.Height;
        k.width = d.Width;
        const std::int32_t edge1 = 2 * m_order.DopuskLine;
        const std::int32_t edge2 = 2 * m_order.DopuskLine2;
        // The band length of the marked edges, each lengthened by the edge allowance. For example,
        // Width 600, DopuskLine 2 and both BTop and BBottom set give 2 × 604 = 1208.
        k.band1 = (int(d.BTop) + int(d.BBottom)) * (d.Width + edge1) +
                  (int(d.BLeft) + int(d.BRight)) * (d.Height + edge1);
        k.band2 = (int(d.BTop2) + int(d.BBottom2)) * (d.Width + edge2) +
                  (int(d.BLeft2) + int(d.BRight2)) * (d.Height + edge2);
        // The unclamped sum is the progress denominator and later the placed total of the
        // statistics.
        m_gaugeMax += total;
        m_kinds.push_back(k);
    }

    const std::int32_t gx = m_params.growX;
    const std::int32_t gy = m_params.growY;
    // Candidates are listed as extra sheets, then offcut base rows, then the standard sheet last.
    // runPasses relies on the standard sheet being last when it holds it back.
    for (const TDopListInfo &s : m_order.DopLists)
        m_candidates.push_back(
            {s.ListArticul, s.ListHeight + gy, s.ListWidth + gx, 0, s.ListNumber, ExtraSheet});
    if (options.useOffcutBase()) {
        for (const OffcutBaseRow &row : offcutBase)
            m_candidates.push_back(
                {row.articul, row.height + gy, row.width + gx, 0, row.count, row.id});
    }
    if (!m_params.strip) {
        // Strip orders get no standard sheet candidate. Its count is the standard count times
        // ComplNum, capped at INT32_MAX.
        m_candidates.push_back(
            {m_order.ListArticul, m_order.ListHeight + gy, m_order.ListWidth + gx, 0,
             int(std::min<std::int64_t>(std::int64_t(standardCount) * m_order.ComplNum, INT32_MAX)),
             StandardSheet});
    }
}

CalculationRun::~CalculationRun() = default;

bool CalculationRun::fits(const SheetCandidate &c) const
{
    return candidateFits(m_kinds, c);
}

bool CalculationRun::layOut(const std::vector<int> &admissible, std::vector<Pattern> &trials,
                            std::vector<char> &done, MemoryCharge &trialCharge, RunObserver &obs)
{
    // There are no more threads than admissible candidates. With none admissible no thread starts,
    // and the worker runs once here with nothing to do.
    const int threads = std::min<int>(threadCount(m_settings.threads), int(admissible.size()));
    // next hands each admissible index to exactly one worker, and a worker writes only trials[d]
    // and done[d] for its own d, so these vectors need no lock.
    std::atomic<std::size_t> next{0};
    std::atomic<std::int64_t> nodes{0};
    std::atomic<std::int64_t> largest{0};
    // The first failure of a worker is kept; the others stop after the sheet they are on.
    std::mutex failureLock;
    RunStop failure = RunStop::None;
    QString failureText;
    // Workers read failed without the lock to stop early; only the first reason and text are kept.
    std::atomic<bool> failed{false};
    auto fail = [&](RunStop why, const QString &text) {
        const std::lock_guard lock(failureLock);
        if (failure == RunStop::None) {
            failure = why;
            failureText = text;
        }
        failed.store(true);
    };
    // The per-kind counts of a trial pattern are reserved before it is laid out.
    const std::int64_t countBytes = std::int64_t(2 * sizeof(std::uint32_t) * m_kinds.size());
    // The nodes searched in the pass, for its progress: the searches add them as their trees
    // grow, and a finished candidate is topped up to its whole budget.
    const std::int64_t sheetBudget = std::min<std::int64_t>(
        m_params.nodeBudget,
        INT64_MAX / std::max<std::int64_t>(1, std::int64_t(admissible.size())));
    // sheetBudget is capped at INT64_MAX divided by the candidate count so this product cannot
    // overflow. A node budget of 1,000,000 over 8 candidates gives 8,000,000.
    const std::int64_t passBudget = sheetBudget * std::int64_t(admissible.size());
    std::atomic<std::int64_t> searched{0};
    auto worker = [&] {
        // The search is declared outside the try so that its node counts are still gathered when a
        // sheet throws.
        std::unique_ptr<SheetSearch> search;
        try {
            search = std::make_unique<SheetSearch>(m_params, m_kinds, &m_cancel, &m_budget);
            search->reportNodesTo(&searched);
            for (std::size_t i = next++; i < admissible.size(); i = next++) {
                if (m_cancel.load() || failed.load())
                    break;
                const int d = admissible[i];
                // beforeSheet is called with the candidate's index, on the worker thread.
                if (m_settings.beforeSheet)
                    m_settings.beforeSheet(d);
                const SheetCandidate &c = m_candidates[std::size_t(d)];
                Pattern &trial = trials[std::size_t(d)];
                // The counts are charged before the layout, so a budget that is already spent
                // fails before the search grows.
                trialCharge.add(countBytes);
                // Only a candidate whose layout succeeded is marked done; the others cannot be
                // chosen.
                if (search->layOutSheet(c.width, c.height, c.available, trial))
                    done[std::size_t(d)] = 1;
                searched += std::max<std::int64_t>(0, sheetBudget - search->nodesReported());
                // Once the pattern's real size is known, the rest beyond the reserved counts is
                // charged.
                trialCharge.add(std::max<std::int64_t>(0, patternBytes(trial) - countBytes));
            }
        } catch (const OutOfNodeMemory &) {
            fail(RunStop::OutOfMemory, {});
        } catch (const std::bad_alloc &) {
            fail(RunStop::OutOfMemory, {});
        } catch (const std::exception &e) {
            fail(RunStop::InternalError, QString::fromLocal8Bit(e.what()));
        } catch (...) {
            fail(RunStop::InternalError, unknownFailureText());
        }
        if (search) {
            nodes += search->nodesCreated();
            // This raises largest to this search's tree if that is bigger. A failed exchange
            // reloads seen, and the loop ends once the stored value is at least as large or the
            // exchange succeeds.
            for (std::int64_t seen = largest.load();
                 search->largestTree() > seen &&
                 !largest.compare_exchange_weak(seen, search->largestTree());) {
            }
        }
    };
    // The node size comes from a throwaway search that has no cancel flag and no budget.
    m_nodeBytes = SheetSearch(m_params, m_kinds, nullptr, nullptr).nodeBytes();
    // The workers run on threads of their own (one as well), so that this thread can report the
    // progress while they search.
    int running = threads;
    std::mutex runningLock;
    std::condition_variable allDone;
    std::vector<std::thread> pool;
    // running drops under the lock before the notify, so the waiting thread's predicate sees it
    // reach 0.
    auto workAndSay = [&] {
        worker();
        {
            const std::lock_guard lock(runningLock);
            --running;
        }
        allDone.notify_one();
    };
    for (int t = 0; t < threads; ++t) {
        try {
            pool.emplace_back(workAndSay);
        } catch (const std::system_error &) {
            // The system gives no more threads: those started take the work from the queue, or
            // this thread alone when none did (without progress in between).
            const std::lock_guard lock(runningLock);
            // Threads that never started are taken off running, so the wait ends when the started
            // ones finish.
            running -= threads - t;
            break;
        }
    }
    if (pool.empty()) {
        // With no thread at all, the work runs inline. running is already 0 when the wait starts,
        // so its predicate holds at once and no progress is reported.
        running = 1;
        workAndSay();
    }
    std::unique_lock lock(runningLock);
    bool reporting = true;
    // wait_for returns false on each timeout while workers are still busy; that is when progress
    // is reported.
    while (!allDone.wait_for(lock, m_settings.progressInterval, [&] { return running == 0; })) {
        if (!reporting)
            continue;
        // The lock is released around the observer call so that workers can still decrement
        // running.
        lock.unlock();
        // An observer that fails ends the run as a failing worker does, once the workers stop.
        try {
            // Nodes added by the searches can exceed the pass budget, so the figure is clamped to
            // it.
            obs.searchProgress(std::min(searched.load(), passBudget), passBudget);
        } catch (const std::exception &e) {
            fail(RunStop::InternalError, QString::fromLocal8Bit(e.what()));
            // After one failure the observer is not called again, but the loop goes on waiting for
            // the workers.
            reporting = false;
        } catch (...) {
            fail(RunStop::InternalError, unknownFailureText());
            reporting = false;
        }
        lock.lock();
    }
    lock.unlock();
    // Joining happens after running has reached 0. Each thread may still be finishing its notify,
    // and each must be joined before the pool is destroyed.
    for (std::thread &t : pool)
        t.join();
    m_nodes += nodes.load();
    m_largestTree = std::max(m_largestTree, largest.load());
    // A cancel is not a failure here: the workers just stop, and runPasses notices the flag and
    // records the cancel.
    if (failure == RunStop::None)
        return true;
    m_stop = failure;
    if (failure == RunStop::InternalError)
        m_stopMessage = internalErrorMessage(failureText);
    return false;
}

bool CalculationRun::run(CuttingReport &report, RunObserver *observer)
{
    RunObserver silent;
    RunObserver &obs = observer ? *observer : silent;
    // An overflow found while building stops the run before any pass, with the message shown.
    if (m_overflow) {
        m_stop = RunStop::Overflow;
        m_stopMessage = overflowMessage();
        obs.message(m_stopMessage, msg::errorCaption());
        return false;
    }
    if (m_options.minimumSheets())
        return runOptimized(report, obs);
    return runPasses(report, obs);
}

bool CalculationRun::runPasses(CuttingReport &report, RunObserver &obs)
{
    // With addFirst the standard sheet, which is the last candidate, is held back until a pass
    // finds no pattern on the others.
    bool standardAdmitted = !m_options.addFirst();
    QStringList offcutLines;
    try {
        obs.progress(m_patternNumber, m_placed, m_gaugeMax, 0, int(m_candidates.size()));
        // The kinds and candidates are charged once, at their reserved capacity.
        m_kept.add(std::int64_t(sizeof(DetailKind) * m_kinds.capacity() +
                                sizeof(SheetCandidate) * m_candidates.capacity()));
        while (true) {
            // Everything placed ends the loop with no stop reason, which is the complete case.
            std::int64_t left = 0;
            for (const DetailKind &k : m_kinds)
                left += k.remaining;
            if (left == 0)
                break;
            const std::size_t passStart = m_candidates.size();
            // In strip mode each pass appends its own strip pieces from passStart, so the
            // candidate list grows over the passes.
            if (m_params.strip)
                addStripPieces(m_params, m_kinds, m_order.ListArticul, stripPiecesAvailable(),
                               standardAdmitted, passStart, m_candidates, &m_kept);

            // Leaving out the last candidate is what holds the standard sheet back.
            const std::size_t n = (standardAdmitted || m_params.strip) ? m_candidates.size()
                                                                       : m_candidates.size() - 1;
            MemoryCharge passCharge(&m_budget);
            passCharge.add(
                std::int64_t((sizeof(Pattern) + sizeof(char) + sizeof(int)) * m_candidates.size()));
            std::vector<int> admissible;
            admissible.reserve(n);
            for (std::size_t d = 0; d < n; ++d) {
                // A candidate needs at least one sheet left and must fit the remaining kinds.
                if (m_candidates[d].available >= 1 && fits(m_candidates[d]))
                    admissible.push_back(int(d));
            }
            // trials and done are indexed by candidate number, not by position in admissible.
            std::vector<Pattern> trials(m_candidates.size());
            std::vector<char> done(m_candidates.size(), 0);
            // A false return means layOut has already set m_stop; the pass ends without a choice.
            if (!layOut(admissible, trials, done, passCharge, obs))
                break;

            int best = -1;
            double bestRatio = 0.0;
            // bestRatio starts at 0, so a layout with a fill ratio of 0 is never chosen.
            for (std::size_t d = 0; d < n; ++d) {
                if (m_cancel.load())
                    break;
                if (done[d] && bestRatio < trials[d].fillRatio) {
                    best = int(d);
                    bestRatio = trials[d].fillRatio;
                }
                obs.progress(m_patternNumber, m_placed, m_gaugeMax, int(d + 1),
                             int(m_candidates.size()));
            }
            // A cancel during the layout or the choice ends here, before anything of the pass is
            // applied.
            if (m_cancel.load()) {
                m_stop = RunStop::Cancelled;
                break;
            }
            // The pass is repeated once with the standard sheet admitted; after that, no pattern
            // means no fit.
            if (best < 0 && !standardAdmitted) {
                standardAdmitted = true;
                continue;
            }
            if (best < 0) {
                // A blank that fits no candidate: the run ends rather than repeating the pass.
                m_stop = RunStop::NoFit;
                m_stopMessage = QStringLiteral(
                    "Детали заказа не помещаются ни на один лист.\rРаскрой остановлен.");
                obs.message(m_stopMessage, QStringLiteral("Построение невозможно"));
                break;
            }
            // Sheet numbers are 1-based, and applyPattern indexes candidates with sheet - 1.
            trials[std::size_t(best)].sheet = best + 1;
            applyPattern(trials[std::size_t(best)], report, &obs, offcutLines);
            // The check comes after the pattern is applied, so the report keeps the pattern that
            // crossed the limit.
            if (m_totals.detailArea > kAreaLimit) {
                m_stop = RunStop::AreaLimit;
                m_stopMessage = areaLimitMessage();
                obs.message(m_stopMessage, areaLimitCaption());
                break;
            }
        }
    } catch (const OutOfNodeMemory &) {
        m_stop = RunStop::OutOfMemory;
    } catch (const std::bad_alloc &) {
        m_stop = RunStop::OutOfMemory;
    } catch (const std::exception &e) {
        m_stop = RunStop::InternalError;
        m_stopMessage = internalErrorMessage(QString::fromLocal8Bit(e.what()));
    }
    // Out-of-memory stops get their message here, also those that layOut recorded without text.
    if (m_stop == RunStop::OutOfMemory) {
        m_stopMessage = msg::noMemory();
        obs.message(m_stopMessage, msg::noMemoryCaption());
    } else if (m_stop == RunStop::InternalError) {
        obs.message(m_stopMessage, msg::errorCaption());
    }
    // The offcut lines gathered so far are written also after a stop, to match the patterns
    // already in the report.
    if (!offcutLines.isEmpty())
        report.writeOffcutSection(offcutLines);
    // The statistics are written only for a run with no stop reason.
    if (m_stop == RunStop::None)
        finish(report);
    return complete();
}

namespace {

// Passes on what the passes report, except their patterns: the patterns shown are those of the
// plan kept.
class ProgressRelay : public RunObserver
{
public:
    explicit ProgressRelay(RunObserver &next) : m_next(next) {}
    void progress(int patternNumber, std::int64_t placed, std::int64_t total, int candidate,
                  int candidates) override
    {
        m_next.progress(patternNumber, placed, total, candidate, candidates);
    }
    void searchProgress(std::int64_t searched, std::int64_t budget) override
    {
        m_next.searchProgress(searched, budget);
    }
    void message(const QString &text, const QString &caption) override
    {
        m_next.message(text, caption);
    }

private:
    // The relay holds a reference, so it must not outlive the observer it forwards to;
    // runOptimized keeps both on its stack.
    RunObserver &m_next;
};

} // namespace

bool CalculationRun::runOptimized(CuttingReport &report, RunObserver &obs)
{
    using Clock = std::chrono::steady_clock;
    // These copies are taken before the passes use up remaining counts, available sheets and
    // placed counts, so the kept plan can be applied again from the start.
    const std::vector<DetailKind> kinds = m_kinds;
    const std::vector<SheetCandidate> candidates = m_candidates;
    const TZakaz order = m_order;
    // The passes write to a scratch report, and the observer sees them through the relay.
    CuttingReport passes = report;
    ProgressRelay relay(obs);
    // After a stop the scratch report becomes the report. Otherwise it is dropped, and report
    // keeps only what it already had, the header, for the kept plan.
    if (!runPasses(passes, relay) || m_stop != RunStop::None) {
        report = passes;
        return complete();
    }

    // The first plan is the one the passes found.
    SheetPlan start;
    start.strip = m_params.strip;
    for (const ChosenPattern &c : m_patterns)
        start.patterns.push_back(c.pattern);
    if (start.strip) {
        // The pieces of every pass, offered again as they were.
        start.candidates = m_candidates;
        // In strip mode the pieces of every pass are offered again, so the search can reuse them.
        reofferCandidates(start.candidates, candidates, stripPiecesAvailable());
    }
    start.countPatterns(m_params.trim);
    // The bound comes from the original kinds and candidates. A negative value means no bound, and
    // then the search does not stop early on reaching it.
    const std::int64_t bound = planLowerBound(kinds, candidates, m_params.strip);
    const auto figures = [bound](const SheetPlan &plan) {
        // stripLength is -1 for a plan that is not a strip plan.
        return PlanFigures{plan.sheets, plan.strip ? plan.stripLength : -1, bound};
    };
    m_optimize.ran = true;
    m_optimize.start = m_optimize.kept = figures(start);
    m_optimize.seed = m_settings.seed;
    obs.bestPlan(m_optimize.start, m_optimize.start);

    const Clock::time_point begin = Clock::now();
    // The requested seconds are clamped between the option's minimum and maximum before the
    // deadline is set.
    const Clock::time_point deadline =
        begin + std::chrono::seconds(std::clamp(m_options.minimumSheetsSeconds(),
                                                CuttingOptions::kMinOptimizeSeconds,
                                                CuttingOptions::kMaxOptimizeSeconds));
    SheetCountLimits limits;
    limits.seed = m_settings.seed;
    limits.threads = threadCount(m_settings.threads);
    limits.restarts = m_settings.restarts;
    // The sheet count that the optimum test compares against the bound starts at the first plan's
    // count.
    std::int64_t bestSheets = start.sheets;
    std::atomic<bool> stop{false};
    SheetCountSearch search(m_params, kinds, candidates, m_options.addFirst(), order.ListArticul,
                            stripPiecesAvailable(), &m_budget);
    const SheetCountOutcome out = search.run(start, limits, stop, [&](const SheetPlan &better) {
        const Clock::time_point now = Clock::now();
        // A plan with no patterns carries no improvement; the callback still checks the cancel
        // flag, the deadline and the bound.
        if (!better.patterns.empty()) {
            m_optimize.secondsToBest = std::chrono::duration<double>(now - begin).count();
            m_optimize.improvements.emplace_back(m_optimize.secondsToBest, figures(better));
            obs.bestPlan(figures(better), m_optimize.start);
        }
        // "Прервать" ends the search; the best plan found is kept. So does a plan that reaches the
        // lower bound, unless a fixed count of restarts was asked for (the plan then must not
        // depend on how far the threads got).
        if (!better.patterns.empty())
            bestSheets = better.sheets;
        const bool optimal = bound >= 0 && bestSheets <= bound;
        if (m_cancel.load() || now >= deadline || (optimal && limits.restarts == 0))
            stop.store(true);
    });
    m_optimize.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    m_optimize.restarts = out.restarts;
    m_optimize.nodes = out.nodes;
    m_nodes += out.nodes;
    m_optimize.kept = figures(out.best);

    // The plan kept is applied from the start, as the passes apply theirs.
    m_kinds = kinds;
    // A strip plan brings the pieces it used; a sheet plan uses the original candidates.
    m_candidates = out.best.strip ? out.best.candidates : candidates;
    m_order = order;
    m_patterns.clear();
    m_obtained.clear();
    m_totals = {};
    m_placed = 0;
    // Numbering restarts so that the kept plan's patterns are numbered from 1.
    m_patternNumber = 1;
    QStringList offcutLines;
    // Only OutOfNodeMemory is caught here; anything else thrown leaves run() to the caller.
    try {
        for (const Pattern &p : out.best.patterns)
            applyPattern(p, report, &obs, offcutLines);
    } catch (const OutOfNodeMemory &) {
        m_stop = RunStop::OutOfMemory;
        m_stopMessage = msg::noMemory();
        obs.message(m_stopMessage, msg::noMemoryCaption());
    }
    if (!offcutLines.isEmpty())
        report.writeOffcutSection(offcutLines);
    // The search note follows the statistics and is written only when the kept plan places
    // everything.
    if (m_stop == RunStop::None && complete()) {
        finish(report);
        report.writeSheetSearchNote(m_optimize.kept, m_optimize.start);
    }
    return complete();
}

void CalculationRun::applyPattern(const Pattern &p, CuttingReport &report, RunObserver *observer,
                                  QStringList &offcutLines)
{
    // What the run keeps of the pattern is reserved before anything of it is applied.
    m_kept.makeRoom(m_patterns);
    m_kept.makeRoom(m_obtained, p.patternOffcuts.size());
    m_kept.add(patternBytes(p));
    // c is a reference into m_candidates, so the sheet counts changed below carry over to later
    // passes.
    SheetCandidate &c = m_candidates[std::size_t(p.sheet - 1)];
    const int number = m_patternNumber;
    const int reps = p.repetitions;
    ChosenPattern chosen{number, p.sheet, c, p};
    // The observer is shown the sheet at its real size, without the growth.
    chosen.sheet.height -= m_params.growY;
    chosen.sheet.width -= m_params.growX;
    observer->patternChosen(chosen);

    QList<PatternKindLine> lines;
    std::int64_t placedNow = 0;
    for (std::size_t i = 0; i < m_kinds.size(); ++i) {
        DetailKind &k = m_kinds[i];
        // The counts cover all repetitions of the pattern: they are subtracted from the kind and
        // added to the detail as they are.
        const std::uint32_t placed = p.straight[i] + p.rotated[i];
        if (placed > 0) {
            const TDetailInfo &d = m_order.Details[std::size_t(k.detailIndex)];
            lines.append({k.number, d.Height, d.Width, int(placed), d.Articul});
        }
        // total and remaining are equal after each pattern.
        k.total = std::uint16_t(k.total - placed);
        k.remaining = k.total;
        TDetailInfo &d = m_order.Details[std::size_t(k.detailIndex)];
        d.PlacedStraight += p.straight[i];
        d.PlacedRotated += p.rotated[i];
        placedNow += placed;
    }
    // Only the lines this pattern adds are charged to the budget.
    const qsizetype reportLines = report.lines().size();
    report.writePattern(number, c.height - m_params.growY, c.width - m_params.growX, reps, c.name,
                        m_order.DopuskZagot, lines, p.bounded);
    for (qsizetype i = reportLines; i < report.lines().size(); ++i)
        m_kept.add(textBytes(report.lines()[i].text) +
                   std::int64_t(sizeof(ReportLine) - sizeof(QString)));

    RunTotals &t = m_totals;
    // The real sheet area times the repetitions: a 2800 × 2070 sheet cut twice adds 11,592,000
    // mm².
    t.materialArea += std::int64_t(c.height - m_params.growY) * (c.width - m_params.growX) * reps;
    if (c.source == StripPiece)
        t.stripLength += (std::int64_t(c.height) + 2 * m_params.trim) * reps;
    t.cutCount += std::int64_t(p.cuts) * reps;
    // A nonzero trim means two trim cuts per sheet.
    if (m_params.trim != 0)
        t.trimCutCount += 2 * reps;
    ++m_patternNumber;
    m_placed += placedNow;

    QStringList texts;
    for (const Rect &r : p.patternOffcuts) {
        m_obtained.push_back(r);
        // Offcut sizes are shown without the 2K allowance added on each side.
        texts.append(CuttingReport::offcutSizeText(int(r.height() - 2 * m_params.K),
                                                   int(r.width() - 2 * m_params.K)));
    }
    int sizeNumber = 0;
    // Equal sizes are counted together. Later copies are cleared so that each size is listed once,
    // in the order it first appears, and a pattern with no sizes writes no header line.
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (texts[i].isEmpty())
            continue;
        int count = 0;
        const QString text = texts[i];
        for (qsizetype j = i; j < texts.size(); ++j) {
            if (texts[j] == text) {
                ++count;
                if (j > i)
                    texts[j].clear();
            }
        }
        if (sizeNumber == 0) {
            offcutLines.append(CuttingReport::offcutPatternLine(number));
            m_kept.add(textBytes(offcutLines.last()));
        }
        offcutLines.append(
            CuttingReport::offcutLine(++sizeNumber, text, reps ? count / reps : 0, count));
        m_kept.add(textBytes(offcutLines.last()));
    }

    t.sheets += reps;
    t.band1Length += std::int64_t(p.band1Length) * reps;
    t.band2Length += std::int64_t(p.band2Length) * reps;
    t.cutLength += std::int64_t(p.cutLength) * reps;
    t.trimLength += std::int64_t(p.trimLength) * reps;
    t.wasteArea += p.wasteArea * reps;
    t.detailArea += p.detailArea * reps;
    // The used sheets are taken from the candidate, so later passes see fewer available.
    c.available -= reps;
    c.used += reps;
    m_patterns.push_back(std::move(chosen));
    // The progress call comes after the pattern is stored, with the next pattern number.
    observer->progress(m_patternNumber, m_placed, m_gaugeMax, 0, int(m_candidates.size()));
}

std::vector<std::pair<Rect, int>> CalculationRun::groupedOffcuts() const
{
    std::vector<std::pair<Rect, int>> groups;
    // Each obtained offcut joins the group of the first equal one, so groups keep the order of
    // first appearance.
    std::vector<char> taken(m_obtained.size(), 0);
    for (std::size_t i = 0; i < m_obtained.size(); ++i) {
        if (taken[i])
            continue;
        int count = 0;
        for (std::size_t j = i; j < m_obtained.size(); ++j) {
            if (!taken[j] && m_obtained[j] == m_obtained[i]) {
                taken[j] = 1;
                ++count;
            }
        }
        groups.emplace_back(m_obtained[i], count);
    }
    return groups;
}

void CalculationRun::finish(CuttingReport &report)
{
    RunTotals &t = m_totals;
    t.perimeterSum = 0;
    for (const DetailKind &k : m_kinds) {
        const TDetailInfo &d = m_order.Details[std::size_t(k.detailIndex)];
        // The sum is height plus width times Number for each kind; statisticsRow doubles it into a
        // perimeter.
        t.perimeterSum += std::int64_t(d.Height + d.Width) * d.Number;
    }
    t.offcutArea = 0;
    for (const Rect &r : m_obtained)
        t.offcutArea += (r.height() - 2 * m_params.K) * (r.width() - 2 * m_params.K);
    // Statistics are written only for a run that has placed everything, so the placed count is the
    // full total.
    t.placed = m_gaugeMax;

    report.writeStatistics(
        m_order, t,
        {m_options.showCutLength(), m_options.showCutCount(), m_options.showPerimeter()});
}

void CalculationRun::buildLedger()
{
    // The ledger is cleared first, so building it again does not add rows twice.
    m_ledger.clear();
    for (const SheetCandidate &c : m_candidates) {
        // Only candidates that were used and whose source is 1 or more go in, each at its size
        // plus the trim on both sides.
        if (c.used > 0 && c.source >= 1)
            m_ledger.push_back(
                {c.height + 2 * m_params.trim, c.width + 2 * m_params.trim, c.used, c.source});
    }
    // Obtained offcuts go in grouped, at their stored size with the allowance included, with
    // source 0.
    for (const auto &[r, count] : groupedOffcuts())
        m_ledger.push_back({std::int32_t(r.height()), std::int32_t(r.width()), count, 0});
}

} // namespace vedolan

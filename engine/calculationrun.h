#pragma once

#include "core/zakaz.h"
#include "options.h"
#include "report.h"
#include "sheetsearch.h"
#include "workdata.h"

#include <QProcessEnvironment>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vedolan {

class CalculationJob;

// A pattern as the driver chose it, handed to the observer (the map pages plug in here).
struct ChosenPattern
{
    int number = 0;    // "Лист N"
    int candidate = 0; // 1-based position in the sheet candidates
    SheetCandidate sheet;
    Pattern pattern;
};

// What a run reports while it works. The progress window and the command-line program implement
// it; every function is called on the thread that runs the calculation.
class RunObserver
{
public:
    virtual ~RunObserver();
    // The pattern being built, the pieces placed and their total (a large order has more pieces
    // than an int holds), the candidate being laid out.
    virtual void progress(int patternNumber, std::int64_t placed, std::int64_t total, int candidate,
                          int candidates);
    // While a pass lays out its sheet candidates: the nodes searched of what the node budgets of
    // the pass's candidates allow (a finished candidate counts its whole budget). Reported a few
    // times a second during a long pass; the search does not depend on it.
    virtual void searchProgress(std::int64_t searched, std::int64_t budget);
    virtual void patternChosen(const ChosenPattern &chosen);
    // A message the run shows once (the area limit, running out of memory).
    virtual void message(const QString &text, const QString &caption);
    // The search for fewer sheets ("Минимум листов") has the plan `best`; the method without it
    // gave `start`. Called when the search starts and at each better plan.
    virtual void bestPlan(const PlanFigures &best, const PlanFigures &start);
    // A complete run has been finished (statistics row, yield file, offcut ledger): the map
    // pages take their titles and the summary pages here. Called by the calculation job on the
    // thread that finishes it.
    virtual void finished(const CalculationJob &job);
};

// A record of the offcut ledger: a base offcut consumed (source = its Add_ID) or a group of
// identical obtained offcuts (source 0); sizes in grown units.
struct LedgerRecord
{
    std::int32_t height = 0;
    std::int32_t width = 0;
    std::int32_t count = 0;
    std::int32_t source = 0;
};

// Why a run ended before every detail was placed. InternalError: something failed that should
// not (the message names it); the run ends cleanly instead of taking the program down.
enum class RunStop { None, Cancelled, NoFit, AreaLimit, OutOfMemory, Overflow, InternalError };

// Limits of a run. The search of one sheet stops growing at the node budget (deterministic: the
// same order gives the same result on any machine); the memory budget is the last guard.
struct RunSettings
{
    int threads = 0;               // 0: the number of cores
    std::int64_t memoryBudget = 0; // bytes; 0: a quarter of the physical memory, at most 8 GiB
    std::int64_t nodeBudget = 5'000'000;
    // The search for fewer sheets: its seed and, when above 0, the number of its restarts (then
    // its plan depends on nothing but the order, the seed and the thread count; the time limit of
    // the method still stops it).
    std::uint64_t seed = 1;
    std::int64_t restarts = 0;
    // Called on the worker thread before each sheet candidate (0-based) is laid out; the place
    // where tests make a worker fail.
    std::function<void(int candidate)> beforeSheet = {};
    // How often a pass reports its search progress.
    std::chrono::milliseconds progressInterval{100};

    // The limits the programs take from their environment: VEDOLAN_THREADS, VEDOLAN_NODE_BUDGET,
    // VEDOLAN_MEMORY_MB, VEDOLAN_SEED and VEDOLAN_RESTARTS override the defaults. The run itself
    // reads no environment.
    static RunSettings fromEnvironment(const QProcessEnvironment &env);
};

// How the search for fewer sheets went.
struct OptimizeFigures
{
    bool ran = false;
    PlanFigures start; // the plan of the method without the search
    PlanFigures kept;  // the plan kept
    std::uint64_t seed = 0;
    std::int64_t restarts = 0; // restarts finished
    std::int64_t nodes = 0;
    double seconds = 0.0;       // the search's time
    double secondsToBest = 0.0; // from the start of the search to the plan kept
    // Each better plan: seconds from the start of the search, its figures.
    std::vector<std::pair<double, PlanFigures>> improvements;
};

// One calculation: builds the working data from its own copy of the order, runs passes over the
// sheet candidates until every detail is placed, and keeps the patterns, the totals and the
// report. Nothing of it is shared with another run or with the order it was given, so the run
// may work on another thread while a window shows that order.
class CalculationRun
{
public:
    // standardCount: the number of standard sheets offered (the order's detail total).
    CalculationRun(const TZakaz &order, const CuttingOptions &options, int standardCount,
                   std::vector<OffcutBaseRow> offcutBase, RunSettings settings = {});
    ~CalculationRun();

    // Runs the passes; the report receives the pattern blocks, the offcut section and, when
    // complete, the statistics. Returns true when every detail was placed.
    bool run(CuttingReport &report, RunObserver *observer = nullptr);
    void cancel() { m_cancel.store(true); }

    bool complete() const { return m_placed == m_gaugeMax; }
    // The run's copy of the order; PlacedStraight and PlacedRotated of its details count what
    // the run placed.
    const TZakaz &order() const { return m_order; }
    RunStop stop() const { return m_stop; }
    const QString &stopMessage() const { return m_stopMessage; }
    const std::vector<ChosenPattern> &patterns() const { return m_patterns; }
    const std::vector<Rect> &obtainedOffcuts() const { return m_obtained; }
    const RunTotals &totals() const { return m_totals; }
    const std::vector<DetailKind> &kinds() const { return m_kinds; }
    const std::vector<SheetCandidate> &candidates() const { return m_candidates; }
    const std::vector<LedgerRecord> &ledger() const { return m_ledger; }
    const OptimizeFigures &optimizeFigures() const { return m_optimize; }
    const EngineParams &params() const { return m_params; }
    std::int64_t gaugeMaximum() const { return m_gaugeMax; }
    std::int64_t placed() const { return m_placed; }
    std::int64_t nodesCreated() const { return m_nodes; }
    // The most nodes one sheet's search tree held (the design's method).
    std::int64_t largestTree() const { return m_largestTree; }
    // The most the run held at once of what its memory budget counts.
    std::int64_t peakPoolBytes() const { return m_budget.peak(); }
    std::int64_t nodeBytes() const { return m_nodeBytes; }
    // The offcut ledger of a complete run: the base offcuts consumed, then the groups of obtained
    // offcuts. Built after the statistics row and the yield file are written.
    void buildLedger();
    // Obtained offcuts grouped: an entry opens a group and takes every later equal rectangle.
    std::vector<std::pair<Rect, int>> groupedOffcuts() const;

    static QString overflowMessage();
    static QString areaLimitMessage();
    static QString areaLimitCaption();
    static QString internalErrorMessage(const QString &what);
    // What the internal-error message names when the failure is no standard exception.
    static QString unknownFailureText() { return QStringLiteral("неизвестное исключение"); }

private:
    bool runPasses(CuttingReport &report, RunObserver &observer);
    // "Минимум листов": the passes above without showing their patterns, then the search for a
    // plan with fewer sheets; the best plan is applied as the passes would have applied it.
    bool runOptimized(CuttingReport &report, RunObserver &observer);
    bool fits(const SheetCandidate &c) const;
    int stripPiecesAvailable() const { return int(std::min<std::int64_t>(m_gaugeMax, INT32_MAX)); }
    // Lays out the admissible candidates on the worker threads; false when a worker failed (the
    // stop and its message are then set).
    bool layOut(const std::vector<int> &admissible, std::vector<Pattern> &trials,
                std::vector<char> &done, MemoryCharge &trialCharge, RunObserver &obs);
    void applyPattern(const Pattern &best, CuttingReport &report, RunObserver *observer,
                      QStringList &offcutLines);
    void finish(CuttingReport &report);

    TZakaz m_order;
    CuttingOptions m_options;
    EngineParams m_params;
    RunSettings m_settings;
    MemoryBudget m_budget;
    MemoryCharge m_kept{&m_budget}; // what the run keeps until it ends
    std::vector<DetailKind> m_kinds;
    std::vector<SheetCandidate> m_candidates;
    std::vector<ChosenPattern> m_patterns;
    std::vector<Rect> m_obtained;
    std::vector<LedgerRecord> m_ledger;
    RunTotals m_totals;
    std::int64_t m_gaugeMax = 0;
    std::int64_t m_placed = 0;
    std::int64_t m_nodes = 0;
    std::int64_t m_largestTree = 0;
    std::int64_t m_nodeBytes = 0;
    int m_patternNumber = 1;
    std::atomic<bool> m_cancel{false};
    RunStop m_stop = RunStop::None;
    QString m_stopMessage;
    bool m_overflow = false;
    OptimizeFigures m_optimize;
};

} // namespace vedolan

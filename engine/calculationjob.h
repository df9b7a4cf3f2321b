#pragma once

#include "calculationrun.h"
#include "checks.h"
#include "options.h"
#include "report.h"

#include "core/zakaz.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vedolan {

class CalculationJob;

// Writes the statistics row of a stored order (the order storage of the caller); false when it
// failed, after telling the failure itself.
using StatisticsWriter =
    std::function<bool(int zakazNo, const QString &material, const StatisticsRow &row)>;

// Writes the caller's records of a complete run (runRecords: the statistics row, the yield file)
// when the job is finished, before its ledger is built. Returns the failure's message (empty when
// the writer has told it itself), nothing when everything was written.
using RecordWriter = std::function<std::optional<QString>(const CalculationJob &job)>;

// What a calculation job reads besides the order and the method.
struct JobSettings
{
    RunSettings run;
    // The offcut base of the order's material; read only when the method uses the base.
    std::vector<OffcutBaseRow> offcutBase;
    ReportLocale locale = ReportLocale::system();
};

// How a calculation job ended.
enum class JobEnd {
    NotRun,   // built, not calculated yet
    Refused,  // the checks refused the order or the method: nothing ran
    Complete, // every detail placed; after finish() the run is finished as well
    Stopped,  // the run ended before every detail was placed (cancel, no fit, limits, errors)
    // Every detail placed, but finishing failed (the caller's records, or an error while building
    // the ledger or the summary): its ledger and maps are not to be used.
    FinishFailed,
};

struct JobResult
{
    JobEnd end = JobEnd::NotRun;
    // The checks of the order; a refused method has the refusal FillPercent.
    OrderCheck check;
    RunStop stop = RunStop::None;
    // The refusal, the reason of a stop ("Раскрой прерван." after a cancel) or the file error of
    // a failed finish ("\r" between lines); empty when a statistics writer told its own failure.
    QString message;
    // Every detail was placed (also when the finishing failed afterwards).
    bool complete = false;

    // Ended with every detail placed and everything written: the maps may be printed.
    bool finished() const { return end == JobEnd::Complete; }
};

// The calculation of an order as the window and the command line run it: the checks, the run
// with its report, then for a complete run the caller's records (the statistics row, the yield
// file) and the offcut ledger. The job works on its own copy of the order: the order it was given
// is never touched again, so a window may keep showing it while the run goes on another thread.
// Progress, chosen patterns, messages and the end of a complete run go to the observer.
//
// A stopped run (cancelled, no fit, the area limit, memory, an overflow, an internal error) keeps
// the patterns and report lines made until then and has no records written and no ledger built;
// the callers then write no report, maps or yield file either.
class CalculationJob
{
public:
    // The checks of a calculation: the order (checkOrder) and then the strip fill percentage of
    // the method. The texture question they may raise is the caller's to ask before the run.
    static OrderCheck check(const TZakaz &order, const CuttingOptions &options);

    // Checks the order and the method and, when they pass, builds the working data from a copy
    // of the order and writes the report's header.
    CalculationJob(const TZakaz &order, const CuttingOptions &options, JobSettings settings = {});
    ~CalculationJob();
    CalculationJob(const CalculationJob &) = delete;
    CalculationJob &operator=(const CalculationJob &) = delete;

    // The run: patterns, report lines, totals. Any thread; it touches no database, file or
    // widget, and the observer is called on this thread. Ends Complete or Stopped.
    void calculate(RunObserver *observer = nullptr);
    // Finishes a complete run on the thread that owns the database: the caller's records when a
    // writer is given, the offcut ledger, then observer->finished(). A failure ends the finishing
    // there (FinishFailed: no ledger, no finished()). Does nothing after a refusal or a stop.
    // Neither call lets an exception out: what escapes ends the job with an internal-error or
    // out-of-memory message.
    void finish(const RecordWriter &records = {}, RunObserver *observer = nullptr);
    // calculate() and finish() in turn on this thread.
    const JobResult &execute(const RecordWriter &records = {}, RunObserver *observer = nullptr);
    // Asks the calculation to stop (any thread, also from a signal handler); it ends Stopped with
    // RunStop::Cancelled at its next check.
    void cancel();

    const JobResult &result() const { return m_result; }
    // The job's copy of the order; after the run PlacedStraight and PlacedRotated count what it
    // placed.
    const TZakaz &order() const;
    const CuttingOptions &options() const { return m_options; }
    const JobSettings &settings() const { return m_settings; }
    // The cutting report: the header, the pattern blocks, the offcut section and, for a complete
    // run, the statistics.
    const CuttingReport &report() const { return m_report; }
    // The working data and figures of the run (patterns, totals, kinds, candidates, obtained
    // offcuts, ledger); nullptr after a refusal.
    const CalculationRun *calculation() const { return m_run.get(); }
    // Copies the placed counts of the job's order into the order it was given (the same details);
    // on the caller's thread once the run is over.
    void copyPlacedCounts(TZakaz &order) const;

    // The figures of the statistics row of a complete run (m², m).
    static StatisticsRow statisticsRow(const RunTotals &totals);
    static QString cancelledText() { return QStringLiteral("Раскрой прерван."); }
    static QString stoppedText() { return QStringLiteral("Раскрой остановлен."); }

private:
    TZakaz m_order;
    CuttingOptions m_options;
    JobSettings m_settings;
    CuttingReport m_report;
    std::unique_ptr<CalculationRun> m_run;
    JobResult m_result;
    bool m_finished = false;
};

} // namespace vedolan

/*
 * Runs one order through its checks, its cutting run and, when every detail is placed, the
 * caller's records and the offcut ledger, and keeps the outcome in a single JobResult. The
 * constructor checks and, only if nothing is refused, builds the CalculationRun and writes the
 * report header. calculate() can run on any thread; finish() follows it on the caller's thread.
 * Each call acts at most once and only from the end the previous step left: NotRun leads to
 * Complete or Stopped, and Complete can turn into FinishFailed. guarded() turns anything a step
 * throws into an end message, so no exception leaves the job.
 */
#include "calculationjob.h"

#include "core/messages.h"

#include <QStringList>

#include <optional>

namespace vedolan {

OrderCheck CalculationJob::check(const TZakaz &order, const CuttingOptions &options)
{
    // The fill percentage is checked only when the order passes, so an order refusal keeps its own
    // message.
    OrderCheck check = checkOrder(order);
    if (check.refused())
        return check;
    // The method dialog refuses a bad percentage before a run; a method read from elsewhere is
    // held to the same rule.
    const QStringList percent =
        checkFillPercent(QString::number(options.fillPercent(), 'g', 15), nullptr);
    if (!percent.isEmpty()) {
        check.refusal = OrderCheck::Refusal::FillPercent;
        // Several complaints become one message with '\r' between them, the separator the other
        // messages use.
        check.message = percent.join(QLatin1Char('\r'));
    }
    return check;
}

CalculationJob::CalculationJob(const TZakaz &order, const CuttingOptions &options,
                               JobSettings settings)
    : m_order(order), m_options(options), m_settings(std::move(settings)),
      m_report(m_settings.locale)
{
    // The constructor checks again, so a job is never built past a refusal even when the caller
    // skipped check().
    m_result.check = check(m_order, m_options);
    if (m_result.check.refused()) {
        m_result.end = JobEnd::Refused;
        m_result.message = m_result.check.message;
        // A refusal leaves m_run null; calculate(), cancel() and order() all test for that.
        return;
    }
    // The header goes in first so the run's pattern blocks follow it.
    m_report.writeHeader(m_order);
    // The total from the check becomes the run's count of standard sheets.
    m_run = std::make_unique<CalculationRun>(m_order, m_options, m_result.check.total,
                                             m_settings.offcutBase, m_settings.run);
}

CalculationJob::~CalculationJob() = default;

const TZakaz &CalculationJob::order() const
{
    // The run works on its own copy, which carries the placed counts; after a refusal the job's
    // untouched copy is returned.
    return m_run ? m_run->order() : m_order;
}

void CalculationJob::cancel()
{
    if (m_run)
        m_run->cancel();
}

namespace {

// What escaped a step of the job, as the message of its end: the job ends cleanly instead of
// taking the worker thread or the window down.
template <typename Step> std::optional<QString> guarded(Step step)
{
    try {
        // bad_alloc is caught before std::exception because it is one, and it gets the
        // out-of-memory text instead of an internal error.
        step();
        return std::nullopt;
    } catch (const std::bad_alloc &) {
        return msg::noMemory();
    } catch (const std::exception &e) {
        return CalculationRun::internalErrorMessage(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return CalculationRun::internalErrorMessage(CalculationRun::unknownFailureText());
    }
}

} // namespace

void CalculationJob::calculate(RunObserver *observer)
{
    // A refused job, or a second call, does nothing, so the run happens at most once.
    if (!m_run || m_result.end != JobEnd::NotRun)
        return;
    JobResult &r = m_result;
    // The run catches what fails inside its passes; this guards the rest (the report's last
    // sections) as well.
    if (const std::optional<QString> failure = guarded([&] { m_run->run(m_report, observer); })) {
        r.end = JobEnd::Stopped;
        r.stop = RunStop::InternalError;
        r.message = *failure;
        // Telling the observer is guarded on its own, so an observer that throws cannot replace
        // the stored message.
        guarded([&] {
            if (observer)
                observer->message(*failure, msg::errorCaption());
        });
        return;
    }
    r.complete = m_run->complete();
    r.stop = m_run->stop();
    // A complete run that still reports a stop reason ends Stopped.
    if (r.complete && r.stop == RunStop::None) {
        r.end = JobEnd::Complete;
        return;
    }
    r.end = JobEnd::Stopped;
    // The run's own message comes first; otherwise a cancel gets cancelledText() and any other
    // stop gets stoppedText().
    r.message = !m_run->stopMessage().isEmpty() ? m_run->stopMessage()
                : r.stop == RunStop::Cancelled  ? cancelledText()
                                                : stoppedText();
}

StatisticsRow CalculationJob::statisticsRow(const RunTotals &t)
{
    // Areas are mm², so dividing by 1e6 gives m², and lengths divide by 1000 to give m.
    // perimeterSum holds height plus width, so /500 doubles it into metres: 1000 mm becomes 2.0 m.
    return {t.materialArea / 1e6,  t.detailArea / 1e6,     t.offcutArea / 1e6,
            t.wasteArea / 1e6,     t.perimeterSum / 500.0, t.cutLength / 1000.0,
            t.trimLength / 1000.0, t.band1Length / 1000.0, t.band2Length / 1000.0};
}

void CalculationJob::finish(const RecordWriter &records, RunObserver *observer)
{
    // m_finished is set before any step runs, so a failed finish is not retried either.
    if (m_result.end != JobEnd::Complete || m_finished)
        return;
    m_finished = true;
    // The steps in their order; the first that fails ends the finishing with its message.
    auto steps = [&]() -> std::optional<QString> {
        // The records are written before the ledger; a failure returns early, so neither the
        // ledger nor observer->finished() happens.
        if (records)
            if (std::optional<QString> failure = records(*this))
                return failure;
        m_run->buildLedger();
        if (observer)
            observer->finished(*this);
        return std::nullopt;
    };
    std::optional<QString> failure;
    // A failure can be returned by the steps or thrown out of them; either one ends the job
    // FinishFailed.
    if (const std::optional<QString> escaped = guarded([&] { failure = steps(); }))
        failure = escaped;
    if (failure) {
        m_result.end = JobEnd::FinishFailed;
        m_result.message = *failure;
    }
}

const JobResult &CalculationJob::execute(const RecordWriter &records, RunObserver *observer)
{
    calculate(observer);
    finish(records, observer);
    return m_result;
}

void CalculationJob::copyPlacedCounts(TZakaz &order) const
{
    const std::vector<TDetailInfo> &placed = this->order().Details;
    // A different number of details means a different order, and then nothing is copied.
    if (order.Details.size() != placed.size())
        return;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        order.Details[i].PlacedStraight = placed[i].PlacedStraight;
        order.Details[i].PlacedRotated = placed[i].PlacedRotated;
    }
}

} // namespace vedolan

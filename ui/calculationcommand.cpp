#include "calculationcommand.h"

#include "methoddialog.h"
#include "ordersession.h"
#include "progresswindow.h"

#include "core/offcutstorage.h"
#include "core/orderstorage.h"
#include "core/prompt.h"
#include "engine/calculationfiles.h"
#include "engine/calculationjob.h"
#include "maps/mapdrawing.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <memory>
#include <optional>

namespace vedolan {

namespace {

// Passes what the run reports on the worker thread to the progress window on the thread of the
// windows. Progress is coalesced: at most one report of each kind waits in the queue, and it
// shows the newest figures when it runs, so a fast search cannot flood the window.
class ProgressBridge : public RunObserver
{
public:
    ProgressBridge(TRasProcessForm &window, UserPrompt &prompt)
        : m_window(&window), m_prompt(prompt)
    {
    }

    void progress(int patternNumber, std::int64_t placed, std::int64_t total, int candidate,
                  int candidates) override
    {
        m_pattern.store(patternNumber);
        m_placed.store(placed);
        m_total.store(total);
        m_candidate.store(candidate);
        m_candidates.store(candidates);
        postNewest(m_pending, [this](TRasProcessForm &window) {
            window.showProgress(m_pattern.load(), m_placed.load(), m_total.load(),
                                m_candidate.load(), m_candidates.load());
        });
    }

    void searchProgress(std::int64_t searched, std::int64_t budget) override
    {
        m_searched.store(searched);
        m_searchBudget.store(budget);
        postNewest(m_searchPending, [this](TRasProcessForm &window) {
            window.showSearchProgress(m_searched.load(), m_searchBudget.load());
        });
    }

    void bestPlan(const PlanFigures &best, const PlanFigures &start) override
    {
        QMetaObject::invokeMethod(
            m_window,
            [window = m_window, best, start] {
                if (window)
                    window->showBestPlan(best, start);
            },
            Qt::QueuedConnection);
    }

    void message(const QString &text, const QString &caption) override
    {
        m_told.store(true);
        QMetaObject::invokeMethod(
            m_window, [this, text, caption] { m_prompt.tell(text, caption, Icon::Warning); },
            Qt::QueuedConnection);
    }

    // The run told its stop itself (the area limit, running out of memory).
    bool told() const { return m_told.load(); }

private:
    // Queues `show` unless a report of its kind already waits (that one shows the newest figures).
    template <typename Show> void postNewest(std::atomic<bool> &pending, Show show)
    {
        if (pending.exchange(true))
            return;
        QMetaObject::invokeMethod(
            m_window,
            [this, &pending, show] {
                pending.store(false);
                if (m_window)
                    show(*m_window);
            },
            Qt::QueuedConnection);
    }

    QPointer<TRasProcessForm> m_window;
    UserPrompt &m_prompt;
    std::atomic<int> m_pattern{0};
    std::atomic<std::int64_t> m_placed{0};
    std::atomic<std::int64_t> m_total{0};
    std::atomic<int> m_candidate{0};
    std::atomic<int> m_candidates{0};
    std::atomic<bool> m_pending{false};
    std::atomic<std::int64_t> m_searched{0};
    std::atomic<std::int64_t> m_searchBudget{0};
    std::atomic<bool> m_searchPending{false};
    std::atomic<bool> m_told{false};
};

// The checks before anything is discarded: a refusal or a "No" to the texture question leaves the
// previous maps, report and ledger as they were.
bool orderPassesChecks(const TZakaz &order, UserPrompt &prompt)
{
    const OrderCheck check = checkOrder(order);
    if (check.refused()) {
        prompt.tell(check.message, OrderCheck::caption(), Icon::Warning);
        return false;
    }
    if (check.textureQuestion && prompt.ask(OrderCheck::textureText(), OrderCheck::textureCaption(),
                                            Buttons::YesNo) != Answer::Yes)
        return false;
    return true;
}

// Runs the job on a worker thread inside the modal progress window; the records (statistics row,
// yield file) and the ledger are finished on this thread once the worker is done.
void runInProgressWindow(CalculationJob &job, MapDrawingObserver &maps, TRasProcessForm &progress,
                         const RecordWriter &records)
{
    const CalculationRun *run = job.calculation();
    progress.start(run ? run->gaugeMaximum() : 0);
    const QMetaObject::Connection cancel = QObject::connect(
        &progress, &TRasProcessForm::cancelRequested, &progress, [&job] { job.cancel(); });
    std::unique_ptr<QThread> worker(QThread::create([&job, &maps] { job.calculate(&maps); }));
    QObject::connect(
        worker.get(), &QThread::finished, &progress,
        [&] {
            if (job.result().end == JobEnd::Complete) {
                progress.showFinishing();
                job.finish(records, &maps);
            }
            progress.finish();
        },
        Qt::QueuedConnection);
    worker->start();
    progress.exec();
    // The window closes only from the finishing above, after the worker has ended; wait anyway,
    // so that no path can leave the thread running over the job.
    worker->wait();
    // What the run posted last (progress, a message) is delivered now, while the bridge that
    // posted it still exists.
    QCoreApplication::sendPostedEvents(&progress, QEvent::MetaCall);
    QObject::disconnect(cancel);
}

} // namespace

CalculationEnd runCalculationCommand(OrderSession &session, Database &db,
                                     const SettingsStore &settings, const RunSettings &run,
                                     const CalculationWindows &windows, UserPrompt &prompt)
{
    TZakaz &order = session.order();
    if (!orderPassesChecks(order, prompt))
        return CalculationEnd::NotRun;

    session.discardMaps();

    TForm_Method *method = windows.method;
    TRasProcessForm *progress = windows.progress;
    if (!method || !progress || method->exec() != QDialog::Accepted) {
        session.setMapsAvailable(false);
        return CalculationEnd::Cancelled;
    }
    session.clearReport();
    const CuttingOptions options = method->options();

    JobSettings jobSettings;
    jobSettings.run = run;
    BaseReservation reservation;
    if (options.useOffcutBase())
        reservation = tablesReservation(db, prompt, order);
    // A failure is told here; the job then ends without a ledger, report or maps.
    const StatisticsWriter statistics = [&session, &prompt](int zakazNo, const QString &material,
                                                            const StatisticsRow &row) {
        return tellFailure(prompt, session.storage().writeStatistics(zakazNo, material, row));
    };

    ProgressBridge bridge(*progress, prompt);
    std::optional<MapDrawingObserver> maps;
    bool hidden = false;
    const std::unique_ptr<CalculationJob> calculated =
        calculateReserving(order, options, std::move(jobSettings), reservation,
                           runRecords(statistics, yieldFileOf(settings, order)),
                           [&](CalculationJob &job, const RecordWriter &records) {
                               maps.emplace(job, &bridge);
                               if (windows.main && !hidden) {
                                   windows.main->hide();
                                   hidden = true;
                               }
                               runInProgressWindow(job, *maps, *progress, records);
                           });
    if (hidden)
        windows.main->show();
    QApplication::processEvents();
    if (!calculated)
        return CalculationEnd::Stopped; // the base could not be read: told
    CalculationJob &job = *calculated;
    if (job.result().end == JobEnd::Refused) {
        prompt.tell(job.result().message, OrderCheck::caption(), Icon::Warning);
        return CalculationEnd::Stopped;
    }

    const RunOutputs outputs = runOutputs(job.result());
    if (!outputs.write) {
        // A stop or a failed finish: no map command stays enabled and the pages are not shown.
        session.setMapsAvailable(false);
        const bool quiet = outputs.cancelled || bridge.told();
        if (!quiet && !outputs.message.isEmpty())
            prompt.tell(outputs.message, calculationCaption(), Icon::Warning);
        return outputs.cancelled ? CalculationEnd::Cancelled : CalculationEnd::Stopped;
    }
    job.copyPlacedCounts(order);
    const CalculationRun &calculation = *job.calculation();
    SawPlan saw{calculation.patterns(), calculation.params(), options.cutOrder()};
    session.applyResult({maps->takePages(), job.report(), calculation.ledger(), std::move(saw)});
    if (!order.SourceFile.isEmpty() && windows.saveMaps)
        windows.saveMaps(QFileInfo(order.SourceFile).absolutePath());
    if (windows.main)
        windows.main->update();
    return CalculationEnd::Complete;
}

} // namespace vedolan

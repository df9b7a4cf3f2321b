// The calculation job as the window and the command line run it: its own copy of the order, a
// cancel from another thread, and what finishing a complete run writes or leaves.
#include "engine/calculationfiles.h"
#include "engine/calculationjob.h"
#include "maps/mapdrawing.h"

#include "testsupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

using namespace vedolan;
using vedolan::test::namedOrder;
using vedolan::test::plainDetail;

namespace {

// Two patterns: the large details one to a sheet, then the small ones together.
TZakaz twoPatternOrder()
{
    TZakaz z = namedOrder(1000, 800);
    z.Details = {plainDetail(900, 700, 2), plainDetail(400, 300, 3)};
    return z;
}

// One thread, so that the patterns are the same on every machine.
JobSettings jobSettings(std::vector<OffcutBaseRow> base = {})
{
    JobSettings s;
    s.run.threads = 1;
    s.offcutBase = std::move(base);
    return s;
}

QStringList textsOf(const MapCanvas &page)
{
    QStringList texts;
    for (const DrawnText &t : page.texts())
        texts.append(t.text);
    return texts;
}

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

} // namespace

TEST(CalculationJob, WorksOnItsOwnCopyOfTheOrder)
{
    TZakaz order = twoPatternOrder();
    order.Details[0].PlacedStraight = 77; // counters of an earlier run
    const TZakaz before = order;
    CalculationJob job(order, CuttingOptions{}, jobSettings());
    EXPECT_EQ(job.execute().end, JobEnd::Complete);
    EXPECT_EQ(order.Details, before.Details);

    // The job's copy holds what the run placed, and hands it back on request.
    const std::vector<TDetailInfo> &placed = job.order().Details;
    ASSERT_EQ(placed.size(), 2u);
    for (std::size_t i = 0; i < placed.size(); ++i)
        EXPECT_EQ(placed[i].PlacedStraight + placed[i].PlacedRotated,
                  std::uint32_t(order.Details[i].Number));
    job.copyPlacedCounts(order);
    for (std::size_t i = 0; i < placed.size(); ++i) {
        EXPECT_EQ(order.Details[i].PlacedStraight, placed[i].PlacedStraight);
        EXPECT_EQ(order.Details[i].PlacedRotated, placed[i].PlacedRotated);
    }
}

TEST(CalculationJob, CancelledFromAnotherThreadStopsAndFinishesNothing)
{
    // The run waits after its first pattern until the cancel has been asked from this thread.
    class Gate : public RunObserver
    {
    public:
        std::promise<void> chosen;
        std::promise<void> cancelled;
        int finishedCalls = 0;
        void patternChosen(const ChosenPattern &c) override
        {
            if (c.number == 1) {
                chosen.set_value();
                cancelled.get_future().wait_for(std::chrono::seconds(60));
            }
        }
        void finished(const CalculationJob &) override { ++finishedCalls; }
    } gate;

    TZakaz order = twoPatternOrder();
    order.ZakazNo = 5; // stored: a finished run would write its statistics row
    const QString yield = test::freshFolder(QStringLiteral("job-cancel")) + QStringLiteral("/kpv");
    CalculationJob job(order, CuttingOptions{}, jobSettings());
    MapDrawingObserver maps(job, &gate);
    std::thread worker([&] { job.calculate(&maps); });
    ASSERT_EQ(gate.chosen.get_future().wait_for(std::chrono::seconds(60)),
              std::future_status::ready);
    job.cancel();
    gate.cancelled.set_value();
    worker.join();

    int rows = 0;
    job.finish(runRecords(
                   [&](int, const QString &, const StatisticsRow &) {
                       ++rows;
                       return true;
                   },
                   yield),
               &maps);
    const JobResult &r = job.result();
    EXPECT_EQ(r.end, JobEnd::Stopped);
    EXPECT_EQ(r.stop, RunStop::Cancelled);
    EXPECT_EQ(r.message, CalculationJob::cancelledText());
    EXPECT_FALSE(r.complete);
    EXPECT_EQ(job.calculation()->patterns().size(), 1u);
    // The page drawn before the stop stays, without a title; no summary, row, file or ledger.
    ASSERT_EQ(maps.pages().size(), 1u);
    EXPECT_FALSE(textsOf(maps.pages()[0]).contains(QStringLiteral("Раскладка № 1/1")));
    EXPECT_EQ(rows, 0);
    EXPECT_FALSE(QFile::exists(yield));
    EXPECT_TRUE(job.calculation()->ledger().empty());
    EXPECT_EQ(gate.finishedCalls, 0);
    EXPECT_EQ(order.Details, twoPatternOrder().Details);
}

TEST(CalculationJob, FinishingWritesTheRowTheYieldFileAndTheLedgerOrStopsAtAFailure)
{
    const QString folder = test::freshFolder(QStringLiteral("job-finish"));
    QFile(folder + QStringLiteral("/file")).open(QIODevice::WriteOnly);
    struct Case
    {
        const char *name;
        bool rowWritten;
        QString yieldFile;
        JobEnd end;
    };
    const Case cases[] = {
        {"finished", true, folder + QStringLiteral("/kpv"), JobEnd::Complete},
        {"statistics row failed", false, folder + QStringLiteral("/kpv-row"), JobEnd::FinishFailed},
        {"yield file failed", true, folder + QStringLiteral("/file/kpv"), JobEnd::FinishFailed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TZakaz order = twoPatternOrder();
        order.ZakazNo = 5;
        order.Matherial = QStringLiteral(" ЛДСП ");
        CuttingOptions options;
        options.CBUseOthodBase = true; // the base offcut is cut first and enters the ledger
        CalculationJob job(order, options, jobSettings({{9, 1000, 800, 1, QStringLiteral("О")}}));
        MapDrawingObserver maps(job);
        std::vector<std::pair<int, QString>> rows;
        StatisticsRow row;
        job.execute(runRecords(
                        [&](int zakazNo, const QString &material, const StatisticsRow &written) {
                            rows.emplace_back(zakazNo, material);
                            row = written;
                            return c.rowWritten;
                        },
                        c.yieldFile),
                    &maps);
        const JobResult &r = job.result();
        EXPECT_EQ(r.end, c.end);
        EXPECT_TRUE(r.complete);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0], std::make_pair(5, QStringLiteral("ЛДСП")));
        const RunTotals &t = job.calculation()->totals();
        EXPECT_DOUBLE_EQ(row.material, t.materialArea / 1e6);
        QStringList captions;
        for (const MapCanvas &page : maps.pages())
            captions.append(page.caption());
        if (c.end == JobEnd::Complete) {
            EXPECT_EQ(contentOf(c.yieldFile), CuttingReport::yieldText(t.detailArea, t.wasteArea));
            ASSERT_FALSE(job.calculation()->ledger().empty());
            EXPECT_EQ(job.calculation()->ledger().front().source, 9);
            EXPECT_EQ(captions, (QStringList{QStringLiteral("Лист 1"), QStringLiteral("Лист 2"),
                                             QStringLiteral("Итог")}));
            EXPECT_TRUE(textsOf(maps.pages()[1]).contains(QStringLiteral("Раскладка № 2/2")));
            continue;
        }
        // A failure ends the finishing: no ledger, no titles, no summary; the file error is
        // the job's message, a failed row was told by its writer.
        EXPECT_FALSE(QFile::exists(c.yieldFile));
        EXPECT_TRUE(job.calculation()->ledger().empty());
        EXPECT_EQ(captions, (QStringList{QStringLiteral("Лист 1"), QStringLiteral("Лист 2")}));
        EXPECT_EQ(r.message.contains(c.yieldFile), c.rowWritten) << r.message.toStdString();
    }

    // What escapes the finishing (here the drawing of the summary) ends the job as well.
    class Throwing : public RunObserver
    {
        void finished(const CalculationJob &) override { throw std::runtime_error("no summary"); }
    } throwing;
    CalculationJob job(twoPatternOrder(), CuttingOptions{}, jobSettings());
    EXPECT_EQ(job.execute({}, &throwing).end, JobEnd::FinishFailed);
    EXPECT_EQ(job.result().message,
              CalculationRun::internalErrorMessage(QStringLiteral("no summary")));
}

TEST(CalculationJob, TheSearchProgressReachesTheObserverBehindTheMaps)
{
    // Sixty kinds and a low strip fill: each sheet's search takes long enough to be reported.
    TZakaz order = namedOrder(2800, 2070);
    for (int k = 0; k < 60; ++k)
        order.Details.push_back(
            test::plainDetail(100 + k * 337 % 800, 60 + k * 211 % 540, 1 + k % 6));
    CuttingOptions lowFill;
    lowFill.Edit1 = 10;
    JobSettings settings = jobSettings();
    settings.run.progressInterval = std::chrono::milliseconds(1);
    CalculationJob job(order, lowFill, settings);
    struct Searched : RunObserver
    {
        int reports = 0;
        void searchProgress(std::int64_t, std::int64_t) override { ++reports; }
    } window;
    MapDrawingObserver maps(job, &window);
    job.calculate(&maps);
    EXPECT_TRUE(job.calculation()->complete());
    EXPECT_GT(window.reports, 0);
}

TEST(CalculationJob, APlanWhoseBaseOffcutAnotherOrderReservedFirstIsLaidOutAgain)
{
    struct Case
    {
        const char *name;
        std::vector<ReserveEnd> answers; // of the reservations in turn; the last repeats
        int rounds;
        JobEnd end;
    };
    const Case cases[] = {
        {"reserved at once", {ReserveEnd::Reserved}, 1, JobEnd::Complete},
        {"taken once", {ReserveEnd::Taken, ReserveEnd::Reserved}, 2, JobEnd::Complete},
        {"always taken", {ReserveEnd::Taken}, kReserveRounds, JobEnd::FinishFailed},
    };
    const OffcutBaseRow offcut{9, 1000, 800, 1, QStringLiteral("О")};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TZakaz order = twoPatternOrder();
        order.ZakazNo = 5;
        CuttingOptions options;
        options.CBUseOthodBase = true;
        std::vector<std::vector<OffcutPiece>> reserved;
        int reads = 0;
        int rows = 0;
        BaseReservation base;
        // Each read after a refused reservation finds the offcut reserved by the other order.
        base.freeBase = [&]() -> std::optional<std::vector<OffcutBaseRow>> {
            return reads++ == 0 ? std::vector<OffcutBaseRow>{offcut} : std::vector<OffcutBaseRow>{};
        };
        base.reserve = [&](const std::vector<OffcutPiece> &pieces) -> std::optional<ReserveEnd> {
            reserved.push_back(pieces);
            return c.answers[std::min(reserved.size(), c.answers.size()) - 1];
        };
        const auto statistics = [&](int, const QString &, const StatisticsRow &) {
            ++rows;
            return true;
        };
        const std::unique_ptr<CalculationJob> job = calculateReserving(
            order, options, jobSettings(), base, runRecords(statistics, {}),
            [](CalculationJob &j, const RecordWriter &records) { j.execute(records); });
        ASSERT_TRUE(job);
        EXPECT_EQ(reads, c.rounds);
        ASSERT_EQ(int(reserved.size()), c.rounds);
        // The first plan cuts the offcut; the later ones, on a base without it, do not.
        ASSERT_EQ(reserved[0].size(), 1u);
        EXPECT_EQ(reserved[0][0].articul, QStringLiteral("О"));
        EXPECT_EQ(reserved[0][0].count, 1);
        for (std::size_t i = 1; i < reserved.size(); ++i)
            EXPECT_TRUE(reserved[i].empty());
        EXPECT_EQ(job->result().end, c.end);
        EXPECT_EQ(rows, c.end == JobEnd::Complete ? 1 : 0); // written once, by the plan kept
        if (c.end != JobEnd::Complete)
            EXPECT_EQ(job->result().message, offcutsTakenMessage());
    }

    // Without a base from the tables: one job of the settings given, nothing reserved.
    int runs = 0;
    const std::unique_ptr<CalculationJob> job =
        calculateReserving(twoPatternOrder(), CuttingOptions(), jobSettings({offcut}), {}, {},
                           [&](CalculationJob &j, const RecordWriter &records) {
                               ++runs;
                               j.execute(records);
                           });
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(job->settings().offcutBase.size(), 1u);
    EXPECT_TRUE(job->result().finished());
}

// Time to save a 100-detail order and to load the order list of 2,000 orders, on a folder and,
// when VEDOLAN_BENCH_PG names a server database (emptied first), on a server.
#include "core/database.h"
#include "core/orderstorage.h"
#include "core/prompt.h"
#include "core/sqlsupport.h"
#include "settings/settingsstore.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace vedolan;

namespace {

// Accepts every question and prints every message to stderr, whatever its icon.
class QuietPrompt : public UserPrompt
{
public:
    Answer ask(const QString &, const QString &, Buttons) override { return Answer::Yes; }
    void tell(const QString &text, const QString &, Icon) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    }
};

// Range argument 0 gives a new folder inside the temporary folder; any other value gives the
// server named by VEDOLAN_BENCH_PG, which is empty when the variable is unset.
QString location(int kind, QTemporaryDir &dir)
{
    if (kind == 0)
        return dir.path() + QStringLiteral("/db");
    return qEnvironmentVariable("VEDOLAN_BENCH_PG");
}

// Builds a modified new order from the defaults of fresh settings, with number i, a fixed date and
// material, and `details` details whose two size values grow with d from 300 and 200.
TZakaz orderOf(int details, int i)
{
    SettingsStore settings;
    TZakaz order;
    order.applyNewOrderDefaults(settings, QString::number(i));
    order.Name = QStringLiteral("Заказ %1").arg(i);
    order.Date = QDate(2026, 12, 13);
    order.Matherial = QStringLiteral("ЛДСП Белый 16");
    for (int d = 0; d < details; ++d)
        order.Details.push_back(
            TDetailInfo{QStringLiteral("Деталь %1").arg(d), {}, 300 + d, 200 + d, 0, 1});
    order.Modified = true;
    return order;
}

// Deletes all rows of the four tables, so a reused server database starts empty; the result of
// each DELETE is not checked.
void emptyTables(Database &db)
{
    QSqlQuery q = sql::query(db);
    for (const char *t : {"zakaz", "details", "doplist", "matherials"})
        q.exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
}

// An empty database of the benchmark's kind with its storage.
struct Bench
{
    QTemporaryDir dir;
    QuietPrompt prompt;
    SettingsStore settings;
    std::unique_ptr<Database> db;
    std::unique_ptr<OrderStorage> storage;

    // When the location is empty or the database does not open, the benchmark is marked skipped
    // and storage stays null, which each benchmark tests before doing anything.
    explicit Bench(benchmark::State &state)
    {
        const QString where = location(int(state.range(0)), dir);
        if (where.isEmpty()) {
            state.SkipWithError("VEDOLAN_BENCH_PG not set");
            return;
        }
        db = std::make_unique<Database>(where);
        if (!db->OpenDatabase(prompt)) {
            state.SkipWithError("cannot open");
            return;
        }
        emptyTables(*db);
        storage = std::make_unique<OrderStorage>(*db, settings, prompt);
    }
};

void SaveOrder100Details(benchmark::State &state)
{
    Bench bench(state);
    if (!bench.storage)
        return;
    OrderStorage &storage = *bench.storage;
    int i = 0;
    // Each iteration builds a fresh order with the next number, so no two saves share a number;
    // building the order is timed along with the save.
    for (auto _ : state) {
        TZakaz order = orderOf(100, ++i);
        if (!storage.Save(order))
            state.SkipWithError("save failed");
    }
}

void ListOrders2000(benchmark::State &state)
{
    Bench bench(state);
    if (!bench.storage)
        return;
    OrderStorage &storage = *bench.storage;
    // The 2,000 orders are saved before the timed loop, so only listOrders is measured; a failed
    // save shows up later as a wrong count.
    for (int i = 1; i <= 2000; ++i) {
        TZakaz order = orderOf(3, i);
        storage.Save(order);
    }
    for (auto _ : state) {
        const auto orders = storage.listOrders();
        if (!orders || orders->size() != 2000)
            state.SkipWithError("list failed");
        // Keeps the compiler from dropping the otherwise unused result.
        benchmark::DoNotOptimize(orders);
    }
}

} // namespace

// Argument 0: a folder; 1: the server of VEDOLAN_BENCH_PG.
BENCHMARK(SaveOrder100Details)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ListOrders2000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // The core application object exists for the whole run, before any benchmark opens a database.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

/*
 * Runs a command-line calculation from start to finish. It checks which arguments may go together,
 * reads the order from a JSON file or from the database by key, lays the command-line method
 * options over the order's own, and lets CalculationJob refuse the order. It then runs the job
 * with Ctrl-C wired to cancel it. CalcInputs carries the settings, order, options and offcut base
 * through these steps and opens the tables through CalcServices only for a stored order or a base
 * taken from the tables. Afterwards writeOutputs writes or withholds each output, and emitResult
 * prints the result JSON; a failure there overrides the run's exit code.
 */
#include "calccommand.h"
#include "cliprompt.h"

#include <atomic>
#include <csignal>

#include "clicommands.h"
#include "core/offcutstorage.h"
#include "core/orderjson.h"
#include "engine/calculationfiles.h"
#include "engine/calculationjob.h"
#include "engine/cutsequence.h"
#include "options.h"
#include "settings/fileio.h"
#include "settings/optionstore.h"
#include "settings/paths.h"
#include "settings/settingsstore.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace vedolan::cli {

namespace {

// Reports the progress of the run on stderr.
class ProgressLines : public RunObserver
{
public:
    explicit ProgressLines(QTextStream &err) : m_err(err) {}
    // Each line is flushed at once, so progress shows while the run is still working.
    void progress(int patternNumber, std::int64_t placed, std::int64_t total, int candidate,
                  int candidates) override
    {
        m_err << "Лист " << patternNumber << ": размещено деталей " << placed << " из " << total
              << ", листов проверено " << candidate << " из " << candidates << '\n';
        m_err.flush();
    }
    void bestPlan(const PlanFigures &best, const PlanFigures &start) override
    {
        // Surrounding whitespace is trimmed so the note takes exactly one line.
        m_err << CuttingReport::sheetSearchNote(best, start).trimmed() << '\n';
        m_err.flush();
    }

private:
    QTextStream &m_err;
};

// Ctrl-C asks the running calculation to stop; it ends like a cancelled run.
std::atomic<CalculationJob *> g_running{nullptr};

// Called as the SIGINT handler; it only asks the stored job to cancel, and does nothing when no
// job is stored.
void interrupted(int)
{
    if (CalculationJob *job = g_running.load())
        job->cancel();
}

// The method options chosen from a list of words, on the command line as "--map-size" ... for
// the key "map_size" ... of the "method" object; in the order of methodChoices().
const QList<QByteArray> &choiceOptions()
{
    // Built once on first use; the key "map_size" becomes "--map-size". Index i here matches index
    // i of methodChoices(), which both calcOptions and applyMethodArguments rely on.
    static const QList<QByteArray> names = [] {
        QList<QByteArray> n;
        for (const MethodChoice &c : methodChoices())
            n.append("--" + QByteArray(c.key).replace('_', '-'));
        return n;
    }();
    return names;
}

QString notWrittenMessage(const QStringList &files)
{
    return QStringLiteral("Раскрой не завершен, прежние файлы оставлены: ") +
           files.join(QStringLiteral(", "));
}

// What a calculation of the command line works with: the settings, the order with its method
// and offcut base, and the tables once something needs them.
struct CalcInputs
{
    CalcInputs(CalcServices &services, QTextStream &err) : services(services), err(err) {}

    // The outcome is kept so that calculate does not open the tables again after readStoredOrder
    // has opened them.
    bool openTables()
    {
        tablesOpen = services.openTables(settings);
        return tablesOpen;
    }

    CalcServices &services;
    QTextStream &err;
    SettingsStore settings;
    TZakaz order;
    CuttingOptions options;
    std::vector<OffcutBaseRow> base;
    QJsonObject root; // the order file, when the order came from one
    bool tablesOpen = false;
};

// The arguments that exclude each other or need another.
bool checkArguments(const ParsedOptions &args, QTextStream &err)
{
    // The report format is judged from the path before any input is read, so an unknown format
    // stops the command before any work.
    const std::optional<QString> reportPath = args.value("--report");
    if (reportPath && !CuttingReport::formatOf(*reportPath)) {
        err << "Параметр --report: " << CuttingReport::unknownFormatMessage(*reportPath) << '\n';
        return false;
    }
    // An empty first positional argument counts as no order file.
    const bool file = !args.positional.value(0).isEmpty();
    if (args.has("--order") && file) {
        err << "Укажите файл заказа или ключ сохраненного заказа (--order), но не оба.\n";
        return false;
    }
    if (!args.has("--order") && !file) {
        err << orderFileMissingMessage() << '\n';
        return false;
    }
    if (args.has("--ledger") && !args.has("--order")) {
        err << "Параметр --ledger: остатки пересчитываются только для сохраненного заказа "
               "(--order).\n";
        return false;
    }
    return true;
}

// The stored order of "--order" with the method of the window: the stored options of its
// dialog, or those of a file.
bool readStoredOrder(CalcInputs &in, const QString &orderKey, const ParsedOptions &args)
{
    bool ok = false;
    // The key must be a whole number of at least 1; "0", "-3" or "abc" all stop here.
    const int zakazNo = orderKey.toInt(&ok);
    if (!ok || zakazNo < 1) {
        in.err << "Параметр --order: укажите ключ заказа (первый столбец «order list»).\n";
        return false;
    }
    // The tables are opened first because loading the order needs them; both calls report their
    // own failure.
    if (!in.openTables() || !in.services.loadOrder(in.order, zakazNo))
        return false; // told with its cause
    QString error;
    const std::optional<QString> methodFile = args.value("--method");
    if (!methodFile) {
        // Without --method the options are the user's stored dialog options from the user
        // configuration file.
        in.options = CuttingOptions::fromStore(UserOptionStore(paths::userConfigFile()));
    } else if (!readMethodFile(*methodFile, in.options, &error)) {
        in.err << error << '\n';
        return false;
    }
    return true;
}

// An order file with its method and offcut base.
bool readOrderFile(CalcInputs &in, const QString &file)
{
    QString error;
    const std::optional<QByteArray> json = readWholeFile(file, &error);
    if (!json) {
        in.err << error << '\n';
        return false;
    }
    // Invalid JSON leaves root as an empty object with no offcut_base; orderFromJson parses the
    // same bytes itself and gives its own error.
    in.root = QJsonDocument::fromJson(*json).object();
    // The offcut base is read only when the file has one; otherwise base stays empty and calculate
    // may take the base from the tables.
    if (!orderFromJson(*json, in.order, &error) || !readOrderMethod(in.root, in.options, &error) ||
        (in.root.contains(QStringLiteral("offcut_base")) &&
         !readOffcutBase(in.root.value(QStringLiteral("offcut_base")), in.base, &error))) {
        in.err << file << ": " << error << '\n';
        return false;
    }
    return true;
}

// Map options on the command line stand over those of the order file.
void applyMethodArguments(const ParsedOptions &args, CuttingOptions &options)
{
    for (qsizetype i = 0; i < methodChoices().size(); ++i) {
        const MethodChoice &c = methodChoices()[i];
        // The field takes the position of the word in c.values, e.g. the second word gives 1.
        if (const std::optional<QString> v = args.value(choiceOptions()[i].constData()))
            options.*c.field = int(c.values.indexOf(*v));
    }
    if (args.has("--cut-numbers"))
        options.CBCutNumbers = true;
    if (args.has("--optimize")) {
        options.CBOptimize = true;
        // --optimize may stand without a number; then only the flag is set and EOptimizeTime keeps
        // its earlier value.
        if (const std::optional<qint64> seconds = args.number("--optimize"))
            options.EOptimizeTime = int(*seconds);
    }
}

// The limits of the run: the environment's, then those of the arguments.
RunSettings runSettings(const ParsedOptions &args)
{
    RunSettings run = RunSettings::fromEnvironment(QProcessEnvironment::systemEnvironment());
    if (const std::optional<qint64> n = args.number("--threads"))
        run.threads = int(*n);
    if (const std::optional<qint64> n = args.number("--node-budget"))
        run.nodeBudget = *n;
    // Megabytes become bytes by a 20-bit shift, e.g. 512 gives 536,870,912; calcOptions caps the
    // value at 2^24, so the result stays within 2^44.
    if (const std::optional<qint64> n = args.number("--memory-mb"))
        run.memoryBudget = *n << 20;
    return run;
}

// Writes the result JSON to "--json" or stdout; `code` unless that fails.
int emitResult(const QJsonObject &result, const ParsedOptions &args, int code, QTextStream &out,
               QTextStream &err)
{
    // Only a failed file write changes the returned code, to Failure.
    const QByteArray text = QJsonDocument(result).toJson(QJsonDocument::Indented);
    if (const std::optional<QString> jsonPath = args.value("--json")) {
        QString writeError;
        if (!writeFileAtomically(*jsonPath, text, &writeError)) {
            err << writeError << '\n';
            return Failure;
        }
    } else {
        out << QString::fromUtf8(text);
    }
    return code;
}

// Writes what the run leaves (runOutputs): after a stop or a failed finish the report, the maps and
// the yield file of an earlier run stay as they were and are named as not written. The record of
// the pages is written after a stop too, with the pages drawn until then. Returns the exit code of
// the run.
int writeOutputs(const CalculationJob &job, const QString &yieldFile, CalcInputs &in,
                 const ParsedOptions &args)
{
    const JobResult &outcome = job.result();
    const RunOutputs outputs = runOutputs(outcome);
    const std::optional<QString> reportPath = args.value("--report");
    const std::optional<QString> mapsFolder = args.value("--maps");
    const std::optional<QString> mapsText = args.value("--maps-text");
    const std::optional<QString> ledger = args.value("--ledger");
    const std::optional<QString> cutListPath = args.value("--cut-list");
    QTextStream &err = in.err;
    // The code starts from whether the run may write; every later failure sets it to Failure and
    // nothing sets it back.
    int code = outputs.write ? Success : Failure;
    if (!outputs.write) {
        if (!outputs.message.isEmpty())
            err << messageLines(outputs.message) << '\n';
        QStringList kept;
        // The yield file is listed with the user's paths because a stopped run keeps it as well;
        // empty paths are left out.
        for (const std::optional<QString> &path :
             {reportPath, mapsFolder, cutListPath, std::optional<QString>(yieldFile)}) {
            if (path && !path->isEmpty())
                kept.append(QLatin1Char('"') + *path + QLatin1Char('"'));
        }
        if (!kept.isEmpty())
            err << notWrittenMessage(kept) << '\n';
    }
    auto failed = [&](const QString &message) {
        err << message << '\n';
        code = Failure;
    };
    // The maps are handed over even when the run may not write, since the page record of
    // --maps-text is written after a stop too.
    if ((mapsText || mapsFolder) &&
        !in.services.writeMaps(outcome, outputs.write, in.order.Name, args, err))
        code = Failure; // told with its cause
    QString writeError;
    // The report and the cut list are written only by a run that may write; writeError is shared
    // by both writes.
    if (outputs.write && reportPath && !job.report().save(*reportPath, &writeError))
        failed(writeError);
    if (outputs.write && cutListPath &&
        !writeFileAtomically(*cutListPath,
                             cutListCsv(cutList(*job.calculation(), job.options().cutOrder())),
                             &writeError))
        failed(writeError);
    // The ledger of a complete run goes into the base, once, without a question.
    if (ledger) {
        if (!outputs.write) {
            failed(QStringLiteral("Остатки не пересчитаны: раскрой не завершен."));
        } else {
            // Any value other than "recalc" consumes; calcOptions offers only consume and recalc.
            const LedgerMode mode =
                *ledger == QLatin1String("recalc") ? LedgerMode::Recalculate : LedgerMode::Consume;
            if (!in.services.applyLedger(in.order, *job.calculation(), mode))
                code = Failure; // told with its cause
        }
    }
    return code;
}

} // namespace

const std::vector<OptionSpec> &calcOptions()
{
    // Built once; the fixed options come first, then one choice option per entry of
    // methodChoices(), in that order.
    static const std::vector<OptionSpec> specs = [] {
        std::vector<OptionSpec> s = {
            OptionSpec::text("--json"),
            OptionSpec::text("--report"),
            OptionSpec::text("--cut-list"),
            OptionSpec::number("--threads", 1, 1024),
            OptionSpec::number("--node-budget", 1, std::int64_t(1) << 50),
            OptionSpec::number("--memory-mb", 1, std::int64_t(1) << 24),
            OptionSpec::text("--maps"),
            OptionSpec::text("--maps-text"),
            OptionSpec::flag("--cut-numbers"),
            OptionSpec::flag("--cut-list-pages"),
            OptionSpec::choice("--format",
                               {QStringLiteral("bmp"), QStringLiteral("png"), QStringLiteral("pdf"),
                                QStringLiteral("svg"), QStringLiteral("dxf")}),
            OptionSpec::flag("--stats"),
            OptionSpec::flag("--progress"),
            OptionSpec::text("--order"),
            OptionSpec::text("--method"),
            OptionSpec::choice("--ledger", {QStringLiteral("consume"), QStringLiteral("recalc")}),
            OptionSpec::optionalNumber("--optimize", CuttingOptions::kMinOptimizeSeconds,
                                       CuttingOptions::kMaxOptimizeSeconds),
        };
        for (qsizetype i = 0; i < methodChoices().size(); ++i)
            s.push_back(
                OptionSpec::choice(choiceOptions()[i].constData(), methodChoices()[i].values));
        return s;
    }();
    return specs;
}

QString orderFileMissingMessage()
{
    return QStringLiteral("Укажите файл заказа JSON.");
}

QString orderKeyMissingMessage()
{
    return QStringLiteral("Укажите ключ заказа (первый столбец «order list»).");
}

int calculate(const ParsedOptions &args, CalcServices &services, QTextStream &out, QTextStream &err)
{
    if (!checkArguments(args, err))
        return Failure;
    CalcInputs in(services, err);
    // Settings are loaded when the settings file exists; otherwise the store keeps its own
    // defaults.
    if (QFileInfo::exists(paths::settingsFile()))
        in.settings.load(paths::settingsFile());
    TZakaz &order = in.order;
    // The order starts from the new-order defaults, with an empty number, before the file or the
    // stored order is read into it.
    order.applyNewOrderDefaults(in.settings, QString());
    const std::optional<QString> orderKey = args.value("--order");
    if (orderKey ? !readStoredOrder(in, *orderKey, args)
                 : !readOrderFile(in, args.positional.value(0)))
        return Failure;
    // ListHeight is set from sheetHeight() once the order is read, before the check sees the
    // order.
    order.ListHeight = order.sheetHeight();
    applyMethodArguments(args, in.options);

    const OrderCheck check = CalculationJob::check(order, in.options);
    // A refused order still emits its result JSON; the exit code is Refused unless writing the
    // JSON fails.
    if (check.refused()) {
        err << messageLines(check.message) << '\n';
        return emitResult(refusedResultJson(check), args, Refused, out, err);
    }

    // The base comes from the tables only when the method uses an offcut base and the order file
    // did not bring one.
    const bool baseFromTables =
        in.options.useOffcutBase() && !in.root.contains(QStringLiteral("offcut_base"));
    // A ZakazNo other than -1 also needs the tables; tables that readStoredOrder already opened
    // are not opened again.
    if ((baseFromTables || order.ZakazNo != -1) && !in.tablesOpen && !in.openTables())
        return Failure;
    BaseReservation reservation;
    if (baseFromTables)
        reservation = in.services.baseReservation(order);

    const QString yieldFile = yieldFileOf(in.settings, order);
    std::optional<ProgressLines> progress;
    if (args.has("--progress"))
        progress.emplace(err);
    StatisticsWriter statistics;
    // Statistics are recorded only with the tables open; otherwise the writer stays
    // default-constructed.
    if (in.tablesOpen)
        statistics = services.statistics();
    const std::unique_ptr<CalculationJob> calculated = calculateReserving(
        order, in.options, JobSettings{runSettings(args), std::move(in.base)}, reservation,
        runRecords(statistics, yieldFile), [&](CalculationJob &job, const RecordWriter &records) {
            // Progress lines, when asked for, are the innermost observer; the map drawer wraps
            // them and passes every event on.
            RunObserver *observer = progress ? &*progress : nullptr;
            if (args.has("--maps") || args.has("--maps-text"))
                observer = services.drawMaps(job, observer);
            // The job is stored before the handler is installed and cleared only after the
            // previous handler is back, so Ctrl-C can cancel only during calculate, and finish
            // runs under the usual handling.
            g_running.store(&job);
            const auto previous = std::signal(SIGINT, interrupted);
            job.calculate(observer);
            std::signal(SIGINT, previous);
            g_running.store(nullptr);
            job.finish(records, observer);
        });
    if (!calculated)
        return Failure; // told with its cause
    const CalculationJob &job = *calculated;

    // The figures go to stderr on one line, keeping stdout for the result JSON.
    if (args.has("--stats")) {
        const CalculationRun &run = *job.calculation();
        err << "nodes=" << run.nodesCreated() << " pool_peak_bytes=" << run.peakPoolBytes()
            << " node_bytes=" << run.nodeBytes() << " patterns=" << run.patterns().size()
            << " largest_tree=" << run.largestTree() << '\n';
    }
    const int code = writeOutputs(job, yieldFile, in, args);
    const int emitted = emitResult(resultJson(job), args, code, out, err);
    // emitResult returns the code unchanged unless its own write fails, so a written result keeps
    // the outputs' code.
    return emitted == Failure ? Failure : code;
}

} // namespace vedolan::cli

#include "calccommand.h"
#include "cliprompt.h"

#include <atomic>
#include <csignal>

#include "clicommands.h"
#include "core/database.h"
#include "core/offcutstorage.h"
#include "core/orderjson.h"
#include "core/orderstorage.h"
#include "core/prompt.h"
#include "engine/calculationfiles.h"
#include "engine/calculationjob.h"
#include "maps/mapdrawing.h"
#include "maps/mapfiles.h"
#include "options.h"
#include "settings/fileio.h"
#include "settings/optionstore.h"
#include "settings/paths.h"
#include "settings/settingsstore.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace vedolan::cli {

namespace {

// Messages on stderr; a question is answered No without a word.
class QuietPrompt : public CliPrompt
{
public:
    explicit QuietPrompt(QTextStream &err) : CliPrompt(err, false) {}
    Answer ask(const QString &, const QString &, Buttons) override { return Answer::No; }
};

// Reports the progress of the run on stderr.
class ProgressLines : public RunObserver
{
public:
    explicit ProgressLines(QTextStream &err) : m_err(err) {}
    void progress(int patternNumber, std::int64_t placed, std::int64_t total, int candidate,
                  int candidates) override
    {
        m_err << "Лист " << patternNumber << ": размещено деталей " << placed << " из " << total
              << ", листов проверено " << candidate << " из " << candidates << '\n';
        m_err.flush();
    }
    void bestPlan(const PlanFigures &best, const PlanFigures &start) override
    {
        m_err << CuttingReport::sheetSearchNote(best, start).trimmed() << '\n';
        m_err.flush();
    }

private:
    QTextStream &m_err;
};

// Ctrl-C asks the running calculation to stop; it ends like a cancelled run.
std::atomic<CalculationJob *> g_running{nullptr};

void interrupted(int)
{
    if (CalculationJob *job = g_running.load())
        job->cancel();
}

// The method options chosen from a list of words, on the command line as "--map-size" ... for
// the key "map_size" ... of the "method" object; in the order of methodChoices().
const QList<QByteArray> &choiceOptions()
{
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

} // namespace

const std::vector<OptionSpec> &calcOptions()
{
    static const std::vector<OptionSpec> specs = [] {
        std::vector<OptionSpec> s = {
            OptionSpec::text("--json"),
            OptionSpec::text("--report"),
            OptionSpec::number("--threads", 1, 1024),
            OptionSpec::number("--node-budget", 1, std::int64_t(1) << 50),
            OptionSpec::number("--memory-mb", 1, std::int64_t(1) << 24),
            OptionSpec::text("--maps"),
            OptionSpec::text("--maps-text"),
            OptionSpec::choice("--format", {QStringLiteral("bmp"), QStringLiteral("png")}),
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

int calc(const QString &databaseFolder, const ParsedOptions &args, QTextStream &out,
         QTextStream &err)
{
    const std::optional<QString> jsonPath = args.value("--json");
    const std::optional<QString> reportPath = args.value("--report");
    const std::optional<QString> mapsFolder = args.value("--maps");
    const std::optional<QString> mapsText = args.value("--maps-text");
    if (reportPath && !CuttingReport::formatOf(*reportPath)) {
        err << "Параметр --report: " << CuttingReport::unknownFormatMessage(*reportPath) << '\n';
        return Failure;
    }
    const QString file = args.positional.value(0);
    const std::optional<QString> orderKey = args.value("--order");
    const std::optional<QString> ledger = args.value("--ledger");
    if (orderKey && !file.isEmpty()) {
        err << "Укажите файл заказа или ключ сохраненного заказа (--order), но не оба.\n";
        return Failure;
    }
    if (!orderKey && file.isEmpty()) {
        err << orderFileMissingMessage() << '\n';
        return Failure;
    }
    if (ledger && !orderKey) {
        err << "Параметр --ledger: остатки пересчитываются только для сохраненного заказа "
               "(--order).\n";
        return Failure;
    }
    QString error;
    SettingsStore settings;
    if (QFileInfo::exists(paths::settingsFile()))
        settings.load(paths::settingsFile());
    TZakaz order;
    order.applyNewOrderDefaults(settings, QString());
    CuttingOptions options;
    std::vector<OffcutBaseRow> base;
    QJsonObject root;
    std::optional<Database> db;
    std::optional<QuietPrompt> prompt;
    std::optional<OrderStorage> storage;
    auto openStorage = [&] {
        prompt.emplace(err);
        db.emplace(databaseFolder);
        if (!db->OpenDatabase(*prompt))
            return false;
        storage.emplace(*db, settings, *prompt);
        return true;
    };
    if (orderKey) {
        bool ok = false;
        const int zakazNo = orderKey->toInt(&ok);
        if (!ok || zakazNo < 1) {
            err << "Параметр --order: укажите ключ заказа (первый столбец «order list»).\n";
            return Failure;
        }
        // The method of the window: the stored options of its dialog, or those of a file.
        if (!openStorage() || !storage->Load(order, zakazNo))
            return Failure; // told with its cause
        const std::optional<QString> methodFile = args.value("--method");
        if (!methodFile) {
            options = CuttingOptions::fromStore(UserOptionStore(paths::userConfigFile()));
        } else if (!readMethodFile(*methodFile, options, &error)) {
            err << error << '\n';
            return Failure;
        }
    } else {
        const std::optional<QByteArray> json = readWholeFile(file, &error);
        if (!json) {
            err << error << '\n';
            return Failure;
        }
        root = QJsonDocument::fromJson(*json).object();
        if (!orderFromJson(*json, order, &error) || !readOrderMethod(root, options, &error) ||
            (root.contains(QStringLiteral("offcut_base")) &&
             !readOffcutBase(root.value(QStringLiteral("offcut_base")), base, &error))) {
            err << file << ": " << error << '\n';
            return Failure;
        }
    }
    order.ListHeight = order.sheetHeight();
    // Map options on the command line stand over those of the order file.
    for (qsizetype i = 0; i < methodChoices().size(); ++i) {
        const MethodChoice &c = methodChoices()[i];
        if (const std::optional<QString> v = args.value(choiceOptions()[i].constData()))
            options.*c.field = int(c.values.indexOf(*v));
    }
    if (args.has("--optimize")) {
        options.CBOptimize = true;
        if (const std::optional<qint64> seconds = args.number("--optimize"))
            options.EOptimizeTime = int(*seconds);
    }

    QJsonObject result;
    auto emitResult = [&](int code) {
        const QByteArray text = QJsonDocument(result).toJson(QJsonDocument::Indented);
        if (jsonPath) {
            QString writeError;
            if (!writeFileAtomically(*jsonPath, text, &writeError)) {
                err << writeError << '\n';
                return int(Failure);
            }
        } else {
            out << QString::fromUtf8(text);
        }
        return code;
    };

    const OrderCheck check = CalculationJob::check(order, options);
    if (check.refused()) {
        result = refusedResultJson(check);
        err << messageLines(check.message) << '\n';
        return emitResult(Refused);
    }

    const bool baseFromTables =
        options.useOffcutBase() && !root.contains(QStringLiteral("offcut_base"));
    if ((baseFromTables || order.ZakazNo != -1) && !storage && !openStorage())
        return Failure;
    if (baseFromTables) {
        auto stored = storage->offcutBase(order.Matherial.trimmed());
        if (!stored)
            return Failure; // told with its cause
        base = std::move(stored.value());
    }

    JobSettings jobSettings{RunSettings::fromEnvironment(QProcessEnvironment::systemEnvironment()),
                            std::move(base), JobSettings::yieldFileOf(settings, order)};
    if (const std::optional<qint64> n = args.number("--threads"))
        jobSettings.run.threads = int(*n);
    if (const std::optional<qint64> n = args.number("--node-budget"))
        jobSettings.run.nodeBudget = *n;
    if (const std::optional<qint64> n = args.number("--memory-mb"))
        jobSettings.run.memoryBudget = *n << 20;
    CalculationJob job(order, options, std::move(jobSettings));
    std::optional<ProgressLines> progress;
    if (args.has("--progress"))
        progress.emplace(err);
    RunObserver *observer = progress ? &*progress : nullptr;
    std::optional<MapDrawingObserver> maps;
    if (mapsFolder || mapsText)
        observer = &maps.emplace(job, observer);
    StatisticsWriter statistics;
    if (storage) {
        statistics = [&](int zakazNo, const QString &material, const StatisticsRow &row) {
            return storage->writeStatistics(zakazNo, material, row).ok();
        };
    }
    g_running.store(&job);
    const auto previous = std::signal(SIGINT, interrupted);
    job.calculate(observer);
    std::signal(SIGINT, previous);
    g_running.store(nullptr);
    job.finish(statistics, observer);

    const JobResult &outcome = job.result();
    const CalculationRun &run = *job.calculation();
    if (args.has("--stats")) {
        err << "nodes=" << run.nodesCreated() << " pool_peak_bytes=" << run.peakPoolBytes()
            << " node_bytes=" << run.nodeBytes() << " patterns=" << run.patterns().size()
            << " largest_tree=" << run.largestTree() << '\n';
    }
    result = resultJson(job);
    const QJsonValue stopped = stopJson(outcome);

    // Only a run that placed every detail and was finished writes the report and the maps (the
    // yield file is the job's); after a stop or a failed finish the files of an earlier run stay
    // as they were.
    int code = outcome.finished() ? Success : Failure;
    if (!outcome.finished()) {
        if (!outcome.message.isEmpty())
            err << messageLines(outcome.message) << '\n';
        QStringList kept;
        for (const std::optional<QString> &path :
             {reportPath, mapsFolder, std::optional<QString>(job.settings().yieldFile)}) {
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
    QString writeError;
    // The record of the pages is written after a stop too, with the pages drawn until then.
    if (mapsText) {
        QJsonArray pages;
        for (const MapCanvas &page : maps->pages())
            pages.append(page.dump());
        const QJsonObject record{{QStringLiteral("pages"), pages},
                                 {QStringLiteral("stopped"), stopped}};
        if (!writeFileAtomically(*mapsText, QJsonDocument(record).toJson(QJsonDocument::Indented),
                                 &writeError))
            failed(writeError);
    }
    if (outcome.finished() && mapsFolder) {
        std::vector<const MapCanvas *> pages;
        for (const MapCanvas &page : maps->pages())
            pages.push_back(&page);
        if (!saveMapsTo(*mapsFolder, order.Name, pages,
                        args.value("--format").value_or(QStringLiteral("bmp")), &writeError))
            failed(writeError);
    }
    if (outcome.finished() && reportPath && !job.report().save(*reportPath, &writeError))
        failed(writeError);
    // The ledger of a complete run goes into the base, once, without a question.
    if (ledger) {
        if (!outcome.finished()) {
            failed(QStringLiteral("Остатки не пересчитаны: раскрой не завершен."));
        } else {
            OffcutStorage offcuts(*db, *prompt);
            const LedgerMode mode =
                *ledger == QLatin1String("recalc") ? LedgerMode::Recalculate : LedgerMode::Consume;
            if (!offcuts.applyLedger(order.Matherial.trimmed(), order.ListDopusk,
                                     ledgerEntries(run.ledger()), mode))
                code = Failure; // told with its cause
        }
    }
    const int emitted = emitResult(code);
    return emitted == Failure ? Failure : code;
}

} // namespace vedolan::cli

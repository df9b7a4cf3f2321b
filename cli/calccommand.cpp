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

QJsonArray rectJson(const Rect &r)
{
    return {r.Left, r.Top, r.Right, r.Bottom};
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

// Reads the "method" of an order file (absent: the defaults).
bool readMethod(const QJsonObject &root, CuttingOptions &o, QString *error)
{
    const QJsonValue method = root.value(QStringLiteral("method"));
    if (method.isUndefined())
        return true;
    if (!method.isObject()) {
        *error = jsonKeyError(QStringLiteral("method"), QStringLiteral("ожидается объект."));
        return false;
    }
    return CuttingOptions::fromJson(method.toObject(), o, error);
}

// The method of a stored order's calculation: the "method" object of a file (the whole file, or
// its key "method" as in an order file), else the stored options of the dialog.
bool readMethodOptions(const std::optional<QString> &file, CuttingOptions &options, QString *error)
{
    if (!file) {
        options = CuttingOptions::fromStore(UserOptionStore(paths::userConfigFile()));
        return true;
    }
    const std::optional<QByteArray> json = readWholeFile(*file, error);
    if (!json)
        return false;
    QJsonParseError parsed;
    const QJsonDocument doc = QJsonDocument::fromJson(*json, &parsed);
    if (!doc.isObject()) {
        *error = *file + QStringLiteral(": ") +
                 (parsed.error != QJsonParseError::NoError ? parsed.errorString()
                                                           : QStringLiteral("ожидается объект."));
        return false;
    }
    QJsonObject root = doc.object();
    if (!root.contains(QStringLiteral("method")))
        root = QJsonObject{{QStringLiteral("method"), root}};
    if (!readMethod(root, options, error)) {
        *error = *file + QStringLiteral(": ") + *error;
        return false;
    }
    return true;
}

// An integer field of an offcut row within its range; absent takes `fallback`.
bool readRowInteger(const QJsonObject &row, const QString &where, const char *key, int min, int max,
                    int fallback, int &value, QString *error)
{
    const QJsonValue v = row.value(QLatin1String(key));
    if (v.isUndefined()) {
        value = fallback;
        return true;
    }
    const double d = v.toDouble(std::numeric_limits<double>::quiet_NaN());
    if (!v.isDouble() || !(d >= min && d <= max) || d != std::floor(d)) {
        *error =
            jsonKeyError(where + QLatin1Char('.') + QLatin1String(key),
                         QStringLiteral("ожидается целое число от %1 до %2.").arg(min).arg(max));
        return false;
    }
    value = int(d);
    return true;
}

bool readOffcutBase(const QJsonValue &v, std::vector<OffcutBaseRow> &rows, QString *error)
{
    if (!v.isArray()) {
        *error = jsonKeyError(QStringLiteral("offcut_base"), QStringLiteral("ожидается массив."));
        return false;
    }
    const QJsonArray a = v.toArray();
    const QStringList known = {QStringLiteral("Add_ID"), QStringLiteral("Add_Height"),
                               QStringLiteral("Add_Width"), QStringLiteral("Add_Count"),
                               QStringLiteral("Add_Articul")};
    for (qsizetype i = 0; i < a.size(); ++i) {
        const QString where = QStringLiteral("offcut_base[%1]").arg(i + 1);
        if (!a[i].isObject()) {
            *error = jsonKeyError(where, QStringLiteral("ожидается объект."));
            return false;
        }
        const QJsonObject o = a[i].toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (!known.contains(it.key())) {
                *error = jsonKeyError(where + QLatin1Char('.') + it.key(),
                                      QStringLiteral("неизвестный ключ."));
                return false;
            }
        }
        OffcutBaseRow row;
        const QJsonValue articul = o.value(QStringLiteral("Add_Articul"));
        if (!articul.isUndefined() && !articul.isString()) {
            *error = jsonKeyError(where + QStringLiteral(".Add_Articul"),
                                  QStringLiteral("ожидается строка."));
            return false;
        }
        row.articul = articul.toString();
        if (!readRowInteger(o, where, "Add_ID", 0, std::numeric_limits<int>::max(), 0, row.id,
                            error) ||
            !readRowInteger(o, where, "Add_Height", 1, 32000, 0, row.height, error) ||
            !readRowInteger(o, where, "Add_Width", 1, 32000, 0, row.width, error) ||
            !readRowInteger(o, where, "Add_Count", 0, 32767, 0, row.count, error))
            return false;
        if (row.height < 1 || row.width < 1) {
            *error = jsonKeyError(where, QStringLiteral("укажите Add_Height и Add_Width."));
            return false;
        }
        rows.push_back(row);
    }
    return true;
}

QJsonObject patternJson(const ChosenPattern &c, const std::vector<DetailKind> &kinds)
{
    const Pattern &p = c.pattern;
    QJsonArray kindList;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        if (p.straight[i] + p.rotated[i] > 0)
            kindList.append(QJsonObject{{QStringLiteral("kind"), kinds[i].number},
                                        {QStringLiteral("straight"), qint64(p.straight[i])},
                                        {QStringLiteral("rotated"), qint64(p.rotated[i])}});
    }
    QJsonArray blanks;
    for (const PlacedBlank &b : p.path)
        blanks.append(QJsonObject{{QStringLiteral("kind"), b.kind},
                                  {QStringLiteral("variant"), b.variant},
                                  {QStringLiteral("rect"), rectJson(b.blank)}});
    QJsonArray offcuts;
    for (const Rect &r : p.offcuts)
        offcuts.append(rectJson(r));
    QJsonObject o{{QStringLiteral("number"), c.number},
                  {QStringLiteral("candidate"), c.candidate},
                  {QStringLiteral("source"), c.sheet.source},
                  {QStringLiteral("name"), c.sheet.name},
                  {QStringLiteral("height"), c.sheet.height},
                  {QStringLiteral("width"), c.sheet.width},
                  {QStringLiteral("repetitions"), p.repetitions},
                  {QStringLiteral("cuts"), p.cuts},
                  {QStringLiteral("cut_length"), qint64(p.cutLength)},
                  {QStringLiteral("trim_length"), qint64(p.trimLength)},
                  {QStringLiteral("band1_length"), qint64(p.band1Length)},
                  {QStringLiteral("band2_length"), qint64(p.band2Length)},
                  {QStringLiteral("detail_area"), double(p.detailArea)},
                  {QStringLiteral("waste_area"), double(p.wasteArea)},
                  {QStringLiteral("fill_ratio"), p.fillRatio},
                  {QStringLiteral("kinds"), kindList},
                  {QStringLiteral("blanks"), blanks},
                  {QStringLiteral("offcuts"), offcuts}};
    if (p.bounded)
        o.insert(QStringLiteral("bounded"), true);
    return o;
}

QJsonObject totalsJson(const CalculationRun &run)
{
    const RunTotals &t = run.totals();
    return {{QStringLiteral("sheets"), qint64(t.sheets)},
            {QStringLiteral("material_area"), double(t.materialArea)},
            {QStringLiteral("detail_area"), double(t.detailArea)},
            {QStringLiteral("waste_area"), double(t.wasteArea)},
            {QStringLiteral("offcut_area"), double(t.offcutArea)},
            {QStringLiteral("band1_length"), qint64(t.band1Length)},
            {QStringLiteral("band2_length"), qint64(t.band2Length)},
            {QStringLiteral("cut_length"), qint64(t.cutLength)},
            {QStringLiteral("trim_length"), qint64(t.trimLength)},
            {QStringLiteral("cut_count"), qint64(t.cutCount)},
            {QStringLiteral("trim_cut_count"), qint64(t.trimCutCount)},
            {QStringLiteral("strip_length"), double(t.stripLength)},
            {QStringLiteral("perimeter_sum"), double(t.perimeterSum)},
            {QStringLiteral("placed"), qint64(run.placed())}};
}

const char *refusalName(OrderCheck::Refusal r)
{
    switch (r) {
    case OrderCheck::Refusal::Sheet:
        return "sheet";
    case OrderCheck::Refusal::MaxRez:
        return "maxrez";
    case OrderCheck::Refusal::NoDetails:
        return "no_details";
    case OrderCheck::Refusal::MaxRezSheet:
        return "maxrez_sheet";
    case OrderCheck::Refusal::FillPercent:
        return "fill_percent";
    case OrderCheck::Refusal::None:
        break;
    }
    return "";
}

const char *stopName(RunStop s)
{
    switch (s) {
    case RunStop::Cancelled:
        return "cancelled";
    case RunStop::NoFit:
        return "no_fit";
    case RunStop::AreaLimit:
        return "area_limit";
    case RunStop::OutOfMemory:
        return "out_of_memory";
    case RunStop::Overflow:
        return "overflow";
    case RunStop::InternalError:
        return "internal_error";
    case RunStop::None:
        break;
    }
    return "";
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
        if (!readMethodOptions(args.value("--method"), options, &error)) {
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
        if (!orderFromJson(*json, order, &error) || !readMethod(root, options, &error) ||
            (root.contains(QStringLiteral("offcut_base")) &&
             !readOffcutBase(root.value(QStringLiteral("offcut_base")), base, &error))) {
            err << file << ": " << error << '\n';
            return Failure;
        }
    }
    if (order.Strip)
        order.ListHeight = -1;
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

    QJsonObject result{{QStringLiteral("refused"), QJsonValue()},
                       {QStringLiteral("texture_question"), false},
                       {QStringLiteral("complete"), false},
                       {QStringLiteral("stopped"), QJsonValue()},
                       {QStringLiteral("patterns"), QJsonArray()},
                       {QStringLiteral("obtained_offcuts"), QJsonArray()},
                       {QStringLiteral("totals"), QJsonValue()}};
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
    result[QStringLiteral("texture_question")] = check.textureQuestion;
    if (check.refused()) {
        result[QStringLiteral("refused")] = QJsonObject{
            {QStringLiteral("reason"), QLatin1String(refusalName(check.refusal))},
            {QStringLiteral("detail"), check.detail > 0 ? QJsonValue(check.detail) : QJsonValue()},
            {QStringLiteral("message"), check.message}};
        err << messageLines(check.message) << '\n';
        return emitResult(Refused);
    }

    const bool baseFromTables =
        options.CBUseOthodBase && !root.contains(QStringLiteral("offcut_base"));
    if ((baseFromTables || order.ZakazNo != -1) && !storage && !openStorage())
        return Failure;
    if (baseFromTables) {
        auto stored = storage->offcutBase(order.Matherial.trimmed());
        if (!stored)
            return Failure; // told with its cause
        base = std::move(stored.value());
    }

    JobSettings jobSettings{RunSettings::fromEnvironment(), std::move(base),
                            JobSettings::yieldFileOf(settings, order)};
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
    QJsonArray patterns;
    for (const ChosenPattern &c : run.patterns())
        patterns.append(patternJson(c, run.kinds()));
    QJsonArray obtained;
    const std::int32_t K = run.params().K;
    for (const auto &[r, count] : run.groupedOffcuts())
        obtained.append(QJsonArray{qint64(r.height() - 2 * K), qint64(r.width() - 2 * K), count});
    const QJsonValue stopped = outcome.end == JobEnd::Stopped
                                   ? QJsonValue(QLatin1String(stopName(outcome.stop)))
                                   : QJsonValue();
    result[QStringLiteral("complete")] = outcome.complete;
    result[QStringLiteral("stopped")] = stopped;
    result[QStringLiteral("patterns")] = patterns;
    result[QStringLiteral("obtained_offcuts")] = obtained;
    result[QStringLiteral("totals")] = totalsJson(run);
    if (const OptimizeFigures &f = run.optimizeFigures(); f.ran) {
        // A better plan: [seconds, sheets], with strip cutting [seconds, sheets, strip length].
        QJsonArray improvements;
        for (const auto &[seconds, plan] : f.improvements) {
            QJsonArray entry{seconds, qint64(plan.sheets)};
            if (plan.stripLength >= 0)
                entry.append(qint64(plan.stripLength));
            improvements.append(entry);
        }
        result[QStringLiteral("optimized")] = true;
        QJsonObject optimize{{QStringLiteral("start_sheets"), qint64(f.start.sheets)},
                             {QStringLiteral("sheets"), qint64(f.kept.sheets)},
                             {QStringLiteral("seed"), QString::number(f.seed)},
                             {QStringLiteral("restarts"), qint64(f.restarts)},
                             {QStringLiteral("nodes"), qint64(f.nodes)},
                             {QStringLiteral("seconds"), f.seconds},
                             {QStringLiteral("seconds_to_best"), f.secondsToBest},
                             {QStringLiteral("improvements"), improvements}};
        if (f.start.stripLength >= 0) {
            optimize[QStringLiteral("start_strip_length")] = qint64(f.start.stripLength);
            optimize[QStringLiteral("strip_length")] = qint64(f.kept.stripLength);
        }
        result[QStringLiteral("optimize")] = optimize;
    }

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

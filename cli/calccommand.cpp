#include "calccommand.h"

#include <atomic>
#include <csignal>

#include "clicommands.h"
#include "core/database.h"
#include "core/orderjson.h"
#include "core/orderstorage.h"
#include "core/prompt.h"
#include "engine/calculationrun.h"
#include "engine/checks.h"
#include "engine/mapfiles.h"
#include "engine/patternmap.h"
#include "engine/summarymap.h"
#include "settings/fileio.h"
#include "settings/paths.h"
#include "settings/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vedolan::cli {

namespace {

class QuietPrompt : public UserPrompt
{
public:
    explicit QuietPrompt(QTextStream &err) : m_err(err) {}
    Answer ask(const QString &, const QString &, Buttons) override { return Answer::No; }
    void tell(const QString &text, const QString &caption, Icon) override
    {
        m_err << caption << ": " << QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')) << '\n';
    }

private:
    QTextStream &m_err;
};

// Follows the run: draws the map of every chosen pattern when maps are asked for and reports
// progress on stderr when asked to.
class CalcObserver : public RunObserver
{
public:
    CalcObserver(MapContext context, bool drawMaps, QTextStream *progress)
        : m_context(std::move(context)), m_drawMaps(drawMaps), m_progress(progress)
    {
    }
    void patternChosen(const ChosenPattern &chosen) override
    {
        if (m_drawMaps)
            maps.push_back(drawPatternMap(m_context, chosen));
    }
    void progress(int patternNumber, int placed, int total, int candidate, int candidates) override
    {
        if (m_progress) {
            *m_progress << "Лист " << patternNumber << ": размещено деталей " << placed << " из " << total
                        << ", листов проверено " << candidate << " из " << candidates << '\n';
            m_progress->flush();
        }
    }
    std::vector<MapCanvas> maps;

private:
    MapContext m_context;
    bool m_drawMaps;
    QTextStream *m_progress;
};

// Ctrl-C asks the running calculation to stop; it ends like a cancelled run.
std::atomic<CalculationRun *> g_running{nullptr};

void interrupted(int)
{
    if (CalculationRun *run = g_running.load())
        run->cancel();
}

QJsonArray rectJson(const Rect &r)
{
    return {r.Left, r.Top, r.Right, r.Bottom};
}

// Reads the "method" of an order file; a bad value is refused naming its key.
bool readMethod(const QJsonObject &m, CuttingOptions &o, QString *error)
{
    const QList<std::pair<const char *, bool *>> flags = {
        {"large_first", &o.CheckBox1},  {"max_offcut", &o.CheckBox2},      {"add_first", &o.CBAddFirst},
        {"use_offcut_base", &o.CBUseOthodBase}, {"show_cut_length", &o.CheckBox5}, {"show_cut_count", &o.CheckBox4},
        {"show_perimeter", &o.CheckBox6}, {"show_signature", &o.CheckBox3}, {"show_texture", &o.CheckBox7}};
    for (const auto &[key, field] : flags) {
        const QJsonValue v = m.value(QLatin1String(key));
        if (v.isUndefined())
            continue;
        if (!v.isBool()) {
            *error = QStringLiteral("Ключ \"method.%1\": ожидается true или false.").arg(QLatin1String(key));
            return false;
        }
        *field = v.toBool();
    }
    const QJsonValue fill = m.value(QStringLiteral("fill_percent"));
    if (!fill.isUndefined()) {
        if (!fill.isDouble()) {
            *error = QStringLiteral("Ключ \"method.fill_percent\": ожидается число.");
            return false;
        }
        o.Edit1 = fill.toDouble();
    }
    struct Choice
    {
        const char *key;
        int *field;
        QStringList values;
        int offset;
    };
    const QList<Choice> choices = {
        {"map_size", &o.CBox_Size, {QStringLiteral("small"), QStringLiteral("large")}, 0},
        {"list_font", &o.CBox_DtlList, {QStringLiteral("small"), QStringLiteral("large")}, 0},
        {"show", &o.RG_Show, {QStringLiteral("number"), QStringLiteral("sizes"), QStringLiteral("article"), QStringLiteral("all")}, 0},
    };
    for (const Choice &c : choices) {
        const QJsonValue v = m.value(QLatin1String(c.key));
        if (v.isUndefined())
            continue;
        const qsizetype i = c.values.indexOf(v.toString());
        if (i < 0) {
            *error = QStringLiteral("Ключ \"method.%1\": ожидается одно из: %2.").arg(QLatin1String(c.key), c.values.join(QStringLiteral(", ")));
            return false;
        }
        *c.field = int(i) + c.offset;
    }
    const QJsonValue merge = m.value(QStringLiteral("merge_rule"));
    if (!merge.isUndefined()) {
        if (merge.toString() == QLatin1String("and") || merge.toString() == QLatin1String("or")) {
            o.RadioButton1 = merge.toString() == QLatin1String("and");
            o.RadioButton2 = !o.RadioButton1;
        } else {
            *error = QStringLiteral("Ключ \"method.merge_rule\": ожидается \"and\" или \"or\".");
            return false;
        }
    }
    return true;
}

bool readOffcutBase(const QJsonValue &v, std::vector<OffcutBaseRow> &rows, QString *error)
{
    if (!v.isArray()) {
        *error = QStringLiteral("Ключ \"offcut_base\": ожидается массив.");
        return false;
    }
    const QJsonArray a = v.toArray();
    for (qsizetype i = 0; i < a.size(); ++i) {
        const QJsonObject o = a[i].toObject();
        OffcutBaseRow row{o.value(QStringLiteral("Add_ID")).toInt(), o.value(QStringLiteral("Add_Height")).toInt(),
                          o.value(QStringLiteral("Add_Width")).toInt(), o.value(QStringLiteral("Add_Count")).toInt(),
                          o.value(QStringLiteral("Add_Articul")).toString()};
        if (!a[i].isObject() || row.height < 1 || row.width < 1 || row.height > 32000 || row.width > 32000
            || row.count < 0) {
            *error = QStringLiteral("Ключ \"offcut_base[%1]\": недопустимые размеры или количество.").arg(i + 1);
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
        blanks.append(QJsonObject{{QStringLiteral("kind"), b.kind}, {QStringLiteral("variant"), b.variant},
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
    case RunStop::None:
        break;
    }
    return "";
}


} // namespace

int calc(const QString &databaseFolder, QStringList args, QTextStream &out, QTextStream &err)
{
    auto option = [&args](const char *name) -> std::optional<QString> {
        const qsizetype i = args.indexOf(QLatin1String(name));
        if (i < 0 || i + 1 >= args.size())
            return std::nullopt;
        const QString value = args[i + 1];
        args.remove(i, 2);
        return value;
    };
    const std::optional<QString> jsonPath = option("--json");
    const std::optional<QString> reportPath = option("--report");
    const std::optional<QString> threads = option("--threads");
    const std::optional<QString> nodeBudget = option("--node-budget");
    const std::optional<QString> memoryMb = option("--memory-mb");
    const std::optional<QString> mapsFolder = option("--maps");
    const std::optional<QString> mapsText = option("--maps-text");
    const std::optional<QString> mapFormat = option("--format");
    const std::optional<QString> mapSize = option("--map-size");
    const std::optional<QString> listFont = option("--list-font");
    const std::optional<QString> show = option("--show");
    const bool stats = args.removeAll(QStringLiteral("--stats")) > 0;
    const bool showProgress = args.removeAll(QStringLiteral("--progress")) > 0;
    const QString file = args.value(0);
    if (file.isEmpty()) {
        err << "Укажите файл заказа JSON.\n";
        return Failure;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        err << "Не удалось прочитать файл \"" << file << "\": " << f.errorString() << '\n';
        return Failure;
    }
    const QByteArray json = f.readAll();

    SettingsStore settings;
    if (QFileInfo::exists(paths::settingsFile()))
        settings.load(paths::settingsFile());
    TZakaz order;
    order.applyNewOrderDefaults(settings, QString());
    QString error;
    CuttingOptions options;
    std::vector<OffcutBaseRow> base;
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    if (!orderFromJson(json, order, &error)
        || !readMethod(root.value(QStringLiteral("method")).toObject(), options, &error)
        || (root.contains(QStringLiteral("offcut_base"))
            && !readOffcutBase(root.value(QStringLiteral("offcut_base")), base, &error))) {
        err << file << ": " << error << '\n';
        return Failure;
    }
    if (order.Strip)
        order.ListHeight = -1;
    // Map options on the command line stand over those of the order file.
    {
        QJsonObject overrides;
        if (mapSize)
            overrides.insert(QStringLiteral("map_size"), *mapSize);
        if (listFont)
            overrides.insert(QStringLiteral("list_font"), *listFont);
        if (show)
            overrides.insert(QStringLiteral("show"), *show);
        if (!readMethod(overrides, options, &error)) {
            err << error.replace(QStringLiteral("method."), QStringLiteral("--")).replace(QLatin1Char('_'), QLatin1Char('-')) << '\n';
            return Failure;
        }
        if (mapFormat && *mapFormat != QLatin1String("bmp") && *mapFormat != QLatin1String("png")) {
            err << "Параметр --format: ожидается bmp или png.\n";
            return Failure;
        }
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

    const OrderCheck check = checkOrder(order);
    result[QStringLiteral("texture_question")] = check.textureQuestion;
    auto refuse = [&](const char *reason, int detail, const QString &message) {
        result[QStringLiteral("refused")] =
            QJsonObject{{QStringLiteral("reason"), QLatin1String(reason)},
                        {QStringLiteral("detail"), detail > 0 ? QJsonValue(detail) : QJsonValue()},
                        {QStringLiteral("message"), message}};
        err << QString(message).replace(QLatin1Char('\r'), QLatin1Char('\n')) << '\n';
        return emitResult(Refused);
    };
    if (check.refused())
        return refuse(refusalName(check.refusal), check.detail, check.message);
    const QStringList percentMessages = checkFillPercent(QString::number(options.Edit1, 'g', 15), nullptr);
    if (!percentMessages.isEmpty())
        return refuse("fill_percent", 0, percentMessages.join(QLatin1Char('\r')));

    std::optional<Database> db;
    std::optional<QuietPrompt> prompt;
    std::optional<OrderStorage> storage;
    const bool needsDatabase = (options.CBUseOthodBase && !root.contains(QStringLiteral("offcut_base")))
                               || order.ZakazNo != -1;
    if (needsDatabase) {
        prompt.emplace(err);
        db.emplace(databaseFolder);
        if (!db->OpenDatabase(*prompt))
            return Failure;
        storage.emplace(*db, settings, *prompt);
        if (options.CBUseOthodBase && !root.contains(QStringLiteral("offcut_base"))) {
            auto stored = storage->offcutBase(order.Matherial.trimmed());
            if (!stored)
                return Failure; // told with its cause
            base = std::move(stored.value());
        }
    }

    RunSettings runSettings = RunSettings::fromEnvironment();
    if (threads)
        runSettings.threads = threads->toInt();
    if (nodeBudget && nodeBudget->toLongLong() > 0)
        runSettings.nodeBudget = nodeBudget->toLongLong();
    if (memoryMb && memoryMb->toLongLong() > 0)
        runSettings.memoryBudget = memoryMb->toLongLong() << 20;
    CuttingReport report(ReportLocale::system());
    report.writeHeader(order);
    CalculationRun run(order, options, check.total, base, runSettings);
    const bool drawMaps = mapsFolder || mapsText;
    CalcObserver maps(MapContext{order, options, run.params(), run.kinds(), ReportLocale::system()}, drawMaps,
                      showProgress ? &err : nullptr);
    g_running.store(&run);
    const auto previous = std::signal(SIGINT, interrupted);
    const bool complete = run.run(report, &maps);
    std::signal(SIGINT, previous);
    g_running.store(nullptr);
    if (stats) {
        err << "nodes=" << run.nodesCreated() << " pool_peak_bytes=" << run.peakPoolBytes()
            << " node_bytes=" << run.nodeBytes() << " patterns=" << run.patterns().size() << '\n';
    }

    QJsonArray patterns;
    for (const ChosenPattern &c : run.patterns())
        patterns.append(patternJson(c, run.kinds()));
    QJsonArray obtained;
    const std::int32_t K = run.params().K;
    for (const auto &[r, count] : run.groupedOffcuts())
        obtained.append(QJsonArray{qint64(r.height() - 2 * K), qint64(r.width() - 2 * K), count});
    result[QStringLiteral("complete")] = complete;
    result[QStringLiteral("stopped")] = run.stop() == RunStop::None ? QJsonValue() : QJsonValue(QLatin1String(stopName(run.stop())));
    result[QStringLiteral("patterns")] = patterns;
    result[QStringLiteral("obtained_offcuts")] = obtained;
    result[QStringLiteral("totals")] = totalsJson(run);

    int code = complete ? Success : Failure;
    if (complete) {
        const RunTotals &t = run.totals();
        if (storage && order.ZakazNo != -1) {
            storage->writeStatistics(order.ZakazNo, order.Matherial.trimmed(),
                                     {t.materialArea / 1e6, t.detailArea / 1e6, t.offcutArea / 1e6, t.wasteArea / 1e6,
                                      t.perimeterSum / 500.0, t.cutLength / 1000.0, t.trimLength / 1000.0,
                                      t.band1Length / 1000.0, t.band2Length / 1000.0});
        }
        const bool strip = order.ListHeight == -1;
        const auto &save = strip ? setting::Import_KomandorSaveKPL : setting::Import_KomandorSaveKPV;
        const QString yieldFile = settings.text(strip ? setting::Import_KomandorFileKPL : setting::Import_KomandorFileKPV);
        QString writeError;
        if (settings.checked(save) && !yieldFile.isEmpty()
            && !writeFileAtomically(yieldFile, CuttingReport::yieldText(t.detailArea, t.wasteArea), &writeError)) {
            err << writeError << '\n';
            code = Failure;
        } else {
            run.buildLedger();
        }
    }
    // Titles and summary pages belong to a run that ended without a stop.
    if (drawMaps && run.stop() == RunStop::None) {
        titlePatternMaps(maps.maps);
        for (MapCanvas &page : drawSummaryPages(SummaryContext::from(order, options, run, ReportLocale::system())))
            maps.maps.push_back(std::move(page));
    }
    if (mapsText) {
        QJsonArray pages;
        for (const MapCanvas &page : maps.maps)
            pages.append(page.dump());
        QString writeError;
        if (!writeFileAtomically(*mapsText, QJsonDocument(QJsonObject{{QStringLiteral("pages"), pages}}).toJson(QJsonDocument::Indented),
                       &writeError)) {
            err << writeError << '\n';
            code = Failure;
        }
    }
    if (mapsFolder) {
        QString saveError;
        std::vector<const MapCanvas *> pages;
        for (const MapCanvas &page : maps.maps)
            pages.push_back(&page);
        QDir().mkpath(*mapsFolder);
        if (!saveMapsTo(*mapsFolder, order.Name, pages, mapFormat.value_or(QStringLiteral("bmp")), &saveError)) {
            err << saveError << '\n';
            code = Failure;
        }
    }
    if (reportPath) {
        QString saveError;
        if (!report.save(*reportPath, &saveError)) {
            err << saveError << '\n';
            code = Failure;
        }
    }
    const int emitted = emitResult(code);
    return emitted == Failure ? Failure : code;
}

} // namespace vedolan::cli

// The files of a calculation besides the order: the method and the offcut base an order file
// may carry, and the result the command line writes.
#include "calculationfiles.h"

#include "calculationjob.h"
#include "core/jsonfile.h"
#include "core/messages.h"
#include "cutsequence.h"
#include "settings/fileio.h"
#include "settings/settingsstore.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <limits>

namespace vedolan {

namespace {

// The keys of an offcut row: the column names of the offcut base.
namespace offcutkey {
// These names serve both directions: readOffcutBase accepts exactly these keys and offcutBaseJson
// writes them, so changing one here changes the file format read and written alike.
constexpr char id[] = "Add_ID";
constexpr char height[] = "Add_Height";
constexpr char width[] = "Add_Width";
constexpr char count[] = "Add_Count";
constexpr char articul[] = "Add_Articul";
} // namespace offcutkey

// Every rectangle in the result takes this one form, [Left, Top, Right, Bottom], so a reader of
// the result indexes them the same way everywhere.
QJsonArray rectJson(const Rect &r)
{
    return {r.Left, r.Top, r.Right, r.Bottom};
}

// An integer field of an offcut row within its range; absent takes `fallback`.
bool readRowInteger(const QJsonObject &row, const QString &where, const char *key, int min, int max,
                    int fallback, int &value, QString *error)
{
    // An absent key is not an error and takes the fallback unchecked; for height and width the
    // fallback 0 lies below their minimum 1, which is why readOffcutBase checks them again
    // afterwards.
    const QJsonValue v = row.value(QLatin1String(key));
    if (v.isUndefined()) {
        value = fallback;
        return true;
    }
    // A non-number turns into NaN, and the negated range test is written so that NaN fails it. The
    // floor test rejects fractions: with min 1 and max 32000, 32000.5 is in range but not whole
    // and is refused.
    const double d = v.toDouble(std::numeric_limits<double>::quiet_NaN());
    if (!v.isDouble() || !(d >= min && d <= max) || d != std::floor(d)) {
        *error = msg::jsonKeyError(
            where + QLatin1Char('.') + QLatin1String(key),
            QStringLiteral("ожидается целое число от %1 до %2.").arg(min).arg(max));
        return false;
    }
    // The conversion is exact here, because d is whole and lies within [min, max], which are ints.
    value = int(d);
    return true;
}

// Part leaves the switch and shares the final return, so Part and any value the switch does not
// name both come out as "part".
const char *pieceKindName(PieceKind k)
{
    switch (k) {
    case PieceKind::Blank:
        return "blank";
    case PieceKind::Offcut:
        return "offcut";
    case PieceKind::Waste:
        return "waste";
    case PieceKind::Part:
        break;
    }
    return "part";
}

// The saw's cuts of a pattern in the coordinates of its blanks; null when its blanks cannot be
// separated by guillotine cuts (a pattern of the engine always can).
QJsonValue cutSequenceJson(const CutSequence &s)
{
    // Only the cut list is nulled; patternJson still writes the sheet rectangle of the sequence
    // beside it.
    if (!s.separable)
        return QJsonValue();
    QJsonArray cuts;
    for (const SawCut &c : s.cuts) {
        QJsonArray kinds;
        QJsonArray blanks;
        for (int side = 0; side < 2; ++side) {
            kinds.append(QLatin1String(pieceKindName(c.kinds[side])));
            // A negative blank index on a side becomes null, so that side's piece is reported with
            // no blank.
            blanks.append(c.blanks[side] >= 0 ? QJsonValue(c.blanks[side]) : QJsonValue());
        }
        cuts.append(QJsonObject{
            {QStringLiteral("n"), c.number},
            {QStringLiteral("stage"), c.stage},
            {QStringLiteral("piece"), rectJson(c.piece)},
            {QStringLiteral("line"), rectJson(c.line())},
            {QStringLiteral("pieces"), QJsonArray{rectJson(c.pieces[0]), rectJson(c.pieces[1])}},
            {QStringLiteral("kind"),
             c.kind == CutKind::Trim ? QStringLiteral("trim") : QStringLiteral("cut")},
            {QStringLiteral("pieces_kind"), kinds},
            {QStringLiteral("pieces_blank"), blanks}});
    }
    return cuts;
}

// One entry of "patterns": the pattern's counts, lengths and areas, its placed blanks and offcuts,
// and the saw's cut sequence worked out anew from the run's parameters and the given cut order.
QJsonObject patternJson(const ChosenPattern &c, const CalculationRun &run, CutOrder order)
{
    const std::vector<DetailKind> &kinds = run.kinds();
    const Pattern &p = c.pattern;
    QJsonArray kindList;
    // The index i runs over run.kinds() and is used directly into p.straight and p.rotated, so
    // those vectors are read at the kind's position. Kinds this pattern places none of, straight
    // or rotated, are left out.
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
    // The key "bounded" appears only when it is true; a reader must take its absence as false.
    if (p.bounded)
        o.insert(QStringLiteral("bounded"), true);
    // The sequence is computed here rather than stored, so the same pattern yields different
    // "cut_sequence" lists under different cut orders.
    const CutSequence cuts = cutSequence(c, run.params(), order);
    o.insert(QStringLiteral("sheet_rect"), rectJson(cuts.sheet));
    o.insert(QStringLiteral("cut_sequence"), cutSequenceJson(cuts));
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

// None gives an empty name; refusedResultJson calls this only when the check refused, so the empty
// string does not reach the result through it.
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

// None gives an empty name; stopJson calls this only for a Stopped end.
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

} // namespace

// An absent "method" returns true with `o` untouched, so options set earlier (from a method file,
// say) survive an order that carries none.
bool readOrderMethod(const QJsonObject &root, CuttingOptions &o, QString *error)
{
    const QJsonValue method = root.value(QStringLiteral("method"));
    if (method.isUndefined())
        return true;
    if (!method.isObject()) {
        *error = msg::jsonKeyError(QStringLiteral("method"), msg::expectedObject());
        return false;
    }
    return CuttingOptions::fromJson(method.toObject(), o, error);
}

bool readMethodFile(const QString &file, CuttingOptions &options, QString *error)
{
    std::optional<QJsonObject> root = readJsonObjectFile(file, error);
    if (!root)
        return false;
    // A file without a "method" key is taken as a bare method object and wrapped, so both file
    // forms go through readOrderMethod. A bare method object that itself had a "method" key would
    // be read as an order file.
    if (!root->contains(QStringLiteral("method")))
        root = QJsonObject{{QStringLiteral("method"), *root}};
    // The inner error names only the key, so the file name is put in front of it.
    if (!readOrderMethod(*root, options, error)) {
        *error = file + QStringLiteral(": ") + *error;
        return false;
    }
    return true;
}

bool readOffcutBase(const QJsonValue &v, std::vector<OffcutBaseRow> &rows, QString *error)
{
    if (!v.isArray()) {
        *error =
            msg::jsonKeyError(QStringLiteral("offcut_base"), QStringLiteral("ожидается массив."));
        return false;
    }
    const QJsonArray a = v.toArray();
    // Any key outside this list refuses the whole row, so a misspelt column such as "Add_Widht" is
    // reported instead of being quietly dropped.
    const QStringList known = {QLatin1String(offcutkey::id), QLatin1String(offcutkey::height),
                               QLatin1String(offcutkey::width), QLatin1String(offcutkey::count),
                               QLatin1String(offcutkey::articul)};
    for (qsizetype i = 0; i < a.size(); ++i) {
        // Rows are named from 1 in messages: the first array element is "offcut_base[1]".
        const QString where = QStringLiteral("offcut_base[%1]").arg(i + 1);
        if (!a[i].isObject()) {
            *error = msg::jsonKeyError(where, msg::expectedObject());
            return false;
        }
        const QJsonObject o = a[i].toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (!known.contains(it.key())) {
                *error = msg::jsonKeyError(where + QLatin1Char('.') + it.key(), msg::unknownKey());
                return false;
            }
        }
        OffcutBaseRow row;
        const QJsonValue articul = o.value(QLatin1String(offcutkey::articul));
        // Articul may be missing, which gives an empty string through toString, but a present
        // non-string value is refused.
        if (!articul.isUndefined() && !articul.isString()) {
            *error = msg::jsonKeyError(where + QLatin1Char('.') + QLatin1String(offcutkey::articul),
                                       QStringLiteral("ожидается строка."));
            return false;
        }
        row.articul = articul.toString();
        // Ranges: id from 0 up, default 0; height and width 1 to 32000; count 0 to 32767, default
        // 0. The chain stops at the first refused field, which leaves its message in `error`.
        if (!readRowInteger(o, where, offcutkey::id, 0, std::numeric_limits<int>::max(), 0, row.id,
                            error) ||
            !readRowInteger(o, where, offcutkey::height, 1, 32000, 0, row.height, error) ||
            !readRowInteger(o, where, offcutkey::width, 1, 32000, 0, row.width, error) ||
            !readRowInteger(o, where, offcutkey::count, 0, 32767, 0, row.count, error))
            return false;
        // This catches a missing height or width, whose fallback 0 skipped the range test:
        // {"Add_Width": 500} reads height 0 and is refused here.
        if (row.height < 1 || row.width < 1) {
            *error = msg::jsonKeyError(where, QStringLiteral("укажите Add_Height и Add_Width."));
            return false;
        }
        // Rows are appended to whatever `rows` already holds. On a refusal the rows read before
        // the bad one stay appended.
        rows.push_back(row);
    }
    return true;
}

// Every key is written, including id 0, count 0 and an empty articul, in the column names
// readOffcutBase accepts.
QJsonArray offcutBaseJson(const std::vector<OffcutBaseRow> &rows)
{
    QJsonArray list;
    for (const OffcutBaseRow &r : rows)
        list.append(QJsonObject{{QLatin1String(offcutkey::id), r.id},
                                {QLatin1String(offcutkey::height), r.height},
                                {QLatin1String(offcutkey::width), r.width},
                                {QLatin1String(offcutkey::count), r.count},
                                {QLatin1String(offcutkey::articul), r.articul}});
    return list;
}

QJsonValue stopJson(const JobResult &result)
{
    // Only a Stopped end names its reason; a finished or refused job gets null.
    return result.end == JobEnd::Stopped ? QJsonValue(QLatin1String(stopName(result.stop)))
                                         : QJsonValue();
}

QJsonObject refusedResultJson(const OrderCheck &check)
{
    // Every key of the result is present from the start, null or empty, so a refused or unrun job
    // has the same shape as a full result. resultJson overwrites these after a run.
    QJsonObject result{{QStringLiteral("refused"), QJsonValue()},
                       {QStringLiteral("texture_question"), check.textureQuestion},
                       {QStringLiteral("complete"), false},
                       {QStringLiteral("stopped"), QJsonValue()},
                       {QStringLiteral("patterns"), QJsonArray()},
                       {QStringLiteral("obtained_offcuts"), QJsonArray()},
                       {QStringLiteral("totals"), QJsonValue()}};
    if (check.refused()) {
        result[QStringLiteral("refused")] = QJsonObject{
            {QStringLiteral("reason"), QLatin1String(refusalName(check.refusal))},
            {QStringLiteral("detail"), check.detail > 0 ? QJsonValue(check.detail) : QJsonValue()},
            {QStringLiteral("message"), check.message}};
    }
    return result;
}

QJsonObject resultJson(const CalculationJob &job)
{
    const JobResult &outcome = job.result();
    QJsonObject result = refusedResultJson(outcome.check);
    const CalculationRun *calculation = job.calculation();
    // Without a run (the checks refused), the skeleton with its refusal is the whole result.
    if (!calculation)
        return result;
    const CalculationRun &run = *calculation;
    QJsonArray patterns;
    for (const ChosenPattern &c : run.patterns())
        patterns.append(patternJson(c, run, job.options().cutOrder()));
    QJsonArray obtained;
    // Each obtained offcut loses 2 * K from each dimension: with K = 4, a rectangle 508 x 308 is
    // written as 500 x 300.
    const std::int32_t K = run.params().K;
    for (const auto &[r, count] : run.groupedOffcuts())
        obtained.append(QJsonArray{qint64(r.height() - 2 * K), qint64(r.width() - 2 * K), count});
    result[QStringLiteral("complete")] = outcome.complete;
    result[QStringLiteral("stopped")] = stopJson(outcome);
    result[QStringLiteral("patterns")] = patterns;
    result[QStringLiteral("obtained_offcuts")] = obtained;
    result[QStringLiteral("totals")] = totalsJson(run);
    // The "optimized" flag and the "optimize" object appear only when that search ran; otherwise
    // both keys are missing, not false.
    if (const OptimizeFigures &f = run.optimizeFigures(); f.ran) {
        // A better plan: [seconds, sheets], with strip cutting [seconds, sheets, strip length].
        QJsonArray improvements;
        for (const auto &[seconds, plan] : f.improvements) {
            QJsonArray entry{seconds, qint64(plan.sheets)};
            // A negative strip length marks a plan without strip cutting, whose entry keeps two
            // elements.
            if (plan.stripLength >= 0)
                entry.append(qint64(plan.stripLength));
            improvements.append(entry);
        }
        result[QStringLiteral("optimized")] = true;
        // The seed goes out as text, as QJsonValue keeps numbers as doubles, which lose the low
        // digits of a large integer.
        QJsonObject optimize{{QStringLiteral("start_sheets"), qint64(f.start.sheets)},
                             {QStringLiteral("sheets"), qint64(f.kept.sheets)},
                             {QStringLiteral("seed"), QString::number(f.seed)},
                             {QStringLiteral("restarts"), qint64(f.restarts)},
                             {QStringLiteral("nodes"), qint64(f.nodes)},
                             {QStringLiteral("seconds"), f.seconds},
                             {QStringLiteral("seconds_to_best"), f.secondsToBest},
                             {QStringLiteral("improvements"), improvements}};
        // A negative lower bound means none is known, and the key is omitted.
        if (f.kept.lowerBound >= 0)
            optimize[QStringLiteral("lower_bound")] = qint64(f.kept.lowerBound);
        // Both strip lengths are written only when the starting plan has one.
        if (f.start.stripLength >= 0) {
            optimize[QStringLiteral("start_strip_length")] = qint64(f.start.stripLength);
            optimize[QStringLiteral("strip_length")] = qint64(f.kept.stripLength);
        }
        result[QStringLiteral("optimize")] = optimize;
    }
    return result;
}

std::optional<std::vector<ObtainedOffcut>> readObtainedOffcuts(const QString &file, QString *error)
{
    // A file that is not valid JSON parses to an empty object, so it ends in the same "no
    // obtained_offcuts list" refusal as a result without the key.
    const std::optional<QByteArray> json = readWholeFile(file, error);
    if (!json)
        return std::nullopt;
    const QJsonValue list =
        QJsonDocument::fromJson(*json).object().value(QStringLiteral("obtained_offcuts"));
    if (!list.isArray()) {
        *error = file + QStringLiteral(": нет списка obtained_offcuts результата раскроя.");
        return std::nullopt;
    }
    std::vector<ObtainedOffcut> offcuts;
    for (const QJsonValue &v : list.toArray()) {
        const QJsonArray a = v.toArray();
        // A field is accepted only as a whole number from 0 to 32000 * 32000; anything else, a
        // string or a missing element included, gives -1. The upper limit stays below INT_MAX, so
        // int(d) cannot overflow.
        const auto whole = [&](int i) {
            const double d = a.at(i).toDouble(-1);
            return d >= 0 && d <= 32000 * 32000.0 && d == std::floor(d) ? int(d) : -1;
        };
        // The size test comes first, so whole() only reads existing elements; a non-array entry
        // turns into an empty array and fails it. Length and width must be at least 1, count at
        // least 0; the index in the message is zero-based, since it counts the entries already
        // taken.
        if (a.size() != 3 || whole(0) < 1 || whole(1) < 1 || whole(2) < 0) {
            *error = file + QStringLiteral(": obtained_offcuts[%1]: ожидаются длина, ширина и "
                                           "количество — целые числа.")
                                .arg(offcuts.size());
            return std::nullopt;
        }
        offcuts.push_back({whole(0), whole(1), whole(2)});
    }
    return offcuts;
}

QString yieldFileOf(const SettingsStore &settings, const TZakaz &order)
{
    // Strip cutting picks the KPL pair of settings, any other order the KPV pair; each has its own
    // switch and file name.
    const bool strip = order.stripCutting();
    if (!settings.checked(strip ? setting::Import_KomandorSaveKPL
                                : setting::Import_KomandorSaveKPV))
        return {};
    return settings.text(strip ? setting::Import_KomandorFileKPL : setting::Import_KomandorFileKPV);
}

RecordWriter runRecords(StatisticsWriter statistics, QString yieldFile)
{
    // Both values are moved into the returned writer, which owns them for as long as it is kept.
    return [statistics = std::move(statistics),
            yieldFile = std::move(yieldFile)](const CalculationJob &job) -> std::optional<QString> {
        const TZakaz &order = job.order();
        const RunTotals &t = job.calculation()->totals();
        // The row is written only with a writer and a stored order, ZakazNo other than -1. A
        // refused row returns an empty message, since the writer reported it, and the yield file
        // is then not written.
        if (statistics && order.ZakazNo != -1 &&
            !statistics(order.ZakazNo, order.Matherial.trimmed(), CalculationJob::statisticsRow(t)))
            return QString(); // told by the writer
        QString error;
        // The yield file is replaced as a whole or not at all; its error is passed up as the
        // message.
        if (!yieldFile.isEmpty() &&
            !writeFileAtomically(yieldFile, CuttingReport::yieldText(t.detailArea, t.wasteArea),
                                 &error))
            return error;
        // No value means every record was written.
        return std::nullopt;
    };
}

RunOutputs runOutputs(const JobResult &result)
{
    // A finished run writes with no message; anything else keeps the earlier outputs and passes on
    // the result's message and whether the user cancelled.
    if (result.finished())
        return {true, {}, false};
    return {false, result.message, result.stop == RunStop::Cancelled};
}

std::vector<OffcutPiece> usedBaseOffcuts(const CalculationJob &job)
{
    std::vector<OffcutPiece> pieces;
    const CalculationRun *run = job.calculation();
    if (!run)
        return pieces;
    // Only candidates that were cut at least once and come from the base, source 1 or more, are
    // looked up. Each is matched by id to the first base row with that id; a candidate with no
    // matching row is skipped.
    for (const SheetCandidate &c : run->candidates()) {
        if (c.used <= 0 || c.source < 1)
            continue;
        for (const OffcutBaseRow &row : job.settings().offcutBase) {
            if (row.id == c.source) {
                // The piece count is the number of sheets cut from that candidate, not the row's
                // stock count.
                pieces.push_back({row.articul, row.height, row.width, int(c.used)});
                break;
            }
        }
    }
    return pieces;
}

QString offcutsTakenMessage()
{
    return QStringLiteral("Деловые остатки, которые использует раскрой, зарезервированы для "
                          "других заказов, пока шел расчет. Раскрой не завершен; рассчитайте "
                          "заказ еще раз.");
}

std::unique_ptr<CalculationJob>
calculateReserving(const TZakaz &order, const CuttingOptions &options, JobSettings settings,
                   const BaseReservation &base, const RecordWriter &records, const JobRunner &run)
{
    std::unique_ptr<CalculationJob> job;
    // With a base to read, up to kReserveRounds rounds run; without one, exactly one.
    for (int round = 0; round < (base.freeBase ? kReserveRounds : 1); ++round) {
        if (base.freeBase) {
            // A base that cannot be read ends the call with no job at all, even after earlier
            // rounds.
            std::optional<std::vector<OffcutBaseRow>> rows = base.freeBase();
            if (!rows)
                return nullptr;
            settings.offcutBase = std::move(*rows);
        }
        // Each round builds a new job on the base just read; the previous round's job is dropped.
        // A job its checks refused is returned at once without running.
        job = std::make_unique<CalculationJob>(order, options, settings);
        if (job->result().end == JobEnd::Refused)
            return job;
        bool taken = false;
        // The reservation comes before the caller's records, which run only when it succeeds.
        // `taken` is set from inside this writer, so `run` has to call it before returning for the
        // test below to see it.
        const RecordWriter reserving = [&](const CalculationJob &j) -> std::optional<QString> {
            if (base.reserve) {
                const std::optional<ReserveEnd> end = base.reserve(usedBaseOffcuts(j));
                // An empty message stops the records because the reserver has already reported its
                // failure; `taken` stays false, so no further round follows.
                if (!end)
                    return QString(); // told by the reserver
                // Another order reserved some of these offcuts first: the caller's records are not
                // written, and the loop reads the free base again.
                if (*end == ReserveEnd::Taken) {
                    taken = true;
                    return offcutsTakenMessage();
                }
            }
            return records ? records(j) : std::nullopt;
        };
        run(*job, reserving);
        // After the last round the job is returned even if its offcuts were taken, carrying
        // offcutsTakenMessage as its record error.
        if (!taken)
            break;
    }
    return job;
}

} // namespace vedolan

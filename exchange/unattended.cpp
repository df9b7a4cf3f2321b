/*
 * Runs an import or export with no one at the screen and reports the outcome as a JSON object.
 * importFile and importSheetFile build an ImportEnv whose chooser is a ChoiceScript answering
 * dialogs from preset picks, and whose new-order step applies defaults and always agrees. They
 * then hand the outcome, the recorded dialogs and the order to importResult, which moves the
 * details into the UnattendedRun. exportOrderFile reads an order JSON, or the "order" member of an
 * import result, through exportedOrder, writes the detail list and reports ok or error through
 * exportResult.
 */
#include "unattended.h"

#include "core/messages.h"
#include "core/orderjson.h"
#include "settings/fileio.h"
#include "settings/settingsstore.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <optional>

namespace vedolan {

namespace {

// Answers the choice dialogs from a list in order and records each dialog shown.
class ChoiceScript : public ImportChooser
{
public:
    explicit ChoiceScript(QStringList picks) : m_picks(std::move(picks)) {}

    std::optional<QString> chooseImportEntry(const QString &prompt, const QStringList &entries,
                                             ChoiceButton button) override
    {
        // Every dialog is recorded, including those that get no answer, so the result shows where
        // the picks ran out.
        m_dialogs.append(QJsonObject{
            {QStringLiteral("prompt"), prompt},
            {QStringLiteral("entries"), QJsonArray::fromStringList(entries)},
            {QStringLiteral("buttons"),
             button == ChoiceButton::Next ? QStringLiteral("next") : QStringLiteral("ok")}});
        if (m_picks.isEmpty())
            return std::nullopt;
        const QString pick = m_picks.takeFirst();
        // A dialog with no entries still uses up a pick and answers empty text, whatever the pick
        // was.
        if (entries.isEmpty())
            return QString();
        if (!entries.contains(pick)) {
            // Only the latest unknown pick is kept; importFile turns it into an error outcome
            // naming it.
            m_unknown = pick;
            return std::nullopt;
        }
        return pick;
    }

    const QJsonArray &dialogs() const { return m_dialogs; }
    // A pick that named no entry of its dialog.
    const std::optional<QString> &unknownPick() const { return m_unknown; }

private:
    QStringList m_picks;
    QJsonArray m_dialogs;
    std::optional<QString> m_unknown;
};

// The order as the import result shows it.
QJsonObject importedOrderJson(const TZakaz &order)
{
    QJsonObject o = orderToJson(order);
    // These keys are removed from the order's JSON before it goes into the result, and the source
    // file is added.
    for (const char *unused : {"MTemplate", "Oper", "AddB1", "AddB2", "DopuskLine2"})
        o.remove(QLatin1String(unused));
    o.insert(QStringLiteral("SourceFile"), order.SourceFile);
    return o;
}

QJsonValue textOrNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// The order to export: a missing or mistyped field is empty, 0 or false.
TZakaz exportedOrder(const QJsonObject &o)
{
    TZakaz z;
    auto text = [](const QJsonObject &obj, const char *key) {
        return obj.value(QLatin1String(key)).toString();
    };
    auto whole = [](const QJsonObject &obj, const char *key, int fallback = 0) {
        // A missing or non-numeric value gives the fallback, as does one outside the 32-bit range.
        // A fraction is cut off, so 12.7 gives 12.
        const double v = obj.value(QLatin1String(key)).toDouble(fallback);
        return v >= INT32_MIN && v <= INT32_MAX ? qint32(v) : fallback;
    };
    auto flag = [](const QJsonObject &obj, const char *key) {
        return obj.value(QLatin1String(key)).toBool();
    };
    z.Name = text(o, "Name");
    z.Number = text(o, "Number");
    // A date not in ISO form gives an invalid QDate.
    z.Date = QDate::fromString(text(o, "Date"), Qt::ISODate);
    z.Matherial = text(o, "Matherial");
    z.ListArticul = text(o, "ListArticul");
    z.Border = text(o, "Border");
    z.Border2 = text(o, "Border2");
    // The kit count defaults to 1 rather than 0.
    z.ComplNum = whole(o, "ComplNum", 1);
    for (const QJsonValue &v : o.value(QLatin1String("Details")).toArray()) {
        const QJsonObject d = v.toObject();
        TDetailInfo detail;
        detail.Name = text(d, "Name");
        detail.Articul = text(d, "Articul");
        detail.Height = whole(d, "Height");
        detail.Width = whole(d, "Width");
        // The count is clamped into the 16-bit range, so 40000 becomes 32767.
        detail.Number = std::int16_t(std::clamp(whole(d, "Number"), -32768, 32767));
        detail.Texture = whole(d, "Texture") != 0 ? 1 : 0;
        detail.BTop = flag(d, "BTop");
        detail.BLeft = flag(d, "BLeft");
        detail.BRight = flag(d, "BRight");
        detail.BBottom = flag(d, "BBottom");
        detail.BTop2 = flag(d, "BTop2");
        detail.BLeft2 = flag(d, "BLeft2");
        detail.BRight2 = flag(d, "BRight2");
        detail.BBottom2 = flag(d, "BBottom2");
        z.Details.push_back(detail);
    }
    return z;
}

// The order of an order file or of an import result; a file that cannot be read, or is no JSON
// object, is refused naming it.
std::optional<TZakaz> readOrderToExport(const QString &file, QString *error)
{
    const std::optional<QByteArray> json = readWholeFile(file, error);
    if (!json)
        return std::nullopt;
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(*json, &parseError);
    if (!doc.isObject()) {
        *error = QStringLiteral("Файл \"%1\" не является заказом в JSON: %2")
                     .arg(file, parseError.errorString());
        return std::nullopt;
    }
    QJsonObject o = doc.object();
    // An import result holds the order under "order"; an order file is the order object itself.
    if (o.value(QLatin1String("order")).isObject())
        o = o.value(QLatin1String("order")).toObject();
    return exportedOrder(o);
}

UnattendedRun exportResult(const QString &message, const QString &caption)
{
    // An empty message means success; the second member marks the run as failed.
    return {QJsonObject{
                {QStringLiteral("result"),
                 message.isEmpty() ? QStringLiteral("ok") : QStringLiteral("error")},
                {QStringLiteral("message"), textOrNull(message)},
                {QStringLiteral("caption"), textOrNull(caption)},
            },
            !message.isEmpty()};
}

// The object that reports an import; the order's details move to the run.
UnattendedRun importResult(const ImportOutcome &outcome, const QJsonArray &dialogs, TZakaz &order)
{
    // Indexed by the outcome's result value, in the order ok, cancelled, error.
    static const char *results[] = {"ok", "cancelled", "error"};
    // Taking the details out leaves order.Details empty, so importedOrderJson below carries none;
    // they travel in the run instead.
    std::vector<TDetailInfo> details = std::exchange(order.Details, {});
    return {QJsonObject{
                {QStringLiteral("result"), QLatin1String(results[int(outcome.result)])},
                {QStringLiteral("message"), textOrNull(outcome.message)},
                {QStringLiteral("caption"), textOrNull(outcome.caption)},
                {QStringLiteral("dialogs"), dialogs},
                {QStringLiteral("template"), outcome.applyTemplate},
                {QStringLiteral("order"), importedOrderJson(order)},
            },
            outcome.result == ImportOutcome::Result::Error, std::move(details)};
}

} // namespace

UnattendedRun importFile(ImportFormat format, const QString &file, SettingsStore settings,
                         QStringList picks)
{
    // The formatted and Komandor importers read their input path from settings, so the file is
    // written into the settings this run uses.
    if (format == ImportFormat::Formatted)
        settings.setText(setting::Import_FormatTextFile, file);
    if (format == ImportFormat::Komandor)
        settings.setText(setting::Import_KomandorFile, file);

    ChoiceScript script(std::move(picks));
    // New-order requests always reset to the defaults and agree, so nothing here cancels a new
    // order.
    ImportEnv env{settings, script, [&settings](TZakaz &order) {
                      order.applyNewOrderDefaults(settings, QString());
                      return true;
                  }};
    TZakaz order;
    // Defaults are also applied up front, so the order starts from them even for an importer that
    // never asks for a new order.
    order.applyNewOrderDefaults(settings, QString());
    ImportOutcome outcome = runImport(format, file, order, env);
    // An unknown pick replaces whatever outcome the importer returned.
    if (script.unknownPick()) {
        outcome = {
            ImportOutcome::Result::Error,
            QStringLiteral("Вариант \"%1\" не найден в списке диалога.").arg(*script.unknownPick()),
            msg::importParametersCaption()};
    }
    return importResult(outcome, script.dialogs(), order);
}

UnattendedRun importSheetFile(const QString &file, const SheetImportOptions &options,
                              const SettingsStore &settings)
{
    // With no picks, any dialog the sheet import opens gets no answer but is still recorded.
    ChoiceScript none({});
    ImportEnv env{settings, none, [&settings](TZakaz &order) {
                      order.applyNewOrderDefaults(settings, QString());
                      return true;
                  }};
    TZakaz order;
    order.applyNewOrderDefaults(settings, QString());
    std::vector<SkippedRow> skipped;
    const ImportOutcome outcome = runSheetImport(file, options, order, env, &skipped);
    UnattendedRun run = importResult(outcome, none.dialogs(), order);
    QJsonArray rows;
    for (const SkippedRow &s : skipped)
        rows.append(
            QJsonObject{{QStringLiteral("row"), s.row}, {QStringLiteral("reason"), s.reason}});
    // Each row the sheet import skipped is listed with its row and reason.
    run.result.insert(QStringLiteral("skipped"), rows);
    return run;
}

UnattendedRun exportOrderFile(DetailListLayout layout, const QString &orderFile,
                              const QString &target)
{
    QString error;
    const std::optional<TZakaz> order = readOrderToExport(orderFile, &error);
    if (!order)
        return exportResult(error, msg::readErrorCaption());
    // An order without details is refused before any file is written.
    if (order->Details.empty())
        return exportResult(noDetailsToSaveMessage(), noDetailsToSaveCaption());
    if (!saveDetailList(*order, layout, target, &error))
        return exportResult(error, QStringLiteral("Ошибка записи файла"));
    return exportResult({}, {});
}

} // namespace vedolan

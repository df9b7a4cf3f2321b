#include "importcommand.h"

#include "clicommands.h"

#include "core/orderjson.h"
#include "exchange/detaillistexport.h"
#include "exchange/importframe.h"
#include "settings/fileio.h"
#include "settings/settingsstore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>

namespace vedolan::cli {

namespace {

constexpr int kUsageError = 2;

const char *kImportUsage =
    "Использование: vedolan-cli import ФОРМАТ ФАЙЛ [--choose ТЕКСТ]... "
    "[--set ИМЯ=ЗНАЧЕНИЕ]...\n"
    "ФОРМАТ: text, formatted, komandor, bazis, bcad, solid, kmr, dkm, batch\n";
const char *kExportUsage = "Использование: vedolan-cli export tab|komandor ЗАКАЗ.json ФАЙЛ\n";

const std::map<QString, ImportFormat> &formats()
{
    static const std::map<QString, ImportFormat> names = {
        {QStringLiteral("text"), ImportFormat::Text},
        {QStringLiteral("formatted"), ImportFormat::Formatted},
        {QStringLiteral("komandor"), ImportFormat::Komandor},
        {QStringLiteral("bazis"), ImportFormat::Bazis},
        {QStringLiteral("bcad"), ImportFormat::Bcad},
        {QStringLiteral("solid"), ImportFormat::Solid},
        {QStringLiteral("kmr"), ImportFormat::Kmr},
        {QStringLiteral("dkm"), ImportFormat::Dkm},
        {QStringLiteral("batch"), ImportFormat::Batch},
    };
    return names;
}

int usage(QTextStream &err, const QString &problem, const char *text)
{
    err << problem << '\n' << text;
    return kUsageError;
}

// The setting of this name, with or without its property suffix ("Dtl_Texture",
// "Dtl_Texture_Checked").
const SettingDef *settingNamed(const QString &name)
{
    for (const SettingDef *def : setting::all) {
        if (name == QLatin1String(def->name) || name == def->key())
            return def;
    }
    return nullptr;
}

// Answers the choice dialogs from the --choose list and records each dialog shown.
class ChoiceScript : public ImportChooser
{
public:
    explicit ChoiceScript(QStringList picks) : m_picks(std::move(picks)) {}

    std::optional<QString> chooseImportEntry(const QString &prompt, const QStringList &entries,
                                             ChoiceButton button) override
    {
        m_dialogs.append(QJsonObject{
            {QStringLiteral("prompt"), prompt},
            {QStringLiteral("entries"), QJsonArray::fromStringList(entries)},
            {QStringLiteral("buttons"),
             button == ChoiceButton::Next ? QStringLiteral("next") : QStringLiteral("ok")}});
        if (m_picks.isEmpty())
            return std::nullopt;
        const QString pick = m_picks.takeFirst();
        if (entries.isEmpty())
            return QString();
        if (!entries.contains(pick)) {
            m_unknown = pick;
            return std::nullopt;
        }
        return pick;
    }

    const QJsonArray &dialogs() const { return m_dialogs; }
    // A --choose that named no entry of its dialog.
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
    for (const char *unused : {"MTemplate", "Oper", "AddB1", "AddB2", "DopuskLine2"})
        o.remove(QLatin1String(unused));
    o.insert(QStringLiteral("SourceFile"), order.SourceFile);
    return o;
}

QJsonValue textOrNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

void print(QTextStream &out, const QJsonObject &result)
{
    out << QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact)) << '\n';
}

// Lenient reading of an order to export: a missing or mistyped field is empty, 0 or false.
TZakaz exportedOrder(const QJsonObject &o)
{
    TZakaz z;
    auto text = [](const QJsonObject &obj, const char *key) {
        return obj.value(QLatin1String(key)).toString();
    };
    auto whole = [](const QJsonObject &obj, const char *key, int fallback = 0) {
        const double v = obj.value(QLatin1String(key)).toDouble(fallback);
        return v >= INT32_MIN && v <= INT32_MAX ? qint32(v) : fallback;
    };
    auto flag = [](const QJsonObject &obj, const char *key) {
        return obj.value(QLatin1String(key)).toBool();
    };
    z.Name = text(o, "Name");
    z.Number = text(o, "Number");
    z.Date = QDate::fromString(text(o, "Date"), Qt::ISODate);
    z.Matherial = text(o, "Matherial");
    z.ListArticul = text(o, "ListArticul");
    z.Border = text(o, "Border");
    z.Border2 = text(o, "Border2");
    z.ComplNum = whole(o, "ComplNum", 1);
    for (const QJsonValue &v : o.value(QLatin1String("Details")).toArray()) {
        const QJsonObject d = v.toObject();
        TDetailInfo detail;
        detail.Name = text(d, "Name");
        detail.Articul = text(d, "Articul");
        detail.Height = whole(d, "Height");
        detail.Width = whole(d, "Width");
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

} // namespace

int importCommand(const QStringList &args, QTextStream &out, QTextStream &err)
{
    QStringList positional, picks;
    SettingsStore settings;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--help")) {
            out << kImportUsage;
            return Success;
        }
        if (a != QLatin1String("--choose") && a != QLatin1String("--set")) {
            if (a.startsWith(QLatin1String("--")))
                return usage(err, QStringLiteral("Неизвестный параметр: ") + a, kImportUsage);
            positional.append(a);
            continue;
        }
        if (i + 1 >= args.size())
            return usage(err, QStringLiteral("Не указано значение параметра ") + a, kImportUsage);
        const QString value = args[++i];
        if (a == QLatin1String("--choose")) {
            picks.append(value);
            continue;
        }
        const qsizetype eq = value.indexOf(u'=');
        const SettingDef *def = eq > 0 ? settingNamed(value.left(eq)) : nullptr;
        if (!def)
            return usage(err, QStringLiteral("Неизвестная настройка: ") + value, kImportUsage);
        settings.setText(*def, value.mid(eq + 1));
    }
    if (positional.size() != 2)
        return usage(err, QStringLiteral("Укажите формат и файл."), kImportUsage);
    const auto format = formats().find(positional[0]);
    if (format == formats().end())
        return usage(err, QStringLiteral("Неизвестный формат: ") + positional[0], kImportUsage);
    const QString file = positional[1];
    // The formats of a configured file take it from the settings; an empty one is not set.
    if (format->second == ImportFormat::Formatted)
        settings.setText(setting::Import_FormatTextFile, file);
    if (format->second == ImportFormat::Komandor)
        settings.setText(setting::Import_KomandorFile, file);

    ChoiceScript script(picks);
    ImportEnv env{settings, script, [&settings](TZakaz &order) {
                      order.applyNewOrderDefaults(settings, QString());
                      return true;
                  }};
    TZakaz order;
    order.applyNewOrderDefaults(settings, QString());
    ImportOutcome outcome = runImport(format->second, file, order, env);
    if (script.unknownPick()) {
        outcome = {
            ImportOutcome::Result::Error,
            QStringLiteral("Вариант \"%1\" не найден в списке диалога.").arg(*script.unknownPick()),
            QStringLiteral("Параметры импорта")};
    }
    static const char *results[] = {"ok", "cancelled", "error"};
    print(out, QJsonObject{
                   {QStringLiteral("result"), QLatin1String(results[int(outcome.result)])},
                   {QStringLiteral("message"), textOrNull(outcome.message)},
                   {QStringLiteral("caption"), textOrNull(outcome.caption)},
                   {QStringLiteral("dialogs"), script.dialogs()},
                   {QStringLiteral("template"), outcome.applyTemplate},
                   {QStringLiteral("order"), importedOrderJson(order)},
               });
    // The result is printed either way; a failed import is still a failure of the command.
    return outcome.result == ImportOutcome::Result::Error ? Failure : Success;
}

int exportCommand(const QStringList &args, QTextStream &out, QTextStream &err)
{
    if (args.contains(QLatin1String("--help"))) {
        out << kExportUsage;
        return Success;
    }
    if (args.size() != 3 || std::any_of(args.begin(), args.end(), [](const QString &a) {
            return a.startsWith(QLatin1String("--"));
        }))
        return usage(err, QStringLiteral("Укажите формат, файл заказа и выходной файл."),
                     kExportUsage);
    DetailListLayout layout;
    if (args[0] == QLatin1String("tab"))
        layout = DetailListLayout::Tab;
    else if (args[0] == QLatin1String("komandor"))
        layout = DetailListLayout::Komandor;
    else
        return usage(err, QStringLiteral("Неизвестный формат: ") + args[0], kExportUsage);

    auto result = [&out](const QString &message, const QString &caption) {
        print(out, QJsonObject{
                       {QStringLiteral("result"),
                        message.isEmpty() ? QStringLiteral("ok") : QStringLiteral("error")},
                       {QStringLiteral("message"), textOrNull(message)},
                       {QStringLiteral("caption"), textOrNull(caption)},
                   });
        return message.isEmpty() ? Success : Failure;
    };
    QString error;
    const std::optional<QByteArray> json = readWholeFile(args[1], &error);
    if (!json)
        return result(error, QStringLiteral("Ошибка чтения файла"));
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(*json, &parseError);
    if (!doc.isObject())
        return result(QStringLiteral("Файл \"%1\" не является заказом в JSON: %2")
                          .arg(args[1], parseError.errorString()),
                      QStringLiteral("Ошибка чтения файла"));
    QJsonObject o = doc.object();
    if (o.value(QLatin1String("order")).isObject())
        o = o.value(QLatin1String("order")).toObject();
    const TZakaz order = exportedOrder(o);
    if (order.Details.empty())
        return result(noDetailsToSaveMessage(), noDetailsToSaveCaption());
    if (!saveDetailList(order, layout, args[2], &error))
        return result(error, QStringLiteral("Ошибка записи файла"));
    return result({}, {});
}

} // namespace vedolan::cli

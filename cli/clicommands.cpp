/*
 * Parses the full command line and runs one command: run takes a leading --db or --help, hands the
 * import, export and document verbs to their own parsers, and looks the rest up by their first one
 * or two words in a table joined by the reference and maintenance verbs. The matched verb's
 * options are parsed with --db added, the database location is chosen, a half-done restore is
 * settled, and the handler gets a Context. The handlers here report database status, upgrade and
 * copy databases, and list, export and import stored orders, returning Success, Failure or Refused
 * as exit codes.
 */
#include "clicommands.h"
#include "cliprompt.h"

#include "calccommand.h"
#include "documentcommands.h"
#include "importcommand.h"
#include "maintenancecommands.h"
#include "options.h"
#include "paradoxcommand.h"
#include "referencecommands.h"

#include "core/database.h"
#include "core/dbcopy.h"
#include "core/location.h"
#include "core/messages.h"
#include "core/orderjson.h"
#include "core/orderstorage.h"
#include "core/prompt.h"
#include "engine/checks.h"
#include "maintenance/maintenancemessages.h"
#include "maintenance/repair.h"
#include "maintenance/restorejournal.h"
#include "settings/fileio.h"
#include "settings/paths.h"
#include "settings/settingsstore.h"

#include <QFileInfo>

#include <functional>
#include <map>

namespace vedolan::cli {

namespace {

// Printed for --help before any verb and after an unknown leading option or an unknown command;
// its exit codes are the values of ExitCode.
const char *kUsage =
    "Использование: vedolan-cli [--db БАЗА] КОМАНДА ...\n"
    "\n"
    "Команды:\n"
    "  db status                     состояние базы данных и ожидающие шаги обновления\n"
    "  db upgrade [--yes]            обновить старую базу данных (--yes: ответ «Да» на вопрос)\n"
    "  db copy ИЗ В [--replace]      скопировать все таблицы одной базы данных в другую\n"
    "                                (--replace: заменить данные базы, где уже есть заказы)\n"
    "  db import-paradox ПАПКА [--yes] [--skip-damaged]\n"
    "                                перенести в пустую базу данных таблицы предыдущей версии\n"
    "                                (--skip-damaged: пропустить поврежденные записи)\n"
    "  db archive ПАПКА              архивировать таблицы в ПАПКУ (файлы zakaz_db.dat, ...)\n"
    "  db restore ПАПКА --yes        заменить таблицы базы данных таблицами архива\n"
    "  db repair                     проверить, спасти поврежденные, перестроить и сжать таблицы\n"
    "  db relocate ПАПКА|АДРЕС [--machine]\n"
    "                                база данных программы со следующего запуска (--machine:\n"
    "                                для всех пользователей компьютера)\n"
    "  order list                    сохраненные заказы: ключ, номер, дата, название, материал\n"
    "  order export КЛЮЧ [ФАЙЛ]      записать заказ в JSON (в ФАЙЛ или на стандартный вывод)\n"
    "  order import ФАЙЛ [--replace] [--force]\n"
    "                                сохранить заказ из JSON (--replace: заменить существующий;\n"
    "                                --force: и тогда, когда его сохранили после выгрузки файла)\n"
    "  calc ЗАКАЗ.json [--json ФАЙЛ] [--report ФАЙЛ.rtf|.txt] [--threads N]\n"
    "                                раскрой заказа; результат в JSON (0 все детали размещены,\n"
    "                                1 раскрой остановлен, 2 заказ отклонен проверкой);\n"
    "                                --optimize [СЕКУНДЫ]: затем искать план с меньшим числом\n"
    "                                листов (по умолчанию 10 с);\n"
    "                                --cut-list ФАЙЛ.csv: порядок резов каждого листа;\n"
    "                                --cut-order strips|stages: резы по полосам (по умолчанию)\n"
    "                                или по стадиям; --cut-numbers: номера резов на картах;\n"
    "                                --cut-list-pages: за каждой картой в папке --maps\n"
    "                                страницы ее порядка резов\n"
    "  calc --order КЛЮЧ [--method МЕТОД.json] [--ledger consume|recalc]\n"
    "                                раскрой сохраненного заказа с базой остатков его материала;\n"
    "                                --ledger: затем удалить использованные остатки (consume)\n"
    "                                или пересчитать их с полученными (recalc)\n"
    "  material list|add|rename|delete|set  материалы и их установки листа\n"
    "  offcut list|add|merge         база деловых остатков материала\n"
    "  offcut release КЛЮЧ           снять резерв остатков, сделанный расчетом заказа\n"
    "  product list|save|add         каталог изделий; изделие из заказа и в заказ\n"
    "  import ФОРМАТ ФАЙЛ [--choose ТЕКСТ]... [--set ИМЯ=ЗНАЧЕНИЕ]...\n"
    "                                импорт списка деталей (text, formatted, komandor, bazis,\n"
    "                                bcad, solid, kmr, dkm, batch); результат в JSON\n"
    "  import sheet ФАЙЛ [--sheet ЛИСТ] [--map ПОЛЕ=СТОЛБЕЦ,...] [--units mm|cm|m]\n"
    "                                список деталей из таблицы (.xlsx, .ods, CSV)\n"
    "  export tab|komandor ЗАКАЗ.json ФАЙЛ\n"
    "                                сохранить список деталей заказа в текстовом файле\n"
    "  spec ЗАКАЗ.json (--xlsx|--csv|--pdf) ФАЙЛ  спецификация заказа\n"
    "  task ЗАКАЗ.json ФАЙЛ.xlsx     производственное задание\n"
    "  labels ЗАКАЗ.json|--order КЛЮЧ details|offcuts --pdf ФАЙЛ [--roll]\n"
    "         [--result РЕЗУЛЬТАТ.json]\n"
    "                                марки на детали или на полученные остатки (--result:\n"
    "                                результат calc --json; --roll: по марке на страницу\n"
    "                                размера марки, для рулона принтера этикеток)\n"
    "  scan КОД                      что называет штрихкод марки: деталь заказа (D-КЛЮЧ-ПОЗИЦИЯ)\n"
    "                                или деловой остаток (O-НОМЕР)\n"
    "  offcut export ФАЙЛ.xlsx       список деловых остатков всех материалов\n"
    "\n"
    "База данных: --db, иначе переменная VEDOLAN_DB, иначе настроенная в программе. Это папка\n"
    "или адрес сервера PostgreSQL: postgresql://пользователь@сервер:порт/база (для сокета:\n"
    "postgresql://пользователь@/база?host=/папка/сокета). Пароль берется из PGPASSWORD или\n"
    "~/.pgpass (PGPASSFILE).\n"
    "Коды завершения: 0 успех, 1 ошибка, 2 отказ.\n";

// Handed to each verb: folder is the settled database location, and options refers to the parse
// result that run holds for the length of the call.
struct Context
{
    QString folder;
    const ParsedOptions &options; // the arguments after the verb
    QTextStream &out;
    QTextStream &err;
};

// A text as one line of a listing: control characters (line ends, tabs, NUL, terminal escapes)
// and the Unicode line separators are shown as escapes, and so is the backslash, so that every
// printed line is one order and reads back unambiguously. A character outside the Basic
// Multilingual Plane (an emoji) is printed as itself; only a lone surrogate half is escaped.
QString printable(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A valid surrogate pair is copied as it stands and i skips its low half; U+1F600, stored
        // as D83D DE00, prints as the emoji.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            result += c;
            result += text.at(++i);
            continue;
        }
        // The backslash is escaped too, so a text holding a backslash and n prints as two
        // backslashes and n, not as an escaped line end.
        switch (c.unicode()) {
        case '\\':
            result += QLatin1String("\\\\");
            continue;
        case '\t':
            result += QLatin1String("\\t");
            continue;
        case '\n':
            result += QLatin1String("\\n");
            continue;
        case '\r':
            result += QLatin1String("\\r");
            continue;
        default:
            break;
        }
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph || c.isSurrogate())
            result += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            result += c;
    }
    return result;
}

// Checks in a fixed order and stops at the first trouble: damaged table files, then a database
// that cannot be reached, then pending upgrade steps, and only then a real open; every failure
// gives Failure, never Refused.
int dbStatus(Context &c)
{
    Database db(c.folder);
    const ProbeResult probe = db.inspect();
    c.out << "База данных: " << DatabaseLocation::shown(c.folder) << '\n';
    // A table file may open and still be damaged, and then every export fails: SQLite's check of
    // each file tells.
    if (const std::vector<DbError> damaged = damagedTableFiles(db); !damaged.empty()) {
        for (const DbError &e : damaged)
            c.out << e.text() << '\n';
        c.out << "База данных: " << msg::databaseDamaged() << '\n';
        return Failure;
    }
    if (!probe.ok) {
        c.out << "База данных: недоступна (" << probe.error.text() << ")\n";
        return Failure;
    }
    c.out << "Ожидающие шаги обновления: "
          << (probe.needsUpgrade() ? probe.pendingLetters() : QStringLiteral("нет")) << '\n';
    if (probe.needsUpgrade()) {
        c.out << "База данных: недоступна (требуется обновление: vedolan-cli db upgrade --yes)\n";
        return Failure;
    }
    // Questions asked while opening are answered No.
    CliPrompt prompt(c.err, false);
    // A failure has been told with its cause.
    const bool usable = tellOutcome(prompt, db.OpenDatabase(prompt));
    c.out << "База данных: " << (usable ? "доступна" : "недоступна") << '\n';
    return usable ? Success : Failure;
}

// With --yes every question asked while opening is answered Yes; without it a question answered No
// gives Refused rather than Failure.
int dbUpgrade(Context &c)
{
    CliPrompt prompt(c.err, c.options.has("--yes"));
    Database db(c.folder);
    const bool usable = tellOutcome(prompt, db.OpenDatabase(prompt));
    // The count of upgrade statements is printed only when some ran.
    if (db.lastUpgradeStatements() > 0)
        c.out << "Выполнено операторов обновления: " << db.lastUpgradeStatements() << '\n';
    c.out << "База данных: " << (usable ? "доступна" : "недоступна") << '\n';
    if (usable)
        return Success;
    return prompt.refused() ? Refused : Failure;
}

// Two names of one database: the same folder (through any path), or the same server database.
bool sameDatabase(const Database &a, const Database &b)
{
    if (!a.folder().isEmpty() && !b.folder().isEmpty()) {
        const QString ca = QFileInfo(a.folder()).canonicalFilePath();
        return !ca.isEmpty() && ca == QFileInfo(b.folder()).canonicalFilePath();
    }
    return !a.displayName().isEmpty() && a.displayName() == b.displayName();
}

int dbCopy(Context &c)
{
    // The verb table allows at most two positionals; this makes exactly two required, so db copy
    // with one name fails.
    if (c.options.positional.size() != 2) {
        c.err << "Укажите две базы данных: из какой и в какую копировать.\n";
        return Failure;
    }
    CliPrompt prompt(c.err, false);
    Database from(c.options.positional.value(0));
    Database to(c.options.positional.value(1));
    // Checked before either database is opened, and answered with Refused.
    if (sameDatabase(from, to)) {
        c.err << "Копировать базу данных в саму себя нельзя: " << to.displayName() << '\n';
        return Refused;
    }
    if (!tellOutcome(prompt, from.OpenDatabase(prompt)) ||
        !tellOutcome(prompt, to.OpenDatabase(prompt)))
        return Failure;
    const DbResult<CopyCount> copied = copyDatabase(from, to, c.options.has("--replace"));
    if (!copied) {
        c.err << copied.error().text() << '\n';
        // A refusal by copyDatabase exits with 2, any other error with 1.
        return copied.error().fault == DbFault::Refused ? Refused : Failure;
    }
    c.out << "Скопировано заказов: " << copied->orders << ", строк: " << copied->rows << '\n';
    return Success;
}

// Opens the database for an order command; nothing is converted without "db upgrade".
bool openForCommand(Database &db, CliPrompt &prompt)
{
    return tellOutcome(prompt, db.OpenDatabase(prompt));
}

int orderList(Context &c)
{
    CliPrompt prompt(c.err, false);
    Database db(c.folder);
    if (!openForCommand(db, prompt))
        return Failure;
    const SettingsStore settings = loadSettings();
    OrderStorage storage(db, settings, prompt);
    const auto orders = storage.listOrders();
    tellFailure(prompt, orders);
    for (const OrderSummary &o : *orders) {
        // One order per line with five tab-separated fields; printable escapes tabs and line ends
        // inside the texts, so a name holding a tab cannot shift the columns, and dates print as
        // yyyy-MM-dd.
        c.out << o.zakazNo << '\t' << printable(o.number) << '\t'
              << o.date.toString(QStringLiteral("yyyy-MM-dd")) << '\t' << printable(o.name) << '\t'
              << printable(o.material) << '\n';
    }
    return orders ? Success : Failure;
}

int orderExport(Context &c)
{
    bool ok = false;
    // The key must be a whole number of at least 1: an empty, zero, negative or non-numeric key is
    // rejected before the database is opened.
    const int zakazNo = c.options.positional.value(0).toInt(&ok);
    if (!ok || zakazNo < 1) {
        c.err << orderKeyMissingMessage() << '\n';
        return Failure;
    }
    CliPrompt prompt(c.err, false);
    Database db(c.folder);
    if (!openForCommand(db, prompt))
        return Failure;
    const SettingsStore settings = loadSettings();
    OrderStorage storage(db, settings, prompt);
    TZakaz order;
    if (!tellFailure(prompt, storage.Load(order, zakazNo)))
        return Failure;
    const QByteArray json = orderToJsonText(order, RevisionKey::Written);
    const QString file = c.options.positional.value(1);
    // With no second positional the JSON goes to stdout; otherwise writeFileAtomically writes the
    // file and its error text is printed on failure.
    if (file.isEmpty()) {
        c.out << QString::fromUtf8(json);
        return Success;
    }
    QString error;
    if (!writeFileAtomically(file, json, &error)) {
        c.err << error << '\n';
        return Failure;
    }
    return Success;
}

int orderImport(Context &c)
{
    // --replace makes the prompt answer Yes to questions while saving; --force passes
    // OnConflict::Overwrite instead of Refuse to SaveOrder.
    const bool replace = c.options.has("--replace");
    const OnConflict rule = c.options.has("--force") ? OnConflict::Overwrite : OnConflict::Refuse;
    const QString file = c.options.positional.value(0);
    if (file.isEmpty()) {
        c.err << orderFileMissingMessage() << '\n';
        return Failure;
    }
    QString error;
    // The file is read before the database is touched, so a missing or unreadable file fails with
    // no database work.
    const std::optional<QByteArray> json = readWholeFile(file, &error);
    if (!json) {
        c.err << error << '\n';
        return Failure;
    }

    CliPrompt prompt(c.err, replace);
    Database db(c.folder);
    {
        // A separate prompt answering No is used for opening, so --replace never answers an
        // upgrade question Yes.
        CliPrompt upgradePrompt(c.err, false);
        if (!openForCommand(db, upgradePrompt))
            return Failure;
    }
    const SettingsStore settings = loadSettings();
    OrderStorage storage(db, settings, prompt);
    TZakaz order;
    // The new-order defaults, with storage.NextOrderNumber() as the number, are set before the
    // JSON is read onto the order.
    order.applyNewOrderDefaults(settings, storage.NextOrderNumber());
    if (!orderFromJson(*json, order, &error)) {
        c.err << file << ": " << error << '\n';
        return Failure;
    }
    // An order that a calculation would refuse (nothing to cut, a detail larger than the sheet)
    // is not stored either.
    const OrderCheck check = checkOrder(order);
    if (check.refused()) {
        c.err << file << ": " << messageLines(check.message) << '\n';
        return Refused;
    }
    order.Modified = true;
    order.IsNew = true;
    const DbResult<WriteOutcome> saved = storage.SaveOrder(order, rule);
    // A question answered No, which without --replace the prompt always does, makes the exit code
    // 2.
    if (!tellFailure(prompt, saved))
        return prompt.refused() ? Refused : Failure;
    // The file's order was saved again since the file was exported: nothing was replaced.
    if (const std::optional<SavedStamp> &newer = saved->conflict) {
        c.err << file << ": "
              << msg::importOlderThanStored(msg::orderChangedElsewhere(newer->by, newer->at))
              << '\n';
        return Refused;
    }
    // The order's key as it stands after SaveOrder goes to stdout.
    c.out << order.ZakazNo << '\n';
    return Success;
}

// One command of the table: the usage shown for --help and errors, its options besides --db, the
// most positional arguments parseOptions lets through, and its handler.
struct Verb
{
    const char *usage;
    std::vector<OptionSpec> options;
    int maxPositional;
    std::function<int(Context &)> run;
};

// "--db ПАПКА" is accepted before the verb and among its arguments.
const OptionSpec kDatabaseOption = databaseOption();

} // namespace

int run(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QStringList args = arguments;
    QString folder;
    // Only --db with a value and --help are taken before the verb; the loop stops at the first
    // word not starting with --. A value that starts with -- counts as missing, so --db --help
    // fails.
    while (!args.isEmpty() && args.first().startsWith(QLatin1String("--"))) {
        const QString option = args.takeFirst();
        if (option == QLatin1String("--db")) {
            if (args.isEmpty() || args.first().startsWith(QLatin1String("--"))) {
                err << missingValueMessage(option) << '\n';
                return Failure;
            }
            folder = args.takeFirst();
        } else if (option == QLatin1String("--help")) {
            out << kUsage;
            return Success;
        } else {
            err << unknownOptionMessage(option) << "\n\n" << kUsage;
            return Failure;
        }
    }

    // The detail-list verbs take repeated options of their own.
    if (args.value(0) == QLatin1String("import"))
        return importCommand(args.mid(1), out, err);
    if (args.value(0) == QLatin1String("export"))
        return exportCommand(args.mid(1), out, err);
    // Document verbs get the leading --db folder; the import and export verbs get none, and none
    // of these three routes settles the database folder.
    if (isDocumentVerb(args.value(0)))
        return documentCommand(args, folder, out, err);

    // Keys are the verb's words joined by one space; calc is the only one-word key here.
    std::map<QString, Verb> verbs = {
        {QStringLiteral("db status"), {"db status", {}, 0, dbStatus}},
        {QStringLiteral("db upgrade"),
         {"db upgrade [--yes]", {OptionSpec::flag("--yes")}, 0, dbUpgrade}},
        {QStringLiteral("db copy"),
         {"db copy ИЗ В [--replace]", {OptionSpec::flag("--replace")}, 2, dbCopy}},
        {QStringLiteral("db import-paradox"),
         {"db import-paradox ПАПКА [--yes] [--skip-damaged]",
          {OptionSpec::flag("--yes"), OptionSpec::flag("--skip-damaged")},
          1,
          [](Context &c) { return importParadox(c.folder, c.options, c.out, c.err); }}},
        {QStringLiteral("order list"), {"order list", {}, 0, orderList}},
        {QStringLiteral("order export"), {"order export КЛЮЧ [ФАЙЛ]", {}, 2, orderExport}},
        {QStringLiteral("order import"),
         {"order import ФАЙЛ.json [--replace] [--force]",
          {OptionSpec::flag("--replace"), OptionSpec::flag("--force")},
          1,
          orderImport}},
        {QStringLiteral("calc"),
         {"calc ЗАКАЗ.json|--order КЛЮЧ [--method МЕТОД.json] [--ledger consume|recalc] "
          "[--json РЕЗУЛЬТАТ.json] [--report ОТЧЕТ.rtf|ОТЧЕТ.txt] [--cut-list РЕЗЫ.csv] "
          "[--cut-order strips|stages] [--cut-numbers] [--cut-list-pages] "
          "[--threads N] "
          "[--node-budget N] [--memory-mb N] [--stats] [--progress] "
          "[--maps ПАПКА] [--maps-text ФАЙЛ.json] [--format bmp|png|pdf|svg|dxf] "
          "[--map-size small|large] "
          "[--list-font small|large] [--show number|sizes|article|all]",
          calcOptions(), kCalcFiles,
          [](Context &c) { return calc(c.folder, c.options, c.out, c.err); }}},
    };
    std::vector<ReferenceVerb> shared = referenceVerbs();
    shared.insert(shared.end(), maintenanceVerbs().begin(), maintenanceVerbs().end());
    // emplace keeps an entry whose key is already present, so the table above wins over a shared
    // verb of the same name; each handler refers to an element of shared, which lives until run
    // returns.
    for (const ReferenceVerb &v : shared)
        verbs.emplace(QLatin1String(v.name),
                      Verb{v.usage, v.options, v.maxPositional,
                           [&v](Context &c) { return v.run(c.folder, c.options, c.out, c.err); }});
    // calc and scan are named by one word, every other verb by two: order list 5 looks up order
    // list, calc a.json looks up calc.
    const bool single =
        args.value(0) == QLatin1String("calc") || args.value(0) == QLatin1String("scan");
    const QString name = single ? args.value(0) : args.mid(0, 2).join(QLatin1Char(' '));
    const auto verb = verbs.find(name);
    // material --help finds no verb, so every verb whose name starts with material and a space is
    // listed; a first word with no such verbs falls through to the unknown-command error.
    if (verb == verbs.end() && args.mid(1).contains(QLatin1String("--help"))) {
        // "--help" after the first word of several verbs ("material --help") shows their uses.
        const QString group = args.value(0) + QLatin1Char(' ');
        QStringList uses;
        for (const auto &[verbName, v] : verbs) {
            if (verbName.startsWith(group))
                uses.append(QStringLiteral("  vedolan-cli [--db БАЗА] ") +
                            QString::fromUtf8(v.usage));
        }
        if (!uses.isEmpty()) {
            out << "Использование:\n" << uses.join(QLatin1Char('\n')) << '\n';
            return Success;
        }
    }
    if (verb == verbs.end()) {
        err << (args.isEmpty() ? QStringLiteral("Не указана команда.")
                               : QStringLiteral("Неизвестная команда: ") + name)
            << "\n\n"
            << kUsage;
        return Failure;
    }
    const QStringList verbArgs = args.mid(single ? 1 : 2);
    // Any argument equal to --help, wherever it stands, shows the usage instead of running the
    // verb.
    if (verbArgs.contains(QLatin1String("--help"))) {
        out << "Использование: vedolan-cli [--db БАЗА] " << verb->second.usage << '\n';
        return Success;
    }
    // --db is accepted by every verb; given both before the verb and among its arguments, it is an
    // error.
    std::vector<OptionSpec> specs = verb->second.options;
    specs.push_back(kDatabaseOption);
    QString error;
    std::optional<ParsedOptions> options =
        parseOptions(verbArgs, specs, verb->second.maxPositional, &error);
    if (options && options->has("--db") && !folder.isEmpty()) {
        error = twiceMessage(QLatin1String(kDatabaseOption.name));
        options.reset();
    }
    if (!options) {
        err << error << "\nИспользование: vedolan-cli [--db БАЗА] " << verb->second.usage << '\n';
        return Failure;
    }
    // The leading --db wins, then the verb's --db, then paths::databaseLocation().
    if (folder.isEmpty())
        folder = options->value("--db").value_or(paths::databaseLocation());
    // A restore that a killed run left half done is finished or undone before any command
    // looks at the tables.
    CliPrompt settling(err, false);
    const Reported<RestoreRecovery> settled = settleDatabaseFolder(folder);
    // The notices are told even when settling succeeds; if it fails the verb is not run.
    tellAll(settling, settled.notices);
    if (!settled.result)
        return Failure;
    Context context{folder, *options, out, err};
    return verb->second.run(context);
}

SettingsStore loadSettings()
{
    // Without a settings file the store keeps its defaults; applyDefaultPaths runs after loading
    // so both cases get the default paths.
    SettingsStore settings;
    if (QFileInfo::exists(paths::settingsFile()))
        settings.load(paths::settingsFile());
    settings.applyDefaultPaths();
    return settings;
}

} // namespace vedolan::cli

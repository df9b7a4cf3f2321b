/*
 * Runs the document verbs spec, task and labels: documentCommand parses the verb's options, reads
 * the order from a JSON file or, with --order, from the database, and hands it with the user's
 * settings and the database to the verb's function in a DocumentRun. The database is opened only
 * for --order, and labels then asks it for the identities of obtained offcuts. Each writer returns
 * an error text that written turns into an exit code, and exportOffcutList writes the database's
 * offcut rows to an xlsx sheet.
 */
#include "documentcommands.h"

#include "clicommands.h"
#include "cliprompt.h"
#include "options.h"

#include "core/database.h"
#include "core/offcutstorage.h"
#include "core/orderjson.h"
#include "core/orderstorage.h"
#include "documents/labels.h"
#include "documents/offcutlist.h"
#include "documents/pdfpages.h"
#include "documents/productiontask.h"
#include "documents/specification.h"
#include "settings/fileio.h"
#include "settings/paths.h"
#include "settings/settingsstore.h"

#include <QFileInfo>

#include <map>

namespace vedolan::cli {

namespace {

// What a document verb works with: its arguments, the order, the settings and the database
// (opened only by a verb that needs it).
struct DocumentRun
{
    const ParsedOptions &args;
    const TZakaz &order;
    const SettingsStore &settings;
    // Opened only when --order named a stored order; labels checks isOpen to tell the two cases
    // apart.
    Database &db;
    QTextStream &err;
};

struct DocumentVerb
{
    const char *usage;
    std::vector<OptionSpec> options;
    int positional; // exactly this many
    int (*run)(const DocumentRun &);
};

// The settings of the program's user, when there are any; the defaults otherwise.
SettingsStore userSettings(QTextStream &err)
{
    SettingsStore settings;
    QString error;
    if (QFileInfo::exists(paths::settingsFile()) && !settings.load(paths::settingsFile(), &error))
        err << error << '\n';
    return settings;
}

// An empty failure text means the writer succeeded.
int written(const QString &failure, QTextStream &err)
{
    if (failure.isEmpty())
        return Success;
    err << failure << '\n';
    return Failure;
}

int spec(const DocumentRun &run)
{
    const ParsedOptions &args = run.args;
    const TZakaz &order = run.order;
    QTextStream &err = run.err;
    // Positional 1 is the output file; positional 0 is the order file or the empty placeholder for
    // --order.
    const QString out = args.positional.value(1);
    // Exactly one format flag: --xlsx with --pdf counts 2 and is refused, as is none.
    const int formats = int(args.has("--xlsx")) + int(args.has("--csv")) + int(args.has("--pdf"));
    if (formats != 1) {
        err << "Укажите один вид файла: --xlsx, --csv или --pdf.\n";
        return Failure;
    }
    if (args.has("--pdf")) {
        // Only the PDF refuses an order without details; the sheets are written for it.
        if (order.Details.empty()) {
            err << "В заказе нет деталей: спецификация не напечатана.\n";
            return Failure;
        }
        return written(writePagesPdf(specificationPages(order), out), err);
    }
    const Sheet sheet = specificationSheet(order, SpecSheetOptions::fromSettings(run.settings));
    return written(args.has("--csv") ? writeCsv(sheet, out) : writeXlsx(sheet, out), err);
}

int task(const DocumentRun &run)
{
    return written(writeXlsx(productionTaskSheet(run.order), run.args.positional.value(1)),
                   run.err);
}

int labels(const DocumentRun &run)
{
    const ParsedOptions &args = run.args;
    const TZakaz &order = run.order;
    QTextStream &err = run.err;
    // kind is the second positional in both forms of the command, thanks to the placeholder
    // documentCommand adds for --order.
    const QString kind = args.positional.value(1);
    const LabelGrid grid = LabelGrid::fromSettings(run.settings);
    std::vector<Label> made;
    if (kind == QLatin1String("details")) {
        made = detailLabels(order, grid);
    } else if (kind == QLatin1String("offcuts")) {
        if (!args.has("--result")) {
            err << "Для марок на остатки укажите --result РЕЗУЛЬТАТ.json (результат calc "
                   "--json).\n";
            return Failure;
        }
        QString error;
        const auto offcuts = readObtainedOffcuts(*args.value("--result"), &error);
        if (!offcuts) {
            err << error << '\n';
            return Failure;
        }
        // A stored order's obtained offcuts carry the identities its ledger stores them with.
        std::vector<int> idents;
        // The database is open only when the order came from --order, so an order file leaves
        // idents empty; sizes go as height-width pairs in the order of the result file.
        if (run.db.isOpen()) {
            CliPrompt prompt(err, false);
            std::vector<std::pair<int, int>> sizes;
            for (const ObtainedOffcut &o : *offcuts)
                sizes.emplace_back(o.height, o.width);
            const auto given =
                OffcutStorage(run.db, prompt).obtainedIdents(order.ZakazNo, order.Matherial, sizes);
            if (!tellFailure(prompt, given))
                return Failure;
            idents = *given;
        }
        made = obtainedOffcutLabels(order, *offcuts, grid, idents);
    } else {
        err << "Укажите вид марок: details или offcuts.\n";
        return Failure;
    }
    // --pdf is checked after the labels are made, so an error in --result is reported first.
    if (!args.has("--pdf")) {
        err << "Укажите файл: --pdf ФАЙЛ.pdf\n";
        return Failure;
    }
    const LabelSheets sheets = placeLabels(
        made, grid,
        kind == QLatin1String("details") ? PageLabelKind::Details : PageLabelKind::Offcuts, order);
    // Placement can fail with an error text, and then no PDF is written.
    if (!sheets.error.isEmpty()) {
        err << sheets.error << '\n';
        return Failure;
    }
    return written(writeLabelsPdf(made, sheets, grid,
                                  args.has("--roll") ? LabelMedia::Roll : LabelMedia::Sheets,
                                  *args.value("--pdf")),
                   err);
}

const std::map<QString, DocumentVerb> &documentVerbs()
{
    // Built once on first use; only labels lists --order among its options, and each verb needs
    // exactly its positional count.
    static const std::map<QString, DocumentVerb> verbs = {
        {QStringLiteral("spec"),
         {"spec ЗАКАЗ.json (--xlsx|--csv|--pdf) ФАЙЛ",
          {OptionSpec::flag("--xlsx"), OptionSpec::flag("--csv"), OptionSpec::flag("--pdf")},
          2,
          spec}},
        {QStringLiteral("task"), {"task ЗАКАЗ.json ФАЙЛ.xlsx", {}, 2, task}},
        {QStringLiteral("labels"),
         {"labels ЗАКАЗ.json|--order КЛЮЧ details|offcuts --pdf ФАЙЛ.pdf [--roll] "
          "[--result РЕЗУЛЬТАТ.json]",
          {OptionSpec::text("--pdf"), OptionSpec::text("--result"), OptionSpec::flag("--roll"),
           OptionSpec::text("--order")},
          2,
          labels}},
    };
    return verbs;
}

} // namespace

// run asks this before its own table, so these verbs never reach it.
bool isDocumentVerb(const QString &verb)
{
    return documentVerbs().count(verb) > 0;
}

namespace {

// The stored order of the key "--order" names, from the database it opens.
std::optional<TZakaz> storedOrder(const QString &key, Database &db, const SettingsStore &settings,
                                  QTextStream &err)
{
    bool ok = false;
    const int zakazNo = key.toInt(&ok);
    // Keys below 1 and text that is not a number are refused before the database is opened.
    if (!ok || zakazNo < 1) {
        err << orderKeyMissingMessage() << '\n';
        return std::nullopt;
    }
    CliPrompt prompt(err, false);
    if (!tellOutcome(prompt, db.OpenDatabase(prompt)))
        return std::nullopt;
    OrderStorage storage(db, settings, prompt);
    TZakaz order;
    if (!tellFailure(prompt, storage.Load(order, zakazNo)))
        return std::nullopt;
    return order;
}

} // namespace

int documentCommand(const QStringList &args, const QString &database, QTextStream &out,
                    QTextStream &err)
{
    // at() throws for a name outside the table, so callers check isDocumentVerb first.
    const DocumentVerb &verb = documentVerbs().at(args.value(0));
    const QString usage =
        QStringLiteral("Использование: vedolan-cli ") + QString::fromUtf8(verb.usage);
    if (args.contains(QLatin1String("--help"))) {
        out << usage << '\n';
        return Success;
    }
    QString error;
    std::optional<ParsedOptions> options =
        parseOptions(args.mid(1), verb.options, verb.positional, &error);
    // A stored order stands where the order file would.
    const bool stored = options && options->has("--order");
    // With --order an empty positional is put first, so labels --order 12 details gives the
    // positionals empty and details, the same places an order file would fill; an order file given
    // as well makes one too many and is refused.
    if (stored)
        options->positional.prepend(QString());
    if (!options || options->positional.size() < verb.positional ||
        (stored && options->positional.size() > verb.positional)) {
        err << (options ? QStringLiteral("Недостаточно аргументов.") : error) << '\n'
            << usage << '\n';
        return Failure;
    }
    const SettingsStore settings = userSettings(err);
    // Built for the --db folder or paths::databaseLocation(), but opened only by storedOrder.
    Database db(database.isEmpty() ? paths::databaseLocation() : database);
    TZakaz order;
    if (stored) {
        std::optional<TZakaz> found = storedOrder(*options->value("--order"), db, settings, err);
        if (!found)
            return Failure;
        order = std::move(*found);
    } else {
        const QString file = options->positional.value(0);
        const std::optional<QByteArray> json = readWholeFile(file, &error);
        if (!json) {
            err << error << '\n';
            return Failure;
        }
        // A file order gets the new-order defaults with an empty number before the JSON is read
        // onto it.
        order.applyNewOrderDefaults(settings, QString());
        if (!orderFromJson(*json, order, &error)) {
            err << file << ": " << error << '\n';
            return Failure;
        }
    }
    return verb.run({*options, order, settings, db, err});
}

int exportOffcutList(Database &db, const QString &path, QTextStream &, QTextStream &err)
{
    const DbResult<std::vector<OffcutListRow>> rows = offcutListRows(db);
    if (!rows) {
        err << rows.error().text() << '\n';
        return Failure;
    }
    return written(writeXlsx(offcutListSheet(*rows), path), err);
}

} // namespace vedolan::cli

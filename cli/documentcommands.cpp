#include "documentcommands.h"

#include "clicommands.h"
#include "options.h"

#include "core/orderjson.h"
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

struct DocumentVerb
{
    const char *usage;
    std::vector<OptionSpec> options;
    int positional; // exactly this many
    int (*run)(const ParsedOptions &, const TZakaz &, const SettingsStore &, QTextStream &);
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

int written(const QString &failure, QTextStream &err)
{
    if (failure.isEmpty())
        return Success;
    err << failure << '\n';
    return Failure;
}

int spec(const ParsedOptions &args, const TZakaz &order, const SettingsStore &settings,
         QTextStream &err)
{
    const QString out = args.positional.value(1);
    const int formats = int(args.has("--xlsx")) + int(args.has("--csv")) + int(args.has("--pdf"));
    if (formats != 1) {
        err << "Укажите один вид файла: --xlsx, --csv или --pdf.\n";
        return Failure;
    }
    if (args.has("--pdf")) {
        if (order.Details.empty()) {
            err << "В заказе нет деталей: спецификация не напечатана.\n";
            return Failure;
        }
        return written(writePagesPdf(specificationPages(order), out), err);
    }
    const Sheet sheet = specificationSheet(order, SpecSheetOptions::fromSettings(settings));
    return written(args.has("--csv") ? writeCsv(sheet, out) : writeXlsx(sheet, out), err);
}

int task(const ParsedOptions &args, const TZakaz &order, const SettingsStore &, QTextStream &err)
{
    return written(writeXlsx(productionTaskSheet(order), args.positional.value(1)), err);
}

int labels(const ParsedOptions &args, const TZakaz &order, const SettingsStore &settings,
           QTextStream &err)
{
    const QString kind = args.positional.value(1);
    const LabelGrid grid = LabelGrid::fromSettings(settings);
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
        made = obtainedOffcutLabels(order, *offcuts, grid);
    } else {
        err << "Укажите вид марок: details или offcuts.\n";
        return Failure;
    }
    if (!args.has("--pdf")) {
        err << "Укажите файл: --pdf ФАЙЛ.pdf\n";
        return Failure;
    }
    const LabelSheets sheets = placeLabels(
        made, grid,
        kind == QLatin1String("details") ? PageLabelKind::Details : PageLabelKind::Offcuts, order);
    if (!sheets.error.isEmpty()) {
        err << sheets.error << '\n';
        return Failure;
    }
    return written(writePagesPdf(sheets.pages, *args.value("--pdf")), err);
}

const std::map<QString, DocumentVerb> &documentVerbs()
{
    static const std::map<QString, DocumentVerb> verbs = {
        {QStringLiteral("spec"),
         {"spec ЗАКАЗ.json (--xlsx|--csv|--pdf) ФАЙЛ",
          {OptionSpec::flag("--xlsx"), OptionSpec::flag("--csv"), OptionSpec::flag("--pdf")},
          2,
          spec}},
        {QStringLiteral("task"), {"task ЗАКАЗ.json ФАЙЛ.xlsx", {}, 2, task}},
        {QStringLiteral("labels"),
         {"labels ЗАКАЗ.json details|offcuts --pdf ФАЙЛ.pdf [--result РЕЗУЛЬТАТ.json]",
          {OptionSpec::text("--pdf"), OptionSpec::text("--result")},
          2,
          labels}},
    };
    return verbs;
}

} // namespace

bool isDocumentVerb(const QString &verb)
{
    return documentVerbs().count(verb) > 0;
}

int documentCommand(const QStringList &args, QTextStream &out, QTextStream &err)
{
    const DocumentVerb &verb = documentVerbs().at(args.value(0));
    const QString usage =
        QStringLiteral("Использование: vedolan-cli ") + QString::fromUtf8(verb.usage);
    if (args.contains(QLatin1String("--help"))) {
        out << usage << '\n';
        return Success;
    }
    QString error;
    const std::optional<ParsedOptions> options =
        parseOptions(args.mid(1), verb.options, verb.positional, &error);
    if (!options || options->positional.size() < verb.positional) {
        err << (options ? QStringLiteral("Недостаточно аргументов.") : error) << '\n'
            << usage << '\n';
        return Failure;
    }
    const QString file = options->positional.value(0);
    const std::optional<QByteArray> json = readWholeFile(file, &error);
    if (!json) {
        err << error << '\n';
        return Failure;
    }
    const SettingsStore settings = userSettings(err);
    TZakaz order;
    order.applyNewOrderDefaults(settings, QString());
    if (!orderFromJson(*json, order, &error)) {
        err << file << ": " << error << '\n';
        return Failure;
    }
    return verb.run(*options, order, settings, err);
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

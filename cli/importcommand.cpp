/*
 * Parses the import and export command lines and prints each run's outcome as one line of JSON.
 * importCommand reads its arguments by hand: it collects --choose answers in order and --set
 * NAME=VALUE pairs into a fresh SettingsStore, then looks up the format name. A first argument of
 * "sheet" goes instead to sheetImportCommand, which uses parseOptions. Each command ends in print,
 * which streams the run's details into the result's empty "Details" array. A failed run returns
 * Failure, and arguments that cannot be understood return kUsageError.
 */
#include "importcommand.h"

#include "clicommands.h"
#include "options.h"

#include "core/orderjson.h"
#include "exchange/unattended.h"
#include "settings/settingsstore.h"

#include <QJsonDocument>

#include <climits>
#include <map>

namespace vedolan::cli {

namespace {

// Exit code for a command line that cannot be understood, kept apart from the Success and Failure
// a run returns.
constexpr int kUsageError = 2;

const char *kImportUsage =
    "Использование: vedolan-cli import ФОРМАТ ФАЙЛ [--choose ТЕКСТ]... "
    "[--set ИМЯ=ЗНАЧЕНИЕ]...\n"
    "ФОРМАТ: text, formatted, komandor, bazis, bcad, solid, kmr, dkm, batch, sheet\n";
const char *kSheetUsage =
    "Использование: vedolan-cli import sheet ФАЙЛ [--sheet ЛИСТ] [--header-row N] "
    "[--map ПОЛЕ=СТОЛБЕЦ,...] [--units mm|cm|m] [--encoding utf-8|cp1251|cp866|koi8-r]\n"
    "ПОЛЕ: name, length, width, count, article, grain, band1, band2, bandL1, bandL2, bandW1, "
    "bandW2, note; СТОЛБЕЦ: буквы столбца (A, B, ..., AA)\n";
const char *kExportUsage = "Использование: vedolan-cli export tab|komandor ЗАКАЗ.json ФАЙЛ\n";

// Holds the format names importFile accepts. "sheet" is not among them because importCommand sends
// it to sheetImportCommand before this lookup. The map is built once, on the first call.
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

// Prints the problem and then the whole usage text, so every usage error shows the matching help
// and returns kUsageError.
int usage(QTextStream &err, const QString &problem, const char *text)
{
    err << problem << '\n' << text;
    return kUsageError;
}

// The setting of this name, with or without its property suffix ("Dtl_Texture",
// "Dtl_Texture_Checked").
const SettingDef *settingNamed(const QString &name)
{
    // Searches every definition in turn. The first one whose bare name or full key matches wins,
    // and null is returned when none do.
    for (const SettingDef *def : setting::all) {
        if (name == QLatin1String(def->name) || name == def->key())
            return def;
    }
    return nullptr;
}

// How much of the text is gathered before it goes to the stream.
constexpr qsizetype kPrintedPiece = 64 * 1024;

// The result as one line of compact JSON, the details of an imported order written into its
// empty "Details" one after another, in pieces: a list of many thousands is never held whole as
// JSON or text. The line is the same as the document's of the whole result.
void print(QTextStream &out, const UnattendedRun &run)
{
    const QByteArray rest = QJsonDocument(run.result).toJson(QJsonDocument::Compact);
    // A quote inside a text value is escaped, so the key cannot be met anywhere else.
    static const QByteArray emptyDetails = QByteArrayLiteral("\"Details\":[]");
    // With no details, the document is printed as it is. Otherwise the details go at the first
    // occurrence of the empty array. If that key is not found, at is -1 and the whole line is
    // printed unchanged.
    const qsizetype at = run.details.empty() ? -1 : rest.indexOf(emptyDetails);
    if (at < 0) {
        out << QString::fromUtf8(rest) << '\n';
        return;
    }
    // Worked example: for {"Details":[],...} at is 1 and the marker is 12 bytes long, so open is
    // 12. left(12) then ends with '[' and sliced(12) begins with ']'.
    const qsizetype open = at + emptyDetails.size() - 1; // just past the '['
    out << QString::fromUtf8(rest.left(open));
    QByteArray piece;
    // Details are joined with commas, and the buffer is flushed once it reaches kPrintedPiece. The
    // buffer therefore holds about one piece plus one detail at a time.
    for (std::size_t i = 0; i < run.details.size(); ++i) {
        if (i > 0)
            piece += ',';
        appendDetailJson(piece, run.details[i]);
        if (piece.size() >= kPrintedPiece) {
            out << QString::fromUtf8(piece);
            piece.clear();
        }
    }
    // The tail of the document, from the closing ']' on, is added to the last piece, so the line
    // ends in one write together with its newline.
    piece += QByteArrayView(rest).sliced(open);
    out << QString::fromUtf8(piece) << '\n';
}

// "name=A,length=C": the columns of the fields; false for a pair that names no field or column.
bool parseMap(const QString &spec, std::map<SheetField, int> &columns)
{
    // Empty pairs left by stray commas are skipped. A later pair for the same field replaces the
    // earlier column.
    for (const QString &pair : spec.split(u',', Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(u'=');
        const auto field = sheetFieldOfKey(pair.left(eq).trimmed());
        const int column = sheetreading::columnOfLetters(QStringView(pair).mid(eq + 1).trimmed());
        // Without '=' eq is -1, and with nothing before it eq is 0; both cases fail here. The two
        // lookups above still run on such input, but their results are not used.
        if (eq <= 0 || !field || column < 0)
            return false;
        columns[*field] = column;
    }
    // A spec made only of empty pairs, such as ",", adds nothing. The result is then false unless
    // columns already held entries.
    return !columns.empty();
}

// "import sheet FILE [options]": 0 when a detail was imported, 1 when none could be.
int sheetImportCommand(const QStringList &args, QTextStream &out, QTextStream &err)
{
    // --help anywhere wins over every other argument, even an invalid one, because it is checked
    // before parsing.
    if (args.contains(QLatin1String("--help"))) {
        out << kSheetUsage;
        return Success;
    }
    static const std::vector<OptionSpec> specs = {
        OptionSpec::text("--sheet"), OptionSpec::number("--header-row", 1, INT_MAX),
        OptionSpec::text("--map"), OptionSpec::text("--units"), OptionSpec::text("--encoding")};
    QString error;
    // At most one positional argument is accepted. A missing file is caught only after the option
    // values below have been checked.
    const std::optional<ParsedOptions> parsed = parseOptions(args, specs, 1, &error);
    if (!parsed)
        return usage(err, error, kSheetUsage);
    SheetImportOptions options;
    options.read.sheetName = parsed->value("--sheet").value_or(QString());
    // 0 is left when --header-row is absent; the option itself never yields it, since its range
    // starts at 1.
    options.mapping.headerRow = int(parsed->number("--header-row").value_or(0));
    // The values a generic option cannot check: the columns, the units and the encoding.
    const auto bad = [&](const char *name) {
        return usage(err,
                     QStringLiteral("Неверное значение параметра %1: %2")
                         .arg(QLatin1String(name), *parsed->value(name)),
                     kSheetUsage);
    };
    // parseMap writes straight into options.mapping.columns, so a partly valid spec may have set
    // some columns before it fails. The command stops with a usage error anyway.
    if (parsed->has("--map") && !parseMap(*parsed->value("--map"), options.mapping.columns))
        return bad("--map");
    if (parsed->has("--units")) {
        const auto units = sizeUnitNamed(*parsed->value("--units"));
        if (!units)
            return bad("--units");
        options.mapping.units = *units;
    }
    if (parsed->has("--encoding")) {
        const auto encoding = sheetEncodingNamed(*parsed->value("--encoding"));
        if (!encoding)
            return bad("--encoding");
        options.read.encoding = *encoding;
    }
    if (parsed->positional.size() != 1)
        return usage(err, QStringLiteral("Укажите файл."), kSheetUsage);
    // A default SettingsStore is passed, so sheet imports take no --set values.
    const UnattendedRun run = importSheetFile(parsed->positional[0], options, SettingsStore());
    print(out, run);
    return run.failed ? Failure : Success;
}

} // namespace

int importCommand(const QStringList &args, QTextStream &out, QTextStream &err)
{
    // Only the first argument is compared with "sheet"; all the arguments after it go to the sheet
    // parser.
    if (args.value(0) == QLatin1String("sheet"))
        return sheetImportCommand(args.mid(1), out, err);
    QStringList positional, picks;
    SettingsStore settings;
    // Arguments are parsed by hand here rather than with parseOptions, because --choose and --set
    // may repeat. Each value is the very next argument, even one that starts with "--".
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
        // Example: "--set Dtl_Texture=1" splits at the first '=' into the name and "1". "=1", or
        // "Dtl_Texture" with no '=', has eq <= 0 and is refused.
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
    const UnattendedRun run = importFile(format->second, positional[1], settings, picks);
    print(out, run);
    // The result is printed either way; a failed import is still a failure of the command.
    return run.failed ? Failure : Success;
}

int exportCommand(const QStringList &args, QTextStream &out, QTextStream &err)
{
    if (args.contains(QLatin1String("--help"))) {
        out << kExportUsage;
        return Success;
    }
    // Exactly three arguments are needed, none of them an option; --help has already returned
    // above.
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

    // The export run is printed through the same print as the imports, so its output has the same
    // one-line JSON form.
    const UnattendedRun run = exportOrderFile(layout, args[1], args[2]);
    print(out, run);
    return run.failed ? Failure : Success;
}

} // namespace vedolan::cli

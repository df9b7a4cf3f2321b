/*
 * Runs the database maintenance verbs: archiving, restoring from an archive, repairing tables and
 * recording a new database location. Each handler builds a MaintenancePrompt over the two streams
 * and reaches the database as its task needs. It passes the maintenance call's notices to the
 * prompt and turns the DbResult into an exit code through codeOf. maintenanceVerbs lists the
 * handlers in a static table with their usage lines and options.
 */
#include "maintenancecommands.h"
#include "cliprompt.h"

#include "clicommands.h"

#include "core/database.h"
#include "core/location.h"
#include "core/prompt.h"
#include "maintenance/archive.h"
#include "maintenance/relocation.h"
#include "maintenance/repair.h"
#include "settings/settingkeys.h"
#include "settings/settingsstore.h"

namespace vedolan::cli {

namespace {

// Tells the outcome of a maintenance command: what went well on stdout, warnings on stderr. The
// usual question of an old layout is answered Yes only with --yes.
class MaintenancePrompt : public CliPrompt
{
public:
    // The yes flag goes to CliPrompt, which answers the usual question; m_out is kept only for
    // information messages.
    MaintenancePrompt(QTextStream &out, QTextStream &err, bool yes)
        : CliPrompt(err, yes), m_out(out)
    {
    }

    // What a command reports as done goes to stdout.
    void tell(const QString &text, const QString &caption, Icon icon) override
    {
        // Only Icon::Information reaches stdout. Every other icon, warnings and errors alike, goes
        // to m_err, inherited from CliPrompt.
        write(icon == Icon::Information ? m_out : m_err, caption, text) << '\n';
    }

private:
    QTextStream &m_out;
};

// Gives three outcomes: Success when the result is ok; Refused when the user declined or the
// database refused or was locked; Failure for any other fault.
template <typename T> int codeOf(const DbResult<T> &result)
{
    if (result.ok())
        return Success;
    return result.isDeclined() || result.error().fault == DbFault::Refused ||
                   result.error().fault == DbFault::Locked
               ? Refused
               : Failure;
}

// The one folder or location the verb needs.
std::optional<QString> target(const ParsedOptions &args, QTextStream &err, const char *what)
{
    // Exactly one positional argument is required. Otherwise the text in what goes to err and the
    // caller returns Failure.
    if (args.positional.size() == 1)
        return args.positional.front();
    err << what << '\n';
    return std::nullopt;
}

int archive(const QString &database, const ParsedOptions &args, QTextStream &out, QTextStream &err)
{
    const auto folder = target(args, err, "Укажите папку архива.");
    if (!folder)
        return Failure;
    MaintenancePrompt prompt(out, err, false);
    Database db(database);
    // Archiving needs the database open. When opening fails, its outcome has already been told and
    // is turned into the exit code.
    if (const Reported<> opened = db.OpenDatabase(prompt); !tellOutcome(prompt, opened))
        return codeOf(opened.result);
    const Reported<int> archived = archiveDatabase(db, *folder, prompt);
    tellAll(prompt, archived.notices);
    return codeOf(archived.result);
}

int restore(const QString &database, const ParsedOptions &args, QTextStream &out, QTextStream &err)
{
    const auto folder = target(args, err, "Укажите папку архива.");
    if (!folder)
        return Failure;
    // This is checked before any database is touched, so without --yes nothing is opened and the
    // command ends Refused.
    if (!args.has("--yes")) {
        err << "Восстановление заменит все таблицы базы данных "
            << DatabaseLocation::shown(database)
            << " таблицами архива. Чтобы восстановить, укажите --yes.\n";
        return Refused;
    }
    // The prompt answers Yes here because --yes has already been checked above.
    MaintenancePrompt prompt(out, err, true);
    Database db(database);
    // A folder is restored with its tables closed, even when they cannot be opened now; a
    // server's rows are loaded over its connection.
    if (db.location() && db.location()->isServer()) {
        if (const Reported<> opened = db.OpenDatabase(prompt); !tellOutcome(prompt, opened))
            return codeOf(opened.result);
    }
    const RestoreOutcome restore = restoreDatabase(db, *folder, prompt);
    tellAll(prompt, restore.restored.notices);
    // The result of reopenRestored, a table count, decides both the printed line and the exit
    // code.
    const Reported<int> reopened = reopenRestored(db, restore, prompt);
    tellAll(prompt, reopened.notices);
    const DbResult<int> &restored = reopened.result;
    if (restored)
        out << "Восстановлено таблиц: " << *restored << '\n';
    return codeOf(restored);
}

int repair(const QString &database, const ParsedOptions &, QTextStream &out, QTextStream &err)
{
    MaintenancePrompt prompt(out, err, false);
    Database db(database);
    // Damaged tables are recovered first, and that result is passed on to rebuildTables. The days
    // value is read from the saved settings.
    const Reported<> recovered = recoverDamagedTables(db);
    tellAll(prompt, recovered.notices);
    const Reported<> repaired = rebuildTables(db, recovered.result, prompt, nullptr,
                                              loadSettings().intValue(setting::ReserveEdit_Days));
    tellAll(prompt, repaired.notices);
    return codeOf(repaired.result);
}

// The database argument is not used. The given folder or server address is written to the user's
// configuration, or to the machine's with --machine.
int relocate(const QString &, const ParsedOptions &args, QTextStream &out, QTextStream &err)
{
    const auto location = target(args, err, "Укажите папку базы данных или адрес сервера.");
    if (!location)
        return Failure;
    MaintenancePrompt prompt(out, err, false);
    const Reported<QString> done = relocateDatabase(
        *location, args.has("--machine") ? ConfigScope::Machine : ConfigScope::User);
    tellAll(prompt, done.notices);
    if (done.result)
        out << "Записано в " << *done.result << '\n';
    return codeOf(done.result);
}

} // namespace

const std::vector<ReferenceVerb> &maintenanceVerbs()
{
    // Each entry gives the verb, its usage line, its options, a count (1 for the verbs that read
    // one folder or location, 0 for repair) and the handler.
    static const std::vector<ReferenceVerb> verbs = {
        {"db archive", "db archive ПАПКА", {}, 1, archive},
        {"db restore", "db restore ПАПКА --yes", {OptionSpec::flag("--yes")}, 1, restore},
        {"db repair", "db repair", {}, 0, repair},
        {"db relocate",
         "db relocate ПАПКА|АДРЕС [--machine]",
         {OptionSpec::flag("--machine")},
         1,
         relocate},
    };
    return verbs;
}

} // namespace vedolan::cli

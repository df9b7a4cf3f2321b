/*
 * Runs the import of an earlier version's database folder into the database at the given location,
 * with every question of the import answered from the command line instead of by a person.
 * ImportPrompt answers each question from the flags. importParadox checks its single argument,
 * runs importParadoxDatabase with that prompt, and tells the import's notices on stderr. It then
 * turns the outcome into an exit code and prints the counts of what was copied on stdout.
 */
#include "paradoxcommand.h"
#include "cliprompt.h"

#include "clicommands.h"

#include "core/database.h"
#include "core/prompt.h"
#include "paradox/paradoximport.h"

namespace vedolan::cli {

namespace {

// Answers the conversion question by --yes and the question about damaged records by
// --skip-damaged; every question and message goes to stderr with its answer.
class ImportPrompt : public CliPrompt
{
public:
    ImportPrompt(QTextStream &err, bool yes, bool skipDamaged)
        : CliPrompt(err, yes), m_skipDamaged(skipDamaged)
    {
    }

    Answer ask(const QString &text, const QString &caption, Buttons) override
    {
        // A question is told apart only by whether its text ends with the skip question; every
        // other question gets the --yes answer.
        return answer(text, caption,
                      text.endsWith(paradoxmsg::skipQuestion()) ? m_skipDamaged : m_yes);
    }

private:
    bool m_skipDamaged;
};

} // namespace

int importParadox(const QString &location, const ParsedOptions &options, QTextStream &out,
                  QTextStream &err)
{
    // The old folder is the sole positional argument; zero or several are refused before the
    // target database is touched.
    if (options.positional.size() != 1) {
        err << "Укажите папку базы данных предыдущей версии.\n";
        return Failure;
    }
    ImportPrompt prompt(err, options.has("--yes"), options.has("--skip-damaged"));
    Database target(location);
    const Reported<ParadoxImportResult> outcome =
        importParadoxDatabase(options.positional.front(), target, prompt);
    // Notices are told before the result is looked at, so they reach stderr even when the import
    // failed or was declined.
    tellAll(prompt, outcome.notices);
    const DbResult<ParadoxImportResult> &imported = outcome.result;
    // A declined question and a failure of kind Refused both give the Refused code; any other
    // failure gives Failure.
    if (imported.isDeclined())
        return Refused;
    if (!imported)
        return imported.error().fault == DbFault::Refused ? Refused : Failure;
    out << "Перенесено таблиц: " << imported->tables << ", заказов: " << imported->copied.orders
        << ", строк: " << imported->copied.rows << '\n';
    // The line about damaged records appears only when at least one record was skipped.
    if (imported->skipped > 0)
        out << "Пропущено поврежденных записей: " << imported->skipped << '\n';
    return Success;
}

} // namespace vedolan::cli

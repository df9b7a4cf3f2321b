#include "paradoxcommand.h"

#include "clicommands.h"

#include "core/database.h"
#include "core/prompt.h"
#include "paradox/paradoximport.h"

namespace vedolan::cli {

namespace {

// Answers the conversion question by --yes and the question about damaged records by
// --skip-damaged; every question and message goes to stderr with its answer.
class ImportPrompt : public UserPrompt
{
public:
    ImportPrompt(QTextStream &err, bool yes, bool skipDamaged)
        : m_err(err), m_yes(yes), m_skipDamaged(skipDamaged)
    {
    }

    Answer ask(const QString &text, const QString &caption, Buttons) override
    {
        const bool yes = text.endsWith(paradoxmsg::skipQuestion()) ? m_skipDamaged : m_yes;
        m_err << caption << ": " << lines(text) << (yes ? " — да" : " — нет") << '\n';
        return yes ? Answer::Yes : Answer::No;
    }

    void tell(const QString &text, const QString &caption, Icon) override
    {
        m_err << caption << ": " << lines(text) << '\n';
    }

private:
    static QString lines(QString text)
    {
        return text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }

    QTextStream &m_err;
    bool m_yes;
    bool m_skipDamaged;
};

} // namespace

int importParadox(const QString &location, const ParsedOptions &options, QTextStream &out,
                  QTextStream &err)
{
    if (options.positional.size() != 1) {
        err << "Укажите папку базы данных предыдущей версии.\n";
        return Failure;
    }
    ImportPrompt prompt(err, options.has("--yes"), options.has("--skip-damaged"));
    Database target(location);
    // Every failure and refusal has been told.
    const DbResult<ParadoxImportResult> imported =
        importParadoxDatabase(options.positional.front(), target, prompt);
    if (imported.isDeclined())
        return Refused;
    if (!imported)
        return imported.error().fault == DbFault::Refused ? Refused : Failure;
    out << "Перенесено таблиц: " << imported->tables << ", заказов: " << imported->copied.orders
        << ", строк: " << imported->copied.rows << '\n';
    if (imported->skipped > 0)
        out << "Пропущено поврежденных записей: " << imported->skipped << '\n';
    return Success;
}

} // namespace vedolan::cli

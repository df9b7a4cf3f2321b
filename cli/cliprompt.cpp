/*
 * Writes program messages and questions as caption: text, each \r becoming a line break; a
 * question gets its answer appended, and any No sets refused().
 */
#include "cliprompt.h"

namespace vedolan::cli {

QString messageLines(const QString &text)
{
    return QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

Answer CliPrompt::answer(const QString &text, const QString &caption, bool yes)
{
    write(m_err, caption, text) << (yes ? " — да" : " — нет") << '\n';
    m_refused = m_refused || !yes;
    return yes ? Answer::Yes : Answer::No;
}

QTextStream &CliPrompt::write(QTextStream &to, const QString &caption, const QString &text)
{
    return to << caption << ": " << messageLines(text);
}

} // namespace vedolan::cli

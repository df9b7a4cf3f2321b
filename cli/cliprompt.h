#pragma once

#include "core/prompt.h"

#include <QTextStream>

namespace vedolan::cli {

// A message of the program on the command line: "\r" between its lines becomes a line break.
QString messageLines(const QString &text);

// The command line's answers to the program's questions: Yes only with --yes. A question and a
// message go to stderr as "caption: text", a question with the answer given.
class CliPrompt : public UserPrompt
{
public:
    CliPrompt(QTextStream &err, bool yes) : m_err(err), m_yes(yes) {}

    Answer ask(const QString &text, const QString &caption, Buttons) override
    {
        return answer(text, caption, m_yes);
    }
    void tell(const QString &text, const QString &caption, Icon) override
    {
        write(m_err, caption, text) << '\n';
    }
    // A question was answered No.
    bool refused() const { return m_refused; }

protected:
    Answer answer(const QString &text, const QString &caption, bool yes);
    static QTextStream &write(QTextStream &to, const QString &caption, const QString &text);

    QTextStream &m_err;
    bool m_yes;

private:
    bool m_refused = false;
};

} // namespace vedolan::cli

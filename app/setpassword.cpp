/*
 * Reads a new start-up password twice from standard input, with echo turned off when the input is
 * a terminal. It stores the password through password::store only when both lines agree and the
 * first fits password::kMaxLength. The exit code is 2 when no line could be read at all, 1 for a
 * too long, differing or unstored password, and 0 once stored. Signal handlers put the saved
 * terminal settings back if the program is stopped while echo is off.
 */
#include "setpassword.h"

#include "settings/password.h"

#include <QString>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include <termios.h>
#include <unistd.h>

namespace vedolan {

namespace {

termios g_savedTerminal;
// Set only while echo is off, so the handler restores the terminal only after it was changed;
// sig_atomic_t because a signal handler reads it.
volatile std::sig_atomic_t g_echoOff = 0;

// Ctrl+C while the echo is off gives the terminal back as it was.
extern "C" void restoreTerminalAndExit(int signal)
{
    if (g_echoOff)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
    // _exit skips normal cleanup, which a signal handler must not run; the code follows the shell
    // convention of 128 plus the signal number.
    _exit(128 + signal);
}

void say(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stderr);
    std::fflush(stderr);
}

// One line from the standard input; typed on a terminal, it is not shown.
std::optional<QString> readHidden(const QString &question)
{
    say(question);
    // On a pipe or a file, or when the terminal settings cannot be read, the line is read as it
    // comes, with no echo change.
    const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &g_savedTerminal) == 0;
    if (terminal) {
        termios quiet = g_savedTerminal;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        std::signal(SIGINT, restoreTerminalAndExit);
        std::signal(SIGTERM, restoreTerminalAndExit);
        // The flag is raised before echo goes off, so a signal arriving in between restores the
        // saved settings.
        g_echoOff = 1;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    const bool read = bool(std::getline(std::cin, line));
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
        g_echoOff = 0;
    }
    // Echo off also hid the typed newline, so one is written to keep the next message on its own
    // line.
    say(QStringLiteral("\n")); // the typed line was not shown
    if (!read)
        return std::nullopt;
    // A trailing carriage return from input with Windows line ends is dropped.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

} // namespace

int setPasswordFromTerminal()
{
    const std::optional<QString> first =
        readHidden(QStringLiteral("Новый пароль запуска (пустая строка снимает пароль): "));
    if (!first) {
        say(QStringLiteral("Пароль не введен; ничего не изменено\n"));
        return 2;
    }
    // The length is checked before the second question, so a too long password is never asked for
    // twice.
    if (first->size() > password::kMaxLength) {
        say(QStringLiteral("Пароль длиннее %1 знаков; ничего не изменено\n")
                .arg(password::kMaxLength));
        return 1;
    }
    const std::optional<QString> second = readHidden(QStringLiteral("Повторите пароль: "));
    // A missing second line counts as a mismatch, with exit code 1 rather than 2.
    if (!second || *second != *first) {
        say(QStringLiteral("Пароли не совпадают; ничего не изменено\n"));
        return 1;
    }
    QString message;
    const bool stored = password::store(*first, &message);
    say(message + QStringLiteral("\n"));
    return stored ? 0 : 1;
}

} // namespace vedolan

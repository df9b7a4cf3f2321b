#pragma once

#include <QStringList>
#include <QTextStream>

#include <functional>

namespace vedolan::cli {

// What both programs of the command line do before their application object: a file that grows
// too large fails instead of killing the process; new files are shared with the group only.
void prepareProcess();

// Runs a command with the program's arguments (without its name), the standard output and the
// standard error, after naming the program (where its settings are) and taking the user's
// locale. A standard output that cannot be written (a full disk, /dev/full) fails the command.
// Returns the exit code.
int runCommand(
    const std::function<int(const QStringList &args, QTextStream &out, QTextStream &err)> &command);

} // namespace vedolan::cli

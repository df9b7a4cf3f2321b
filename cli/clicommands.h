#pragma once

#include <QStringList>
#include <QTextStream>

namespace vedolan {
class SettingsStore;
}

namespace vedolan::cli {

enum ExitCode { Success = 0, Failure = 1, Refused = 2 };

// "Укажите файл заказа JSON." for the verbs that read an order file.
QString orderFileMissingMessage();
// "Укажите ключ заказа (...)." for the verbs that take a stored order's key.
QString orderKeyMissingMessage();

// The user's settings file, or the defaults where it is missing, with the default paths filled.
SettingsStore loadSettings();

// Runs "vedolan-cli [--db DIR] VERB ..." (args without the program name).
int run(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace vedolan::cli

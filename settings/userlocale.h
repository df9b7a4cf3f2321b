#pragma once

#include <QLocale>

namespace vedolan {

// The locale that dates and decimal separators follow: the user's, or the Russian one when the
// process has none (C, POSIX), so that no date reads "20 Jan 2026".
QLocale userLocale();

// Makes userLocale() the default of the process (what QLocale() gives); both programs call it
// once at start-up.
void applyUserLocale();

} // namespace vedolan

/*
 * Uses the system locale, or Russian for Russia when the system reports C, and makes it the
 * process default.
 */
#include "userlocale.h"

namespace vedolan {

QLocale userLocale()
{
    const QLocale system = QLocale::system();
    return system.language() == QLocale::C ? QLocale(QLocale::Russian, QLocale::Russia) : system;
}

void applyUserLocale()
{
    QLocale::setDefault(userLocale());
}

} // namespace vedolan

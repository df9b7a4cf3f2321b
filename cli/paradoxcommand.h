#pragma once

#include "options.h"

#include <QTextStream>

namespace vedolan::cli {

// "db import-paradox OLD_FOLDER [--yes] [--skip-damaged]": brings the tables of an earlier
// version into the (empty) database at location.
int importParadox(const QString &location, const ParsedOptions &options, QTextStream &out,
                  QTextStream &err);

} // namespace vedolan::cli

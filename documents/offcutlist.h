#pragma once

#include "sheet.h"

#include "core/offcutstorage.h"

#include <vector>

namespace vedolan {

// The offcut list's spreadsheet (its rows: offcutListRows of the base).
Sheet offcutListSheet(const std::vector<OffcutListRow> &rows);

} // namespace vedolan

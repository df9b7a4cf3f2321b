#pragma once

#include "sheet.h"

#include "core/dberror.h"

#include <vector>

namespace vedolan {

class Database;

// A row of the offcut list: an offcut of the base with the name of its material.
struct OffcutListRow
{
    QString material;
    QString articul;
    int height = 0;
    int width = 0;
    int count = 0;
};

// Every offcut of the base whose material is known, ordered by the material's name.
DbResult<std::vector<OffcutListRow>> offcutListRows(Database &db);
Sheet offcutListSheet(const std::vector<OffcutListRow> &rows);

} // namespace vedolan

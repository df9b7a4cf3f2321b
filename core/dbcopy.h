#pragma once

#include "dberror.h"

namespace vedolan {

class Database;

// How many rows a copy wrote.
struct CopyCount
{
    int orders = 0;
    int rows = 0;
};

// Copies every table of one open database into another (a folder onto a server, a server into a
// folder, or between two of a kind) in one transaction on the target: either every row arrives
// or the target stays as it was. A target that already holds orders is refused unless replace
// is set; then its rows are replaced. The keys are kept, so orders, their details and the offcut
// base still belong together, and new keys continue after the copied ones.
DbResult<CopyCount> copyDatabase(Database &from, Database &to, bool replace);

} // namespace vedolan

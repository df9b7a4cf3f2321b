#pragma once

#include "dberror.h"

#include <QString>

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
// base still belong together, and new keys continue after the copied ones; so are the offcuts'
// identities with the table of those given.
DbResult<CopyCount> copyDatabase(Database &from, Database &to, bool replace);

// Copies the file of every table of an open folder database into the folder, each consistent
// even while another connection writes it (VACUUM INTO).
DbResult<> copyTableFiles(Database &db, const QString &folder);

// Rows in the nine tables of an open database.
DbResult<int> storedRows(Database &db);

} // namespace vedolan

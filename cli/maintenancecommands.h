#pragma once

#include "referencecommands.h"

namespace vedolan::cli {

// "db archive", "db restore", "db repair" and "db relocate": the maintenance of the database.
const std::vector<ReferenceVerb> &maintenanceVerbs();

} // namespace vedolan::cli

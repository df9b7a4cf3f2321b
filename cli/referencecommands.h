#pragma once

#include "options.h"

#include <QTextStream>

#include <functional>
#include <vector>

namespace vedolan::cli {

// A verb of the reference data: materials, the offcut base, the product catalogue.
struct ReferenceVerb
{
    const char *name; // "material list"
    const char *usage;
    std::vector<OptionSpec> options;
    int maxPositional;
    std::function<int(const QString &database, const ParsedOptions &args, QTextStream &out,
                      QTextStream &err)>
        run;
};

const std::vector<ReferenceVerb> &referenceVerbs();

} // namespace vedolan::cli

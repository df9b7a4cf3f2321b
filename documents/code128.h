#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace vedolan {

// A Code 128 symbol as the widths of its elements in modules, bar first and alternating with
// spaces: the start character, the data, the check character and the stop pattern, without the
// quiet zones (ten modules on either side when drawn). Runs of digits are packed in pairs (code
// set C) where that makes the symbol shorter; other characters use code set B. Nothing when the
// text is empty or holds a character outside printable ASCII.
std::optional<std::vector<int>> code128(const QString &text);

// Modules of the symbol, quiet zones included.
int code128Modules(const std::vector<int> &widths);

} // namespace vedolan

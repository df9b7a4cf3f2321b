#pragma once

#include <QString>

#include <optional>

namespace vedolan {

// Numbers typed by a user (into a dialog, a pasted row). A whole number is trimmed and must be
// digits only (at most 15); a decimal takes "." or "," as its separator. Neither accepts an
// exponent, a sign, a second separator, infinity or anything pasted around the number.
std::optional<long long> parseWhole(const QString &text);
std::optional<double> parseDecimal(const QString &text);

} // namespace vedolan

/*
 * Turns typed text into a whole number or a decimal, giving nothing for any text the patterns
 * reject.
 */
#include "typednumbers.h"

#include <QRegularExpression>

#include <cmath>

namespace vedolan {

std::optional<long long> parseWhole(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,15}$"));
    const QString t = text.trimmed();
    if (!digits.match(t).hasMatch())
        return std::nullopt;
    // Fifteen digits always fit a long long; leading zeros add nothing, so "007" gives 7.
    return t.toLongLong();
}

std::optional<double> parseDecimal(const QString &text)
{
    // Digits with at most one separator, either "." or ",": no exponent, sign, infinity or
    // thousands grouping.
    static const QRegularExpression decimal(
        QStringLiteral("^([0-9]{1,15}([.,][0-9]{0,15})?|[.,][0-9]{1,15})$"));
    QString t = text.trimmed();
    if (!decimal.match(t).hasMatch())
        return std::nullopt;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace vedolan

#pragma once

#include "core/zakaz.h"

#include <QStringList>

#include <functional>
#include <vector>

// The rules of an order's detail list: its sort, the merging of details of one shape, and the
// rows pasted into it.

namespace vedolan {

// The keys the detail list is sorted by; names and articles compare by their UTF-8 bytes.
enum class DetailSortKey { Height, Width, Name, Articul };
// Sorts by exchanging pairs, which decides the order of details with equal keys as the workshops
// know it (it is not a stable sort).
void sortDetails(std::vector<TDetailInfo> &details, DetailSortKey key);

// Two details one count can stand for: the same size, grain and bands on every side.
bool sameShape(const TDetailInfo &a, const TDetailInfo &b);

// Answers whether the later of two details of the same shape goes into the earlier one.
using MergeQuestion = std::function<bool(const TDetailInfo &earlier, const TDetailInfo &later)>;
// The rules of a confirmed detail list: every detail's bands are normalised, then each pair of
// the same shape is offered to `merge` in list order; a merged pair keeps its counts added up (at
// most the SmallInt limit) in the earlier detail and 0 in the later one. The name of a detail is
// trimmed as it is compared with the details after it.
void settleDetails(std::vector<TDetailInfo> &details, const MergeQuestion &merge);

// The sides of a detail that carry band 1 or band 2 (`band`), as the windows name them: "В" top,
// "Н" bottom, "Л" left, "П" right, in that order ("ВН"); empty without that band.
QString bandSides(const TDetailInfo &detail, int band);

// The rows of a paste from a spreadsheet: tab-separated name, length, width, count, and
// optionally article and grain ("+", "1", "да" or empty, "-", "0", "нет"); the grain of a row
// without it follows grainByDefault. Lines that cannot be read are named with their numbers.
struct PastedDetails
{
    std::vector<TDetailInfo> details;
    QStringList unread;
};
PastedDetails readPastedDetails(const QString &text, bool grainByDefault);
// "Строка N: reason", how a line that cannot be read is named.
QString unreadLine(int line, const QString &reason);

} // namespace vedolan

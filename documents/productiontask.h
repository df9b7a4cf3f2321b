#pragma once

#include "sheet.h"

#include <optional>

namespace vedolan {

class TZakaz;

// The three prices the user types into the task: a square metre of material, a metre of band 1
// and of band 2. The task starts with them empty.
struct TaskPrices
{
    std::optional<double> material;
    std::optional<double> band1;
    std::optional<double> band2;
};

// Rows of the task for an order of n details: the table title in rows 12 to 14, the details from
// row 15, the total row n + 15.
inline constexpr int kTaskFirstDetailRow = 15;
inline constexpr int kTaskPriceRow = 9;

// The production task: the order's header, the priced table of its details with formulas (and
// the values they give for these prices), the total row, the signature lines and the act of
// acceptance; landscape, fitted to the width of the paper.
Sheet productionTaskSheet(const TZakaz &order, const TaskPrices &prices = {});

} // namespace vedolan

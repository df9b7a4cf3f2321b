#pragma once

#include "workdata.h"

#include <cstdint>
#include <vector>

namespace vedolan {

// The fewest sheets of W x H (grown sizes) that the pieces still to place of `kinds` can need,
// whatever the layout: the largest of the area bound and the bounds of dual feasible functions,
// one applied to the widths and one to the heights of the blanks (kerf and allowances are in the
// blank and the grown sheet). A blank locked by grain is counted only as it stands; one that may
// turn, in whichever of its orientations counts least. 0 when nothing is left to place.
std::int64_t sheetLowerBound(const std::vector<DetailKind> &kinds, std::int32_t W, std::int32_t H);

// The bound of an order cut from its sheet candidates: known only when every candidate on offer
// is a standard sheet of one size (extra sheets, base offcuts and strip cutting have none): -1
// otherwise.
std::int64_t planLowerBound(const std::vector<DetailKind> &kinds,
                            const std::vector<SheetCandidate> &candidates, bool strip);

} // namespace vedolan

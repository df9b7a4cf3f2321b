// A lower bound on the sheets of one size an order needs.
//
// A dual feasible function f on [0, C] gives any set of lengths that fit side by side into C
// values that sum to at most f(C). Taken on the widths (capacity W) and the heights (capacity H)
// together, the products f(w) g(h) of the blanks of one sheet sum to at most f(W) g(H), so the sum
// over every piece, divided by f(W) g(H) and rounded up, is a bound on the sheets. The functions
// tried: the identity (the area bound), u(k) of the literature (k = 1 to 4, which counts what
// cannot share a strip with its kind k times over) and the threshold function f0(e), which counts
// a length above C - e as the whole capacity and one below e as nothing, for every length of a
// blank up to C / 2 (a sample of them when there are many).
#include "lowerbound.h"

#include <algorithm>

namespace vedolan {

namespace {

constexpr int kMaxK = 4;
constexpr std::size_t kMaxThresholds = 48;

enum class DffKind { Identity, U, Threshold };

// A dual feasible function scaled to integers: value(x) / scale; value(capacity) == scale.
struct Dff
{
    DffKind kind;
    std::int64_t capacity;
    std::int64_t param; // k of u(k), e of f0(e)

    std::int64_t scale() const { return kind == DffKind::U ? capacity * param : capacity; }
    std::int64_t value(std::int64_t x) const
    {
        switch (kind) {
        case DffKind::Identity:
            return x;
        case DffKind::U:
            // x when (k + 1) x / C is whole, else floor((k + 1) x / C) C / k (times k).
            if ((param + 1) * x % capacity == 0)
                return x * param;
            return (param + 1) * x / capacity * capacity;
        case DffKind::Threshold:
            if (x > capacity - param)
                return capacity;
            return x < param ? 0 : x;
        }
        return 0;
    }
};

std::vector<Dff> functionsFor(std::int64_t capacity, std::vector<std::int64_t> lengths)
{
    std::vector<Dff> functions{{DffKind::Identity, capacity, 0}};
    for (int k = 1; k <= kMaxK; ++k)
        functions.push_back({DffKind::U, capacity, k});
    std::sort(lengths.begin(), lengths.end());
    lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
    lengths.erase(std::remove_if(lengths.begin(), lengths.end(),
                                 [&](std::int64_t l) { return l < 1 || 2 * l > capacity; }),
                  lengths.end());
    const std::size_t n = lengths.size();
    const std::size_t taken = std::min(n, kMaxThresholds);
    for (std::size_t i = 0; i < taken; ++i)
        functions.push_back({DffKind::Threshold, capacity, lengths[i * n / taken]});
    return functions;
}

struct Piece
{
    std::int64_t width;
    std::int64_t height;
    bool turnable; // the turned blank fits the sheet too
    bool straight; // the blank fits the sheet as it stands
    std::int64_t count;
};

} // namespace

std::int64_t sheetLowerBound(const std::vector<DetailKind> &kinds, std::int32_t W, std::int32_t H)
{
    if (W <= 0 || H <= 0)
        return 0;
    std::vector<Piece> pieces;
    std::vector<std::int64_t> widths;
    std::vector<std::int64_t> heights;
    for (const DetailKind &k : kinds) {
        if (k.remaining == 0)
            continue;
        const bool straight = k.blankWidth <= W && k.blankHeight <= H;
        const bool turned = !k.rotationLocked && k.blankHeight <= W && k.blankWidth <= H;
        if (!straight && !turned)
            continue; // no sheet of this size takes it: the bound speaks of the others
        pieces.push_back({k.blankWidth, k.blankHeight, turned, straight, k.remaining});
        if (straight) {
            widths.push_back(k.blankWidth);
            heights.push_back(k.blankHeight);
        }
        if (turned) {
            widths.push_back(k.blankHeight);
            heights.push_back(k.blankWidth);
        }
    }
    if (pieces.empty())
        return 0;
    const std::vector<Dff> across = functionsFor(W, widths);
    const std::vector<Dff> down = functionsFor(H, heights);
    std::int64_t best = 0;
    for (const Dff &f : across) {
        for (const Dff &g : down) {
            __int128 sum = 0;
            for (const Piece &p : pieces) {
                __int128 least = -1;
                if (p.straight)
                    least = __int128(f.value(p.width)) * g.value(p.height);
                if (p.turnable) {
                    const __int128 turned = __int128(f.value(p.height)) * g.value(p.width);
                    least = least < 0 ? turned : std::min(least, turned);
                }
                sum += least * p.count;
            }
            const __int128 sheet = __int128(f.scale()) * g.scale();
            best = std::max(best, std::int64_t((sum + sheet - 1) / sheet));
        }
    }
    return best;
}

std::int64_t planLowerBound(const std::vector<DetailKind> &kinds,
                            const std::vector<SheetCandidate> &candidates, bool strip)
{
    if (strip)
        return -1;
    const SheetCandidate *sheet = nullptr;
    for (const SheetCandidate &c : candidates) {
        if (c.available <= 0)
            continue;
        if (c.source != StandardSheet ||
            (sheet && (c.width != sheet->width || c.height != sheet->height)))
            return -1;
        sheet = &c;
    }
    return sheet ? sheetLowerBound(kinds, sheet->width, sheet->height) : -1;
}

} // namespace vedolan

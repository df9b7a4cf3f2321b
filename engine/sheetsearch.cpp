// The layout of one sheet.
//
// The search grows a tree level by level: a node on level k places one blank into the
// bottom-left corner of a rectangle and records the path's placed area, cuts and cut length and
// the counts still to place. Expanding a node fills its remainder A (beside the blank, inside its
// strip) in every admitted way, then fills its remainder B (beyond the strip's first cut) once,
// continuing from the best completion of A found so far. The strip evaluation decides which
// (kind, variant) pairs a rectangle admits; a new node equal to one already on its level (same
// two remainders, same counts) is dropped. Nodes live in fixed-size records in a pool, refer to
// their parent by position on the previous level and are freed only when the sheet is done; the
// recursion of the search runs on an explicit stack so that deep trees cannot overflow the
// thread's stack.
//
// The choice then visits every node that places the largest area, keeps the one that leaves the
// least waste and the most useful offcut, may merge the largest offcut with its neighbours (and
// once per sheet try to fill the full-width strip above the blanks), and computes the figures.
#include "sheetsearch.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

#include <unistd.h>

namespace vedolan {

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;
constexpr std::size_t kMaxBlockShift = 12;                // 4096 nodes a block at most
constexpr std::size_t kBlockBytes = std::size_t(4) << 20; // and about 4 MB when nodes are large
constexpr std::uint8_t kExpanded = 1;

enum Stage : std::uint8_t { Enter, NodeStart, AfterA, AfterB };

std::uint64_t mix(std::uint64_t h, std::uint64_t v)
{
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
}

std::uint64_t rectBits(const Rect &r)
{
    return (std::uint64_t(std::uint32_t(r.Left)) << 32 | std::uint32_t(r.Top)) *
               0xFF51AFD7ED558CCDull ^
           (std::uint64_t(std::uint32_t(r.Right)) << 32 | std::uint32_t(r.Bottom));
}

Rect normalized(const Rect &r)
{
    return r.isEmpty() ? Rect{} : r;
}

std::uint64_t key(std::uint32_t level, std::uint32_t pos)
{
    return std::uint64_t(level) << 32 | pos;
}

} // namespace

void MemoryBudget::reserve(std::int64_t bytes)
{
    const std::int64_t now = m_used.fetch_add(bytes) + bytes;
    if (now > m_limit) {
        m_used.fetch_sub(bytes);
        throw OutOfNodeMemory();
    }
    std::int64_t peak = m_peak.load();
    while (now > peak && !m_peak.compare_exchange_weak(peak, now)) {
    }
}

std::int64_t MemoryBudget::defaultLimit()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    const std::int64_t physical =
        pages > 0 && pageSize > 0 ? std::int64_t(pages) * pageSize : (std::int64_t(4) << 30);
    return std::min<std::int64_t>(physical / 4, std::int64_t(8) << 30);
}

SheetSearch::SheetSearch(const EngineParams &params, const std::vector<DetailKind> &kinds,
                         const std::atomic<bool> *cancel, MemoryBudget *budget)
    : m_p(params), m_kinds(kinds), m_cancel(cancel), m_scratchCharge(budget), m_treeCharge(budget)
{
    m_scratchCharge.makeRoom(m_scratch, kinds.size());
    m_scratchCharge.makeRoom(m_skip, kinds.size());
    m_scratchCharge.makeRoom(m_weights, kinds.size());
    m_scratch.resize(kinds.size());
    m_weights.resize(kinds.size());
    std::uint64_t seed = 0x243F6A8885A308D3ull;
    for (std::uint64_t &w : m_weights) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        w = seed | 1;
    }
    const std::size_t raw =
        sizeof(Head) + sizeof(std::uint16_t) * std::max<std::size_t>(kinds.size(), 1);
    m_stride = (raw + alignof(Head) - 1) / alignof(Head) * alignof(Head);
    // Many kinds make a node large: the blocks then hold fewer nodes, so that a small search does
    // not reserve far more than it uses.
    m_blockShift = kMaxBlockShift;
    while (m_blockShift > 0 && (m_stride << m_blockShift) > kBlockBytes)
        --m_blockShift;
}

SheetSearch::~SheetSearch()
{
    freeTree();
}

void SheetSearch::freeTree()
{
    m_levels.clear();
    m_blocks.clear();
    m_blockUsed = 0;
    m_overrides.clear();
    m_stack.clear();
    m_treeCharge.clear();
}

SheetSearch::Head *SheetSearch::node(std::uint32_t level, std::uint32_t pos) const
{
    const std::uint32_t slot = m_levels[level - 1]->positions[pos];
    const std::size_t mask = (std::size_t(1) << m_blockShift) - 1;
    return reinterpret_cast<Head *>(m_blocks[slot >> m_blockShift].get() +
                                    (slot & mask) * m_stride);
}

std::uint16_t *SheetSearch::counts(Head *h) const
{
    return reinterpret_cast<std::uint16_t *>(reinterpret_cast<std::uint8_t *>(h) + sizeof(Head));
}

Rect SheetSearch::blankOf(const Head *h) const
{
    const DetailKind &k = m_kinds[h->kind];
    const bool turned = h->created == 2 || h->created == 3;
    const std::int32_t across = turned ? k.blankHeight : k.blankWidth;
    const std::int32_t down = turned ? k.blankWidth : k.blankHeight;
    return {h->split.Left, h->split.Bottom - down + 1, h->split.Left + across - 1, h->split.Bottom};
}

Rect SheetSearch::splitOf(std::uint32_t level, std::uint32_t pos) const
{
    const Head *h = node(level, pos);
    if (h->flags & 2)
        return m_overrides.at(key(level, pos)).split;
    return h->split;
}

// The two remainders follow from the split rectangle, the blank and the variant it was created
// with; only the nodes the second filling edits keep theirs apart.
Rect SheetSearch::remA(std::uint32_t level, std::uint32_t pos) const
{
    const Head *h = node(level, pos);
    if (h->flags & 2)
        return m_overrides.at(key(level, pos)).remA;
    const Rect &r = h->split;
    const Rect b = blankOf(h);
    if (h->created <= 2)
        return normalized({r.Left, r.Top, b.Right, b.Top - 1});
    return normalized({b.Right + 1, b.Top, r.Right, r.Bottom});
}

Rect SheetSearch::remB(std::uint32_t level, std::uint32_t pos) const
{
    const Head *h = node(level, pos);
    if (h->flags & 2)
        return m_overrides.at(key(level, pos)).remB;
    const Rect &r = h->split;
    const Rect b = blankOf(h);
    if (h->created <= 2)
        return normalized({b.Right + 1, r.Top, r.Right, r.Bottom});
    return normalized({r.Left, r.Top, r.Right, b.Top - 1});
}

SheetSearch::Override &SheetSearch::editable(std::uint32_t level, std::uint32_t pos)
{
    Head *h = node(level, pos);
    if (!(h->flags & 2)) {
        Override o{h->split, remA(level, pos), remB(level, pos)};
        // An entry of the map with its share of the buckets.
        m_treeCharge.add(
            std::int64_t(sizeof(Override) + 4 * sizeof(void *) + sizeof(std::uint64_t)));
        m_overrides[key(level, pos)] = o;
        h->flags |= 2;
    }
    return m_overrides[key(level, pos)];
}

bool SheetSearch::stopped() const
{
    return m_bounded || (m_cancel && m_cancel->load(std::memory_order_relaxed));
}

// ---------------------------------------------------------------------------------------------
// The strip evaluation

double SheetSearch::evaluate(const Rect &r, std::uint32_t parentLevel, std::uint32_t parentPos)
{
    const std::int64_t RW = r.width();
    const std::int64_t RH = r.height();
    Head *parent = parentLevel ? node(parentLevel, parentPos) : nullptr;
    const std::uint16_t *parentCounts = parent ? counts(parent) : nullptr;
    const bool largeFirst =
        m_p.largeFirst && (!parent || RW == m_p.listWidth || RH == m_p.listHeight);

    double colBest = 0.0;
    double rowBest = 0.0;
    std::int32_t maxH[4] = {0, 0, 0, 0};
    std::int32_t maxW[4] = {0, 0, 0, 0};
    auto ratio = [](std::int64_t count, std::int64_t size, std::int64_t length) {
        return static_cast<double>(count * size) / static_cast<double>(length);
    };

    // Stage 1: how many blanks of each kind fit a strip in each variant, and how well they fill it.
    const std::size_t n = m_kinds.size();
    for (std::size_t i = 0; i < n; ++i) {
        Scratch &s = m_scratch[i];
        std::fill(std::begin(s.fit), std::end(s.fit), 0);
        std::fill(std::begin(s.ratio), std::end(s.ratio), 0.0);
        std::fill(std::begin(s.flag), std::end(s.flag), false);
        const std::int64_t rem = parent ? parentCounts[i] : m_kinds[i].remaining;
        if (rem == 0)
            continue;
        const DetailKind &k = m_kinds[i];
        const std::int64_t BH = k.blankHeight;
        const std::int64_t BW = k.blankWidth;
        const bool columnsCut = std::int64_t(m_p.maxRez) + m_p.growY >= RH;
        const bool rowsCut = std::int64_t(m_p.maxRez) + m_p.growX >= RW;
        if (BW <= RW && columnsCut) {
            s.fit[0] = std::uint16_t(std::min(RH / BH, rem));
            s.ratio[0] = ratio(s.fit[0], BH, RH);
        }
        if (BH <= RW && columnsCut && !k.rotationLocked && BH != BW) {
            s.fit[1] = std::uint16_t(std::min(RH / BW, rem));
            s.ratio[1] = ratio(s.fit[1], BW, RH);
        }
        if (BW <= RH && rowsCut && !k.rotationLocked && BW != BH) {
            s.fit[2] = std::uint16_t(std::min(RW / BH, rem));
            s.ratio[2] = ratio(s.fit[2], BH, RW);
        }
        if (BH <= RH && rowsCut) {
            s.fit[3] = std::uint16_t(std::min(RW / BW, rem));
            s.ratio[3] = ratio(s.fit[3], BW, RW);
        }
        // A well-filled strip is continued in the same orientation.
        if (parent && parent->kind == i) {
            if ((parent->variant == 1 || parent->variant == 4) &&
                (s.ratio[0] >= 0.95 || s.ratio[3] >= 0.95)) {
                s.fit[1] = s.fit[2] = 0;
                s.ratio[1] = s.ratio[2] = 0.0;
            }
            if ((parent->variant == 2 || parent->variant == 3) &&
                (s.ratio[1] >= 0.95 || s.ratio[2] >= 0.95)) {
                s.fit[0] = s.fit[3] = 0;
                s.ratio[0] = s.ratio[3] = 0.0;
            }
        }
        colBest = std::max({colBest, s.ratio[0], s.ratio[1]});
        rowBest = std::max({rowBest, s.ratio[2], s.ratio[3]});
        if (largeFirst) {
            for (int v = 0; v < 4; ++v) {
                if (s.fit[v] > 0) {
                    maxH[v] = std::max(maxH[v], k.blankHeight);
                    maxW[v] = std::max(maxW[v], k.blankWidth);
                }
            }
        }
    }

    // Stage 2: the rating.
    double rating = std::max(colBest, rowBest);
    if (rating == 0.0)
        return 0.0;
    if (rating < 0.2)
        rating = (colBest != 0.0 && rating != colBest) ? colBest : rowBest;
    double refCol = colBest;
    double refRow = rowBest;
    if (rating >= 0.98)
        refCol = refRow = rating;
    if (rating == 0.0)
        return 0.0; // the flags would not be read

    // Stage 3: the first choice of variants.
    auto ref = [&](int v) { return v < 2 ? refCol : refRow; };
    std::int32_t survH[4] = {0, 0, 0, 0};
    std::int32_t survW[4] = {0, 0, 0, 0};
    bool bothMax = false;
    std::vector<char> &skip = m_skip; // continuing kinds and kinds without a flag
    skip.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        Scratch &s = m_scratch[i];
        const DetailKind &k = m_kinds[i];
        const std::int32_t BH = k.blankHeight;
        const std::int32_t BW = k.blankWidth;
        if (!(s.fit[0] || s.fit[1] || s.fit[2] || s.fit[3])) {
            skip[i] = 1;
            continue;
        }
        if (largeFirst) {
            for (int v = 0; v < 4; ++v)
                s.flag[v] =
                    s.fit[v] > 0 && (BH == maxH[v] || BW == maxW[v] || s.ratio[v] == ref(v));
        } else {
            for (int v = 0; v < 4; ++v)
                s.flag[v] = s.ratio[v] == ref(v);
            if (!(s.flag[0] || s.flag[1] || s.flag[2] || s.flag[3])) {
                skip[i] = 1;
                continue;
            }
            if (refCol < 0.85) {
                s.flag[0] = s.fit[0] > 0;
                s.flag[1] = s.fit[1] > 0;
            }
            if (refRow < 0.85) {
                s.flag[2] = s.fit[2] > 0;
                s.flag[3] = s.fit[3] > 0;
            }
        }
        const double best = std::max({s.ratio[0], s.ratio[1], s.ratio[2], s.ratio[3]});
        for (int v = 0; v < 4; ++v) {
            if (s.flag[v] && !(s.ratio[v] == best || s.ratio[v] >= m_p.fillMin))
                s.flag[v] = false;
        }
        const bool continuing = parent && parent->kind == i && best >= 0.95;
        if (continuing || !(s.flag[0] || s.flag[1] || s.flag[2] || s.flag[3])) {
            skip[i] = 1;
            continue;
        }
        // A blank that spans the rectangle exactly.
        if (BW == RW && BH <= RH) {
            s.flag[0] = false;
            s.flag[3] = true;
        }
        if (BH == RH && BW <= RW) {
            s.flag[3] = false;
            s.flag[0] = true;
        }
        if (!k.rotationLocked && BW == RH && BH <= RW) {
            s.flag[2] = false;
            s.flag[1] = true;
        }
        if (!k.rotationLocked && BH == RW && BW <= RH) {
            s.flag[1] = false;
            s.flag[2] = true;
        }
        for (int v = 0; v < 4; ++v) {
            if (!s.flag[v])
                continue;
            if (BH > survH[v]) {
                survH[v] = BH;
                bothMax = false;
            }
            if (BW > survW[v]) {
                survW[v] = BW;
                bothMax = false;
            }
        }
        for (int v = 0; v < 4; ++v) {
            if (s.flag[v] && BH == survH[v] && BW == survW[v])
                bothMax = true;
        }
    }

    // Stage 4: keep the largest.
    for (std::size_t i = 0; i < n; ++i) {
        if (skip[i])
            continue;
        Scratch &s = m_scratch[i];
        const std::int32_t BH = m_kinds[i].blankHeight;
        const std::int32_t BW = m_kinds[i].blankWidth;
        for (int v = 0; v < 4; ++v) {
            if (!s.flag[v])
                continue;
            s.flag[v] =
                bothMax ? (BH == survH[v] && BW == survW[v]) : (BH == survH[v] || BW == survW[v]);
        }
    }

    // Stage 5: of two interchangeable kinds only the one with fewer pieces left is tried.
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            Scratch &a = m_scratch[i];
            if (!(a.flag[0] || a.flag[1] || a.flag[2] || a.flag[3]))
                break;
            const DetailKind &ki = m_kinds[i];
            const DetailKind &kj = m_kinds[j];
            const bool sameH = ki.blankHeight == kj.blankHeight;
            const bool sameW = ki.blankWidth == kj.blankWidth;
            if (!(m_p.mergeOnEither ? (sameH || sameW) : (sameH && sameW)))
                continue;
            Scratch &b = m_scratch[j];
            for (int v = 0; v < 4; ++v) {
                if (a.flag[v] && b.flag[v]) {
                    if (ki.remaining > kj.remaining)
                        a.flag[v] = false;
                    else
                        b.flag[v] = false;
                }
            }
        }
    }
    return rating;
}

// ---------------------------------------------------------------------------------------------
// Growing the tree

void SheetSearch::createNode(const Rect &r, std::uint32_t level, std::uint32_t parentPos,
                             std::size_t kind, int variant)
{
    if (m_nodesThisSheet >= m_p.nodeBudget) {
        m_bounded = true;
        return;
    }
    const std::size_t blockNodes = std::size_t(1) << m_blockShift;
    if (m_blocks.empty() || m_blockUsed == blockNodes) {
        m_scratchCharge.makeRoom(m_blocks);
        m_treeCharge.add(std::int64_t(blockNodes * m_stride));
        m_blocks.emplace_back(new std::uint8_t[blockNodes * m_stride]);
        m_blockUsed = 0;
    }
    const std::uint32_t slot = std::uint32_t(((m_blocks.size() - 1) << m_blockShift) | m_blockUsed);
    Head *h = reinterpret_cast<Head *>(m_blocks.back().get() + m_blockUsed * m_stride);
    ++m_blockUsed;

    const DetailKind &k = m_kinds[kind];
    const std::int32_t BH = k.blankHeight;
    const std::int32_t BW = k.blankWidth;
    Head *parent = level > 1 ? node(level - 1, parentPos) : nullptr;
    const std::size_t n = m_kinds.size();
    h->parent = level > 1 ? std::int32_t(parentPos) : 0;
    h->split = r;
    h->kind = std::uint16_t(kind);
    h->variant = h->created = std::uint8_t(variant);
    h->flags = 0;
    h->firstChild = h->lastChild = h->nextSibling = kNone;
    h->placedArea = (parent ? parent->placedArea : 0) + std::int64_t(BH) * BW;
    h->cuts = parent ? parent->cuts : 0;
    h->cutLength = parent ? parent->cutLength : 0;
    std::uint16_t *c = counts(h);
    if (parent) {
        std::memcpy(c, counts(parent), n * sizeof(std::uint16_t));
    } else {
        for (std::size_t i = 0; i < n; ++i)
            c[i] = m_kinds[i].remaining;
    }
    c[kind] -= 1;

    // The cuts of this placement.
    const Rect b = blankOf(h);
    const bool rightCut = b.Right < r.Right || (b.Right == m_sheet.Right && m_p.trim > 0);
    const bool topCut = b.Top != r.Top || (b.Top == 1 && m_p.trim > 0);
    if (variant <= 2) {
        if (rightCut) {
            h->cuts += 1;
            h->cutLength += r.Bottom - r.Top + 1;
        }
        if (topCut) {
            h->cuts += 1;
            h->cutLength += variant == 1 ? BW : BH;
        }
        if (r.Top == 1)
            h->cutLength -= m_p.K;
        if (r.Bottom == m_sheet.Bottom)
            h->cutLength -= m_p.K;
    } else {
        if (topCut) {
            h->cuts += 1;
            h->cutLength += r.Right - r.Left + 1;
        }
        if (rightCut) {
            h->cuts += 1;
            h->cutLength += variant == 3 ? BW : BH;
        }
        if (r.Left == 1)
            h->cutLength -= m_p.K;
        if (r.Right == m_sheet.Right)
            h->cutLength -= m_p.K;
    }

    // Offer it to the level: an equal state already there wins.
    Level &lv = *m_levels[level - 1];
    const std::uint32_t pos = std::uint32_t(lv.positions.size());
    m_treeCharge.makeRoom(lv.positions);
    lv.positions.push_back(slot);
    if ((lv.entries + 1) * 2 > lv.table.size()) {
        const std::size_t size = std::max<std::size_t>(16, lv.table.size() * 2);
        m_treeCharge.add(std::int64_t((size - lv.table.size()) * sizeof(std::uint32_t)));
        rebuildTable(level, size);
    }
    const std::size_t mask = lv.table.size() - 1;
    std::size_t i = stateHash(level, pos) & mask;
    while (lv.table[i]) {
        if (sameState(level, lv.table[i] - 1, pos)) {
            lv.positions.pop_back();
            --m_blockUsed; // the node was the last one taken from the pool
            return;
        }
        i = (i + 1) & mask;
    }
    lv.table[i] = pos + 1;
    ++lv.entries;
    ++m_nodesCreated;
    ++m_nodesThisSheet;
    if (h->placedArea > m_bestPlacedArea)
        m_bestPlacedArea = h->placedArea;
    if (parent) {
        if (parent->lastChild == kNone)
            parent->firstChild = pos;
        else
            node(level, parent->lastChild)->nextSibling = pos;
        parent->lastChild = pos;
    }
}

std::uint64_t SheetSearch::stateHash(std::uint32_t level, std::uint32_t pos) const
{
    // The counts enter as a weighted sum (the loop vectorises); equal states are then compared
    // in full, so the hash only has to spread them.
    const std::uint16_t *c = counts(node(level, pos));
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < m_kinds.size(); ++i)
        sum += std::uint64_t(c[i]) * m_weights[i];
    return mix(mix(rectBits(remA(level, pos)), rectBits(remB(level, pos))), sum);
}

bool SheetSearch::sameState(std::uint32_t level, std::uint32_t p, std::uint32_t q) const
{
    return remA(level, p) == remA(level, q) && remB(level, p) == remB(level, q) &&
           std::memcmp(counts(node(level, p)), counts(node(level, q)),
                       m_kinds.size() * sizeof(std::uint16_t)) == 0;
}

// Rebuilds a level's duplicate table over the positions it holds (the newest position, just
// appended, is left for the caller to insert).
void SheetSearch::rebuildTable(std::uint32_t level, std::size_t size)
{
    Level &lv = *m_levels[level - 1];
    std::vector<std::uint32_t> table(size, 0);
    for (std::uint32_t e : lv.table) {
        if (!e)
            continue;
        std::size_t i = stateHash(level, e - 1) & (size - 1);
        while (table[i])
            i = (i + 1) & (size - 1);
        table[i] = e;
    }
    lv.table.swap(table);
}

void SheetSearch::rehashLevels(std::uint32_t upto)
{
    for (std::uint32_t l = 1; l <= upto && l <= m_levels.size(); ++l)
        rebuildTable(l, m_levels[l - 1]->table.size());
}

void SheetSearch::expand(const Rect &r, std::uint32_t level, std::uint32_t parentPos)
{
    if (r.Right == r.Left || r.Bottom == r.Top)
        return;
    const bool hasParent = level != 1 && !m_levels.empty();
    if (m_levels.size() < level) {
        m_scratchCharge.makeRoom(m_levels);
        m_treeCharge.add(sizeof(Level));
        m_levels.push_back(std::make_unique<Level>());
    }
    const double rating = evaluate(r, hasParent ? level - 1 : 0, parentPos);
    if (rating == 0.0)
        return;
    const std::uint32_t first = std::uint32_t(m_levels[level - 1]->positions.size());
    const std::uint16_t *parentCounts = hasParent ? counts(node(level - 1, parentPos)) : nullptr;
    for (std::size_t i = 0; i < m_kinds.size(); ++i) {
        if ((parentCounts ? parentCounts[i] : m_kinds[i].remaining) == 0)
            continue;
        for (int v = 1; v <= 4; ++v) {
            if (m_scratch[i].flag[v - 1] && !m_bounded)
                createNode(r, level, parentPos, i, v);
        }
    }
    m_scratchCharge.makeRoom(m_stack);
    m_stack.push_back({level, first, 0, Enter});
}

// Works the expansion stack down to `base` frames; each frame is one pass of "expand the
// remainders of a level's nodes from a position on".
void SheetSearch::run(std::size_t base)
{
    while (m_stack.size() > base) {
        const std::size_t top = m_stack.size() - 1;
        Frame &f = m_stack[top];
        if (f.stage == Enter) {
            if (stopped()) {
                m_stack.pop_back();
                continue;
            }
            f.end = std::uint32_t(m_levels[f.level - 1]->positions.size());
            f.stage = NodeStart;
            continue;
        }
        if (f.pos >= f.end) {
            m_stack.pop_back();
            continue;
        }
        const std::uint32_t level = f.level;
        const std::uint32_t pos = f.pos;
        switch (f.stage) {
        case NodeStart:
            if (node(level, pos)->flags & kExpanded) {
                ++f.pos;
                break;
            }
            f.stage = AfterA;
            if (const Rect a = remA(level, pos); !a.isEmpty())
                expand(a, level + 1, pos);
            break;
        case AfterA:
            f.stage = AfterB;
            if (const Rect b = remB(level, pos); !b.isEmpty()) {
                const auto [bl, bp] = bestLeaf(level, pos);
                expand(b, bl + 1, bp);
            }
            break;
        default:
            node(level, pos)->flags |= kExpanded;
            ++f.pos;
            f.stage = NodeStart;
            break;
        }
    }
}

// The best-filled descendant of a node, the node itself included: the largest placed area; of
// equal areas a descendant whose cut length is not above that of the child it was found under.
std::pair<std::uint32_t, std::uint32_t> SheetSearch::bestLeaf(std::uint32_t level,
                                                              std::uint32_t pos)
{
    auto open = [&](std::uint32_t l, std::uint32_t p) {
        Head *h = node(l, p);
        const std::uint32_t child = l < m_levels.size() ? h->firstChild : kNone;
        m_scratchCharge.makeRoom(m_leafStack);
        m_leafStack.push_back({l, p, child, h->placedArea, l, p});
    };
    std::vector<LeafFrame> &stack = m_leafStack;
    stack.clear();
    open(level, pos);
    std::pair<std::uint32_t, std::uint32_t> result{level, pos};
    while (true) {
        LeafFrame &f = stack.back();
        if (f.child != kNone) {
            open(f.level + 1, f.child);
            continue;
        }
        const LeafFrame done = f;
        stack.pop_back();
        if (stack.empty()) {
            result = {done.rl, done.rp};
            break;
        }
        LeafFrame &up = stack.back();
        const std::uint32_t j = up.child;
        const std::int64_t a = done.best;
        if (a > up.best || (a == up.best && node(done.rl, done.rp)->cutLength <=
                                                node(up.level + 1, j)->cutLength)) {
            up.best = a;
            up.rl = done.rl;
            up.rp = done.rp;
        }
        up.child = node(up.level + 1, j)->nextSibling;
    }
    return result;
}

} // namespace vedolan

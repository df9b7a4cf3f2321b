// The layout of one sheet.
//
// The search grows a tree level by level: a node on level k places one blank into the
// bottom-left corner of a rectangle and records the path's placed area, cuts and cut length.
// Expanding a node fills its remainder A (beside the blank, inside its strip) in every admitted
// way, then fills its remainder B (beyond the strip's first cut) once, continuing from the best
// completion of A found so far. The strip evaluation decides which (kind, variant) pairs a
// rectangle admits; a new node equal to one already on its level (same two remainders, same
// counts still to place) is dropped.
//
// A node is one 40-byte record. It holds neither the counts still to place nor the area its path
// placed: they follow from the kinds its path placed, and the search keeps them for one node at a
// time, moving them along the tree as it goes (countsAt), or sums them where it walks the tree. The
// duplicate check compares hashes first (the counts' hash is carried along the tree with the
// counts) and the paths only when everything else agrees. The nodes of a level live in blocks of
// their own, addressed by position; a node refers to its parent by position on the previous level,
// and all are given back only when the sheet is done (to an arena that keeps their memory for the
// next sheet). The recursion of the search runs on an explicit stack so that deep trees cannot
// overflow the thread's stack.
//
// The choice then visits every node that places the largest area, keeps the one that leaves the
// least waste and the most useful offcut, may merge the largest offcut with its neighbours (and
// once per sheet try to fill the full-width strip above the blanks), and computes the figures.
#include "sheetsearch.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <fstream>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace vedolan {

namespace {

constexpr std::size_t kChunkBytes = std::size_t(2) << 20; // the size of a huge page
enum NodeFlag : std::uint8_t {
    Expanded = 1, // both remainders filled
    Edited = 2,   // the second filling changed its rectangles: they are in m_overrides
};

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

// Asks the system to back a large piece of memory with huge pages: a large tree then takes far
// fewer page faults. Only a hint; the whole pages inside the piece are advised.
void adviseHugePages(void *data, std::size_t bytes)
{
    if (bytes < kChunkBytes)
        return;
    const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGE_SIZE));
    const std::uintptr_t begin = (std::uintptr_t(data) + page - 1) / page * page;
    const std::uintptr_t end = (std::uintptr_t(data) + bytes) / page * page;
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
}

// The two remainders of a blank placed into the corner of r: A beside it inside its strip, B
// beyond the strip's first cut.
std::pair<Rect, Rect> remaindersOf(const Rect &r, const Rect &b, int created)
{
    if (created <= 2)
        return {normalized({r.Left, r.Top, b.Right, b.Top - 1}),
                normalized({b.Right + 1, r.Top, r.Right, r.Bottom})};
    return {normalized({b.Right + 1, b.Top, r.Right, r.Bottom}),
            normalized({r.Left, r.Top, r.Right, b.Top - 1})};
}

std::uint32_t hashOf(const std::pair<Rect, Rect> &remainders, std::uint32_t countHash)
{
    const std::uint64_t h =
        mix(mix(rectBits(remainders.first), rectBits(remainders.second)), countHash);
    return std::uint32_t(h ^ h >> 32);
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
                         const std::atomic<bool> *cancel, MemoryBudget *budget, NodeArena *arena)
    : m_p(params), m_kinds(kinds), m_cancel(cancel), m_scratchCharge(budget), m_treeCharge(budget),
      m_ownArena(arena ? nullptr : budget), m_arena(arena ? arena : &m_ownArena)
{
    m_scratchCharge.makeRoom(m_scratch, kinds.size());
    m_scratchCharge.makeRoom(m_skip, kinds.size());
    m_scratchCharge.makeRoom(m_weights, kinds.size());
    m_scratchCharge.makeRoom(m_held, kinds.size());
    m_scratchCharge.makeRoom(m_diff, kinds.size());
    m_scratchCharge.makeRoom(m_sizes, kinds.size());
    m_scratchCharge.makeRoom(m_blankArea, kinds.size());
    m_scratchCharge.makeRoom(m_fitting, kinds.size());
    m_scratchCharge.makeRoom(m_flagged, kinds.size());
    m_scratchCharge.makeRoom(m_fitMask, (kinds.size() + 63) / 64);
    m_fitMask.resize((kinds.size() + 63) / 64);
    m_scratchCharge.makeRoom(m_found, kinds.size());
    m_found.resize(kinds.size());
    m_scratch.resize(kinds.size());
    m_skip.resize(kinds.size());
    m_scratchCharge.makeRoom(m_byShorterSide, kinds.size());
    m_scratchCharge.makeRoom(m_liveByShorterSide, kinds.size());
    for (const DetailKind &k : kinds) {
        const BlankSize size{k.blankWidth, k.blankHeight, std::min(k.blankWidth, k.blankHeight),
                             !k.rotationLocked && k.blankWidth != k.blankHeight};
        m_byShorterSide.push_back(
            {size.shorter, size.width, size.height, std::uint16_t(m_sizes.size()), size.turnable});
        m_blankArea.push_back(std::int64_t(k.blankWidth) * k.blankHeight);
        m_sizes.push_back(size);
    }
    std::stable_sort(
        m_byShorterSide.begin(), m_byShorterSide.end(),
        [](const ShorterSide &a, const ShorterSide &b) { return a.shorter < b.shorter; });
    m_weights.resize(kinds.size());
    m_held.resize(kinds.size());
    m_diff.resize(kinds.size());
    std::uint64_t seed = 0x243F6A8885A308D3ull;
    for (std::uint32_t &w : m_weights) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        w = std::uint32_t(seed >> 32) | 1;
    }
}

SheetSearch::~SheetSearch()
{
    freeTree();
}

void SheetSearch::freeTree()
{
    m_levels.clear();
    m_arena->reset();
    m_wideSplits.clear();
    m_heldPath.clear();
    m_heldArea.clear();
    m_tail = Tail{};
    m_overrides.clear();
    m_stack.clear();
    m_treeCharge.clear();
}

void NodeArena::Free::operator()(void *chunk) const
{
    std::free(chunk);
}

// A block comes from the current chunk, or the next one the arena holds. New chunks double from
// one block up to a huge page, so that a small search holds little and a large one is backed by
// huge pages.
void *NodeArena::takeBlock(std::size_t blockBytes)
{
    while (m_current < m_chunks.size() && m_used == m_chunks[m_current].blocks) {
        ++m_current;
        m_used = 0;
    }
    if (m_current == m_chunks.size()) {
        const std::size_t most = std::max<std::size_t>(1, kChunkBytes / blockBytes);
        const std::size_t blocks =
            m_chunks.empty() ? 1 : std::min(m_chunks.back().blocks * 2, most);
        // A chunk of the largest size is a whole huge page, aligned as one.
        const bool huge = blocks == most && blocks * blockBytes <= kChunkBytes;
        const std::size_t bytes = huge ? kChunkBytes : blocks * blockBytes;
        m_charge.makeRoom(m_chunks);
        m_charge.add(std::int64_t(bytes));
        void *chunk = std::aligned_alloc(huge ? kChunkBytes : alignof(std::max_align_t),
                                         (bytes + alignof(std::max_align_t) - 1) /
                                             alignof(std::max_align_t) * alignof(std::max_align_t));
        if (!chunk)
            throw OutOfNodeMemory();
        adviseHugePages(chunk, bytes);
        m_chunks.push_back({std::unique_ptr<void, Free>(chunk), blocks});
        m_used = 0;
    }
    return static_cast<char *>(m_chunks[m_current].data.get()) + blockBytes * m_used++;
}

// The counts still to place at a node: the counts at the sheet's start less the kinds its path
// placed. They are kept for the node last asked about and carried from there along the tree, to
// the path both nodes share and down again; the search asks about neighbouring nodes in turn, so
// a step is short.
const std::uint16_t *SheetSearch::countsAt(std::uint32_t level, std::uint32_t pos)
{
    std::uint32_t l = level;
    std::uint32_t p = pos;
    m_climb.clear();
    m_scratchCharge.makeRoom(m_climb, level);
    while (l > 0 && !(l <= m_heldPath.size() && m_heldPath[l - 1] == p)) {
        m_climb.push_back(p);
        p = std::uint32_t(node(l, p)->parent);
        --l;
    }
    for (std::uint32_t h = std::uint32_t(m_heldPath.size()); h > l; --h) {
        const std::uint16_t kind = node(h, m_heldPath[h - 1])->kind;
        ++m_held[kind];
        m_heldHash += m_weights[kind];
    }
    m_heldPath.resize(l);
    m_heldArea.resize(l);
    m_scratchCharge.makeRoom(m_heldPath, m_climb.size());
    m_scratchCharge.makeRoom(m_heldArea, m_climb.size());
    for (auto it = m_climb.rbegin(); it != m_climb.rend(); ++it) {
        const std::uint16_t kind = node(++l, *it)->kind;
        --m_held[kind];
        m_heldHash -= m_weights[kind];
        m_heldPath.push_back(*it);
        m_heldArea.push_back((m_heldArea.empty() ? 0 : m_heldArea.back()) + m_blankArea[kind]);
    }
    return m_held.data();
}

// The blank of a kind placed in a variant into the bottom-left corner of r.
Rect SheetSearch::blankIn(const Rect &r, std::size_t kind, int variant) const
{
    const BlankSize &k = m_sizes[kind];
    const bool turned = variant == 2 || variant == 3;
    const std::int32_t across = turned ? k.height : k.width;
    const std::int32_t down = turned ? k.width : k.height;
    return {r.Left, r.Bottom - down + 1, r.Left + across - 1, r.Bottom};
}

Rect SheetSearch::wideSplit(std::uint32_t level, std::uint32_t pos) const
{
    return m_wideSplits.at(key(level, pos));
}

Rect SheetSearch::blankOf(std::uint32_t level, std::uint32_t pos) const
{
    const Head *h = node(level, pos);
    return blankIn(storedSplit(h, level, pos), h->kind, h->created);
}

Rect SheetSearch::splitOf(std::uint32_t level, std::uint32_t pos) const
{
    const Head *h = node(level, pos);
    if (h->flags & Edited)
        return m_overrides.at(key(level, pos)).split;
    return storedSplit(h, level, pos);
}

// The two remainders follow from the split rectangle, the blank and the variant it was created
// with; only the nodes the second filling edits keep theirs apart.
Rect SheetSearch::remA(std::uint32_t level, std::uint32_t pos) const
{
    const Head *h = node(level, pos);
    if (h->flags & Edited)
        return m_overrides.at(key(level, pos)).remA;
    const Rect s = storedSplit(h, level, pos);
    return remaindersOf(s, blankIn(s, h->kind, h->created), h->created).first;
}

Rect SheetSearch::remB(std::uint32_t level, std::uint32_t pos) const
{
    const Head *h = node(level, pos);
    if (h->flags & Edited)
        return m_overrides.at(key(level, pos)).remB;
    const Rect s = storedSplit(h, level, pos);
    return remaindersOf(s, blankIn(s, h->kind, h->created), h->created).second;
}

SheetSearch::Override &SheetSearch::editable(std::uint32_t level, std::uint32_t pos)
{
    Head *h = node(level, pos);
    if (!(h->flags & Edited)) {
        Override o{storedSplit(h, level, pos), remA(level, pos), remB(level, pos)};
        // An entry of the map with its share of the buckets.
        m_treeCharge.add(
            std::int64_t(sizeof(Override) + 4 * sizeof(void *) + sizeof(std::uint64_t)));
        m_overrides[key(level, pos)] = o;
        h->flags |= Edited;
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
    const std::uint16_t *parentCounts = parent ? countsAt(parentLevel, parentPos) : nullptr;
    const bool largeFirst =
        m_p.largeFirst && (!parent || RW == m_p.listWidth || RH == m_p.listHeight);

    double colBest = 0.0;
    double rowBest = 0.0;
    std::int32_t maxH[4] = {0, 0, 0, 0};
    std::int32_t maxW[4] = {0, 0, 0, 0};
    // min(length / size, rem) and the share of the strip it fills, without dividing where a
    // product tells (both sides fit in 32 bits, whose division is the quicker).
    auto fitCount = [](std::int64_t length, std::int64_t size, std::int64_t rem) {
        return std::uint16_t(rem * size <= length ? rem
                                                  : std::uint32_t(length) / std::uint32_t(size));
    };
    // The shares of two variants in one division of two lanes; a variant of no blanks gives 0.
    using Pair = double __attribute__((vector_size(16)));

    // Stage 1: how many blanks of each kind fit a strip in each variant, and how well they fill it.
    // Only the kinds with a blank that fits the rectangle at all take part; the figures of the
    // others stay zero, so the stages below and expand() go through the kinds that fit.
    for (const std::uint16_t i : m_fitting)
        m_scratch[i] = Scratch{};
    m_fitting.clear();
    m_flagged.clear();
    const bool columnsCut = std::int64_t(m_p.maxRez) + m_p.growY >= RH;
    const bool rowsCut = std::int64_t(m_p.maxRez) + m_p.growX >= RW;
    // A blank fits only when its shorter side is not above the rectangle's: the kinds are
    // visited by their shorter side, up to the rectangle's, and then put back in their order.
    // Below the sheet's first placement the counts are never above those at the sheet's start, so
    // only the kinds that had pieces left then are visited.
    const std::int64_t shorter = std::min(RW, RH);
    std::uint16_t *const found = m_found.data();
    std::size_t count = 0;
    for (const ShorterSide &size : parent ? m_liveByShorterSide : m_byShorterSide) {
        if (size.shorter > shorter)
            break;
        const std::uint16_t i = size.kind;
        const std::uint16_t rem = parent ? parentCounts[i] : m_kinds[i].remaining;
        if (rem == 0)
            continue;
        // No branch on whether it fits, which is hard to foresee: every kind is written, and only
        // those that fit are kept.
        const bool upright = (size.width <= RW) & (size.height <= RH);
        const bool turned = size.turnable & (size.height <= RW) & (size.width <= RH);
        found[count] = i;
        count += upright | turned;
    }
    for (std::size_t at = 0; at < count; ++at)
        m_fitMask[found[at] >> 6] |= std::uint64_t(1) << (found[at] & 63);
    for (std::size_t word = 0; word < m_fitMask.size(); ++word) {
        for (std::uint64_t bits = m_fitMask[word]; bits; bits &= bits - 1)
            m_fitting.push_back(std::uint16_t(word * 64 + std::countr_zero(bits)));
        m_fitMask[word] = 0;
    }
    for (const std::uint16_t i : m_fitting) {
        const std::int64_t rem = parent ? parentCounts[i] : m_kinds[i].remaining;
        Scratch &s = m_scratch[i];
        const DetailKind &k = m_kinds[i];
        const std::int64_t BH = k.blankHeight;
        const std::int64_t BW = k.blankWidth;
        const bool turnable = m_sizes[i].turnable;
        if (BW <= RW && columnsCut)
            s.fit[0] = fitCount(RH, BH, rem);
        if (BH <= RW && columnsCut && turnable)
            s.fit[1] = fitCount(RH, BW, rem);
        if (BW <= RH && rowsCut && turnable)
            s.fit[2] = fitCount(RW, BH, rem);
        if (BH <= RH && rowsCut)
            s.fit[3] = fitCount(RW, BW, rem);
        const Pair columns =
            Pair{double(s.fit[0] * BH), double(s.fit[1] * BW)} / Pair{double(RH), double(RH)};
        const Pair rows =
            Pair{double(s.fit[2] * BH), double(s.fit[3] * BW)} / Pair{double(RW), double(RW)};
        s.ratio[0] = columns[0];
        s.ratio[1] = columns[1];
        s.ratio[2] = rows[0];
        s.ratio[3] = rows[1];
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
    for (const std::uint16_t i : m_fitting) {
        skip[i] = 0;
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
    for (const std::uint16_t i : m_fitting) {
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

    // Stage 5: of two interchangeable kinds only the one with fewer pieces left is tried. Only
    // kinds with a flag can change each other, so the pairs are taken among them, in order.
    m_flagged.clear();
    for (const std::uint16_t i : m_fitting) {
        const Scratch &s = m_scratch[i];
        if (s.flag[0] || s.flag[1] || s.flag[2] || s.flag[3])
            m_flagged.push_back(i);
    }
    for (auto at = m_flagged.begin(); at != m_flagged.end(); ++at) {
        const std::uint16_t i = *at;
        for (auto other = at + 1; other != m_flagged.end(); ++other) {
            const std::uint16_t j = *other;
            Scratch &a = m_scratch[i];
            if (!(a.flag[0] || a.flag[1] || a.flag[2] || a.flag[3]))
                break;
            const BlankSize &ki = m_sizes[i];
            const BlankSize &kj = m_sizes[j];
            const bool sameH = ki.height == kj.height;
            const bool sameW = ki.width == kj.width;
            if (!(m_p.mergeOnEither ? (sameH || sameW) : (sameH && sameW)))
                continue;
            Scratch &b = m_scratch[j];
            for (int v = 0; v < 4; ++v) {
                if (a.flag[v] && b.flag[v]) {
                    if (m_kinds[i].remaining > m_kinds[j].remaining)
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
                             std::int64_t parentArea, std::uint32_t parentHash, std::size_t kind,
                             int variant)
{
    if (m_nodesThisSheet >= m_p.nodeBudget) {
        m_bounded = true;
        return;
    }
    Level &lv = m_levels[level - 1];
    const std::uint32_t pos = lv.size;
    if ((pos >> kBlockShift) == lv.blocks.size()) {
        m_treeCharge.makeRoom(lv.blocks);
        lv.blocks.push_back(static_cast<Head *>(m_arena->takeBlock(kBlockNodes * sizeof(Head))));
    }
    Head *h = &lv.blocks[pos >> kBlockShift][pos & (kBlockNodes - 1)];
    ++lv.size;

    const DetailKind &k = m_kinds[kind];
    const std::int32_t BH = k.blankHeight;
    const std::int32_t BW = k.blankWidth;
    Head *parent = level > 1 ? node(level - 1, parentPos) : nullptr;
    h->parent = level > 1 ? std::int32_t(parentPos) : 0;
    if (m_wide) {
        m_treeCharge.add(std::int64_t(sizeof(Rect) + 4 * sizeof(void *) + sizeof(std::uint64_t)));
        m_wideSplits[key(level, pos)] = r;
    } else {
        h->split[0] = std::uint16_t(r.Left);
        h->split[1] = std::uint16_t(r.Top);
        h->split[2] = std::uint16_t(r.Right);
        h->split[3] = std::uint16_t(r.Bottom);
    }
    h->kind = std::uint16_t(kind);
    h->variant = h->created = std::uint8_t(variant);
    h->flags = 0;
    h->firstChild = h->nextSibling = kNoNode;
    const std::int64_t placedArea = parentArea + std::int64_t(BH) * BW;
    h->cuts = parent ? parent->cuts : 0;
    h->cutLength = parent ? parent->cutLength : 0;
    const Rect b = blankIn(r, kind, variant);
    h->stateHash = hashOf(remaindersOf(r, b, variant), parentHash - m_weights[kind]);

    // The cuts of this placement.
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
    if ((lv.entries + 1) * 2 > lv.table.size()) {
        const std::size_t size = std::max<std::size_t>(16, lv.table.size() * 2);
        m_treeCharge.add(std::int64_t((size - lv.table.size()) * sizeof(std::uint32_t)));
        rebuildTable(level, size, pos);
    }
    const std::size_t mask = lv.table.size() - 1;
    const std::uint64_t tag = h->stateHash >> m_positionBits;
    const std::uint32_t positionMask = std::uint32_t((std::uint64_t(1) << m_positionBits) - 1);
    for (std::size_t i = h->stateHash & mask;; i = (i + 1) & mask) {
        const std::uint32_t e = lv.table[i];
        if (!e) {
            lv.table[i] = entryOf(pos, h->stateHash);
            break;
        }
        if (std::uint64_t(e) >> m_positionBits == tag &&
            sameState(level, (e & positionMask) - 1, pos)) {
            --lv.size; // the node was the last one taken from the level
            return;
        }
    }
    ++lv.entries;
    ++m_nodesCreated;
    if (++m_nodesThisSheet % kProgressStep == 0 && m_progress)
        m_progress->fetch_add(kProgressStep, std::memory_order_relaxed);
    if (placedArea > m_bestPlacedArea)
        m_bestPlacedArea = placedArea;
    if (parent)
        chainChild(parent, level - 1, parentPos, pos);
}

// Chains a new child (on `level` + 1) after the children the parent has. A node is given its
// children by one expansion in a row, except the leaf the second filling fills again: the last
// child is remembered for the first case and looked for along the chain in the other.
void SheetSearch::chainChild(Head *parent, std::uint32_t level, std::uint32_t parentPos,
                             std::uint32_t pos)
{
    if (parent->firstChild == kNoNode) {
        parent->firstChild = pos;
    } else {
        std::uint32_t last = parent->firstChild;
        if (m_tail.level == level && m_tail.pos == parentPos)
            last = m_tail.child;
        while (node(level + 1, last)->nextSibling != kNoNode)
            last = node(level + 1, last)->nextSibling;
        node(level + 1, last)->nextSibling = pos;
    }
    m_tail = {level, parentPos, pos};
}

// The hash of the counts still to place at a node, from the kinds its path placed.
std::uint32_t SheetSearch::countHash(std::uint32_t level, std::uint32_t pos) const
{
    std::uint32_t hash = m_rootHash;
    for (; level > 0; --level) {
        const Head *h = node(level, pos);
        hash -= m_weights[h->kind];
        pos = std::uint32_t(h->parent);
    }
    return hash;
}

std::uint32_t SheetSearch::stateHash(std::uint32_t level, std::uint32_t pos) const
{
    return hashOf({remA(level, pos), remB(level, pos)}, countHash(level, pos));
}

bool SheetSearch::sameState(std::uint32_t level, std::uint32_t p, std::uint32_t q)
{
    const Head *a = node(level, p);
    const Head *b = node(level, q);
    return a->stateHash == b->stateHash && remA(level, p) == remA(level, q) &&
           remB(level, p) == remB(level, q) && samePlacedKinds(level, p, q);
}

// Two nodes of one level hold the same counts when their paths placed the same kinds, each as
// often; the paths are compared up to the node they share.
bool SheetSearch::samePlacedKinds(std::uint32_t level, std::uint32_t p, std::uint32_t q)
{
    m_touched.clear();
    m_scratchCharge.makeRoom(m_touched, 2 * std::size_t(level));
    for (; level > 0 && p != q; --level) {
        const Head *a = node(level, p);
        const Head *b = node(level, q);
        if (a->kind != b->kind) {
            ++m_diff[a->kind];
            --m_diff[b->kind];
            m_touched.push_back(a->kind);
            m_touched.push_back(b->kind);
        }
        p = std::uint32_t(a->parent);
        q = std::uint32_t(b->parent);
    }
    bool same = true;
    for (const std::uint16_t k : m_touched) {
        same = same && m_diff[k] == 0;
        m_diff[k] = 0;
    }
    return same;
}

std::uint32_t SheetSearch::entryOf(std::uint32_t pos, std::uint32_t hash) const
{
    return std::uint32_t((pos + 1) | (std::uint64_t(hash) >> m_positionBits << m_positionBits));
}

void SheetSearch::insertEntry(std::vector<std::uint32_t> &table, std::uint32_t pos,
                              std::uint32_t hash) const
{
    const std::size_t mask = table.size() - 1;
    std::size_t i = hash & mask;
    while (table[i])
        i = (i + 1) & mask;
    table[i] = entryOf(pos, hash);
}

// Rebuilds a level's duplicate table over its first `count` positions, in their order (every
// position of a level is in its table; the newest may be left for the caller to insert).
void SheetSearch::rebuildTable(std::uint32_t level, std::size_t size, std::uint32_t count)
{
    Level &lv = m_levels[level - 1];
    std::vector<std::uint32_t> table;
    table.reserve(size);
    adviseHugePages(table.data(), size * sizeof(std::uint32_t));
    table.resize(size, 0);
    for (std::uint32_t pos = 0; pos < count; ++pos)
        insertEntry(table, pos, node(level, pos)->stateHash);
    lv.table.swap(table);
}

// After the second filling edited the rectangles of some nodes: their hashes and the tables.
void SheetSearch::rehashLevels(std::uint32_t upto)
{
    for (const auto &[k, o] : m_overrides)
        node(std::uint32_t(k >> 32), std::uint32_t(k))->stateHash =
            stateHash(std::uint32_t(k >> 32), std::uint32_t(k));
    for (std::uint32_t l = 1; l <= upto && l <= m_levels.size(); ++l)
        rebuildTable(l, m_levels[l - 1].table.size(), m_levels[l - 1].size);
}

void SheetSearch::expand(const Rect &r, std::uint32_t level, std::uint32_t parentPos)
{
    if (r.Right == r.Left || r.Bottom == r.Top)
        return;
    const bool hasParent = level != 1 && !m_levels.empty();
    if (m_levels.size() < level) {
        m_scratchCharge.makeRoom(m_levels);
        m_levels.emplace_back();
    }
    const double rating = evaluate(r, hasParent ? level - 1 : 0, parentPos);
    if (rating == 0.0)
        return;
    const std::uint32_t first = m_levels[level - 1].size;
    const std::uint16_t *parentCounts = hasParent ? countsAt(level - 1, parentPos) : nullptr;
    const std::int64_t parentArea = hasParent ? m_heldArea[level - 2] : 0;
    const std::uint32_t parentHash = hasParent ? m_heldHash : m_rootHash;
    // The duplicate table's lines of every new node are asked for before the first is offered,
    // so that their reads overlap.
    if (const std::vector<std::uint32_t> &table = m_levels[level - 1].table; !table.empty()) {
        for (const std::uint16_t i : m_flagged) {
            for (int v = 1; v <= 4; ++v) {
                if (!m_scratch[i].flag[v - 1])
                    continue;
                const std::uint32_t hash =
                    hashOf(remaindersOf(r, blankIn(r, i, v), v), parentHash - m_weights[i]);
                __builtin_prefetch(&table[hash & (table.size() - 1)]);
            }
        }
    }
    for (const std::uint16_t i : m_flagged) {
        if ((parentCounts ? parentCounts[i] : m_kinds[i].remaining) == 0)
            continue;
        for (int v = 1; v <= 4; ++v) {
            if (m_scratch[i].flag[v - 1] && !m_bounded)
                createNode(r, level, parentPos, parentArea, parentHash, i, v);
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
            f.end = m_levels[f.level - 1].size;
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
            if (node(level, pos)->flags & Expanded) {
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
            node(level, pos)->flags |= Expanded;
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
    // The areas are counted from the starting node down: every node compared lies below it.
    auto open = [&](std::uint32_t l, std::uint32_t p, std::int64_t own) {
        Head *h = node(l, p);
        const std::uint32_t child = l < m_levels.size() ? h->firstChild : kNoNode;
        m_scratchCharge.makeRoom(m_leafStack);
        m_leafStack.push_back({l, p, child, own, own, l, p});
    };
    std::vector<LeafFrame> &stack = m_leafStack;
    stack.clear();
    open(level, pos, 0);
    std::pair<std::uint32_t, std::uint32_t> result{level, pos};
    while (true) {
        LeafFrame &f = stack.back();
        if (f.child != kNoNode) {
            open(f.level + 1, f.child, f.own + m_blankArea[node(f.level + 1, f.child)->kind]);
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

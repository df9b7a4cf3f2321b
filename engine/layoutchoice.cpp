// The choice of the layout of one sheet among the finished paths of the search, the usable
// offcuts it leaves, and the figures of the pattern.
#include "sheetsearch.h"

#include <algorithm>
#include <bit>

namespace vedolan {

// Subtracts the kerf on both sides and accepts the rest if it holds othodW x othodH, or, when
// othodTexture is off, the same size turned; otherwise it falls back to the area limit. Example: K
// = 2 and a 304 x 204 rectangle give 300 x 200, enough for 300 x 200.
bool EngineParams::usable(const Rect &r) const
{
    if (r.isEmpty())
        return false;
    const std::int64_t w = r.width() - 2 * std::int64_t(K);
    const std::int64_t h = r.height() - 2 * std::int64_t(K);
    if (othodW > 0 && othodH > 0) {
        if (w >= othodW && h >= othodH)
            return true;
        if (!othodTexture && h >= othodW && w >= othodH)
            return true;
    }
    // w * h is in square millimetres, so dividing by 1e6 compares square metres with othodS: 1000
    // x 500 gives 0.5.
    return othodS > 0 && static_cast<double>(w * h) / 1000000.0 >= othodS;
}

// The nodes from level 1 down to (level, pos). The list is reused: it holds until the next call.
const std::vector<std::pair<std::uint32_t, std::uint32_t>> &SheetSearch::pathOf(std::uint32_t level,
                                                                                std::uint32_t pos)
{
    m_path.clear();
    m_scratchCharge.makeRoom(m_path, level);
    // Climbs the parent links from the given node: each node's parent is a position in the level
    // above it.
    while (level >= 1) {
        m_path.emplace_back(level, pos);
        pos = std::uint32_t(node(level, pos)->parent);
        --level;
    }
    // Reversed so that the list runs from level 1 down, in the order the blanks were placed.
    std::reverse(m_path.begin(), m_path.end());
    return m_path;
}

// The free rectangles of a layout: the sheet, split by every blank of the path in turn.
void SheetSearch::buildFreeRects(std::uint32_t level, std::uint32_t pos)
{
    m_free.clear();
    m_scratchCharge.makeRoom(m_free);
    m_free.push_back(m_sheet);
    for (const auto &[l, p] : pathOf(level, pos)) {
        const Head *h = node(l, p);
        const Rect d = blankOf(l, p);
        // Only the first free rectangle the blank overlaps is split; the break below stops at it.
        for (std::size_t i = 0; i < m_free.size(); ++i) {
            Rect &f = m_free[i];
            if (!(f.Bottom > d.Top && d.Bottom > f.Top && d.Left < f.Right && d.Right > f.Left))
                continue;
            Rect piece;
            // Variants 1 and 2 leave f the columns right of the blank and give the rows before the
            // blank's Top over the blank's columns as a new piece; the other variants leave f the
            // rows before the blank's Top and give the part right of the blank.
            if (h->variant <= 2) {
                piece = {f.Left, f.Top, d.Right, d.Top - 1};
                f.Left = d.Right + 1;
            } else {
                piece = {d.Right + 1, d.Top, f.Right, f.Bottom};
                f.Bottom = d.Top - 1;
            }
            // A piece less than two units in either direction is not kept as a free rectangle.
            if (piece.Left < piece.Right && piece.Top < piece.Bottom) {
                m_scratchCharge.makeRoom(m_free); // f is not used after this
                m_free.push_back(piece);
            }
            break;
        }
    }
}

SheetSearch::Choice SheetSearch::usableOffcuts(std::uint32_t level, std::uint32_t pos)
{
    Choice c;
    // With no offcut size and no offcut area set, nothing can count, so the Choice stays empty
    // with a total of 0.
    if ((m_p.othodW == 0 || m_p.othodH == 0) && m_p.othodS == 0)
        return c;
    buildFreeRects(level, pos);
    // Both kerfs and both M allowances come off each side: K = 2, M = 1 gives 6, so a 306 x 206
    // rectangle counts 300 x 200 = 60000.
    const std::int64_t edge = 2 * std::int64_t(m_p.K) + 2 * std::int64_t(m_p.M);
    for (const Rect &f : m_free) {
        if (!m_p.usable(f))
            continue;
        const std::int64_t inner = (f.width() - edge) * (f.height() - edge);
        c.total += inner;
        // Strictly larger, so among equal offcuts the first in m_free stays the largest.
        if (inner > c.largestArea) {
            c.largest = f;
            c.largestArea = inner;
        }
    }
    return c;
}

// Joins the free rectangles that share a whole side with the largest offcut; when the offcut
// reaches the sheet's top or right edge, the full-width strip above every blank may take its
// place if it is larger.
void SheetSearch::mergeLargest(std::uint32_t level, std::uint32_t pos, Rect largest)
{
    std::size_t at = 0;
    for (std::size_t i = 0; i < m_free.size(); ++i) {
        if (m_free[i] == largest)
            at = i;
    }
    // Absorbs every free rectangle that shares a whole side with the offcut and empties it (Bottom
    // = Top - 1 or Right = Left - 1); the offcut grows as it goes, so a later rectangle can join
    // the grown one.
    for (Rect &f : m_free) {
        if (f.Left == largest.Left && f.Right == largest.Right && f.Top == largest.Bottom + 1) {
            largest.Bottom = f.Bottom;
            f.Bottom = f.Top - 1;
        } else if (f.Left == largest.Left && f.Right == largest.Right &&
                   f.Bottom + 1 == largest.Top) {
            largest.Top = f.Top;
            f.Bottom = f.Top - 1;
        } else if (f.Top == largest.Top && f.Bottom == largest.Bottom &&
                   f.Right + 1 == largest.Left) {
            largest.Left = f.Left;
            f.Right = f.Left - 1;
        } else if (f.Top == largest.Top && f.Bottom == largest.Bottom &&
                   f.Left - 1 == largest.Right) {
            largest.Right = f.Right;
            f.Right = f.Left - 1;
        }
    }
    // The merged rectangle replaces the offcut's own entry.
    m_free[at] = largest;
    const std::int32_t W = m_sheet.Right;
    const std::int32_t H = m_sheet.Bottom;
    // The strip is tried only when the offcut touches row 1 or the sheet's right edge.
    if (largest.Top != 1 && largest.Right != W)
        return;
    // usedTop becomes the smallest Top of any blank, so rows 1 to usedTop - 1 hold no blank.
    std::int32_t usedTop = H;
    for (const auto &[l, p] : pathOf(level, pos))
        usedTop = std::min(usedTop, blankOf(l, p).Top);
    // Kept for layOutSheet, which uses it for the second filling.
    m_usedTop = usedTop;
    m_usedTopComputed = true;
    if (std::int64_t(H) - usedTop + 1 < std::int64_t(m_p.othodH) + 2 * std::int64_t(m_p.K))
        return;
    // The strip's area compares with the whole merged rectangle: W = 2800 and usedTop = 601 give
    // 600 x 2800 = 1680000.
    const std::int64_t strip = std::int64_t(usedTop - 1) * W;
    if (strip <= largest.area())
        return;
    // Rectangles that end by row usedTop are emptied; those that cross it are clipped to start at
    // usedTop, so no rectangle overlaps the strip.
    for (Rect &f : m_free) {
        if (f.Top < usedTop && f.Bottom <= usedTop)
            f.Bottom = f.Top - 1;
        else if (f.Top < usedTop && f.Bottom > usedTop)
            f.Top = usedTop;
    }
    m_scratchCharge.makeRoom(m_free);
    m_free.push_back({1, 1, W, usedTop - 1});
}

// Step 2 of the choice: the node that places the most area with the least waste and the best
// offcut. False when cancelled.
bool SheetSearch::choose(std::uint32_t &chosenLevel, std::uint32_t &chosenPos)
{
    const std::int64_t sheetArea = m_sheet.area();
    // Waste cannot exceed the sheet, so the first candidate always lowers it; the 99999999 values
    // are ceilings for the first comparison.
    std::int64_t minWaste = sheetArea;
    std::int64_t bestMeasure = 0;
    std::int64_t bestLargest = 0;
    std::int64_t bestCuts = 99999999;
    std::int64_t bestLength = 99999999;
    chosenLevel = 0;
    chosenPos = 0;
    // The placed areas of the nodes, level by level from their parents'.
    m_levelArea.clear();
    for (std::uint32_t l = 1; l <= m_levels.size(); ++l) {
        if (m_cancel && m_cancel->load(std::memory_order_relaxed))
            return false;
        const std::uint32_t count = m_levels[l - 1].size;
        m_nextLevelArea.clear();
        m_scratchCharge.makeRoom(m_nextLevelArea, count);
        for (std::uint32_t p = 0; p < count; ++p) {
            const Head *h = node(l, p);
            // Each node's placed area is its parent's, read by parent position from the previous
            // level's array, plus its own blank's area; level 1 starts from 0.
            const std::int64_t placed =
                (l > 1 ? m_levelArea[std::size_t(h->parent)] : 0) + m_blankArea[h->kind];
            m_nextLevelArea.push_back(placed);
            // Only nodes placing the best area found by the search are weighed.
            if (placed != m_bestPlacedArea)
                continue;
            const Choice c = usableOffcuts(l, p);
            const std::int64_t waste = sheetArea - m_bestPlacedArea - c.total;
            // Waste must fall strictly: a node of equal waste is skipped, and minWaste moves even
            // when the node is not chosen below.
            if (waste >= minWaste)
                continue;
            minWaste = waste;
            std::int64_t measure = c.total;
            // Without largeFirst the measure is the largest offcut's whole rectangle, kerf
            // included, instead of the total.
            if (c.total > 0 && !m_p.largeFirst)
                measure = c.largest.area();
            // On an equal measure a node wins only if its largest offcut is larger and it needs
            // both fewer cuts and a shorter cut length.
            if (measure > bestMeasure || bestMeasure == 0 ||
                (measure == bestMeasure && bestLargest < c.largestArea && h->cuts < bestCuts &&
                 h->cutLength < bestLength)) {
                bestMeasure = measure;
                bestLargest = c.largestArea;
                bestCuts = h->cuts;
                bestLength = h->cutLength;
                chosenLevel = l;
                chosenPos = p;
            }
        }
        // After the swap m_levelArea holds this level's areas for the next level's parent lookups.
        m_levelArea.swap(m_nextLevelArea);
        if (m_cancel && m_cancel->load(std::memory_order_relaxed))
            return false;
    }
    return true;
}

bool SheetSearch::layOutSheet(std::int32_t W, std::int32_t H, int available, Pattern &pattern)
{
    freeTree();
    m_rootHash = 0;
    // m_held starts as each kind's remaining count, and the root hash sums remaining times weight
    // over every kind.
    for (std::size_t i = 0; i < m_kinds.size(); ++i) {
        m_held[i] = m_kinds[i].remaining;
        m_rootHash += m_kinds[i].remaining * m_weights[i];
    }
    m_heldHash = m_rootHash;
    m_liveByShorterSide.clear();
    // Only kinds still needed go into the list by shorter side.
    for (const ShorterSide &size : m_byShorterSide) {
        if (m_kinds[size.kind].remaining > 0)
            m_liveByShorterSide.push_back(size);
    }
    // A level holds fewer nodes than the budget of a sheet: its positions need no more bits.
    m_positionBits = std::min<std::uint32_t>(
        32,
        std::uint32_t(std::bit_width(std::uint64_t(std::max<std::int64_t>(m_p.nodeBudget, 1)))));
    m_sheet = {1, 1, W, H};
    // A split rectangle's corners lie on the sheet, from 0 to its sides.
    m_wide = W > 0xFFFF || H > 0xFFFF;
    m_free.clear();
    m_bestPlacedArea = 0;
    m_nodesThisSheet = 0;
    m_bounded = false;
    m_usedTopComputed = false;

    // The whole tree is grown from the full sheet before any choice; the largest tree over all
    // sheets is kept.
    expand(m_sheet, 1, 0);
    run(0);
    m_largestTree = std::max(m_largestTree, m_nodesThisSheet);

    bool secondFillingDone = false;
    std::uint32_t level = 0;
    std::uint32_t pos = 0;
    // One pass, or two when the second filling runs: choose, take the offcuts, then possibly grow
    // the tree in the strip and choose again.
    while (true) {
        m_usedTopComputed = false;
        if (!choose(level, pos)) {
            freeTree();
            return false;
        }
        // Level 0 means no node placed the best area, which ends with an empty pattern below.
        if (level == 0)
            break;
        Choice c = usableOffcuts(level, pos);
        // Merging happens only when maxOffcut is set and the layout leaves an offcut.
        if (c.total > 0 && m_p.maxOffcut)
            mergeLargest(level, pos, c.largest);

        // The second filling: once per sheet, the full-width strip above the blanks becomes the
        // first cut of the sheet and its free rectangles are filled once more.
        if (secondFillingDone || !m_usedTopComputed)
            break;
        const std::int32_t usedTop = m_usedTop;
        const Rect strip{1, 1, W, usedTop - 1};
        // Stops unless the strip itself is a free rectangle, the root's remB is empty and some
        // per-kind count at the chosen node is non-zero.
        if (std::find(m_free.begin(), m_free.end(), strip) == m_free.end() || !remB(1, 0).isEmpty())
            break;
        const std::uint16_t *leafCounts = countsAt(level, pos);
        if (std::all_of(leafCounts, leafCounts + m_kinds.size(),
                        [](std::uint16_t v) { return v == 0; }))
            break;
        secondFillingDone = true;

        // The root becomes variant 4 with one cut of length W: remA keeps rows usedTop to H, remB
        // the strip.
        Head *first = node(1, 0);
        Override &o = editable(1, 0);
        first->variant = 4;
        first->cuts = 1;
        first->cutLength = W;
        o.remA = {1, usedTop, W, H};
        o.remB = {1, 1, W, usedTop - 1};
        // Each node whose split starts before usedTop is clipped there, loses the clipped height
        // from its cut length and gains one cut of W: split.Top = 1, usedTop = 601, cutLength
        // 3000, W = 2800 give 5200.
        for (const auto &[l, p] : pathOf(level, pos)) {
            Override &e = editable(l, p);
            Head *h = node(l, p);
            if (e.split.Top >= usedTop)
                continue;
            h->cutLength -= usedTop - e.split.Top;
            e.split.Top = usedTop - 1;
            if (e.remA.Top < usedTop)
                e.remA.Top = usedTop - 1;
            if (e.remB.Top < usedTop)
                e.remB.Top = usedTop - 1;
            h->cuts += 1;
            h->cutLength += W;
        }
        // Edited remainders take part in the duplicate check under their new values.
        rehashLevels(level);

        // Offcuts of the edited path are merged whether or not maxOffcut is set.
        c = usableOffcuts(level, pos);
        if (!c.largest.isEmpty())
            mergeLargest(level, pos, c.largest);
        // The search below does not touch the free rectangles.
        for (std::size_t i = 0, count = m_free.size(); i < count; ++i) {
            if (const Rect r = m_free[i]; m_p.usable(r)) {
                const std::size_t base = m_stack.size();
                // Each usable free rectangle grows new children below the chosen node, and run
                // works from the stack position it had before.
                expand(r, level + 1, pos);
                run(base);
            }
        }
    }

    // An empty pattern still has one zero count per kind and keeps the bounded flag.
    if (level == 0) {
        pattern = Pattern{};
        pattern.straight.assign(m_kinds.size(), 0);
        pattern.rotated.assign(m_kinds.size(), 0);
        pattern.bounded = m_bounded;
        freeTree();
        return true;
    }
    figures(level, pos, available, pattern);
    freeTree();
    return true;
}

void SheetSearch::figures(std::uint32_t level, std::uint32_t pos, int available, Pattern &pattern)
{
    const std::int32_t W = m_sheet.Right;
    const std::int32_t H = m_sheet.Bottom;
    const std::int32_t K = m_p.K;
    const std::int32_t trim = m_p.trim;
    const std::size_t n = m_kinds.size();
    pattern = Pattern{};
    pattern.bounded = m_bounded;

    // The pieces of one sheet first; multiplied by the repetitions below.
    pattern.straight.assign(n, 0);
    pattern.rotated.assign(n, 0);
    std::int32_t smallestTop = H;
    for (const auto &[l, p] : pathOf(level, pos)) {
        const Head *h = node(l, p);
        const DetailKind &k = m_kinds[h->kind];
        const Rect b = blankOf(l, p);
        (h->variant == 1 || h->variant == 4 ? pattern.straight : pattern.rotated)[h->kind] += 1;
        pattern.band1Length += k.band1;
        pattern.band2Length += k.band2;
        smallestTop = std::min(smallestTop, b.Top);
        pattern.path.push_back({k.number, h->variant, b});
    }

    int repetitions = available;
    std::int64_t detailArea = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t inPattern = pattern.straight[i] + pattern.rotated[i];
        if (inPattern == 0)
            continue;
        const DetailKind &k = m_kinds[i];
        // The sheet repeats as often as every kind's total allows, capped by available: available
        // = 10, total = 7 and 2 per sheet give 3.
        repetitions = std::min<int>(repetitions, k.total / int(inPattern));
        // detailArea is per sheet, each blank grown by M on every side; it is not multiplied by
        // repetitions.
        detailArea += std::int64_t(k.height + 2 * m_p.M) * (k.width + 2 * m_p.M) * inPattern;
    }
    pattern.repetitions = repetitions;
    pattern.detailArea = detailArea;
    for (std::size_t i = 0; i < n; ++i) {
        pattern.straight[i] *= std::uint32_t(repetitions);
        pattern.rotated[i] *= std::uint32_t(repetitions);
    }

    const Head *leaf = node(level, pos);
    pattern.cuts = leaf->cuts;
    pattern.cutLength = leaf->cutLength;
    pattern.trimLength = 0;
    // With a perimeter trim the trim length H + W + 4 * trim - 4 * K is added to the layout's
    // cuts.
    if (trim > 0) {
        pattern.trimLength = H + W + 4 * trim - 4 * K;
        pattern.cutLength = pattern.trimLength + leaf->cutLength;
    }

    std::int64_t offcutArea = 0;
    for (Rect r : m_free) {
        if (!m_p.usable(r))
            continue;
        // In strip mode each offcut moves up by the rows above the highest blank, clipped at row
        // 1.
        if (m_p.strip) {
            const std::int32_t shift = smallestTop - 1;
            r.Top = std::max(1, r.Top - shift);
            r.Bottom -= shift;
        }
        if (r.Top >= r.Bottom)
            continue;
        pattern.offcuts.push_back(r);
        // patternOffcuts holds one copy of the offcut per repetition.
        for (int i = 0; i < repetitions; ++i)
            pattern.patternOffcuts.push_back(r);
        // Unlike usableOffcuts, only the kerf comes off here, not M.
        offcutArea += (r.height() - 2 * K) * (r.width() - 2 * K);
    }
    // The real sheet is the grown one plus trim - K on each side: W = 2804, trim = 10, K = 2 give
    // 2820.
    const std::int64_t realW = std::int64_t(W) + 2 * (trim - K);
    const std::int64_t realH = std::int64_t(H) + 2 * (trim - K);
    pattern.wasteArea = realW * realH - detailArea - offcutArea;
    // fillRatio divides by the grown sheet W x H, not by the real size used for wasteArea.
    pattern.fillRatio = static_cast<double>(detailArea) / static_cast<double>(std::int64_t(W) * H);
}

} // namespace vedolan

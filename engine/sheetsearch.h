#pragma once

#include "workdata.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace vedolan {

// Raised when the node pool reaches its memory budget; the run ends as when memory runs out.
struct OutOfNodeMemory : std::runtime_error
{
    OutOfNodeMemory() : std::runtime_error("node memory budget exhausted") {}
};

// The memory a run may hold (bytes): the search trees, their scratch lists, the patterns and
// everything else that grows with the order. Every holder reserves before it allocates, so a run
// stops before it passes the limit rather than after.
class MemoryBudget
{
public:
    explicit MemoryBudget(std::int64_t limit) : m_limit(limit) {}
    void reserve(std::int64_t bytes);
    void release(std::int64_t bytes) { m_used.fetch_sub(bytes); }
    std::int64_t used() const { return m_used.load(); }
    std::int64_t peak() const { return m_peak.load(); }
    std::int64_t limit() const { return m_limit; }
    static std::int64_t defaultLimit();

private:
    std::int64_t m_limit;
    std::atomic<std::int64_t> m_used{0};
    std::atomic<std::int64_t> m_peak{0};
};

// The bytes one holder has reserved from a budget (none: only counted); given back when it is
// cleared or destroyed. Safe to add to from several threads.
class MemoryCharge
{
public:
    explicit MemoryCharge(MemoryBudget *budget = nullptr) : m_budget(budget) {}
    ~MemoryCharge() { clear(); }
    MemoryCharge(const MemoryCharge &) = delete;
    MemoryCharge &operator=(const MemoryCharge &) = delete;

    void add(std::int64_t bytes)
    {
        if (m_budget)
            m_budget->reserve(bytes);
        m_bytes += bytes;
    }
    void clear()
    {
        const std::int64_t bytes = m_bytes.exchange(0);
        if (m_budget && bytes)
            m_budget->release(bytes);
    }
    std::int64_t bytes() const { return m_bytes.load(); }

    // Makes room in v for `extra` more elements, reserving the grown capacity first; a vector
    // grows only through here, so what it holds is always counted.
    template <typename T> void makeRoom(std::vector<T> &v, std::size_t extra = 1)
    {
        if (v.size() + extra <= v.capacity())
            return;
        const std::size_t capacity =
            std::max({std::size_t(16), v.capacity() * 2, v.size() + extra});
        add(std::int64_t((capacity - v.capacity()) * sizeof(T)));
        v.reserve(capacity);
    }

private:
    MemoryBudget *m_budget;
    std::atomic<std::int64_t> m_bytes{0};
};

// The memory of search trees, kept from sheet to sheet and from restart to restart of one
// thread: a tree takes its blocks from the chunks in turn and gives them all back at once, so that
// the system provides (and zeroes) a page for it only once. One arena serves one tree at a time.
class NodeArena
{
public:
    explicit NodeArena(MemoryBudget *budget = nullptr) : m_charge(budget) {}
    NodeArena(const NodeArena &) = delete;
    NodeArena &operator=(const NodeArena &) = delete;

    // A block of `blockBytes` (the same on every call), aligned for any node.
    void *takeBlock(std::size_t blockBytes);
    // Every block is free again; the chunks stay.
    void reset()
    {
        m_current = 0;
        m_used = 0;
    }
    std::int64_t bytes() const { return m_charge.bytes(); }

private:
    struct Free
    {
        void operator()(void *chunk) const;
    };
    struct Chunk
    {
        std::unique_ptr<void, Free> data;
        std::size_t blocks;
    };
    MemoryCharge m_charge;
    std::vector<Chunk> m_chunks;
    std::size_t m_current = 0; // the chunk blocks are taken from
    std::size_t m_used = 0;    // blocks taken from it
};

// Lays out one sheet: grows the tree of single placements (each node puts one blank into the
// bottom-left corner of a rectangle, splitting it into the blank, remainder A beside it in its
// strip and remainder B beyond the first cut), pruned by the strip evaluation and by dropping
// duplicate states on a level, then chooses the layout that places the most area and leaves the
// most useful offcut, and works out the pattern's figures. One object serves one sheet at a time
// and owns its tree; several may run side by side on other threads.
class SheetSearch
{
public:
    // The tree's blocks come from `arena` when one is given (it must outlive the search), else
    // from an arena of the search's own.
    SheetSearch(const EngineParams &params, const std::vector<DetailKind> &kinds,
                const std::atomic<bool> *cancel, MemoryBudget *budget, NodeArena *arena = nullptr);
    ~SheetSearch();
    SheetSearch(const SheetSearch &) = delete;
    SheetSearch &operator=(const SheetSearch &) = delete;

    // Lays out a sheet of grown size W x H that is available `available` times. False when the
    // run was cancelled (the pattern is then untouched). An empty pattern (fill ratio 0) when
    // nothing could be placed.
    bool layOutSheet(std::int32_t W, std::int32_t H, int available, Pattern &pattern);

    std::int64_t nodesCreated() const { return m_nodesCreated; }
    std::int64_t largestTree() const { return m_largestTree; }
    // The nodes of the sheet being laid out are added to `counter` as the tree grows, in steps
    // of kProgressStep, for another thread to show how far the search has come; nothing of the
    // search depends on it. nodesReported(): what the sheet has added so far.
    void reportNodesTo(std::atomic<std::int64_t> *counter) { m_progress = counter; }
    std::int64_t nodesReported() const { return m_nodesThisSheet & ~(kProgressStep - 1); }
    static constexpr std::int64_t kProgressStep = 4096;
    std::int64_t nodeBytes() const { return sizeof(Head); }

    // The strip evaluation, exposed for tests: rates a rectangle for placements hanging from the
    // node (level, position), or from nothing when level is 0, and sets the admissible flags.
    double evaluate(const Rect &r, std::uint32_t parentLevel, std::uint32_t parentPos);
    bool admissible(std::size_t kind, int variant) const
    {
        return m_scratch[kind].flag[variant - 1];
    }

private:
    // One placement. The counts still to place are not kept in the node: they follow from the
    // kinds placed on its path (see countsAt), and so does their hash, which goes into the state's.
    // Nor is the area its path placed: it is summed where a path is walked (countsAt, choose,
    // bestLeaf). A node's children are chained from the first; the last one a parent was given is
    // remembered apart (m_tail).
    struct Head
    {
        // Lengths are kept in 64 bits: a large kerf grows the sheet past what 32 bits can hold.
        std::int64_t cutLength;
        std::int32_t parent;
        std::int32_t cuts;
        std::uint32_t firstChild;
        std::uint32_t nextSibling;
        std::uint32_t stateHash; // the remainders and the counts, for the duplicate check
        // The split rectangle (left, top, right, bottom); on a sheet with a side past 16 bits it
        // is kept in m_wideSplits instead.
        std::uint16_t split[4];
        std::uint16_t kind;       // position in DetailKinds
        std::uint8_t variant : 3; // as it stands (the second filling may turn a node into 4)
        std::uint8_t created : 3; // the variant it was created with
        std::uint8_t flags : 2;   // NodeFlag
    };
    static_assert(sizeof(Head) <= 40, "eight nodes fit five cache lines");

    // The nodes of one level live in blocks of their own, so that a position finds its node
    // without a table between them.
    struct Level
    {
        std::vector<Head *> blocks;
        std::uint32_t size = 0;           // nodes on the level
        std::vector<std::uint32_t> table; // duplicate check: entryOf(position, hash), 0 free
        std::size_t entries = 0;
    };

    struct Override
    {
        Rect split;
        Rect remA;
        Rect remB;
    };
    struct Scratch
    {
        std::uint16_t fit[4];
        double ratio[4];
        bool flag[4];
    };
    struct Choice
    {
        std::int64_t total = 0;
        Rect largest;
        std::int64_t largestArea = 0;
    };

    // the tree
    static constexpr std::uint32_t kNoNode = 0xFFFFFFFFu;
    static constexpr std::uint32_t kBlockShift = 8; // a level's block holds 256 nodes
    static constexpr std::uint32_t kBlockNodes = 1u << kBlockShift;
    Head *node(std::uint32_t level, std::uint32_t pos) const
    {
        return &m_levels[level - 1].blocks[pos >> kBlockShift][pos & (kBlockNodes - 1)];
    }
    const std::uint16_t *countsAt(std::uint32_t level, std::uint32_t pos);
    bool samePlacedKinds(std::uint32_t level, std::uint32_t p, std::uint32_t q);
    Rect blankIn(const Rect &r, std::size_t kind, int variant) const;
    Rect blankOf(std::uint32_t level, std::uint32_t pos) const;
    // The rectangle a node was created in, before any edit of the second filling.
    Rect storedSplit(const Head *h, std::uint32_t level, std::uint32_t pos) const
    {
        if (m_wide)
            return wideSplit(level, pos);
        return {h->split[0], h->split[1], h->split[2], h->split[3]};
    }
    Rect wideSplit(std::uint32_t level, std::uint32_t pos) const;
    Rect remA(std::uint32_t level, std::uint32_t pos) const;
    Rect remB(std::uint32_t level, std::uint32_t pos) const;
    Rect splitOf(std::uint32_t level, std::uint32_t pos) const;
    Override &editable(std::uint32_t level, std::uint32_t pos);
    void expand(const Rect &r, std::uint32_t level, std::uint32_t parentPos);
    void run(std::size_t base);
    bool stopped() const;
    void createNode(const Rect &r, std::uint32_t level, std::uint32_t parentPos,
                    std::int64_t parentArea, std::uint32_t parentHash, std::size_t kind,
                    int variant);
    std::pair<std::uint32_t, std::uint32_t> bestLeaf(std::uint32_t level, std::uint32_t pos);
    void freeTree();
    std::uint32_t stateHash(std::uint32_t level, std::uint32_t pos) const;
    std::uint32_t countHash(std::uint32_t level, std::uint32_t pos) const;
    void chainChild(Head *parent, std::uint32_t level, std::uint32_t parentPos, std::uint32_t pos);
    bool sameState(std::uint32_t level, std::uint32_t p, std::uint32_t q);
    void rebuildTable(std::uint32_t level, std::size_t size, std::uint32_t count);
    std::uint32_t entryOf(std::uint32_t pos, std::uint32_t hash) const;
    void insertEntry(std::vector<std::uint32_t> &table, std::uint32_t pos,
                     std::uint32_t hash) const;
    void rehashLevels(std::uint32_t upto);

    // the choice
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> &pathOf(std::uint32_t level,
                                                                       std::uint32_t pos);
    void buildFreeRects(std::uint32_t level, std::uint32_t pos);
    Choice usableOffcuts(std::uint32_t level, std::uint32_t pos);
    void mergeLargest(std::uint32_t level, std::uint32_t pos, Rect largest);
    bool choose(std::uint32_t &level, std::uint32_t &pos);
    void figures(std::uint32_t level, std::uint32_t pos, int available, Pattern &pattern);

    const EngineParams &m_p;
    const std::vector<DetailKind> &m_kinds;
    const std::atomic<bool> *m_cancel;
    MemoryCharge m_scratchCharge; // the lists kept from sheet to sheet
    MemoryCharge m_treeCharge;    // the tree of the sheet being laid out
    struct BlankSize
    {
        std::int32_t width;
        std::int32_t height;
        std::int32_t shorter;
        bool turnable; // may be turned, and turning changes it
    };
    std::vector<BlankSize> m_sizes;
    std::vector<std::int64_t> m_blankArea; // a kind's blank area
    // A kind's blank as the first stage of the evaluation visits it: by the shorter side.
    struct ShorterSide
    {
        std::int32_t shorter;
        std::int32_t width;
        std::int32_t height;
        std::uint16_t kind;
        bool turnable;
    };
    std::vector<ShorterSide> m_byShorterSide;     // every kind, by the shorter side of its blank
    std::vector<ShorterSide> m_liveByShorterSide; // those with pieces left at the sheet's start
    std::vector<std::uint64_t> m_fitMask; // a bit a kind: the kinds that fit, all clear between
    std::vector<std::uint16_t> m_fitting; // the kinds that took part in the last evaluation
    std::vector<std::uint16_t> m_found;   // the evaluation's kinds that fit, by the shorter side
    std::vector<std::uint16_t> m_flagged; // those of them it admitted (before its last stage)
    std::vector<Scratch> m_scratch;
    std::vector<char> m_skip;
    std::vector<std::uint32_t> m_weights; // spread the counts in the duplicate check's hash
    std::uint32_t m_rootHash = 0;         // the hash of the counts at the sheet's start
    std::uint32_t m_heldHash = 0;         // the hash of m_held

    // The counts at the node last asked about (countsAt), with its path: position by level.
    std::vector<std::uint16_t> m_held;
    std::vector<std::uint32_t> m_heldPath;
    std::vector<std::int64_t> m_heldArea; // the area placed down to each node of the path
    std::vector<std::uint32_t> m_climb;
    // The node last given a child, and that child: the place the next child of the same node
    // is chained to.
    struct Tail
    {
        std::uint32_t level = 0;
        std::uint32_t pos = kNoNode;
        std::uint32_t child = kNoNode;
    } m_tail;
    // The kinds two paths placed, as differences (samePlacedKinds); all zero between calls.
    std::vector<std::int32_t> m_diff;
    std::vector<std::uint16_t> m_touched;

    std::vector<Level> m_levels; // moved only while no reference to a level is held
    // The levels' blocks are cut from large chunks, which the system may back with huge pages.
    NodeArena m_ownArena;
    NodeArena *m_arena;
    bool m_wide = false; // the sheet has a side past 16 bits: the splits are in m_wideSplits
    std::unordered_map<std::uint64_t, Rect> m_wideSplits;
    // An entry of a duplicate table keeps the position in its low bits and the top bits of the
    // state's hash in the rest, so that a probe reads a node only when they agree.
    std::uint32_t m_positionBits = 32;
    std::unordered_map<std::uint64_t, Override> m_overrides;
    struct Frame
    {
        std::uint32_t level;
        std::uint32_t pos;
        std::uint32_t end;
        std::uint8_t stage;
    };
    std::vector<Frame> m_stack;
    struct LeafFrame
    {
        std::uint32_t level, pos, child;
        std::int64_t own;  // the area placed below the node bestLeaf started from
        std::int64_t best; // the most of it below this node, the node included
        std::uint32_t rl, rp;
    };
    std::vector<LeafFrame> m_leafStack;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_path; // what pathOf gave last
    std::vector<std::int64_t> m_levelArea; // choose: the placed area by position, two levels
    std::vector<std::int64_t> m_nextLevelArea;

    Rect m_sheet;
    std::int64_t m_bestPlacedArea = 0;
    std::int64_t m_nodesCreated = 0;
    std::int64_t m_nodesThisSheet = 0;
    std::atomic<std::int64_t> *m_progress = nullptr;
    std::int64_t m_largestTree = 0;
    bool m_bounded = false;
    std::vector<Rect> m_free;
    std::int32_t m_usedTop = 0;
    bool m_usedTopComputed = false;
};

} // namespace vedolan

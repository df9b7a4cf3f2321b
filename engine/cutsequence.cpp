// The saw's cuts of a pattern.
//
// The layout placed every blank into the bottom-left corner of a rectangle and cut it free with
// two guillotine cuts, the one its variant names first: a column (a vertical cut right of the
// blank, then one above it) or a row (a horizontal cut above it, then one to its right). The
// cuts are found again from the blanks: a piece is cut as its corner blank was, where that cut
// crosses nothing that must stay whole (a blank, an offcut the layout kept); elsewhere at the
// first edge of what it holds that crosses nothing, from the base corner on. Each cut splits a
// piece in two: the side towards the base corner, cut off, and the rest.
#include "cutsequence.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <tuple>

namespace vedolan {

namespace {

// A rectangle that must come out whole: a blank (its position in the path) or an offcut (-1).
struct Item
{
    Rect rect;
    int blank = -1;
    int variant = 0;
};

// A piece: finished, or cut in two (the base corner's side, then the rest).
struct Node
{
    Rect rect;
    bool vertical = false;
    std::int32_t at = 0;
    std::vector<Node> children;
    PieceKind kind = PieceKind::Part;
    int blank = -1;

    Node() = default;
    Node(Node &&) = default;
    Node &operator=(Node &&) = default;
    // The rests of a run of cuts are let go in a loop, not by recursion, as they were built.
    ~Node()
    {
        while (children.size() == 2 && !children[1].children.empty()) {
            std::vector<Node> next = std::move(children[1].children);
            children = std::move(next);
        }
    }
};

// The two pieces of `piece` cut at `at`, the base corner's side first.
std::pair<Rect, Rect> split(const Rect &piece, bool vertical, std::int32_t at)
{
    Rect base = piece;
    Rect rest = piece;
    if (vertical) {
        base.Right = at;
        rest.Left = at + 1;
    } else {
        base.Top = at + 1;
        rest.Bottom = at;
    }
    return {base, rest};
}

bool holds(const Rect &piece, const Rect &r)
{
    return r.Left >= piece.Left && r.Right <= piece.Right && r.Top >= piece.Top &&
           r.Bottom <= piece.Bottom;
}

class Decomposition
{
public:
    Decomposition(const std::vector<Item> &items, const EngineParams &params, bool rawEdges)
        : m_items(items), m_params(params), m_rawEdges(rawEdges)
    {
    }

    // Cuts the piece holding the items `inside` until every item is whole on its own; false
    // when no guillotine cut separates them. rawRight, rawTop: the piece's right or top edge is
    // still the sheet's uncut edge.
    // The rest of each cut is followed in a loop rather than by recursion, so that a long run of
    // cuts across a piece (a column of small blanks) does not deepen the stack.
    bool build(Node &node, std::vector<int> inside, bool preferVertical, bool rawRight, bool rawTop)
    {
        for (Node *piece = &node;; piece = &piece->children[1]) {
            const Rect &r = piece->rect;
            if (inside.empty()) {
                piece->kind = m_params.usable(r) ? PieceKind::Offcut : PieceKind::Waste;
                return true;
            }
            // A blank on the sheet's uncut edge is cut there first.
            const Item &only = m_items[std::size_t(inside[0])];
            if (inside.size() == 1 && only.rect == r &&
                !(only.blank >= 0 && (rawRight || rawTop))) {
                piece->blank = only.blank;
                piece->kind = only.blank >= 0 ? PieceKind::Blank : PieceKind::Offcut;
                return true;
            }
            const std::optional<std::pair<bool, std::int32_t>> cut =
                chooseCut(r, inside, preferVertical, rawRight, rawTop);
            if (!cut)
                return false;
            const auto [vertical, at] = *cut;
            piece->vertical = vertical;
            piece->at = at;
            const auto [base, rest] = split(r, vertical, at);
            piece->children.resize(2);
            piece->children[0].rect = base;
            piece->children[1].rect = rest;
            std::vector<int> held[2];
            for (const int item : inside)
                held[holds(base, m_items[std::size_t(item)].rect) ? 0 : 1].push_back(item);
            // The piece cut off loses the sheet's edge the cut runs towards; the rest keeps it.
            if (!build(piece->children[0], std::move(held[0]), !vertical, rawRight && !vertical,
                       rawTop && vertical))
                return false;
            inside = std::move(held[1]);
            preferVertical = vertical;
        }
    }

private:
    // Whether a cut at `at` lies in r and crosses no item. On a trimmed sheet whose trim is no
    // wider than the kerf, a blank on the uncut right or top edge is cut there, taking nothing
    // off.
    bool fits(const Rect &r, const std::vector<int> &inside, bool vertical, std::int32_t at,
              bool edge) const
    {
        const std::int32_t low = vertical ? r.Left : r.Top;
        const std::int32_t high = vertical ? r.Right : r.Bottom;
        if (!(at >= low && at < high) && !edge)
            return false;
        return std::none_of(inside.begin(), inside.end(), [&](int i) {
            const Rect &b = m_items[std::size_t(i)].rect;
            return vertical ? b.Left <= at && at < b.Right : b.Top <= at && at < b.Bottom;
        });
    }

    std::optional<std::pair<bool, std::int32_t>> chooseCut(const Rect &r,
                                                           const std::vector<int> &inside,
                                                           bool preferVertical, bool rawRight,
                                                           bool rawTop) const
    {
        auto edgeOf = [&](const Item &item, bool vertical, std::int32_t at) {
            return m_rawEdges && item.blank >= 0 &&
                   (vertical ? rawRight && at == r.Right : rawTop && at == r.Top - 1);
        };
        // The blank in the piece's bottom-left corner, cut as the layout cut it.
        for (const int i : inside) {
            const Item &item = m_items[std::size_t(i)];
            const Rect &b = item.rect;
            if (item.blank < 0 || b.Left != r.Left || b.Bottom != r.Bottom)
                continue;
            const bool columnFirst = item.variant <= 2;
            for (const bool vertical : {columnFirst, !columnFirst}) {
                const std::int32_t at = vertical ? b.Right : b.Top - 1;
                if (fits(r, inside, vertical, at, edgeOf(item, vertical, at)))
                    return std::pair(vertical, at);
            }
        }
        // Otherwise the first edge from the base corner that crosses nothing.
        for (const bool vertical : {preferVertical, !preferVertical}) {
            std::optional<std::int32_t> best;
            for (const int i : inside) {
                const Item &item = m_items[std::size_t(i)];
                const Rect &b = item.rect;
                for (const std::int32_t at :
                     {vertical ? b.Left - 1 : b.Top - 1, vertical ? b.Right : b.Bottom}) {
                    const bool nearer = !best || (vertical ? at < *best : at > *best);
                    if (nearer && fits(r, inside, vertical, at, edgeOf(item, vertical, at)))
                        best = at;
                }
            }
            if (best)
                return std::pair(vertical, *best);
        }
        return std::nullopt;
    }

    const std::vector<Item> &m_items;
    const EngineParams &m_params;
    bool m_rawEdges;
};

SawCut cutOf(const Node &node, int stage)
{
    SawCut cut;
    cut.stage = stage;
    cut.vertical = node.vertical;
    cut.at = node.at;
    cut.piece = node.rect;
    for (int side = 0; side < 2; ++side) {
        cut.pieces[side] = node.children[std::size_t(side)].rect;
        cut.kinds[side] = node.children[std::size_t(side)].kind;
        cut.blanks[side] = node.children[std::size_t(side)].blank;
    }
    return cut;
}

void add(std::vector<SawCut> &cuts, SawCut cut)
{
    cut.number = int(cuts.size()) + 1;
    cuts.push_back(cut);
}

// The stage of the cut of the rest a cut of `stage` left: the same while the rest is cut the
// same way, one deeper when it is cut across. (A piece cut off always goes one deeper.)
int stageOfRest(const Node &rest, const Node &parent, int stage)
{
    return rest.vertical == parent.vertical ? stage : stage + 1;
}

void listCuts(const Node &node, int stage, CutOrder order, std::vector<SawCut> &cuts)
{
    if (order == CutOrder::StripByStrip) {
        // A strip is cut off and cut completely, then the rest in turn.
        for (const Node *n = &node; !n->children.empty(); n = &n->children[1]) {
            add(cuts, cutOf(*n, stage));
            listCuts(n->children[0], stage + 1, order, cuts);
            stage = stageOfRest(n->children[1], *n, stage);
        }
        return;
    }
    if (node.children.empty())
        return;
    // Every cut of the stage first, then the pieces they gave.
    std::vector<const Node *> pieces;
    const Node *n = &node;
    while (true) {
        add(cuts, cutOf(*n, stage));
        pieces.push_back(&n->children[0]);
        const Node &rest = n->children[1];
        if (rest.children.empty() || rest.vertical != n->vertical) {
            pieces.push_back(&rest);
            break;
        }
        n = &rest;
    }
    for (const Node *piece : pieces)
        listCuts(*piece, stage + 1, order, cuts);
}

} // namespace

Rect SawCut::line() const
{
    if (vertical)
        return {at, piece.Top - 1, at, piece.Bottom};
    return {piece.Left - 1, at, piece.Right, at};
}

std::int64_t SawCut::length() const
{
    return vertical ? piece.height() : piece.width();
}

CutSequence cutSequence(const Pattern &pattern, const EngineParams &params, std::int32_t W,
                        std::int32_t H, CutOrder order)
{
    CutSequence result;
    const bool trimmed = params.trim > 0;
    // The trim beyond the kerf of the outermost blanks, on every side of the sheet.
    const std::int32_t margin = trimmed ? std::max(params.trim - params.K, 0) : 0;
    result.sheet = {1 - margin, 1 - margin, W + margin, H + margin};
    if (pattern.isEmpty())
        return result;
    // The sheet is cut first the way the layout's first placement cut it.
    const bool firstVertical = pattern.path.front().variant <= 2;

    std::vector<Item> items;
    for (std::size_t i = 0; i < pattern.path.size(); ++i)
        items.push_back({pattern.path[i].blank, int(i), pattern.path[i].variant});
    const std::size_t blankCount = items.size();
    // In strip cutting the offcuts are kept moved to the strip's start, apart from the blanks.
    if (!params.strip) {
        for (Rect r : pattern.offcuts) {
            // An offcut keeps the trim of the sheet's edges it reaches.
            if (r.Right == W)
                r.Right = W + margin;
            if (r.Top == 1)
                r.Top = 1 - margin;
            items.push_back({r, -1, 0});
        }
    }

    // What the trims leave of the sheet.
    const Rect trimmedSheet{1, 1 - margin, W + margin, H};
    const bool rawEdges = trimmed && margin == 0;
    Node root;
    bool built = false;
    // The offcuts the layout kept come out whole where the blanks let them.
    const bool offcuts = items.size() > blankCount;
    for (const bool withOffcuts : {true, false}) {
        if (withOffcuts && !offcuts)
            continue;
        if (!withOffcuts)
            items.resize(blankCount);
        std::vector<int> inside(items.size());
        for (std::size_t i = 0; i < items.size(); ++i)
            inside[i] = int(i);
        root = Node{};
        root.rect = trimmedSheet;
        Decomposition d(items, params, rawEdges);
        if (d.build(root, inside, firstVertical, rawEdges, rawEdges)) {
            built = true;
            break;
        }
    }
    if (!built) {
        result.separable = false;
        return result;
    }

    if (trimmed) {
        // The base corner: the edge along the first cuts, then the one across them.
        Rect rest = result.sheet;
        for (const bool vertical : {firstVertical, !firstVertical}) {
            SawCut cut;
            cut.kind = CutKind::Trim;
            cut.stage = 1;
            cut.vertical = vertical;
            cut.at = vertical ? 0 : H;
            cut.piece = rest;
            const auto [base, after] = split(rest, vertical, cut.at);
            cut.pieces[0] = base;
            cut.pieces[1] = after;
            cut.kinds[0] = PieceKind::Waste;
            if (vertical != firstVertical) {
                cut.kinds[1] = root.kind;
                cut.blanks[1] = root.blank;
            }
            add(result.cuts, cut);
            rest = after;
        }
    }
    listCuts(root, 1, order, result.cuts);
    return result;
}

CutSequence cutSequence(const ChosenPattern &chosen, const EngineParams &params, CutOrder order)
{
    return cutSequence(chosen.pattern, params, chosen.sheet.width + params.growX,
                       chosen.sheet.height + params.growY, order);
}

std::vector<CutListRow> cutList(const ChosenPattern &c, const CutSequence &s,
                                const EngineParams &params)
{
    std::vector<CutListRow> rows;
    // What lies outside the sheet at an uncut edge: the kerf allowance the trim leaves there.
    const std::int64_t outside = std::max(params.K - params.trim, 0);
    // Which edges of a piece (left, top, right, bottom) are still the sheet's own.
    std::map<std::tuple<int, int, int, int>, std::array<bool, 4>> raw;
    auto keyOf = [](const Rect &r) { return std::tuple(r.Left, r.Top, r.Right, r.Bottom); };
    raw[keyOf(s.sheet)] = {true, true, true, true};
    for (const SawCut &cut : s.cuts) {
        CutListRow row;
        row.pattern = c.number;
        row.cut = cut;
        row.along = cut.vertical;
        const std::array<bool, 4> edges = raw[keyOf(cut.piece)];
        for (int side = 0; side < 2; ++side) {
            std::array<bool, 4> e = edges;
            // The cut is the right edge of the piece on its left, the top edge of the one
            // below it.
            if (cut.vertical)
                e[side == 0 ? 2 : 0] = false;
            else
                e[side == 0 ? 1 : 3] = false;
            raw[keyOf(cut.pieces[side])] = e;
            auto less = [&](int edge) { return e[std::size_t(edge)] ? outside : params.K; };
            const Rect &p = cut.pieces[side];
            row.pieces[side] = {std::max<std::int64_t>(p.height() - less(1) - less(3), 0),
                                std::max<std::int64_t>(p.width() - less(0) - less(2), 0)};
            if (cut.blanks[side] >= 0)
                row.details.push_back(c.pattern.path[std::size_t(cut.blanks[side])].kind);
        }
        row.fence = cut.vertical ? row.pieces[0].width : row.pieces[0].height;
        rows.push_back(row);
    }
    return rows;
}

std::vector<CutListRow> cutList(const CalculationRun &run, CutOrder order)
{
    std::vector<CutListRow> rows;
    for (const ChosenPattern &c : run.patterns()) {
        const std::vector<CutListRow> pattern =
            cutList(c, cutSequence(c, run.params(), order), run.params());
        rows.insert(rows.end(), pattern.begin(), pattern.end());
    }
    return rows;
}

namespace {

QString pieceName(PieceKind k)
{
    switch (k) {
    case PieceKind::Blank:
        return QStringLiteral("деталь");
    case PieceKind::Offcut:
        return QStringLiteral("деловой остаток");
    case PieceKind::Waste:
        return QStringLiteral("отход");
    case PieceKind::Part:
        break;
    }
    return QStringLiteral("распиливается дальше");
}

QString sizeText(const PieceSize &s)
{
    return QStringLiteral("%1x%2").arg(s.height).arg(s.width);
}

// A value as a spreadsheet reads it: quoted when it holds the separator, a quote or a line end.
QString csvValue(QString v)
{
    if (v.contains(QLatin1Char(';')) || v.contains(QLatin1Char('"')) ||
        v.contains(QLatin1Char('\n')) || v.contains(QLatin1Char('\r'))) {
        v.replace(QLatin1String("\""), QLatin1String("\"\""));
        v = QLatin1Char('"') + v + QLatin1Char('"');
    }
    return v;
}

} // namespace

QByteArray cutListCsv(const std::vector<CutListRow> &rows)
{
    const QStringList header = {QStringLiteral("Лист"),
                                QStringLiteral("Рез"),
                                QStringLiteral("Вид"),
                                QStringLiteral("Ступень"),
                                QStringLiteral("Направление"),
                                QStringLiteral("От упора, мм"),
                                QStringLiteral("Отрезается, мм"),
                                QStringLiteral("Что отрезается"),
                                QStringLiteral("Остается, мм"),
                                QStringLiteral("Что остается"),
                                QStringLiteral("Детали")};
    QString text = header.join(QLatin1Char(';')) + QLatin1String("\r\n");
    for (const CutListRow &r : rows) {
        QStringList details;
        for (const int d : r.details)
            details.append(QString::number(d));
        const QStringList values = {QString::number(r.pattern),
                                    QString::number(r.cut.number),
                                    r.cut.kind == CutKind::Trim ? QStringLiteral("торцовка")
                                                                : QStringLiteral("рез"),
                                    QString::number(r.cut.stage),
                                    cutDirectionName(r.along),
                                    QString::number(r.fence),
                                    sizeText(r.pieces[0]),
                                    pieceName(r.cut.kinds[0]),
                                    sizeText(r.pieces[1]),
                                    pieceName(r.cut.kinds[1]),
                                    details.join(QStringLiteral(", "))};
        QStringList quoted;
        for (const QString &v : values)
            quoted.append(csvValue(v));
        text += quoted.join(QLatin1Char(';')) + QLatin1String("\r\n");
    }
    return text.toUtf8();
}

QString cutDirectionName(bool along)
{
    return along ? QStringLiteral("вдоль") : QStringLiteral("поперек");
}

QString pieceKindText(PieceKind kind)
{
    return pieceName(kind);
}

QString pieceSizeText(const PieceSize &size)
{
    return sizeText(size);
}

} // namespace vedolan

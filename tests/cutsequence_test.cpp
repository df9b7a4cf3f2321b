// The saw's cuts of a pattern: replayed from the sheet they give back the pattern's blanks, in
// the order the saw takes them, with the figures the layout counted.
#include "clisupport.h"
#include "core/zakaz.h"
#include "engine/calculationfiles.h"
#include "engine/calculationjob.h"
#include "engine/calculationrun.h"
#include "engine/checks.h"
#include "engine/cutsequence.h"
#include "testsupport.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace vedolan;
using vedolan::test::plainDetail;

namespace {

TZakaz order(int height, int width, int kerf = 0, int trim = 0)
{
    TZakaz z;
    z.ListHeight = height;
    z.ListWidth = width;
    z.ListDopusk = kerf;
    z.DopuskList = trim;
    z.MaxRez = 32000;
    z.ComplNum = 1;
    z.Date = QDate(2025, 1, 1);
    return z;
}

// One thread; `restarts` for the search for fewer sheets.
std::unique_ptr<CalculationRun> calculate(const TZakaz &z, const CuttingOptions &o = {},
                                          std::vector<OffcutBaseRow> base = {}, int restarts = 0)
{
    RunSettings settings;
    settings.threads = 1;
    settings.restarts = restarts;
    auto run =
        std::make_unique<CalculationRun>(z, o, checkOrder(z).total, std::move(base), settings);
    CuttingReport report;
    run->run(report);
    return run;
}

std::string text(const Rect &r)
{
    return "(" + std::to_string(r.Left) + "," + std::to_string(r.Top) + "," +
           std::to_string(r.Right) + "," + std::to_string(r.Bottom) + ")";
}

// What a replay of the cuts found.
struct Replay
{
    int cuts = 0;            // the layout's own cuts, trims left out
    int trims = 0;           // trim cuts
    int edges = 0;           // cuts that take nothing off (a trim no wider than the kerf)
    int sheetEdges = 0;      // cuts along the trimmed sheet's right or top edge
    int stages = 0;          // the deepest stage
    std::int64_t length = 0; // the layout's cuts, along their pieces
    int offcuts = 0;         // finished pieces that hold an offcut the layout kept
};

// Replays the cuts from the sheet: every cut splits a piece still whole and meant to be cut, into
// the two pieces it names, on its line; a finished piece is never cut again; the stage goes up by
// one where the cut turns across the one that made the piece. At the end the finished pieces are
// exactly the pattern's blanks, its offcuts and waste, covering the sheet.
Replay replay(const CutSequence &s, const Pattern &p, const EngineParams &params, std::int32_t W,
              std::int32_t H, const std::string &where)
{
    Replay r;
    struct Held
    {
        PieceKind kind;
        int blank;
        int stage;     // of the cut that made it; 0 for the sheet and what the trims leave
        bool vertical; // that cut's direction
        bool rest;     // the rest of the piece it cut, not the part cut off
    };
    std::map<std::tuple<int, int, int, int>, Held> pieces;
    auto keyOf = [](const Rect &x) { return std::tuple(x.Left, x.Top, x.Right, x.Bottom); };
    pieces[keyOf(s.sheet)] = {PieceKind::Part, -1, 0, false, false};
    int expectedNumber = 1;
    bool trimsOver = false;
    for (const SawCut &c : s.cuts) {
        SCOPED_TRACE(where + " cut " + std::to_string(c.number));
        EXPECT_EQ(c.number, expectedNumber++);
        const auto it = pieces.find(keyOf(c.piece));
        if (it == pieces.end()) {
            ADD_FAILURE() << "no whole piece " << text(c.piece);
            return r;
        }
        const Held from = it->second;
        EXPECT_EQ(from.kind, PieceKind::Part) << text(c.piece);
        pieces.erase(it);
        if (c.kind == CutKind::Trim) {
            EXPECT_FALSE(trimsOver) << "a trim after the layout's cuts";
            EXPECT_EQ(c.stage, 1);
            ++r.trims;
        } else {
            trimsOver = true;
            ++r.cuts;
            r.sheetEdges += params.trim > 0 && c.at == (c.vertical ? W : 0);
            // Measured on the grown sheet, less the kerf allowance lying outside the sheet at
            // each end on its edge.
            const Rect line = c.line();
            const std::int32_t start = c.vertical ? line.Top : line.Left;
            const std::int32_t end = c.vertical ? line.Bottom : line.Right;
            const std::int32_t edge = c.vertical ? H : W;
            r.length += std::min(end, edge) - std::max(start, 0) - params.K * (start <= 0) -
                        params.K * (end >= edge);
            // The rest of a piece keeps the stage while it is cut the same way; a piece cut
            // off, or the rest cut across, goes one deeper.
            const int stage = from.stage == 0                            ? 1
                              : from.rest && from.vertical == c.vertical ? from.stage
                                                                         : from.stage + 1;
            EXPECT_EQ(c.stage, stage);
            r.stages = std::max(r.stages, c.stage);
        }
        Rect base = c.piece, rest = c.piece;
        if (c.vertical) {
            base.Right = c.at;
            rest.Left = c.at + 1;
            EXPECT_EQ(c.line(), (Rect{c.at, c.piece.Top - 1, c.at, c.piece.Bottom}));
        } else {
            base.Top = c.at + 1;
            rest.Bottom = c.at;
            EXPECT_EQ(c.line(), (Rect{c.piece.Left - 1, c.at, c.piece.Right, c.at}));
        }
        EXPECT_EQ(c.pieces[0], base);
        EXPECT_EQ(c.pieces[1], rest);
        EXPECT_TRUE(base.width() >= 0 && rest.width() >= 0 && base.height() >= 0 &&
                    rest.height() >= 0);
        for (int i = 0; i < 2; ++i) {
            const Rect &q = c.pieces[i];
            if (q.width() == 0 || q.height() == 0) {
                // Only a trim no wider than the kerf takes nothing off, and only at an edge.
                EXPECT_TRUE(params.trim > 0 && params.trim <= params.K) << text(q);
                EXPECT_EQ(c.kinds[i], PieceKind::Waste);
                ++r.edges;
                continue;
            }
            pieces[keyOf(q)] = {c.kinds[i], c.blanks[i], c.kind == CutKind::Trim ? 0 : c.stage,
                                c.vertical, i == 1};
        }
    }
    // The finished pieces.
    std::vector<int> found(p.path.size(), 0);
    std::int64_t area = 0;
    for (const auto &[k, held] : pieces) {
        const Rect q{std::get<0>(k), std::get<1>(k), std::get<2>(k), std::get<3>(k)};
        area += q.area();
        if (held.kind == PieceKind::Blank) {
            EXPECT_TRUE(held.blank >= 0 && std::size_t(held.blank) < p.path.size());
            if (held.blank >= 0 && std::size_t(held.blank) < p.path.size()) {
                EXPECT_EQ(q, p.path[std::size_t(held.blank)].blank) << where;
                ++found[std::size_t(held.blank)];
            }
            continue;
        }
        EXPECT_EQ(held.blank, -1);
        // A sheet that is one blank is cut no further.
        if (s.cuts.empty() && p.path.size() == 1) {
            EXPECT_EQ(q, p.path[0].blank);
            found[0] = 1;
            continue;
        }
        EXPECT_NE(held.kind, PieceKind::Part) << where << " left whole: " << text(q);
        for (const PlacedBlank &b : p.path)
            EXPECT_FALSE(b.blank.Left <= q.Right && q.Left <= b.blank.Right &&
                         b.blank.Top <= q.Bottom && q.Top <= b.blank.Bottom)
                << where << " " << text(q) << " holds part of " << text(b.blank);
        // An offcut by the order's rule, or one the layout kept (with the trim of the sheet's
        // edges it reaches).
        const bool listed =
            !params.strip && std::any_of(p.offcuts.begin(), p.offcuts.end(), [&](const Rect &o) {
                return o.Left >= q.Left && o.Right <= q.Right && o.Top >= q.Top &&
                       o.Bottom <= q.Bottom;
            });
        r.offcuts += listed;
        EXPECT_EQ(held.kind == PieceKind::Offcut, params.usable(q) || listed)
            << where << " " << text(q);
    }
    EXPECT_EQ(area, s.sheet.area()) << where;
    for (std::size_t i = 0; i < found.size(); ++i)
        EXPECT_EQ(found[i], 1) << where << " blank " << i << " " << text(p.path[i].blank);
    return r;
}

} // namespace

// The cuts as (piece, line), whatever their order.
std::vector<std::tuple<int, int, int, int, bool, int>> cutSet(const CutSequence &s)
{
    std::vector<std::tuple<int, int, int, int, bool, int>> set;
    for (const SawCut &c : s.cuts)
        set.emplace_back(c.piece.Left, c.piece.Top, c.piece.Right, c.piece.Bottom, c.vertical,
                         c.at);
    std::sort(set.begin(), set.end());
    return set;
}

// What the generated orders went through.
struct Tally
{
    int patterns = 0;
    int exact = 0; // the layout's own cut count
    int deepest = 0;
    int edgeCuts = 0;
};

// Replays every pattern of a run in both orders and compares the cuts with the layout's figures.
void checkRun(const CalculationRun &run, const CuttingOptions &o, const std::string &name,
              Tally &tally)
{
    const EngineParams &params = run.params();
    for (const ChosenPattern &c : run.patterns()) {
        const std::string where = name + " pattern " + std::to_string(c.number);
        const std::int32_t W = c.sheet.width + params.growX;
        const std::int32_t H = c.sheet.height + params.growY;
        const CutSequence s = cutSequence(c, params);
        ASSERT_TRUE(s.separable) << where;
        const Replay r = replay(s, c.pattern, params, W, H, where);
        ++tally.patterns;
        tally.deepest = std::max(tally.deepest, r.stages);
        tally.edgeCuts += r.edges;
        EXPECT_EQ(r.trims, params.trim > 0 ? 2 : 0) << where;

        // The other order takes the same cuts.
        const CutSequence stages = cutSequence(c, params, CutOrder::StageByStage);
        replay(stages, c.pattern, params, W, H, where + " stage by stage");
        EXPECT_EQ(cutSet(stages), cutSet(s)) << where;

        // The layout counts the cuts without the two trims, and the cut along the trimmed
        // sheet's right or top edge once for every blank that reaches it, where the saw cuts it
        // once a piece. Enlarging the largest offcut may recut the sheet after its cuts were
        // counted.
        int reaching = 0;
        for (const PlacedBlank &b : c.pattern.path)
            reaching += params.trim > 0 ? (b.blank.Right == W) + (b.blank.Top == 1) : 0;
        const int counted = r.cuts - r.sheetEdges + reaching;
        // It measures a cut on the grown sheet less the kerf allowance outside the sheet at its
        // ends, but per placement: the allowance is taken off where the placement's rectangle
        // meets the sheet's edge, whether its first cut is made or not, and its second cut is
        // measured over the whole blank. The lengths then differ by whole allowances, at most
        // two of each placement.
        const std::int64_t length = c.pattern.cutLength - c.pattern.trimLength;
        if (!o.CheckBox2) {
            EXPECT_EQ(counted, c.pattern.cuts) << where;
            if (reaching == r.sheetEdges) {
                EXPECT_LE(std::abs(length - r.length),
                          2 * params.K * std::int64_t(c.pattern.path.size()))
                    << where;
                if (params.K > 0)
                    EXPECT_EQ((length - r.length) % params.K, 0) << where;
            }
        }
        tally.exact += counted == c.pattern.cuts;
    }
}

// Whole numbers drawn at random, from lo to hi.
struct Draw
{
    explicit Draw(unsigned seed) : rng(seed) {}
    int operator()(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    std::mt19937 rng;
};

// An order drawn at random: kerf 0 or 5, trims narrower, as wide as and wider than the kerf,
// allowances, bands, a maximum cut, extra sheets and strip cutting.
TZakaz generatedOrder(Draw &pick, bool strip)
{
    TZakaz z = order(strip ? -1 : pick(900, 2800), pick(600, 2070), pick(0, 1) * 5,
                     pick(0, 2) * 5 + pick(0, 1) * 3);
    z.Strip = strip;
    z.OthodW = pick(0, 1) * 100;
    z.OthodH = z.OthodW ? 200 : 0;
    z.ListTexture = pick(0, 1);
    z.MaxRez = pick(0, 3) || strip ? 32000 : std::max(z.ListHeight, z.ListWidth) - pick(0, 300);
    z.DopuskZagot = pick(0, 2);
    z.AddB1 = pick(0, 2);
    for (int k = pick(1, 7); k > 0; --k) {
        TDetailInfo d = plainDetail(pick(80, 800), pick(60, 500), pick(1, 8), pick(0, 1));
        d.Dopusk = pick(0, 1);
        d.BLeft = pick(0, 1);
        d.BTop = pick(0, 1);
        z.Details.push_back(d);
    }
    for (int e = pick(0, 2); e > 0; --e)
        z.DopLists.push_back(TDopListInfo{pick(300, 2000), pick(300, 1500),
                                          std::int16_t(pick(1, 3)), QStringLiteral("Доп"),
                                          QStringLiteral("D")});
    return z;
}

TEST(CutSequence, GeneratedOrdersReplayToTheirBlanksWithTheLayoutsCutCount)
{
    Draw pick(20261213);
    Tally tally;
    for (int n = 0; n < 300; ++n) {
        const TZakaz z = generatedOrder(pick, pick(0, 9) == 0);
        CuttingOptions o;
        o.CheckBox1 = pick(0, 1);
        o.CheckBox2 = pick(0, 1);
        o.CBAddFirst = pick(0, 1);
        o.RadioButton2 = pick(0, 1);
        o.RadioButton1 = !o.RadioButton2;
        std::vector<OffcutBaseRow> base;
        if (pick(0, 3) == 0) {
            o.CBUseOthodBase = true;
            base.push_back(
                {7, pick(400, 1500), pick(300, 1000), pick(1, 2), QStringLiteral("Ост")});
        }
        if (checkOrder(z).refused())
            continue;
        checkRun(*calculate(z, o, base), o, "order " + std::to_string(n), tally);
    }
    EXPECT_GT(tally.patterns, 500);
    EXPECT_GT(tally.exact, tally.patterns * 99 / 100);
    EXPECT_GE(tally.deepest, 4);
    EXPECT_GT(tally.edgeCuts, 0);
}

TEST(CutSequence, PlansOfTheSearchForFewerSheetsReplayToo)
{
    Draw pick(20261214);
    Tally tally;
    for (int n = 0; n < 30; ++n) {
        const TZakaz z = generatedOrder(pick, n % 4 == 3);
        CuttingOptions o;
        o.CBOptimize = true;
        o.EOptimizeTime = 600;
        if (checkOrder(z).refused())
            continue;
        const auto run = calculate(z, o, {}, 4);
        ASSERT_TRUE(run->optimizeFigures().ran);
        checkRun(*run, o, "optimized order " + std::to_string(n), tally);
    }
    EXPECT_GT(tally.patterns, 30);
}

// A pattern laid out by hand: kerf and trim 0, a sheet 900 wide and 1000 high.
Pattern threeColumns()
{
    Pattern p;
    p.path = {{1, 1, {1, 501, 300, 1000}},
              {1, 1, {1, 1, 300, 500}},
              {1, 1, {301, 501, 600, 1000}},
              {1, 1, {601, 501, 900, 1000}}};
    return p;
}

TEST(CutSequence, StripByStripOrStageByStage)
{
    struct Expected
    {
        int stage;
        bool vertical;
        int at;
        PieceKind kinds[2];
    };
    using K = PieceKind;
    const std::vector<Expected> stripByStrip = {
        {1, true, 300, {K::Part, K::Part}},    {2, false, 500, {K::Blank, K::Blank}},
        {1, true, 600, {K::Part, K::Part}},    {2, false, 500, {K::Blank, K::Waste}},
        {2, false, 500, {K::Blank, K::Waste}},
    };
    const std::vector<Expected> stageByStage = {
        {1, true, 300, {K::Part, K::Part}},    {1, true, 600, {K::Part, K::Part}},
        {2, false, 500, {K::Blank, K::Blank}}, {2, false, 500, {K::Blank, K::Waste}},
        {2, false, 500, {K::Blank, K::Waste}},
    };
    const EngineParams params;
    for (const auto &[order, expected] : {std::pair(CutOrder::StripByStrip, stripByStrip),
                                          std::pair(CutOrder::StageByStage, stageByStage)}) {
        const CutSequence s = cutSequence(threeColumns(), params, 900, 1000, order);
        EXPECT_EQ(s.sheet, (Rect{1, 1, 900, 1000}));
        ASSERT_EQ(s.cuts.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(i);
            const SawCut &c = s.cuts[i];
            EXPECT_EQ(c.kind, CutKind::Cut);
            EXPECT_EQ(c.stage, expected[i].stage);
            EXPECT_EQ(c.vertical, expected[i].vertical);
            EXPECT_EQ(c.at, expected[i].at);
            EXPECT_EQ(c.kinds[0], expected[i].kinds[0]);
            EXPECT_EQ(c.kinds[1], expected[i].kinds[1]);
        }
        replay(s, threeColumns(), params, 900, 1000, "three columns");
    }
    // The first cut of the sheet, its line in edge coordinates and the blanks it finishes.
    const SawCut first = cutSequence(threeColumns(), params, 900, 1000).cuts[1];
    EXPECT_EQ(first.line(), (Rect{0, 500, 300, 500}));
    EXPECT_EQ(first.length(), 300);
    EXPECT_EQ(first.blanks[0], 0);
    EXPECT_EQ(first.blanks[1], 1);
}

TEST(CutSequence, ALongRunOfCutsAcrossOnePiece)
{
    // 20000 rows of one blank each, cut off one after another from the bottom.
    const int rows = 20000;
    Pattern p;
    for (int i = 0; i < rows; ++i)
        p.path.push_back({1, 4, {1, 2 * (rows - i) - 1, 10, 2 * (rows - i)}});
    const EngineParams params;
    const CutSequence s = cutSequence(p, params, 10, 2 * rows);
    ASSERT_EQ(s.cuts.size(), std::size_t(rows - 1));
    EXPECT_EQ(s.cuts.back().stage, 1);
    EXPECT_EQ(s.cuts.back().kinds[1], PieceKind::Blank);
    replay(s, p, params, 10, 2 * rows, "rows");
}

TEST(CutSequence, TrimsComeFirstAndTheUncutEdgesAreCutWhereABlankReachesThem)
{
    // A blank as large as the grown sheet, kerf 2: no trim, a trim wider than the kerf, and one
    // as wide as the kerf (it takes nothing off beyond the saw's path).
    struct Case
    {
        int trim;
        Rect sheet;
        std::vector<Rect> pieces; // what comes off, cut by cut: trim or edge strip
    };
    const std::vector<Case> cases = {
        {0, {1, 1, 604, 1004}, {}},
        {10,
         {-7, -7, 592, 992},
         {{-7, -7, 0, 992}, {1, 985, 592, 992}, {585, -7, 592, 984}, {1, -7, 584, 0}}},
        {2,
         {1, 1, 600, 1000},
         {{1, 1, 0, 1000}, {1, 1001, 600, 1000}, {601, 1, 600, 1000}, {1, 1, 600, 0}}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.trim);
        TZakaz z = order(1000, 600, 2, k.trim);
        const int grow = 2 * (2 - k.trim);
        z.Details = {plainDetail(1000 + grow - 4, 600 + grow - 4, 1)};
        const auto run = calculate(z);
        ASSERT_EQ(run->patterns().size(), 1u);
        const ChosenPattern &c = run->patterns()[0];
        const CutSequence s = cutSequence(c, run->params());
        EXPECT_EQ(s.sheet, k.sheet);
        ASSERT_EQ(s.cuts.size(), k.pieces.size());
        for (std::size_t i = 0; i < s.cuts.size(); ++i) {
            EXPECT_EQ(s.cuts[i].kind, i < 2 ? CutKind::Trim : CutKind::Cut) << i;
            EXPECT_EQ(s.cuts[i].pieces[i < 2 ? 0 : 1], k.pieces[i]) << i;
        }
        const Replay r = replay(s, c.pattern, run->params(), 600 + grow, 1000 + grow, "");
        EXPECT_EQ(r.cuts, c.pattern.cuts);
    }
}

TEST(CutSequence, TheResultFileCarriesTheSheetAndTheCutsOfEveryPattern)
{
    TZakaz z = order(1000, 800, 2, 10);
    z.OthodW = z.OthodH = 100;
    z.Details = {plainDetail(500, 300, 3), plainDetail(200, 700, 1)};
    JobSettings settings;
    settings.run.threads = 1;
    CalculationJob job(z, CuttingOptions{}, settings);
    job.calculate();
    ASSERT_EQ(job.result().end, JobEnd::Complete);
    const QJsonArray patterns = resultJson(job).value(QStringLiteral("patterns")).toArray();
    const CalculationRun &run = *job.calculation();
    ASSERT_EQ(std::size_t(patterns.size()), run.patterns().size());
    auto rectOf = [](const QJsonValue &v) {
        const QJsonArray a = v.toArray();
        return a.size() == 4 ? Rect{a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt()}
                             : Rect{-1, -1, -1, -1};
    };
    for (qsizetype i = 0; i < patterns.size(); ++i) {
        SCOPED_TRACE(i);
        const QJsonObject p = patterns[i].toObject();
        const ChosenPattern &chosen = run.patterns()[std::size_t(i)];
        const CutSequence s = cutSequence(chosen, run.params());
        // The keys the file had keep their values.
        EXPECT_EQ(p.value(QStringLiteral("cuts")).toInt(), chosen.pattern.cuts);
        EXPECT_EQ(p.value(QStringLiteral("blanks")).toArray().size(),
                  qsizetype(chosen.pattern.path.size()));
        EXPECT_EQ(rectOf(p.value(QStringLiteral("sheet_rect"))), s.sheet);
        const QJsonArray cuts = p.value(QStringLiteral("cut_sequence")).toArray();
        ASSERT_EQ(std::size_t(cuts.size()), s.cuts.size());
        ASSERT_FALSE(cuts.isEmpty());
        EXPECT_EQ(cuts[0].toObject().value(QStringLiteral("kind")).toString(),
                  QStringLiteral("trim"));
        const QJsonArray blanks = p.value(QStringLiteral("blanks")).toArray();
        for (qsizetype k = 0; k < cuts.size(); ++k) {
            const QJsonObject c = cuts[k].toObject();
            const SawCut &expected = s.cuts[std::size_t(k)];
            EXPECT_EQ(c.value(QStringLiteral("n")).toInt(), expected.number);
            EXPECT_EQ(c.value(QStringLiteral("stage")).toInt(), expected.stage);
            EXPECT_EQ(rectOf(c.value(QStringLiteral("piece"))), expected.piece);
            EXPECT_EQ(rectOf(c.value(QStringLiteral("line"))), expected.line());
            const QJsonArray pieces = c.value(QStringLiteral("pieces")).toArray();
            const QJsonArray kinds = c.value(QStringLiteral("pieces_kind")).toArray();
            const QJsonArray finished = c.value(QStringLiteral("pieces_blank")).toArray();
            ASSERT_EQ(pieces.size(), 2);
            for (int side = 0; side < 2; ++side) {
                EXPECT_EQ(rectOf(pieces[side]), expected.pieces[side]);
                // A finished blank names its entry of "blanks".
                const bool blank = kinds[side].toString() == QStringLiteral("blank");
                EXPECT_EQ(blank, expected.kinds[side] == PieceKind::Blank);
                EXPECT_EQ(finished[side].isNull(), !blank);
                if (blank)
                    EXPECT_EQ(rectOf(blanks[finished[side].toInt()].toObject().value(
                                  QStringLiteral("rect"))),
                              expected.pieces[side]);
            }
        }
    }
}

TEST(CutSequence, CuttingListGivesFenceDistancesAndRealSizes)
{
    // A blank as large as the sheet, kerf 2, trim 10 per side: 6 mm come off beyond the saw's
    // path at every edge, and the detail keeps its size.
    TZakaz z = order(1000, 600, 2, 10);
    z.Details = {plainDetail(980, 580, 1)};
    const auto run = calculate(z);
    ASSERT_EQ(run->patterns().size(), 1u);
    const QStringList expected = {
        QStringLiteral("Лист;Рез;Вид;Ступень;Направление;От упора, мм;Отрезается, мм;"
                       "Что отрезается;Остается, мм;Что остается;Детали"),
        QStringLiteral("1;1;торцовка;1;вдоль;6;1000x6;отход;1000x590;распиливается дальше;"),
        QStringLiteral("1;2;торцовка;1;поперек;6;6x590;отход;990x590;распиливается дальше;"),
        QStringLiteral("1;3;рез;1;вдоль;580;990x580;распиливается дальше;990x6;отход;"),
        QStringLiteral("1;4;рез;2;поперек;980;980x580;деталь;6x580;отход;1"),
        QString()};
    EXPECT_EQ(QString::fromUtf8(cutListCsv(cutList(*run))).split(QStringLiteral("\r\n")), expected);

    // Without a trim the sheet's edges are the blanks' own; a blank finished by a cut names its
    // detail number, on either side.
    TZakaz two = order(1000, 600, 2);
    two.Details = {plainDetail(1000, 296, 1), plainDetail(1000, 300, 1)};
    const auto halves = calculate(two);
    const std::vector<CutListRow> rows = cutList(*halves);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].along);
    EXPECT_EQ(rows[0].fence, rows[0].pieces[0].width);
    EXPECT_EQ(rows[0].pieces[0].height + rows[0].pieces[1].height, 2 * 1000);
    EXPECT_EQ(rows[0].pieces[0].width + rows[0].pieces[1].width, 296 + 300);
    EXPECT_EQ(rows[0].details.size(), 2u);
}

TEST(CutSequence, TheCommandLineWritesTheCuttingListOfACompleteRun)
{
    const QString folder = vedolan::test::freshFolder(QStringLiteral("cutlist"));
    const QString orderFile = vedolan::test::writeFile(
        folder, "order.json",
        R"({"ListHeight": 1000, "ListWidth": 600, "ListDopusk": 2, "DopuskList": 10,
            "MaxRez": 32000, "ComplNum": 1,
            "Details": [{"Height": 980, "Width": 580, "Number": 1}]})");
    const QString list = folder + QStringLiteral("/резы.csv");
    const vedolan::test::CliRun run = vedolan::test::cli(
        {QStringLiteral("calc"), orderFile, QStringLiteral("--json"),
         folder + QStringLiteral("/result.json"), QStringLiteral("--cut-list"), list});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    QFile f(list);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[4],
              QStringLiteral("1;4;рез;2;поперек;980;980x580;деталь;6x580;отход;1\r").toUtf8());

    // A list that cannot be written fails the command and names the file.
    const QString bad = folder + QStringLiteral("/нет/резы.csv");
    const vedolan::test::CliRun failed = vedolan::test::cli(
        {QStringLiteral("calc"), orderFile, QStringLiteral("--json"),
         folder + QStringLiteral("/result.json"), QStringLiteral("--cut-list"), bad});
    EXPECT_EQ(failed.code, 1);
    EXPECT_TRUE(failed.err.contains(bad)) << failed.err.toStdString();
}

// The cut order of the command line (or of the order file's method) orders the cuts of the result
// file and of the cutting list: stage by stage, no cut of a later stage comes before one of an
// earlier; strip by strip is the default and changes nothing. With --cut-list-pages the map folder
// has the list pages after their maps.
TEST(CutSequence, TheCommandLineTakesTheCutOrderAndWritesTheListPages)
{
    const QString folder = vedolan::test::freshFolder(QStringLiteral("cutorder"));
    const QString orderFile = vedolan::test::writeFile(
        folder, "order.json",
        R"({"ListHeight": 2800, "ListWidth": 2070, "ListDopusk": 2, "DopuskList": 10,
            "MaxRez": 32000, "ComplNum": 1,
            "Details": [{"Height": 720, "Width": 560, "Number": 4},
                        {"Height": 1200, "Width": 300, "Number": 3}]})");
    const auto calc = [&](const QString &name, const QStringList &extra) {
        const vedolan::test::CliRun run = vedolan::test::cli(
            QStringList{QStringLiteral("calc"), orderFile, QStringLiteral("--json"),
                        folder + QLatin1Char('/') + name + QStringLiteral(".json"),
                        QStringLiteral("--cut-list"),
                        folder + QLatin1Char('/') + name + QStringLiteral(".csv")} +
            extra);
        EXPECT_EQ(run.code, 0) << run.err.toStdString();
        QFile json(folder + QLatin1Char('/') + name + QStringLiteral(".json"));
        QFile csv(folder + QLatin1Char('/') + name + QStringLiteral(".csv"));
        EXPECT_TRUE(json.open(QIODevice::ReadOnly) && csv.open(QIODevice::ReadOnly));
        return std::pair(json.readAll(), csv.readAll());
    };
    const auto plain = calc(QStringLiteral("plain"), {});
    EXPECT_EQ(
        calc(QStringLiteral("strips"), {QStringLiteral("--cut-order"), QStringLiteral("strips")}),
        plain);
    const auto stages =
        calc(QStringLiteral("stages"), {QStringLiteral("--cut-order"), QStringLiteral("stages")});
    EXPECT_NE(stages.first, plain.first);
    EXPECT_NE(stages.second, plain.second);
    const QJsonArray cuts = QJsonDocument::fromJson(stages.first)
                                .object()
                                .value(QStringLiteral("patterns"))
                                .toArray()[0]
                                .toObject()
                                .value(QStringLiteral("cut_sequence"))
                                .toArray();
    ASSERT_GT(cuts.size(), 3);
    for (qsizetype k = 1; k < cuts.size(); ++k)
        EXPECT_LE(cuts[k - 1].toObject().value(QStringLiteral("stage")).toInt(),
                  cuts[k].toObject().value(QStringLiteral("stage")).toInt())
            << k;

    // The same order from the method of an order file.
    QFile source(orderFile);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QJsonObject order = QJsonDocument::fromJson(source.readAll()).object();
    order.insert(QStringLiteral("method"),
                 QJsonObject{{QStringLiteral("cut_order"), QStringLiteral("stages")}});
    const QString methodFile =
        vedolan::test::writeFile(folder, "method-order.json", QJsonDocument(order).toJson());
    const vedolan::test::CliRun byFile =
        vedolan::test::cli({QStringLiteral("calc"), methodFile, QStringLiteral("--cut-list"),
                            folder + QStringLiteral("/file.csv")});
    ASSERT_EQ(byFile.code, 0) << byFile.err.toStdString();
    QFile fileList(folder + QStringLiteral("/file.csv"));
    ASSERT_TRUE(fileList.open(QIODevice::ReadOnly));
    EXPECT_EQ(fileList.readAll(), stages.second);

    for (const bool pages : {false, true}) {
        const QString maps =
            folder + (pages ? QStringLiteral("/with") : QStringLiteral("/without"));
        QStringList args = {QStringLiteral("calc"),         orderFile,
                            QStringLiteral("--maps"),       maps,
                            QStringLiteral("--format"),     QStringLiteral("png"),
                            QStringLiteral("--cut-numbers")};
        if (pages)
            args.append(QStringLiteral("--cut-list-pages"));
        const vedolan::test::CliRun run = vedolan::test::cli(args);
        ASSERT_EQ(run.code, 0) << run.err.toStdString();
        QStringList files = QDir(maps).entryList({QStringLiteral("*.png")}, QDir::Files);
        // One pattern and one summary page; the list page between them.
        EXPECT_EQ(files.size(), pages ? 3 : 2);
        if (pages)
            EXPECT_EQ(QImage(maps + QStringLiteral("/noname_2.png")).size(), QSize(900, 1300));
    }
}

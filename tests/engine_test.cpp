// The cutting engine on small orders drawn in the tests, and properties that every result must
// have on generated orders.
#include "core/zakaz.h"
#include "engine/calculationrun.h"
#include "engine/checks.h"
#include "engine/lowerbound.h"
#include "engine/sheetcountsearch.h"
#include "engine/sheetsearch.h"
#include "testsupport.h"

#include <malloc.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <new>
#include <random>
#include <stdexcept>

#include <gtest/gtest.h>

using namespace vedolan;
using vedolan::test::plainDetail;

// What the test program holds through operator new, so that what a run holds can be compared with
// its memory budget.
namespace heap {
std::atomic<std::int64_t> live{0};
std::atomic<std::int64_t> peak{0};
} // namespace heap

void *operator new(std::size_t size)
{
    void *p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    const std::int64_t now = heap::live += std::int64_t(malloc_usable_size(p));
    std::int64_t peak = heap::peak.load();
    while (now > peak && !heap::peak.compare_exchange_weak(peak, now)) {
    }
    return p;
}

void operator delete(void *p) noexcept
{
    if (p) {
        heap::live -= std::int64_t(malloc_usable_size(p));
        std::free(p);
    }
}

void operator delete(void *p, std::size_t) noexcept
{
    operator delete(p);
}

// Every other form goes through the two above, so that nothing allocated by one allocator is
// given back to another (the standard library's stable sort asks for its buffer without throwing).
void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    try {
        return operator new(size);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

void *operator new[](std::size_t size)
{
    return operator new(size);
}

void *operator new[](std::size_t size, const std::nothrow_t &tag) noexcept
{
    return operator new(size, tag);
}

void operator delete(void *p, const std::nothrow_t &) noexcept
{
    operator delete(p);
}

void operator delete[](void *p) noexcept
{
    operator delete(p);
}

void operator delete[](void *p, std::size_t) noexcept
{
    operator delete(p);
}

void operator delete[](void *p, const std::nothrow_t &) noexcept
{
    operator delete(p);
}

namespace {

// Run limits with the given threads, memory budget (0: the default) and node budget.
RunSettings runLimits(int threads, std::int64_t memoryBudget = 0,
                      std::int64_t nodeBudget = 5'000'000)
{
    RunSettings settings;
    settings.threads = threads;
    settings.memoryBudget = memoryBudget;
    settings.nodeBudget = nodeBudget;
    return settings;
}

TZakaz order(int height, int width, int kerf = 0, int trim = 0)
{
    TZakaz z;
    z.ListHeight = height;
    z.ListWidth = width;
    z.ListDopusk = kerf;
    z.DopuskList = trim;
    z.MaxRez = 32000;
    z.ListTexture = 0;
    z.ComplNum = 1;
    z.Date = QDate(2025, 1, 1);
    return z;
}

struct Calc
{
    TZakaz z;
    CuttingOptions options;
    std::unique_ptr<CalculationRun> run;
    CuttingReport report;

    explicit Calc(TZakaz o, CuttingOptions opt = {}, int threads = 1,
                  std::vector<OffcutBaseRow> base = {})
        : z(std::move(o)), options(opt)
    {
        const OrderCheck check = checkOrder(z);
        RunSettings settings;
        settings.threads = threads;
        run = std::make_unique<CalculationRun>(z, options, check.total, std::move(base), settings);
        run->run(report);
    }
    const Pattern &pattern(std::size_t i = 0) const { return run->patterns().at(i).pattern; }
};

bool overlap(const Rect &a, const Rect &b)
{
    return a.Left <= b.Right && b.Left <= a.Right && a.Top <= b.Bottom && b.Top <= a.Bottom;
}

// True when the blanks can be separated by full cuts across the rectangle, again and again.
bool guillotine(const Rect &area, const std::vector<Rect> &blanks)
{
    if (blanks.size() <= 1)
        return true;
    for (int vertical = 0; vertical < 2; ++vertical) {
        for (const Rect &b : blanks) {
            const std::int32_t cut = vertical ? b.Right : b.Bottom; // a cut just after this blank
            std::vector<Rect> first, second;
            bool crosses = false;
            for (const Rect &c : blanks) {
                const std::int32_t lo = vertical ? c.Left : c.Top;
                const std::int32_t hi = vertical ? c.Right : c.Bottom;
                if (hi <= cut)
                    first.push_back(c);
                else if (lo > cut)
                    second.push_back(c);
                else
                    crosses = true;
            }
            if (crosses || first.empty() || second.empty())
                continue;
            Rect a = area, s = area;
            if (vertical) {
                a.Right = cut;
                s.Left = cut + 1;
            } else {
                a.Bottom = cut;
                s.Top = cut + 1;
            }
            return guillotine(a, first) && guillotine(s, second);
        }
    }
    return false;
}

// The blanks of a pattern lie on the sheet, apart, and come apart by guillotine cuts.
void expectSoundLayout(const Pattern &p, const Rect &area, int n)
{
    std::vector<Rect> blanks;
    for (const PlacedBlank &b : p.path) {
        const Rect &r = b.blank;
        EXPECT_TRUE(r.Left >= 1 && r.Top >= 1 && r.Right <= area.Right && r.Bottom <= area.Bottom)
            << n;
        for (const Rect &other : blanks)
            EXPECT_FALSE(overlap(r, other)) << n;
        blanks.push_back(r);
    }
    EXPECT_TRUE(guillotine(area, blanks)) << n;
}

} // namespace

TEST(StripEvaluation, SquareAndLockedBlanksAreNeverTurned)
{
    TZakaz z = order(1000, 1000);
    EngineParams p = EngineParams::from(z, CuttingOptions{});
    std::vector<DetailKind> kinds(2);
    kinds[0] = {1, 0, 300, 300, true, 3, 3}; // square
    kinds[1] = {2, 1, 400, 200, true, 2, 2}; // textured
    SheetSearch s(p, kinds, nullptr, nullptr);
    EXPECT_GT(s.evaluate({1, 1, 1000, 1000}, 0, 0), 0.0);
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_FALSE(s.admissible(k, 2));
        EXPECT_FALSE(s.admissible(k, 3));
    }
}

TEST(StripEvaluation, PoorColumnsLeaveTheRectangleEmptyButPoorRowsDoNot)
{
    // The maximum cut lets only columns into the wide rectangle and only rows into the tall one.
    TZakaz z = order(1000, 1000);
    z.MaxRez = 600;
    EngineParams p = EngineParams::from(z, CuttingOptions{});
    std::vector<DetailKind> kinds{{1, 0, 100, 70, true, 1, 1}};
    SheetSearch s(p, kinds, nullptr, nullptr);
    EXPECT_EQ(s.evaluate({1, 1, 1000, 600}, 0, 0), 0.0); // one blank in a 600 column: 17 %
    EXPECT_DOUBLE_EQ(s.evaluate({1, 1, 400, 1000}, 0, 0),
                     70.0 / 400); // one blank in a 400 row: kept
    EXPECT_TRUE(s.admissible(0, 4));
}

TEST(StripEvaluation, ExactSpansAndInterchangeableKinds)
{
    TZakaz z = order(2000, 2000);
    EngineParams p = EngineParams::from(z, CuttingOptions{});
    {
        // As wide as the rectangle: a row; as wide and as high: variant 1.
        std::vector<DetailKind> kinds{{1, 0, 300, 500, true, 5, 5}};
        SheetSearch s(p, kinds, nullptr, nullptr);
        s.evaluate({1, 1, 500, 1000}, 0, 0);
        EXPECT_TRUE(s.admissible(0, 4));
        EXPECT_FALSE(s.admissible(0, 1));
        s.evaluate({1, 1, 500, 300}, 0, 0);
        EXPECT_TRUE(s.admissible(0, 1));
        EXPECT_FALSE(s.admissible(0, 4));
    }
    {
        // Equal blanks: only the kind with fewer pieces left is tried; on a tie the earlier one.
        std::vector<DetailKind> kinds{{1, 0, 300, 200, true, 5, 5}, {2, 1, 300, 200, true, 3, 3}};
        SheetSearch s(p, kinds, nullptr, nullptr);
        s.evaluate({1, 1, 200, 900}, 0, 0);
        EXPECT_FALSE(s.admissible(0, 1) || s.admissible(0, 4));
        EXPECT_TRUE(s.admissible(1, 4));
        kinds[1].remaining = 5;
        s.evaluate({1, 1, 200, 900}, 0, 0);
        EXPECT_TRUE(s.admissible(0, 4));
        EXPECT_FALSE(s.admissible(1, 1) || s.admissible(1, 4));
    }
}

TEST(SheetLayout, BlankAsLargeAsTheSheetCountsCutsOnlyWhenTrimmed)
{
    for (const int trim : {0, 10}) {
        TZakaz z = order(1000, 600, 2, trim);
        const int grow = 2 * (2 - trim);
        z.Details = {plainDetail(1000 + grow - 4, 600 + grow - 4, 1)};
        Calc c(z);
        ASSERT_TRUE(c.run->complete()) << trim;
        const Pattern &p = c.pattern();
        ASSERT_EQ(p.path.size(), 1u);
        EXPECT_EQ(p.path[0].blank, (Rect{1, 1, 600 + grow, 1000 + grow}));
        EXPECT_EQ(p.cuts, trim ? 2 : 0);
        if (trim) {
            EXPECT_EQ(p.trimLength, 1600);
            // Both cuts are counted, the first loses the kerf at its two ends, the base corner adds
            // 1600.
            EXPECT_EQ(p.cutLength, 1600 + (1000 + grow) + (600 + grow) - 2 * 2);
        } else {
            EXPECT_EQ(p.trimLength, 0);
            EXPECT_EQ(p.cutLength,
                      -2 * 2); // the kerf is taken off where the rectangle meets the sheet edge
        }
    }
}

TEST(SheetLayout, RepetitionsAreLimitedByTheKindTotals)
{
    TZakaz z = order(1000, 1000);
    z.Details = {plainDetail(500, 1000, 7)};
    z.DopLists = {TDopListInfo{1500, 1000, 10, QStringLiteral("L"), QStringLiteral("L")}};
    Calc c(z);
    ASSERT_TRUE(c.run->complete());
    const auto &patterns = c.run->patterns();
    ASSERT_GE(patterns.size(), 2u);
    EXPECT_EQ(patterns[0].candidate, 1);           // the extra sheet holds 3 of them
    EXPECT_EQ(patterns[0].pattern.repetitions, 2); // 7 / 3
    EXPECT_EQ(patterns[0].pattern.straight[0] + patterns[0].pattern.rotated[0], 6u);
}

TEST(Driver, EqualFillRatiosKeepTheEarlierCandidate)
{
    TZakaz z = order(1000, 500);
    z.Details = {plainDetail(1000, 500, 2)};
    z.DopLists = {TDopListInfo{1000, 500, 1, QStringLiteral("Доп"), QStringLiteral("Д1")}};
    Calc c(z);
    ASSERT_TRUE(c.run->complete());
    ASSERT_EQ(c.run->patterns().size(), 2u);
    EXPECT_EQ(c.run->patterns()[0].candidate, 1);
    EXPECT_EQ(c.run->patterns()[0].sheet.source, -1);
    EXPECT_EQ(c.run->patterns()[1].sheet.source, 0);
}

TEST(Driver, PriorityForExtraSheetsFallsBackToTheStandardSheet)
{
    TZakaz z = order(2000, 1000);
    z.Details = {plainDetail(900, 400, 2)};
    z.DopLists = {TDopListInfo{300, 300, 5, QStringLiteral("Мал"), QStringLiteral("M")}};
    CuttingOptions o;
    o.CBAddFirst = true;
    Calc c(z, o);
    ASSERT_TRUE(c.run->complete());
    ASSERT_EQ(c.run->patterns().size(), 1u);
    EXPECT_EQ(c.run->patterns()[0].sheet.source, 0);

    // With room on the extra sheet it is used first even if the standard sheet fills better.
    TZakaz y = order(2000, 1000);
    y.Details = {plainDetail(900, 400, 2)};
    y.DopLists = {TDopListInfo{3000, 3000, 1, QStringLiteral("Бол"), QStringLiteral("B")}};
    Calc d(y, o);
    EXPECT_EQ(d.run->patterns()[0].sheet.source, -1);
}

TEST(Driver, StripCuttingOffersPiecesAcrossTheStrip)
{
    TZakaz z = order(-1, 1000);
    z.Strip = true;
    z.Details = {plainDetail(300, 1000, 3)};
    Calc c(z);
    ASSERT_TRUE(c.run->complete());
    ASSERT_EQ(c.run->patterns().size(), 1u);
    EXPECT_EQ(c.run->patterns()[0].sheet.source, -2);
    // Pieces of one, two and three blank lengths fill equally well: the first is cut three times.
    EXPECT_EQ(c.run->patterns()[0].sheet.height, 300);
    EXPECT_EQ(c.run->patterns()[0].pattern.repetitions, 3);
    EXPECT_EQ(c.run->totals().stripLength, 900);
}

TEST(Driver, CancelAndOverflowEndTheRunWithoutResults)
{
    // Detail numbers are 16-bit: an order with more details cannot be numbered.
    TZakaz many = order(1000, 1000);
    many.Details.assign(65536, plainDetail(100, 100, 1));
    CalculationRun tooMany(many, CuttingOptions{}, 65536, {}, runLimits(1));
    CuttingReport none;
    EXPECT_FALSE(tooMany.run(none));
    EXPECT_EQ(tooMany.stop(), RunStop::Overflow);

    TZakaz z = order(1000, 1000);
    z.Details = {plainDetail(100, 100, 5)};
    TZakaz copy = z;
    CalculationRun run(copy, CuttingOptions{}, 5, {}, runLimits(1));
    run.cancel();
    CuttingReport report;
    EXPECT_FALSE(run.run(report));
    EXPECT_EQ(run.stop(), RunStop::Cancelled);
    EXPECT_TRUE(run.patterns().empty());
    EXPECT_TRUE(report.lines().isEmpty());

    TZakaz big = order(1000, 1000);
    big.ComplNum = 3;
    big.Details = {plainDetail(10, 10, 30000)};
    CalculationRun overflow(big, CuttingOptions{}, 30000, {}, runLimits(1));
    EXPECT_FALSE(overflow.run(report));
    EXPECT_EQ(overflow.stop(), RunStop::Overflow);
    EXPECT_EQ(overflow.stopMessage(),
              QStringLiteral("Переполнение массива данных.\rУпростите заказ"));
}

TEST(Driver, MemoryBudgetEndsTheRunCleanly)
{
    TZakaz z = order(2800, 2070, 2, 10);
    for (int i = 0; i < 12; ++i)
        z.Details.push_back(plainDetail(50 + 17 * i, 40 + 11 * i, 20));
    RunSettings s = runLimits(1, 64 * 1024);
    CalculationRun run(z, CuttingOptions{}, 240, {}, s);
    CuttingReport report;
    EXPECT_FALSE(run.run(report));
    EXPECT_EQ(run.stop(), RunStop::OutOfMemory);
    EXPECT_EQ(run.stopMessage(), QStringLiteral("Недостаточно системной памяти"));
}

TEST(Driver, MemoryBudgetCountsWhatTheRunHolds)
{
    // Many kinds make every node, every pattern and every list of the search large. Whatever the
    // budget, what the run holds stays within it: a small one stops the run for memory, a large
    // one lets it finish (the patterns it keeps are counted as well as the search trees).
    TZakaz z = order(2800, 2070, 2, 10);
    std::mt19937 rng(11);
    for (int i = 0; i < 2000; ++i)
        z.Details.push_back(plainDetail(400 + int(rng() % 500), 300 + int(rng() % 400), 1));
    for (const int mb : {1, 2, 17}) {
        const std::int64_t budget = std::int64_t(mb) << 20;
        TZakaz copy = z;
        const std::int64_t before = heap::live.load();
        heap::peak.store(before);
        std::int64_t counted = 0;
        {
            CalculationRun run(copy, CuttingOptions{}, 2000, {}, runLimits(1, budget, 512));
            CuttingReport report;
            run.run(report);
            if (mb < 17)
                EXPECT_EQ(run.stop(), RunStop::OutOfMemory) << mb;
            else
                EXPECT_TRUE(run.complete());
            counted = run.peakPoolBytes();
        }
        EXPECT_LE(counted, budget);
        EXPECT_LE(heap::peak.load() - before, budget) << mb << " MB, counted " << counted;
    }
}

TEST(Driver, AWorkerThatFailsEndsTheRunWithAnInternalError)
{
    TZakaz z = order(2800, 2070);
    z.Details = {plainDetail(700, 400, 6), plainDetail(500, 300, 4)};
    for (int i = 0; i < 4; ++i)
        z.DopLists.push_back(TDopListInfo{std::int32_t(1000 + 100 * i), 800, 2,
                                          QStringLiteral("Доп"), QStringLiteral("D")});
    struct Case
    {
        int threads;
        std::function<void(int)> fault;
        const char *text;
    };
    const std::vector<Case> cases = {
        {1,
         [](int c) {
             if (c == 2)
                 throw std::runtime_error("сбой листа");
         },
         "сбой листа"},
        {3,
         [](int c) {
             if (c == 3)
                 throw std::logic_error("сбой листа");
         },
         "сбой листа"},
        {3,
         [](int c) {
             if (c == 1)
                 throw 42;
         },
         "неизвестное исключение"},
    };
    struct Messages : RunObserver
    {
        QStringList shown;
        void message(const QString &text, const QString &) override { shown.append(text); }
    };
    for (const Case &c : cases) {
        TZakaz copy = z;
        RunSettings s = runLimits(c.threads);
        s.beforeSheet = c.fault;
        CalculationRun run(copy, CuttingOptions{}, 10, {}, s);
        CuttingReport report;
        Messages observer;
        EXPECT_FALSE(run.run(report, &observer));
        EXPECT_EQ(run.stop(), RunStop::InternalError);
        EXPECT_TRUE(run.stopMessage().startsWith(QStringLiteral("Внутренняя ошибка расчета: ")));
        EXPECT_TRUE(run.stopMessage().contains(QString::fromUtf8(c.text)))
            << run.stopMessage().toStdString();
        EXPECT_EQ(observer.shown, QStringList{run.stopMessage()});
        EXPECT_TRUE(run.patterns().empty());
    }

    // An observer that throws on the run's own thread ends the run the same way.
    struct Throwing : Messages
    {
        void patternChosen(const ChosenPattern &) override
        {
            throw std::runtime_error("сбой карты");
        }
    } throwing;
    TZakaz copy = z;
    CalculationRun run(copy, CuttingOptions{}, 10, {}, runLimits(1));
    CuttingReport report;
    EXPECT_FALSE(run.run(report, &throwing));
    EXPECT_EQ(run.stop(), RunStop::InternalError);
    EXPECT_EQ(throwing.shown,
              QStringList{CalculationRun::internalErrorMessage(QStringLiteral("сбой карты"))});
}

TEST(Driver, ProgressCarriesCountsBeyondAnInt)
{
    // 40,000 kinds of 32,767 pieces in two sets: 2.6e9 pieces.
    TZakaz z = order(2800, 2070);
    z.ComplNum = 2;
    z.Details.assign(40000, plainDetail(100, 100, 32767));
    CalculationRun run(z, CuttingOptions{}, 1, {}, runLimits(1));
    struct Progress : RunObserver
    {
        CalculationRun *run = nullptr;
        std::int64_t total = 0;
        void progress(int, std::int64_t, std::int64_t t, int, int) override
        {
            total = t;
            run->cancel();
        }
    } observer;
    observer.run = &run;
    CuttingReport report;
    EXPECT_FALSE(run.run(report, &observer));
    EXPECT_EQ(observer.total, 40000LL * 32767 * 2);
    EXPECT_EQ(run.stop(), RunStop::Cancelled);
}

TEST(Checks, RefusalsAndTheTextureQuestion)
{
    TZakaz z = order(610, 2000, 2, 10);
    z.DopuskZagot = 2;
    z.MaxRez = 3000;
    z.Details = {plainDetail(600, 400, 1)};
    EXPECT_FALSE(checkOrder(z).refused()); // fits turned
    z.ListTexture = 1;
    z.Details[0].Texture = 1;
    OrderCheck c = checkOrder(z);
    EXPECT_EQ(c.refusal, OrderCheck::Refusal::Sheet);
    EXPECT_EQ(c.detail, 1);
    EXPECT_EQ(c.message,
              QStringLiteral("Деталь 600x400 с учетом допуска на сторону заготовки 2мм больше "
                             "используемого листа.\rПостроение карты невозможно."));
    z.Details[0].DontUse = true; // a detail left out stops nothing
    c = checkOrder(z);
    EXPECT_EQ(c.refusal, OrderCheck::Refusal::NoDetails);

    TZakaz t = order(2800, 2070);
    t.MaxRez = 3000;
    t.Details = {plainDetail(500, 400, 2, true), plainDetail(300, 200, 1, true)};
    c = checkOrder(t);
    EXPECT_FALSE(c.refused());
    EXPECT_TRUE(c.textureQuestion);
    EXPECT_EQ(c.total, 3);
    t.MaxRez = 2000;
    EXPECT_EQ(checkOrder(t).refusal, OrderCheck::Refusal::MaxRezSheet);
    t.MaxRez = 2500; // below one side only
    EXPECT_FALSE(checkOrder(t).refused());
    t.MaxRez = 450;
    EXPECT_EQ(checkOrder(t).refusal, OrderCheck::Refusal::MaxRez);

    // More pieces than an int counts: the total stops at the largest int.
    t.MaxRez = 3000;
    t.Details.assign(70000, plainDetail(500, 400, 32767));
    EXPECT_EQ(checkOrder(t).total, INT_MAX);
}

TEST(EngineProperties, GeneratedOrdersGiveSoundLayoutsAndTheSameResultOnAnyThreadCount)
{
    std::mt19937 rng(20261212);
    int checked = 0;
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int n = 0; n < 300; ++n) {
        TZakaz z = order(pick(900, 2800), pick(600, 2070), pick(0, 3), pick(0, 10));
        z.OthodW = pick(0, 1) * 100;
        z.OthodH = z.OthodW ? 200 : 0;
        z.ListTexture = pick(0, 1);
        const int kinds = pick(1, 6);
        for (int k = 0; k < kinds; ++k)
            z.Details.push_back(plainDetail(pick(100, 800), pick(60, 500), pick(1, 8), pick(0, 1)));
        // Extra sheets give a pass several candidates, which the threads share out.
        for (int e = pick(0, 3); e > 0; --e)
            z.DopLists.push_back(TDopListInfo{pick(300, 2000), pick(300, 1500),
                                              std::int16_t(pick(1, 3)), QStringLiteral("Доп"),
                                              QStringLiteral("D")});
        if (pick(0, 9) == 0) {
            z.Strip = true;
            z.ListHeight = -1;
        }
        CuttingOptions o;
        o.CheckBox1 = pick(0, 1);
        o.CheckBox2 = pick(0, 1);
        o.CBAddFirst = pick(0, 1);
        if (checkOrder(z).refused())
            continue;
        Calc one(z, o, 1);
        Calc many(z, o, 3);
        ++checked;
        ASSERT_TRUE(one.run->complete()) << n;
        ASSERT_EQ(one.run->patterns().size(), many.run->patterns().size()) << n;

        std::vector<std::int64_t> placed(z.Details.size(), 0);
        RunTotals sum;
        for (std::size_t i = 0; i < one.run->patterns().size(); ++i) {
            const ChosenPattern &c = one.run->patterns()[i];
            const Pattern &p = c.pattern;
            const Pattern &q = many.run->patterns()[i].pattern;
            EXPECT_EQ(c.candidate, many.run->patterns()[i].candidate);
            EXPECT_EQ(p.fillRatio, q.fillRatio);
            EXPECT_EQ(p.cutLength, q.cutLength);
            ASSERT_EQ(p.path.size(), q.path.size());
            const SheetCandidate &sheet = one.run->candidates()[std::size_t(c.candidate - 1)];
            const Rect area{1, 1, sheet.width, sheet.height};
            for (std::size_t b = 0; b < p.path.size(); ++b)
                EXPECT_EQ(p.path[b].blank, q.path[b].blank);
            expectSoundLayout(p, area, n);
            for (std::size_t k = 0; k < one.run->kinds().size(); ++k)
                placed[std::size_t(one.run->kinds()[k].detailIndex)] +=
                    p.straight[k] + p.rotated[k];
            sum.detailArea += p.detailArea * p.repetitions;
            sum.cutLength += std::int64_t(p.cutLength) * p.repetitions;
            sum.sheets += p.repetitions;
        }
        for (std::size_t d = 0; d < z.Details.size(); ++d)
            EXPECT_EQ(placed[d], z.Details[d].Number) << n;
        EXPECT_EQ(sum.detailArea, one.run->totals().detailArea);
        EXPECT_EQ(sum.cutLength, one.run->totals().cutLength);
        EXPECT_EQ(sum.sheets, one.run->totals().sheets);
        EXPECT_EQ(one.report.lines(), many.report.lines());
    }
    EXPECT_GT(checked, 250);
}

TEST(SheetLayout, LargestOffcutBecomesTheFullWidthStripAndTheSheetIsCutThereFirst)
{
    // A column one millimetre narrower than the sheet (rows are ruled out by the maximum cut) with
    // a usable area above it, and a kind that fits nowhere, so the layout still has pieces to
    // place:
    //
    //   +----------------------+-+      the merged offcut (999 x 600) is smaller than the strip
    //   |         strip        | |      above every blank (1000 x 600), which takes its place;
    //   +----------------------+-+      the first cut of the sheet becomes the horizontal cut
    //   |        blank 1       | |      at the top of the blank.
    //   +----------------------+-+
    TZakaz z = order(900, 1000);
    z.MaxRez = 950;
    z.OthodW = z.OthodH = 100;
    CuttingOptions o;
    o.CheckBox2 = true;
    EngineParams p = EngineParams::from(z, o);
    std::vector<DetailKind> kinds(2);
    kinds[0] = {1, 0, 300, 999, true, 1, 1, 300, 999, 0, 0};
    kinds[1] = {2, 1, 2000, 2000, true, 1, 1, 2000, 2000, 0, 0};
    SheetSearch s(p, kinds, nullptr, nullptr);
    Pattern pattern;
    ASSERT_TRUE(s.layOutSheet(1000, 900, 1, pattern));
    ASSERT_EQ(pattern.path.size(), 1u);
    EXPECT_EQ(pattern.path[0].blank, (Rect{1, 601, 999, 900}));
    EXPECT_EQ(pattern.path[0].variant, 4);
    EXPECT_EQ(pattern.straight[0], 1u);
    EXPECT_EQ(pattern.cuts, 2);
    EXPECT_EQ(pattern.cutLength, 1000 - 600 + 1000); // the cut at the strip, then the column cut
    ASSERT_EQ(pattern.offcuts.size(), 1u);
    EXPECT_EQ(pattern.offcuts[0], (Rect{1, 1, 1000, 600}));

    // Without the option the offcut stays as the column left it.
    o.CheckBox2 = false;
    EngineParams plain = EngineParams::from(z, o);
    SheetSearch t(plain, kinds, nullptr, nullptr);
    ASSERT_TRUE(t.layOutSheet(1000, 900, 1, pattern));
    EXPECT_EQ(pattern.path[0].variant, 1);
    EXPECT_EQ(pattern.cutLength, 900 + 999);
    ASSERT_EQ(pattern.offcuts.size(), 1u);
    EXPECT_EQ(pattern.offcuts[0], (Rect{1, 1, 999, 600}));
}

TEST(Driver, AreaLimitStopsAfterThePatternThatPassedIt)
{
    TZakaz z = order(30000, 30000);
    z.Details = {plainDetail(30000, 30000, 25)}; // 25 x 900 m²
    Calc c(z);
    EXPECT_EQ(c.run->stop(), RunStop::AreaLimit);
    EXPECT_TRUE(c.run->complete()); // the pattern was kept and counted
    EXPECT_EQ(c.run->patterns().size(), 1u);
    EXPECT_EQ(c.run->stopMessage(), CalculationRun::areaLimitMessage());
    for (const ReportLine &line : c.report.lines())
        EXPECT_FALSE(line.text.contains(QStringLiteral("Информация о раскрое")));
}

TEST(SheetLayout, LargeKerfDoesNotOverflowTheAreas)
{
    // The grown sheet is 52000 mm square and four blanks of 26000 mm place 2.7e9 mm².
    TZakaz z = order(32000, 32000, 10000);
    z.MaxRez = 32767;
    z.Details = {plainDetail(6000, 6000, 4)};
    Calc c(z);
    ASSERT_TRUE(c.run->complete());
    ASSERT_EQ(c.run->patterns().size(), 1u);
    const Pattern &p = c.pattern();
    EXPECT_EQ(p.path.size(), 4u);
    EXPECT_EQ(p.detailArea, 4LL * 6000 * 6000);
    EXPECT_DOUBLE_EQ(p.fillRatio, double(4LL * 6000 * 6000) / double(52000LL * 52000));

    // A grown sheet of 66000 x 67000 mm, past what 16 bits hold: the blanks and the offcut keep
    // their corners.
    TZakaz wide = order(67000, 66000);
    wide.MaxRez = 67000;
    wide.OthodW = wide.OthodH = 100;
    std::vector<DetailKind> kinds(1);
    kinds[0] = {1, 0, 33000, 33000, false, 4, 4, 33000, 33000, 0, 0};
    const EngineParams params = EngineParams::from(wide, {});
    SheetSearch s(params, kinds, nullptr, nullptr);
    Pattern q;
    ASSERT_TRUE(s.layOutSheet(66000, 67000, 1, q));
    std::vector<Rect> blanks;
    for (const PlacedBlank &b : q.path)
        blanks.push_back(b.blank);
    std::sort(blanks.begin(), blanks.end(), [](const Rect &a, const Rect &b) {
        return std::pair(a.Left, a.Top) < std::pair(b.Left, b.Top);
    });
    EXPECT_EQ(blanks, (std::vector<Rect>{{1, 1001, 33000, 34000},
                                         {1, 34001, 33000, 67000},
                                         {33001, 1001, 66000, 34000},
                                         {33001, 34001, 66000, 67000}}));
    EXPECT_EQ(q.offcuts, (std::vector<Rect>{Rect{1, 1, 66000, 1000}}));
}

namespace {

// A run of "Минимум листов" with a fixed seed and restart count, so that its plan depends on
// nothing but the order.
struct FewerSheets : Calc
{
    explicit FewerSheets(TZakaz o, CuttingOptions opt = {}, std::int64_t restarts = 8,
                         int threads = 2)
        : Calc(std::move(o), opt)
    {
        options.CBOptimize = true;
        options.EOptimizeTime = 600;
        const OrderCheck check = checkOrder(z);
        RunSettings settings;
        settings.threads = threads;
        settings.seed = 7;
        settings.restarts = restarts;
        report.clear();
        run = std::make_unique<CalculationRun>(z, options, check.total,
                                               std::vector<OffcutBaseRow>{}, settings);
        run->run(report);
    }
};

} // namespace

TEST(FewerSheets, GeneratedOrdersGiveSoundPlansNeverWorseThanTheMethodWithoutTheSearch)
{
    std::mt19937 rng(20261213);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int checked = 0;
    int fewer = 0;
    int shorter = 0;
    int bounded = 0;
    for (int n = 0; n < 80; ++n) {
        // Every fourth order is cut from a strip: the search then shortens the strip.
        const bool strip = n % 4 == 3;
        TZakaz z = order(strip ? -1 : pick(900, 2800), pick(600, 2070), pick(0, 3), pick(0, 10));
        z.Strip = strip;
        z.ListTexture = pick(0, 1);
        z.MaxRez = pick(0, 2) ? 32000 : std::max(z.ListHeight, z.ListWidth) - pick(0, 300);
        if (strip)
            z.MaxRez = 32000;
        z.DopuskZagot = pick(0, 2);
        z.AddB1 = pick(0, 2);
        z.OthodW = pick(0, 1) * 100;
        z.OthodH = z.OthodW ? 200 : 0;
        for (int k = pick(2, 9); k > 0; --k) {
            TDetailInfo d = plainDetail(pick(80, 900), pick(60, 600), pick(1, 9), pick(0, 1));
            d.Dopusk = pick(0, 1);
            d.BLeft = pick(0, 1);
            d.BTop = pick(0, 1);
            z.Details.push_back(d);
        }
        for (int e = pick(0, 2); e > 0; --e)
            z.DopLists.push_back(TDopListInfo{pick(300, 2000), pick(300, 1500),
                                              std::int16_t(pick(1, 2)), QStringLiteral("Доп"),
                                              QStringLiteral("D")});
        CuttingOptions o;
        o.CBAddFirst = pick(0, 1);
        if (checkOrder(z).refused())
            continue;
        const Calc plain(z, o);
        const FewerSheets best(z, o, 6);
        ++checked;
        ASSERT_TRUE(best.run->complete()) << n;
        const OptimizeFigures &f = best.run->optimizeFigures();
        EXPECT_TRUE(f.ran);
        EXPECT_EQ(f.start.sheets, plain.run->totals().sheets) << n;
        if (strip) {
            EXPECT_EQ(f.start.stripLength, plain.run->totals().stripLength) << n;
            EXPECT_EQ(f.kept.stripLength, best.run->totals().stripLength) << n;
            EXPECT_LE(best.run->totals().stripLength, plain.run->totals().stripLength) << n;
            shorter += best.run->totals().stripLength < plain.run->totals().stripLength;
        } else {
            EXPECT_LE(best.run->totals().sheets, plain.run->totals().sheets) << n;
            fewer += best.run->totals().sheets < plain.run->totals().sheets;
        }
        // The lower bound is known when the standard sheet is the only one, and never above a
        // plan that was found.
        EXPECT_EQ(f.kept.lowerBound >= 0, !strip && z.DopLists.empty()) << n;
        EXPECT_LE(f.kept.lowerBound, best.run->totals().sheets) << n;
        bounded += f.kept.lowerBound >= 0;

        std::vector<std::int64_t> placed(z.Details.size(), 0);
        std::int64_t sheets = 0;
        for (const ChosenPattern &c : best.run->patterns()) {
            const Pattern &p = c.pattern;
            const SheetCandidate &sheet = best.run->candidates()[std::size_t(c.candidate - 1)];
            const Rect area{1, 1, sheet.width, sheet.height};
            expectSoundLayout(p, area, n);
            for (std::size_t k = 0; k < best.run->kinds().size(); ++k) {
                const DetailKind &kind = best.run->kinds()[k];
                placed[std::size_t(kind.detailIndex)] += p.straight[k] + p.rotated[k];
                // Grain: a textured detail on a sheet with grain is never turned.
                if (kind.rotationLocked) {
                    EXPECT_EQ(p.rotated[k], 0u) << n;
                }
            }
            sheets += p.repetitions;
        }
        for (std::size_t d = 0; d < z.Details.size(); ++d)
            EXPECT_EQ(placed[d], z.Details[d].Number) << n;
        EXPECT_EQ(sheets, best.run->totals().sheets);
        // The report closes with the line of the search.
        EXPECT_EQ(best.report.lines().last().text, CuttingReport::sheetSearchNote(f.kept, f.start));
    }
    EXPECT_GT(checked, 55);
    EXPECT_GT(fewer, 0);
    EXPECT_GT(shorter, 0);
    EXPECT_GT(bounded, 10);
}

TEST(LowerBound, BeatsTheAreaBoundWhereBlanksCannotShareASheet)
{
    struct Case
    {
        const char *what;
        std::vector<DetailKind> kinds; // blank height, blank width, locked, count
        std::int64_t bound;
    };
    auto kind = [](std::int32_t h, std::int32_t w, bool locked, std::uint16_t count) {
        return DetailKind{1, 0, h, w, locked, count, count, h, w, 0, 0};
    };
    const Case cases[] = {
        {"exact tiling", {kind(500, 500, false, 8)}, 2},
        {"one a sheet (the area says 2)", {kind(501, 501, false, 5)}, 5},
        {"two a sheet under grain (the area says 2)", {kind(400, 600, true, 6)}, 3},
        {"the same turning: three a sheet", {kind(400, 600, false, 6)}, 2},
        {"large and small pieces",
         {kind(700, 700, false, 3), kind(300, 300, false, 3), kind(600, 200, true, 1)},
         3},
        {"a blank no sheet takes is left to the others",
         {kind(1200, 100, true, 2), kind(100, 100, false, 1)},
         1},
        {"nothing to place", {kind(100, 100, false, 0)}, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sheetLowerBound(c.kinds, 1000, 1000), c.bound) << c.what;

    // Small generated orders: the bound never passes the plan the method finds.
    std::mt19937 rng(29);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int n = 0; n < 40; ++n) {
        TZakaz z = order(pick(300, 1200), pick(300, 1200), pick(0, 3));
        z.ListTexture = pick(0, 1);
        for (int k = pick(1, 5); k > 0; --k)
            z.Details.push_back(plainDetail(pick(50, 700), pick(50, 700), pick(1, 6), pick(0, 1)));
        if (checkOrder(z).refused())
            continue;
        const Calc c(z);
        ASSERT_TRUE(c.run->complete()) << n;
        const SheetCandidate &sheet = c.run->candidates().front();
        std::vector<DetailKind> kinds = c.run->kinds();
        for (DetailKind &k : kinds)
            k.remaining = k.total;
        EXPECT_LE(sheetLowerBound(kinds, sheet.width, sheet.height), c.run->totals().sheets) << n;
    }
}

TEST(LowerBound, KerfCountsAndAPlanThatMeetsTheBoundEndsTheSearch)
{
    // With the kerf four blanks of 500 no longer fit a sheet of 1000 two by two: one a sheet.
    TZakaz z = order(1000, 1000, 2);
    z.Details = {plainDetail(500, 500, 4)};
    const FewerSheets fixed(z);
    const OptimizeFigures &f = fixed.run->optimizeFigures();
    EXPECT_EQ(f.kept.lowerBound, 4);
    EXPECT_EQ(f.kept.sheets, 4);
    EXPECT_TRUE(f.kept.optimal());
    const auto &lines = fixed.report.lines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[lines.size() - 2].text,
              QStringLiteral("\tНижняя граница: листов 4, план оптимален"));
    // A fixed count of restarts runs them all; without one the search ends at the bound.
    EXPECT_EQ(f.restarts, 8);
    TZakaz timed = z;
    CuttingOptions o;
    o.CBOptimize = true;
    o.EOptimizeTime = 600;
    const Calc open(timed, o);
    EXPECT_LT(open.run->optimizeFigures().seconds, 60.0);
    EXPECT_EQ(open.run->optimizeFigures().kept.sheets, 4);
}

TEST(FewerSheets, SameSeedAndRestartsGiveThePlanOnAnyThreadCount)
{
    TZakaz z = order(1000, 1000);
    for (const auto &[h, w, count] :
         {std::tuple{600, 400, 3}, {450, 350, 4}, {300, 280, 7}, {520, 190, 5}, {710, 260, 2}})
        z.Details.push_back(plainDetail(h, w, count));
    const FewerSheets one(z, {}, 12, 1);
    const FewerSheets two(z, {}, 12, 2);
    ASSERT_TRUE(one.run->complete());
    EXPECT_EQ(one.report.lines(), two.report.lines());
    ASSERT_EQ(one.run->patterns().size(), two.run->patterns().size());
    for (std::size_t i = 0; i < one.run->patterns().size(); ++i)
        EXPECT_EQ(one.pattern(i).path.size(), two.pattern(i).path.size());
}

TEST(FewerSheets, RestartsOnPartOfThePlanKeepItsFirstSheetsAndGiveThePlanOnAnyThreadCount)
{
    const EngineParams params = EngineParams::from(order(1000, 1000), CuttingOptions{});
    std::vector<DetailKind> kinds;
    std::vector<std::uint32_t> totals;
    for (int k = 0; k < 12; ++k) {
        const auto count = std::uint16_t(2 + k % 8);
        const std::int32_t height = 150 + k * 97 % 400;
        const std::int32_t width = 100 + k * 61 % 350;
        kinds.push_back(
            {std::uint16_t(k + 1), k, height, width, k % 3 == 0, count, count, height, width});
        totals.push_back(count);
    }
    const std::vector<SheetCandidate> sheets{
        {QStringLiteral("Лист"), 1000, 1000, 0, 1000, StandardSheet}};
    SheetCountSearch search(params, kinds, sheets, false, QString(), 0, nullptr);
    const std::atomic<bool> stop{false};
    auto placed = [&](const SheetPlan &plan) {
        std::vector<std::uint32_t> pieces(kinds.size());
        for (const Pattern &p : plan.patterns) {
            for (std::size_t i = 0; i < kinds.size(); ++i)
                pieces[i] += p.straight[i] + p.rotated[i];
        }
        return pieces;
    };
    auto blanks = [](const Pattern &p) {
        std::vector<std::tuple<int, int, Rect>> list;
        for (const PlacedBlank &b : p.path)
            list.emplace_back(b.kind, b.variant, b.blank);
        return list;
    };
    SheetPlan base;
    std::int64_t nodes = 0;
    ASSERT_TRUE(search.restart(0, 7, 40'000, 1'000, stop, base, nodes));
    ASSERT_GE(base.patterns.size(), 3u);
    ASSERT_EQ(placed(base), totals);
    for (const std::size_t keep : {std::size_t(1), base.patterns.size() - 1}) {
        SheetPlan plan;
        ASSERT_TRUE(search.restart(1, 7, 40'000, 1'000, stop, plan, nodes, nullptr, &base, keep));
        EXPECT_EQ(placed(plan), totals) << keep;
        ASSERT_GT(plan.patterns.size(), keep);
        for (std::size_t p = 0; p < keep; ++p) {
            EXPECT_EQ(plan.patterns[p].sheet, base.patterns[p].sheet);
            EXPECT_EQ(plan.patterns[p].repetitions, base.patterns[p].repetitions);
            EXPECT_EQ(blanks(plan.patterns[p]), blanks(base.patterns[p])) << keep << ' ' << p;
        }
    }

    // The search in rounds, every other restart on part of the best plan of the rounds before.
    base.restart = -1;
    SheetCountLimits limits;
    limits.seed = 7;
    limits.restarts = 3 * SheetCountLimits::kRound + 3;
    limits.partialAbovePieces = 0;
    limits.threads = 1;
    const SheetCountOutcome one = search.run(base, limits, stop);
    limits.threads = 2;
    const SheetCountOutcome two = search.run(base, limits, stop);
    EXPECT_EQ(one.restarts, limits.restarts);
    EXPECT_EQ(two.restarts, limits.restarts);
    EXPECT_LE(one.best.sheets, base.sheets);
    EXPECT_EQ(placed(one.best), totals);
    EXPECT_EQ(one.best.restart, two.best.restart);
    EXPECT_EQ(one.best.sheets, two.best.sheets);
    EXPECT_EQ(one.best.lastOffcutArea, two.best.lastOffcutArea);
}

TEST(FewerSheets, FindsTheKnownOptimumThatTheMethodAloneMisses)
{
    // The blanks cover 1.7 sheets: two sheets are the optimum; the fullest first sheet leaves
    // what needs two more.
    TZakaz z = order(1000, 1000);
    for (const auto &[h, w, count] :
         {std::tuple{450, 350, 3}, {400, 250, 4}, {250, 100, 3}, {450, 450, 4}})
        z.Details.push_back(plainDetail(h, w, count));
    const Calc plain(z);
    ASSERT_EQ(plain.run->totals().sheets, 3);

    CuttingOptions o;
    const FewerSheets best(z, o, 200);
    ASSERT_TRUE(best.run->complete());
    EXPECT_EQ(best.run->totals().sheets, 2);
    const OptimizeFigures &f = best.run->optimizeFigures();
    EXPECT_EQ(f.start.sheets, 3);
    EXPECT_EQ(f.kept.sheets, 2);
    EXPECT_LT(f.secondsToBest, o.EOptimizeTime);
    // The figures of the plan kept, not those of the plan it started from.
    std::int64_t area = 0;
    for (const ChosenPattern &c : best.run->patterns())
        area += c.pattern.detailArea * c.pattern.repetitions;
    EXPECT_EQ(best.run->totals().detailArea, area);
    EXPECT_EQ(best.run->totals().materialArea, 2'000'000);
}

TEST(Driver, SearchProgressMovesWithinASheetAndLeavesTheResultAlone)
{
    // Sixty kinds and a low strip fill: a sheet's search grows a tree of some 90,000 nodes
    // before anything is placed, which the progress shows while it grows.
    TZakaz z = order(2800, 2070);
    for (int k = 0; k < 60; ++k)
        z.Details.push_back(plainDetail(100 + k * 337 % 800, 60 + k * 211 % 540, 1 + k % 6));
    CuttingOptions lowFill;
    lowFill.Edit1 = 10;
    struct Searched : RunObserver
    {
        std::vector<std::pair<std::int64_t, std::int64_t>> reports;
        void searchProgress(std::int64_t searched, std::int64_t budget) override
        {
            reports.emplace_back(searched, budget);
        }
    };
    constexpr std::int64_t kBudget = 300'000;
    for (const int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        RunSettings watchedLimits = runLimits(threads, 0, kBudget);
        watchedLimits.progressInterval = std::chrono::milliseconds(1);
        Searched observer;
        CalculationRun watched(z, lowFill, 200, {}, watchedLimits);
        CuttingReport watchedReport;
        ASSERT_TRUE(watched.run(watchedReport, &observer));
        CalculationRun silent(z, lowFill, 200, {}, runLimits(threads, 0, kBudget));
        CuttingReport silentReport;
        ASSERT_TRUE(silent.run(silentReport));
        EXPECT_EQ(watchedReport.lines(), silentReport.lines());
        EXPECT_EQ(watched.nodesCreated(), silent.nodesCreated());

        // The first pass has one candidate, the standard sheet: its budget is the sheet's.
        ASSERT_FALSE(observer.reports.empty());
        EXPECT_EQ(observer.reports.front().second, kBudget);
        int moved = 0;
        for (std::size_t i = 0; i < observer.reports.size(); ++i) {
            const auto [searched, budget] = observer.reports[i];
            EXPECT_TRUE(searched >= 0 && searched <= budget) << searched << " of " << budget;
            if (i > 0 && observer.reports[i - 1].first < searched && searched < budget)
                ++moved;
        }
        EXPECT_GE(moved, 2) << "the gauge moves within a sheet's search";
        EXPECT_GT(silent.largestTree(), 50'000);
    }
}

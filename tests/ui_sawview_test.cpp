// The saw view: stepping through the cuts of every sheet, the progress kept per order, and the
// window driven by its keys with the labels of finished details printed to a PDF file.
#include "testsupport.h"
#include "widgettesting.h"

#include "engine/calculationrun.h"
#include "engine/checks.h"
#include "engine/report.h"
#include "ui/mainwindow.h"
#include "ui/ordersession.h"
#include "ui/sawplan.h"
#include "ui/sawprogress.h"
#include "ui/sawview.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace vedolan;
using vedolan::test::namedOrder;
using vedolan::test::plainDetail;

namespace {

enum class Step { Next, Back, NextSheet, PreviousSheet };

TEST(SawWalk, StepsAcrossSheetsAndRepeatsAndStopsAtBothEnds)
{
    // Pattern 0: 2 cuts on 2 sheets; pattern 1 has no sheet and is passed over; pattern 2: 1 cut
    // on 1 sheet. Sheets of the plan: 0 and 1 (pattern 0), 2 (pattern 2).
    SawWalk walk({{2, 2}, {5, 0}, {1, 1}});
    ASSERT_EQ(walk.sheetCount(), 3);
    EXPECT_EQ(walk.patternOf(1), 0);
    EXPECT_EQ(walk.repeatOf(1), 1);
    EXPECT_EQ(walk.repeatsOf(1), 2);
    EXPECT_EQ(walk.patternOf(2), 2);
    EXPECT_EQ(walk.repeatOf(2), 0);
    EXPECT_EQ(walk.cutsOn(2), 1);

    struct Case
    {
        Step step;
        bool moves;
        int sheet, done, sawn;
    };
    const Case cases[] = {
        {Step::Back, false, 0, 0, 0},          // nothing before the first cut
        {Step::PreviousSheet, false, 0, 0, 0}, //
        {Step::Next, true, 0, 1, 0},           //
        {Step::Next, true, 0, 2, 1},           // the sheet is cut through, still shown
        {Step::Next, true, 1, 0, 1},           // the next repeat of the pattern
        {Step::Back, true, 0, 2, 1},           // back over the sheet boundary
        {Step::Back, true, 0, 1, 0},           //
        {Step::PreviousSheet, true, 0, 0, 0},  // the first sheet from its start
        {Step::NextSheet, true, 1, 0, 1},      //
        {Step::NextSheet, true, 2, 0, 2},      // past the pattern without sheets
        {Step::Next, true, 2, 1, 3},           //
        {Step::Next, false, 2, 1, 3},          // nothing after the last cut
        {Step::NextSheet, false, 2, 1, 3},     //
        {Step::PreviousSheet, true, 1, 0, 1},  //
    };
    for (const Case &c : cases) {
        bool moved = false;
        switch (c.step) {
        case Step::Next:
            moved = walk.next();
            break;
        case Step::Back:
            moved = walk.back();
            break;
        case Step::NextSheet:
            moved = walk.nextSheet();
            break;
        case Step::PreviousSheet:
            moved = walk.previousSheet();
            break;
        }
        const std::string at = "step to " + std::to_string(c.sheet) + "/" + std::to_string(c.done);
        EXPECT_EQ(moved, c.moves) << at;
        EXPECT_EQ(walk.position(), (SawPosition{c.sheet, c.done})) << at;
        EXPECT_EQ(walk.sheetsSawn(), c.sawn) << at;
    }
    EXPECT_FALSE(walk.setPosition({1, 3})) << "more cuts than the sheet has";
    EXPECT_FALSE(walk.setPosition({3, 0})) << "no such sheet";
    EXPECT_EQ(walk.position(), (SawPosition{1, 0}));

    SawWalk none;
    EXPECT_FALSE(none.next());
    EXPECT_FALSE(none.nextSheet());
    EXPECT_EQ(none.sheetsSawn(), 0);
}

// 5 details of half the sheet: one pattern of two on 2 sheets, one of a single detail.
SawPlan smallPlan()
{
    TZakaz order = namedOrder(1000, 600);
    order.Details.push_back(plainDetail(500, 600, 5));
    RunSettings settings;
    settings.threads = 1;
    CalculationRun run(order, {}, checkOrder(order).total, {}, settings);
    CuttingReport report;
    EXPECT_TRUE(run.run(report));
    return {run.patterns(), run.params(), CutOrder::StripByStrip};
}

class SawStatusTest : public test::StartedProgram
{
};

TEST(SawProgressStore, KeepsProgressPerOrderAndIgnoresDamagedFiles)
{
    QTemporaryDir dir;
    const SawProgressStore store(dir.path() + QStringLiteral("/saw"));
    const SawPlan plan = smallPlan();
    const SawProgress kept{sawFingerprint(plan), {1, 1}, {2, 0}, 3, 1};
    QString error;
    ASSERT_TRUE(store.save(7, kept, &error)) << error.toStdString();
    const std::optional<SawProgress> loaded = store.load(7);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->fingerprint, kept.fingerprint);
    EXPECT_EQ(loaded->at, kept.at);
    EXPECT_EQ(loaded->reached, kept.reached);
    EXPECT_EQ(loaded->sawn, 1);
    EXPECT_EQ(loaded->sheets, 3);
    EXPECT_FALSE(store.load(8)) << "another order";

    // An order never stored keeps nothing.
    ASSERT_TRUE(store.save(-1, kept, &error));
    EXPECT_FALSE(store.load(-1));

    // Anything that moves a cut gives another fingerprint.
    SawPlan moved = plan;
    moved.patterns.front().pattern.path.front().blank.Left += 1;
    SawPlan otherOrder = plan;
    otherOrder.order = CutOrder::StageByStage;
    SawPlan fewer = plan;
    fewer.patterns.front().pattern.repetitions -= 1;
    for (const SawPlan *other : {&moved, &otherOrder, &fewer})
        EXPECT_NE(sawFingerprint(*other), kept.fingerprint);
    EXPECT_EQ(sawFingerprint(smallPlan()), kept.fingerprint) << "the same result again";

    const QString path = dir.path() + QStringLiteral("/saw/заказ-7.json");
    const QByteArray damaged[] = {
        "",
        "{not json",
        "[]",
        R"({"version": 1, "fingerprint": "x", "at": {"sheet": -1, "done": 0},
            "reached": {"sheet": 0, "done": 0}, "sheets": 3, "sawn": 0})",
        R"({"version": 1, "fingerprint": "x", "at": {"sheet": 0, "done": 0},
            "reached": {"sheet": 0, "done": 0}, "sheets": 3, "sawn": 4})",
        R"({"version": 1, "fingerprint": "x", "at": {"sheet": 2, "done": 0},
            "reached": {"sheet": 1, "done": 0}, "sheets": 3, "sawn": 0})",
        R"({"version": 1, "fingerprint": "x", "at": {"sheet": "2", "done": 0},
            "reached": {"sheet": 2, "done": 0}, "sheets": 3, "sawn": 0})",
        R"({"version": 2, "fingerprint": "x", "at": {"sheet": 0, "done": 0},
            "reached": {"sheet": 0, "done": 0}, "sheets": 3, "sawn": 0})",
    };
    for (const QByteArray &text : damaged) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        EXPECT_FALSE(store.load(7)) << text.toStdString();
    }
}

int pdfPages(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return int(QString::fromLatin1(file.readAll())
                   .count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))));
}

TEST(SawLabels, ALabelNotPrintedSaysWhy)
{
    QTemporaryDir dir;
    const QString pdf = dir.path() + QStringLiteral("/one.pdf");
    QImage label(190, 106, QImage::Format_RGB32);
    label.fill(Qt::white);
    const struct
    {
        LabelPrinterTarget target;
        const char *says; // empty: printed
    } cases[] = {
        {{QString(), pdf}, ""},
        {{}, "принтер этикеток не указан"},
        {{QStringLiteral("Нет такого принтера"), {}}, "принтер \"Нет такого принтера\" не найден"},
    };
    for (const auto &c : cases) {
        const QString told = printLabelPages(c.target, LabelGrid{}, {label});
        if (*c.says == 0)
            EXPECT_TRUE(told.isEmpty()) << told.toStdString();
        else
            EXPECT_TRUE(told.contains(QString::fromUtf8(c.says))) << told.toStdString();
    }
    EXPECT_EQ(pdfPages(pdf), 1);
}

TEST(TSawView, KeysStepPrintLabelsOnceAndResumeWhereTheSawStood)
{
    QTemporaryDir dir;
    const SawPlan plan = smallPlan();
    TZakaz order = namedOrder(1000, 600);
    order.ZakazNo = 7;
    order.Details.push_back(plainDetail(500, 600, 5));
    const QString pdf = dir.path() + QStringLiteral("/labels.pdf");
    const auto setup = [&] {
        return SawViewSetup{
            LabelGrid{}, {QString(), pdf}, SawProgressStore(dir.path() + QStringLiteral("/saw"))};
    };

    auto view = std::make_unique<TSawView>(plan, order, setup());
    view->show();
    const SawWalk &walk = view->walk();
    ASSERT_EQ(walk.sheetCount(), 3);
    const int cuts = walk.cutsOn(0);
    ASSERT_EQ(cuts, 1); // across the sheet between the two details
    EXPECT_EQ(view->statusLine(),
              QStringLiteral("Лист 1 из 3 (повтор 1 из 2), рез 1 из %1").arg(cuts));

    // The cut of the first sheet: both details get their labels, each on a page of its own.
    EXPECT_TRUE(view->printsLabels());
    QTest::keyClick(view.get(), Qt::Key_Space);
    EXPECT_TRUE(walk.sheetDone());
    EXPECT_EQ(view->labelsPrinted(), 2) << view->problem().toStdString();
    EXPECT_EQ(pdfPages(pdf), 2) << "one job, a page for each label";
    // Back and the same cut again: nothing is printed twice.
    QTest::keyClick(view.get(), Qt::Key_Backspace);
    QTest::keyClick(view.get(), Qt::Key_Space);
    EXPECT_EQ(view->labelsPrinted(), 2);

    QTest::keyClick(view.get(), Qt::Key_PageDown);
    EXPECT_EQ(view->statusLine(),
              QStringLiteral("Лист 2 из 3 (повтор 2 из 2), рез 1 из %1").arg(cuts));
    QTest::keyClick(view.get(), Qt::Key_L); // printing off
    EXPECT_FALSE(view->printsLabels());
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_TRUE(walk.sheetDone());
    EXPECT_EQ(view->labelsPrinted(), 2);

    // The big buttons do the same, each named for a screen reader.
    QPushButton *next = nullptr;
    for (QPushButton *button : view->findChildren<QPushButton *>()) {
        EXPECT_FALSE(button->accessibleName().isEmpty());
        if (button->accessibleName() == QStringLiteral("Следующий лист"))
            next = button;
    }
    ASSERT_TRUE(next);
    next->click();
    EXPECT_EQ(walk.position(), (SawPosition{2, 0}));
    EXPECT_TRUE(view->statusLine().startsWith(QStringLiteral("Лист 3 из 3, рез 1 из ")));
    QTest::keyClick(view.get(), Qt::Key_PageUp);
    const SawPosition left = walk.position();
    EXPECT_EQ(left, (SawPosition{1, 0}));
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(view->result(), QDialog::Rejected);

    // Opened again with the same result: where it was left, sheet 1 counted as sawn.
    view = std::make_unique<TSawView>(plan, order, setup());
    EXPECT_EQ(view->walk().position(), left);
    EXPECT_EQ(view->progress().sawn, 1);
    EXPECT_EQ(SawProgressStore(dir.path() + QStringLiteral("/saw")).load(7)->sawn, 1);

    // Another result of the order starts again at the first cut.
    SawPlan other = plan;
    other.order = CutOrder::StageByStage;
    view = std::make_unique<TSawView>(other, order, setup());
    EXPECT_EQ(view->walk().position(), SawPosition{});
}

// The status bar names the sawn sheets of the open order, unless the progress belongs to another
// result than the one the maps show.
TEST_F(SawStatusTest, StatusBarCountsTheSawnSheetsOfTheOpenOrder)
{
    const auto *status = window->findChild<QLabel *>(QStringLiteral("SawProgress"));
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->text().isEmpty());
    const SawPlan plan = smallPlan();
    QString error;
    ASSERT_TRUE(SawProgressStore().save(5, {sawFingerprint(plan), {1, 0}, {1, 0}, 3, 1}, &error))
        << error.toStdString();

    OrderSession &session = window->session();
    session.order().ZakazNo = 5;
    session.orderEdited();
    EXPECT_EQ(status->text(), QStringLiteral("распилено 1 из 3 листов"));
    EXPECT_FALSE(window->action(ActionId::SawView)->isEnabled()) << "no maps";

    session.applyResult({{}, CuttingReport{}, {}, plan});
    EXPECT_EQ(status->text(), QStringLiteral("распилено 1 из 3 листов"));
    EXPECT_TRUE(window->action(ActionId::SawView)->isEnabled());
    SawPlan other = plan;
    other.order = CutOrder::StageByStage;
    session.applyResult({{}, CuttingReport{}, {}, other});
    EXPECT_TRUE(status->text().isEmpty());
}

} // namespace

// The cutting-list pages: every cut of a pattern in a row of the table, long lists continued, and
// the pages put after their maps for printing and saving.
#include "core/zakaz.h"
#include "engine/checks.h"
#include "maps/cutlistpages.h"
#include "maps/mapfiles.h"
#include "maps/patternmap.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace vedolan;
using vedolan::test::namedOrder;
using vedolan::test::plainDetail;

namespace {

struct Calculated
{
    TZakaz order;
    std::unique_ptr<CalculationRun> run;
};

std::unique_ptr<Calculated> calculate(TZakaz order)
{
    auto c = std::make_unique<Calculated>();
    c->order = std::move(order);
    c->run =
        std::make_unique<CalculationRun>(c->order, CuttingOptions{}, checkOrder(c->order).total,
                                         std::vector<OffcutBaseRow>{}, RunSettings{1});
    CuttingReport report;
    c->run->run(report, nullptr);
    return c;
}

CutListBook bookOf(const Calculated &c, CutOrder order)
{
    return CutListBook::of(c.order, QStringLiteral("dd.MM.yyyy"), c.run->patterns(),
                           c.run->params(), order);
}

// The texts of a page's table rows by their line: the texts written below the table's head.
std::map<int, QStringList> rowsOf(const MapCanvas &page, int headY)
{
    std::map<int, QStringList> rows;
    for (const DrawnText &t : page.texts()) {
        if (t.y > headY)
            rows[t.y].append(t.text);
    }
    return rows;
}

int headY(const MapCanvas &page)
{
    for (const DrawnText &t : page.texts()) {
        if (t.text == QStringLiteral("Рез"))
            return t.y;
    }
    return -1;
}

MapCanvas page(int width, int height, MapKind kind, const QString &caption, QColor color)
{
    MapCanvas c(width, height, caption);
    c.setKind(kind);
    c.fillRect(0, 0, width, height, color);
    return c;
}

} // namespace

// Every cut of every pattern stands in one row, in the order the saw takes them, with its stage,
// direction, fence distance, the sizes of both pieces and the details finished; no cell runs into
// the next column or off the page.
TEST(CutListPages, EveryCutInItsRowInTheSawsOrder)
{
    TZakaz z = namedOrder(2800, 2070);
    z.DopuskList = 10;
    z.Details = {plainDetail(720, 560, 4), plainDetail(564, 500, 2), plainDetail(1200, 300, 3)};
    const auto c = calculate(z);
    for (const CutOrder order : {CutOrder::StripByStrip, CutOrder::StageByStage}) {
        SCOPED_TRACE(int(order));
        const CutListBook book = bookOf(*c, order);
        ASSERT_EQ(book.sheets.size(), c->run->patterns().size());
        const std::vector<CutListRow> all = cutList(*c->run, order);
        std::size_t next = 0;
        for (const CutListSheet &sheet : book.sheets) {
            const std::vector<MapCanvas> pages = drawCutListPages(book, sheet);
            ASSERT_EQ(pages.size(), 1u);
            const MapCanvas &p = pages[0];
            EXPECT_EQ(p.kind(), MapKind::CutList);
            EXPECT_EQ(p.caption(), QStringLiteral("Резы %1").arg(sheet.pattern));
            EXPECT_TRUE(p.texts()[0].text.startsWith(QStringLiteral("Порядок резов: Лист ")));
            const std::map<int, QStringList> rows = rowsOf(p, headY(p));
            ASSERT_EQ(rows.size(), sheet.rows.size());
            for (const auto &[y, cells] : rows) {
                ASSERT_LT(next, all.size());
                const CutListRow &r = all[next++];
                ASSERT_EQ(r.pattern, sheet.pattern);
                QStringList details;
                for (const int d : r.details)
                    details.append(QString::number(d));
                QStringList expected = {QString::number(r.cut.number), QString::number(r.cut.stage),
                                        cutDirectionName(r.along),     QString::number(r.fence),
                                        pieceSizeText(r.pieces[0]),    pieceSizeText(r.pieces[1])};
                if (!details.isEmpty())
                    expected.append(details.join(QStringLiteral(", ")));
                ASSERT_EQ(cells.size(), expected.size() + (details.isEmpty() ? 1 : 0));
                for (qsizetype k = 0; k < expected.size(); ++k)
                    EXPECT_TRUE(cells[k].startsWith(expected[k]))
                        << cells[k].toStdString() << " / " << expected[k].toStdString();
            }
            for (const DrawnText &t : p.texts()) {
                EXPECT_TRUE(p.image().rect().contains(t.box)) << t.text.toStdString();
                for (const DrawnText &o : p.texts())
                    EXPECT_TRUE(&o == &t || !o.box.intersects(t.box))
                        << t.text.toStdString() << " / " << o.text.toStdString();
            }
        }
        EXPECT_EQ(next, all.size());
    }
}

// A list longer than a page goes on over further pages, each with the heading (marked as going
// on) and the table's head; every cut is on exactly one page.
TEST(CutListPages, ALongListContinuesOnTheNextPages)
{
    TZakaz z = namedOrder(2800, 2070);
    z.Details = {plainDetail(100, 90, 60)};
    const auto c = calculate(z);
    const CutListBook book = bookOf(*c, CutOrder::StripByStrip);
    const CutListSheet &sheet = book.sheets[0];
    ASSERT_GT(sheet.rows.size(), 60u);
    const std::vector<MapCanvas> pages = drawCutListPages(book, sheet);
    ASSERT_GE(pages.size(), 2u);
    std::map<QString, int> numbers;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const MapCanvas &p = pages[i];
        EXPECT_EQ(p.texts()[0].text.endsWith(QStringLiteral("(продолжение)")), i > 0);
        ASSERT_GE(headY(p), 0);
        for (const auto &[y, cells] : rowsOf(p, headY(p)))
            ++numbers[cells[0]];
    }
    EXPECT_EQ(numbers.size(), sheet.rows.size());
    for (const CutListRow &r : sheet.rows)
        EXPECT_EQ(numbers[QString::number(r.cut.number)], 1);
}

// After each pattern map its list, or the lists alone; the summary pages stay last. Printed, a
// small map that a list follows takes its sheet alone, the list a portrait sheet of its own.
TEST(CutListPages, TheListsFollowTheirMapsWhenPrinted)
{
    TZakaz z = namedOrder(1000, 1000);
    z.Details = {plainDetail(900, 900, 2)};
    const auto c = calculate(z);
    CutListBook book = bookOf(*c, CutOrder::StripByStrip);
    ASSERT_EQ(book.sheets.size(), 1u);
    CutListSheet second = book.sheets[0];
    second.pattern = 2;
    book.sheets.push_back(second);

    std::vector<MapCanvas> maps;
    maps.push_back(page(900, 650, MapKind::Pattern, patternPageCaption(1), Qt::red));
    maps.push_back(page(900, 650, MapKind::Pattern, patternPageCaption(2), Qt::green));
    maps.push_back(page(900, 1300, MapKind::Summary, QStringLiteral("Итог"), Qt::blue));
    std::vector<const MapCanvas *> chosen;
    for (const MapCanvas &m : maps)
        chosen.push_back(&m);

    std::deque<MapCanvas> drawn;
    const std::vector<const MapCanvas *> after = withCutLists(chosen, book, true, drawn);
    QStringList captions;
    for (const MapCanvas *p : after)
        captions.append(p->caption());
    EXPECT_EQ(captions.join(QLatin1Char(',')), QStringLiteral("Лист 1,Резы 1,Лист 2,Резы 2,Итог"));

    std::deque<MapCanvas> alone;
    captions.clear();
    for (const MapCanvas *p : withCutLists(chosen, book, false, alone))
        captions.append(p->caption());
    EXPECT_EQ(captions.join(QLatin1Char(',')), QStringLiteral("Резы 1,Резы 2,Итог"));

    const std::vector<PrintedPage> printed = printedPages(after);
    ASSERT_EQ(printed.size(), 5u);
    EXPECT_EQ(printed[0].image.pixel(10, 10), QColor(Qt::red).rgb());
    EXPECT_EQ(printed[0].image.pixel(10, 1000), QColor(Qt::white).rgb());
    EXPECT_EQ(printed[1].image, after[1]->image());
    EXPECT_EQ(printed[2].image.pixel(10, 10), QColor(Qt::green).rgb());
    EXPECT_EQ(printed[3].image, after[3]->image());
    EXPECT_EQ(printed[4].image.pixel(10, 10), QColor(Qt::blue).rgb());
    for (const PrintedPage &p : printed)
        EXPECT_FALSE(p.landscape);
}

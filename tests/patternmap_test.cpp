// The pattern map: the sheet and blanks by pixels where the geometry matters, everything written
// through the record of the canvas.
#include "core/zakaz.h"
#include "engine/checks.h"
#include "engine/cutsequence.h"
#include "maps/patternmap.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace vedolan;
using vedolan::test::namedOrder;
using vedolan::test::plainDetail;

namespace {

struct Mapped
{
    TZakaz order;
    CuttingOptions options;
    std::unique_ptr<CalculationRun> run;
    std::vector<MapCanvas> maps;
};

class Recorder : public RunObserver
{
public:
    explicit Recorder(Mapped &m) : m_m(m) {}
    void patternChosen(const ChosenPattern &c) override
    {
        m_m.maps.push_back(
            drawPatternMap(MapContext{m_m.order, m_m.options, m_m.run->params(), m_m.run->kinds(),
                                      ReportLocale{QLatin1Char(','), QStringLiteral("dd.MM.yyyy")}},
                           c));
    }

private:
    Mapped &m_m;
};

std::unique_ptr<Mapped> calculate(TZakaz order, CuttingOptions options = {})
{
    auto m = std::make_unique<Mapped>();
    m->order = std::move(order);
    m->options = options;
    m->run = std::make_unique<CalculationRun>(m->order, m->options, checkOrder(m->order).total,
                                              std::vector<OffcutBaseRow>{}, RunSettings{1});
    Recorder recorder(*m);
    CuttingReport report;
    m->run->run(report, &recorder);
    return m;
}

// Where the map puts a sheet coordinate, as the drawing scales it.
struct Geometry
{
    Geometry(const ChosenPattern &c, const EngineParams &p, const MapGeometry &g)
        : n(std::max(double(c.sheet.height + p.growY) / double(g.height - 80),
                     double(c.sheet.width + p.growX) / double(g.textLeft - 100)))
    {
    }
    int x(std::int64_t v) const { return int(std::floor(double(v) / n)) + 50; }
    int y(std::int64_t v) const { return int(std::floor(double(v) / n)) + 25; }
    double n;
};

const DrawnText *find(const MapCanvas &c, const QString &prefix)
{
    for (const DrawnText &t : c.texts()) {
        if (t.text.startsWith(prefix))
            return &t;
    }
    return nullptr;
}

} // namespace

TEST(PatternMap, SheetBlankMarkAndOffcutByPixels)
{
    TZakaz z = namedOrder(600, 600);
    z.ListTexture = 1; // the blank keeps its orientation: a row along the bottom
    z.Details = {plainDetail(300, 600, 1)};
    z.Details[0].Texture = 1;
    z.OthodW = z.OthodH = 100;
    auto m = calculate(z);
    ASSERT_EQ(m->maps.size(), 1u);
    const QImage &img = m->maps[0].image();
    EXPECT_EQ(img.size(), QSize(900, 650));
    EXPECT_EQ(img.pixel(49, 24), qRgb(0, 0, 0));       // the frame
    EXPECT_EQ(img.pixel(100, 100), qRgb(255, 255, 0)); // the offcut above the blank
    EXPECT_EQ(img.pixel(50, 175), qRgb(0, 0, 0));      // the blank's corner
    EXPECT_EQ(img.pixel(200, 250), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(53, 178), qRgb(0, 0, 0)); // upright: the mark at the top left
    EXPECT_EQ(img.pixel(345, 178), qRgb(255, 255, 255));

    // Without an offcut rule the free part stays lime; a turned blank has its mark at the top
    // right.
    TZakaz t = namedOrder(300, 600);
    t.Details = {plainDetail(600, 300, 1)};
    auto turned = calculate(t);
    ASSERT_EQ(turned->maps.size(), 1u);
    const MapCanvas &c = turned->maps[0];
    const Pattern &p = turned->run->patterns()[0].pattern;
    ASSERT_TRUE(p.path[0].variant == 2 || p.path[0].variant == 3);
    EXPECT_EQ(c.image().pixel(345, 28), qRgb(0, 0, 0));
    EXPECT_EQ(c.image().pixel(53, 28), qRgb(255, 255, 255));

    TZakaz lime = z;
    lime.OthodW = lime.OthodH = 0;
    EXPECT_EQ(calculate(lime)->maps[0].image().pixel(100, 100), qRgb(0, 255, 0));
}

TEST(PatternMap, HeadingAndFiguresWithTheirShifts)
{
    TZakaz z = namedOrder(2800, 2070);
    z.ListDopusk = 2;
    z.DopuskList = 10;
    z.Border = QStringLiteral("ПВХ 0,4");
    z.Border2 = QStringLiteral("АБС 2");
    z.Details = {plainDetail(720, 560, 4), plainDetail(564, 500, 2)};
    z.Details[0].BLeft = true;
    z.Details[1].BTop2 = true;
    auto m = calculate(z);
    ASSERT_EQ(m->maps.size(), 1u);
    const MapCanvas &c = m->maps[0];
    const Pattern &p = m->run->patterns()[0].pattern;

    const DrawnText *name = find(c, QStringLiteral("\"Кухня\""));
    ASSERT_TRUE(name);
    EXPECT_EQ(std::tie(name->x, name->y, name->px, name->bold), std::make_tuple(400, 10, 22, true));
    const DrawnText *number = find(c, QStringLiteral("№ 12  от 10.01.2025"));
    ASSERT_TRUE(number);
    EXPECT_EQ(number->y, 35);
    const DrawnText *height = find(c, QStringLiteral("2800"));
    ASSERT_TRUE(height);
    EXPECT_TRUE(height->turned);
    EXPECT_EQ(height->x, 20);

    const QList<std::pair<QString, int>> lines = {
        {QStringLiteral("Материал: ЛДСП"), 0},
        {QStringLiteral("Кромка: ПВХ 0,4 / АБС 2"), 1},
        {QStringLiteral("Листов 2800x2070 по шаблону: 1"), 2},
        {QStringLiteral("Отступ по периметру листа 10 мм на сторону"), 3},
        {QStringLiteral("Длина кромки: "), 4},
        {QStringLiteral("Площадь деталей: "), 5},
        {QStringLiteral("Длина реза: "), 8},
        {QStringLiteral("Кол-во резов: %1*1=%1, в т.ч. торцовка баз. угла 2*1=2").arg(p.cuts + 2),
         10},
        {QStringLiteral("Размещено деталей: 6*1=6"), 11},
    };
    for (const auto &[text, line] : lines) {
        const DrawnText *t = find(c, text);
        ASSERT_TRUE(t) << text.toStdString();
        EXPECT_EQ(t->y, 70 + line * 22) << text.toStdString();
        EXPECT_EQ(t->px, 18);
    }
    EXPECT_EQ(find(c, QStringLiteral("в т.ч. торцовка базового угла: "))->x, 450);
    const DrawnText *band = find(c, QStringLiteral("Длина кромки: "));
    EXPECT_EQ(band->text, QStringLiteral("Длина кромки:  2,88*1= 2,88 /  1,00*1= 1,00 м."));

    // One solid line under band 1's name and figure, one dotted under band 2's.
    int solid = 0, dotted = 0;
    for (const DrawnLine &l : c.lines()) {
        if (l.y1 > 70 + 22 && l.y1 < 70 + 5 * 22)
            (l.dotted ? dotted : solid) += 1;
    }
    EXPECT_EQ(solid, 2);
    EXPECT_EQ(dotted, 2);
    // The detail list: kind 1 upright, four on the sheet, in three columns.
    const DrawnText *entry = find(c, QStringLiteral("  1: 720x560 (4*1)"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->y, 70 + 12 * 22);
}

TEST(PatternMap, SwitchedOffLinesMoveTheLaterOnesUp)
{
    TZakaz z = namedOrder(1000, 1000);
    z.DopuskZagot = 1;
    z.Details = {plainDetail(300, 300, 2)};
    CuttingOptions o;
    o.CheckBox5 = false;
    o.CheckBox4 = false;
    o.CBox_Size = 1;
    auto m = calculate(z, o);
    const MapCanvas &c = m->maps[0];
    EXPECT_EQ(c.width(), 1300);
    EXPECT_EQ(find(c, QStringLiteral("Фрезерный узел 1 мм"))->y, 70 + 4 * 30);
    EXPECT_EQ(find(c, QStringLiteral("Длина кромки:"))->y, 70 + 5 * 30);
    EXPECT_EQ(find(c, QStringLiteral("Размещено деталей: "))->y, 70 + (11 + 1 - 3) * 30);
    EXPECT_EQ(find(c, QStringLiteral("Длина кромки:"))->text, QStringLiteral("Длина кромки:"));
    EXPECT_FALSE(find(c, QStringLiteral("Длина реза")));

    std::vector<MapCanvas> pages;
    pages.push_back(std::move(m->maps[0]));
    titlePatternMaps(pages);
    const DrawnText *title = find(pages[0], QStringLiteral("Раскладка № 1/1"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->x, 1300 - 280);
    EXPECT_EQ(title->y, 35);
}

namespace {

// Every text inside the picture and clear of every other one.
void expectTextsApartAndInside(const MapCanvas &c, const std::string &where)
{
    const QList<DrawnText> &texts = c.texts();
    for (qsizetype i = 0; i < texts.size(); ++i) {
        EXPECT_TRUE(c.image().rect().contains(texts[i].box))
            << where << ": \"" << texts[i].text.toStdString() << "\" leaves the picture";
        for (qsizetype j = i + 1; j < texts.size(); ++j)
            EXPECT_FALSE(texts[i].box.intersects(texts[j].box))
                << where << ": \"" << texts[i].text.toStdString() << "\" and \""
                << texts[j].text.toStdString() << "\" overlap";
    }
}

std::vector<MapCanvas> titled(Mapped &m)
{
    std::vector<MapCanvas> pages = std::move(m.maps);
    titlePatternMaps(pages);
    return pages;
}

} // namespace

TEST(PatternMap, HeadingTitleAndMaterialNeverOverlapNorLeaveThePicture)
{
    const QString material = QStringLiteral("ЛДСП Egger H3303 ST10 Дуб Гамильтон беж."); // 40
    ASSERT_EQ(material.size(), 40);
    for (const MapSize size : {MapSize::Small, MapSize::Large}) {
        for (const QString &number :
             {QStringLiteral("117"), QStringLiteral("2024-117"), QStringLiteral("2024-117-ABC")}) {
            const std::string where =
                (size == MapSize::Large ? "large, " : "small, ") + number.toStdString();
            TZakaz z = namedOrder(2800, 2070);
            z.Name = QStringLiteral("Кухня угловая");
            z.Number = number;
            z.Matherial = material;
            z.ListArticul = QStringLiteral("Плита 16 мм 2800x2070"); // "Материал: sheet (material)"
            z.Border = QStringLiteral("ПВХ 0,4 Дуб Гамильтон беж. 190"); // 30 each
            z.Border2 = QStringLiteral("АБС 2 мм Дуб Гамильтон беж. 22");
            z.Details = {plainDetail(2000, 1000, 4), plainDetail(720, 560, 5)};
            CuttingOptions o;
            o.CBox_Size = int(size);
            o.RG_Show = int(BlankLabels::All);
            auto m = calculate(z, o);
            ASSERT_GE(m->maps.size(), 2u) << where;
            const std::vector<MapCanvas> pages = titled(*m);
            for (const MapCanvas &c : pages) {
                expectTextsApartAndInside(c, where);
                for (const DrawnLine &l : c.lines())
                    EXPECT_LE(std::max(l.x1, l.x2), c.width()) << where;
                // The number line is whole; the title is there once.
                EXPECT_TRUE(find(c, QStringLiteral("№ ") + number + QStringLiteral("  от ")))
                    << where;
                const DrawnText *title = find(c, QStringLiteral("Раскладка № "));
                ASSERT_TRUE(title) << where;
                const DrawnText *line = find(c, QStringLiteral("Материал: "));
                ASSERT_TRUE(line) << where;
                // Where it fits, the material line is whole and the title at its own place.
                const bool whole = line->text.endsWith(material + QLatin1Char(')'));
                EXPECT_TRUE(whole || line->text.endsWith(QChar(0x2026))) << where;
                if (number.size() == 3) {
                    EXPECT_EQ(std::tie(title->x, title->y, title->px),
                              std::make_tuple(c.width() - 280, 35, 22))
                        << where;
                }
            }
            if (size == MapSize::Small) {
                EXPECT_TRUE(
                    find(pages[0], QStringLiteral("Материал: "))->text.endsWith(QChar(0x2026)));
            }
        }
    }
}

// Checks that every blank of every map of the order carries its number and that no two texts
// overlap; how many numbers stand beside their blank with a leader and how many are turned.
std::pair<int, int> expectEveryBlankNumbered(const TZakaz &z, MapSize size)
{
    CuttingOptions o;
    o.CBox_Size = int(size);
    o.RG_Show = int(BlankLabels::Sizes);
    auto m = calculate(z, o);
    EXPECT_EQ(m->maps.size(), m->run->patterns().size());
    int leaders = 0, turned = 0;
    for (std::size_t i = 0; i < m->maps.size() && i < m->run->patterns().size(); ++i) {
        const MapCanvas &c = m->maps[i];
        const std::string where =
            (size == MapSize::Large ? "large, map " : "small, map ") + std::to_string(i + 1);
        std::map<QString, int> blanks, numbers;
        for (const PlacedBlank &b : m->run->patterns()[i].pattern.path)
            ++blanks[QString::number(b.kind)];
        for (const DrawnText &t : c.texts()) {
            if (t.px == 10 + 2 * int(size) && blanks.count(t.text)) {
                ++numbers[t.text];
                turned += t.turned;
            }
        }
        EXPECT_EQ(numbers, blanks) << where;
        expectTextsApartAndInside(c, where);
        for (const DrawnLine &l : c.lines())
            leaders += l.x2 < 400 + 300 * int(size);
    }
    return {leaders, turned};
}

TEST(PatternMap, EveryNarrowDetailCarriesItsNumber)
{
    TZakaz z = namedOrder(2800, 2070);
    // Strips and plinths: too low for an upright number on a small map; rails low enough for a
    // turned one; a cabinet side for comparison. Sizes are written too, clear of the numbers.
    z.Details = {plainDetail(560, 82, 12), plainDetail(2400, 104, 4), plainDetail(720, 560, 2),
                 plainDetail(110, 1200, 3, true)};
    z.ListTexture = 1; // the rails lie across the sheet
    for (const MapSize size : {MapSize::Small, MapSize::Large}) {
        const auto [leaders, turned] = expectEveryBlankNumbered(z, size);
        // On the small map the strips are numbered beside themselves and the rails turned, on the
        // large one all inside.
        if (size == MapSize::Small) {
            EXPECT_GT(leaders, 0);
            EXPECT_GT(turned, 0);
        }
    }
}

// A sheet crowded with small pieces: numbers that find no room beside their blank go farther out.
TEST(PatternMap, ACrowdedSheetNumbersEveryPiece)
{
    TZakaz z = namedOrder(2800, 2070);
    for (int i = 0; i < 30; ++i)
        z.Details.push_back(plainDetail(60 + i, 30 + i % 7, 12));
    expectEveryBlankNumbered(z, MapSize::Small);
}

// The cut numbers: with them off (whatever the cut order) the maps are those drawn without them,
// pixel for pixel and text for text. With them on, each cut of the pattern is numbered once, in
// the order chosen, clear of every other text and left of the text column; the map's own texts
// stay as they were, and a first-stage line is drawn wider than the blanks' outlines.
TEST(PatternMap, CutNumbersAtTheirLinesClearOfTheTexts)
{
    TZakaz z = namedOrder(2800, 2070);
    z.DopuskList = 10;
    z.Details = {plainDetail(720, 560, 4), plainDetail(564, 500, 2), plainDetail(1200, 300, 3),
                 plainDetail(400, 90, 6)};
    for (const MapSize size : {MapSize::Small, MapSize::Large}) {
        CuttingOptions plain;
        plain.CBox_Size = int(size);
        plain.RG_Show = int(BlankLabels::All);
        const auto drawnPlain = calculate(z, plain);
        for (const CutOrder order : {CutOrder::StripByStrip, CutOrder::StageByStage}) {
            SCOPED_TRACE(int(size) * 10 + int(order));
            CuttingOptions off = plain;
            off.CBox_CutOrder = int(order);
            const auto drawnOff = calculate(z, off);
            CuttingOptions on = off;
            on.CBCutNumbers = true;
            const auto drawnOn = calculate(z, on);
            ASSERT_EQ(drawnOn->maps.size(), drawnPlain->maps.size());
            for (std::size_t i = 0; i < drawnPlain->maps.size(); ++i) {
                const MapCanvas &base = drawnPlain->maps[i];
                EXPECT_EQ(drawnOff->maps[i].image(), base.image());
                EXPECT_EQ(drawnOff->maps[i].dump(), base.dump());

                const MapCanvas &c = drawnOn->maps[i];
                const int numberPx = 2 * int(size) + 9;
                std::map<int, int> seen;
                QList<DrawnText> own;
                for (const DrawnText &t : c.texts()) {
                    if (t.px == numberPx && t.bold)
                        ++seen[t.text.toInt()];
                    else
                        own.append(t);
                }
                ASSERT_EQ(own.size(), base.texts().size());
                for (qsizetype k = 0; k < own.size(); ++k)
                    EXPECT_EQ(std::tie(own[k].text, own[k].x, own[k].y),
                              std::tie(base.texts()[k].text, base.texts()[k].x, base.texts()[k].y));
                const CutSequence cuts =
                    cutSequence(drawnOn->run->patterns()[i], drawnOn->run->params(), order);
                ASSERT_FALSE(cuts.cuts.empty());
                EXPECT_EQ(int(seen.size()), int(cuts.cuts.size()));
                for (const auto &[number, times] : seen) {
                    EXPECT_GE(number, 1);
                    EXPECT_LE(number, int(cuts.cuts.size()));
                    EXPECT_EQ(times, 1) << number;
                }
                for (const DrawnText &t : c.texts()) {
                    if (t.px != numberPx || !t.bold)
                        continue;
                    EXPECT_LT(t.box.right(), MapGeometry::of(size).textLeft);
                    for (const DrawnText &other : c.texts())
                        EXPECT_TRUE(&other == &t || !other.box.intersects(t.box))
                            << t.text.toStdString() << " over " << other.text.toStdString();
                }
                // The widest line: a first-stage cut that is not a trim, away from every text.
                const Geometry geometry(drawnOn->run->patterns()[i], drawnOn->run->params(),
                                        MapGeometry::of(size));
                int wider = 0;
                for (const SawCut &cut : cuts.cuts) {
                    if (cut.kind == CutKind::Trim || cut.stage != 1)
                        continue;
                    const Rect l = cut.line();
                    for (int share = 5; share < 100; share += 10) {
                        const QPoint at =
                            cut.vertical
                                ? QPoint(geometry.x(l.Left) + 1,
                                         geometry.y(l.Top + (l.Bottom - l.Top) * share / 100))
                                : QPoint(geometry.x(l.Left + (l.Right - l.Left) * share / 100),
                                         geometry.y(l.Top) + 1);
                        const QRect near(at - QPoint(4, 4), QSize(9, 9));
                        if (std::any_of(c.texts().begin(), c.texts().end(),
                                        [&](const DrawnText &t) { return t.box.intersects(near); }))
                            continue;
                        EXPECT_EQ(c.image().pixel(at), qRgb(0, 0, 0));
                        wider += base.image().pixel(at) != qRgb(0, 0, 0);
                    }
                }
                EXPECT_GT(wider, 0);
            }
        }
    }
}

// A character the map's face lacks (an emoji in a detail's name) is drawn by another font rather
// than left as a gap; the face's own characters keep their place.
TEST(MapCanvas, EmojiInANameIsDrawnNotLeftAGap)
{
    for (const MapFace face : {MapFace::Serif, MapFace::Sans, MapFace::Mono}) {
        MapCanvas c(400, 60, {});
        c.setFont(face, 24, false);
        const QString head = QStringLiteral("Шкаф ");
        const QString name = head + QString::fromUcs4(U"\U0001F600");
        c.text(10, 10, name);
        const QRect box = c.texts().back().box;
        const int from = 10 + c.textWidth(head);
        EXPECT_GT(box.right(), from + 10) << int(face);
        int dark = 0;
        for (int x = from; x <= box.right(); ++x) {
            for (int y = box.top(); y <= box.bottom(); ++y)
                dark += qGray(c.image().pixel(x, y)) < 128;
        }
        EXPECT_GT(dark, 20) << int(face);
    }
}

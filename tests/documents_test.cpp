// The documents of an order: the specification sheet and pages, the production task, the
// automatic file names, the label pages and their barcodes, the offcut list.
#include "testsupport.h"

#include "documents/code128.h"
#include "documents/labels.h"
#include "documents/offcutlist.h"
#include "documents/pdfpages.h"
#include "documents/productiontask.h"
#include "documents/specification.h"
#include "maps/detailentry.h"

#include "core/materialstorage.h"
#include "core/offcutstorage.h"
#include "settings/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <tuple>

using namespace vedolan;
using namespace vedolan::test;

namespace {

// 600 x 400, band 1 on the left, the order's band-1 overhang 2, blanks 5 mm larger per side.
TZakaz blankOrder()
{
    // The numbers traced by the sheet tests: the 600 side carries the left band, so the detail
    // grows by the overhang to 602, and each blank size grows by 5 on both sides, giving 602 + 10
    // = 612 and 400 + 10 = 410.
    TZakaz order = namedOrder(2800, 2070);
    order.AddB1 = 2;
    order.DopuskZagot = 5;
    TDetailInfo d = plainDetail(600, 400, 2);
    d.Name = QStringLiteral("Полка");
    d.Articul = QStringLiteral("П-1");
    d.BLeft = true;
    order.Details.push_back(d);
    return order;
}

// Returns the cell as the sheet shows it, so numbers and texts are compared as the same strings a
// reader would see.
QString text(const Sheet &sheet, int row, int column)
{
    return sheet.shown(row, column);
}

} // namespace

// The first option gives the title rows and the second the article column, as the expected layout
// shows; the header then fills rows 5 and 6 and the first detail is row 7.
TEST(SpecificationSheet, BlankAndDetailSizesWithTheArticleColumn)
{
    const Sheet sheet = specificationSheet(blankOrder(), {true, true, false});
    EXPECT_EQ(text(sheet, 1, 1), QStringLiteral("\"Кухня\""));
    EXPECT_EQ(text(sheet, 2, 1), QStringLiteral("№ 12  от 10.01.2025"));
    EXPECT_TRUE(sheet.cell(2, 1)->text.has_value()); // kept as typed, not as a date
    EXPECT_EQ(text(sheet, 5, 5), QStringLiteral("Заготовка (в мм.)"));
    EXPECT_EQ(text(sheet, 5, 10), QStringLiteral("Деталь (в мм.)"));
    EXPECT_EQ(text(sheet, 6, 11), QStringLiteral("Ширина"));
    // The blank 612 x 410, the edge codes, the detail 602 x 400.
    const QStringList row = {QStringLiteral("1"),   QStringLiteral("Полка"), QStringLiteral("П-1"),
                             QStringLiteral("2"),   QStringLiteral("612"),   QStringLiteral("410"),
                             QStringLiteral("0"),   QStringLiteral("/"),     QString(),
                             QStringLiteral("602"), QStringLiteral("400")};
    // Columns 1 to 11 of the first detail row: position, name, article, count, blank sizes, the
    // three edge-code columns, then the detail sizes.
    for (int c = 1; c <= row.size(); ++c)
        EXPECT_EQ(text(sheet, 7, c), row[c - 1]) << "column " << c;
    EXPECT_TRUE(sheet.cell(7, 2)->text.has_value());
    // The header row is bold across all 13 columns, two more than the detail row fills.
    for (int c = 1; c <= 13; ++c)
        EXPECT_TRUE(sheet.cell(6, c) && sheet.cell(6, c)->format.bold) << c;
    // Only header cells are bold; the detail rows keep the plain format.
    EXPECT_FALSE(sheet.cell(7, 1)->format.bold);
}

// With DopuskZagot 0 the blank columns disappear; the third option gives one column per side, so
// the band on each side shows as its number.
TEST(SpecificationSheet, ColumnsMoveWithoutTheArticleAndMarkEachSide)
{
    TZakaz order = blankOrder();
    order.DopuskZagot = 0;
    TDetailInfo &d = order.Details.front();
    d.BRight2 = true;
    d.BTop = true;
    d.BTop2 = true; // band 2 wins on a side with both
    // With DontUse set the count column shows 0 although the detail's number is 2.
    d.DontUse = true;
    // Without the article the columns shift left by one: the count moves to column 3 and the
    // detail sizes to column 4.
    const Sheet sheet = specificationSheet(order, {true, false, true});
    EXPECT_EQ(text(sheet, 5, 3), QStringLiteral("Кол-во"));
    EXPECT_EQ(text(sheet, 5, 4), QStringLiteral("Деталь (в мм.)"));
    EXPECT_EQ(text(sheet, 5, 6), QStringLiteral("Текст."));
    EXPECT_EQ(text(sheet, 6, 7), QStringLiteral("слева"));
    EXPECT_EQ(text(sheet, 6, 10), QStringLiteral("снизу"));
    // The side columns read left 1, right 2, top 2 and bottom empty: the top has both bands and
    // shows 2.
    const QStringList row = {QStringLiteral("1"),   QStringLiteral("Полка"),
                             QStringLiteral("0"),   QStringLiteral("602"),
                             QStringLiteral("402"), QStringLiteral("0"),
                             QStringLiteral("1"),   QStringLiteral("2"),
                             QStringLiteral("2"),   QString()};
    for (int c = 1; c <= row.size(); ++c)
        EXPECT_EQ(text(sheet, 7, c), row[c - 1]) << "column " << c;
    // Without the article column the header ends at column 12, so column 13 holds no cell at all.
    EXPECT_EQ(sheet.cell(6, 13), nullptr); // bold up to column 12 only
}

// With the title off nothing precedes the details, so the first detail takes row 1 and no cell
// anywhere is bold.
TEST(SpecificationSheet, WithoutTheTitleTheFirstDetailIsInRowOneAndNothingIsBold)
{
    const Sheet sheet = specificationSheet(blankOrder(), {false, true, false});
    EXPECT_EQ(text(sheet, 1, 2), QStringLiteral("Полка"));
    for (const auto &[at, cell] : sheet.cells())
        EXPECT_FALSE(cell.format.bold) << at.first << "," << at.second;
}

// Each case traces one rule: "/" becomes a space, so "17/2" gives "17 2"; the date form appends
// two spaces, "от" and the date as dd.MM.yyyy.
TEST(SpecificationFile, NamesOfTheAutomaticCopy)
{
    TZakaz order = namedOrder(2800, 2070);
    order.Date = QDate(2026, 12, 11);
    const struct
    {
        QString number;
        SpecFileName rule;
        QString name;
    } cases[] = {
        {QStringLiteral("17/2"), SpecFileName::NumberAndDate,
         QStringLiteral("17 2  от 11.12.2026")},
        {QStringLiteral("17/2"), SpecFileName::Number, QStringLiteral("17 2")},
        {QStringLiteral(" a\"*:<>?\\|b "), SpecFileName::Number, QStringLiteral("a        b")},
        {QStringLiteral(".."), SpecFileName::Number, QStringLiteral("noname")},
        {QStringLiteral("/"), SpecFileName::Number, QStringLiteral("noname")},
    };
    // A number that leaves nothing usable, such as "/" turned into a trimmed space or "..", falls
    // back to "noname".
    for (const auto &c : cases) {
        order.Number = c.number;
        EXPECT_EQ(specFileBaseName(order, c.rule), c.name) << c.number.toStdString();
    }

    SettingsStore settings;
    order.Number = QStringLiteral("17/2");
    // The path stays empty until automatic saving is switched on, even with a valid order.
    EXPECT_EQ(specAutoSavePath(order, settings), QString());
    settings.setChecked(setting::CB_AutoSaveSpec, true);
    settings.setText(setting::DirEdit_SaveSpec, QStringLiteral("/tmp/spec"));
    // The path joins the chosen folder, the base name of the default number-and-date rule, and the
    // extension of the default format.
    EXPECT_EQ(specAutoSavePath(order, settings),
              QStringLiteral("/tmp/spec/17 2  от 11.12.2026.xlsx"));
    // Item 1 of the format list selects CSV, and item 1 of the name list selects the number alone.
    settings.setItemIndex(setting::CB_AutoSaveSpecFormat, 1);
    settings.setItemIndex(setting::CB_AutoSaveSpecName, 1);
    EXPECT_EQ(specAutoSavePath(order, settings), QStringLiteral("/tmp/spec/17 2.csv"));
}

// The sheet is written without the title or article column, so the file is one line for the one
// detail.
TEST(SpecificationFile, CsvIsInCodePage1251WithCrLf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.csv"));
    TZakaz order = blankOrder();
    order.Details.front().Name = QStringLiteral("Полка; верхняя");
    ASSERT_EQ(writeCsv(specificationSheet(order, {false, false, false}), path), QString());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The name holds the separator, so it is quoted as a whole; fields are joined by ";" and the
    // line ends with CR LF.
    EXPECT_EQ(file.readAll(),
              QByteArray("1;\"\xcf\xee\xeb\xea\xe0; \xe2\xe5\xf0\xf5\xed\xff\xff\";2;"
                         "612;410;0;/;;602;400\r\n"));
}

// With DopuskZagot 0 and 60 one-piece details, page 1 takes 40 rows and page 2 the other 20.
TEST(SpecificationPages, SixtyDetailsBreakAfterTheRowPassing1090)
{
    TZakaz order = blankOrder();
    order.DopuskZagot = 0;
    order.Details.assign(60, plainDetail(600, 400, 1));
    order.Details[59].Name = QStringLiteral("Последняя");
    const std::vector<MapCanvas> pages = specificationPages(order);
    ASSERT_EQ(pages.size(), 2u);
    // Matches a text only at its exact drawing position, so a row drawn one pixel off fails.
    const auto hasText = [](const MapCanvas &page, int x, int y, const QString &t) {
        for (const DrawnText &d : page.texts())
            if (d.x == x && d.y == y && d.text == t)
                return true;
        return false;
    };
    // Forty rows of 25 from y = 110: the fortieth ends at 1110, the first below 1090.
    EXPECT_TRUE(hasText(pages[0], 40, 110 + 39 * 25 + 2, QStringLiteral("40")));
    EXPECT_FALSE(hasText(pages[0], 40, 110 + 40 * 25 + 2, QStringLiteral("41")));
    // The second page's rows also start at y 110, so detail 41 is at 112 and the sixtieth, its
    // twentieth row, at 110 + 19 * 25 + 2 = 587.
    EXPECT_TRUE(hasText(pages[1], 700, 35, QStringLiteral("Лист № 2")));
    EXPECT_TRUE(hasText(pages[1], 40, 112, QStringLiteral("41")));
    EXPECT_TRUE(hasText(pages[1], 65, 110 + 19 * 25 + 2, QStringLiteral("Последняя")));
    EXPECT_TRUE(hasText(pages[0], 705, 112, QStringLiteral("   1")));
    // A page is 900 by 1300, whatever the number of rows on it.
    EXPECT_EQ(pages[0].width(), 900);
    EXPECT_EQ(pages[0].height(), 1300);

    // An order without details gives no pages at all, not one empty page.
    order.Details.clear();
    EXPECT_TRUE(specificationPages(order).empty());
}

// The text "Д" is left out of the count, as it also sits at x 65 below y 112.
TEST(SpecificationPages, ALongNameWrapsAndMakesItsRowTaller)
{
    TZakaz order = blankOrder();
    order.Details.front().Name =
        QStringLiteral("Боковина левая шкафа-купе с фрезеровкой под петли и полкодержатели");
    order.Details.push_back(plainDetail(300, 200, 1));
    const std::vector<MapCanvas> pages = specificationPages(order);
    ASSERT_EQ(pages.size(), 1u);
    int nameLines = 0;
    int secondRowTop = 0;
    for (const DrawnText &d : pages[0].texts()) {
        // Name lines are counted by their x 65; a second line proves the name wrapped.
        if (d.x == 65 && d.y >= 112 && d.text != QStringLiteral("Д"))
            ++nameLines;
        if (d.x == 40 && d.text == QStringLiteral("2"))
            secondRowTop = d.y - 2;
    }
    EXPECT_GE(nameLines, 2);
    // A wrapped first row pushes the second row's top past 110 + 25, the top of an unwrapped
    // second row.
    EXPECT_GT(secondRowTop, 110 + 25);
    // The blank sizes follow the detail sizes.
    bool blank = false;
    // The blank of the 600 x 400 detail with 5 per side reads 610x410, drawn at x 785.
    for (const DrawnText &d : pages[0].texts())
        blank = blank || (d.x == 785 && d.text.startsWith(QStringLiteral("610x410")));
    EXPECT_TRUE(blank);
}

// Prices are passed in order as the C9, E9 and G9 cells the row-cost formula multiplies.
TEST(ProductionTask, PricedDetailRowWithFormulasAndTheirValues)
{
    TZakaz order = namedOrder(2800, 2070);
    TDetailInfo d = plainDetail(600, 400, 2);
    d.BLeft = d.BRight = true;
    d.BTop2 = true;
    order.Details.push_back(d);
    const Sheet sheet = productionTaskSheet(order, {100.0, 10.0, 20.0});
    const QStringList counts = {QStringLiteral("2"), QStringLiteral("0"), QStringLiteral("0"),
                                QStringLiteral("1")};
    // Band counts per size, columns F to I: two band-1 sides on the 600 size, none on the 400, and
    // one band-2 side on the 400.
    for (int c = 6; c <= 9; ++c)
        EXPECT_EQ(sheet.shown(15, c), counts[c - 6]);
    const struct
    {
        int column;
        const char *formula;
        double value;
    } formulas[] = {
        {10, "=C15*D15*E15/1000000", 0.48},
        {11, "=(C15*F15+D15*G15)*E15/1000", 2.4},
        {12, "=(C15*H15+D15*I15)*E15/1000", 0.8},
        {13, "=J15*$C$9+K15*$E$9+L15*$G$9", 88},
        {5, "=SUM(E15:E15)", 2},
        {13, "=SUM(M15:M15)", 88},
    };
    for (const auto &f : formulas) {
        // With a single detail in row 15, the totals row is 16 and its sums span only row 15.
        const int row = QLatin1String(f.formula).startsWith(QLatin1String("=SUM")) ? 16 : 15;
        const Cell *cell = sheet.cell(row, f.column);
        ASSERT_NE(cell, nullptr) << f.formula;
        EXPECT_EQ(cell->formula, QLatin1String(f.formula));
        // Each formula cell also carries its computed value; value_or(-1) makes a missing value
        // fail the comparison.
        EXPECT_NEAR(cell->number.value_or(-1), f.value, 1e-9) << f.formula;
    }
    EXPECT_EQ(sheet.shown(16, 1), QStringLiteral("Итого"));
    EXPECT_EQ(sheet.shown(2, 3), QStringLiteral("№ 12  от 10.01.2025"));
    // Without prices the price cells are empty and the sum is 0.
    const Sheet unpriced = productionTaskSheet(order);
    EXPECT_EQ(unpriced.cell(9, 3), nullptr);
    EXPECT_EQ(unpriced.cell(15, 13)->number, 0.0);
}

// With three details in rows 15 to 17 the totals row is 18, and the blocks below it keep their
// distance: the signatures at 22, the act at 28, its signatures at 35.
TEST(ProductionTask, RowsMergesAndLinesFollowTheNumberOfDetails)
{
    TZakaz order = namedOrder(2800, 2070);
    order.Details.assign(3, plainDetail(600, 400, 1));
    const Sheet sheet = productionTaskSheet(order);
    EXPECT_EQ(sheet.shown(18, 1), QStringLiteral("Итого"));
    EXPECT_EQ(sheet.shown(22, 2), QStringLiteral("Поставщик"));
    EXPECT_EQ(sheet.shown(22, 7), QStringLiteral("Заказчик"));
    EXPECT_EQ(sheet.shown(28, 3), QStringLiteral("АКТ ПРИЕМА - ПЕРЕДАЧИ ГОТОВОЙ ПРОДУКЦИИ"));
    EXPECT_EQ(sheet.shown(35, 2), QStringLiteral("Поставщик"));
    EXPECT_EQ(sheet.shown(12, 6), QStringLiteral("Кол-во\nкромка1\n(длина)"));
    const std::vector<Merge> &merges = sheet.merges();
    // Header cells spanning rows 12 to 14 are merged vertically, and the row-2 and row-9 titles
    // span two columns.
    for (const Merge m :
         {Merge{2, 1, 2, 2}, Merge{9, 1, 9, 2}, Merge{12, 1, 14, 1}, Merge{12, 13, 14, 13}})
        EXPECT_NE(std::find(merges.begin(), merges.end(), m), merges.end())
            << m.firstRow << "," << m.firstColumn;
    // Reads the whole format of a cell; the cell must exist, since the pointer is used unchecked.
    const auto border = [&](int r, int c) { return sheet.cell(r, c)->format; };
    EXPECT_EQ(border(12, 1).borderTop, Border::Medium);
    EXPECT_EQ(border(13, 1).borderLeft, Border::Medium);
    // Inner cells of the detail block have thin borders, while the block's outer edges and the
    // totals row are medium.
    EXPECT_EQ(border(16, 6).borderTop, Border::Thin);
    EXPECT_EQ(border(16, 6).borderLeft, Border::Thin);
    EXPECT_EQ(border(15, 6).borderTop, Border::Medium);
    EXPECT_EQ(border(18, 6).borderTop, Border::Medium);
    EXPECT_EQ(border(18, 6).borderBottom, Border::Medium);
    EXPECT_EQ(border(17, 13).borderRight, Border::Medium);
    EXPECT_EQ(border(22, 3).borderBottom, Border::Thin);
    EXPECT_EQ(border(23, 10).borderBottom, Border::Thin);
    EXPECT_TRUE(border(12, 2).wrap);
    // Column 2 is 15 wide, and the sheet is printed landscape.
    EXPECT_EQ(sheet.columnWidths().at(2), 15);
    EXPECT_TRUE(sheet.landscape());

    // Without details the total row is row 15, with zeros instead of a sum over itself.
    order.Details.clear();
    const Sheet empty = productionTaskSheet(order);
    EXPECT_EQ(empty.shown(15, 1), QStringLiteral("Итого"));
    EXPECT_TRUE(empty.cell(15, 5)->formula.isEmpty());
    EXPECT_EQ(empty.shown(15, 5), QStringLiteral("0"));
}

// Both writers return an empty string on success and an error message on failure.
TEST(Sheets, WorkbookAndPdfFilesAreWrittenAndAFailureNamesTheFile)
{
    QTemporaryDir dir;
    TZakaz order = namedOrder(2800, 2070);
    order.Details.assign(3, plainDetail(600, 400, 1));
    const QString book = dir.filePath(QStringLiteral("task.xlsx"));
    ASSERT_EQ(writeXlsx(productionTaskSheet(order), book), QString());
    QFile file(book);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.read(2), QByteArray("PK"));

    const QString missing = dir.filePath(QStringLiteral("нет/task.xlsx"));
    // A path inside a missing folder fails, and the message must name that path.
    EXPECT_TRUE(writeXlsx(productionTaskSheet(order), missing).contains(missing));

    // The specification's pages are rendered to images first, then written as one PDF.
    const QString pdf = dir.filePath(QStringLiteral("spec.pdf"));
    std::vector<QImage> images;
    for (const MapCanvas &page : specificationPages(order))
        images.push_back(page.image());
    ASSERT_EQ(writePagesPdf(images, pdf), QString());
    QFile pdfFile(pdf);
    ASSERT_TRUE(pdfFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdfFile.readAll().startsWith("%PDF"));
}

// At 5 pixels per millimetre the cases expect the fraction dropped: 38.1 mm is 190.5 and gives
// 190, 0.19 mm is 0.95 and gives 0.
TEST(Labels, MillimetresArePixelsAtFiveToTheMillimetre)
{
    const std::pair<double, int> cases[] = {{21.2, 106}, {38.1, 190}, {0.3, 1},
                                            {0.29, 1},   {0.19, 0},   {210, 1050}};
    for (const auto &[mm, px] : cases)
        EXPECT_EQ(labelPixels(mm), px) << mm;
}

// A 190 x 106 label is 38.1 x 21.2 mm at 5 per mm; a page holds 5 * 13 = 65 cells, the first taken
// by the page label, so 64 labels.
TEST(Labels, GridCellsWithThePageLabelFirst)
{
    const TZakaz order = namedOrder(2800, 2070);
    const LabelGrid grid; // 5 per row, 13 rows
    std::vector<Label> labels;
    labels.push_back({MapCanvas(190, 106), 65});
    const LabelSheets sheets = placeLabels(labels, grid, PageLabelKind::Details, order);
    ASSERT_EQ(sheets.pages.size(), 2u);
    ASSERT_EQ(sheets.places.size(), 65u);
    // A place is page, column, row: labels fill row 0 from column 1, then wrap to column 0 of the
    // next row.
    EXPECT_EQ(sheets.places[0], (LabelPlace{0, 1, 0}));
    EXPECT_EQ(sheets.places[4], (LabelPlace{0, 0, 1}));
    EXPECT_EQ(sheets.places[63], (LabelPlace{0, 4, 12}));
    // 65 copies fill page 1 with 64 and put the last one on page 2 after its page label.
    EXPECT_EQ(sheets.places[64], (LabelPlace{1, 1, 0})); // (0, 0) of page 2 is its page label
    // 1050 by 1485 pixels is a 210 by 297 mm page at 5 per mm, drawn in one-bit colour.
    EXPECT_EQ(sheets.pages[0].size(), QSize(1050, 1485));
    EXPECT_EQ(sheets.pages[0].format(), QImage::Format_Mono);

    // A full last page leaves no empty page after it; no labels still give one page.
    labels.front().copies = 64;
    EXPECT_EQ(placeLabels(labels, grid, PageLabelKind::Details, order).pages.size(), 1u);
    EXPECT_EQ(placeLabels({}, grid, PageLabelKind::Offcuts, order).pages.size(), 1u);

    // One label per row: the first row holds only the page label.
    LabelGrid narrow = grid;
    narrow.perRow = 1;
    narrow.rows = 3;
    labels.front().copies = 3;
    const LabelSheets column = placeLabels(labels, narrow, PageLabelKind::Details, order);
    EXPECT_EQ(column.places, (std::vector<LabelPlace>{{0, 0, 1}, {0, 0, 2}, {1, 0, 1}}));
    // A single row leaves no cell beside the page label, and labels that need more than
    // kMaxLabelPages pages are refused too; both report an error.
    narrow.rows = 1;
    EXPECT_FALSE(placeLabels(labels, narrow, PageLabelKind::Details, order).error.isEmpty());
    labels.front().copies = 64 * (kMaxLabelPages + 1);
    EXPECT_FALSE(placeLabels(labels, grid, PageLabelKind::Details, order).error.isEmpty());
}

// The detail with count 0 and the DontUse detail get no label; the first is printed 2 sets * 3 = 6
// times.
TEST(Labels, DetailLabelCountsFollowThePrintType)
{
    TZakaz order = namedOrder(2800, 2070);
    order.ComplNum = 2;
    order.DopuskZagot = 1;
    order.Details = {plainDetail(600, 400, 3), plainDetail(500, 300, 0), plainDetail(400, 300, 1)};
    order.Details[2].DontUse = true;
    order.Details[0].Articul = QStringLiteral(" А-1 ");
    LabelGrid grid;
    std::vector<Label> labels = detailLabels(order, grid);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].copies, 6);
    const QList<DrawnText> &texts = labels[0].picture.texts();
    ASSERT_GE(texts.size(), 4);
    EXPECT_EQ(texts[0].text, QStringLiteral("№ 12 от 10.01.2025"));
    // The article appears with its surrounding spaces trimmed.
    EXPECT_EQ(texts[1].text, QStringLiteral("А-1"));
    EXPECT_EQ(texts[3].text, QStringLiteral("  1: 600x400 +2"));
    EXPECT_EQ(labels[0].picture.width(), 190);
    // Printed per set, the same detail gets a single copy.
    grid.type = LabelPrintType::PerSet;
    EXPECT_EQ(detailLabels(order, grid)[0].copies, 1);
}

// The underlines of the detail-list entry at (x, y) on a page: for each underlined size (by its
// left end) its lines from the top, "-" solid and "." dotted.
QMap<int, QString> underlines(const MapCanvas &page, int x, int y)
{
    // Only horizontal lines under the entry count: within 40 below its y and 200 right of its x.
    QList<DrawnLine> lines;
    for (const DrawnLine &l : page.lines()) {
        if (l.y1 == l.y2 && l.y1 > y && l.y1 < y + 40 && l.x1 >= x && l.x1 < x + 200)
            lines.append(l);
    }
    // Lines are ordered top to bottom, so each size's marks read in drawing order.
    std::sort(lines.begin(), lines.end(),
              [](const DrawnLine &a, const DrawnLine &b) { return a.y1 < b.y1; });
    // Keyed by the line's left end, each size collects its marks; the map's key order puts the
    // length before the width.
    QMap<int, QString> under;
    for (const DrawnLine &l : lines)
        under[l.x1] += l.dotted ? u'.' : u'-';
    return under;
}

// Band 1 and band 2 on one side: both are drawn under that size, on the specification's pages and
// on the labels alike (the routine of the maps).
TEST(DetailEntries, BothBandsOnOneSideAreUnderlinedOnPagesAndLabels)
{
    // Each case sets bands on a 600 x 400 detail and expects the same marks on the page entry and
    // on the label entry.
    struct Case
    {
        const char *what;
        std::function<void(TDetailInfo &)> bands;
        const char *under; // of the banded sizes, the length first
    };
    const Case cases[] = {
        {"left with both", [](TDetailInfo &d) { d.BLeft = d.BLeft2 = true; }, "-."},
        {"left with both, right band 1",
         [](TDetailInfo &d) { d.BLeft = d.BLeft2 = d.BRight = true; }, "-."},
        {"every side with both",
         [](TDetailInfo &d) {
             d.BLeft = d.BLeft2 = d.BRight = d.BRight2 = true;
             d.BTop = d.BTop2 = d.BBottom = d.BBottom2 = true;
         },
         "-. -."},
        {"two sides of band 1 and one of band 2",
         [](TDetailInfo &d) { d.BLeft = d.BRight = d.BTop2 = true; }, "-- ."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TZakaz order = namedOrder(2800, 2070);
        order.DopuskZagot = 0;
        TDetailInfo d = plainDetail(600, 400, 1);
        c.bands(d);
        order.Details = {d};
        const std::vector<MapCanvas> pages = specificationPages(order);
        ASSERT_FALSE(pages.empty());
        const std::vector<Label> labels = detailLabels(order, LabelGrid{});
        ASSERT_EQ(labels.size(), 1u);
        // The page entry is read at (615, 112), the label entry at (10, 58).
        for (const auto &[page, x, y] :
             {std::tuple<const MapCanvas &, int, int>{pages[0], 615, 112},
              std::tuple<const MapCanvas &, int, int>{labels[0].picture, 10, 58}}) {
            EXPECT_EQ(underlines(page, x, y).values().join(u' '), QLatin1String(c.under)) << x;
        }
    }
    // The maps keep their rule: a size with more than two bands on its sides is not underlined.
    MapCanvas map(400, 80);
    DetailEntry entry;
    entry.number = 1;
    entry.firstSize = 600;
    entry.secondSize = 400;
    entry.band1First = 2;
    entry.band2First = 1;
    entry.band1Second = 1;
    drawDetailEntry(map, 10, 10, entry);
    EXPECT_EQ(underlines(map, 10, 10).values().join(u' '), QLatin1String("-"));
}

// Empty data and data with a character outside ASCII give no symbol, so they are checked before
// any reader is needed.
TEST(Barcodes, DrawnSymbolsDecodeBackWithAnIndependentReader)
{
    const QString reader = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    EXPECT_FALSE(code128(QString()).has_value());
    EXPECT_FALSE(code128(QStringLiteral("№1")).has_value());
    if (reader.isEmpty())
        GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
    QTemporaryDir dir;
    // The data mix digits of odd and even counts, letters of both cases and punctuation.
    for (const QString &data :
         {QStringLiteral("17/2-3"), QStringLiteral("12-5"), QStringLiteral("1234567"),
          QStringLiteral("A123456b"), QStringLiteral("00")}) {
        MapCanvas picture(400, 80);
        ASSERT_TRUE(drawBarcode(picture, data, 0)) << data.toStdString();
        const QString file = dir.filePath(QStringLiteral("code.png"));
        ASSERT_TRUE(picture.image().save(file));
        QProcess zbar;
        // Only Code 128 is enabled in the reader, so a symbol misread as another kind cannot pass.
        zbar.start(reader, {QStringLiteral("--raw"), QStringLiteral("-q"),
                            QStringLiteral("-Sdisable"), QStringLiteral("-Scode128.enable"), file});
        ASSERT_TRUE(zbar.waitForFinished(20000));
        EXPECT_EQ(QString::fromLatin1(zbar.readAllStandardOutput()).trimmed(), data);
    }
    // A default label has room for the order's key and the detail's position below its texts.
    TZakaz order = namedOrder(2800, 2070);
    order.Number = QStringLiteral("17/2");
    order.ZakazNo = 1234;
    order.Details = {plainDetail(600, 400, 1)};
    const std::vector<Label> labels = detailLabels(order, LabelGrid{});
    const QString file = dir.filePath(QStringLiteral("label.png"));
    // The 190 x 106 label is scaled three times before reading, to 570 x 318.
    ASSERT_TRUE(labels[0].picture.image().scaled(190 * 3, 106 * 3).save(file));
    QProcess zbar;
    zbar.start(reader, {QStringLiteral("--raw"), QStringLiteral("-q"), file});
    ASSERT_TRUE(zbar.waitForFinished(20000));
    EXPECT_EQ(QString::fromLatin1(zbar.readAllStandardOutput()).trimmed(),
              QStringLiteral("D-1234-01"));
}

namespace {

// A parameterized fixture with an open database; the macro at the end gives its parameters, so
// each test runs on each kind.
class OffcutList : public OnOpenDatabase
{
};

} // namespace

// Rows are ordered by material name, and within one material by length: the 500 offcut comes
// before the 900.
TEST_P(OffcutList, RowsOfTheBaseByMaterialName)
{
    MaterialStorage materials{db, prompt};
    OffcutStorage offcuts{db, prompt};
    // add returns an optional id, dereferenced here because a fresh database takes both names.
    const int pine = *materials.add(QStringLiteral("Сосна"));
    const int board = *materials.add(QStringLiteral("ЛДСП"));
    // Each stored offcut is an id 0, length, width, count and article; only the pine offcut has an
    // article.
    ASSERT_TRUE(offcuts.store(pine, {0, 700, 300, 2, QStringLiteral("С-7")}));
    ASSERT_TRUE(offcuts.store(board, {0, 900, 450, 1, {}}));
    ASSERT_TRUE(offcuts.store(board, {0, 500, 450, 3, {}}));
    const DbResult<std::vector<OffcutListRow>> rows = offcutListRows(db);
    ASSERT_TRUE(rows.ok());
    const Sheet sheet = offcutListSheet(*rows);
    const QStringList expected[] = {
        {QStringLiteral("Материал"), QStringLiteral("Артикул"), QStringLiteral("Размер (в мм.)"),
         QString(), QStringLiteral("Кол-во")},
        {QString(), QString(), QStringLiteral("Длина"), QStringLiteral("Ширина"), QString()},
        {QStringLiteral("ЛДСП"), QString(), QStringLiteral("500"), QStringLiteral("450"),
         QStringLiteral("3")},
        {QStringLiteral("ЛДСП"), QString(), QStringLiteral("900"), QStringLiteral("450"),
         QStringLiteral("1")},
        {QStringLiteral("Сосна"), QStringLiteral("С-7"), QStringLiteral("700"),
         QStringLiteral("300"), QStringLiteral("2")},
    };
    // Two header rows plus three offcuts give five rows; the "Размер" heading spans the length and
    // width columns.
    ASSERT_EQ(sheet.rowCount(), 5);
    for (int r = 1; r <= 5; ++r)
        for (int c = 1; c <= 5; ++c)
            EXPECT_EQ(sheet.shown(r, c), expected[r - 1][c - 1]) << r << "," << c;
    // The second header row is bold, but the data rows are not.
    EXPECT_TRUE(sheet.cell(2, 4)->format.bold);
    EXPECT_FALSE(sheet.cell(3, 1)->format.bold);
}

VEDOLAN_ON_BOTH_KINDS(OffcutList);

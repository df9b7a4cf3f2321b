// The preview of printed pages: its tabs, page navigation and the printing of the current page
// or of all pages.
#include "testsupport.h"

#include "documents/specification.h"
#include "ui/markpreview.h"

#include <QComboBox>
#include <QFile>
#include <QPrinter>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cmath>

using namespace vedolan;
using namespace vedolan::test;

namespace {

// Counts the page objects of a PDF by matching "/Type /Page" followed by a newline, carriage
// return or space, so the page tree's "/Type /Pages" is not counted. A file that cannot be opened,
// such as one never written, gives -1, which matches no expected page count.
int pdfPages(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray pdf = file.readAll();
    return int(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "));
}

} // namespace

TEST(MarkPreview, NavigatesAndPrintsTheCurrentOrEveryPage)
{
    ScriptedPrompt prompt;
    TForm_MarkPreview preview(prompt);
    // Three equal one-bit pages, enough for three tabs and for navigation to have a first, middle
    // and last page.
    std::vector<QImage> pages(3, QImage(1050, 1485, QImage::Format_Mono));
    for (QImage &p : pages)
        p.fill(1);
    preview.setPages(pages);
    auto *notebook = preview.findChild<QTabWidget *>(QStringLiteral("Notebook"));
    ASSERT_NE(notebook, nullptr);
    // Tab indexes start at 0 while the tab titles count from 1, so index 2 carries the third
    // title.
    EXPECT_EQ(notebook->tabText(2), QStringLiteral("Лист 3"));
    // currentPage() is zero-based. After lastPage() it is 2, nextPage() leaves it there, and
    // previousPage() moves it to 1.
    preview.lastPage();
    preview.nextPage(); // nothing past the last page
    EXPECT_EQ(preview.currentPage(), 2);
    preview.previousPage();
    EXPECT_EQ(preview.currentPage(), 1);

    QTemporaryDir dir;
    QString file;
    bool askedAll = false;
    // The setup callback stands in for the printer dialog. It captures `file` by reference, so
    // each reassignment below redirects the next print. The range it sets decides whether one page
    // or all of them are printed, and returning true lets printing go on.
    preview.setPrinterSetup([&](QWidget *, QPrinter &printer, int count, int current, bool all) {
        EXPECT_EQ(count, 3);
        // The current page reaches the setup counted from one: index 1 in the preview arrives as
        // 2.
        EXPECT_EQ(current, 2);
        askedAll = all;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        printer.setPrintRange(all ? QPrinter::AllPages : QPrinter::CurrentPage);
        return true;
    });
    file = dir.filePath(QStringLiteral("current.pdf"));
    preview.printCurrent();
    EXPECT_FALSE(askedAll);
    // With the CurrentPage range, only the page at index 1 is written.
    EXPECT_EQ(pdfPages(file), 1);
    file = dir.filePath(QStringLiteral("all.pdf"));
    preview.printAll();
    EXPECT_TRUE(askedAll);
    EXPECT_EQ(pdfPages(file), 3);
    // Neither print reported anything to the user through the prompt.
    EXPECT_TRUE(prompt.messages.isEmpty());

    // A setting up that is cancelled prints nothing.
    preview.setPrinterSetup([](QWidget *, QPrinter &, int, int, bool) { return false; });
    file = dir.filePath(QStringLiteral("none.pdf"));
    preview.printAll();
    // When the setup returns false, no output file is created at all.
    EXPECT_FALSE(QFile::exists(file));
}

// Labels are printed drawn again: on A4 sheets as the pages show them, or on a label roll one
// label a page of the label's own size; the current sheet on a roll is that sheet's labels.
TEST(MarkPreview, LabelsArePrintedOnSheetsOrOneAPageOnARoll)
{
    ScriptedPrompt prompt;
    TForm_MarkPreview preview(prompt);
    TZakaz order = namedOrder(2800, 2070);
    order.ZakazNo = 5;
    order.Details = {plainDetail(600, 400, 70)}; // 64 on the first sheet, 6 on the second
    LabelGrid grid;
    std::vector<Label> labels = detailLabels(order, grid);
    LabelSheets sheets = placeLabels(labels, grid, PageLabelKind::Details, order);
    const std::vector<QImage> pages = sheets.pages;
    preview.setLabelPrinting(TForm_MarkPreview::LabelPrinting{labels, sheets, grid});
    preview.setPages(pages);
    auto *paper = preview.findChild<QComboBox *>(QStringLiteral("PaperBox"));
    ASSERT_NE(paper, nullptr);
    EXPECT_EQ(paper->accessibleName(), QStringLiteral("Бумага"));

    QTemporaryDir dir;
    QString file;
    // `offered` records the page count given to the setup: sheets when printing on A4, single
    // labels when printing on a roll.
    int offered = 0;
    preview.setPrinterSetup([&](QWidget *, QPrinter &printer, int count, int, bool all) {
        offered = count;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        printer.setPrintRange(all ? QPrinter::AllPages : QPrinter::CurrentPage);
        return true;
    });
    const struct
    {
        LabelMedia media;
        bool all;
        int offered;
        int printed;
        QSizeF page; // points
    } runs[] = {
        {LabelMedia::Sheets, true, 2, 2, {595, 842}},
        {LabelMedia::Roll, true, 70, 70, {108, 60}},
        {LabelMedia::Roll, false, 70, 6, {108, 60}}, // the second sheet's labels
    };
    // Selecting the second sheet is what makes the roll's current-page run print only that sheet's
    // 6 labels.
    preview.setCurrentPage(1);
    for (const auto &r : runs) {
        preview.setLabelMedia(r.media);
        // Since `all` is 0 or 1, `media * 2 + all` gives each run its own file name.
        file = dir.filePath(QStringLiteral("labels%1.pdf").arg(int(r.media) * 2 + int(r.all)));
        r.all ? preview.printAll() : preview.printCurrent();
        EXPECT_EQ(offered, r.offered);
        EXPECT_EQ(pdfPages(file), r.printed) << file.toStdString();
        QFile pdf(file);
        ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
        // The pattern matches the first MediaBox in the file. Because it is static, it is compiled
        // once for all the runs.
        static const QRegularExpression box(
            QStringLiteral(R"(/MediaBox \[0 0 ([0-9.]+) ([0-9.]+)\])"));
        const QRegularExpressionMatch m = box.match(QString::fromLatin1(pdf.readAll()));
        ASSERT_TRUE(m.hasMatch()) << file.toStdString();
        // Page sizes are compared after rounding, because the PDF may write fractional points.
        EXPECT_EQ(
            QSizeF(std::round(m.captured(1).toDouble()), std::round(m.captured(2).toDouble())),
            r.page);
    }
    EXPECT_TRUE(prompt.messages.isEmpty());
}

// The specification reaches the printer drawn again with its own calls: its texts are text, and
// no picture is placed.
TEST(MarkPreview, PagesWithTheirDrawingsArePrintedAsText)
{
    ScriptedPrompt prompt;
    TForm_MarkPreview preview(prompt);
    TZakaz order = namedOrder(2800, 2070);
    order.Details = {plainDetail(600, 400, 2)};
    // The canvases are kept for printing. Their images only fill the preview tabs, and they are
    // taken before the canvases are moved away.
    std::vector<MapCanvas> drawn = specificationPages(order);
    std::vector<QImage> pictures;
    for (const MapCanvas &page : drawn)
        pictures.push_back(page.image());
    preview.setPages(pictures);
    preview.setDrawings(std::move(drawn));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("spec.pdf"));
    // No print range is set here, so the printer's default range applies to printAll().
    preview.setPrinterSetup([&](QWidget *, QPrinter &printer, int, int, bool) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        return true;
    });
    preview.printAll();
    EXPECT_TRUE(prompt.messages.isEmpty());
    const auto text = toolOutput(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    const auto images = toolOutput(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file});
    // If either poppler tool gives no output, the content checks are skipped rather than failed.
    if (!text || !images)
        GTEST_SKIP() << "poppler-utils are missing";
    for (const char *shown : {"\"Кухня\"", "Наименование", "600x400"})
        EXPECT_TRUE(text->contains(QString::fromUtf8(shown))) << shown;
    // `pdfimages -list` prints a heading line and a rule line before one line per image. One
    // newline left after trimming therefore means the PDF holds no image.
    EXPECT_EQ(images->trimmed().count(QLatin1Char('\n')), 1) << images->toStdString();
}

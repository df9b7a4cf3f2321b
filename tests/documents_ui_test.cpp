// The preview of printed pages: its tabs, page navigation and the printing of the current page
// or of all pages.
#include "testsupport.h"

#include "ui/markpreview.h"

#include <QFile>
#include <QPrinter>
#include <QTabWidget>
#include <QTemporaryDir>

using namespace vedolan;
using namespace vedolan::test;

namespace {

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
    std::vector<QImage> pages(3, QImage(1050, 1485, QImage::Format_Mono));
    for (QImage &p : pages)
        p.fill(1);
    preview.setPages(pages);
    auto *notebook = preview.findChild<QTabWidget *>(QStringLiteral("Notebook"));
    ASSERT_NE(notebook, nullptr);
    EXPECT_EQ(notebook->tabText(2), QStringLiteral("Лист 3"));
    preview.lastPage();
    preview.nextPage(); // nothing past the last page
    EXPECT_EQ(preview.currentPage(), 2);
    preview.previousPage();
    EXPECT_EQ(preview.currentPage(), 1);

    QTemporaryDir dir;
    QString file;
    bool askedAll = false;
    preview.setPrinterSetup([&](QWidget *, QPrinter &printer, int count, int current, bool all) {
        EXPECT_EQ(count, 3);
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
    EXPECT_EQ(pdfPages(file), 1);
    file = dir.filePath(QStringLiteral("all.pdf"));
    preview.printAll();
    EXPECT_TRUE(askedAll);
    EXPECT_EQ(pdfPages(file), 3);
    EXPECT_TRUE(prompt.messages.isEmpty());

    // A setting up that is cancelled prints nothing.
    preview.setPrinterSetup([](QWidget *, QPrinter &, int, int, bool) { return false; });
    file = dir.filePath(QStringLiteral("none.pdf"));
    preview.printAll();
    EXPECT_FALSE(QFile::exists(file));
}

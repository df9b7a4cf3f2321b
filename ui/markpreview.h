#pragma once

#include <QDialog>
#include <QImage>

#include <functional>
#include <vector>

class QPrinter;
class QTabWidget;

namespace vedolan {

class UserPrompt;

// The preview of printed pages ("Марки" for labels, "Спецификация" for the specification):
// one tab "Лист N" per page with the picture at its natural size in a scroll box, the buttons of
// page navigation and the two print commands. Dragging a picture scrolls it; the wheel scrolls
// 10 pixels, sideways with Shift.
class TForm_MarkPreview : public QDialog
{
    Q_OBJECT
public:
    // Asks for the printer and the pages (from, to: 1-based; 0 for all); false when cancelled.
    using PrinterSetup =
        std::function<bool(QWidget *parent, QPrinter &printer, int pages, int current, bool all)>;

    TForm_MarkPreview(UserPrompt &prompt, QWidget *parent = nullptr);

    void setPages(const std::vector<QImage> &pages);
    int pageCount() const;
    int currentPage() const; // from 0
    void setCurrentPage(int page);
    // "test" on the command line: every printed sheet is also written as a BMP file.
    void setTestPrinting(bool on) { m_testPrinting = on; }
    void setPrinterSetup(PrinterSetup setup) { m_setup = std::move(setup); }

    void firstPage() { setCurrentPage(0); }
    void previousPage() { setCurrentPage(currentPage() - 1); }
    void nextPage() { setCurrentPage(currentPage() + 1); }
    void lastPage() { setCurrentPage(pageCount() - 1); }
    void printCurrent() { print(false); }
    void printAll() { print(true); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void print(bool all);

    UserPrompt &m_prompt;
    QTabWidget *Notebook;
    std::vector<QImage> m_pages;
    PrinterSetup m_setup;
    bool m_testPrinting = false;
    QPoint m_dragFrom;
};

} // namespace vedolan

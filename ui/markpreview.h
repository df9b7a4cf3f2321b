#pragma once

#include "documents/labels.h"

#include "maps/mapcanvas.h"

#include <QDialog>
#include <QImage>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QPagedPaintDevice;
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
    // The pages' own drawing calls in the order of the pictures (the specification): the printer
    // gets them, texts as texts and lines as lines. setPages() drops them.
    void setDrawings(std::vector<MapCanvas> drawings) { m_drawings = std::move(drawings); }
    int pageCount() const;
    int currentPage() const; // from 0
    void setCurrentPage(int page);
    // "test" on the command line: every printed sheet is also written as a BMP file.
    void setTestPrinting(bool on) { m_testPrinting = on; }
    void setPrinterSetup(PrinterSetup setup) { m_setup = std::move(setup); }

    // Labels reach paper drawn again on the printer (text as text, bars as bars): on A4 sheets
    // as the pages show them, or on a label printer's roll, one label a page of the label's
    // size. While this is set the window offers the choice "Бумага"; without it (the
    // specification) the pages are printed as pictures.
    struct LabelPrinting
    {
        std::vector<Label> labels;
        LabelSheets sheets;
        LabelGrid grid;
    };
    void setLabelPrinting(std::optional<LabelPrinting> printing);
    LabelMedia labelMedia() const;
    void setLabelMedia(LabelMedia media);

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
    void printLabels(bool all);

    UserPrompt &m_prompt;
    QTabWidget *Notebook;
    std::vector<QImage> m_pages;
    std::vector<MapCanvas> m_drawings;
    PrinterSetup m_setup;
    bool m_testPrinting = false;
    QPoint m_dragFrom;
    std::optional<LabelPrinting> m_labels;
    QComboBox *PaperBox;
    QWidget *m_paper; // the choice with its caption
};

} // namespace vedolan

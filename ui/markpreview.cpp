/*
 * A preview dialog of page pictures. setPages builds one scroll-box tab per image, and the event
 * filter turns dragging and the wheel into scrolling of the current tab. Both print commands first
 * go through a replaceable setup function, by default a print dialog. Labels are then drawn again
 * through paintLabelPages; other pages are rebuilt as Summary canvases and passed to printMaps.
 * Any failure message goes to the user through the prompt.
 */
#include "markpreview.h"

#include "mapprinting.h"

#include "core/prompt.h"
#include "maps/mapcanvas.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <climits>

namespace vedolan {

namespace {

constexpr int kWheelStep = 10;

// Pages are offered as 1 to pages. When not printing all, the range is preset to the current page
// alone; for example, current 3 gives from 3 to 3.
bool printerByDialog(QWidget *parent, QPrinter &printer, int pages, int current, bool all)
{
    QPrintDialog dialog(&printer, parent);
    dialog.setMinMax(1, pages);
    dialog.setOptions(QAbstractPrintDialog::PrintPageRange |
                      QAbstractPrintDialog::PrintCurrentPage | QAbstractPrintDialog::PrintToFile);
    if (all) {
        dialog.setPrintRange(QAbstractPrintDialog::AllPages);
    } else {
        dialog.setPrintRange(QAbstractPrintDialog::PageRange);
        printer.setFromTo(current, current);
    }
    return dialog.exec() == QDialog::Accepted;
}

} // namespace

// m_setup starts as the print dialog; setPrinterSetup can replace it, and both print paths call
// it.
TForm_MarkPreview::TForm_MarkPreview(UserPrompt &prompt, QWidget *parent)
    : QDialog(parent), m_prompt(prompt), Notebook(new QTabWidget(this)), m_setup(printerByDialog)
{
    setObjectName(QStringLiteral("Form_MarkPreview"));
    setWindowTitle(QStringLiteral("Марки"));
    Notebook->setObjectName(QStringLiteral("Notebook"));
    auto *tools = new QToolBar(this);
    // Adds a tool bar action wired to a member slot and gives it an object name so it can be found
    // by name.
    const auto button = [&](const char *name, const QString &text,
                            void (TForm_MarkPreview::*slot)()) {
        QAction *a = tools->addAction(text, this, slot);
        a->setObjectName(QLatin1String(name));
    };
    button("FirstPage", QStringLiteral("Перейти к первому листу"), &TForm_MarkPreview::firstPage);
    button("PreviousPage", QStringLiteral("Перейти к предыдущему листу"),
           &TForm_MarkPreview::previousPage);
    button("NextPage", QStringLiteral("Перейти к следующему листу"), &TForm_MarkPreview::nextPage);
    button("LastPage", QStringLiteral("Перейти к последнему листу"), &TForm_MarkPreview::lastPage);
    tools->addSeparator();
    button("PrintCurrent", QStringLiteral("Печатать текущий лист"),
           &TForm_MarkPreview::printCurrent);
    button("PrintAll", QStringLiteral("Печатать все листы"), &TForm_MarkPreview::printAll);
    // Under the tool bar, whose buttons may take its whole width.
    auto *paper = new QWidget(this);
    auto *paperLayout = new QHBoxLayout(paper);
    paperLayout->setContentsMargins(8, 2, 8, 2);
    auto *paperLabel = new QLabel(QStringLiteral("&Бумага:"), paper);
    PaperBox = new QComboBox(paper);
    PaperBox->setObjectName(QStringLiteral("PaperBox"));
    PaperBox->addItems({QStringLiteral("листы A4"),
                        QStringLiteral("рулон принтера этикеток (марка на страницу)")});
    PaperBox->setAccessibleName(QStringLiteral("Бумага"));
    paperLabel->setBuddy(PaperBox);
    paperLayout->addWidget(paperLabel);
    paperLayout->addWidget(PaperBox);
    paperLayout->addStretch(1);
    // The paper choice stays hidden until setLabelPrinting supplies labels.
    m_paper = paper;
    m_paper->setVisible(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tools);
    layout->addWidget(paper);
    layout->addWidget(Notebook);
}

void TForm_MarkPreview::setPages(const std::vector<QImage> &pages)
{
    // Tab 0 is removed and its scroll box deleted until no tab is left.
    while (Notebook->count() > 0) {
        QWidget *page = Notebook->widget(0);
        Notebook->removeTab(0);
        delete page;
    }
    m_pages = pages;
    // Drawings belong to the previous pages, so setDrawings must come after setPages.
    m_drawings.clear();
    for (std::size_t i = 0; i < pages.size(); ++i) {
        auto *scroll = new QScrollArea;
        auto *picture = new QLabel;
        picture->setPixmap(QPixmap::fromImage(pages[i]));
        // The filter goes on the picture, the scroll box and its viewport, so a press, move or
        // wheel over any of them reaches eventFilter. The filter always acts on the current tab,
        // whichever object was watched.
        picture->installEventFilter(this);
        scroll->setWidget(picture);
        scroll->installEventFilter(this);
        scroll->viewport()->installEventFilter(this);
        Notebook->addTab(scroll, QStringLiteral("Лист ") + QString::number(i + 1));
    }
}

int TForm_MarkPreview::pageCount() const
{
    return Notebook->count();
}

int TForm_MarkPreview::currentPage() const
{
    return Notebook->currentIndex();
}

void TForm_MarkPreview::setCurrentPage(int page)
{
    // An out-of-range index is ignored, so previous on the first tab and next on the last do
    // nothing.
    if (page >= 0 && page < pageCount())
        Notebook->setCurrentIndex(page);
}

bool TForm_MarkPreview::eventFilter(QObject *watched, QEvent *event)
{
    auto *scroll = qobject_cast<QScrollArea *>(Notebook->currentWidget());
    if (!scroll)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton)
            m_dragFrom = mouse->globalPosition().toPoint();
        break;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->buttons() & Qt::LeftButton) {
            const QPoint now = mouse->globalPosition().toPoint();
            // The content follows the mouse: dragging down 30 pixels lowers the vertical scroll
            // value by 30.
            const QPoint moved = now - m_dragFrom;
            m_dragFrom = now;
            scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->value() -
                                                    moved.x());
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->value() - moved.y());
            return true;
        }
        break;
    }
    case QEvent::Wheel: {
        auto *wheel = static_cast<QWheelEvent *>(event);
        // One notch is 120, which gives 1 step and 10 pixels. The vertical delta is used if
        // nonzero, otherwise the horizontal one. Integer division turns deltas under 120 into 0
        // steps.
        const int steps = wheel->angleDelta().y() != 0 ? wheel->angleDelta().y() / 120
                                                       : wheel->angleDelta().x() / 120;
        QScrollBar *bar = wheel->modifiers() & Qt::ShiftModifier ? scroll->horizontalScrollBar()
                                                                 : scroll->verticalScrollBar();
        bar->setValue(bar->value() - steps * kWheelStep);
        // The wheel event is always consumed, so the scroll box does not scroll it a second time.
        return true;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void TForm_MarkPreview::setLabelPrinting(std::optional<LabelPrinting> printing)
{
    m_labels = std::move(printing);
    m_paper->setVisible(m_labels.has_value());
}

LabelMedia TForm_MarkPreview::labelMedia() const
{
    // Index 1 means a roll; any other index means sheets.
    return PaperBox->currentIndex() == 1 ? LabelMedia::Roll : LabelMedia::Sheets;
}

void TForm_MarkPreview::setLabelMedia(LabelMedia media)
{
    PaperBox->setCurrentIndex(media == LabelMedia::Roll ? 1 : 0);
}

void TForm_MarkPreview::printLabels(bool all)
{
    const LabelMedia media = labelMedia();
    // m_labels must be set here; print only calls this function when it is.
    const LabelSheets &sheets = m_labels->sheets;
    QPrinter printer(QPrinter::HighResolution);
    // Zero margins and an exact-match page size in millimetres make each printed page the label
    // page's own size.
    printer.setFullPage(true);
    printer.setPageLayout(
        QPageLayout(QPageSize(labelPageSize(m_labels->grid, media), QPageSize::Millimeter,
                              QString(), QPageSize::ExactMatch),
                    QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    // On a roll the pages are the labels; the current sheet's are its labels.
    int first = currentPage() + 1, last = first;
    // On a roll every label is a page, so the current sheet's range is the 1-based positions of
    // its labels. For example, labels 0 to 11 on sheet 0 give 1 to 12. If the sheet has no labels,
    // first stays INT_MAX, above last, and nothing prints.
    if (media == LabelMedia::Roll) {
        first = INT_MAX;
        last = 0;
        for (std::size_t i = 0; i < sheets.places.size(); ++i) {
            if (sheets.places[i].page == currentPage()) {
                first = std::min(first, int(i) + 1);
                last = std::max(last, int(i) + 1);
            }
        }
    }
    const int pages = labelPageCount(sheets, media);
    if (pages == 0 || first > last)
        return;
    if (!m_setup(this, printer, pages, first, all))
        return;
    // CurrentPage gives first to last. A page range is clamped so that from is at least 1 and to
    // lies between from and pages; for example, 4 to 9 of 5 pages gives 4 to 5. fromPage 0 keeps
    // all pages.
    int from = 1, to = pages;
    if (printer.printRange() == QPrinter::CurrentPage) {
        from = first;
        to = last;
    } else if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = std::max(1, printer.fromPage());
        to = std::min(to, std::max(from, printer.toPage()));
    }
    const QString failed =
        paintLabelPages(printer, m_labels->labels, sheets, m_labels->grid, media, from, to);
    if (!failed.isEmpty())
        m_prompt.tell(failed, windowTitle(), Icon::Error);
}

void TForm_MarkPreview::print(bool all)
{
    if (m_pages.empty())
        return;
    // The "test" pictures of the sheets are those the design prints.
    if (m_labels && !(m_testPrinting && labelMedia() == LabelMedia::Sheets)) {
        printLabels(all);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Portrait);
    if (!m_setup(this, printer, int(m_pages.size()), currentPage() + 1, all))
        return;
    int from = 1, to = int(m_pages.size());
    if (printer.printRange() == QPrinter::CurrentPage) {
        from = to = currentPage() + 1;
    } else if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = std::max(1, printer.fromPage());
        to = std::min(to, std::max(from, printer.toPage()));
    }
    // Each page is printed as a sheet of its own, stretched over the printable area.
    std::vector<MapCanvas> sheets;
    for (int i = from; i <= to; ++i) {
        // Each chosen page becomes a canvas of its own size. It replays the recorded drawing for
        // that index if there is one, otherwise it draws the image. Summary kind makes printMaps
        // give each page a portrait sheet of its own.
        MapCanvas sheet(m_pages[std::size_t(i - 1)].width(), m_pages[std::size_t(i - 1)].height());
        if (std::size_t(i - 1) < m_drawings.size())
            sheet.drawCanvas(0, 0, m_drawings[std::size_t(i - 1)]);
        else
            sheet.drawImage(0, 0, m_pages[std::size_t(i - 1)]);
        sheet.setKind(MapKind::Summary);
        sheets.push_back(std::move(sheet));
    }
    // The pointers point into sheets, which no longer changes, so they stay valid through
    // printMaps.
    std::vector<const MapCanvas *> chosen;
    for (const MapCanvas &s : sheets)
        chosen.push_back(&s);
    // Test printing turns on BMP writing, and the empty folder means the current folder; the
    // legend keeps its default.
    const MapPrintResult printed = printMaps(printer, chosen, {m_testPrinting, QString()});
    if (!printed.ok())
        m_prompt.tell(printed.error, windowTitle(), Icon::Error);
}

} // namespace vedolan

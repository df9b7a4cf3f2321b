#include "markpreview.h"

#include "mapprinting.h"

#include "core/prompt.h"
#include "maps/mapcanvas.h"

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

namespace vedolan {

namespace {

constexpr int kWheelStep = 10;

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

TForm_MarkPreview::TForm_MarkPreview(UserPrompt &prompt, QWidget *parent)
    : QDialog(parent), m_prompt(prompt), Notebook(new QTabWidget(this)), m_setup(printerByDialog)
{
    setObjectName(QStringLiteral("Form_MarkPreview"));
    setWindowTitle(QStringLiteral("Марки"));
    Notebook->setObjectName(QStringLiteral("Notebook"));
    auto *tools = new QToolBar(this);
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
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tools);
    layout->addWidget(Notebook);
}

void TForm_MarkPreview::setPages(const std::vector<QImage> &pages)
{
    while (Notebook->count() > 0) {
        QWidget *page = Notebook->widget(0);
        Notebook->removeTab(0);
        delete page;
    }
    m_pages = pages;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        auto *scroll = new QScrollArea;
        auto *picture = new QLabel;
        picture->setPixmap(QPixmap::fromImage(pages[i]));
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
        const int steps = wheel->angleDelta().y() != 0 ? wheel->angleDelta().y() / 120
                                                       : wheel->angleDelta().x() / 120;
        QScrollBar *bar = wheel->modifiers() & Qt::ShiftModifier ? scroll->horizontalScrollBar()
                                                                 : scroll->verticalScrollBar();
        bar->setValue(bar->value() - steps * kWheelStep);
        return true;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void TForm_MarkPreview::print(bool all)
{
    if (m_pages.empty())
        return;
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
        MapCanvas sheet(m_pages[std::size_t(i - 1)].width(), m_pages[std::size_t(i - 1)].height());
        sheet.drawImage(0, 0, m_pages[std::size_t(i - 1)]);
        sheet.setTag(1);
        sheets.push_back(std::move(sheet));
    }
    std::vector<const MapCanvas *> chosen;
    for (const MapCanvas &s : sheets)
        chosen.push_back(&s);
    const MapPrintResult printed = printMaps(printer, chosen, {m_testPrinting, QString()});
    if (!printed.ok())
        m_prompt.tell(printed.error, windowTitle(), Icon::Error);
}

} // namespace vedolan

/*
 * Builds the print dialog. The user picks an installed printer or the PDF file entry, marks layout
 * pages with check boxes and mark buttons, and chooses how cutting lists print. The dialog owns
 * its QPrinter: fillPrinters rebuilds the list on each show and after the setup dialog,
 * choosePrinter switches the printer between native and PDF output, and tryAccept asks for a file
 * name only for PDF. The file chooser and the source of printer names are function members, so
 * they can be replaced.
 */
#include "printdialog.h"

#include "maps/mapfiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleOptionButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vedolan {

namespace {

QString chooseFileByDialog(QWidget *parent, const QString &proposed)
{
    QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("Печать в файл PDF"),
                                                proposed, QStringLiteral("Документ PDF (*.pdf)"));
    // ".pdf" is appended whenever the suffix differs, case aside: "A.PDF" stays, while "plan.txt"
    // becomes "plan.txt.pdf".
    if (!path.isEmpty() &&
        QFileInfo(path).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0)
        path += QStringLiteral(".pdf");
    return path;
}

// The button that clears every box shows an empty check box instead of a caption.
QIcon emptyBoxIcon(const QWidget *owner)
{
    QStyleOptionButton option;
    option.initFrom(owner);
    option.state = QStyle::State_Enabled | QStyle::State_Off;
    // The side comes from the style's indicator width, so the icon matches the page check boxes.
    const int side = owner->style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, owner);
    option.rect = QRect(0, 0, side, side);
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    owner->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, owner);
    return QIcon(pixmap);
}

} // namespace

TFormPrinter::TFormPrinter(QWidget *parent)
    : HelpTopicDialog(QStringLiteral("wnd_print.htm"), parent),
      m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution)),
      m_chooseFile(chooseFileByDialog), m_printerNames(&QPrinterInfo::availablePrinterNames)
{
    setObjectName(QStringLiteral("FormPrinter"));
    setWindowTitle(QStringLiteral("Печать"));

    ComboBox1 = new QComboBox;
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setToolTip(QStringLiteral("Список установленных принтеров"));
    ComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated fires only on the user's choice, not on setCurrentIndex, so fillPrinters calls
    // choosePrinter itself.
    connect(ComboBox1, &QComboBox::activated, this, &TFormPrinter::choosePrinter);
    QLabel *printerLabel = buddyLabel(QStringLiteral("&Принтер:"), ComboBox1);
    QPushButton *setUp =
        makeButton("BitBtn3", QStringLiteral("&Настройка"), QStringLiteral("Настройка принтера"));
    connect(setUp, &QPushButton::clicked, this, &TFormPrinter::setUpPrinter);

    ScrollBox1 = new QScrollArea;
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setToolTip(QStringLiteral("Список листов раскладки"));
    ScrollBox1->setWidgetResizable(true);
    ScrollBox1->setFocusPolicy(Qt::StrongFocus);
    auto *list = new QWidget;
    m_pageLayout = new QVBoxLayout(list);
    m_pageLayout->setContentsMargins(2, 2, 2, 2);
    m_pageLayout->setSpacing(0);
    // The stretch stays last: setPages inserts each page box at index i, in front of it.
    m_pageLayout->addStretch();
    ScrollBox1->setWidget(list);
    QLabel *listLabel = buddyLabel(QStringLiteral("&Листы раскладки:"), ScrollBox1);

    struct Mark
    {
        const char *name;
        QString caption;
        QString hint;
        void (TFormPrinter::*slot)();
    };
    const Mark markButtons[] = {
        {"BtnOdd", QStringLiteral("1"), QStringLiteral("Пометить нечетные"),
         &TFormPrinter::markOdd},
        {"BtnEven", QStringLiteral("2"), QStringLiteral("Пометить четные"),
         &TFormPrinter::markEven},
        {"BtnAll", QStringLiteral("В"), QStringLiteral("Пометить все"), &TFormPrinter::markAll},
        {"BtnNone", QString(), QStringLiteral("Отменить все"), &TFormPrinter::unmarkAll},
        {"BtnTotals", QStringLiteral("+И"), QStringLiteral("Пометить итоги"),
         &TFormPrinter::markSummaries},
        {"BtnNoTotals", QStringLiteral("-И"), QStringLiteral("Отменить итоги"),
         &TFormPrinter::unmarkSummaries},
    };
    auto *marks = new QVBoxLayout;
    for (const Mark &mark : markButtons) {
        QPushButton *b = makeButton(mark.name, mark.caption, mark.hint);
        // The empty caption belongs to "Отменить все", which shows the unchecked box instead.
        if (mark.caption.isEmpty())
            b->setIcon(emptyBoxIcon(b));
        b->setFixedWidth(32);
        connect(b, &QPushButton::clicked, this, mark.slot);
        marks->addWidget(b);
    }
    marks->addStretch();

    // The cutting lists of the chosen pattern maps.
    CBox_CutLists = new QComboBox;
    CBox_CutLists->setObjectName(QStringLiteral("CBox_CutLists"));
    CBox_CutLists->addItems({QStringLiteral("не печатать"), QStringLiteral("после каждой карты"),
                             QStringLiteral("без карт")});
    CBox_CutLists->setAccessibleName(QStringLiteral("Порядок резов"));
    auto *cutListRow = new QHBoxLayout;
    cutListRow->addWidget(buddyLabel(QStringLiteral("Порядок &резов:"), CBox_CutLists));
    cutListRow->addWidget(CBox_CutLists, 1);

    QHBoxLayout *buttons = makeButtonRow(
        {"BitBtn1", QStringLiteral("Начать печать"), "BitBtn2", QString(), "BitBtn4"});

    auto *grid = new QGridLayout(this);
    grid->addWidget(printerLabel, 0, 0, 1, 2);
    auto *printerRow = new QHBoxLayout;
    printerRow->addWidget(ComboBox1, 1);
    printerRow->addWidget(setUp);
    grid->addLayout(printerRow, 1, 0, 1, 2);
    grid->addWidget(listLabel, 2, 0, 1, 2);
    grid->addWidget(ScrollBox1, 3, 0);
    grid->addLayout(marks, 3, 1);
    grid->addLayout(cutListRow, 4, 0, 1, 2);
    grid->addLayout(buttons, 5, 0, 1, 2);
    grid->setRowStretch(3, 1);
    resize(360, 380);
}

TFormPrinter::~TFormPrinter() = default;

void TFormPrinter::setPages(const QStringList &captions, int only)
{
    // Deleting the old boxes also takes them out of the page layout, leaving only the stretch.
    qDeleteAll(m_boxes);
    m_boxes.clear();
    for (int i = 0; i < captions.size(); ++i) {
        auto *box = new QCheckBox(captions[i]);
        box->setObjectName(QStringLiteral("Page%1").arg(i + 1));
        // A negative `only` checks every page, otherwise only that index: only = 2 of five pages
        // checks the third alone.
        box->setChecked(only < 0 || i == only);
        m_pageLayout->insertWidget(i, box);
        m_boxes.append(box);
    }
    // Every new page list starts with cutting lists not printed.
    CBox_CutLists->setCurrentIndex(int(CutListPrinting::None));
}

QList<int> TFormPrinter::checkedPages() const
{
    QList<int> pages;
    for (int i = 0; i < m_boxes.size(); ++i) {
        if (m_boxes[i]->isChecked())
            pages.append(i);
    }
    return pages;
}

CutListPrinting TFormPrinter::cutListPrinting() const
{
    // currentIndex is -1 for an empty combo box, which is clamped to the first item.
    return CutListPrinting(std::max(0, CBox_CutLists->currentIndex()));
}

bool TFormPrinter::isSummary(const QCheckBox *box)
{
    // Summary pages are recognised only by a caption that starts with "И".
    return box->text().startsWith(QStringLiteral("И"));
}

void TFormPrinter::markPatterns(int remainder)
{
    int n = 0;
    for (QCheckBox *box : std::as_const(m_boxes)) {
        // n counts pattern pages only, and summaries are untouched. With pages P, И, P, P and
        // remainder 1, the first P (n=1) is checked, the second (n=2) cleared and the third (n=3)
        // checked.
        if (!isSummary(box))
            box->setChecked(++n % 2 == remainder);
    }
}

void TFormPrinter::markWhere(const std::function<bool(const QCheckBox *)> &which, bool on)
{
    for (QCheckBox *box : std::as_const(m_boxes)) {
        // Boxes that don't match keep their state.
        if (which(box))
            box->setChecked(on);
    }
}

void TFormPrinter::setOrder(const QString &number, const QString &name)
{
    m_orderNumber = number;
    m_orderName = name;
}

QString TFormPrinter::proposedPdfPath() const
{
    // The blanks that replace what a file name cannot hold also keep a slash in a name from
    // turning into a folder.
    const QString base =
        mapBaseName(m_orderNumber.trimmed() + QLatin1Char(' ') + m_orderName.trimmed());
    // The proposed file lies in the home folder.
    return QDir::home().filePath(base + QStringLiteral(".pdf"));
}

void TFormPrinter::fillPrinters()
{
    ComboBox1->clear();
    for (const QString &name : m_printerNames())
        ComboBox1->addItem(name, name);
    // The PDF entry has empty data, which choosePrinter reads as file output.
    ComboBox1->addItem(pdfEntry(), QString()); // a file, whatever the printer is called
    // The PDF entry is the default unless the printer is in native format and its name is
    // non-empty and found in the list.
    int current = ComboBox1->count() - 1;
    if (m_printer->outputFormat() == QPrinter::NativeFormat) {
        const int named = ComboBox1->findData(m_printer->printerName());
        if (named >= 0 && !m_printer->printerName().isEmpty())
            current = named;
    }
    ComboBox1->setCurrentIndex(current);
    choosePrinter(current);
}

void TFormPrinter::choosePrinter(int index)
{
    const QString name = ComboBox1->itemData(index).toString();
    if (name.isEmpty()) {
        m_printer->setOutputFormat(QPrinter::PdfFormat);
    } else {
        // A file name left from an earlier PDF choice is cleared before going back to the native
        // printer.
        m_printer->setOutputFileName(QString());
        m_printer->setOutputFormat(QPrinter::NativeFormat);
        m_printer->setPrinterName(name);
    }
}

void TFormPrinter::setUpPrinter()
{
    // The setup dialog edits m_printer directly. The list is rebuilt afterwards whatever its
    // outcome, so a printer chosen there appears in the combo box.
    QPrintDialog setup(m_printer.get(), this);
    setup.exec();
    fillPrinters();
}

void TFormPrinter::showEvent(QShowEvent *event)
{
    // The printers are listed afresh each time the dialog shows, before the base class handles the
    // show.
    fillPrinters();
    HelpTopicDialog::showEvent(event);
    ScrollBox1->setFocus(Qt::OtherFocusReason);
}

void TFormPrinter::tryAccept()
{
    if (m_printer->outputFormat() == QPrinter::PdfFormat) {
        const QString path = m_chooseFile(this, proposedPdfPath());
        // Cancelling the file dialog leaves this dialog open with nothing printed.
        if (path.isEmpty())
            return;
        m_printer->setOutputFileName(path);
    }
    accept();
}

} // namespace vedolan

/*
 * Two dialogs over the offcut base. TFormOthod edits one offcut row: edit() copies the row into
 * four fields, runs the dialog modally and, after OK, writes the trimmed field values back into
 * the caller's row. tryAccept lets OK through only when checkOffcut finds no fault, and otherwise
 * sends the user back to the faulty field. TFormOthodBase lists the offcuts of the material chosen
 * in its combo box and reloads them from OffcutStorage through refresh() after every successful
 * store or remove. m_rows is kept row for row in step with the grid, so a grid row index picks the
 * stored row; adding and changing both go through the one shared TFormOthod, and storage failures
 * and questions go through the UserPrompt.
 */
#include "offcutdialogs.h"

#include "buttoncolumn.h"

#include "core/prompt.h"
#include "core/zakaz.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vedolan {

namespace {

// Builds a line edit with an object name, a length cap and a tool tip; each field of both dialogs
// is made with it.
QLineEdit *hintedEdit(const char *name, int length, const QString &hint)
{
    auto *e = new QLineEdit;
    e->setObjectName(QLatin1String(name));
    e->setMaxLength(length);
    e->setToolTip(hint);
    return e;
}

} // namespace

// The four fields are built in the initializer list, so they exist before the body lays them out:
// length and width take up to 5 characters, count 4, article limits::kArticulLength.
TFormOthod::TFormOthod(UserPrompt &prompt, QWidget *parent)
    : HelpTopicDialog(QStringLiteral("del_ost.htm"), parent), m_prompt(prompt),
      EditHeight(hintedEdit("EditHeight", 5, QStringLiteral("Задать высоту листа в мм."))),
      EditWidth(hintedEdit("EditWidth", 5, QStringLiteral("Задать ширину листа в мм."))),
      EditCount(hintedEdit("EditCount", 4, QStringLiteral("Задать количество листов"))),
      EditArticul(hintedEdit("EditArticul", limits::kArticulLength, QString()))
{
    setObjectName(QStringLiteral("FormOthod"));
    setWindowTitle(QStringLiteral("Деловой остаток"));
    auto *form = new QFormLayout;
    form->addRow(buddyLabel(QStringLiteral("&Длина"), EditHeight), EditHeight);
    form->addRow(buddyLabel(QStringLiteral("&Ширина"), EditWidth), EditWidth);
    form->addRow(buddyLabel(QStringLiteral("&Количество"), EditCount), EditCount);
    form->addRow(buddyLabel(QStringLiteral("Артикул"), EditArticul), EditArticul);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(makeButtonRow({"BtnOK", QString(), "BtnCancel", QString(), "BtnHelp"}));
}

bool TFormOthod::edit(OffcutBaseRow &row)
{
    // A length or width that is not positive shows as an empty field instead of a number, while
    // the count is always shown as a number.
    EditHeight->setText(row.height > 0 ? QString::number(row.height) : QString());
    EditWidth->setText(row.width > 0 ? QString::number(row.width) : QString());
    EditCount->setText(QString::number(row.count));
    EditArticul->setText(row.articul);
    // On cancel the row is left exactly as it came in and false is returned.
    if (exec() != QDialog::Accepted)
        return false;
    // toInt gives 0 for text it cannot read; the values accepted here are the ones tryAccept let
    // through.
    row.height = EditHeight->text().trimmed().toInt();
    row.width = EditWidth->text().trimmed().toInt();
    row.count = EditCount->text().trimmed().toInt();
    row.articul = EditArticul->text().trimmed();
    return true;
}

void TFormOthod::showEvent(QShowEvent *event)
{
    // The base class handles the show first; then the length field takes the focus, on every
    // showing and not only the first.
    HelpTopicDialog::showEvent(event);
    EditHeight->setFocus(Qt::OtherFocusReason);
}

void TFormOthod::tryAccept()
{
    // The three number fields are checked on their trimmed text, and the article is not checked;
    // with no fault the dialog closes as accepted.
    const std::optional<OffcutFault> fault = checkOffcut(
        EditHeight->text().trimmed(), EditWidth->text().trimmed(), EditCount->text().trimmed());
    if (!fault) {
        accept();
        return;
    }
    // A fault on anything other than length or width lands on the count field; accept() is not
    // called, so the dialog stays open.
    QLineEdit *field = fault->field == OffcutField::Length  ? EditHeight
                       : fault->field == OffcutField::Width ? EditWidth
                                                            : EditCount;
    rejectField(m_prompt, field, fault->text, fault->caption);
}

// ---------------------------------------------------------------------------------------------

TFormOthodBase::TFormOthodBase(OffcutStorage &offcuts, UserPrompt &prompt, TFormOthod &offcut,
                               QWidget *parent)
    : HelpTopicDialog(QStringLiteral("del_ost.htm"), parent), m_offcuts(offcuts), m_prompt(prompt),
      m_offcut(offcut), ComboBox1(new QComboBox), DBGrid1(new QTableWidget(0, 6)),
      RBHeight(new QRadioButton(QStringLiteral("по длине"))),
      RBWidth(new QRadioButton(QStringLiteral("по ширине"))),
      EditBarcode(hintedEdit("EditBarcode", 40,
                             QStringLiteral("Марка остатка: считайте сканером или наберите "
                                            "O-номер и нажмите Enter")))
{
    setObjectName(QStringLiteral("FormOthodBase"));
    setWindowTitle(QStringLiteral("База остатков"));
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setMinimumWidth(260);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    // What the base holds, then what calculations of stored orders reserved of it (for which
    // orders) and what is left for the others.
    DBGrid1->setHorizontalHeaderLabels({QStringLiteral("Длина"), QStringLiteral("Ширина"),
                                        QStringLiteral("Кол-во"), QStringLiteral("В резерве"),
                                        QStringLiteral("Заказы"), QStringLiteral("Свободно")});
    // The grid is read-only and selects whole single rows, so the current row always names exactly
    // one entry of m_rows.
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setMinimumSize(560, 260);
    RBHeight->setObjectName(QStringLiteral("RBHeight"));
    RBWidth->setObjectName(QStringLiteral("RBWidth"));
    // Rows start sorted by length; refresh() reads RBWidth to choose the order.
    RBHeight->setChecked(true);

    auto *material = new QHBoxLayout;
    material->addWidget(buddyLabel(QStringLiteral("Материал"), ComboBox1));
    material->addWidget(ComboBox1, 1);
    auto *sort = new QGroupBox(QStringLiteral("Сортировать"));
    auto *sortLayout = new QVBoxLayout(sort);
    sortLayout->addWidget(RBHeight);
    sortLayout->addWidget(RBWidth);

    auto *buttons = new ButtonColumn(this);
    // Each button is tied to its slot; "Изменить" is the default button, which is why the barcode
    // field's Enter is intercepted in eventFilter.
    buttons->add("ButtonAdd", QStringLiteral("&Добавить"), QStringLiteral("Добавить новый лист"),
                 &TFormOthodBase::addRow);
    buttons
        ->add("ButtonEdit", QStringLiteral("&Изменить"),
              QStringLiteral("Изменить параметры выбранного листа"), &TFormOthodBase::changeRow)
        ->setDefault(true);
    buttons->add("ButtonDelete", QStringLiteral("&Удалить"), QStringLiteral("Удалить лист"),
                 &TFormOthodBase::deleteRow);
    buttons->add("ButtonMerge", QStringLiteral("Объединить одинаковые"),
                 QStringLiteral("Объединение одинаковых листов"), &TFormOthodBase::mergeRows);
    buttons->add("ButtonLabels", QStringLiteral("Печатать марки"),
                 QStringLiteral("Печать марок на листы"), [this] {
                     if (m_printLabels)
                         m_printLabels(m_materialId);
                 });
    buttons->addWidget(sort);
    buttons->close("ButtonClose", QStringLiteral("Закрыть"), QString(), false);

    auto *barcode = new QHBoxLayout;
    barcode->addWidget(buddyLabel(QStringLiteral("&Штрихкод"), EditBarcode));
    barcode->addWidget(EditBarcode, 1);
    auto *left = new QVBoxLayout;
    left->addLayout(material);
    left->addWidget(DBGrid1, 1);
    left->addLayout(barcode);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);

    // A new material reloads the rows and selects the first one.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TFormOthodBase::chooseMaterial);
    // The two sort buttons share a group box and are exclusive, so RBHeight toggles whenever
    // either is clicked; one connection re-sorts for both, and refresh() keeps the selected
    // offcut.
    connect(RBHeight, &QRadioButton::toggled, this, [this] { refresh(); });
    connect(DBGrid1, &QTableWidget::cellDoubleClicked, this, &TFormOthodBase::changeRow);
    // Mouse events of a table arrive at its viewport, not the table itself, so the double-click
    // filter sits there; eventFilter handles both watched objects.
    DBGrid1->viewport()->installEventFilter(this);
    EditBarcode->installEventFilter(this);
}

void TFormOthodBase::prepare(const QStringList &materials, const QString &current)
{
    // The blocker stops clear, addItems and setCurrentIndex from each running chooseMaterial; it
    // runs once, explicitly, at the end.
    const QSignalBlocker block(ComboBox1);
    ComboBox1->clear();
    ComboBox1->addItems(materials);
    // indexOf gives -1 when current is not in the list, which leaves the combo with no item
    // chosen.
    ComboBox1->setCurrentIndex(int(materials.indexOf(current)));
    chooseMaterial();
}

void TFormOthodBase::chooseMaterial()
{
    // A failed lookup is reported and leaves kNoMaterial, so the grid then shows whatever the
    // storage returns for no material.
    const DbResult<int> id = m_offcuts.materialId(ComboBox1->currentText());
    tellFailure(m_prompt, id);
    m_materialId = id ? *id : kNoMaterial;
    refresh();
    if (!m_rows.empty())
        DBGrid1->selectRow(0);
}

void TFormOthodBase::refresh(int selectId)
{
    // selectId 0 means "keep the current selection": the id of the current row is taken before
    // m_rows is cleared. For example, with row 2 holding id 17, a re-sort by width that puts id 17
    // first selects row 0.
    const int current = DBGrid1->currentRow();
    if (selectId == 0 && current >= 0 && current < int(m_rows.size()))
        selectId = m_rows[std::size_t(current)].id;
    const auto stock = m_offcuts.stock(m_materialId, RBWidth->isChecked() ? OffcutOrder::ByWidth
                                                                          : OffcutOrder::ByHeight);
    tellFailure(m_prompt, stock);
    m_rows.clear();
    // On a failed read the grid and m_rows are both emptied, so their sizes never differ.
    DBGrid1->setRowCount(stock ? int(stock->size()) : 0);
    for (int i = 0; stock && i < int(stock->size()); ++i) {
        const OffcutStock &s = (*stock)[std::size_t(i)];
        const OffcutBaseRow &r = s.row;
        m_rows.push_back(r);
        QStringList orders;
        for (int zakazNo : s.orders)
            orders.append(QString::number(zakazNo));
        // The six cells follow the header order; the reserved amount, its orders joined by ", "
        // and the free amount come from the OffcutStock entry.
        const QString values[] = {QString::number(r.height),         QString::number(r.width),
                                  QString::number(r.count),          QString::number(s.reserved),
                                  orders.join(QStringLiteral(", ")), QString::number(s.free())};
        // 6 is the column count the grid was created with.
        for (int c = 0; c < 6; ++c) {
            auto *item = new QTableWidgetItem(values[c]);
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            DBGrid1->setItem(i, c, item);
        }
        if (r.id == selectId)
            DBGrid1->selectRow(i);
    }
}

void TFormOthodBase::editRow(OffcutBaseRow row)
{
    // The row is a copy: nothing changes unless the user confirms and the store succeeds, and only
    // then is the grid reloaded with the same row kept selected.
    if (!m_offcut.edit(row))
        return;
    if (tellFailure(m_prompt, m_offcuts.store(m_materialId, row)))
        refresh();
}

void TFormOthodBase::addRow()
{
    // A default-constructed row, so the editor opens with the values that row holds.
    editRow({});
}

void TFormOthodBase::changeRow()
{
    // Without a current row there is nothing to edit, so the call does nothing.
    const int row = DBGrid1->currentRow();
    if (row < 0 || row >= int(m_rows.size()))
        return;
    editRow(m_rows[std::size_t(row)]);
}

bool TFormOthodBase::eventFilter(QObject *watched, QEvent *event)
{
    // A scanner ends its code with Enter: it finds the row and does not press the default
    // button.
    if (watched == EditBarcode && event->type() == QEvent::KeyPress) {
        // Both the main Return key and the keypad Enter count as the end of a code.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            findByBarcode();
            return true;
        }
    }
    // A double click on the empty grid adds a row (the button does nothing then).
    if (watched == DBGrid1->viewport() && event->type() == QEvent::MouseButtonDblClick &&
        m_rows.empty()) {
        addRow();
        return true;
    }
    return HelpTopicDialog::eventFilter(watched, event);
}

void TFormOthodBase::deleteRow()
{
    // The row is removed by its stored id, not by its position, and only after a Yes to the
    // question.
    const int row = DBGrid1->currentRow();
    if (row < 0 || row >= int(m_rows.size()))
        return;
    if (m_prompt.ask(QStringLiteral("Вы действительно желаете удалить лист?"),
                     dlgmsg::confirmCaption(), Buttons::YesNo) != Answer::Yes)
        return;
    if (tellFailure(m_prompt, m_offcuts.remove(m_materialId, m_rows[std::size_t(row)].id)))
        refresh();
}

void TFormOthodBase::mergeRows()
{
    // Without a material only the reload happens; chooseMaterial then selects the first row
    // instead of keeping the previous selection as refresh() alone would.
    if (m_materialId != kNoMaterial)
        tellFailure(m_prompt, m_offcuts.MergeOffcuts(m_materialId));
    chooseMaterial();
}

void TFormOthodBase::findByBarcode()
{
    const QString text = EditBarcode->text();
    EditBarcode->selectAll(); // the next scan replaces it
    // The code is checked step by step (readable, an offcut code, found, still in the base) and
    // each failure gets its own message and stops.
    const std::optional<PieceCode> code = parsePieceCode(text);
    if (!code) {
        m_prompt.tell(badCodeMessage(text), barcodeCaption(), Icon::Warning);
        return;
    }
    if (code->kind != CodeKind::Offcut) {
        m_prompt.tell(notAnOffcutMessage(text), barcodeCaption(), Icon::Warning);
        return;
    }
    const DbResult<std::optional<ScannedPiece>> found = m_offcuts.findOffcut(code->ident);
    if (!tellFailure(m_prompt, found))
        return;
    if (!*found) {
        m_prompt.tell(pieceNotFoundMessage(text), barcodeCaption(), Icon::Warning);
        return;
    }
    const ScannedPiece &piece = **found;
    if (!piece.inBase) {
        m_prompt.tell(offcutNotStoredMessage(piece), barcodeCaption(), Icon::Information);
        return;
    }
    // The list holds the names as stored (an older table may keep spaces after one); a row is
    // chosen only under the offcut's own material, never the same number under another.
    for (int i = 0; i < ComboBox1->count() && piece.materialId != m_materialId; ++i) {
        // Setting the index emits currentIndexChanged, which runs chooseMaterial and updates
        // m_materialId at once; that is what ends the loop at the first matching name.
        if (ComboBox1->itemText(i).trimmed() == piece.material)
            ComboBox1->setCurrentIndex(i);
    }
    // Still a different material means no listed name matched the offcut's material.
    if (piece.materialId != m_materialId) {
        m_prompt.tell(offcutMaterialNotListedMessage(piece), barcodeCaption(), Icon::Warning);
        return;
    }
    // refresh selects the offcut's row; setCurrentCell also makes it the current cell, which
    // changeRow and deleteRow read.
    refresh(piece.addId);
    for (int i = 0; i < int(m_rows.size()); ++i) {
        if (m_rows[std::size_t(i)].id == piece.addId)
            DBGrid1->setCurrentCell(i, 0);
    }
}

} // namespace vedolan

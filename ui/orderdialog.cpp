/*
 * The order editor: a five-page tabbed dialog (order, material, standard sheets, extra sheets,
 * details) that edits a TZakaz. editOrder loads the order into the controls and into the working
 * copies m_details and m_sheets, runs the dialog and copies everything back with copyBackTo only
 * on OK. Both lists are edited on these copies and redrawn into tree widgets, and each edit ends
 * in recordEdit, which pushes a before-and-after pair onto the undo stack only when the lists
 * really changed. Choosing a template or main material fills the sheet fields from stored material
 * defaults, with m_loading keeping that from firing while an order is loaded. OK runs tryAccept,
 * which checks the visible fields, warns, asks about merging same-size details and then accepts.
 */
#include "orderdialog.h"

#include "detaildialog.h"
#include "extrasheetdialog.h"
#include "mergequestion.h"

#include "core/messages.h"
#include "core/orderrules.h"
#include "core/orderstorage.h"
#include "core/prompt.h"
#include "settings/settingsstore.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <iterator>

namespace vedolan {

namespace {

// A row of a field with its caption before it and an optional unit after it.
QHBoxLayout *fieldRow(QLabel *caption, QWidget *field, const QString &unit = QString(),
                      QLabel **unitLabel = nullptr)
{
    // The unit label, when there is one, is handed back through unitLabel so the caller can show
    // or hide it; the trailing stretch keeps the field at its own width.
    auto *row = new QHBoxLayout;
    row->addWidget(caption);
    row->addWidget(field);
    if (!unit.isEmpty()) {
        auto *label = new QLabel(unit);
        row->addWidget(label);
        if (unitLabel)
            *unitLabel = label;
    }
    row->addStretch();
    return row;
}

// An area in the locale's decimal notation, without group separators (the field checks digits).
QString areaText(double area)
{
    // Up to six significant digits in the locale's notation: under a locale with a comma, 2.5
    // shows as "2,5", matching what copyBackTo reads back with QLocale.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(area, 'g', 6);
}

// A date that one Tab leaves: the day, month and year are reached with the arrow keys or by
// typing the separator, not with Tab.
class WholeDateEdit : public QDateEdit
{
public:
    using QDateEdit::QDateEdit;

protected:
    // QDateEdit uses Tab to step between day, month and year; calling QWidget's version skips that
    // and moves straight to the next widget.
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

// The bands of a detail as its column shows them: each band with its sides (В top, Н bottom,
// Л left, П right), as "1: ВН  2: Л"; empty without bands.
QString bandsText(const TDetailInfo &d)
{
    // A band with no sides is left out, and the remaining parts are joined by two spaces.
    const QString bands[] = {bandSides(d, 1), bandSides(d, 2)};
    QStringList parts;
    for (int band = 0; band < 2; ++band)
        if (!bands[band].isEmpty())
            parts.append(QStringLiteral("%1: %2").arg(band + 1).arg(bands[band]));
    return parts.join(QStringLiteral("  "));
}

// Shows what a paste will add and the lines it cannot read; true when the user adds the rows.
bool confirmPaste(QWidget *parent, const PastedDetails &pasted)
{
    // A modal preview built on the stack: the rows that were read, and a read-only panel of unread
    // lines only when there are any.
    QDialog preview(parent);
    preview.setObjectName(QStringLiteral("PastePreview"));
    preview.setWindowTitle(TZakazForm::pasteCaption());
    auto *rows = namedWidget<QTreeWidget>("PastedRows");
    rows->setRootIsDecorated(false);
    rows->setHeaderLabels({QStringLiteral("Наименование"), QStringLiteral("Артикул"),
                           QStringLiteral("Размеры"), QStringLiteral("Кол-во"),
                           QStringLiteral("Т")});
    rows->setAccessibleName(TZakazForm::pasteCaption());
    for (const TDetailInfo &d : pasted.details)
        new QTreeWidgetItem(
            rows, {d.Name, d.Articul, QStringLiteral("%1x%2").arg(d.Height).arg(d.Width),
                   QString::number(d.Number), d.Texture == 1 ? QStringLiteral("+") : QString()});
    auto *layout = new QVBoxLayout(&preview);
    layout->addWidget(
        buddyLabel(QStringLiteral("&Будут добавлены детали: %1").arg(pasted.details.size()), rows));
    layout->addWidget(rows);
    if (!pasted.unread.isEmpty()) {
        auto *unread = namedWidget<QPlainTextEdit>("UnreadLines");
        unread->setReadOnly(true);
        unread->setPlainText(pasted.unread.join(u'\n'));
        layout->addWidget(buddyLabel(QStringLiteral("&Не прочитаны строки:"), unread));
        layout->addWidget(unread);
    }
    auto *buttons = new QDialogButtonBox;
    QPushButton *add = buttons->addButton(QStringLiteral("Добавить"), QDialogButtonBox::AcceptRole);
    add->setObjectName(QStringLiteral("BtnAdd"));
    // With nothing read, Add is disabled and only cancelling is left.
    add->setEnabled(!pasted.details.empty());
    add->setDefault(true);
    buttons->addButton(dlgmsg::cancelCaption(), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &preview, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &preview, &QDialog::reject);
    layout->addWidget(buttons);
    preview.resize(640, 420);
    // True only when the user pressed Add.
    return preview.exec() == QDialog::Accepted;
}

// One edit of the dialog's lists: the lists before and after it.
class ListEdit : public QUndoCommand
{
public:
    ListEdit(std::function<void()> undo, std::function<void()> redo)
        : m_undo(std::move(undo)), m_redo(std::move(redo))
    {
    }
    void undo() override { m_undo(); }
    // QUndoStack::push calls redo at once, while the lists already hold the edit; skipping that
    // first call avoids a second redraw, and later redo calls (after an undo) restore the "after"
    // lists.
    void redo() override
    {
        if (m_done) // pushed after the edit was made
            m_redo();
        m_done = true;
    }

private:
    std::function<void()> m_undo;
    std::function<void()> m_redo;
    bool m_done = false;
};

int integerOf(const QLineEdit *edit)
{
    // The field's whole number, or 0 whenever wholeNumber yields no value.
    return wholeNumber(edit->text(), 0).value_or(0);
}

// The characters of a band's name that its list shows at least.
constexpr int kBandNameShown = 15;

// One help topic per tab page, indexed by page number in the order the pages are added.
const char *const kTopics[] = {"zak_editzakaz.htm", "zak_matherial.htm", "zak_editlist.htm",
                               "zak_editdlist.htm", "zak_editdtl.htm"};

// The list is refilled, with a blank first entry when asked. The order's value is chosen when
// listed; otherwise an editable box shows it as typed text, and a pick-only box gets it appended
// as an extra last entry.
void setChoices(QComboBox *box, const QStringList &entries, bool emptyFirst, const QString &text)
{
    box->clear();
    if (emptyFirst)
        box->addItem(QString());
    box->addItems(entries);
    const int index = box->findText(text);
    if (index >= 0)
        box->setCurrentIndex(index);
    else if (box->isEditable())
        box->setEditText(text);
    else {
        // A pick-only list still shows the order's value.
        box->addItem(text);
        box->setCurrentIndex(box->count() - 1);
    }
}

} // namespace

TZakazForm::TZakazForm(OrderStorage &storage, const SettingsStore &settings, UserPrompt &prompt,
                       QWidget *parent)
    : HelpTopicDialog(QLatin1String(kTopics[0]), parent), m_storage(storage), m_settings(settings),
      m_prompt(prompt)
{
    setObjectName(QStringLiteral("ZakazForm"));
    setWindowTitle(QStringLiteral("Ввод/модификация заказа"));

    // The detail and extra-sheet editors are made once and reused for every add and change.
    m_detailForm = new TDetailForm(settings, prompt, this);
    m_sheetForm = new TDopList_Form(prompt, this);
    m_mergeBox = new TFormMessageBox(this);
    // Help requests of the two child dialogs are re-emitted as this dialog's own, so one handler
    // serves all three.
    for (HelpTopicDialog *child : {static_cast<HelpTopicDialog *>(m_detailForm),
                                   static_cast<HelpTopicDialog *>(m_sheetForm)})
        connect(child, &HelpTopicDialog::helpRequested, this, &HelpTopicDialog::helpRequested);

    m_pages = namedWidget<QTabWidget>("PageControl1");
    m_pages->addTab(buildOrderPage(), QStringLiteral("Заказ"));
    m_pages->addTab(buildMaterialPage(), QStringLiteral("Материал"));
    m_pages->addTab(buildSheetsPage(), QStringLiteral("Стандартные листы"));
    m_pages->addTab(buildExtraSheetsPage(), QStringLiteral("Дополнительные листы"));
    m_pages->addTab(buildDetailsPage(), QStringLiteral("Детали"));
    // The clamp keeps -1 (no current page) and any page past the fifth inside the topic table; the
    // default button follows the page too.
    connect(m_pages, &QTabWidget::currentChanged, this, [this](int page) {
        setHelpTopic(QLatin1String(kTopics[std::clamp(page, 0, 4)]));
        updateDefaultButton();
    });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    layout->addLayout(makeButtonRow({"BtnOK", QString(), "BtnCancel", QString(), "BtnHelp"}));
    // Never narrower than its pages need: no caption or field is cut.
    setMinimumSize(std::max(720, layout->minimumSize().width()), 480);
    // The OK button made by makeButtonRow is found by its object name so updateDefaultButton can
    // switch the default away from it.
    m_okButton = findChild<QPushButton *>(QStringLiteral("BtnOK"));
    // Enter on a row of a list opens the row, never OK.
    for (QTreeWidget *list : {m_detailList, m_sheetList})
        list->installEventFilter(this);

    // The detail list's keys work from anywhere on the details page.
    auto detailsKey = [this](const QKeySequence &keys, void (TZakazForm::*slot)()) {
        // The shortcut belongs to the whole dialog but acts only while the details page is
        // current, so the same keys do nothing on other pages.
        auto *shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, [this, slot] {
            if (m_pages->currentIndex() == PageDetails)
                (this->*slot)();
        });
    };
    detailsKey(QKeySequence(Qt::CTRL | Qt::Key_Insert), &TZakazForm::addDetail);
    detailsKey(QKeySequence(Qt::CTRL | Qt::Key_Delete), &TZakazForm::deleteDetails);
    // Rows copied from a spreadsheet (a text field with the focus pastes into itself).
    detailsKey(QKeySequence::Paste, &TZakazForm::pasteDetails);

    // Ctrl+Z and Ctrl+Y (also Ctrl+Shift+Z) undo and redo the edits of the two lists; a text
    // field with the focus undoes its own typing.
    m_undo = new QUndoStack(this);
    // The bool marks Ctrl+Z as undo; both redo bindings carry false.
    const std::pair<QKeySequence, bool> undoKeys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_Z), true},
        {QKeySequence(Qt::CTRL | Qt::Key_Y), false},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), false}};
    for (const auto &[keys, back] : undoKeys) {
        auto *shortcut = new QShortcut(keys, this);
        // A structured binding cannot be captured directly by a lambda in C++17, hence the copy
        // into back.
        connect(shortcut, &QShortcut::activated, this, [this, back = back] {
            const int page = m_pages->currentIndex();
            // Only the two list pages use the stack; on other pages these keys do nothing.
            if (page != PageDetails && page != PageExtraSheets)
                return;
            if (back)
                m_undo->undo();
            else
                m_undo->redo();
        });
    }

    // Ctrl+Tab and Ctrl+Shift+Tab (also Ctrl+PgDown and Ctrl+PgUp) turn the pages from any field,
    // whatever field holds the focus, and put the focus on the first field of the page.
    auto pageKey = [this](QKeySequence::StandardKey standard, const QKeySequence &keys, int step) {
        // Each direction gets two shortcuts, the platform's standard key and the explicit
        // Ctrl+PgDown or Ctrl+PgUp, both stepping by the same amount.
        for (QShortcut *shortcut : {new QShortcut(standard, this), new QShortcut(keys, this)})
            connect(shortcut, &QShortcut::activated, this, [this, step] { turnPage(step); });
    };
    pageKey(QKeySequence::NextChild, QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1);
    pageKey(QKeySequence::PreviousChild, QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1);
}

bool TZakazForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (watched == m_detailList || watched == m_sheetList)) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // The keypad flag is masked off so keypad Enter counts; Enter with Shift, Ctrl or Alt
        // passes on to the list unchanged.
        if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (watched == m_detailList)
                changeDetail();
            else
                changeSheet();
            return true;
        }
    }
    return HelpTopicDialog::eventFilter(watched, event);
}

void TZakazForm::pasteDetails()
{
    // Empty or whitespace-only clipboard text does nothing; otherwise the texture setting is
    // handed to the reader.
    const QString text = QApplication::clipboard()->text();
    if (text.trimmed().isEmpty())
        return;
    const PastedDetails pasted = readPastedDetails(text, m_settings.checked(setting::Dtl_Texture));
    if (!confirmPaste(this, pasted) || pasted.details.empty())
        return;
    // Confirmed rows are appended after the existing details as one edit, so a single undo removes
    // the whole paste.
    m_details.insert(m_details.end(), pasted.details.begin(), pasted.details.end());
    redrawDetails();
    updateButtons();
    recordEdit();
}

void TZakazForm::recordEdit()
{
    // m_recorded holds the lists as last loaded, pushed or restored; an action that changed
    // nothing (for example deleting with no row selected) pushes no entry.
    if (m_details == m_recorded.first && m_sheets == m_recorded.second)
        return;
    const Lists before = m_recorded;
    const Lists after{m_details, m_sheets};
    m_recorded = after;
    // Both states are captured by value, so each undo or redo restores full copies of both lists
    // regardless of what changed since.
    m_undo->push(new ListEdit([this, before] { restoreLists(before); },
                              [this, after] { restoreLists(after); }));
}

void TZakazForm::restoreLists(const Lists &lists)
{
    m_details = lists.first;
    m_sheets = lists.second;
    // Setting m_recorded here makes the next recordEdit compare against the restored state, so an
    // undo never records itself as a new edit.
    m_recorded = lists;
    redrawDetails();
    m_sheetList->clear();
    for (const TDopListInfo &s : m_sheets)
        fillSheetRow(new QTreeWidgetItem(m_sheetList), s);
    updateButtons();
}

void TZakazForm::updateDefaultButton()
{
    // "Изменить" is the default button of the extra-sheet page, OK of every other page.
    const bool sheets = m_pages->currentIndex() == PageExtraSheets;
    m_sheetChange->setDefault(sheets);
    m_okButton->setDefault(!sheets);
}

void TZakazForm::turnPage(int step)
{
    const int count = m_pages->count();
    // The index wraps around: with five pages, step -1 from page 0 gives (0 - 1 + 5) % 5 = 4, the
    // details page.
    m_pages->setCurrentIndex((m_pages->currentIndex() + step + count) % count);
    QWidget *page = m_pages->currentWidget();
    // The focus chain is walked from the page until it comes back to it, and the first widget
    // inside the page that is visible, enabled and reachable by Tab takes the focus.
    for (QWidget *w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
        if (page->isAncestorOf(w) && w->isVisibleTo(page) && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

QWidget *TZakazForm::buildOrderPage()
{
    auto *page = namedWidget<QWidget>("TabSheet1");
    NumEdit = namedWidget<QLineEdit>("NumEdit");
    NumEdit->setMaxLength(limits::kNumberLength);
    DataEdit = namedWidget<WholeDateEdit>("DataEdit");
    DataEdit->setCalendarPopup(true);
    DataEdit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    NameEdit = namedWidget<QLineEdit>("NameEdit");
    NameEdit->setMaxLength(limits::kNameLength);
    Edit1 = numberEdit("Edit1", 5);
    auto *upDown = new QHBoxLayout;
    upDown->setSpacing(0);
    upDown->addWidget(Edit1);
    // Two arrow buttons step the number of sets; text that cannot be read counts as 1 and the
    // result stays between 1 and limits::kMaxSmallInt, so "1" with the down arrow stays 1.
    for (int step : {1, -1}) {
        auto *arrow = namedWidget<QToolButton>(step > 0 ? "UpDownUp" : "UpDownDown");
        arrow->setArrowType(step > 0 ? Qt::UpArrow : Qt::DownArrow);
        // The arrows take no focus, so Tab goes from the number straight to the next field.
        arrow->setFocusPolicy(Qt::NoFocus);
        connect(arrow, &QToolButton::clicked, this, [this, step] {
            const int sets = wholeNumber(Edit1->text(), 1).value_or(1);
            Edit1->setText(QString::number(std::clamp(sets + step, 1, limits::kMaxSmallInt)));
        });
        upDown->addWidget(arrow);
    }
    upDown->addStretch();
    Edit4 = namedWidget<QLineEdit>("Edit4");
    Edit4->setMaxLength(limits::kOperLength);

    auto *form = new QFormLayout(page);
    form->addRow(buddyLabel(QStringLiteral("Номер &заказа"), NumEdit), NumEdit);
    form->addRow(buddyLabel(QStringLiteral("&Дата поступления заказа"), DataEdit), DataEdit);
    form->addRow(buddyLabel(QStringLiteral("Наименование &заказа"), NameEdit), NameEdit);
    form->addRow(buddyLabel(QStringLiteral("Количество комплектов"), Edit1), upDown);
    form->addRow(buddyLabel(QStringLiteral("Номер рабочего места (код оператора)"), Edit4), Edit4);
    return page;
}

QWidget *TZakazForm::buildMaterialPage()
{
    auto *page = namedWidget<QWidget>("TabSheet2");
    ComboBox1 = namedWidget<QComboBox>("ComboBox1");
    ComboBox4 = namedWidget<QComboBox>("ComboBox4");
    // The main material accepts typed names of up to limits::kMaterialLength; the template box
    // stays pick-only.
    ComboBox4->setEditable(true);
    ComboBox4->lineEdit()->setMaxLength(limits::kMaterialLength);
    EditArt = namedWidget<QLineEdit>("EditArt");
    EditArt->setMaxLength(limits::kArticulLength);
    ComboBox2 = namedWidget<QComboBox>("ComboBox2");
    ComboBox3 = namedWidget<QComboBox>("ComboBox3");
    for (QComboBox *band : {ComboBox2, ComboBox3}) {
        band->setEditable(true);
        band->lineEdit()->setMaxLength(limits::kBorderLength);
        // A band's name stays readable whether its allowance is shown or not.
        band->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        band->setMinimumContentsLength(kBandNameShown);
        band->setMinimumWidth(band->sizeHint().width());
    }
    CBAddB1 = namedWidget<QCheckBox>("CBAddB1", QStringLiteral("Добавить припуск"));
    EditAddB1 = numberEdit("EditAddB1", 4);
    CBAddB2 = namedWidget<QCheckBox>("CBAddB2", QStringLiteral("Добавить припуск"));
    EditAddB2 = numberEdit("EditAddB2", 4);

    auto *grid = new QGridLayout;
    grid->addWidget(buddyLabel(QStringLiteral("Шаблон листа"), ComboBox1), 0, 0);
    grid->addWidget(ComboBox1, 0, 1, 1, 3);
    grid->addWidget(buddyLabel(QStringLiteral("Основной материал"), ComboBox4), 1, 0);
    grid->addWidget(ComboBox4, 1, 1, 1, 3);
    grid->addWidget(buddyLabel(QStringLiteral("Артикул стандартного листа материала"), EditArt), 2,
                    0);
    grid->addWidget(EditArt, 2, 1, 1, 3);
    // unit points at a member pointer, so the label created here ends up stored in m_addB1Unit or
    // m_addB2Unit, where loadOrder shows or hides it.
    auto bandRow = [&](int row, const QString &caption, QComboBox *band, QCheckBox *box,
                       QLineEdit *edit, QLabel **unit) {
        grid->addWidget(buddyLabel(caption, band), row, 0);
        grid->addWidget(band, row, 1);
        grid->addWidget(box, row, 2);
        auto *allowance = new QHBoxLayout;
        // The allowance edit is fixed at its maximum width, so hiding and showing it does not
        // reflow the row.
        edit->setMinimumWidth(edit->maximumWidth());
        allowance->addWidget(edit);
        *unit = new QLabel(QStringLiteral("мм"));
        allowance->addWidget(*unit);
        grid->addLayout(allowance, row, 3);
        // Unchecking the box hides the allowance and its unit; tryAccept then writes 0 into a
        // hidden allowance before checking.
        connect(box, &QCheckBox::toggled, this, [edit, unit](bool on) {
            edit->setVisible(on);
            (*unit)->setVisible(on);
        });
    };
    bandRow(3, QStringLiteral("Кромка 1"), ComboBox2, CBAddB1, EditAddB1, &m_addB1Unit);
    bandRow(4, QStringLiteral("Кромка 2"), ComboBox3, CBAddB2, EditAddB2, &m_addB2Unit);
    grid->setColumnStretch(1, 1);

    // A template applies on any change of text, except while loadOrder is filling the boxes.
    connect(ComboBox1, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        if (!m_loading)
            applyTemplate(text);
    });
    // The main material applies only when the user picks an entry, because activated is not
    // emitted for changes made in code.
    connect(ComboBox4, &QComboBox::activated, this,
            [this](int) { applyMainMaterial(ComboBox4->currentText()); });

    auto *layout = new QVBoxLayout(page);
    layout->addLayout(grid);
    layout->addStretch();
    return page;
}

QWidget *TZakazForm::buildSheetsPage()
{
    auto *page = namedWidget<QWidget>("TabSheet3");
    ListHeightEdit = numberEdit("ListHeightEdit", 5);
    ListWidthEdit = numberEdit("ListWidthEdit", 5);
    Edit3 = numberEdit("Edit3", 4);
    CheckBox1 =
        namedWidget<QCheckBox>("CheckBox1", QStringLiteral("Учитывать &направление текстуры"));
    CheckBox3 = namedWidget<QCheckBox>("CheckBox3", QStringLiteral("Раскрой ленты"));
    ListDopuskEdit = numberEdit("ListDopuskEdit", 4);
    EditDopuskLine = numberEdit("EditDopuskLine", 4);
    EditDopuskLine2 = numberEdit("EditDopuskLine2", 4);
    EditMaxRez = numberEdit("EditMaxRez", 5);

    // The caption is kept as a member so setStrip can hide it together with the length field.
    m_listHeightLabel = buddyLabel(QStringLiteral("&Длина листа"), ListHeightEdit);
    auto *grid = new QGridLayout;
    // Each row puts its caption, field and optional unit in the first three grid columns, and the
    // stretch in the fourth keeps them to the left.
    auto row = [grid](int r, QLabel *caption, QWidget *field, const QString &unit = QString()) {
        grid->addWidget(caption, r, 0);
        grid->addWidget(field, r, 1);
        if (!unit.isEmpty())
            grid->addWidget(new QLabel(unit), r, 2);
    };
    row(0, m_listHeightLabel, ListHeightEdit);
    row(1, buddyLabel(QStringLiteral("&Ширина листа / ленты"), ListWidthEdit), ListWidthEdit);
    row(2, buddyLabel(QStringLiteral("&Отступ по периметру листа"), Edit3), Edit3,
        QStringLiteral("мм на сторону"));
    row(3, buddyLabel(QStringLiteral("&Ширина реза на сторону"), ListDopuskEdit), ListDopuskEdit,
        QStringLiteral("(половина толщины инструмента)"));
    row(4, buddyLabel(QStringLiteral("Свес кромки 1 на сторону"), EditDopuskLine), EditDopuskLine);
    row(5, buddyLabel(QStringLiteral("Свес кромки 2 на сторону"), EditDopuskLine2),
        EditDopuskLine2);
    row(6, buddyLabel(QStringLiteral("Максимальная длина реза"), EditMaxRez), EditMaxRez);
    grid->setColumnStretch(3, 1);

    auto *offcuts = namedWidget<QGroupBox>("GroupBox1", QStringLiteral("Деловые остатки"));
    CheckBox4 = namedWidget<QCheckBox>("CheckBox4", QStringLiteral("По размеру"));
    m_sizeGroup = new QWidget;
    OthodHEdit = numberEdit("OthodHEdit", 4);
    OthodWEdit = numberEdit("OthodWEdit", 4);
    CheckBox2 =
        namedWidget<QCheckBox>("CheckBox2", QStringLiteral("Учитывать &направление текстуры"));
    auto *sizeLayout = new QHBoxLayout(m_sizeGroup);
    sizeLayout->setContentsMargins(20, 0, 0, 0);
    sizeLayout->addWidget(buddyLabel(QStringLiteral("&Длина"), OthodHEdit));
    sizeLayout->addWidget(OthodHEdit);
    sizeLayout->addWidget(buddyLabel(QStringLiteral("&Ширина"), OthodWEdit));
    sizeLayout->addWidget(OthodWEdit);
    sizeLayout->addWidget(CheckBox2);
    sizeLayout->addStretch();
    CheckBox6 = namedWidget<QCheckBox>("CheckBox6", QStringLiteral("По площади"));
    m_areaGroup = new QWidget;
    OthodSEdit = numberEdit("OthodSEdit", 6);
    auto *areaLayout = new QHBoxLayout(m_areaGroup);
    areaLayout->setContentsMargins(20, 0, 0, 0);
    areaLayout->addWidget(buddyLabel(QStringLiteral("Площадь"), OthodSEdit));
    areaLayout->addWidget(OthodSEdit);
    areaLayout->addStretch();
    auto *offcutLayout = new QVBoxLayout(offcuts);
    offcutLayout->addWidget(CheckBox4);
    offcutLayout->addWidget(m_sizeGroup);
    offcutLayout->addWidget(CheckBox6);
    offcutLayout->addWidget(m_areaGroup);
    // Either check box shows or hides its own group of offcut fields.
    for (QCheckBox *box : {CheckBox4, CheckBox6})
        connect(box, &QCheckBox::toggled, this, &TZakazForm::updateOffcutGroups);
    // Strip mode hides the sheet length.
    connect(CheckBox3, &QCheckBox::toggled, this, &TZakazForm::setStrip);

    auto *layout = new QVBoxLayout(page);
    layout->addLayout(grid);
    layout->addWidget(CheckBox1);
    layout->addWidget(CheckBox3);
    layout->addWidget(offcuts);
    layout->addStretch();
    setTabOrder(ListWidthEdit, Edit3);
    return page;
}

QWidget *TZakazForm::buildExtraSheetsPage()
{
    auto *page = namedWidget<QWidget>("TabSheet4");
    m_sheetList = namedWidget<QTreeWidget>("ListView2");
    m_sheetList->setRootIsDecorated(false);
    // Several sheets can be selected at once for deleting; changing needs exactly one.
    m_sheetList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_sheetList->setHeaderLabels(
        {QStringLiteral("Наименование"), QStringLiteral("Размеры"), QStringLiteral("Кол-во")});
    auto *add = makeButton("BtnAddList", QStringLiteral("&Добавить"), QString());
    m_sheetChange = makeButton("BtnEditList", QStringLiteral("&Изменить"), QString());
    m_sheetDelete = makeButton("BtnDelList", QStringLiteral("&Удалить"), QString());
    connect(add, &QPushButton::clicked, this, &TZakazForm::addSheet);
    connect(m_sheetChange, &QPushButton::clicked, this, &TZakazForm::changeSheet);
    connect(m_sheetDelete, &QPushButton::clicked, this, &TZakazForm::deleteSheets);
    connect(m_sheetList, &QTreeWidget::itemDoubleClicked, this, &TZakazForm::changeSheet);
    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : {add, m_sheetChange, m_sheetDelete})
        buttons->addWidget(b);
    buttons->addStretch();
    auto *layout = new QHBoxLayout(page);
    layout->addWidget(m_sheetList, 1);
    layout->addLayout(buttons);
    return page;
}

QWidget *TZakazForm::buildDetailsPage()
{
    auto *page = namedWidget<QWidget>("TabSheet5");
    m_detailList = namedWidget<QTreeWidget>("ListView1");
    m_detailList->setRootIsDecorated(false);
    m_detailList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_detailList->setHeaderLabels({QStringLiteral("№"), QStringLiteral("Наименование"),
                                   QStringLiteral("Артикул"), QStringLiteral("Размеры"),
                                   QStringLiteral("Кол-во"), QStringLiteral("Т"),
                                   QStringLiteral("Кромки")});
    // The context menu is built on demand by showContextMenu at the clicked position.
    m_detailList->setContextMenuPolicy(Qt::CustomContextMenu);
    // The first column holds the check box and the row's number: room for four digits.
    const int numberWidth = m_detailList->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                            m_detailList->fontMetrics().horizontalAdvance(QStringLiteral("9999")) +
                            16;
    // The first column is never narrower than 40 pixels; the rest use fixed starting widths.
    const int widths[] = {std::max(40, numberWidth), 180, 90, 90, 60, 30, 110};
    for (int column = 0; column < int(std::size(widths)); ++column)
        m_detailList->header()->resizeSection(column, widths[column]);
    connect(m_detailList, &QTreeWidget::customContextMenuRequested, this,
            &TZakazForm::showContextMenu);
    connect(m_detailList, &QTreeWidget::itemDoubleClicked, this, &TZakazForm::changeDetail);
    // A row's check box is the detail's use in the calculation at once; a change of a row's
    // texts is the edit that made it, not one of its own.
    connect(m_detailList, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item, int) {
        // Unchecked means DontUse. A notification without a change of use is ignored, and while
        // setUsed sets many rows m_manyRows holds back the per-row entries; fillDetailRow blocks
        // these signals, so redraws never arrive here.
        const int row = m_detailList->indexOfTopLevelItem(item);
        if (row < 0 || row >= int(m_details.size()))
            return;
        const bool dontUse = item->checkState(0) != Qt::Checked;
        if (m_details[std::size_t(row)].DontUse == dontUse)
            return;
        m_details[std::size_t(row)].DontUse = dontUse;
        if (!m_manyRows)
            recordEdit();
    });

    auto *add = makeButton("BtnAdd", QStringLiteral("&Добавить"), QString());
    m_detailChange = makeButton("BtnEdit", QStringLiteral("&Изменить"), QString());
    m_detailRotate = makeButton("BtnRotate", QStringLiteral("&Повернуть"), QString());
    m_detailDelete = makeButton("BtnDel", QStringLiteral("&Удалить"), QString());
    auto *up = namedWidget<QToolButton>("BtnUp");
    up->setArrowType(Qt::UpArrow);
    auto *down = namedWidget<QToolButton>("BtnDown");
    down->setArrowType(Qt::DownArrow);
    connect(add, &QPushButton::clicked, this, &TZakazForm::addDetail);
    connect(m_detailChange, &QPushButton::clicked, this, &TZakazForm::changeDetail);
    connect(m_detailRotate, &QPushButton::clicked, this, &TZakazForm::rotateDetails);
    connect(m_detailDelete, &QPushButton::clicked, this, &TZakazForm::deleteDetails);
    // Moving is by one row up or down; moveDetail ignores the move at either end.
    connect(up, &QToolButton::clicked, this, [this] { moveDetail(-1); });
    connect(down, &QToolButton::clicked, this, [this] { moveDetail(1); });
    auto *arrows = new QHBoxLayout;
    arrows->addWidget(up);
    arrows->addWidget(down);
    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : {add, m_detailChange, m_detailRotate, m_detailDelete})
        buttons->addWidget(b);
    buttons->addLayout(arrows);
    buttons->addStretch();

    Edit2 = numberEdit("Edit2", 4);
    auto *top = new QHBoxLayout;
    top->addWidget(m_detailList, 1);
    top->addLayout(buttons);
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(top);
    layout->addLayout(fieldRow(buddyLabel(QStringLiteral("Увеличить все размеры на"), Edit2), Edit2,
                               QStringLiteral("мм с каждой стороны")));
    return page;
}

// ---------------------------------------------------------------------------------------------
// Showing and copying back

bool TZakazForm::editOrder(TZakaz &order)
{
    // The order is untouched unless the user presses OK.
    loadOrder(order);
    const bool accepted = exec() == QDialog::Accepted;
    // When the merge question and this dialog close one right after the other, the window system
    // may leave no window active, and the owner's keys would do nothing.
    if (QWidget *owner = parentWidget()) {
        owner->window()->raise();
        owner->window()->activateWindow();
    }
    if (!accepted)
        return false;
    copyBackTo(order);
    return true;
}

void TZakazForm::loadOrder(const TZakaz &order)
{
    // While m_loading is set, refilling the template box does not apply a template.
    m_loading = true;
    m_details = order.Details;
    m_sheets = order.DopLists;
    // The order's own sheet length is kept apart so copyBackTo can return it for a strip and
    // setStrip can test it.
    m_orderListHeight = order.ListHeight;
    redrawDetails();
    m_sheetList->clear();
    for (const TDopListInfo &s : m_sheets)
        fillSheetRow(new QTreeWidgetItem(m_sheetList), s);

    NumEdit->setText(order.Number);
    // An order without a valid date starts with today's date.
    DataEdit->setDate(order.Date.isValid() ? order.Date : QDate::currentDate());
    NameEdit->setText(order.Name);
    Edit1->setText(QString::number(order.ComplNum));
    EditArt->setText(order.ListArticul);
    ListHeightEdit->setText(QString::number(order.ListHeight));
    ListWidthEdit->setText(QString::number(order.ListWidth));
    Edit3->setText(QString::number(order.DopuskList));
    CheckBox1->setChecked(order.ListTexture != 0);
    CheckBox3->setChecked(order.Strip);
    // Called directly as well as through setChecked, because toggled is emitted only when the
    // check state actually changes.
    setStrip(order.Strip);
    ListDopuskEdit->setText(QString::number(order.ListDopusk));
    EditDopuskLine->setText(QString::number(order.DopuskLine));
    EditDopuskLine2->setText(QString::number(order.DopuskLine2));
    EditMaxRez->setText(QString::number(order.MaxRez));
    OthodHEdit->setText(QString::number(order.OthodH));
    OthodWEdit->setText(QString::number(order.OthodW));
    CheckBox2->setChecked(order.OthodTexture != 0);
    OthodSEdit->setText(areaText(order.OthodS));
    Edit2->setText(QString::number(order.DopuskZagot));
    fillChoices(order);

    m_pages->setCurrentIndex(PageOrder);
    NumEdit->setFocus(Qt::OtherFocusReason);
    m_mergeBox->reset();
    // An order with no operator gets the one kept in the settings.
    Edit4->setText(order.Oper.isEmpty() ? m_settings.text(setting::EditOperator) : order.Oper);
    CheckBox4->setChecked(order.OthodH != 0 || order.OthodW != 0);
    CheckBox6->setChecked(order.OthodS != 0);
    updateOffcutGroups();
    m_loading = false;
    // A template is applied here only when m_applyTemplate is set, and the flag is cleared below,
    // so it works for one load only.
    if (m_applyTemplate)
        applyTemplate(ComboBox1->currentText());
    // When the main material has stored defaults, they replace the sheet fields just loaded and
    // reset the template to the blank entry.
    applyMainMaterial(ComboBox4->currentText());
    EditAddB1->setText(QString::number(order.AddB1));
    CBAddB1->setChecked(order.AddB1 > 0);
    EditAddB2->setText(QString::number(order.AddB2));
    CBAddB2->setChecked(order.AddB2 > 0);
    // Visibility is set directly, since setChecked emits nothing when the box already has that
    // state.
    for (auto [box, edit, unit] : {std::tuple{CBAddB1, EditAddB1, m_addB1Unit},
                                   std::tuple{CBAddB2, EditAddB2, m_addB2Unit}}) {
        edit->setVisible(box->isChecked());
        unit->setVisible(box->isChecked());
    }
    m_applyTemplate = false;
    updateButtons();
    // Clearing the stack keeps undo from reaching into the previous order; the loaded lists become
    // the baseline for recordEdit.
    m_undo->clear();
    m_recorded = {m_details, m_sheets};
}

void TZakazForm::fillChoices(const TZakaz &order)
{
    // A failed read is reported and gives an empty list; setChoices still shows the order's own
    // value.
    auto read = [this](DbResult<QStringList> names) {
        return tellFailure(m_prompt, names) ? names.value() : QStringList();
    };
    setChoices(ComboBox1, read(m_storage.materialNames(true)), true, order.MTemplate);
    setChoices(ComboBox4, read(m_storage.materialNames(false)), false, order.Matherial);
    setChoices(ComboBox2, read(m_storage.bandNames(1)), true, order.Border);
    setChoices(ComboBox3, read(m_storage.bandNames(2)), true, order.Border2);
}

void TZakazForm::copyBackTo(TZakaz &order) const
{
    order.Modified = true;
    order.Details.clear();
    // Details and extra sheets with a count of 0 are dropped from the order.
    for (const TDetailInfo &d : m_details)
        if (d.Number != 0)
            order.Details.push_back(d);
    order.DopLists.clear();
    for (const TDopListInfo &s : m_sheets)
        if (s.ListNumber != 0)
            order.DopLists.push_back(s);
    order.Name = NameEdit->text();
    order.ListArticul = EditArt->text();
    order.Number = NumEdit->text();
    order.Date = DataEdit->date();
    // The length of a strip is not asked: it keeps its mark.
    order.ListHeight = CheckBox3->isChecked() && !wholeNumber(ListHeightEdit->text(), 0)
                           ? m_orderListHeight
                           : integerOf(ListHeightEdit);
    order.ListWidth = integerOf(ListWidthEdit);
    order.ListDopusk = integerOf(ListDopuskEdit);
    order.DopuskLine = integerOf(EditDopuskLine);
    order.DopuskLine2 = integerOf(EditDopuskLine2);
    order.MaxRez = integerOf(EditMaxRez);
    order.OthodW = integerOf(OthodWEdit);
    order.OthodH = integerOf(OthodHEdit);
    // The number of sets is at least 1, so an unreadable or zero field stores 1.
    order.ComplNum = std::max(1, integerOf(Edit1));
    order.DopuskZagot = integerOf(Edit2);
    order.DopuskList = integerOf(Edit3);
    bool ok = false;
    // The area is read in the locale's notation, "1,5" under a comma locale giving 1.5; an
    // unreadable value stores 0.
    const double area = QLocale().toDouble(OthodSEdit->text(), &ok);
    order.OthodS = ok ? area : 0.0;
    order.ListTexture = CheckBox1->isChecked() ? 1 : 0;
    order.OthodTexture = CheckBox2->isChecked() ? 1 : 0;
    order.Strip = CheckBox3->isChecked();
    order.MTemplate = ComboBox1->currentText().trimmed();
    order.Matherial = ComboBox4->currentText().trimmed();
    order.Border = ComboBox2->currentText().trimmed();
    order.Border2 = ComboBox3->currentText().trimmed();
    order.Oper = Edit4->text().trimmed();
    order.AddB1 = integerOf(EditAddB1);
    order.AddB2 = integerOf(EditAddB2);
}

// ---------------------------------------------------------------------------------------------
// Material defaults and the dependent controls

void TZakazForm::applyDefaults(const MaterialDefaults &m)
{
    ListHeightEdit->setText(QString::number(m.Height));
    ListWidthEdit->setText(QString::number(m.Width));
    CheckBox1->setChecked(m.Texture);
    Edit3->setText(QString::number(m.Border));
    CheckBox3->setChecked(m.Line);
    ListDopuskEdit->setText(QString::number(m.Dopusk));
    OthodHEdit->setText(QString::number(m.OthHeight));
    OthodWEdit->setText(QString::number(m.OthWidth));
    // Each offcut group is switched on exactly when its defaults are non-zero, and
    // updateOffcutGroups below makes the visibility match.
    CheckBox4->setChecked(m.OthHeight != 0 || m.OthWidth != 0);
    OthodSEdit->setText(areaText(m.OthSq));
    CheckBox6->setChecked(m.OthSq != 0);
    // Only a positive maximum cut length replaces the field; otherwise the current value stays.
    if (m.MaxRez > 0)
        EditMaxRez->setText(QString::number(m.MaxRez));
    CheckBox2->setChecked(m.OthTexture);
    ComboBox2->setEditText(m.Border1);
    ComboBox3->setEditText(m.Border2);
    updateOffcutGroups();
}

void TZakazForm::applyTemplate(const QString &name)
{
    // Nothing changes when the read fails (reported) or the name has no stored defaults.
    const auto defaults = m_storage.materialDefaults(name);
    if (tellFailure(m_prompt, defaults) && defaults.value())
        applyDefaults(*defaults.value());
}

void TZakazForm::applyMainMaterial(const QString &name)
{
    // The main material's defaults win over a template: the template box falls back to its first
    // entry, the blank one setChoices adds.
    const auto defaults = m_storage.materialDefaults(name);
    if (!tellFailure(m_prompt, defaults) || !defaults.value())
        return;
    m_loading = true; // the empty template applies nothing
    ComboBox1->setCurrentIndex(0);
    m_loading = false;
    applyDefaults(*defaults.value());
}

void TZakazForm::updateOffcutGroups()
{
    m_sizeGroup->setVisible(CheckBox4->isChecked());
    m_areaGroup->setVisible(CheckBox6->isChecked());
}

void TZakazForm::setStrip(bool on)
{
    // In strip mode the length field and its caption are hidden; fieldHidden then skips its check.
    ListHeightEdit->setVisible(!on);
    m_listHeightLabel->setVisible(!on);
    // Leaving strip mode for an order whose stored length was -1, with the field still showing
    // "-1", puts the length kept in the settings into the field.
    if (!on && m_orderListHeight == -1 && ListHeightEdit->text() == QStringLiteral("-1"))
        ListHeightEdit->setText(m_settings.text(setting::ListEdit_Height));
}

void TZakazForm::updateButtons()
{
    const bool details = !m_details.empty();
    // Change, rotate and delete work only on a non-empty list; adding always does.
    for (QPushButton *b : {m_detailChange, m_detailRotate, m_detailDelete})
        b->setEnabled(details);
    const bool sheets = !m_sheets.empty();
    for (QPushButton *b : {m_sheetChange, m_sheetDelete})
        b->setEnabled(sheets);
}

// ---------------------------------------------------------------------------------------------
// The detail list

void TZakazForm::fillDetailRow(QTreeWidgetItem *item, const TDetailInfo &d, int number)
{
    // Signals are blocked so filling the check box never reaches the itemChanged handler as a
    // change of use.
    const QSignalBlocker quiet(m_detailList);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // A number of 0 leaves the number column blank.
    item->setText(0, number > 0 ? QString::number(number) : QString());
    item->setCheckState(0, d.DontUse ? Qt::Unchecked : Qt::Checked);
    item->setText(1, d.Name);
    item->setText(2, d.Articul);
    item->setText(3, QStringLiteral("%1x%2").arg(d.Height).arg(d.Width));
    item->setText(4, QString::number(d.Number));
    item->setText(5, d.Texture == 1 ? QStringLiteral("+") : QString());
    item->setText(6, bandsText(d));
}

void TZakazForm::redrawDetails()
{
    // Redrawing renumbers every row from 1 in list order.
    m_detailList->clear();
    for (std::size_t i = 0; i < m_details.size(); ++i)
        fillDetailRow(new QTreeWidgetItem(m_detailList), m_details[i], int(i) + 1);
}

QList<int> TZakazForm::selectedRows(QTreeWidget *list) const
{
    // Rows come back in ascending order, which the deleting loops depend on.
    QList<int> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->isSelected())
            rows.append(i);
    return rows;
}

void TZakazForm::addDetail()
{
    m_detailForm->prepareNew();
    m_detailForm->setDisplayLabels(ComboBox1->currentText(), ComboBox2->currentText(),
                                   ComboBox3->currentText());
    if (m_detailForm->exec() != QDialog::Accepted)
        return;
    const TDetailInfo added = m_detailForm->detail();
    const QList<int> selected = selectedRows(m_detailList);
    int at = int(m_details.size());
    // With "insert at current" and exactly one row selected, the new detail goes before it: with
    // row 2 selected it lands at index 2 and the old row 2 moves to 3. Otherwise it is appended.
    if (m_detailForm->insertAtCurrent() && selected.size() == 1)
        at = selected.front();
    m_details.insert(m_details.begin() + at, added);
    auto *item = new QTreeWidgetItem;
    m_detailList->insertTopLevelItem(at, item);
    fillDetailRow(item, added, 0); // numbered when the list is next redrawn
    m_detailList->setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect);
    updateButtons();
    recordEdit();
}

void TZakazForm::changeDetail()
{
    const QList<int> selected = selectedRows(m_detailList);
    if (selected.size() != 1)
        return;
    const int row = selected.front();
    QTreeWidgetItem *item = m_detailList->topLevelItem(row);
    // The row's check box, not the stored flag, tells the editor whether the detail is used.
    m_detailForm->setDetail(m_details[std::size_t(row)], item->checkState(0) == Qt::Checked);
    m_detailForm->setDisplayLabels(ComboBox1->currentText(), ComboBox2->currentText(),
                                   ComboBox3->currentText());
    if (m_detailForm->exec() != QDialog::Accepted)
        return;
    TDetailInfo &d = m_details[std::size_t(row)];
    TDetailInfo changed = m_detailForm->detail();
    // The stored detail's Union value is kept over whatever the form returns.
    changed.Union = d.Union;
    d = changed;
    fillDetailRow(item, d, row + 1);
    recordEdit();
}

void TZakazForm::deleteDetails()
{
    if (m_details.empty())
        return;
    if (m_prompt.ask(deleteDetailsQuestion(), dlgmsg::confirmCaption(), Buttons::YesNo) !=
        Answer::Yes)
        return;
    const QList<int> selected = selectedRows(m_detailList);
    // Erasing from the highest index down keeps the lower indices valid: with rows 1 and 3
    // selected, 3 goes first, then 1.
    for (auto it = selected.crbegin(); it != selected.crend(); ++it) {
        m_details.erase(m_details.begin() + *it);
        delete m_detailList->takeTopLevelItem(*it);
    }
    updateButtons();
    recordEdit();
}

void TZakazForm::rotateDetails()
{
    for (int row : selectedRows(m_detailList)) {
        TDetailInfo &d = m_details[std::size_t(row)];
        d.rotate();
        QTreeWidgetItem *item = m_detailList->topLevelItem(row);
        // The row keeps its shown number; a blank number reads as 0 and stays blank.
        fillDetailRow(item, d, item->text(0).toInt());
    }
    recordEdit();
}

void TZakazForm::moveDetail(int step)
{
    const QList<int> selected = selectedRows(m_detailList);
    if (selected.size() != 1 || m_details.size() < 2)
        return;
    const int row = selected.front();
    const int other = row + step;
    if (other < 0 || other >= int(m_details.size()))
        return;
    // The details swap while each row keeps its number, so the numbers stay in place; the
    // selection follows the moved detail to its new row.
    std::swap(m_details[std::size_t(row)], m_details[std::size_t(other)]);
    QTreeWidgetItem *a = m_detailList->topLevelItem(row);
    QTreeWidgetItem *b = m_detailList->topLevelItem(other);
    const QString numberA = a->text(0), numberB = b->text(0);
    fillDetailRow(a, m_details[std::size_t(row)], 0);
    fillDetailRow(b, m_details[std::size_t(other)], 0);
    a->setText(0, numberA);
    b->setText(0, numberB);
    m_detailList->setCurrentItem(b, 0, QItemSelectionModel::ClearAndSelect);
    recordEdit();
}

void TZakazForm::sortDetails(SortKey key)
{
    // The list is redrawn, which renumbers it in the new order.
    vedolan::sortDetails(m_details, key);
    redrawDetails();
    recordEdit();
}

void TZakazForm::setTexture(const QList<int> &rows, bool on)
{
    for (int row : rows) {
        m_details[std::size_t(row)].Texture = on ? 1 : 0;
        // Only the grain column is rewritten, without a full redraw.
        m_detailList->topLevelItem(row)->setText(5, on ? QStringLiteral("+") : QString());
    }
    recordEdit();
}

void TZakazForm::setUsed(const QList<int> &rows, bool on)
{
    // Each setCheckState below reaches the itemChanged handler, which sets DontUse for that row.
    m_manyRows = true; // one edit, not one for each row
    for (int row : rows)
        m_detailList->topLevelItem(row)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    m_manyRows = false;
    recordEdit();
}

void TZakazForm::showContextMenu(const QPoint &at)
{
    const QList<int> selected = selectedRows(m_detailList);
    const bool details = !m_details.empty();
    QMenu menu(this);
    menu.addAction(QStringLiteral("&Добавить"), this, &TZakazForm::addDetail);
    menu.addAction(QStringLiteral("&Изменить"), this, &TZakazForm::changeDetail)
        ->setEnabled(selected.size() == 1);
    menu.addAction(QStringLiteral("Удалить"), this, &TZakazForm::deleteDetails)
        ->setEnabled(!selected.isEmpty());
    menu.addAction(QStringLiteral("Повернуть"), this, &TZakazForm::rotateDetails)
        ->setEnabled(!selected.isEmpty());
    menu.addSeparator();
    QList<QAction *> dependent;
    // For one row the menu offers checkable toggles showing its current state; for several rows it
    // offers set and clear actions for the whole selection.
    if (selected.size() == 1) {
        const int row = selected.front();
        // The row is captured by value; the lambda runs after the menu closes, while the list is
        // unchanged.
        QAction *texture = menu.addAction(QStringLiteral("Текстура"), this, [this, row] {
            setTexture({row}, m_details[std::size_t(row)].Texture != 1);
        });
        texture->setCheckable(true);
        texture->setChecked(m_details[std::size_t(row)].Texture == 1);
        const bool used = m_detailList->topLevelItem(row)->checkState(0) == Qt::Checked;
        QAction *use = menu.addAction(QStringLiteral("Использовать в раскрое"), this,
                                      [this, row, used] { setUsed({row}, !used); });
        use->setCheckable(true);
        use->setChecked(used);
        dependent << texture << use;
    } else {
        dependent << menu.addAction(QStringLiteral("Учитывать текстуру"), this, [this, selected] {
            setTexture(selected, true);
        }) << menu.addAction(QStringLiteral("Не учитывать текстуру"), this, [this, selected] {
            setTexture(selected, false);
        }) << menu.addAction(QStringLiteral("Использовать в раскрое"), this, [this, selected] {
            setUsed(selected, true);
        }) << menu.addAction(QStringLiteral("Не использовать в раскрое"), this, [this, selected] {
            setUsed(selected, false);
        });
    }
    menu.addSeparator();
    QMenu *sort = menu.addMenu(QStringLiteral("Сортировать"));
    const std::pair<const char *, SortKey> keys[] = {{"По высоте", SortKey::Height},
                                                     {"По ширине", SortKey::Width},
                                                     {"По наименованию", SortKey::Name},
                                                     {"По артикулу", SortKey::Articul}};
    for (const auto &[caption, key] : keys)
        sort->addAction(QString::fromUtf8(caption), this, [this, key = key] { sortDetails(key); });
    dependent << sort->menuAction();
    // With no details at all, every texture, use and sort entry is disabled.
    for (QAction *a : dependent)
        a->setEnabled(details);
    // The request position is in viewport coordinates, hence the mapping from the viewport; the
    // menu runs modally here.
    menu.exec(m_detailList->viewport()->mapToGlobal(at));
}

// ---------------------------------------------------------------------------------------------
// The extra-sheet list

void TZakazForm::fillSheetRow(QTreeWidgetItem *item, const TDopListInfo &s)
{
    item->setText(0, s.ListName);
    item->setText(1, QStringLiteral("%1x%2").arg(s.ListHeight).arg(s.ListWidth));
    item->setText(2, QString::number(s.ListNumber));
}

void TZakazForm::addSheet()
{
    // A new sheet starts from cleared fields and is appended at the end of the list.
    m_sheetForm->clearFields();
    if (m_sheetForm->exec() != QDialog::Accepted)
        return;
    m_sheets.push_back(m_sheetForm->sheet());
    auto *item = new QTreeWidgetItem(m_sheetList);
    fillSheetRow(item, m_sheets.back());
    m_sheetList->setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect);
    updateButtons();
    recordEdit();
}

void TZakazForm::changeSheet()
{
    const QList<int> selected = selectedRows(m_sheetList);
    if (selected.size() != 1)
        return;
    const int row = selected.front();
    // Only a single selected sheet can be changed; its values replace the stored sheet after OK.
    m_sheetForm->setSheet(m_sheets[std::size_t(row)]);
    if (m_sheetForm->exec() != QDialog::Accepted)
        return;
    m_sheets[std::size_t(row)] = m_sheetForm->sheet();
    fillSheetRow(m_sheetList->topLevelItem(row), m_sheets[std::size_t(row)]);
    recordEdit();
}

void TZakazForm::deleteSheets()
{
    if (m_sheets.empty())
        return;
    if (m_prompt.ask(deleteSheetsQuestion(), dlgmsg::confirmCaption(), Buttons::YesNo) !=
        Answer::Yes)
        return;
    const QList<int> selected = selectedRows(m_sheetList);
    // Erased from the highest index down, as with details, so the lower indices stay valid.
    for (auto it = selected.crbegin(); it != selected.crend(); ++it) {
        m_sheets.erase(m_sheets.begin() + *it);
        delete m_sheetList->takeTopLevelItem(*it);
    }
    updateButtons();
    recordEdit();
}

// ---------------------------------------------------------------------------------------------
// OK

QString TZakazForm::nameMessage()
{
    // The characters listed are the same set that tryAccept looks for in the order name.
    return QStringLiteral("Наименование заказа при сохранении информации по раскрою и карт "
                          "раскроя используется в качестве имени файла,\rпоэтому не может "
                          "содержать символы \\/:*?\"<>|");
}

QString TZakazForm::sheetTooBigMessage()
{
    return msg::sheetTooBig();
}

QString TZakazForm::textureWarning()
{
    return QStringLiteral(
        "Для детали указано направление текстуры, но нет учета текстуры для заказа");
}

bool TZakazForm::fieldHidden(QWidget *field) const
{
    // Up to the tab page: a page that is merely not current does not hide its fields.
    for (QWidget *w = field; w && w != m_pages; w = w->parentWidget()) {
        // A field inside a hidden group (the size or area group, or the length in strip mode)
        // counts as hidden; tab pages are excluded because QTabWidget hides every page that is not
        // current.
        if (w->isHidden() && m_pages->indexOf(w) < 0)
            return true;
    }
    return false;
}

bool TZakazForm::checkInteger(QLineEdit *field, int minimum, const QString &parameter)
{
    // Hidden fields pass without a check, so their contents never block OK.
    if (fieldHidden(field))
        return true;
    return checkWholeField(m_prompt, field, minimum, QStringLiteral(" в параметре ") + parameter);
}

bool TZakazForm::checkArea()
{
    // The normalized text is written back first, so after an error the field shows the text that
    // was parsed.
    const QString text = normalizeDecimal(OthodSEdit->text());
    OthodSEdit->setText(text);
    const bool valid = parseDecimal(text).has_value();
    if (!valid)
        rejectField(m_prompt, OthodSEdit, msg::badNumber(text), msg::numberCaption());
    return valid;
}

void TZakazForm::settleDetails()
{
    // The check boxes of the list are the details' use.
    for (std::size_t i = 0; i < m_details.size(); ++i)
        if (QTreeWidgetItem *item = m_detailList->topLevelItem(int(i)))
            m_details[i].DontUse = item->checkState(0) != Qt::Checked;
    // For each pair of same-size details the shared merge box asks, and a Yes lets
    // vedolan::settleDetails merge them.
    vedolan::settleDetails(m_details, [this](const TDetailInfo &a, const TDetailInfo &b) {
        const QString text =
            QStringLiteral("Размеры деталей %1x%2 (\"%3/%4\" и \"%5/%6\") совпадают.\r"
                           "Объединить детали?")
                .arg(a.Height)
                .arg(a.Width)
                .arg(a.Name, a.Articul, b.Name, b.Articul);
        return m_mergeBox->ask(text) == Answer::Yes;
    });
}

void TZakazForm::tryAccept()
{
    // Values of unchecked offcut groups become 0 first, so hidden leftovers are neither checked
    // nor saved.
    if (!CheckBox4->isChecked()) {
        OthodHEdit->setText(QStringLiteral("0"));
        OthodWEdit->setText(QStringLiteral("0"));
    }
    if (!CheckBox6->isChecked())
        OthodSEdit->setText(QStringLiteral("0"));
    const bool strip = CheckBox3->isChecked();
    // Outside strip mode the sheet length must be at least 1 before anything else is checked.
    if (!strip && !checkInteger(ListHeightEdit, 1, QStringLiteral("длина листа")))
        return;
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    if (std::any_of(forbidden.begin(), forbidden.end(),
                    [this](QChar c) { return NameEdit->text().contains(c); })) {
        m_pages->setCurrentIndex(PageOrder);
        NameEdit->setFocus(Qt::OtherFocusReason);
        m_prompt.tell(nameMessage(), msg::errorCaption(), Icon::Information);
        return;
    }
    if (!CBAddB1->isChecked())
        EditAddB1->setText(QStringLiteral("0"));
    if (!CBAddB2->isChecked())
        EditAddB2->setText(QStringLiteral("0"));

    const QString overhang = QStringLiteral("свес кромки на сторону");
    // The && chain stops at the first failing field, so the user is sent to one field at a time;
    // allowances and offcut fields are checked only when their boxes are on.
    const bool valid = (!CBAddB1->isChecked() || checkInteger(EditAddB1, 0, QString())) &&
                       (!CBAddB2->isChecked() || checkInteger(EditAddB2, 0, QString())) &&
                       (!CheckBox4->isChecked() ||
                        (checkInteger(OthodWEdit, 0, QStringLiteral("ширина делового остатка")) &&
                         checkInteger(OthodHEdit, 0, QStringLiteral("длина делового остатка")))) &&
                       (!CheckBox6->isChecked() || checkArea()) &&
                       checkInteger(ListHeightEdit, 0, QStringLiteral("длина листа")) &&
                       checkInteger(ListWidthEdit, 1, QStringLiteral("ширина листа")) &&
                       checkInteger(ListDopuskEdit, 0, QStringLiteral("ширина реза")) &&
                       checkInteger(Edit2, 0, QStringLiteral("отступ на сторону заготовки")) &&
                       checkInteger(Edit1, 1, QStringLiteral("количество комплектов")) &&
                       checkInteger(Edit3, 0, QStringLiteral("отступ по периметру листа")) &&
                       checkInteger(EditDopuskLine, 0, overhang) &&
                       checkInteger(EditDopuskLine2, 0, overhang) &&
                       checkInteger(EditMaxRez, 0, QStringLiteral("максимальная длина реза"));
    if (!valid)
        return;
    // In strip mode the width stands in for the length in the size check.
    if (!checkSizeLimit(m_prompt, {strip ? ListWidthEdit : ListHeightEdit, ListWidthEdit},
                        sheetTooBigMessage(), orderCaption()))
        return;
    // A detail with grain while the order ignores grain only warns; it does not stop OK.
    if (!CheckBox1->isChecked() && std::any_of(m_details.begin(), m_details.end(),
                                               [](const TDetailInfo &d) { return d.Texture == 1; }))
        m_prompt.tell(textureWarning(), orderCaption(), Icon::Warning);
    // The merge questions come last, after every check has passed, just before the dialog is
    // accepted.
    settleDetails();
    accept();
}

} // namespace vedolan

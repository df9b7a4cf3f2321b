/*
 * Three dialogs over the material storage: a one-field name editor, a defaults form for one
 * material, and the catalogue list that uses both. The list copies the storage rows into m_rows
 * and builds the grid from them in the same order, so the grid's current row indexes that copy.
 * Each list button takes the selected record from the copy, calls the storage and reports the
 * result through the prompt. After adding, renaming or deleting, the list reloads. Adding and
 * renaming ask for the name through TFormMathEdit::edit. Configuring goes through
 * TDefListMath_Form::configure, which fills the form from the record and writes the fields back
 * into it only after OK. The defaults form only closes with OK once checkDefaults finds no fault.
 */
#include "materialdialogs.h"

#include "buttoncolumn.h"

#include "core/prompt.h"
#include "core/zakaz.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vedolan {

namespace {

// Builds any widget from the given constructor arguments and tags it with an object name before
// returning the new, still unparented widget.
template <typename W, typename... Args> W *named(const char *name, Args &&...args)
{
    auto *w = new W(std::forward<Args>(args)...);
    w->setObjectName(QLatin1String(name));
    return w;
}

// The line edit has no validator, so any text up to `length` characters can be typed. Numeric
// checking happens only in TDefListMath_Form::tryAccept through checkDefaults.
QLineEdit *numberEdit(const char *name, int length)
{
    auto *e = named<QLineEdit>(name);
    e->setMaxLength(length);
    e->setMaximumWidth(80);
    return e;
}

// QSpinBox clamps set values into 0..9999, so a stored 12000 would show and read back as 9999.
QSpinBox *upDown(const char *name)
{
    auto *s = named<QSpinBox>(name);
    s->setRange(0, 9999);
    return s;
}

} // namespace

// ---------------------------------------------------------------------------------------------

TFormMathEdit::TFormMathEdit(QWidget *parent)
    : HelpTopicDialog(QStringLiteral("math_base.htm"), parent),
      Label1(new QLabel(QStringLiteral("Наименование материала"))), Edit1(named<QLineEdit>("Edit1"))
{
    setObjectName(QStringLiteral("FormMathEdit"));
    setWindowTitle(QStringLiteral("Изменение материала"));
    // This is only the starting limit for material names; setTexts replaces it.
    Edit1->setMaxLength(limits::kMaterialLength);
    Edit1->setMinimumWidth(300);
    Label1->setBuddy(Edit1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Edit1);
    layout->addLayout(makeButtonRow({"BtnOK", QString(), "BtnCancel", QString(), "BtnHelp"}));
}

// Nothing resets these values between calls, so a caption, label or limit set here stays for every
// later edit() until setTexts is called again.
void TFormMathEdit::setTexts(const QString &caption, const QString &label, int maxLength)
{
    setWindowTitle(caption);
    Label1->setText(label);
    Edit1->setMaxLength(maxLength);
}

// Only an accepted dialog yields a value. Cancel, Escape or closing the window give nullopt, which
// the callers treat as "do nothing". An empty name after OK is still returned as a value.
std::optional<QString> TFormMathEdit::edit(const QString &preset)
{
    Edit1->setText(preset);
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return Edit1->text();
}

void TFormMathEdit::showEvent(QShowEvent *event)
{
    HelpTopicDialog::showEvent(event);
    // This runs after the base showEvent and on every show, so the preset name is focused and
    // fully selected, and typing replaces it.
    Edit1->setFocus(Qt::OtherFocusReason);
    Edit1->selectAll();
}

// ---------------------------------------------------------------------------------------------

TDefListMath_Form::TDefListMath_Form(UserPrompt &prompt, QWidget *parent)
    : HelpTopicDialog(QStringLiteral("math_list.htm"), parent), m_prompt(prompt)
{
    setObjectName(QStringLiteral("DefListMath_Form"));
    setWindowTitle(QStringLiteral("Значения по умолчанию"));

    // The bold label shows the name of the material being configured; configure() sets it.
    LabelName = named<QLabel>("LabelName");
    QFont bold = LabelName->font();
    bold.setBold(true);
    LabelName->setFont(bold);
    auto *heading = new QHBoxLayout;
    heading->addWidget(new QLabel(QStringLiteral("Параметры стандартного листа материала")));
    heading->addWidget(LabelName, 1);
    // Toggling this box shows or hides Panel1 through updatePanel.
    CheckBox4 =
        named<QCheckBox>("CheckBox4", QStringLiteral("Перекрывать установки стандартного листа"));

    Panel1 = named<QWidget>("Panel1");
    EditHeight = numberEdit("EditHeight", 5);
    EditWidth = numberEdit("EditWidth", 5);
    CheckBox2 = named<QCheckBox>("CheckBox2", QStringLiteral("Учитывать &направление текстуры"));
    Edit3 = upDown("Edit3");
    CheckBox3 = named<QCheckBox>("CheckBox3", QStringLiteral("Раскрой ленты"));
    EditDopusk = upDown("EditDopusk");
    OthodHEdit = numberEdit("OthodHEdit", 5);
    OthodWEdit = numberEdit("OthodWEdit", 5);
    CheckBox1 = named<QCheckBox>("CheckBox1", QStringLiteral("Учитывать направление текстуры"));
    OthodSEdit = numberEdit("OthodSEdit", 10);
    EditMaxRez = numberEdit("EditMaxRez", 5);
    EditMaxRez->setToolTip(QStringLiteral("Максимальная длина реза (длина станка)"));
    ComboBox1 = named<QComboBox>("ComboBox1");
    ComboBox2 = named<QComboBox>("ComboBox2");
    // Both band lists are editable, so a name not in the list can be typed, limited to
    // kBorderLength characters.
    for (QComboBox *band : {ComboBox1, ComboBox2}) {
        band->setEditable(true);
        band->lineEdit()->setMaxLength(limits::kBorderLength);
        band->setMinimumWidth(200);
    }

    auto *sheet = new QGridLayout;
    // The height label is kept in a member because updatePanel hides it together with EditHeight.
    m_heightLabel = buddyLabel(QStringLiteral("&Длина"), EditHeight);
    sheet->addWidget(m_heightLabel, 0, 0);
    sheet->addWidget(EditHeight, 0, 1);
    sheet->addWidget(buddyLabel(QStringLiteral("&Ширина"), EditWidth), 1, 0);
    sheet->addWidget(EditWidth, 1, 1);
    sheet->addWidget(CheckBox3, 0, 2);
    sheet->addWidget(CheckBox2, 1, 2);
    sheet->addWidget(buddyLabel(QStringLiteral("&Отступ по периметру листа"), Edit3), 2, 0);
    sheet->addWidget(Edit3, 2, 1);
    sheet->addWidget(new QLabel(QStringLiteral("мм на сторону")), 2, 2);
    sheet->addWidget(buddyLabel(QStringLiteral("&Ширина реза на сторону"), EditDopusk), 3, 0);
    sheet->addWidget(EditDopusk, 3, 1);
    sheet->addWidget(new QLabel(QStringLiteral("(половина толщины пилы)")), 3, 2);
    sheet->addWidget(buddyLabel(QStringLiteral("Максимальная длина реза"), EditMaxRez), 4, 0);
    sheet->addWidget(EditMaxRez, 4, 1);

    auto *bySize = new QGroupBox(QStringLiteral("По размеру"));
    auto *bySizeLayout = new QFormLayout(bySize);
    bySizeLayout->addRow(buddyLabel(QStringLiteral("Длина"), OthodHEdit), OthodHEdit);
    bySizeLayout->addRow(buddyLabel(QStringLiteral("Ширина"), OthodWEdit), OthodWEdit);
    bySizeLayout->addRow(CheckBox1);
    auto *byArea = new QGroupBox(QStringLiteral("По площади"));
    auto *byAreaLayout = new QFormLayout(byArea);
    byAreaLayout->addRow(buddyLabel(QStringLiteral("Площадь"), OthodSEdit), OthodSEdit);
    auto *offcuts = new QHBoxLayout;
    offcuts->addWidget(bySize);
    offcuts->addWidget(byArea, 0, Qt::AlignTop);

    auto *bands = new QGroupBox(QStringLiteral("Кромка"));
    auto *bandsLayout = new QFormLayout(bands);
    bandsLayout->addRow(buddyLabel(QStringLiteral("Кромка 1"), ComboBox1), ComboBox1);
    bandsLayout->addRow(buddyLabel(QStringLiteral("Кромка 2"), ComboBox2), ComboBox2);

    auto *panel = new QVBoxLayout(Panel1);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addLayout(sheet);
    panel->addLayout(offcuts);
    panel->addWidget(bands);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(heading);
    layout->addWidget(CheckBox4);
    layout->addWidget(Panel1);
    layout->addStretch();
    layout->addLayout(makeButtonRow({"BtnOK", QString(), "BtnCancel", QString(), "BtnHelp"}));

    // Both checkboxes re-run updatePanel on every change. The direct call afterwards sets the
    // starting visibility, since no toggled signal has fired yet.
    connect(CheckBox4, &QCheckBox::toggled, this, &TDefListMath_Form::updatePanel);
    connect(CheckBox3, &QCheckBox::toggled, this, &TDefListMath_Form::updatePanel);
    updatePanel();
}

// Panel1 is visible only while CheckBox4 is checked. While CheckBox3 ("Раскрой ленты") is checked,
// only the height field and its label are hidden; the width stays. adjustSize then resizes the
// dialog to what is visible.
void TDefListMath_Form::updatePanel()
{
    Panel1->setVisible(CheckBox4->isChecked());
    EditHeight->setVisible(!CheckBox3->isChecked());
    m_heightLabel->setVisible(!CheckBox3->isChecked());
    adjustSize();
}

// Clearing an editable combo box also clears its edit text. Each box's typed text is therefore
// saved first and put back after the new items are added. For example, a typed name that is not in
// the new list stays shown.
void TDefListMath_Form::setBandNames(const QStringList &band1, const QStringList &band2)
{
    for (const auto &[box, names] : {std::pair{ComboBox1, &band1}, std::pair{ComboBox2, &band2}}) {
        const QString text = box->currentText();
        box->clear();
        box->addItems(*names);
        box->setEditText(text);
    }
}

// Each MaterialDefaultsText member goes to its widget. The two spin boxes parse their text with
// toInt, so non-numeric text shows 0 and values beyond 9999 are clamped.
void TDefListMath_Form::showTexts(const MaterialDefaultsText &t)
{
    CheckBox4->setChecked(t.overwrite);
    EditHeight->setText(t.height);
    EditWidth->setText(t.width);
    CheckBox2->setChecked(t.texture);
    Edit3->setValue(t.border.toInt());
    CheckBox3->setChecked(t.strip);
    EditDopusk->setValue(t.dopusk.toInt());
    OthodHEdit->setText(t.othHeight);
    OthodSEdit->setText(t.othSq);
    OthodWEdit->setText(t.othWidth);
    CheckBox1->setChecked(t.othTexture);
    EditMaxRez->setText(t.maxRez);
    ComboBox1->setEditText(t.border1);
    ComboBox2->setEditText(t.border2);
    // setChecked emits toggled only when the state changes. This explicit call keeps the
    // visibility right when neither checkbox changed.
    updatePanel();
}

// This is the reverse of showTexts. Spin box values come back as decimal strings, so a border text
// that showed as 0 comes back as "0". The combo boxes give their edit text, typed or picked.
MaterialDefaultsText TDefListMath_Form::texts() const
{
    MaterialDefaultsText t;
    t.overwrite = CheckBox4->isChecked();
    t.strip = CheckBox3->isChecked();
    t.texture = CheckBox2->isChecked();
    t.othTexture = CheckBox1->isChecked();
    t.height = EditHeight->text();
    t.width = EditWidth->text();
    t.border = QString::number(Edit3->value());
    t.dopusk = QString::number(EditDopusk->value());
    t.othHeight = OthodHEdit->text();
    t.othWidth = OthodWEdit->text();
    t.othSq = OthodSEdit->text();
    t.maxRez = EditMaxRez->text();
    t.border1 = ComboBox1->currentText();
    t.border2 = ComboBox2->currentText();
    return t;
}

// When the dialog is cancelled, the row is left untouched and false is returned. After OK the
// whole row is replaced by withDefaults(row, texts()). Because tryAccept only accepts once
// checkDefaults passes, those texts have passed checkDefaults.
bool TDefListMath_Form::configure(MaterialRecord &row)
{
    LabelName->setText(row.name);
    showTexts(MaterialDefaultsText::of(row));
    if (exec() != QDialog::Accepted)
        return false;
    row = withDefaults(row, texts());
    return true;
}

void TDefListMath_Form::tryAccept()
{
    // With no fault the dialog closes as accepted. Otherwise the fault's field is mapped to its
    // widget and handed to rejectField with the fault's text and caption, and the dialog stays
    // open.
    const std::optional<DefaultsFault> fault = checkDefaults(texts());
    if (!fault) {
        accept();
        return;
    }
    QWidget *field = nullptr;
    switch (fault->field) {
    case DefaultsField::Height:
        field = EditHeight;
        break;
    case DefaultsField::Width:
        field = EditWidth;
        break;
    case DefaultsField::Dopusk:
        field = EditDopusk;
        break;
    case DefaultsField::Border:
        field = Edit3;
        break;
    case DefaultsField::OthWidth:
        field = OthodWEdit;
        break;
    case DefaultsField::OthHeight:
        field = OthodHEdit;
        break;
    case DefaultsField::MaxRez:
        field = EditMaxRez;
        break;
    case DefaultsField::OthSq:
        field = OthodSEdit;
        break;
    }
    rejectField(m_prompt, field, fault->text, fault->caption);
}

// ---------------------------------------------------------------------------------------------

TFormMathList::TFormMathList(MaterialStorage &materials, UserPrompt &prompt, TFormMathEdit &names,
                             TDefListMath_Form &defaults, ProgressSink *progress, QWidget *parent)
    : HelpTopicDialog(QStringLiteral("math_base.htm"), parent), m_materials(materials),
      m_prompt(prompt), m_names(names), m_defaults(defaults), m_progress(progress),
      DBGrid1(named<QTableWidget>("DBGrid1", 0, 1))
{
    setObjectName(QStringLiteral("FormMathList"));
    setWindowTitle(QStringLiteral("База материалов"));
    // The grid has one read-only column, selects whole rows and allows only one selection, so
    // currentRow names exactly one entry of m_rows.
    DBGrid1->setHorizontalHeaderLabels({QStringLiteral("Наименование материала")});
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setMinimumSize(360, 260);

    auto *buttons = new ButtonColumn(this);
    buttons->add("ButtonAdd", QStringLiteral("&Добавить"),
                 QStringLiteral("Добавить новый материал"), &TFormMathList::addMaterial);
    buttons->add("ButtonEdit", QStringLiteral("&Изменить"),
                 QStringLiteral("Изменить наименование выбранного материала"),
                 &TFormMathList::renameMaterial);
    buttons->add("ButtonSetup", QStringLiteral("&Настроить"),
                 QStringLiteral("Изменить параметры выбранного материала"),
                 &TFormMathList::configureMaterial);
    buttons->add("ButtonDelete", QStringLiteral("&Удалить"), QStringLiteral("Удалить материал"),
                 &TFormMathList::deleteMaterial);
    buttons->close("BtnOK", dlgmsg::okCaption(), QStringLiteral("Закрыть окно"), true);

    auto *list = new QVBoxLayout;
    list->addWidget(buddyLabel(QStringLiteral("Список материалов:"), DBGrid1));
    list->addWidget(DBGrid1);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(list, 1);
    layout->addLayout(buttons);
}

void TFormMathList::showEvent(QShowEvent *event)
{
    HelpTopicDialog::showEvent(event);
    // The list is reloaded every time the window is shown, so storage changes made while it was
    // hidden appear.
    refresh();
}

// A selectId of 0 means "keep the current selection": the id of the selected record is taken from
// the old copy before the reload. If no row has the wanted id, the first row is selected, and an
// empty list selects nothing. For example, refresh(7) after adding material 7 selects it. After
// deleting the selected material its id is gone, so row 0 is selected.
void TFormMathList::refresh(int selectId)
{
    if (selectId == 0) {
        if (const auto current = selected())
            selectId = current->id;
    }
    const auto rows = m_materials.list();
    // The return value is ignored here because `rows` itself is tested on the next line.
    tellFailure(m_prompt, rows);
    // A failed load leaves m_rows and the grid empty instead of showing stale rows.
    m_rows = rows ? *rows : std::vector<MaterialRecord>();
    DBGrid1->setRowCount(int(m_rows.size()));
    int selectRow = m_rows.empty() ? -1 : 0;
    for (int i = 0; i < int(m_rows.size()); ++i) {
        DBGrid1->setItem(i, 0, new QTableWidgetItem(m_rows[std::size_t(i)].name));
        if (m_rows[std::size_t(i)].id == selectId)
            selectRow = i;
    }
    if (selectRow >= 0)
        DBGrid1->selectRow(selectRow);
}

// A current row of -1, or one past the copy, gives nullopt. The record is returned by value, so a
// later refresh does not affect what the caller holds.
std::optional<MaterialRecord> TFormMathList::selected() const
{
    const int row = DBGrid1->currentRow();
    if (row < 0 || row >= int(m_rows.size()))
        return std::nullopt;
    return m_rows[std::size_t(row)];
}

void TFormMathList::addMaterial()
{
    // An empty preset starts a new name. On success the new id is passed to refresh so that the
    // new material becomes the selected row.
    const std::optional<QString> name = m_names.edit(QString());
    if (!name)
        return;
    const DbResult<int> id = m_materials.add(*name);
    if (tellFailure(m_prompt, id))
        refresh(*id);
}

void TFormMathList::renameMaterial()
{
    const auto current = selected();
    if (!current)
        return;
    const std::optional<QString> name = m_names.edit(current->name);
    // The current name is the preset, and cancelling the name dialog skips the storage call. The
    // storage gets the progress sink, and the list reloads only on success.
    if (name && tellFailure(m_prompt, m_materials.rename(current->id, *name, m_progress)))
        refresh();
}

void TFormMathList::configureMaterial()
{
    const auto current = selected();
    if (!current)
        return;
    // The record to configure is fetched again by id instead of using the copy in m_rows. The
    // dialog opens only if that fetch succeeded.
    DbResult<MaterialRecord> row = m_materials.forConfiguring(current->id);
    // configure edits the fetched row in place through value(), and that modified row is what
    // writeDefaults stores. The list is not reloaded here.
    if (tellFailure(m_prompt, row) && m_defaults.configure(row.value()))
        tellFailure(m_prompt, m_materials.writeDefaults(*row));
}

void TFormMathList::deleteMaterial()
{
    const auto current = selected();
    // Nothing asks for confirmation before the storage call. After a successful removal, refresh
    // finds no row with the old id and selects the first row.
    if (current && tellFailure(m_prompt, m_materials.remove(current->id, m_progress)))
        refresh();
}

} // namespace vedolan

/*
 * Builds the pages of the settings dialog; each page is a QWidget whose fields are made through
 * SettingsPage helpers that bind a setting definition to the widget and name the widget after it.
 * load fills every bound widget from a SettingsStore, then shows or hides the widgets that depend
 * on a check box or radio entry. validate runs a page's checks in a fixed order and returns the
 * first problem with the field to bring forward. save writes the widgets back, and pages with
 * derived state (the sheet page) override load and save around the shared field loop.
 */
#include "settingspages.h"

#include "dialogsupport.h"

#include "core/messages.h"
#include "settings/settingsstore.h"
#include "settings/userlocale.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cmath>

namespace vedolan {

// ---------------------------------------------------------------------------------------------
// Numbers

namespace settingsnumber {

namespace {
// Number problems carry the input-error caption and a message naming the parameter, unlike errorAt
// below, which uses the general error caption.
PageCheck badNumber(QLineEdit *field, const QString &parameter)
{
    return FieldProblem{field, dlgmsg::badParameter(parameter), dlgmsg::inputErrorCaption()};
}
} // namespace

// Text that parseWhole rejects gets a message; a parsed value below the minimum gets a problem
// with empty text and caption, so the page is refused silently. With minimum 1, "abc" gives the
// parameter message while "0" gives the silent refusal.
PageCheck checkWhole(QLineEdit *field, long long minimum, const QString &parameter,
                     long long *value)
{
    const std::optional<long long> v = parseWhole(field->text());
    if (!v)
        return badNumber(field, parameter);
    if (*v < minimum)
        return FieldProblem{field, {}, {}};
    // The value is written only when the check passes, so a caller's variable keeps its initial
    // value on any failure.
    if (value)
        *value = *v;
    return std::nullopt;
}

PageCheck checkDecimal(QLineEdit *field, double minimum, const QString &parameter, double *value)
{
    // The normalized text is written into the field first, so it stays there even when the check
    // that follows fails.
    field->setText(normalizeDecimal(field->text()));
    const std::optional<double> v = parseDecimal(field->text());
    if (!v)
        return badNumber(field, parameter);
    if (*v < minimum)
        return FieldProblem{field, {}, {}};
    if (value)
        *value = *v;
    return std::nullopt;
}

} // namespace settingsnumber

using namespace settingsnumber;

namespace {

// The first problem of a list of checks, run in order.
PageCheck firstProblem(std::initializer_list<std::function<PageCheck()>> checks)
{
    // Checks are run lazily and in list order, and the loop stops at the first problem, so a later
    // check can rely on values written by earlier ones; an empty list passes.
    for (const auto &check : checks)
        if (PageCheck problem = check())
            return problem;
    return std::nullopt;
}

// "Количество деталей": "произвольное значение"; text-file import: "использовать определенный
// файл".
constexpr int kAnyCount = 2;
// Both constants are positions in the item lists passed to radioGroup: kAnyCount is the third
// count entry, kGivenFile the second import entry. Reordering those lists breaks the visibility
// and validation that use them.
constexpr int kGivenFile = 1;

// Used for non-numeric rules such as a missing path; it carries the general error caption instead
// of the input-error one.
PageCheck errorAt(QWidget *field, const QString &text)
{
    return FieldProblem{field, text, msg::errorCaption()};
}

// Text that does not parse is treated as not zero, so an unreadable stored minimum makes its
// offcut rule show as on.
bool isZero(const QString &text)
{
    const std::optional<double> v = parseDecimal(text);
    return v && *v == 0;
}

// The box takes the layout through setLayout; an empty title gives an untitled frame around it.
QGroupBox *group(const QString &title, QLayout *layout)
{
    auto *box = new QGroupBox(title);
    box->setLayout(layout);
    return box;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Page fields

QLineEdit *SettingsPage::lineEdit(const SettingDef &def, int maxLength)
{
    // The binding keeps a pointer to def, so the definition must outlive the page. A maxLength of
    // 0 or less leaves Qt's default length limit.
    auto *edit = new QLineEdit(this);
    edit->setObjectName(QLatin1String(def.name));
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    // Only widgets appended to m_bound are read by loadFields and written by saveFields.
    m_bound.append({&def, edit});
    return edit;
}

QCheckBox *SettingsPage::checkBox(const SettingDef &def, const QString &caption)
{
    // Check boxes, combo boxes and radio groups are bound in the same way as line edits;
    // loadFields tells them apart by type.
    auto *box = new QCheckBox(caption, this);
    box->setObjectName(QLatin1String(def.name));
    m_bound.append({&def, box});
    return box;
}

QComboBox *SettingsPage::comboBox(const SettingDef &def, const QStringList &items)
{
    auto *box = new QComboBox(this);
    box->setObjectName(QLatin1String(def.name));
    box->addItems(items);
    m_bound.append({&def, box});
    return box;
}

RadioGroup *SettingsPage::radioGroup(const SettingDef &def, const QString &title,
                                     const QStringList &items)
{
    // The page becomes the parent of the group; the caller still has to place it in a layout.
    auto *box = new RadioGroup(title, items, this);
    box->setObjectName(QLatin1String(def.name));
    m_bound.append({&def, box});
    return box;
}

// Adding the field to the row's layout moves it into the row, so callers place the returned row
// and not the field. The browse button is named after the field with a "_Browse" suffix.
QWidget *SettingsPage::pathRow(QLineEdit *field, BrowseKind kind)
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *browse = makeButton("", QStringLiteral("..."),
                              kind == BrowseKind::Folder ? QStringLiteral("Выбор папки")
                                                         : QStringLiteral("Выбор файла"),
                              row);
    browse->setObjectName(field->objectName() + QStringLiteral("_Browse"));
    // The button is as wide as the "..." text plus 16 pixels of padding.
    browse->setFixedWidth(browse->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 16);
    layout->addWidget(field);
    layout->addWidget(browse);
    // Every field given a browse row is listed for pathFields(), whichever browse kind it uses.
    m_pathFields.append(field);
    connect(browse, &QPushButton::clicked, this, [this, field, kind] {
        // The chooser is not owned: with none set, or an empty function, the button does nothing.
        // The function pointed to must outlive the page.
        if (!m_chooser || !*m_chooser)
            return;
        const QString path = (*m_chooser)(window(), kind, field->text());
        // An empty result, as from a cancelled chooser, leaves the field text as it was.
        if (!path.isEmpty())
            field->setText(path);
        field->setFocus();
    });
    return row;
}

void SettingsPage::loadFields(const SettingsStore &store)
{
    // Each bound widget is matched by type in turn and read with the store accessor for that type.
    for (const Bound &b : m_bound) {
        if (auto *edit = qobject_cast<QLineEdit *>(b.widget))
            edit->setText(store.text(*b.def));
        else if (auto *box = qobject_cast<QCheckBox *>(b.widget))
            box->setChecked(store.checked(*b.def));
        else if (auto *combo = qobject_cast<QComboBox *>(b.widget))
            combo->setCurrentIndex(
                store.itemIndex(*b.def) < combo->count() ? store.itemIndex(*b.def) : -1);
        else if (auto *radio = qobject_cast<RadioGroup *>(b.widget))
            radio->setItemIndex(store.itemIndex(*b.def));
    }
}

// The inverse of loadFields; a combo box with no selection saves -1.
void SettingsPage::saveFields(SettingsStore &store) const
{
    for (const Bound &b : m_bound) {
        if (auto *edit = qobject_cast<QLineEdit *>(b.widget))
            store.setText(*b.def, edit->text());
        else if (auto *box = qobject_cast<QCheckBox *>(b.widget))
            store.setChecked(*b.def, box->isChecked());
        else if (auto *combo = qobject_cast<QComboBox *>(b.widget))
            store.setItemIndex(*b.def, combo->currentIndex());
        else if (auto *radio = qobject_cast<RadioGroup *>(b.widget))
            store.setItemIndex(*b.def, radio->itemIndex());
    }
}

void SettingsPage::load(const SettingsStore &store)
{
    // Visibility is applied after the fields are filled, so dependents follow the loaded values
    // and not the constructor's defaults.
    loadFields(store);
    applyVisibility();
}

void SettingsPage::showWhile(QCheckBox *box, const QList<QWidget *> &widgets)
{
    // The predicate reads the box each time visibility is applied; any toggle reapplies every
    // dependent of the page, not only this one.
    m_dependents.append({[box] { return box->isChecked(); }, widgets});
    connect(box, &QCheckBox::toggled, this, &SettingsPage::applyVisibility);
}

void SettingsPage::showWhile(RadioGroup *group, int entry, const QList<QWidget *> &widgets)
{
    // Only the button of the chosen entry is connected; if the group has no button at that index,
    // visibility changes only when applyVisibility is called some other way.
    m_dependents.append({[group, entry] { return group->itemIndex() == entry; }, widgets});
    if (QAbstractButton *button = group->button(entry))
        connect(button, &QAbstractButton::toggled, this, &SettingsPage::applyVisibility);
}

void SettingsPage::applyVisibility()
{
    // If a widget is listed under two dependents, the later one in the list decides its state.
    for (const Dependent &d : std::as_const(m_dependents))
        for (QWidget *w : d.widgets)
            w->setVisible(d.shown());
}

// ---------------------------------------------------------------------------------------------
// "Общие"

GeneralSettingsPage::GeneralSettingsPage(QWidget *parent) : SettingsPage(parent)
{
    using namespace setting;
    QLineEdit *oper = lineEdit(EditOperator);
    QCheckBox *orderNumbers =
        checkBox(CB_OrderZNum, QStringLiteral("&Числовые номера заказов по порядку"));

    QCheckBox *markBorder =
        checkBox(CB_SpecMarkBorder, QStringLiteral("&Маркировка кромки по сторонам"));
    QCheckBox *title = checkBox(CB_SpecShowTitle, QStringLiteral("Выводить &заголовок"));
    QCheckBox *articul = checkBox(CB_SpecShowArticul, QStringLiteral("&Столбец артикула"));
    m_autoSave = checkBox(CB_AutoSaveSpec, QStringLiteral("&Автоматическая запись"));
    // The folder is kept as a member because validate requires it while automatic saving is on.
    m_folder = lineEdit(DirEdit_SaveSpec);
    m_folder->setToolTip(QStringLiteral("Папка для автоматической записи спецификации"));
    QWidget *folderRow = pathRow(m_folder, BrowseKind::Folder);
    QComboBox *format =
        comboBox(CB_AutoSaveSpecFormat, {QStringLiteral("XLS"), QStringLiteral("CSV")});
    QComboBox *name = comboBox(CB_AutoSaveSpecName, {QStringLiteral("Номер и дата заказа"),
                                                     QStringLiteral("Номер заказа")});
    QLabel *formatLabel = buddyLabel(QStringLiteral("&Тип файла"), format);
    QLabel *nameLabel = buddyLabel(QStringLiteral("&Имя файла"), name);

    auto *spec = new QFormLayout;
    spec->addRow(markBorder);
    spec->addRow(title);
    spec->addRow(articul);
    spec->addRow(m_autoSave);
    QLabel *folderLabel = buddyLabel(QStringLiteral("&Папка"), m_folder);
    spec->addRow(folderLabel, folderRow);
    spec->addRow(formatLabel, format);
    spec->addRow(nameLabel, name);
    // The folder, file type and file name rows are hidden while automatic saving is off.
    showWhile(m_autoSave, {folderLabel, folderRow, formatLabel, format, nameLabel, name});

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(buddyLabel(QStringLiteral("&Номер рабочего места (код оператора)"), oper));
    layout->addWidget(oper);
    layout->addWidget(orderNumbers);
    layout->addWidget(group(QStringLiteral("Спецификация"), spec));
    layout->addStretch();
}

QString GeneralSettingsPage::noFolderMessage()
{
    return QStringLiteral(
        "Указано автоматическое сохранение спецификации, но не указана папка для сохранения!");
}

PageCheck GeneralSettingsPage::validate()
{
    // A folder of only spaces counts as empty. The folder is required only while automatic saving
    // is checked.
    if (m_autoSave->isChecked() && m_folder->text().trimmed().isEmpty())
        return errorAt(m_folder, noFolderMessage());
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// "Стандартный лист"

SheetSettingsPage::SheetSettingsPage(QWidget *parent) : SettingsPage(parent)
{
    using namespace setting;
    m_type = comboBox(ListCB_Type,
                      {QStringLiteral("площадной материал"), QStringLiteral("рулонный материал")});
    // The size fields accept at most five characters and the margin fields four, which keeps the
    // text short before validate parses it.
    m_height = lineEdit(ListEdit_Height, 5);
    m_width = lineEdit(ListEdit_Width, 5);
    QCheckBox *texture =
        checkBox(ListCB_Texture, QStringLiteral("Учитывать &направление текстуры"));
    m_otstup = lineEdit(ListEdit_Otstup, 4);
    m_dopusk = lineEdit(ListEdit_Dopusk, 4);
    m_border1 = lineEdit(ListEdit_Border1, 4);
    m_border2 = lineEdit(ListEdit_Border2, 4);
    m_maxRez = lineEdit(ListEdit_MaxRez, 5);
    m_ostSize = checkBox(ListCB_OstSize, QStringLiteral("По &размеру"));
    m_othodH = lineEdit(ListEdit_OthodH, 4);
    m_othodW = lineEdit(ListEdit_OthodW, 4);
    QCheckBox *ostTexture =
        checkBox(ListCB_OstSizeTexture, QStringLiteral("Учитывать направление &текстуры"));
    m_ostSpace = checkBox(ListCB_OstSpace, QStringLiteral("По &площади"));
    m_othodS = lineEdit(ListEdit_OthodS, 6);

    auto *sheet = new QFormLayout;
    sheet->addRow(buddyLabel(QStringLiteral("Т&ип материала"), m_type), m_type);
    m_heightLabel = buddyLabel(QStringLiteral("&Длина, мм"), m_height);
    sheet->addRow(m_heightLabel, m_height);
    sheet->addRow(buddyLabel(QStringLiteral("&Ширина, мм"), m_width), m_width);
    sheet->addRow(texture);
    sheet->addRow(buddyLabel(QStringLiteral("&Отступ по периметру листа, мм"), m_otstup), m_otstup);
    sheet->addRow(buddyLabel(QStringLiteral("Ширина р&еза на сторону, мм\n"
                                            "(половина толщины инструмента)"),
                             m_dopusk),
                  m_dopusk);
    sheet->addRow(buddyLabel(QStringLiteral("Свес кромки &1, мм"), m_border1), m_border1);
    sheet->addRow(buddyLabel(QStringLiteral("Свес кромки &2, мм"), m_border2), m_border2);
    sheet->addRow(buddyLabel(QStringLiteral("&Максимальная длина реза, мм"), m_maxRez), m_maxRez);

    auto *size = new QFormLayout;
    size->addRow(buddyLabel(QStringLiteral("Длина, мм"), m_othodH), m_othodH);
    size->addRow(buddyLabel(QStringLiteral("Ширина, мм"), m_othodW), m_othodW);
    size->addRow(ostTexture);
    QGroupBox *sizeGroup = group({}, size);
    auto *space = new QFormLayout;
    space->addRow(buddyLabel(QStringLiteral("Площадь, кв.м"), m_othodS), m_othodS);
    QGroupBox *spaceGroup = group({}, space);

    auto *offcuts = new QVBoxLayout;
    offcuts->addWidget(m_ostSize);
    offcuts->addWidget(sizeGroup);
    offcuts->addWidget(m_ostSpace);
    offcuts->addWidget(spaceGroup);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group(QStringLiteral("Параметры стандартного листа по умолчанию"), sheet));
    layout->addWidget(group(QStringLiteral("Деловой остаток"), offcuts));
    layout->addStretch();

    showWhile(m_ostSize, {sizeGroup});
    showWhile(m_ostSpace, {spaceGroup});
    // Changing the material type refreshes the length field at once; load also calls showSheetType
    // in case the loaded index leaves the combo unchanged and no signal fires.
    connect(m_type, &QComboBox::currentIndexChanged, this, &SheetSettingsPage::showSheetType);
}

void SheetSettingsPage::showSheetType()
{
    // Any index other than the roll type, including -1 for no selection, counts as sheet material
    // and shows the length.
    const bool sheets = m_type->currentIndex() != setting::kRollMaterialType;
    // A length that gets hidden goes back to what the dialog showed: a roll keeps no edit of it.
    if (!sheets)
        m_height->setText(m_shownHeight);
    // The label is hidden with the field so the form leaves no empty row.
    m_height->setVisible(sheets);
    m_heightLabel->setVisible(sheets);
}

void SheetSettingsPage::load(const SettingsStore &store)
{
    loadFields(store);
    // The stored length is captured after the fields load, so switching to roll material restores
    // the stored value and not an edited one.
    m_shownHeight = m_height->text();
    // The offcut rules shown are the ones the stored minimums make.
    m_ostSize->setChecked(!isZero(m_othodH->text()) || !isZero(m_othodW->text()));
    m_ostSpace->setChecked(!isZero(m_othodS->text()));
    // The offcut check boxes were just set from the minimums, so the visibility applied next
    // follows the derived state and not the stored box values.
    showSheetType();
    applyVisibility();
}

PageCheck SheetSettingsPage::validate()
{
    const QString trim = QStringLiteral("отступ по периметру листа");
    const QString kerf = QStringLiteral("ширина реза");
    const QString overhang = QStringLiteral("свес кромки");
    const QString maxCut = QStringLiteral("максимальная длина реза");
    const QString offcut = QStringLiteral("размер делового остатка");
    // Sizes and the maximum cut are filled by the number checks and read by the range checks that
    // follow, which only works because firstProblem runs them in this order.
    long long height = 0, width = 0, cut = 0;
    return firstProblem({
        [&] { return checkWhole(m_height, 1, sizeParameter(), &height); },
        [&] { return checkWhole(m_width, 1, sizeParameter(), &width); },
        [&]() -> PageCheck {
            // The limit matches tooLargeMessage: 32001 mm in either dimension is refused on that
            // field.
            if (height > 32000)
                return FieldProblem{m_height, tooLargeMessage(), dlgmsg::inputErrorCaption()};
            if (width > 32000)
                return FieldProblem{m_width, tooLargeMessage(), dlgmsg::inputErrorCaption()};
            return std::nullopt;
        },
        [&] { return checkWhole(m_otstup, 0, trim); },
        [&] { return checkWhole(m_dopusk, 0, kerf); },
        [&] { return checkWhole(m_border1, 0, overhang); },
        [&] { return checkWhole(m_border2, 0, overhang); },
        [&] { return checkWhole(m_maxRez, 1, maxCut, &cut); },
        [&]() -> PageCheck {
            // The cut length has to reach at least one sheet side. For a 2800 by 2070 sheet, 2000
            // is refused, while 2070 passes because it is not below the width.
            if (cut < height && cut < width)
                return FieldProblem{m_maxRez, maxCutMessage(), dlgmsg::inputErrorCaption()};
            return std::nullopt;
        },
        // A rule that is off stores 0 on OK, whatever its hidden fields hold.
        [&] { return m_ostSize->isChecked() ? checkWhole(m_othodH, 0, offcut) : std::nullopt; },
        [&] { return m_ostSize->isChecked() ? checkWhole(m_othodW, 0, offcut) : std::nullopt; },
        [&] { return m_ostSpace->isChecked() ? checkDecimal(m_othodS, 0, offcut) : std::nullopt; },
    });
}

void SheetSettingsPage::save(SettingsStore &store) const
{
    // The generic save runs first, then the minimums of any switched-off offcut rule are
    // overwritten with "0". On the next load isZero reads them back and the rule stays off.
    saveFields(store);
    const QString zero = QStringLiteral("0");
    if (!m_ostSize->isChecked()) {
        store.setText(setting::ListEdit_OthodH, zero);
        store.setText(setting::ListEdit_OthodW, zero);
    }
    if (!m_ostSpace->isChecked())
        store.setText(setting::ListEdit_OthodS, zero);
}

// ---------------------------------------------------------------------------------------------
// "Деталь"

DetailSettingsPage::DetailSettingsPage(QWidget *parent) : SettingsPage(parent)
{
    using namespace setting;
    // The count edit goes inside the radio group's own layout, so it sits under the entries, and
    // it is shown only while the third entry is chosen.
    m_count = radioGroup(
        DtlCount_CB, QStringLiteral("Количество деталей"),
        {QStringLiteral("пусто"), QStringLiteral("одна"), QStringLiteral("произвольное значение")});
    m_countEdit = lineEdit(DtlCount_Edit, 5);
    m_countEdit->setToolTip(QStringLiteral("Количество деталей по умолчанию"));
    m_count->layout()->addWidget(m_countEdit);
    QCheckBox *texture = checkBox(Dtl_Texture, QStringLiteral("Учитывать &направление текстуры"));
    RadioGroup *tabOrder = radioGroup(Dtl_TabOrder, QStringLiteral("Порядок обхода"),
                                      {QStringLiteral("Размеры-Кол-во-Кромка-Текстура"),
                                       QStringLiteral("Размеры-Кромка-Кол-во-Текстура"),
                                       QStringLiteral("Размеры-Кол-во-Текстура-Кромка")});
    RadioGroup *marking =
        radioGroup(Dtl_MarkBorder, QStringLiteral("Маркировка кромки"),
                   {QStringLiteral("выбор из списка"), QStringLiteral("разметка по сторонам")});

    auto *inner = new QVBoxLayout;
    inner->addWidget(m_count);
    inner->addWidget(texture);
    inner->addWidget(tabOrder);
    inner->addWidget(marking);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group(QStringLiteral("Параметры детали по умолчанию"), inner));
    layout->addStretch();

    showWhile(m_count, kAnyCount, {m_countEdit});
}

PageCheck DetailSettingsPage::validate()
{
    // A count of zero is accepted. With the other entries nothing is checked and the hidden edit
    // is still saved as it stands.
    if (m_count->itemIndex() == kAnyCount)
        return checkWhole(m_countEdit, 0, QStringLiteral("количество деталей по умолчанию"));
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Import formats

ImportFileSettingsPage::ImportFileSettingsPage(const SettingDef &def, const QString &caption,
                                               QWidget *parent)
    : SettingsPage(parent)
{
    // One bound file field with its caption as buddy label and a browse button for a file to read.
    QLineEdit *file = lineEdit(def);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(buddyLabel(caption, file));
    layout->addWidget(pathRow(file, BrowseKind::OpenFile));
    layout->addStretch();
}

KomandorSettingsPage::KomandorSettingsPage(QWidget *parent) : SettingsPage(parent)
{
    using namespace setting;
    QLineEdit *file = lineEdit(Import_KomandorFile);
    m_kpv = checkBox(Import_KomandorSaveKPV, QStringLiteral("Сохранить КП&В"));
    m_kpvFile = lineEdit(Import_KomandorFileKPV);
    m_kpl = checkBox(Import_KomandorSaveKPL, QStringLiteral("Сохранить КП&Л"));
    m_kplFile = lineEdit(Import_KomandorFileKPL);
    QCheckBox *dos = checkBox(Import_KomandorSaveDOS, QStringLiteral("Кодировка &DOS"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(buddyLabel(QStringLiteral("&Файл импорта"), file));
    layout->addWidget(pathRow(file, BrowseKind::OpenFile));
    layout->addWidget(m_kpv);
    // The two yield-file rows browse for a file to write and are shown only while their own check
    // box is on.
    QWidget *kpvRow = pathRow(m_kpvFile, BrowseKind::SaveFile);
    layout->addWidget(kpvRow);
    layout->addWidget(m_kpl);
    QWidget *kplRow = pathRow(m_kplFile, BrowseKind::SaveFile);
    layout->addWidget(kplRow);
    layout->addWidget(dos);
    layout->addStretch();

    showWhile(m_kpv, {kpvRow});
    showWhile(m_kpl, {kplRow});
}

PageCheck KomandorSettingsPage::validate()
{
    // The КПВ file is checked before the КПЛ file, so with both empty the КПВ field is brought
    // forward first.
    if (m_kpv->isChecked() && m_kpvFile->text().trimmed().isEmpty())
        return errorAt(m_kpvFile, QStringLiteral("Не указан файл сохранения КПВ!"));
    if (m_kpl->isChecked() && m_kplFile->text().trimmed().isEmpty())
        return errorAt(m_kplFile, QStringLiteral("Не указан файл сохранения КПЛ!"));
    return std::nullopt;
}

TextFileSettingsPage::TextFileSettingsPage(QWidget *parent) : SettingsPage(parent)
{
    using namespace setting;
    m_choice = radioGroup(Import_TXTCB, QStringLiteral("Файл импорта"),
                          {QStringLiteral("запрашивать размещение"),
                           QStringLiteral("использовать определенный файл")});
    m_file = lineEdit(Import_TXTFile);
    QWidget *fileRow = pathRow(m_file, BrowseKind::OpenFile);
    // As on the detail page, the file row sits inside the radio group and shows only while the
    // given-file entry is chosen.
    m_choice->layout()->addWidget(fileRow);
    QCheckBox *useArt = checkBox(Import_TxtCBUseArt, QStringLiteral("&Столбец артикула"));
    QCheckBox *copyArt =
        checkBox(Import_TxtCBCopyArt, QStringLiteral("&Дублировать наименование в артикул"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_choice);
    layout->addWidget(useArt);
    layout->addWidget(copyArt);
    layout->addStretch();

    showWhile(m_choice, kGivenFile, {fileRow});
}

PageCheck TextFileSettingsPage::validate()
{
    // A file of only spaces counts as missing; asking for the location each time needs no file.
    if (m_choice->itemIndex() == kGivenFile && m_file->text().trimmed().isEmpty())
        return errorAt(m_file, noFileMessage());
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// "Марки"

MarksSettingsPage::MarksSettingsPage(QWidget *parent) : SettingsPage(parent)
{
    using namespace setting;
    m_countV = lineEdit(MarkCountV_Edit, 3);
    m_countH = lineEdit(MarkCountH_Edit, 3);
    m_sizeH = lineEdit(MarkSizeH_Edit, 6);
    m_sizeW = lineEdit(MarkSizeW_Edit, 6);
    m_top = lineEdit(MarkMarginTop_Edit, 3);
    m_left = lineEdit(MarkMarginLeft_Edit, 3);
    m_stepH = lineEdit(MarkMarginStepH_Edit, 3);
    m_stepW = lineEdit(MarkMarginStepW_Edit, 3);
    RadioGroup *printType = radioGroup(MarkPrintType, QStringLiteral("Печать марок"),
                                       {QStringLiteral("на заказ"), QStringLiteral("на комплект")});

    auto *counts = new QFormLayout;
    counts->addRow(buddyLabel(QStringLiteral("По &вертикали"), m_countV), m_countV);
    counts->addRow(buddyLabel(QStringLiteral("По &горизонтали"), m_countH), m_countH);
    auto *sizes = new QFormLayout;
    sizes->addRow(buddyLabel(QStringLiteral("В&ысота, мм"), m_sizeH), m_sizeH);
    sizes->addRow(buddyLabel(QStringLiteral("Ш&ирина, мм"), m_sizeW), m_sizeW);
    auto *margins = new QFormLayout;
    margins->addRow(buddyLabel(QStringLiteral("Ве&рхнее поле, мм"), m_top), m_top);
    margins->addRow(buddyLabel(QStringLiteral("&Левое поле, мм"), m_left), m_left);
    margins->addRow(buddyLabel(QStringLiteral("&Шаг по вертикали, мм"), m_stepH), m_stepH);
    margins->addRow(buddyLabel(QStringLiteral("Шаг по г&оризонтали, мм"), m_stepW), m_stepW);

    auto *inner = new QVBoxLayout;
    inner->addWidget(group(QStringLiteral("Количество марок на листе"), counts));
    inner->addWidget(group(QStringLiteral("Размер марки"), sizes));
    inner->addWidget(group(QStringLiteral("Расположение"), margins));
    inner->addWidget(printType);
    // The label printer at the saw: one label as each detail comes off.
    QLineEdit *printer = lineEdit(MarkPrinter_Edit);
    // The completer offers the printer names present when the page is built; printers added later
    // are not listed, and any typed name is still accepted.
    printer->setCompleter(new QCompleter(QPrinterInfo::availablePrinterNames(), printer));
    auto *saw = new QFormLayout;
    saw->addRow(buddyLabel(QStringLiteral("Принтер &этикеток"), printer), printer);
    inner->addLayout(saw);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group(QStringLiteral("Настройки параметров печати марок"), inner));
    layout->addStretch();
}

PageCheck MarksSettingsPage::validate()
{
    // The label sheet is A4, in millimetres.
    constexpr double kSheetWidth = 210, kSheetHeight = 297;
    const QString count = QStringLiteral("количество марок на листе");
    const QString size = QStringLiteral("размер марки");
    const QString margin = QStringLiteral("отступ от края листа");
    const QString step = QStringLiteral("интервал между марками");
    // Counts, margins and steps are whole numbers while the label sizes are decimals, so the
    // comparisons below mix the two.
    long long countH = 0, countV = 0, top = 0, left = 0, stepH = 0, stepW = 0;
    double sizeH = 0, sizeW = 0;
    return firstProblem({
        [&] { return checkWhole(m_countH, 1, count, &countH); },
        [&] { return checkWhole(m_countV, 1, count, &countV); },
        [&] { return checkDecimal(m_sizeH, 1, size, &sizeH); },
        [&] { return checkDecimal(m_sizeW, 1, size, &sizeW); },
        [&] { return checkWhole(m_top, 1, margin, &top); },
        [&] { return checkWhole(m_left, 1, margin, &left); },
        [&] { return checkWhole(m_stepH, 1, step, &stepH); },
        [&] { return checkWhole(m_stepW, 1, step, &stepW); },
        [&]() -> PageCheck {
            // A step smaller than the label would make labels overlap. For a 37.5 mm label, a step
            // of 37 is refused and 38 passes.
            if (stepH < sizeH)
                return errorAt(m_stepH, stepMessage());
            if (stepW < sizeW)
                return errorAt(m_stepW, stepMessage());
            return std::nullopt;
        },
        [&]() -> PageCheck {
            // Each label in a row takes one full step, and the left margin is added. With a step
            // of 70, three labels and a 5 mm margin the total is 215 mm, over the 210 mm width, so
            // the problem is put on the left margin.
            if (double(stepW) * double(countH) + double(left) > kSheetWidth)
                return FieldProblem{m_left, layoutMessage(), dlgmsg::inputErrorCaption()};
            // The same rule is applied down the sheet, using the vertical step, the vertical count
            // and the top margin against the 297 mm height.
            if (double(stepH) * double(countV) + double(top) > kSheetHeight)
                return FieldProblem{m_top, layoutMessage(), dlgmsg::inputErrorCaption()};
            return std::nullopt;
        },
    });
}

// ---------------------------------------------------------------------------------------------
// "Подсказки"

HintSettingsPage::HintSettingsPage(QWidget *parent) : SettingsPage(parent)
{
    // The hints box is kept as a member so the owner can reach it through showHints().
    m_showHints =
        checkBox(setting::CB_ShowHints, QStringLiteral("Отобразать всплывающие &подсказки"));
    QCheckBox *tip = checkBox(setting::CB_ShowTip, QStringLiteral("Показывать окно &совета дня"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_showHints);
    layout->addWidget(tip);
    layout->addStretch();
}

} // namespace vedolan

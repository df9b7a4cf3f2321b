/*
 * A two-tab dialog for the cutting parameters. It shows the CuttingOptions read from OptionStore,
 * checks the fill percent and search time on OK, and saves the options as defaults only when
 * CBDefault is checked. On every show and on cancel the fields are reloaded from the store, after
 * which the last chosen map size, detail list and labels are laid over them. The CBDefault
 * checkbox itself is kept through m_storage. options() takes the percent and seconds from the
 * members set by tryAccept rather than from the text fields, so it reflects the last accepted
 * values.
 */
#include "methoddialog.h"

#include "core/prompt.h"
#include "settings/optionstore.h"
#include "settings/settingsstore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <optional>
#include <utility>

namespace vedolan {

namespace {

template <typename W, typename... Args> W *named(const char *name, Args &&...args)
{
    auto *w = new W(std::forward<Args>(args)...);
    w->setObjectName(QLatin1String(name));
    return w;
}

} // namespace

TForm_Method::TForm_Method(OptionStore &store, UserPrompt &prompt, QWidget *parent)
    : HelpTopicDialog(QStringLiteral("opt_method.htm"), parent), m_store(store), m_prompt(prompt)
{
    setObjectName(QStringLiteral("Form_Method"));
    setWindowTitle(QStringLiteral("Параметры раскроя"));

    m_pages = named<QTabWidget>("PageControl1");
    auto *optimization = named<QWidget>("TabSheet1");
    auto *map = named<QWidget>("TabSheet2");
    buildOptimizationPage(optimization);
    buildMapPage(map);
    m_pages->addTab(optimization, QStringLiteral("Параметры оптимизации"));
    m_pages->addTab(map, QStringLiteral("Вид карты"));

    CBDefault = named<QCheckBox>("CBDefault",
                                 QStringLiteral("Использовать сделанные установки по умолчанию"));

    QHBoxLayout *buttons =
        makeButtonRow({"BtnOK", QStringLiteral("Начать расчет"), "BtnCancel",
                       QStringLiteral("Отказ от рачета карты раскроя "), "BtnHelp"});

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    layout->addWidget(CBDefault);
    layout->addLayout(buttons);

    // The options themselves are stored in their own form, which the command line reads too.
    m_storage.add(CBDefault, QStringLiteral("Checked"));
    // Calling this in the constructor gives every field its stored value before the first show;
    // the "95" preset of Edit1 is overwritten here.
    restoreOptions();
}

void TForm_Method::buildOptimizationPage(QWidget *page)
{
    CheckBox1 = named<QCheckBox>("CheckBox1", QStringLiteral("Крупные детали сначала"));
    CheckBox2 =
        named<QCheckBox>("CheckBox2", QStringLiteral("Выбрать максимальный деловой остаток"));

    Edit1 = named<QLineEdit>("Edit1", QStringLiteral("95"));
    Edit1->setMaximumWidth(60);
    // Digits with one separator: "." or ","; anything else never reaches the field by typing.
    Edit1->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,5}([.,][0-9]{0,4})?")), Edit1));
    auto *fillRow = new QHBoxLayout;
    fillRow->addWidget(
        buddyLabel(QStringLiteral("&Минимальное значимое заполнение полосы"), Edit1));
    fillRow->addWidget(Edit1);
    fillRow->addWidget(new QLabel(QStringLiteral("%")));
    fillRow->addStretch();

    auto *merge = named<QGroupBox>("GroupBox1", QStringLiteral("Объединение деталей"));
    RadioButton1 = named<QRadioButton>(
        "RadioButton1", QStringLiteral("Объединять детали при совпаднении длины и ширины"));
    RadioButton2 = named<QRadioButton>(
        "RadioButton2", QStringLiteral("Объединять детали при совпаднении длины или ширины"));
    auto *mergeLayout = new QVBoxLayout(merge);
    mergeLayout->addWidget(RadioButton1);
    mergeLayout->addWidget(RadioButton2);

    CBAddFirst = named<QCheckBox>(
        "CBAddFirst", QStringLiteral("Приоритетное использование дополнительных листов"));
    CBUseOthodBase =
        named<QCheckBox>("CBUseOthodBase", QStringLiteral("Использовать базу деловых остатков"));

    // The search for a plan with fewer sheets, with its time limit.
    CBOptimize = named<QCheckBox>("CBOptimize", QStringLiteral("Минимум &листов"));
    EOptimizeTime = named<QLineEdit>("EOptimizeTime", QString());
    EOptimizeTime->setMaximumWidth(60);
    // At most four digits can be typed, so the text is empty or 0..9999. An empty field fails
    // toInt in tryAccept and is rejected there.
    EOptimizeTime->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), this));
    auto *optimizeRow = new QHBoxLayout;
    optimizeRow->addWidget(CBOptimize);
    optimizeRow->addSpacing(12);
    optimizeRow->addWidget(buddyLabel(QStringLiteral("&Время поиска"), EOptimizeTime));
    optimizeRow->addWidget(EOptimizeTime);
    optimizeRow->addWidget(new QLabel(QStringLiteral("с")));
    optimizeRow->addStretch();
    // The time field is enabled only while "Минимум листов" is checked.
    connect(CBOptimize, &QCheckBox::toggled, EOptimizeTime, &QWidget::setEnabled);

    auto *layout = new QVBoxLayout(page);
    layout->addLayout(optimizeRow);
    layout->addWidget(CheckBox1);
    layout->addWidget(CheckBox2);
    layout->addLayout(fillRow);
    layout->addWidget(merge);
    layout->addWidget(CBAddFirst);
    layout->addWidget(CBUseOthodBase);
    layout->addStretch();
}

void TForm_Method::buildMapPage(QWidget *page)
{
    CBox_Size = named<QComboBox>("CBox_Size");
    CBox_Size->addItems({QStringLiteral("Маленькая (печать по 2 карты на листе)"),
                         QStringLiteral("Большая (печать по 1 карте на листе)")});
    CBox_DtlList = named<QComboBox>("CBox_DtlList");
    CBox_DtlList->addItems({QStringLiteral("Мелкий шрифт (вывод в 3 колонки)"),
                            QStringLiteral("Крупный шрифт (вывод в 2 колонки)")});
    auto *combos = new QFormLayout;
    combos->addRow(buddyLabel(QStringLiteral("&Карта раскроя"), CBox_Size), CBox_Size);
    combos->addRow(buddyLabel(QStringLiteral("&Список деталей"), CBox_DtlList), CBox_DtlList);

    RG_Show = new RadioGroup(QStringLiteral("Надписи на деталях"),
                             {QStringLiteral("Номер"), QStringLiteral("Номер и размеры"),
                              QStringLiteral("Номер и артикул"),
                              QStringLiteral("Номер, размеры и артикул")});
    RG_Show->setObjectName(QStringLiteral("RG_Show"));
    RG_Show->setToolTip(QStringLiteral("Выводить на карте только номер делали или номер и размер"));

    auto *shown = named<QGroupBox>("GroupBox2", QStringLiteral("Выводить на карте"));
    CheckBox5 = named<QCheckBox>("CheckBox5", QStringLiteral("Длина реза"));
    CheckBox4 = named<QCheckBox>("CheckBox4", QStringLiteral("Количество резов"));
    CheckBox6 = named<QCheckBox>("CheckBox6", QStringLiteral("Периметр деталей"));
    CheckBox3 = named<QCheckBox>("CheckBox3", QStringLiteral("Подпись заказчика"));
    CheckBox7 = named<QCheckBox>("CheckBox7", QStringLiteral("Текстуру деталей"));
    auto *shownLayout = new QVBoxLayout(shown);
    for (QCheckBox *box : {CheckBox5, CheckBox4, CheckBox6, CheckBox3, CheckBox7})
        shownLayout->addWidget(box);

    auto *groups = new QHBoxLayout;
    groups->addWidget(RG_Show);
    groups->addWidget(shown);

    // The cuts: their numbers on the maps and the order the saw takes them in (also that of the
    // cutting lists).
    CBCutNumbers = named<QCheckBox>("CBCutNumbers", QStringLiteral("&Номера резов на картах"));
    CBCutNumbers->setAccessibleName(QStringLiteral("Номера резов на картах"));
    CBox_CutOrder = named<QComboBox>("CBox_CutOrder");
    CBox_CutOrder->addItems({QStringLiteral("по полосам"), QStringLiteral("по стадиям")});
    CBox_CutOrder->setAccessibleName(QStringLiteral("Порядок резов"));
    auto *cuts = new QHBoxLayout;
    cuts->addWidget(CBCutNumbers);
    cuts->addSpacing(12);
    cuts->addWidget(buddyLabel(QStringLiteral("Порядок &резов"), CBox_CutOrder));
    cuts->addWidget(CBox_CutOrder);
    cuts->addStretch();

    auto *layout = new QVBoxLayout(page);
    layout->addLayout(combos);
    layout->addLayout(groups);
    layout->addLayout(cuts);
    layout->addStretch();
}

// The fill percent is shown through QString::number, so 95.0 appears as "95".
void TForm_Method::showOptions(const CuttingOptions &o)
{
    CheckBox1->setChecked(o.CheckBox1);
    CheckBox2->setChecked(o.CheckBox2);
    Edit1->setText(QString::number(o.Edit1));
    RadioButton1->setChecked(o.RadioButton1);
    RadioButton2->setChecked(o.RadioButton2);
    CBAddFirst->setChecked(o.CBAddFirst);
    CBUseOthodBase->setChecked(o.CBUseOthodBase);
    CBOptimize->setChecked(o.CBOptimize);
    // setChecked emits toggled only when the state changes, so the enabled state is set here
    // explicitly as well.
    EOptimizeTime->setEnabled(o.CBOptimize);
    EOptimizeTime->setText(QString::number(o.EOptimizeTime));
    CBox_Size->setCurrentIndex(o.CBox_Size);
    CBox_DtlList->setCurrentIndex(o.CBox_DtlList);
    RG_Show->setItemIndex(o.RG_Show);
    CheckBox5->setChecked(o.CheckBox5);
    CheckBox4->setChecked(o.CheckBox4);
    CheckBox6->setChecked(o.CheckBox6);
    CheckBox3->setChecked(o.CheckBox3);
    CheckBox7->setChecked(o.CheckBox7);
    CBCutNumbers->setChecked(o.CBCutNumbers);
    CBox_CutOrder->setCurrentIndex(o.CBox_CutOrder);
}

void TForm_Method::restoreOptions()
{
    // What is not stored shows its default, so that edits confirmed for one calculation do not
    // linger into the next when nothing has been stored yet.
    showOptions(CuttingOptions::fromStore(m_store));
    // The last-choice values override the three map controls that fromStore just set.
    showLastChoice();
    // The box is unchecked first, so it ends up checked only if m_storage.restore finds a stored
    // state that checks it.
    CBDefault->setChecked(false);
    m_storage.restore(m_store);
}

// The current indices are passed in, so any of the three that readLastChoice leaves unchanged keep
// what is shown.
void TForm_Method::showLastChoice()
{
    CuttingOptions shown;
    shown.CBox_Size = CBox_Size->currentIndex();
    shown.CBox_DtlList = CBox_DtlList->currentIndex();
    shown.RG_Show = RG_Show->itemIndex();
    shown.readLastChoice(m_store);
    CBox_Size->setCurrentIndex(shown.CBox_Size);
    CBox_DtlList->setCurrentIndex(shown.CBox_DtlList);
    RG_Show->setItemIndex(shown.RG_Show);
}

void TForm_Method::storeLastChoice()
{
    // options() takes the percent and seconds from members, so these must already hold the
    // accepted values; tryAccept sets them before calling this.
    options().storeLastChoice(m_store);
}

void TForm_Method::showEvent(QShowEvent *event)
{
    // The options are reloaded before the base showEvent so the window opens with the stored
    // values, on the first tab.
    restoreOptions();
    m_pages->setCurrentIndex(0);
    HelpTopicDialog::showEvent(event);
}

void TForm_Method::reject()
{
    // Restoring on cancel discards the edits, so widgets read after a cancel hold the stored
    // values again.
    restoreOptions();
    HelpTopicDialog::reject();
}

void TForm_Method::tryAccept()
{
    bool valid = false;
    double percent = SettingsStore::parseDecimal(Edit1->text(), &valid);
    if (!valid || !std::isfinite(percent)) {
        rejectField(m_prompt, Edit1, dlgmsg::badParameter(fillParameter()),
                    dlgmsg::inputErrorCaption());
        percent = 0;
    }
    // The percent must be above zero; for example "0.5" passes, while "0" or an empty field is
    // rejected and the dialog stays open.
    if (percent / 100.0 <= 0) {
        rejectField(m_prompt, Edit1, zeroFillMessage(), dlgmsg::inputErrorCaption());
        return;
    }
    bool whole = false;
    const int seconds = EOptimizeTime->text().toInt(&whole);
    // The seconds must be a whole number between the CuttingOptions bounds. Text that does not
    // parse fails here too.
    if (!whole || seconds < CuttingOptions::kMinOptimizeSeconds ||
        seconds > CuttingOptions::kMaxOptimizeSeconds) {
        rejectField(m_prompt, EOptimizeTime, dlgmsg::badParameter(optimizeTimeParameter()),
                    dlgmsg::inputErrorCaption());
        return;
    }
    // Both values are kept in members because options() reads them from here.
    m_optimizeSeconds = seconds;
    m_fillPercent = percent;
    // Only with "Использовать сделанные установки по умолчанию" checked are the options and that
    // checkbox's state written to the store. The last choice of the map controls is stored on
    // every accepted run.
    if (CBDefault->isChecked()) {
        options().toStore(m_store);
        m_storage.save(m_store);
    }
    storeLastChoice();
    accept();
}

CuttingOptions TForm_Method::options() const
{
    CuttingOptions o;
    o.CheckBox1 = CheckBox1->isChecked();
    o.CheckBox2 = CheckBox2->isChecked();
    o.Edit1 = m_fillPercent;
    o.RadioButton1 = RadioButton1->isChecked();
    o.RadioButton2 = RadioButton2->isChecked();
    o.CBAddFirst = CBAddFirst->isChecked();
    o.CBUseOthodBase = CBUseOthodBase->isChecked();
    o.CBOptimize = CBOptimize->isChecked();
    o.EOptimizeTime = m_optimizeSeconds;
    // max maps a missing current item (-1) to 0.
    o.CBox_Size = std::max(0, CBox_Size->currentIndex());
    o.CBox_DtlList = std::max(0, CBox_DtlList->currentIndex());
    o.RG_Show = RG_Show->itemIndex();
    o.CheckBox5 = CheckBox5->isChecked();
    o.CheckBox4 = CheckBox4->isChecked();
    o.CheckBox6 = CheckBox6->isChecked();
    o.CheckBox3 = CheckBox3->isChecked();
    o.CheckBox7 = CheckBox7->isChecked();
    o.CBCutNumbers = CBCutNumbers->isChecked();
    o.CBox_CutOrder = std::max(0, CBox_CutOrder->currentIndex());
    return o;
}

} // namespace vedolan

// The dialogs of the desktop program, each driven alone: the cutting method with its stored
// options, the map print dialog and printing, the order list, the progress window.
#include "settings/inifile.h"
#include "testsupport.h"
#include "ui/methoddialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace vedolan;
using test::ScriptedPrompt;

namespace {

template <typename W> W *child(QWidget &window, const char *name)
{
    W *w = window.findChild<W *>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

QStringList texts(const QList<ScriptedPrompt::Shown> &shown)
{
    QStringList list;
    for (const auto &s : shown)
        list.append(s.text);
    return list;
}

// Where a window's picture goes when VEDOLAN_SHOTS names a folder (for looking at a layout).
void shoot(QWidget &window, const char *name)
{
    const QString folder = qEnvironmentVariable("VEDOLAN_SHOTS");
    if (!folder.isEmpty())
        window.grab().save(folder + QLatin1Char('/') + QLatin1String(name) +
                           QStringLiteral(".png"));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Cutting method

struct MethodDialog : ::testing::Test
{
    IniFile store;
    ScriptedPrompt prompt;
};

TEST_F(MethodDialog, StripFillPercentage)
{
    const QString bad = dlgmsg::badParameter(TForm_Method::fillParameter());
    const QString zero = TForm_Method::zeroFillMessage();
    struct Case
    {
        const char *text;
        bool accepted;
        double fillMin;
        QStringList messages;
    };
    const QList<Case> cases = {
        {"95", true, 0.95, {}},      {" 12,5 ", true, 0.125, {}},  {"12.5", true, 0.125, {}},
        {"150", true, 1.5, {}},      {"0", false, 0, {zero}},      {"0,0", false, 0, {zero}},
        {"", false, 0, {bad, zero}}, {",", false, 0, {bad, zero}}, {"nan", false, 0, {bad, zero}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        TForm_Method dialog(store, prompt);
        dialog.show();
        auto *edit = child<QLineEdit>(dialog, "Edit1");
        child<QTabWidget>(dialog, "PageControl1")->setCurrentIndex(1);
        edit->setText(QString::fromUtf8(c.text));
        prompt.messages.clear();
        QTest::mouseClick(child<QPushButton>(dialog, "BtnOK"), Qt::LeftButton);
        EXPECT_EQ(texts(prompt.messages), c.messages);
        for (const auto &m : prompt.messages)
            EXPECT_EQ(m.caption, dlgmsg::inputErrorCaption());
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
        EXPECT_EQ(dialog.isVisible(), !c.accepted);
        if (c.accepted) {
            EXPECT_DOUBLE_EQ(dialog.options().fillMin(), c.fillMin);
        } else {
            EXPECT_EQ(dialog.focusWidget(), edit);
            EXPECT_EQ(child<QTabWidget>(dialog, "PageControl1")->currentIndex(), 0);
        }
    }
    EXPECT_TRUE(store.keys(TForm_Method::section()).isEmpty())
        << "nothing stored without CBDefault";
}

TEST_F(MethodDialog, NothingStoredShowsTheDefaultsAndTheFirstItems)
{
    TForm_Method dialog(store, prompt);
    dialog.show();
    shoot(dialog, "method");
    child<QTabWidget>(dialog, "PageControl1")->setCurrentIndex(1);
    shoot(dialog, "method-map");
    EXPECT_EQ(child<QComboBox>(dialog, "CBox_Size")->currentIndex(), 0);
    EXPECT_EQ(child<QComboBox>(dialog, "CBox_DtlList")->currentIndex(), 0);
    EXPECT_EQ(child<QLineEdit>(dialog, "Edit1")->text(), QStringLiteral("95"));
    QTest::mouseClick(child<QPushButton>(dialog, "BtnOK"), Qt::LeftButton);
    const CuttingOptions o = dialog.options();
    const CuttingOptions d;
    EXPECT_EQ(o.RG_Show, -1);
    EXPECT_EQ(o.fillMin(), d.fillMin());
    EXPECT_EQ(std::tuple(o.CheckBox1, o.CheckBox2, o.RadioButton1, o.RadioButton2, o.CBAddFirst,
                         o.CBUseOthodBase, o.CheckBox5, o.CheckBox4, o.CheckBox6, o.CheckBox3,
                         o.CheckBox7),
              std::tuple(d.CheckBox1, d.CheckBox2, d.RadioButton1, d.RadioButton2, d.CBAddFirst,
                         d.CBUseOthodBase, d.CheckBox5, d.CheckBox4, d.CheckBox6, d.CheckBox3,
                         d.CheckBox7));
}

TEST_F(MethodDialog, DefaultsAreStoredOnlyWithCBDefault)
{
    auto change = [](TForm_Method &dialog, bool asDefault) {
        dialog.show();
        child<QCheckBox>(dialog, "CheckBox1")->setChecked(true);
        child<QCheckBox>(dialog, "CheckBox7")->setChecked(false);
        child<QRadioButton>(dialog, "RadioButton2")->setChecked(true);
        child<QComboBox>(dialog, "CBox_Size")->setCurrentIndex(1);
        child<QComboBox>(dialog, "CBox_DtlList")->setCurrentIndex(1);
        child<RadioGroup>(dialog, "RG_Show")->setItemIndex(2);
        child<QLineEdit>(dialog, "Edit1")->setText(QStringLiteral("90"));
        child<QCheckBox>(dialog, "CBDefault")->setChecked(asDefault);
        QTest::mouseClick(child<QPushButton>(dialog, "BtnOK"), Qt::LeftButton);
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        const CuttingOptions o = dialog.options();
        EXPECT_TRUE(o.CheckBox1);
        EXPECT_FALSE(o.CheckBox7);
        EXPECT_TRUE(o.mergeOnEither());
        EXPECT_EQ(std::tuple(o.CBox_Size, o.CBox_DtlList, o.RG_Show), std::tuple(1, 1, 2));
        EXPECT_DOUBLE_EQ(o.fillMin(), 0.9);
    };

    {
        TForm_Method once(store, prompt);
        change(once, false); // used for this calculation only
        once.show();
        EXPECT_FALSE(child<QCheckBox>(once, "CheckBox1")->isChecked());
        EXPECT_EQ(child<QComboBox>(once, "CBox_Size")->currentIndex(), 0);
        EXPECT_TRUE(store.keys(TForm_Method::section()).isEmpty());
    }

    TForm_Method first(store, prompt);
    change(first, true);
    QStringList keys = store.keys(TForm_Method::section());
    keys.sort();
    EXPECT_EQ(keys.join(QLatin1Char(' ')),
              QStringLiteral(
                  "CBAddFirst_Checked CBDefault_Checked CBUseOthodBase_Checked CBox_DtlList_Tag "
                  "CBox_Size_Tag CheckBox1_Checked CheckBox2_Checked CheckBox3_Checked "
                  "CheckBox4_Checked CheckBox5_Checked CheckBox6_Checked CheckBox7_Checked "
                  "Edit1_Text RG_Show_ItemIndex RadioButton1_Checked RadioButton2_Checked"));
    EXPECT_EQ(store.read(TForm_Method::section(), QStringLiteral("CBox_Size_Tag")),
              QStringLiteral("1"));
    EXPECT_EQ(store.read(TForm_Method::section(), QStringLiteral("CheckBox1_Checked")),
              QStringLiteral("True"));

    // Another dialog (the next start of the program) shows what was stored; edits dropped by
    // Отказ come back as stored.
    TForm_Method next(store, prompt);
    next.show();
    child<QCheckBox>(next, "CheckBox1")->setChecked(false);
    child<QComboBox>(next, "CBox_Size")->setCurrentIndex(0);
    QTest::mouseClick(child<QPushButton>(next, "BtnCancel"), Qt::LeftButton);
    EXPECT_EQ(next.result(), QDialog::Rejected);
    EXPECT_TRUE(child<QCheckBox>(next, "CheckBox1")->isChecked());
    EXPECT_EQ(child<QComboBox>(next, "CBox_Size")->currentIndex(), 1);
    EXPECT_EQ(child<QComboBox>(next, "CBox_DtlList")->currentIndex(), 1);
    EXPECT_EQ(child<RadioGroup>(next, "RG_Show")->itemIndex(), 2);
    EXPECT_TRUE(child<QRadioButton>(next, "RadioButton2")->isChecked());
    EXPECT_FALSE(child<QRadioButton>(next, "RadioButton1")->isChecked());
    EXPECT_EQ(child<QLineEdit>(next, "Edit1")->text(), QStringLiteral("90"));
}

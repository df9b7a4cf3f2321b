// The settings dialog driven alone over a settings file in a temporary folder: the page checks
// with their messages and the page brought forward, the quote removal of the import files, and
// OK writing the file while Cancel leaves it as it was.
#include "settings/inifile.h"
#include "settings/settingsstore.h"
#include "testsupport.h"
#include "ui/helpwindow.h"
#include "ui/mainwindow.h"
#include "ui/settingsdialog.h"
#include "ui/startup.h"
#include "ui/tipwindow.h"
#include "widgettesting.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace vedolan;
using test::ScriptedPrompt;

namespace {

struct SettingsDialog : ::testing::Test
{
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("settings.ini"));
    SettingsStore store;
    ScriptedPrompt prompt;
    std::unique_ptr<TFormSettings> dialog;

    void SetUp() override
    {
        ASSERT_TRUE(store.save(file));
        dialog = std::make_unique<TFormSettings>(store, file, prompt);
        dialog->setPathChooser([](QWidget *, BrowseKind, const QString &) { return QString(); });
        dialog->show();
    }

    QLineEdit *edit(const char *name)
    {
        auto *e = dialog->findChild<QLineEdit *>(QLatin1String(name));
        EXPECT_NE(e, nullptr) << name;
        return e;
    }
    // Types into a field as a person would: the old text selected and replaced.
    void type(const char *name, const QString &text)
    {
        QLineEdit *e = edit(name);
        e->selectAll();
        QTest::keyClicks(e, text);
    }
    QString stored(const SettingDef &def)
    {
        SettingsStore fresh;
        fresh.load(file);
        return fresh.text(def);
    }
    QStringList messages() const
    {
        QStringList list;
        for (const auto &m : prompt.messages)
            list.append(m.text + QStringLiteral(" | ") + m.caption);
        return list;
    }
};

void shoot(QWidget &window, const QString &name)
{
    const QString folder = qEnvironmentVariable("VEDOLAN_SHOTS");
    if (!folder.isEmpty())
        window.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

// Five labels of 40 mm from a left margin of 11 mm need 211 mm of the 210 mm sheet.
TEST_F(SettingsDialog, LabelLayoutMustFitTheSheet)
{
    const QString layout =
        MarksSettingsPage::layoutMessage() + QStringLiteral(" | ") + dlgmsg::inputErrorCaption();
    type("MarkCountH_Edit", QStringLiteral("5"));
    type("MarkMarginStepW_Edit", QStringLiteral("40"));
    type("MarkMarginLeft_Edit", QStringLiteral("11"));
    dialog->tryAccept();
    EXPECT_EQ(messages(), QStringList{layout});
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->currentPage(), dialog->page(QStringLiteral("Марки")));
    EXPECT_EQ(dialog->focusWidget(), edit("MarkMarginLeft_Edit"));
    EXPECT_EQ(stored(setting::MarkMarginLeft_Edit), QStringLiteral("5"));

    prompt.messages.clear();
    type("MarkMarginLeft_Edit", QStringLiteral("10"));
    dialog->tryAccept();
    EXPECT_EQ(messages(), QStringList{});
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(stored(setting::MarkMarginLeft_Edit), QStringLiteral("10"));
}

// The maximum cut may be shorter than one side of the sheet, never than both.
TEST_F(SettingsDialog, MaximumCutAgainstTheSheet)
{
    const QString refused =
        SheetSettingsPage::maxCutMessage() + QStringLiteral(" | ") + dlgmsg::inputErrorCaption();
    type("ListEdit_MaxRez", QStringLiteral("1700"));
    dialog->tryAccept();
    EXPECT_EQ(messages(), QStringList{refused});
    EXPECT_EQ(dialog->currentPage(), dialog->page(QStringLiteral("Стандартный лист")));
    EXPECT_EQ(dialog->focusWidget(), edit("ListEdit_MaxRez"));

    prompt.messages.clear();
    type("ListEdit_MaxRez", QStringLiteral("2000"));
    dialog->tryAccept();
    EXPECT_EQ(messages(), QStringList{});
    EXPECT_EQ(stored(setting::ListEdit_MaxRez), QStringLiteral("2000"));
}

// Texts that are not numbers are told with the parameter's name and never stored; a number
// below its minimum is refused without a message.
TEST_F(SettingsDialog, BadNumbersAreRefusedOnTheirPage)
{
    struct Case
    {
        const char *field;
        QString text;
        QString parameter; // empty: refused without a message
    };
    const QString size = QStringLiteral("размер материала");
    const QString labelSize = QStringLiteral("размер марки");
    const QList<Case> cases = {
        {"ListEdit_Height", QStringLiteral("abc"), size},
        {"ListEdit_Width", QStringLiteral("1e9"), size},
        {"ListEdit_Width", QStringLiteral("0"), {}},
        {"MarkSizeH_Edit", QStringLiteral("12,5,3"), labelSize},
        {"MarkSizeW_Edit", QStringLiteral("1e2"), labelSize},
        {"MarkCountV_Edit", QStringLiteral("1\t2"), QStringLiteral("количество марок на листе")},
        {"MarkMarginTop_Edit", QStringLiteral("-5"), QStringLiteral("отступ от края листа")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        QLineEdit *field = edit(c.field);
        const QString before = field->text();
        prompt.messages.clear();
        field->setText(c.text); // as pasted
        dialog->tryAccept();
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->focusWidget(), field);
        EXPECT_TRUE(dialog->currentPage()->isAncestorOf(field));
        EXPECT_EQ(messages(),
                  c.parameter.isEmpty()
                      ? QStringList{}
                      : QStringList{dlgmsg::badParameter(c.parameter) + QStringLiteral(" | ") +
                                    dlgmsg::inputErrorCaption()});
        field->setText(before);
    }
    // A label height with a point is taken and shown with the user's separator.
    prompt.messages.clear();
    type("MarkSizeH_Edit", QStringLiteral("21.2"));
    dialog->tryAccept();
    EXPECT_EQ(messages(), QStringList{});
    EXPECT_EQ(stored(setting::MarkSizeH_Edit),
              QStringLiteral("21") + QLocale().decimalPoint() + QStringLiteral("2"));
}

// Leaving a page that does not pass its checks keeps it selected.
TEST_F(SettingsDialog, LeavingAnInvalidPageStaysOnIt)
{
    auto *tree = dialog->findChild<QTreeWidget *>(QStringLiteral("TreeView1"));
    ASSERT_NE(tree, nullptr);
    const auto marks =
        tree->findItems(QStringLiteral("Марки"), Qt::MatchExactly | Qt::MatchRecursive);
    const auto sheet =
        tree->findItems(QStringLiteral("Стандартный лист"), Qt::MatchExactly | Qt::MatchRecursive);
    tree->setCurrentItem(sheet.value(0));
    type("ListEdit_Height", QStringLiteral("40000"));
    tree->setCurrentItem(marks.value(0));
    EXPECT_EQ(messages(), QStringList{SheetSettingsPage::tooLargeMessage() + QStringLiteral(" | ") +
                                      dlgmsg::inputErrorCaption()});
    EXPECT_EQ(tree->currentItem(), sheet.value(0));
    EXPECT_EQ(dialog->currentPage(), dialog->page(QStringLiteral("Стандартный лист")));
}

TEST_F(SettingsDialog, QuotesLeaveEveryImportFile)
{
    edit("Import_3DCFile")->setText(QStringLiteral("\"C:\\base\\listmat.ini\""));
    EXPECT_EQ(edit("Import_3DCFile")->text(), QStringLiteral("C:\\base\\listmat.ini"));
    type("Import_TXTFile", QStringLiteral("\"/home/u/order.txt\""));
    EXPECT_EQ(edit("Import_TXTFile")->text(), QStringLiteral("/home/u/order.txt"));
    // A field that got its quotes otherwise loses them with the next change of any of the six.
    {
        const QSignalBlocker block(edit("Import_KomandorFile"));
        edit("Import_KomandorFile")->setText(QStringLiteral("\"k.txt\""));
    }
    edit("Import_FormatTextFile")->setText(QStringLiteral("f.txt"));
    EXPECT_EQ(edit("Import_KomandorFile")->text(), QStringLiteral("k.txt"));

    // The browse button puts the chosen path into its field, quotes removed like the rest.
    BrowseKind asked = BrowseKind::Folder;
    QString current;
    dialog->setPathChooser([&](QWidget *, BrowseKind kind, const QString &shown) {
        asked = kind;
        current = shown;
        return QStringLiteral("\"/x/base.ini\"");
    });
    auto *browse = dialog->findChild<QPushButton *>(QStringLiteral("Import_3DCFile_Browse"));
    ASSERT_NE(browse, nullptr);
    browse->click();
    EXPECT_EQ(asked, BrowseKind::OpenFile);
    EXPECT_EQ(current, QStringLiteral("C:\\base\\listmat.ini"));
    EXPECT_EQ(edit("Import_3DCFile")->text(), QStringLiteral("/x/base.ini"));
}

TEST_F(SettingsDialog, OkSavesCancelDropsTheEdits)
{
    auto *showHints = dialog->findChild<QCheckBox *>(QStringLiteral("CB_ShowHints"));
    ASSERT_NE(showHints, nullptr);
    int applied = 0;
    dialog->setHintApplier([&] { ++applied; });

    type("EditOperator", QStringLiteral("7"));
    showHints->setChecked(false); // takes effect at once
    EXPECT_FALSE(store.checked(setting::CB_ShowHints));
    EXPECT_EQ(applied, 1);
    dialog->reject();
    EXPECT_TRUE(store.checked(setting::CB_ShowHints));
    EXPECT_EQ(store.text(setting::EditOperator), QString());
    EXPECT_EQ(stored(setting::EditOperator), QString());
    EXPECT_EQ(applied, 2);

    // The size rule turned off stores 0 and is off at the next show.
    dialog->show();
    EXPECT_EQ(edit("EditOperator")->text(), QString());
    auto *bySize = dialog->findChild<QCheckBox *>(QStringLiteral("ListCB_OstSize"));
    bySize->setChecked(true);
    type("ListEdit_OthodH", QStringLiteral("500"));
    type("EditOperator", QStringLiteral("7"));
    dialog->tryAccept();
    EXPECT_EQ(stored(setting::EditOperator), QStringLiteral("7"));
    EXPECT_EQ(stored(setting::ListEdit_OthodH), QStringLiteral("500"));
    dialog->show();
    EXPECT_TRUE(bySize->isChecked());
    bySize->setChecked(false);
    dialog->tryAccept();
    EXPECT_EQ(stored(setting::ListEdit_OthodH), QStringLiteral("0"));
    dialog->show();
    EXPECT_FALSE(bySize->isChecked());
    EXPECT_EQ(messages(), QStringList{});
}

TEST_F(SettingsDialog, DependentControlsAndRollMaterial)
{
    auto *type = dialog->findChild<QComboBox *>(QStringLiteral("ListCB_Type"));
    dialog->findChild<QTreeWidget *>()->setCurrentItem(
        dialog->findChild<QTreeWidget *>()
            ->findItems(QStringLiteral("Стандартный лист"), Qt::MatchExactly | Qt::MatchRecursive)
            .value(0));
    edit("ListEdit_Height")->setText(QStringLiteral("3000"));
    type->setCurrentIndex(setting::kRollMaterialType);
    EXPECT_FALSE(edit("ListEdit_Height")->isVisible());
    EXPECT_TRUE(edit("ListEdit_Width")->isVisible());
    dialog->tryAccept();
    EXPECT_EQ(stored(setting::ListEdit_Height), QStringLiteral("2480"));
    SettingsStore fresh;
    fresh.load(file);
    EXPECT_EQ(fresh.itemIndex(setting::ListCB_Type), setting::kRollMaterialType);

    // Automatic specification without a folder is refused on "Общие".
    dialog->show();
    dialog->findChild<QCheckBox *>(QStringLiteral("CB_AutoSaveSpec"))->setChecked(true);
    dialog->tryAccept();
    EXPECT_EQ(messages(), QStringList{GeneralSettingsPage::noFolderMessage() +
                                      QStringLiteral(" | ") + QStringLiteral("Ошибка")});
    EXPECT_EQ(dialog->focusWidget(), edit("DirEdit_SaveSpec"));
}

// A file the settings promise to use must be named; blanks alone do not name it.
TEST_F(SettingsDialog, PromisedFilesMustBeNamed)
{
    auto *given = dialog->findChild<RadioGroup *>(QStringLiteral("Import_TXTCB"));
    ASSERT_NE(given, nullptr);
    given->setItemIndex(1);
    edit("Import_TXTFile")->setText(QStringLiteral("  "));
    dialog->findChild<QCheckBox *>(QStringLiteral("Import_KomandorSaveKPV"))->setChecked(true);
    dialog->findChild<QCheckBox *>(QStringLiteral("Import_KomandorSaveKPL"))->setChecked(true);
    edit("Import_KomandorFileKPV")->setText(QStringLiteral("/tmp/kpv.txt"));

    struct Step
    {
        QString message;
        const char *field;
        QString page;
        const char *fix; // the field then gets a name
    };
    const QList<Step> steps = {
        {QStringLiteral("Не указан файл сохранения КПЛ!"), "Import_KomandorFileKPL",
         QStringLiteral("Komandor"), "Import_KomandorFileKPL"},
        {TextFileSettingsPage::noFileMessage(), "Import_TXTFile", QStringLiteral("Текстовый файл"),
         "Import_TXTFile"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.field);
        prompt.messages.clear();
        dialog->tryAccept();
        EXPECT_EQ(messages(), QStringList{step.message + QStringLiteral(" | Ошибка")});
        EXPECT_EQ(dialog->currentPage(), dialog->page(step.page));
        EXPECT_EQ(dialog->focusWidget(), edit(step.field));
        edit(step.fix)->setText(QStringLiteral("/tmp/named.txt"));
    }
    prompt.messages.clear();
    dialog->tryAccept();
    EXPECT_EQ(messages(), QStringList{});
    EXPECT_EQ(stored(setting::Import_TXTFile), QStringLiteral("/tmp/named.txt"));
}

// The pictures of three pages, for looking at the layout (VEDOLAN_SHOTS names the folder).
TEST_F(SettingsDialog, Pictures)
{
    auto *tree = dialog->findChild<QTreeWidget *>(QStringLiteral("TreeView1"));
    // With the dependent controls of the first two pages shown.
    dialog->findChild<QCheckBox *>(QStringLiteral("CB_AutoSaveSpec"))->setChecked(true);
    dialog->findChild<QLineEdit *>(QStringLiteral("DirEdit_SaveSpec"))
        ->setText(QStringLiteral("/home/u/spec"));
    dialog->findChild<QCheckBox *>(QStringLiteral("ListCB_OstSize"))->setChecked(true);
    dialog->findChild<QCheckBox *>(QStringLiteral("ListCB_OstSpace"))->setChecked(true);
    for (const QString &caption :
         {QStringLiteral("Общие"), QStringLiteral("Стандартный лист"), QStringLiteral("Марки")}) {
        tree->setCurrentItem(
            tree->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive).value(0));
        EXPECT_EQ(dialog->currentPage(), dialog->page(caption));
        shoot(*dialog, QStringLiteral("settings-") + caption);
    }
}

// "Настройки..." of the started program opens the dialog over the loaded settings.
using SettingsCommand = test::StartedProgram;

TEST_F(SettingsCommand, OpensTheDialogOverTheProgramsSettings)
{

    QString countShown;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<TFormSettings *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        countShown = dialog->findChild<QLineEdit *>(QStringLiteral("MarkCountV_Edit"))->text();
        dialog->helpButton()->click();
        dialog->reject();
    });
    window->action(ActionId::Settings)->trigger();
    EXPECT_EQ(countShown, QStringLiteral("13"));
    EXPECT_EQ(startup->helpWindow()->currentTopic(), QStringLiteral("win_deflist.htm"));
    EXPECT_EQ(prompt.messages.size(), 0);
}

// The installer's window driven as a person would: the checks of every page, the folder field of
// the database engine, a script refused before the wizard, closing with the abort question, and a
// whole installation through the pages.
#include "configstore.h"
#include "installerwindow.h"
#include "messages.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace ordamex;
using Page = InstallerWindow::Page;

namespace {

// Writes a QString in double quotes through toStdString, so gtest can print QString values
// readably when a comparison fails.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// Answers the message boxes that appear: records each text (with "\n" for line breaks) and
// presses the next button of the script, OK or Yes when the script is empty.
class Boxes : public QObject
{
public:
    // Polls every 5 ms for the active modal widget. A QMessageBox shown with exec() runs its own
    // event loop, and the timer keeps firing inside that loop. So the box is answered while the
    // window's code still waits in the call that showed it, and the test goes on only after the
    // box is gone.
    Boxes()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // qobject_cast gives null for a modal widget that is not a message box, so such a
            // widget is left alone and only message boxes are answered.
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            texts.append(box->text());
            QAbstractButton *button = nullptr;
            // Answers are used up one per box, in the order the boxes appear; a scripted button
            // the box lacks makes button() return null, and the fallback below takes over.
            if (!answers.isEmpty())
                button = box->button(answers.takeFirst());
            // Ok is tried before Yes: with no answers left, an information box gets Ok and a
            // Yes/No question gets Yes.
            for (auto fallback : {QMessageBox::Ok, QMessageBox::Yes})
                if (!button)
                    button = box->button(fallback);
            button->click();
        });
        m_timer.start(5);
    }
    // Each box's text in the order shown; tests compare the whole list, so both the count and the
    // order of boxes matter.
    QStringList texts;
    QList<QMessageBox::StandardButton> answers;

private:
    QTimer m_timer;
};

// Turns every carriage return of a message into a line feed, the form in which the window's boxes
// carry it, so an expected message compares equal to the recorded text.
QString shown(QString text)
{
    return text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// Builds a script with the install parameters, one common section that copies Tips.txt, and two
// component sections, each with its HINT. The version argument fills INSTALL_VERSION, and the
// extra text is appended after the last section. Without extra text the component page lists
// exactly these two entries.
QString scriptText(const char *extra, const char *version)
{
    return QStringLiteral("[Параметры установки]\nPROGRAM_NAME=Ведолан\nPROGRAM_VERSION=6.0\n"
                          "BASE_INSTALL_PATH=%LocalDir%\nINSTALL_VERSION=%1\n"
                          "USER_NAME=Мастер\nUSER_ORG=Цех\n"
                          "[Общие установки]\nFILE1_1=0,;Tips.txt;10\n"
                          "[Справка]\nHINT=Страницы справки\n"
                          "[Командная строка]\nHINT=Программа без окон\n")
               .arg(QLatin1String(version)) +
           QString::fromUtf8(extra);
}

class InstallerWindowTest : public ::testing::Test
{
protected:
    // Creates Tips.txt in the temporary folder, which is the distribution folder, so the script's
    // FILE1_1 entry has a file to copy. Each call assigns a new window, so a test that calls it in
    // a loop destroys the previous window first.
    void open(const char *extra = "", const char *version = "6")
    {
        script = readScript(IniFile::fromText(scriptText(extra, version)));
        QFile tips(dir.filePath(QStringLiteral("Tips.txt")));
        ASSERT_TRUE(tips.open(QIODevice::WriteOnly));
        tips.write("Совет дня\n");
        tips.close();
        InstallChoices defaults;
        defaults.distributionFolder = dir.path();
        defaults.folders = platformFolders(InstallScope::User);
        window =
            std::make_unique<InstallerWindow>(script, QStringLiteral("Текст соглашения"), defaults);
        window->show();
    }
    template <typename T> T *find(const char *name)
    {
        // Widgets are found by object name. A missing one is recorded as a failure naming it, but
        // null is still returned to the caller.
        auto *widget = window->findChild<T *>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    void click(const char *name) { find<QPushButton>(name)->click(); }
    // Next, and the page it leads to.
    Page next()
    {
        click("BtnNext");
        // Clicking is synchronous: any message box is answered by Boxes before click returns, so
        // the page read here is the one after validation.
        return window->page();
    }
    // Start leads to Welcome, then Licence, where the agreement is accepted, then User and
    // Components with their prefilled values, and finally Folders.
    void toFolders()
    {
        click("BtnStart");
        next();
        find<QRadioButton>("RBAccept")->setChecked(true);
        next();
        next();
        ASSERT_EQ(next(), Page::Folders);
    }

    // Serves as the distribution folder and as the parent of the install targets, and is removed
    // with the fixture.
    QTemporaryDir dir;
    InstallScript script;
    std::unique_ptr<InstallerWindow> window;
    // Declared last, so it is destroyed first and its timer stops before the window goes.
    Boxes boxes;
};

} // namespace

TEST_F(InstallerWindowTest, EveryPageChecksBeforeGoingOnAndTheRunEndsOnTheDonePage)
{
    open();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Ведолан - программа установки"));
    EXPECT_EQ(window->page(), Page::Start);
    click("BtnStart");
    EXPECT_EQ(window->page(), Page::Welcome);

    EXPECT_EQ(next(), Page::Licence);
    // Next without choosing accept or decline keeps the Licence page and shows exactly one box.
    EXPECT_EQ(next(), Page::Licence);
    EXPECT_EQ(boxes.texts, QStringList{msg::chooseAgreement()});
    find<QRadioButton>("RBAccept")->setChecked(true);
    EXPECT_EQ(next(), Page::User);

    auto *name = find<QLineEdit>("EditUserName");
    auto *organisation = find<QLineEdit>("EditOrganization");
    EXPECT_EQ(name->text(), QStringLiteral("Мастер"));
    EXPECT_EQ(name->maxLength(), 30);
    // Text made only of spaces counts as empty, so the page stays and noUserData is shown.
    organisation->setText(QStringLiteral("   "));
    EXPECT_EQ(next(), Page::User);
    EXPECT_EQ(boxes.texts.last(), msg::noUserData());
    // Leading and trailing spaces are trimmed: the choices end up with "Цех 2".
    organisation->setText(QStringLiteral(" Цех 2 "));
    EXPECT_EQ(next(), Page::Components);

    auto *list = find<QListWidget>("CheckListComponents");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(find<QLabel>("LabelHint")->text(), QStringLiteral("Страницы справки"));
    // The hint label follows the current row: row 0 shows the HINT of Справка, row 1 that of
    // Командная строка.
    list->setCurrentRow(1);
    EXPECT_EQ(find<QLabel>("LabelHint")->text(), QStringLiteral("Программа без окон"));
    for (int row = 0; row < list->count(); ++row)
        list->item(row)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(next(), Page::Components);
    EXPECT_EQ(boxes.texts.last(), msg::noComponent());
    // With only row 1 checked, the chosen components below are exactly Командная строка.
    list->item(1)->setCheckState(Qt::Checked);
    EXPECT_EQ(next(), Page::Folders);

    // An empty folder gets both messages, one after the other.
    auto *folder = find<QLineEdit>("EditInstallPath");
    // Without a database engine section in the script, the engine folder field stays hidden.
    EXPECT_FALSE(find<QLineEdit>("EditEnginePath")->isVisibleTo(window.get()));
    struct Case
    {
        QString folder;
        QStringList messages;
    };
    const QString file = dir.filePath(QStringLiteral("Tips.txt"));
    // Blank text gets noFolder and then badFolder; a relative path gets only badFolder; a path
    // below a regular file gets noWriteAccess naming that path.
    const Case cases[] = {
        {QStringLiteral("  "), {msg::noFolder(), msg::badFolder()}},
        {QStringLiteral("relative/folder"), {msg::badFolder()}},
        {file + QStringLiteral("/below"),
         {shown(msg::noWriteAccess(file + QStringLiteral("/below")))}},
    };
    for (const Case &c : cases) {
        boxes.texts.clear();
        folder->setText(c.folder);
        EXPECT_EQ(next(), Page::Folders) << c.folder.toStdString();
        EXPECT_EQ(boxes.texts, c.messages);
    }
    const QString target = dir.filePath(QStringLiteral("installed/Vedolan"));
    // Spaces around an absolute folder are accepted, and the folder need not exist yet.
    folder->setText(QStringLiteral(" ") + target + QStringLiteral(" "));
    EXPECT_EQ(next(), Page::Ready);
    EXPECT_EQ(find<QPushButton>("BtnNext")->text(), QStringLiteral("&Установить"));
    EXPECT_TRUE(find<QPushButton>("BtnBack")->isEnabled());

    boxes.texts.clear();
    click("BtnNext");
    // QTRY_COMPARE keeps the event loop running until the page becomes Done or the wait times out,
    // because the installation does not end within the click.
    QTRY_COMPARE(window->page(), Page::Done);
    EXPECT_TRUE(boxes.texts.isEmpty());
    EXPECT_FALSE(find<QPushButton>("BtnNext")->isVisible());
    EXPECT_EQ(find<QPushButton>("BtnCancel")->text(), QStringLiteral("Готово"));
    EXPECT_EQ(window->choices().components, QStringList{QStringLiteral("Командная строка")});
    EXPECT_EQ(window->choices().user.organisation, QStringLiteral("Цех 2"));
    // The common section's file is copied from the distribution folder into the chosen folder.
    EXPECT_TRUE(QFile::exists(target + QStringLiteral("/Tips.txt")));
    // On the Done page Cancel reads Готово and closes without the abort question.
    click("BtnCancel");
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(boxes.texts.isEmpty());
}

TEST_F(InstallerWindowTest, EnterPressesTheForwardButtonOfEveryPage)
{
    open();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Enter where the keyboard is, as a person presses it.
    const auto enter = [this] {
        QWidget *focus = QApplication::focusWidget();
        // Keys go to the focused widget, or to the window when nothing has focus, as a keyboard
        // would deliver them.
        QTest::keyClick(focus ? focus : window.get(), Qt::Key_Return);
        return window->page();
    };
    EXPECT_EQ(enter(), Page::Welcome); // "Начать"
    EXPECT_EQ(enter(), Page::Licence);
    EXPECT_EQ(enter(), Page::Licence); // neither answer chosen: the message, not the page before
    EXPECT_EQ(boxes.texts, QStringList{msg::chooseAgreement()});
    find<QRadioButton>("RBAccept")->click();
    EXPECT_EQ(enter(), Page::User);
    EXPECT_EQ(enter(), Page::Components);
    EXPECT_EQ(enter(), Page::Folders);
    // An absolute folder below the temporary folder passes the folder check, so Enter reaches
    // Ready.
    find<QLineEdit>("EditInstallPath")->setText(dir.filePath(QStringLiteral("installed")));
    EXPECT_EQ(enter(), Page::Ready);
    // Back with the mouse, then Enter again goes forward.
    click("BtnBack");
    EXPECT_EQ(enter(), Page::Ready);
    // Only the agreement box appeared in the whole walk; Enter on the User and Components pages
    // passed with the script's values.
    EXPECT_EQ(boxes.texts.size(), 1);
}

TEST_F(InstallerWindowTest, DatabaseEngineFolderIsShownAndCheckedWithItsSection)
{
    // The section's PATH uses %ProgramFilesDir%, which expands to the user scope's programFiles
    // folder.
    open("[Менеджер баз данных (BDE32)]\nPATH=%ProgramFilesDir%\\Engine\n");
    toFolders();
    auto *engine = find<QLineEdit>("EditEnginePath");
    EXPECT_TRUE(engine->isVisibleTo(window.get()));
    EXPECT_EQ(engine->text(),
              platformFolders(InstallScope::User).programFiles + QStringLiteral("/Engine"));
    find<QLineEdit>("EditInstallPath")->setText(dir.filePath(QStringLiteral("program")));
    // The engine folder gets the same checks as the install folder: a relative path gives
    // badFolder, and an empty one gives noFolder and then badFolder.
    engine->setText(QStringLiteral("engine"));
    EXPECT_EQ(next(), Page::Folders);
    EXPECT_EQ(boxes.texts, QStringList{msg::badFolder()});
    engine->clear();
    boxes.texts.clear();
    EXPECT_EQ(next(), Page::Folders);
    EXPECT_EQ(boxes.texts, QStringList({msg::noFolder(), msg::badFolder()}));
}

TEST_F(InstallerWindowTest, ScriptThatCannotBeInstalledEndsAtTheStart)
{
    struct Case
    {
        const char *extra;
        const char *version;
        QString message;
    };
    // A COMPRESS entry whose path climbs out of the folder, or an INSTALL_VERSION of 5 or empty,
    // must be refused. Each is reported by one box when Start is clicked, and the window then
    // hides while still on the Start page.
    const Case cases[] = {
        {"[Справка]\nCOMPRESS1_1=../../../.bashrc;x.z;1\n", "6",
         shown(msg::entryOutsideFolder(QStringLiteral("Справка"), QStringLiteral("COMPRESS1_1"),
                                       QStringLiteral("../../../.bashrc")))},
        {"", "5", shown(msg::badScriptVersion())},
        {"", "", shown(msg::badScriptVersion())},
    };
    for (const Case &c : cases) {
        boxes.texts.clear();
        open(c.extra, c.version);
        click("BtnStart");
        EXPECT_EQ(boxes.texts, QStringList{c.message});
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(window->page(), Page::Start);
    }
}

TEST_F(InstallerWindowTest, ClosingAsksTheAbortQuestion)
{
    open();
    click("BtnStart");
    // No makes close() return false and keeps the window open after the question.
    boxes.answers = {QMessageBox::No};
    EXPECT_FALSE(window->close());
    EXPECT_EQ(boxes.texts, QStringList{msg::abortQuestion()});
    EXPECT_TRUE(window->isVisible());

    boxes.texts.clear();
    boxes.answers = {QMessageBox::Yes};
    // Yes to the question closes the window after a second box with notCompleted.
    click("BtnCancel");
    EXPECT_EQ(boxes.texts, QStringList({msg::abortQuestion(), shown(msg::notCompleted())}));
    EXPECT_FALSE(window->isVisible());
}

TEST_F(InstallerWindowTest, DecliningTheAgreementEndsTheProgram)
{
    open();
    click("BtnStart");
    next();
    // Declining ends the run silently: the window hides and no box is shown.
    find<QRadioButton>("RBDecline")->setChecked(true);
    next();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(boxes.texts.isEmpty());
}

TEST_F(InstallerWindowTest, EarlierInstallationFillsInTheUserPage)
{
    // Maps the registry root and key to a user-scope config file. Values written there stand for
    // an earlier installation that the window reads.
    const auto earlier = configLocation(QStringLiteral("HKEY_LOCAL_MACHINE"),
                                        QStringLiteral("Software\\Bremvald\\Vedolan.6\\Install"),
                                        InstallScope::User);
    ASSERT_TRUE(earlier.has_value());
    ASSERT_TRUE(writeConfigValue(*earlier, QStringLiteral("UserName"), QStringLiteral("Петров")));
    ASSERT_TRUE(
        writeConfigValue(*earlier, QStringLiteral("Organization"), QStringLiteral("Мебель")));
    ASSERT_TRUE(
        writeConfigValue(*earlier, QStringLiteral("ProgramVersion"), QStringLiteral("5.9")));
    open("[Параметры установки]\nREGISTRY_ROOT=Software\\Bremvald\\Vedolan.6\\Install\n");
    click("BtnStart");
    // Removing the file right after Start still leaves the values in place, which shows they were
    // read by then and not when the User page opened.
    QFile::remove(earlier->file);
    EXPECT_TRUE(window->findChild<QLabel *>(QStringLiteral("LabelWelcome"))
                    ->text()
                    .contains(QStringLiteral("установлена версия 5.9")));
    next();
    find<QRadioButton>("RBAccept")->setChecked(true);
    ASSERT_EQ(next(), Page::User);
    // Stored values take precedence over the script's USER_NAME and USER_ORG.
    EXPECT_EQ(find<QLineEdit>("EditUserName")->text(), QStringLiteral("Петров"));
    EXPECT_EQ(find<QLineEdit>("EditOrganization")->text(), QStringLiteral("Мебель"));
}

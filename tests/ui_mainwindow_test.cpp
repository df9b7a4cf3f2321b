// The shell of the desktop program: start-up with and without the password, the main menu bar
// that Alt and F10 call, the commands that wait for their windows, the map pages with their
// navigation and pop-up menu, the tip of the day and the help topics.
#include "testsupport.h"
#include "widgettesting.h"

#include "core/stagingfolder.h"
#include "maintenance/maintenancemessages.h"
#include "maintenance/restorejournal.h"
#include "maps/mapcanvas.h"
#include "settings/optionstore.h"
#include "settings/password.h"
#include "settings/paths.h"
#include "settings/settingsstore.h"
#include "settings/userlocale.h"
#include "ui/aboutwindow.h"
#include "ui/helpwindow.h"
#include "ui/mainwindow.h"
#include "ui/mappages.h"
#include "ui/methoddialog.h"
#include "ui/orderdialog.h"
#include "ui/orderlistdialog.h"
#include "ui/ordersession.h"
#include "ui/passworddialog.h"
#include "ui/printdialog.h"
#include "ui/progresswindow.h"
#include "ui/startup.h"
#include "ui/tipwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

using namespace vedolan;
using test::ScriptedPrompt;
using test::shoot;
using test::texts;

namespace {

// Types the text into the widget key by key (QTest::keyClicks knows only ASCII).
void type(QWidget *widget, const QString &text)
{
    // Each character goes out as a click whose key code is always Key_A and whose text is the
    // character itself, so a widget that reads the event's text gets the right letter, Cyrillic
    // included, while the key code means nothing here.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_A, QString(c), Qt::NoModifier);
}

// Alt pressed and released alone, as the platform reports it: the modifier state follows the key
// (Qt sends the shortcut override of the press itself).
void pressAlt()
{
    // The press goes to the widget with the focus, or to the active window when nothing has focus,
    // which is where the platform would deliver a real key.
    QWidget *target =
        QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    // On the press the modifier state already holds Alt, because the key is down by then.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    QApplication::sendEvent(target, &press);
    // On the release Alt is up, so the event carries no modifier; a release with AltModifier would
    // not look like a lone Alt.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    // The focus widget is read again for the release because the press can move the focus, for
    // example into the menu bar; the press target is used only when nothing has focus.
    QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : target,
                            &release);
}

// A page picture of this size.
MapCanvas picture(const QString &caption, int width = 300, int height = 200,
                  MapKind kind = MapKind::Pattern)
{
    // The kind is set after construction; tests pass MapKind::Summary for the portrait summary
    // page and keep the default Pattern for ordinary sheets.
    MapCanvas canvas(width, height, caption);
    canvas.setKind(kind);
    return canvas;
}

// Runs the step on the modal dialog of type D that the command is about to open, then the
// command (which returns once the step has closed the dialog).
template <typename D, typename Step>
void withDialog(Step step, const std::function<void()> &command)
{
    // Stays false when the timer never fires while the command runs, so the check at the end
    // reports a command that opened no modal dialog.
    bool ran = false;
    // A zero-delay timer queued before the command fires in the event loop that the dialog's exec
    // starts, so by then the dialog is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<D *>(QApplication::activeModalWidget());
        // ASSERT inside a lambda only returns from the lambda: the step is skipped, ran stays
        // false and the EXPECT after the command fails as well.
        ASSERT_NE(dialog, nullptr);
        ran = true;
        step(dialog);
    });
    // Blocks until the step has closed the dialog; a step that leaves the dialog open would hang
    // the test here.
    command();
    EXPECT_TRUE(ran);
}

// The sheets of a PDF file: true for a portrait one.
QList<bool> pdfPortraitSheets(const QString &path)
{
    // test::pdfLandscapeSheets gives true per landscape sheet; flipping each entry turns the list
    // into portrait flags, e.g. {false, false} becomes {true, true}.
    QList<bool> sheets = test::pdfLandscapeSheets(path);
    // Taken by reference so each entry is flipped in place in the list that is returned.
    for (bool &sheet : sheets)
        sheet = !sheet;
    return sheets;
}

// Copies a file that a test printed into the VEDOLAN_SHOTS folder, when it names one.
void keepShot(const QString &file, const char *name)
{
    // With the variable unset or empty no copy is made and the test output stays only in its
    // temporary folder.
    const QString folder = qEnvironmentVariable("VEDOLAN_SHOTS");
    if (folder.isEmpty())
        return;
    const QString copy = folder + QLatin1Char('/') + QLatin1String(name);
    // An older copy is removed first because QFile::copy does not overwrite an existing file.
    QFile::remove(copy);
    QFile::copy(file, copy);
}

// A started program with its main window active; "Сохранить как изделие..." takes its category
// from the test's script.
class ShellTest : public test::StartedProgram
{
protected:
    // The base class starts the program and creates the window, startup and prompt that every
    // ShellTest uses.
    void SetUp() override
    {
        test::StartedProgram::SetUp();
        // After a fatal failure in the base set-up the window may not exist, so nothing more is
        // done.
        if (HasFatalFailure())
            return;
        // Keys in these tests go to the window and to QApplication::focusWidget(), so the window
        // must be active before any test body runs.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    // The category question of "Сохранить как изделие..." is answered from this prompt, so a test
    // sets prompt.category before triggering SaveProduct.
    void adjust(Startup::Options &options) override { options.categories = &prompt; }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Start-up

TEST_F(ShellTest, StartsWithoutPasswordIntoAnEmptyMainWindow)
{
    // A start without a stored password asks no question and shows no message; the joined texts
    // appear in the failure output.
    EXPECT_TRUE(prompt.questions.isEmpty());
    EXPECT_TRUE(prompt.messages.isEmpty()) << texts(prompt.messages).join(u'|').toStdString();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Ведолан промышленных материалов"));
    // The menu bar starts hidden and is shown only by Alt or F10.
    EXPECT_FALSE(window->mainMenuShown());
    EXPECT_TRUE(startup->database()->isOpen());
    // The about box is neither shown nor left in splash mode once the start is over.
    EXPECT_FALSE(startup->aboutBox()->isVisible());
    EXPECT_FALSE(startup->aboutBox()->isSplash());
    // The version label is looked up by its object name, so renaming it in the about box breaks
    // this check.
    EXPECT_TRUE(startup->aboutBox()
                    ->findChild<QLabel *>(QStringLiteral("Version"))
                    ->text()
                    .startsWith(QStringLiteral("Версия ")));
    // The first QLabel child of the status bar is the one holding the hint about the main menu.
    const auto *status = window->statusBar()->findChild<QLabel *>();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(),
              QStringLiteral("Нажмите клавишу \"Alt\" или \"F10\" для вызова главного меню"));
    // No maps yet.
    EXPECT_FALSE(window->action(ActionId::WrkPrint)->isEnabled());
    // With no maps the page area is hidden as well as the print command disabled.
    EXPECT_FALSE(window->mapPages().isVisible());
    shoot(*window, "mainwindow-empty");
    shoot(*startup->aboutBox(), "about");
}

TEST(Startup, AsksForThePasswordUntilItIsRight)
{
    QString message;
    // The message is filled only on failure and is printed when the store fails.
    ASSERT_TRUE(password::store(QStringLiteral("Ключ7"), &message)) << message.toStdString();
    const QString stored = password::stored();
    // The stored value is a hash: neither the typed text nor its upper-case form appears in it.
    EXPECT_TRUE(password::isHash(stored));
    EXPECT_FALSE(stored.contains(QStringLiteral("КЛЮЧ7"), Qt::CaseInsensitive));

    // VEDOLAN_DB points the start at a fresh database folder; it is unset at the end so later
    // tests use their own.
    qputenv("VEDOLAN_DB", QFile::encodeName(test::freshFolder(QStringLiteral("db"))));
    ScriptedPrompt prompt;
    Startup::Options options;
    // Without the splash no extra window comes up before the password form.
    options.splash = false;
    // No askPassword is given, so the start shows the password form itself; the timer below finds
    // it as the active modal widget.
    Startup startup(prompt, std::move(options));
    bool stayedOpenAfterWrong = false;
    QString typed;
    // Runs inside the form's exec, after the start has shown it.
    QTimer::singleShot(0, [&] {
        auto *form = qobject_cast<TPasswordForm *>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        shoot(*form, "password");
        // A wrong password first: it differs from the stored one only in its digit.
        type(form->edit(), QStringLiteral("ключ8"));
        QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("BtnOK")), Qt::LeftButton);
        // After a wrong password the form stays open with its whole text selected, so the next
        // typing replaces it instead of appending.
        stayedOpenAfterWrong =
            form->isVisible() && form->edit()->selectedText() == form->edit()->text();
        type(form->edit(), QStringLiteral("ключ7")); // replaces the selected text
        typed = form->edit()->text();
        QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("BtnOK")), Qt::LeftButton);
    });
    // run() returns true only once the right password has been accepted and the main window made.
    EXPECT_TRUE(startup.run());
    EXPECT_TRUE(stayedOpenAfterWrong);
    // The edit turns typed letters upper case, so the lower-case input matches the stored
    // password.
    EXPECT_EQ(typed, QStringLiteral("КЛЮЧ7")); // typed in upper case
    // The wrong attempt produced exactly one message, the form's own text; the right one produced
    // none.
    EXPECT_EQ(texts(prompt.messages), QStringList{TPasswordForm::wrongPasswordText()});
    ASSERT_NE(startup.mainWindow(), nullptr);
    EXPECT_TRUE(startup.mainWindow()->isVisible());

    // Storing an empty value removes the password, so later tests start without one.
    ASSERT_TRUE(password::store(QString(), &message)) << message.toStdString();
    EXPECT_TRUE(password::stored().isEmpty());
    qunsetenv("VEDOLAN_DB");
}

TEST(Startup, CancellingThePasswordEndsBeforeAnyWindowIsMade)
{
    QString message;
    // A one-letter lower-case password, checked by the callback below against its upper-case form.
    ASSERT_TRUE(password::store(QStringLiteral("x"), &message));
    ScriptedPrompt prompt;
    Startup::Options options;
    options.splash = false;
    // The callback replaces the password form and gets the stored hash; returning false acts as a
    // cancelled form.
    options.askPassword = [](const QString &stored) {
        // Matching ignores case, so the upper-case letter matches while a different letter does
        // not.
        EXPECT_TRUE(password::matches(QStringLiteral("X"), stored));
        EXPECT_FALSE(password::matches(QStringLiteral("y"), stored));
        return false;
    };
    Startup startup(prompt, std::move(options));
    // A cancelled password ends run() with false and no main window is ever made.
    EXPECT_FALSE(startup.run());
    EXPECT_EQ(startup.mainWindow(), nullptr);
    ASSERT_TRUE(password::store(QString(), &message));
}

TEST(Startup, ABcadFileIsImportedInsteadOfTheTip)
{
    qputenv("VEDOLAN_DB", QFile::encodeName(test::freshFolder(QStringLiteral("db"))));
    ScriptedPrompt prompt;
    Startup::Options options;
    options.splash = false;
    // The switch is followed by a space before the file name; the parser trims it, so the import
    // looks for that name.
    options.arguments = QStringList{QStringLiteral("/bcad: шкаф.txt")};
    // The password question is accepted at once so the start goes on to the import.
    options.askPassword = [](const QString &) { return true; };
    Startup startup(prompt, std::move(options));
    ASSERT_TRUE(startup.run());
    // The file is not there: the import names it.
    QTRY_COMPARE(prompt.messages.size(), 1);
    EXPECT_TRUE(prompt.messages.front().text.contains(QStringLiteral("\"шкаф.txt\"")));
    // When a file is imported the tip of the day is not shown.
    EXPECT_FALSE(startup.tipWindow()->isVisible());
    qunsetenv("VEDOLAN_DB");
}

// A restore killed after its journal was written and before it moved a file: the start finishes
// it before the tables are opened, says so, and leaves no work folder.
TEST(Startup, AnInterruptedRestoreIsFinishedBeforeTheTablesOpen)
{
    // A database folder holding the current tables, the ones the restore replaces.
    const QString folder = test::freshFolder(QStringLiteral("db"));
    test::createCurrentDatabase(folder);
    // The staging folder's name is the one written into the journal below; the start finds the
    // staged files through it.
    const QString staging = folder + QStringLiteral("/.vedolan-run");
    ASSERT_TRUE(QDir().mkpath(staging));
    // The staged copy gets one order row, so the test can tell restored tables from the old ones
    // afterwards.
    test::createCurrentDatabase(staging);
    test::execOnFile(staging + QStringLiteral("/zakaz.db"),
                     {QStringLiteral("INSERT INTO zakaz (Zakaz_Name) VALUES ('из архива')")});
    // The journal names the staging folder, the old files to replace and, for each fresh file, its
    // name with the size of its staged copy.
    RestoreJournal journal{QStringLiteral(".vedolan-run"), {}, {}};
    // Every table file of the folder is listed both as old and as fresh.
    for (const QString &name : QDir(folder).entryList({QStringLiteral("*.db")}, QDir::Files)) {
        journal.old.append(name);
        journal.fresh.emplace_back(name, QFileInfo(staging + QLatin1Char('/') + name).size());
    }
    // The journal is written as a restore would write it before moving any file.
    ASSERT_TRUE(writeRestoreJournal(folder, journal));

    qputenv("VEDOLAN_DB", QFile::encodeName(folder));
    ScriptedPrompt prompt;
    Startup::Options options;
    options.splash = false;
    options.askPassword = [](const QString &) { return true; };
    {
        // The block ends the Startup, so its tables are closed before the files are read below.
        Startup startup(prompt, std::move(options));
        ASSERT_TRUE(startup.run());
        // The start reports the finished restore with exactly one message.
        EXPECT_EQ(texts(prompt.messages), QStringList{msg::interruptedRestore(true, folder)});
    }
    qunsetenv("VEDOLAN_DB");
    // The order table now holds only the row of the staged copy, so the staged file replaced the
    // old one.
    EXPECT_EQ(test::rowsOf(folder + QStringLiteral("/zakaz.db"),
                           QStringLiteral("SELECT Zakaz_Name FROM zakaz")),
              (QList<QVariantList>{{QStringLiteral("из архива")}}));
    // Neither the staging folder nor the journal is left; QDir::Hidden is needed because the
    // staging name starts with a dot.
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral(".vedolan-*"), restoreJournalName()},
                                     QDir::AllEntries | QDir::Hidden),
              QStringList());
}

TEST(Startup, PasswordWrittenByHandIsComparedWithoutCase)
{
    // A stored value that is no hash is compared with the typed text regardless of case; one extra
    // character already fails.
    EXPECT_TRUE(password::matches(QStringLiteral("пароль"), QStringLiteral("ПАРОЛЬ")));
    EXPECT_FALSE(password::matches(QStringLiteral("пароль1"), QStringLiteral("ПАРОЛЬ")));
    EXPECT_FALSE(password::isHash(QStringLiteral("ПАРОЛЬ")));
}

TEST(Startup, ArgumentsAreReadAsTheyWereGiven)
{
    // Each case pairs the command line with the file and the test-printing flag it must give.
    struct Case
    {
        QStringList arguments;
        std::optional<QString> bcad;
        bool test;
    };
    // Spaces around the file name are trimmed; an upper-case switch followed by a second argument
    // gives no file; "test" alone turns test printing on, twice it does not; no arguments leave
    // both off.
    const Case cases[] = {
        {{QStringLiteral("/bcad: /home/u/шкаф.txt ")}, QStringLiteral("/home/u/шкаф.txt"), false},
        {{QStringLiteral("/BCAD:a.txt"), QStringLiteral("b")}, std::nullopt, false},
        {{QStringLiteral("test")}, std::nullopt, true},
        {{QStringLiteral("test"), QStringLiteral("test")}, std::nullopt, false},
        {{}, std::nullopt, false},
    };
    for (const Case &c : cases) {
        const StartupArguments parsed = StartupArguments::parse(c.arguments);
        // The arguments joined by spaces name the failing case.
        EXPECT_EQ(parsed.bcadFile, c.bcad) << c.arguments.join(u' ').toStdString();
        EXPECT_EQ(parsed.testPrinting, c.test) << c.arguments.join(u' ').toStdString();
    }
}

TEST(Startup, LocaleOfAProcessWithoutOneIsRussian)
{
    // The default locale is kept and set back at the end because applyUserLocale changes it for
    // the whole process.
    const QLocale before;
    applyUserLocale();
    // Only a process whose system locale is C gets Russian: short dates as day, month and
    // four-digit year with dots, and a comma as the decimal point; otherwise the default follows
    // the system locale's name.
    if (QLocale::system().language() == QLocale::C) {
        EXPECT_EQ(QLocale().language(), QLocale::Russian);
        EXPECT_EQ(QLocale().toString(QDate(2026, 1, 20), QLocale::ShortFormat),
                  QStringLiteral("20.01.2026"));
        EXPECT_EQ(QLocale().decimalPoint(), QStringLiteral(","));
    } else {
        EXPECT_EQ(QLocale().name(), QLocale::system().name());
    }
    QLocale::setDefault(before);
}

// ---------------------------------------------------------------------------------------------
// Main menu bar and commands

TEST_F(ShellTest, EveryDialogOpensItsTopicInTheHelpWindow)
{
    // Each dialog paired with the help page it must open.
    const std::pair<HelpTopicDialog *, const char *> dialogs[] = {
        {window->printDialog(), "wnd_print.htm"},
        {window->orderListDialog(), "zak_read.htm"},
        {window->methodDialog(), "opt_method.htm"}};
    for (const auto &[dialog, topic] : dialogs) {
        ASSERT_NE(dialog, nullptr) << topic;
        // Emitting the dialog's own topic must make the help window show that page.
        emit dialog->helpRequested(dialog->helpTopic());
        EXPECT_EQ(startup->helpWindow()->currentTopic(), QLatin1String(topic));
    }
    // The progress window also exists from the start, though it has no topic in this list.
    EXPECT_NE(window->progressWindow(), nullptr);
    startup->helpWindow()->close();
}

TEST_F(ShellTest, AltAndF10ToggleTheMenuBarAndArrowsKeepIt)
{
    // Alt alone shows the bar and hands it the keyboard.
    pressAlt();
    EXPECT_TRUE(window->mainMenuShown());
    // The menu bar is ready for the keyboard: its first menu is highlighted.
    ASSERT_NE(window->menuBar()->activeAction(), nullptr);
    EXPECT_EQ(window->menuBar()->activeAction()->text(), QStringLiteral("&Заказ"));
    shoot(*window, "mainwindow-menu");
    // Right moves the highlight to the next menu and keeps the bar.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_TRUE(window->mainMenuShown());
    EXPECT_EQ(window->menuBar()->activeAction()->text(), QStringLiteral("&Раскрой"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_TRUE(window->mainMenuShown());
    // A second lone Alt hides the bar.
    pressAlt();
    EXPECT_FALSE(window->mainMenuShown());

    // F10 opens the first menu; F10 in the open menu closes it and hides the bar.
    QTest::keyClick(window, Qt::Key_F10);
    EXPECT_TRUE(window->mainMenuShown());
    QWidget *open = QApplication::activePopupWidget();
    ASSERT_NE(open, nullptr);
    shoot(*window, "mainwindow-f10");
    // Right in an open menu opens the next menu, so the active pop-up changes and is looked up
    // again below.
    QTest::keyClick(open, Qt::Key_Right);
    EXPECT_TRUE(window->mainMenuShown());
    // F10 inside an open menu closes it and hides the bar too.
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_F10);
    EXPECT_FALSE(window->mainMenuShown());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    // Another key hides the menu bar, so does every command.
    window->toggleMainMenu();
    QTest::keyClick(window, Qt::Key_A);
    EXPECT_FALSE(window->mainMenuShown());
    window->toggleMainMenu();
    // Triggering any command also hides the bar.
    window->action(ActionId::FirstPage)->trigger();
    EXPECT_FALSE(window->mainMenuShown());
}

TEST_F(ShellTest, EveryMenuOfTheBarOpensByItsOwnLetter)
{
    // The mnemonic letters already seen, in upper case so that letters differing only in case
    // count as the same one.
    QSet<QChar> letters;
    for (QAction *menu : window->menuBar()->actions()) {
        const QString text = menu->text();
        // Every menu of the bar needs an ampersand; the letter after it opens the menu.
        const qsizetype at = text.indexOf(QLatin1Char('&'));
        ASSERT_GE(at, 0) << text.toStdString();
        // No two menus may share a letter, or one of them could not be opened by it.
        EXPECT_FALSE(letters.contains(text.at(at + 1).toUpper())) << text.toStdString();
        letters.insert(text.at(at + 1).toUpper());
    }
    for (const QString &caption :
         {QStringLiteral("&Материал"), QStringLiteral("&Изделия"), QStringLiteral("&Сервис")}) {
        // The bar must be shown by Alt before a letter can open one of its menus.
        pressAlt();
        // The letter is sent as text with Key_unknown, in lower case, so the menu is found by the
        // character alone and regardless of case.
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown,
                            caption.mid(1, 1).toLower(), Qt::NoModifier);
        auto *open = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_NE(open, nullptr) << caption.toStdString();
        // The opened menu is the one whose caption holds the letter.
        EXPECT_EQ(open->menuAction()->text(), caption);
        // F10 closes the menu and hides the bar, so the next round starts from the same state.
        QTest::keyClick(open, Qt::Key_F10);
        EXPECT_FALSE(window->mainMenuShown());
    }
}

TEST_F(ShellTest, CommandsOfOtherWindowsSayTheyAreNotAvailableUntilTheyGetAHandler)
{
    // A bare main window, before the program gives its commands their handlers.
    {
        // A separate prompt, settings, option store and database make a main window apart from the
        // started program.
        ScriptedPrompt bare;
        SettingsStore settings;
        UserOptionStore store(test::freshFolder(QStringLiteral("bare")) +
                              QStringLiteral("/u.conf"));
        Database db(test::freshFolder(QStringLiteral("bare-db")));
        OrderSession session(db, settings, bare);
        // The window is built without the program's start-up, so its commands have no handlers
        // yet.
        TMainForm shell(TMainForm::Services{db, settings, QString(), store, bare, session});
        // A command without a handler shows a message naming it instead of doing nothing.
        shell.action(ActionId::ArchiveSave)->trigger();
        // The drop-down entry runs the same command as its menu item, hence its own message.
        shell.action(ActionId::LabelsDetailsDrop)
            ->trigger(); // the drop-down entry runs its command
        // The two messages come in trigger order, each naming the command by its caption.
        EXPECT_EQ(texts(bare.messages),
                  (QStringList{TMainForm::notAvailableText(QStringLiteral("Архивировать данные")),
                               TMainForm::notAvailableText(QStringLiteral("На детали"))}));

        int set = 0;
        // Once a handler is set the command runs it and no further message appears.
        shell.setCommand(ActionId::ArchiveSave, [&] { ++set; });
        shell.action(ActionId::ArchiveSave)->trigger();
        EXPECT_EQ(set, 1);
        EXPECT_EQ(bare.messages.size(), 2);
    }

    // The short-cuts of the command table reach their commands with the menu bar hidden: "Новый"
    // resets the order, takes the maps away and goes on to "Ввод", the order dialog.
    window->session().order().Details.push_back(test::plainDetail(500, 400, 1));
    window->session().order().Modified = true;
    window->mapPages().addPage(picture(QStringLiteral("Лист 1")));
    window->session().setMapsAvailable(true);
    // The one scripted answer refuses storing the changed order.
    prompt.answers = {Answer::No}; // not stored
    // The shortcut comes from the command table and works while the menu bar is hidden.
    EXPECT_EQ(window->action(ActionId::WrkNew)->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
    // "Новый" goes on to the order dialog; rejecting it lets the command return.
    withDialog<TZakazForm>([](TZakazForm *order) { order->reject(); },
                           [&] { QTest::keyClick(window, Qt::Key_N, Qt::ControlModifier); });
    // Exactly one question is asked, the one about the unsaved order.
    EXPECT_EQ(texts(prompt.questions),
              QStringList{QStringLiteral("Проект не записан.\rЗаписать?")});
    // After "Новый" the order has no details, the pages are removed and the maps are unavailable.
    EXPECT_TRUE(window->session().order().Details.empty());
    EXPECT_EQ(window->mapPages().pageCount(), 0);
    EXPECT_FALSE(window->mapsAvailable());
    // The refusal to store produces no message.
    EXPECT_TRUE(prompt.messages.isEmpty());
}

TEST_F(ShellTest, ClosingAsksAndEndsTheProgramOnlyOnYes)
{
    // Counts the programEnds signals the closing emits.
    QSignalSpy ends(window, &TMainForm::programEnds);
    // The question's caption is the program's, also while the title names a changed order.
    const QString programTitle = window->windowTitle();
    window->session().order().Name = QStringLiteral("Шкаф");
    // orderEdited puts the changed order's name into the title.
    window->session().orderEdited();
    ASSERT_NE(window->windowTitle(), programTitle);
    // The No answer keeps the window open.
    prompt.answers = {Answer::No};
    window->close();
    EXPECT_TRUE(window->isVisible());
    // One question, asked with the program's title as its caption, not the order's.
    EXPECT_EQ(prompt.questions.size(), 1);
    EXPECT_EQ(prompt.questions.front().text, QStringLiteral("Завершить работу программы?"));
    EXPECT_EQ(prompt.questions.front().caption, programTitle);
    window->session().order().Modified = false; // nothing to save on the way out

    // The Yes answer hides the window and emits programEnds once.
    prompt.answers = {Answer::Yes};
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(ends.count(), 1);
    // The placement is kept for the next start.
    EXPECT_TRUE(UserOptionStore(paths::userConfigFile())
                    .read(QStringLiteral("MainForm"), QStringLiteral("Geometry")));
}

TEST_F(ShellTest, MapsAvailableEnablesThePrintCommandsAndShowsThePages)
{
    // Both save drop-down entries must show or hide together.
    const auto saveDropShown = [&] {
        return window->action(ActionId::SavePageDrop)->isVisible() &&
               window->action(ActionId::SaveMapDrop)->isVisible();
    };
    // A page is added before the maps are made available, so the page area has something to show.
    window->mapPages().addPage(picture(QStringLiteral("Лист 1")));
    // Making maps available enables the print, report, label and offcut commands and shows the
    // pages.
    window->session().setMapsAvailable(true);
    EXPECT_TRUE(window->action(ActionId::WrkPrint)->isEnabled());
    EXPECT_TRUE(window->action(ActionId::PrintMapsDrop)->isEnabled());
    EXPECT_TRUE(window->action(ActionId::ReportMenu)->isEnabled());
    EXPECT_TRUE(window->action(ActionId::LabelsMenu)->isEnabled());
    EXPECT_TRUE(window->action(ActionId::OffcutsRecalc)->isEnabled());
    EXPECT_TRUE(saveDropShown());
    EXPECT_TRUE(window->mapPages().isVisible());

    // Taking the maps away disables those commands, hides the drop-down entries and hides the
    // pages.
    window->session().setMapsAvailable(false);
    EXPECT_FALSE(window->action(ActionId::WrkPrint)->isEnabled());
    EXPECT_FALSE(window->action(ActionId::LabelsDropMenu)->isEnabled());
    EXPECT_FALSE(window->action(ActionId::OffcutsRemoveUsed)->isEnabled());
    EXPECT_FALSE(saveDropShown());
    EXPECT_FALSE(window->mapPages().isVisible());
}

// ---------------------------------------------------------------------------------------------
// Map pages

TEST(MapPages, NextAndPreviousWrapAroundAtBothEnds)
{
    // Page count, the page to start from, the step to take and the page expected after it.
    struct Case
    {
        int pages;
        int from;
        void (MapPages::*step)();
        int to;
    };
    // From the last page "next" wraps to the first and from the first "previous" wraps to the
    // last; with one page both stay on it; first and last jump straight to the ends.
    const Case cases[] = {
        {3, 2, &MapPages::nextPage, 0},  {3, 0, &MapPages::previousPage, 2},
        {3, 0, &MapPages::nextPage, 1},  {3, 2, &MapPages::previousPage, 1},
        {1, 0, &MapPages::nextPage, 0},  {1, 0, &MapPages::previousPage, 0},
        {3, 1, &MapPages::firstPage, 0}, {3, 1, &MapPages::lastPage, 2},
    };
    for (const Case &c : cases) {
        // A fresh MapPages for each case, so no state carries over.
        MapPages pages;
        for (int i = 1; i <= c.pages; ++i)
            pages.addPage(picture(QStringLiteral("Лист %1").arg(i)));
        pages.setCurrentIndex(c.from);
        (pages.*c.step)();
        EXPECT_EQ(pages.currentIndex(), c.to) << c.pages << " pages, from " << c.from;
    }
}

TEST_F(ShellTest, KeysWheelAndDraggingMoveTheActiveMap)
{
    MapPages &pages = window->mapPages();
    // A landscape sheet and a portrait summary, both larger than the view so they scroll.
    pages.addPage(picture(QStringLiteral("Лист 1"), 900, 650));
    pages.addPage(picture(QStringLiteral("Итог"), 900, 1300, MapKind::Summary));
    // The first summary page is made active, here index 1.
    pages.activateFirstSummary();
    EXPECT_EQ(pages.currentIndex(), 1);
    EXPECT_EQ(pages.tabText(1), QStringLiteral("Итог"));

    // Hidden pages take no keys.
    QScrollArea *box = pages.activeScrollBox();
    ASSERT_NE(box, nullptr);
    // While the maps are unavailable the pages are hidden and a key scrolls nothing.
    QTest::keyClick(window, Qt::Key_PageDown);
    EXPECT_EQ(box->verticalScrollBar()->value(), 0);

    window->session().setMapsAvailable(true);
    // A window smaller than the map gives the scroll bars a range.
    window->resize(600, 500);
    // The range appears only after layout, so it is polled.
    QTRY_VERIFY(box->verticalScrollBar()->maximum() > 100);
    QTest::keyClick(window, Qt::Key_PageDown);
    QTest::keyClick(window, Qt::Key_Down);
    QTest::keyClick(window, Qt::Key_Right);
    // PageDown and Down together move 60 pixels down, Right moves 10 across.
    EXPECT_EQ(box->verticalScrollBar()->value(), 60);
    EXPECT_EQ(box->horizontalScrollBar()->value(), 10);
    // End goes to the bottom of the map.
    QTest::keyClick(window, Qt::Key_End);
    EXPECT_EQ(box->verticalScrollBar()->value(), box->verticalScrollBar()->maximum());
    shoot(*window, "mainwindow-maps");
    // Home returns both scroll bars to 0.
    QTest::keyClick(window, Qt::Key_Home);
    EXPECT_EQ(box->verticalScrollBar()->value(), 0);
    EXPECT_EQ(box->horizontalScrollBar()->value(), 0);

    // One notch down, and with Shift sideways.
    QWheelEvent down(QPointF(50, 50), box->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                     QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // A wheel delta of -120, one notch towards the user, scrolls down 10 pixels, the vertical bar
    // going from 0 to 10.
    QApplication::sendEvent(box->viewport(), &down);
    QWheelEvent sideways(QPointF(50, 50), box->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                         QPoint(0, -240), Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase,
                         false);
    // With Shift the wheel scrolls sideways: two notches, -240, move the horizontal bar from 0 to
    // 20.
    QApplication::sendEvent(box->viewport(), &sideways);
    EXPECT_EQ(box->verticalScrollBar()->value(), 10);
    EXPECT_EQ(box->horizontalScrollBar()->value(), 20);

    // Dragging by 30 pixels up and left moves the map 30 pixels the other way.
    QWidget *map = box->widget();
    // The menu bar is shown so that the press on the map can be seen to hide it.
    window->toggleMainMenu();
    // The press at (100, 100) starts the drag.
    QTest::mousePress(map, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_FALSE(window->mainMenuShown());
    // The move carries LeftButton among the held buttons, so it counts as a drag and not a hover.
    QMouseEvent move(QEvent::MouseMove, QPointF(70, 70), map->mapToGlobal(QPointF(70, 70)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(map, &move);
    QTest::mouseRelease(map, Qt::LeftButton, Qt::NoModifier, QPoint(70, 70));
    // Dragging 30 pixels up and left scrolls 30 the other way: vertical 10 + 30 = 40, horizontal
    // 20 + 30 = 50.
    EXPECT_EQ(box->verticalScrollBar()->value(), 40);
    EXPECT_EQ(box->horizontalScrollBar()->value(), 50);

    // Removing all pages empties both the tab count and the page count.
    window->mapPages().removeAllPages();
    EXPECT_EQ(pages.count(), 0);
    EXPECT_EQ(pages.pageCount(), 0);
}

TEST_F(ShellTest, CtrlKeysAndTheWheelZoomTheMapsAndTurnThePages)
{
    MapPages &pages = window->mapPages();
    // Three landscape sheets plus a portrait summary, so page turning has four pages to wrap over.
    for (int i = 1; i <= 3; ++i)
        pages.addPage(picture(QStringLiteral("Лист %1").arg(i), 900, 650));
    pages.addPage(picture(QStringLiteral("Итог"), 900, 1300, MapKind::Summary));
    pages.setCurrentIndex(0);
    QScrollArea *box = pages.activeScrollBox();
    // Every key in this test is sent with Ctrl, plus any extra modifiers given.
    const auto ctrl = [&](Qt::Key key, Qt::KeyboardModifiers more = {}) {
        QTest::keyClick(window, key, Qt::ControlModifier | more);
    };

    // Hidden pages take no keys.
    ctrl(Qt::Key_Plus);
    ctrl(Qt::Key_Tab);
    EXPECT_EQ(pages.zoomFactor(), 1.0);
    EXPECT_EQ(pages.currentIndex(), 0);

    window->session().setMapsAvailable(true);
    window->resize(800, 600);
    // The scroll range appears only after layout, so it is polled.
    QTRY_VERIFY(box->verticalScrollBar()->maximum() > 100);

    // The steps, and their ends.
    struct Step
    {
        Qt::Key key;
        double zoom;
    };
    // The zoom ladder around 1: Plus and Equal both step up, Minus steps down, and below 1 the
    // steps are 0.9 and 0.75.
    const Step steps[] = {{Qt::Key_Plus, 1.25}, {Qt::Key_Equal, 1.5}, {Qt::Key_Minus, 1.25},
                          {Qt::Key_Minus, 1.0}, {Qt::Key_Minus, 0.9}, {Qt::Key_Minus, 0.75},
                          {Qt::Key_Plus, 0.9},  {Qt::Key_Plus, 1.0}};
    for (const Step &step : steps) {
        ctrl(step.key);
        EXPECT_DOUBLE_EQ(pages.zoomFactor(), step.zoom);
        // The map widget takes the zoomed size rounded, e.g. at 1.25 it is 1125 by 813, since 650
        // × 1.25 = 812.5 rounds up.
        EXPECT_EQ(box->widget()->size(), QSize(qRound(900 * step.zoom), qRound(650 * step.zoom)));
    }
    // Fifteen steps up stop at kMaxZoom and fifteen down at kMinZoom; the ends are not passed.
    for (int i = 0; i < 15; ++i)
        ctrl(Qt::Key_Plus);
    EXPECT_EQ(pages.zoomFactor(), MapPages::kMaxZoom);
    for (int i = 0; i < 15; ++i)
        ctrl(Qt::Key_Minus);
    EXPECT_EQ(pages.zoomFactor(), MapPages::kMinZoom);
    // Ctrl+0 fits the page; the fitted scale lies below 1 here, and at most four Plus steps reach
    // exactly 1.0 again.
    ctrl(Qt::Key_0);
    for (int i = 0; i < 4; ++i) // from the fitted scale, below 1, back to the pixel size
        if (pages.zoomFactor() < 1.0)
            ctrl(Qt::Key_Plus);
    ASSERT_EQ(pages.zoomFactor(), 1.0);

    // A step keeps the point of the map in the middle of the view where it was.
    box->horizontalScrollBar()->setValue(100);
    box->verticalScrollBar()->setValue(60);
    const QPointF middle = QRectF(box->viewport()->rect()).center();
    // The map point under the middle of the view, in map pixels at the current zoom.
    const QPointF before(box->horizontalScrollBar()->value() + middle.x(),
                         box->verticalScrollBar()->value() + middle.y());
    ASSERT_EQ(before.y(), 60 + middle.y());
    // After one step from 1 to 1.25 the same point stays in the middle, its coordinate times 1.25
    // within a pixel, e.g. 400 becomes 500.
    ctrl(Qt::Key_Plus);
    EXPECT_NEAR(box->horizontalScrollBar()->value() + middle.x(), before.x() * 1.25, 1.0);
    EXPECT_NEAR(box->verticalScrollBar()->value() + middle.y(), before.y() * 1.25, 1.0);
    shoot(*window, "mainwindow-zoomed");

    // Ctrl with the wheel: one notch away zooms in about the mouse, nothing scrolls by it.
    const QPointF mouse(40, 30);
    const QPointF under(box->horizontalScrollBar()->value() + mouse.x(),
                        box->verticalScrollBar()->value() + mouse.y());
    // A positive delta, one notch away from the user, with Ctrl zooms in one step instead of
    // scrolling.
    QWheelEvent notch(mouse, box->viewport()->mapToGlobal(mouse), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(box->viewport(), &notch);
    EXPECT_DOUBLE_EQ(pages.zoomFactor(), 1.5);
    // The point under the mouse keeps its place: its map coordinate scales by 1.5 / 1.25 = 1.2,
    // e.g. 100 becomes 120.
    EXPECT_NEAR(box->horizontalScrollBar()->value() + mouse.x(), under.x() * 1.5 / 1.25, 1.0);
    EXPECT_NEAR(box->verticalScrollBar()->value() + mouse.y(), under.y() * 1.5 / 1.25, 1.0);

    // Ctrl+0 fits every page, the portrait summary too, also after the window changes size.
    const auto fitted = [](QScrollArea *b) {
        const QSize room = b->maximumViewportSize();
        const QSize map = b->widget()->size();
        return map.width() <= room.width() && map.height() <= room.height() &&
               (map.width() >= room.width() - 1 || map.height() >= room.height() - 1);
    };
    ctrl(Qt::Key_0);
    // Ctrl+0 sets the fit mode, not only a scale.
    EXPECT_TRUE(pages.fitsWindow());
    EXPECT_TRUE(fitted(box));
    // In fit mode a new window size fits the page again; the polling waits for the layout.
    window->resize(1000, 760);
    QTRY_VERIFY(fitted(box));
    // A fitted page has no vertical scroll range.
    EXPECT_EQ(box->verticalScrollBar()->maximum(), 0);

    // The pages in turn, both ways round.
    struct Turn
    {
        Qt::Key key;
        Qt::KeyboardModifiers more;
        int page;
    };
    // Ctrl+Tab and Ctrl+PageDown step forward, Ctrl+Shift+Backtab and Ctrl+PageUp step back; from
    // the first page back wraps to the last (3) and from the last forward wraps to the first.
    const Turn turns[] = {
        {Qt::Key_Tab, {}, 1},    {Qt::Key_PageDown, {}, 2}, {Qt::Key_Backtab, Qt::ShiftModifier, 1},
        {Qt::Key_PageUp, {}, 0}, {Qt::Key_PageUp, {}, 3},   {Qt::Key_Tab, {}, 0}};
    for (const Turn &turn : turns) {
        ctrl(turn.key, turn.more);
        EXPECT_EQ(pages.currentIndex(), turn.page) << turn.key;
    }
    // The portrait summary is fitted too when it becomes the active page.
    pages.setCurrentIndex(3);
    QTRY_VERIFY(fitted(pages.activeScrollBox()));
    shoot(*window, "mainwindow-fitted-summary");

    // The next step from a fitted page is the one beyond its scale.
    const double fit = pages.zoomFactor();
    ctrl(Qt::Key_Plus);
    EXPECT_FALSE(pages.fitsWindow());
    EXPECT_GT(pages.zoomFactor(), fit);
}

TEST_F(ShellTest, PopupMenuHoldsTheSevenPageCommands)
{
    // The pop-up menu is found by its object name.
    auto *popup = window->findChild<QMenu *>(QStringLiteral("PopupMenu1"));
    ASSERT_NE(popup, nullptr);
    QStringList items;
    // Separators are listed as "-" so the order of groups is checked too.
    for (const QAction *item : popup->actions())
        items.append(item->isSeparator() ? QStringLiteral("-") : item->text());
    EXPECT_EQ(items, (QStringList{QStringLiteral("П&ервый лист"), QStringLiteral("П&оследний лист"),
                                  QStringLiteral("-"), QStringLiteral("&Следующий лист"),
                                  QStringLiteral("&Предыдущий лист"), QStringLiteral("-"),
                                  QStringLiteral("Печатать &лист"), QStringLiteral("-"),
                                  QStringLiteral("Сохранить лист..."),
                                  QStringLiteral("Сохранить карту...")}));

    MapPages &pages = window->mapPages();
    for (int i = 1; i <= 3; ++i)
        pages.addPage(picture(QStringLiteral("Лист %1").arg(i)));
    window->session().setMapsAvailable(true);
    // From the last page "next" wraps to the first; "previous" wraps back to the last.
    pages.setCurrentIndex(2);
    window->action(ActionId::NextPage)->trigger();
    EXPECT_EQ(pages.currentIndex(), 0);
    window->action(ActionId::PreviousPage)->trigger();
    EXPECT_EQ(pages.currentIndex(), 2);
    window->action(ActionId::FirstPage)->trigger();
    EXPECT_EQ(pages.currentIndex(), 0);
    window->action(ActionId::LastPage)->trigger();
    EXPECT_EQ(pages.currentIndex(), 2);
}

// ---------------------------------------------------------------------------------------------
// Tips and help

TEST(TipOfTheDay, StepsThroughTheTipsAndWrapsAround)
{
    const QString file = test::freshFolder(QStringLiteral("tips")) + QStringLiteral("/Tips.txt");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // Lines end in CRLF and one is empty; the empty line is skipped, leaving three tips.
    out.write("Первый совет\r\n\r\nВторой совет\r\nТретий совет\r\n");
    out.close();
    SettingsStore settings;
    ScriptedPrompt prompt;
    const QString settingsFile =
        test::freshFolder(QStringLiteral("settings")) + QStringLiteral("/settings.ini");
    TFormTipOfDay tips(file, settings, settingsFile, prompt);
    // Only the three non-empty lines count as tips.
    ASSERT_EQ(tips.tipCount(), 3);
    tips.showTip();
    // The first tip shown is not fixed by the test, so the steps below are checked relative to it.
    const int first = tips.currentTip();
    shoot(tips, "tip");
    tips.previousTip();
    // One step back from the first tip, e.g. from 0 it wraps to 2.
    EXPECT_EQ(tips.currentTip(), (first + 2) % 3);
    tips.nextTip();
    tips.nextTip();
    // Two steps forward from there, e.g. 2, then 0, then 1, which is (first + 1) % 3.
    EXPECT_EQ(tips.currentTip(), (first + 1) % 3);
    tips.close();

    // The check box is the setting, saved at once.
    tips.findChild<QCheckBox *>(QStringLiteral("CB_ShowTip"))->setChecked(false);
    SettingsStore reread;
    ASSERT_TRUE(reread.load(settingsFile));
    EXPECT_FALSE(reread.checked(setting::CB_ShowTip));

    // A tips file that is not there leaves the window empty with both buttons disabled and no
    // message.
    TFormTipOfDay none(file + QStringLiteral(".missing"), settings, settingsFile, prompt);
    none.showTip();
    EXPECT_TRUE(none.currentText().isEmpty());
    EXPECT_FALSE(none.findChild<QPushButton *>(QStringLiteral("BtnNext"))->isEnabled());
    EXPECT_FALSE(none.findChild<QPushButton *>(QStringLiteral("BtnPrevious"))->isEnabled());
    EXPECT_TRUE(prompt.messages.isEmpty());
}

TEST(Help, EveryTopicOfTheWindowsHasAPage)
{
    // Each topic the windows use must have a page in the help.
    for (const char *topic :
         {"index.htm", "zak_read.htm", "opt_method.htm", "wnd_print.htm", "zak_editzakaz.htm",
          "zak_matherial.htm", "zak_editlist.htm", "zak_editdlist.htm", "zak_editdtl.htm",
          "win_dtl.htm", "win_dlist.htm", "math_base.htm", "math_list.htm", "del_ost.htm",
          "win_deflist.htm"})
        EXPECT_TRUE(HelpWindow::hasTopic(QLatin1String(topic))) << topic;

    HelpWindow help;
    help.showTopic(QStringLiteral("opt_method.htm"));
    EXPECT_EQ(help.currentTopic(), QStringLiteral("opt_method.htm"));
    // The shown topic has text in the browser.
    EXPECT_FALSE(help.browser()->toPlainText().trimmed().isEmpty());
    shoot(help, "help");
    // An unknown topic falls back to the contents page.
    help.showTopic(QStringLiteral("no_such_topic.htm"));
    EXPECT_EQ(help.currentTopic(), HelpWindow::contentsTopic());
}

// ---------------------------------------------------------------------------------------------
// Order commands

namespace {

// Stores an order "Кухня" № 12 of 10.01.2025 with two details through the storage of the
// window.
int storeOrder(TMainForm &window, const QString &name = QStringLiteral("Кухня"),
               const QDate &date = QDate(2025, 1, 10))
{
    // test::namedOrder(2800, 2070) gives the base order, then the name, the date and two details
    // are set.
    TZakaz order = test::namedOrder(2800, 2070);
    order.Name = name;
    order.Date = date;
    order.Details = {test::plainDetail(600, 400, 2), test::plainDetail(700, 300, 1)};
    // Marked changed so that Save writes it.
    order.Modified = true;
    EXPECT_TRUE(window.session().storage().Save(order).ok());
    // The order's number after Save is returned so tests can find the order again.
    return order.ZakazNo;
}

} // namespace

TEST_F(ShellTest, OpenLoadsTheChosenOrderAndDeletingItsRecordKeepsItAsANewChangedOrder)
{
    // The stored order, and maps on the screen that must be gone after opening.
    const int stored = storeOrder(*window);
    window->mapPages().addPage(picture(QStringLiteral("Лист 1")));
    window->session().setMapsAvailable(true);

    // Ctrl+O, Enter: the first order of the list is loaded and the maps of the old one are gone.
    withDialog<TProjectListForm>(
        [](TProjectListForm *list) { QTest::keyClick(list, Qt::Key_Return); },
        [&] { QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier); });
    // The loaded order is the stored one, not new and not changed, with both details.
    EXPECT_EQ(window->session().order().ZakazNo, stored);
    EXPECT_EQ(window->session().order().Name, QStringLiteral("Кухня"));
    EXPECT_EQ(window->session().order().Details.size(), 2u);
    EXPECT_FALSE(window->session().order().IsNew);
    EXPECT_FALSE(window->session().order().Modified);
    // Opening an order removes the pages of the old one and the maps become unavailable.
    EXPECT_EQ(window->mapPages().pageCount(), 0);
    EXPECT_FALSE(window->mapsAvailable());

    // The list opens on the current order (not on the first, older one); Ctrl+Del deletes its
    // record after the question.
    storeOrder(*window, QStringLiteral("Прихожая"), QDate(2024, 5, 1));
    // Counts the changes of the modified mark the deletion causes.
    QSignalSpy marks(&window->session(), &OrderSession::modifiedChanged);
    // The Yes answers the delete question.
    prompt.answers = {Answer::Yes};
    QString question;
    withDialog<TProjectListForm>(
        [&](TProjectListForm *list) {
            // The list's first row is the other order, while its selection is on the current one.
            ASSERT_EQ(list->orders().size(), 2u);
            EXPECT_NE(list->orders().front().zakazNo, stored);
            EXPECT_EQ(list->selectedOrder(), stored);
            // The expected question is built from the last row, the current order.
            question = TProjectListForm::deleteQuestion(list->orders().back());
            // Ctrl+Del asks and, on Yes, removes the record and its row.
            QTest::keyClick(list, Qt::Key_Delete, Qt::ControlModifier);
            EXPECT_EQ(list->orders().size(), 1u);
            // Escape closes the list without loading anything.
            QTest::keyClick(list, Qt::Key_Escape);
        },
        [&] { window->action(ActionId::WrkOpen)->trigger(); });
    EXPECT_EQ(texts(prompt.questions), QStringList{question});
    // The deleted order stays in memory as a new, changed order, with its details, and the mark
    // changes once.
    EXPECT_TRUE(window->session().order().IsNew);
    EXPECT_TRUE(window->session().order().Modified);
    EXPECT_EQ(marks.size(), 1);                              // the window is told
    EXPECT_EQ(window->session().order().Details.size(), 2u); // still in memory

    // Saving it appends it again, without a question.
    window->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), window);
    // Saving the new order appends it: no further question, a number other than the deleted one,
    // two orders stored.
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(prompt.questions.size(), 1);
    EXPECT_FALSE(window->session().order().Modified);
    EXPECT_NE(window->session().order().ZakazNo, stored);
    const auto listed = window->session().storage().listOrders();
    ASSERT_TRUE(listed.ok());
    EXPECT_EQ(listed->size(), 2u);
    EXPECT_TRUE(prompt.messages.isEmpty()) << texts(prompt.messages).join(u'|').toStdString();
}

TEST_F(ShellTest, SavingAnOrderSavedElsewhereAsksWhetherToOverwriteIt)
{
    const int stored = storeOrder(*window);
    // The stored order is opened in the window.
    ASSERT_TRUE(window->session().open(stored));
    // Another workstation on the same database: reads the stored operator, or sets it.
    auto elsewhere = [&](const QString &oper) {
        ScriptedPrompt other;
        SettingsStore settings;
        Database db(startup->database()->folder());
        EXPECT_TRUE(db.OpenDatabase(other));
        OrderStorage storage(db, settings, other);
        TZakaz z;
        EXPECT_TRUE(storage.Load(z, stored));
        if (!oper.isEmpty()) {
            z.Oper = oper;
            z.Modified = true;
            EXPECT_TRUE(storage.Save(z));
        }
        return z.Oper;
    };
    // Another operator stores the order first.
    elsewhere(QStringLiteral("Петров"));
    // The window's copy carries a different operator and is changed.
    window->session().order().Oper = QStringLiteral("Иванов");
    window->session().order().Modified = true;

    // Escape: nothing is written, the order stays changed.
    auto activate = [&] {
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window);
    };
    const auto save = [&] { QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier); };
    QString asked;
    activate();
    // Ctrl+S finds the order saved elsewhere and asks in a message box.
    withDialog<QMessageBox>(
        [&](QMessageBox *box) {
            asked = box->text();
            // Escape writes nothing: the order stays changed and the stored operator is still the
            // other one.
            QTest::keyClick(box, Qt::Key_Escape);
        },
        save);
    EXPECT_TRUE(asked.startsWith(QStringLiteral("Заказ изменен на другом рабочем месте (")))
        << asked.toStdString();
    EXPECT_TRUE(window->session().order().Modified);
    EXPECT_EQ(elsewhere({}), QStringLiteral("Петров"));

    // "Перезаписать своими данными": the window's order is stored.
    activate();
    // The overwrite button stores the window's order, clears its change mark and replaces the
    // stored operator.
    withDialog<QMessageBox>(
        [](QMessageBox *box) {
            box->findChild<QAbstractButton *>(QStringLiteral("BtnOverwrite"))->click();
        },
        save);
    EXPECT_FALSE(window->session().order().Modified);
    EXPECT_EQ(elsewhere({}), QStringLiteral("Иванов"));
    // Neither save produced a message.
    EXPECT_TRUE(prompt.messages.isEmpty()) << texts(prompt.messages).join(u'|').toStdString();
}

TEST_F(ShellTest, AddingAStoredOrderAppendsItsDetailsAndTakesTheMapsAway)
{
    // The stored order has two details, the current one has one.
    storeOrder(*window);
    window->session().order().Details = {test::plainDetail(500, 500, 1)};
    window->session().setMapsAvailable(true);
    // Accepting the list adds the selected order's details: 1 + 2 = 3, the order is changed, the
    // maps are dropped and a message names the added order.
    withDialog<TProjectListForm>([](TProjectListForm *list) { list->accept(); },
                                 [&] { window->action(ActionId::AddOrder)->trigger(); });
    EXPECT_EQ(window->session().order().Details.size(), 3u);
    EXPECT_TRUE(window->session().order().Modified);
    EXPECT_FALSE(window->mapsAvailable());
    EXPECT_EQ(texts(prompt.messages),
              QStringList{QStringLiteral("Детали заказа \"Кухня\" добавлены в текущий заказ")});

    // A cancelled list adds nothing.
    window->session().setMapsAvailable(true);
    // Rejecting the list changes nothing, the maps included.
    withDialog<TProjectListForm>([](TProjectListForm *list) { list->reject(); },
                                 [&] { window->action(ActionId::AddOrder)->trigger(); });
    EXPECT_EQ(window->session().order().Details.size(), 3u);
    EXPECT_TRUE(window->mapsAvailable());
}

// The session tells the windows what its operations change: the mark of an unsaved order, and
// the maps that go with the order they belong to, but not when the question about saving it was
// cancelled.
TEST_F(ShellTest, SessionTellsTheModifiedMarkAndDropsTheMapsOnlyWithTheirOrder)
{
    OrderSession &session = window->session();
    // Counts the mark changes and the times the maps are dropped.
    QSignalSpy marks(&session, &OrderSession::modifiedChanged);
    QSignalSpy discarded(&session, &OrderSession::mapsDiscarded);
    session.order().Details = {test::plainDetail(500, 500, 1)};
    session.order().Modified = true;
    session.setMapsAvailable(true);
    // Editing the order takes its maps away and sets the mark.
    session.orderEdited();
    EXPECT_FALSE(window->mapsAvailable());
    ASSERT_TRUE(session.save().ok());
    // The edit turns the mark on and the save turns it off: two emissions, true then false.
    ASSERT_EQ(marks.size(), 2);
    EXPECT_TRUE(marks.at(0).at(0).toBool());
    EXPECT_FALSE(marks.at(1).at(0).toBool());

    window->mapPages().addPage(picture(QStringLiteral("Лист 1")));
    session.setMapsAvailable(true);
    session.order().Modified = true;
    // Cancel on the save question declines the new order: the maps, the page and the details stay.
    prompt.answers = {Answer::Cancel};
    EXPECT_TRUE(session.newOrder().isDeclined());
    EXPECT_EQ(discarded.size(), 0);
    EXPECT_EQ(window->mapPages().pageCount(), 1);
    EXPECT_TRUE(window->mapsAvailable());
    EXPECT_EQ(session.order().Details.size(), 1u);

    // No discards the order: the maps are dropped once, the pages removed and the details cleared.
    prompt.answers = {Answer::No};
    EXPECT_TRUE(session.newOrder().ok());
    EXPECT_EQ(discarded.size(), 1);
    EXPECT_EQ(window->mapPages().pageCount(), 0);
    EXPECT_FALSE(window->mapsAvailable());
    EXPECT_TRUE(session.order().Details.empty());
}

TEST_F(ShellTest, CommandsThatNeedTheTablesSaySoWhenTheyAreNotOpen)
{
    // The folder is kept to reach the table files after the database is reopened.
    const QString folder = startup->database()->folder();
    // Without details a product cannot be saved, whether the tables are open or not.
    startup->database()->close();
    // With no details the product is refused before the tables are checked; the other three
    // commands report the closed tables.
    window->action(ActionId::SaveProduct)->trigger();
    window->action(ActionId::WrkOpen)->trigger();
    window->action(ActionId::WrkSave)->trigger();
    window->session().order().Details = {test::plainDetail(500, 500, 1)};
    window->action(ActionId::SaveProductDrop)->trigger();
    const QString noDb = QStringLiteral(
        "Базы данных не найдены или старой версии.\rВсе операции с базой данных невозможны.");
    // Four messages in trigger order: the missing details first, then the closed tables three
    // times.
    EXPECT_EQ(texts(prompt.messages),
              (QStringList{QStringLiteral("В заказе не указано ни одной детали.\rСохранение "
                                          "невозможно."),
                           noDb, noDb, noDb}));
    EXPECT_EQ(prompt.messages.front().caption, QStringLiteral("Сохранение невозможно"));

    // Open again (the command reopens the tables itself), the detail list goes to the catalogue.
    ASSERT_TRUE(startup->database()->OpenDatabase(prompt).result.ok());
    // A category row for the product to go into.
    test::execOnFile(
        folder + QStringLiteral("/un_kat.db"),
        {QStringLiteral("INSERT INTO un_kat (kat_name, unkat_level) VALUES ('Кухни', 0)")});
    // The scripted category answers the question the product command asks.
    prompt.category = CategoryChoice{1, QStringLiteral("Кухни")};
    window->session().order().Name = QStringLiteral("Тумба");
    // The product is stored under the order's name with the category from the script.
    window->action(ActionId::SaveProduct)->trigger();
    EXPECT_EQ(test::rowsOf(folder + QStringLiteral("/un_list.db"),
                           QStringLiteral("SELECT unlist_name, unkat FROM un_list")),
              (QList<QVariantList>{{QStringLiteral("Тумба"), 1}}));
    // Storing the product added no message to the four before.
    EXPECT_EQ(prompt.messages.size(), 4);
}

// ---------------------------------------------------------------------------------------------
// Printing the maps, the cutting report

TEST_F(ShellTest, PrintCommandPutsThreeSmallMapsOnTwoSheetsAndTheSummaryOnAThird)
{
    // The sheets of the test mode are written to the current folder, so a temporary one is used
    // and the previous folder set back at the end.
    QTemporaryDir folder;
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path())); // "test" writes the sheets here
    // The "test" argument turns on writing the printed sheets as picture files.
    window->setArguments(StartupArguments::parse({QStringLiteral("test")}));
    window->session().order().Number = QStringLiteral("12");
    window->session().order().Name = QStringLiteral("Кухня");
    for (int i = 1; i <= 3; ++i)
        window->mapPages().addPage(picture(QStringLiteral("Лист %1").arg(i), 900, 650));
    window->mapPages().addPage(picture(QStringLiteral("Итог"), 900, 1300, MapKind::Summary));
    window->session().setMapsAvailable(true);

    TFormPrinter *dialog = window->printDialog();
    ASSERT_NE(dialog, nullptr);
    // No printers are found, so the PDF entry is the only choice.
    dialog->setPrinterSource([] { return QStringList(); });
    QString proposed;
    const QString pdf = folder.filePath(QStringLiteral("maps.pdf"));
    // The chooser records the path proposed and answers with the PDF file.
    dialog->setFileChooser([&](QWidget *, const QString &path) {
        proposed = path;
        return pdf;
    });
    // Ctrl+P, Enter: "PDF" is the only printer, every page is checked.
    withDialog<TFormPrinter>(
        [&](TFormPrinter *shown) {
            EXPECT_EQ(shown->findChild<QComboBox *>(QStringLiteral("ComboBox1"))->currentText(),
                      TFormPrinter::pdfEntry());
            // The print command offers every page, the summary included.
            EXPECT_EQ(shown->checkedPages(), (QList<int>{0, 1, 2, 3}));
            QTest::keyClick(shown, Qt::Key_Return);
        },
        [&] { QTest::keyClick(window, Qt::Key_P, Qt::ControlModifier); });
    keepShot(pdf, "maps.pdf");
    // The proposed name is the order's number and name, in the home folder.
    EXPECT_EQ(proposed, QDir::home().filePath(QStringLiteral("12 Кухня.pdf")));
    // Three portrait sheets: two landscape maps share each of the first two, the third map sits on
    // the second, and the summary fills the third.
    EXPECT_EQ(pdfPortraitSheets(pdf), (QList<bool>{true, true, true}));
    // Each picture has the size of two stacked landscape maps, 900 by 650 × 2 = 1300.
    for (const char *name : {"1.bmp", "2.bmp"})
        EXPECT_EQ(QImageReader(QLatin1String(name)).size(), QSize(900, 1300)) << name;
    // One picture per sheet: a third exists, a fourth does not.
    EXPECT_TRUE(QFile::exists(QStringLiteral("3.bmp")));
    EXPECT_FALSE(QFile::exists(QStringLiteral("4.bmp")));

    // "Печатать лист" offers the active page alone.
    window->mapPages().setCurrentIndex(1);
    withDialog<TFormPrinter>(
        [](TFormPrinter *shown) {
            EXPECT_EQ(shown->checkedPages(), QList<int>{1});
            shown->reject();
        },
        [&] { window->action(ActionId::PrintPage)->trigger(); });
    EXPECT_TRUE(prompt.messages.isEmpty()) << texts(prompt.messages).join(u'|').toStdString();
    QDir::setCurrent(previous);
}

TEST_F(ShellTest, ReportIsSavedAsTextOrRichTextAndPrintedOnPortraitPages)
{
    // Without a report both report commands are disabled.
    EXPECT_FALSE(window->action(ActionId::ReportSave)->isEnabled());
    EXPECT_FALSE(window->action(ActionId::ReportPrint)->isEnabled());
    TZakaz &order = window->session().order();
    order.Number = QStringLiteral("12");
    // A name with quotes and a slash, which the proposed file name must not contain.
    order.Name = QStringLiteral("Шкаф \"Купе\" 1/2");
    order.Date = QDate(2025, 1, 10);
    order.Details = {test::plainDetail(600, 400, 2)};
    CuttingReport report;
    report.writeHeader(order);
    // 120 patterns make the report long enough to run over several pages.
    for (int i = 1; i <= 120; ++i)
        report.writePattern(i, 2800, 2070, 1, QStringLiteral("Лист"), 0,
                            {{1, 600, 400, 2, QString()}});
    // With a report and maps both report commands are enabled.
    window->session().setReport(report);
    window->session().setMapsAvailable(true);
    EXPECT_TRUE(window->action(ActionId::ReportSave)->isEnabled());
    EXPECT_TRUE(window->action(ActionId::ReportPrint)->isEnabled());

    QTemporaryDir folder;
    QStringList proposed;
    QString answer;
    QString filter;
    // The chooser checks the dialog's title and filters, records the proposed path, reports the
    // chosen filter through the pointer and answers with the scripted name.
    window->setSaveFileChooser(
        [&](QWidget *, const TMainForm::SaveFileRequest &request, QString *chosen) {
            EXPECT_EQ(request.title, QStringLiteral("Сохранение файла"));
            EXPECT_EQ(request.filters, (QStringList{QStringLiteral("Текст в формате RTF (*.rtf)"),
                                                    QStringLiteral("Только текст (*.txt)")}));
            proposed.append(request.proposedPath);
            *chosen = filter;
            return answer;
        });
    // A name without an extension gets the one of the chosen filter.
    const struct
    {
        QString name;
        int filter;
        QString written;
        QByteArray start;
    } cases[] = {
        {QStringLiteral("отчет"), 1, QStringLiteral("отчет.txt"), QByteArray("\t")},
        {QStringLiteral("отчет от 10.01.2025"), 0, QStringLiteral("отчет от 10.01.2025.rtf"),
         QByteArray("{\\rtf1")},
        {QStringLiteral("копия.TXT"), 0, QStringLiteral("копия.TXT"), QByteArray("\t")},
    };
    for (const auto &c : cases) {
        // The answer and filter are set before each trigger, since the chooser reads them when
        // called.
        answer = folder.filePath(c.name);
        filter = c.filter == 0 ? QStringLiteral("Текст в формате RTF (*.rtf)")
                               : QStringLiteral("Только текст (*.txt)");
        window->action(ActionId::ReportSave)->trigger();
        QFile written(folder.filePath(c.written));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << c.written.toStdString();
        // A text report starts with a tab, a rich-text one with the RTF header.
        EXPECT_TRUE(written.readAll().startsWith(c.start)) << c.written.toStdString();
    }
    // The proposed name drops the quotes, turns the slash into a space and adds the date.
    EXPECT_EQ(proposed.front(),
              QDir::home().filePath(QStringLiteral("12 Шкаф Купе 1 2 от 10.01.2025.rtf")));
    // The extension added makes the name of a file that is there: it is kept unless agreed.
    answer = folder.filePath(QStringLiteral("отчет"));
    filter = QStringLiteral("Текст в формате RTF (*.rtf)");
    // An empty file already has the name the added extension makes.
    QFile(folder.filePath(QStringLiteral("отчет.rtf"))).open(QIODevice::WriteOnly);
    window->action(ActionId::ReportSave)->trigger();
    // Saving over it asks first; with no scripted answer the file is left untouched.
    EXPECT_EQ(prompt.questions.size(), 1);
    EXPECT_EQ(QFileInfo(folder.filePath(QStringLiteral("отчет.rtf"))).size(), 0);

    // Printing: the printer is set to portrait before its dialog; the lines run over pages.
    const QString pdf = folder.filePath(QStringLiteral("report.pdf"));
    // The printer is set to landscape so the command's switch to portrait can be seen.
    window->printDialog()->printer().setPageOrientation(QPageLayout::Landscape);
    QPageLayout::Orientation offered = QPageLayout::Landscape;
    // The callback records the orientation it was given and sends the output to a PDF file; true
    // lets the printing go on.
    window->setPrintSetup([&](QWidget *, QPrinter &printer) {
        offered = printer.pageLayout().orientation();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    window->action(ActionId::ReportPrint)->trigger();
    keepShot(pdf, "report.pdf");
    EXPECT_EQ(offered, QPageLayout::Portrait);
    const QList<bool> sheets = pdfPortraitSheets(pdf);
    // At least three sheets, none of them landscape.
    EXPECT_GE(sheets.size(), 3);
    EXPECT_FALSE(sheets.contains(false));
    EXPECT_TRUE(prompt.messages.isEmpty()) << texts(prompt.messages).join(u'|').toStdString();

    // Clearing the report disables saving it again.
    window->session().clearReport();
    EXPECT_FALSE(window->action(ActionId::ReportSave)->isEnabled());
}

// ---------------------------------------------------------------------------------------------
// The calculation command

namespace {

QStringList tabCaptions(const MapPages &pages)
{
    // Runs over count(), the tabs, and collects each caption.
    QStringList captions;
    for (int i = 0; i < pages.count(); ++i)
        captions.append(pages.tabText(i));
    return captions;
}

// F9 with the method dialog confirmed by Enter; `during` runs once the progress window is up.
void calculate(TMainForm &window, const std::function<void(TRasProcessForm *)> &during = {})
{
    // Enter accepts the method dialog; when `during` is given another zero-delay timer is queued
    // first, and it fires inside the progress window's exec.
    withDialog<TForm_Method>(
        [&](TForm_Method *method) {
            if (during)
                QTimer::singleShot(0, [during] {
                    auto *progress =
                        qobject_cast<TRasProcessForm *>(QApplication::activeModalWidget());
                    ASSERT_NE(progress, nullptr);
                    during(progress);
                });
            QTest::keyClick(method, Qt::Key_Return);
        },
        [&] { QTest::keyClick(&window, Qt::Key_F9); });
}

} // namespace

TEST_F(ShellTest, CompleteCalculationShowsTheMapsWithTheSummaryAndEnablesPrinting)
{
    TZakaz &order = window->session().order();
    order = test::namedOrder(2800, 2070);
    order.Details = {test::plainDetail(1200, 900, 4), test::plainDetail(700, 300, 6)};
    // A page of an earlier run that the calculation replaces.
    window->mapPages().addPage(picture(QStringLiteral("Лист 1")));

    calculate(*window);

    // A complete run shows no message.
    EXPECT_TRUE(prompt.messages.isEmpty()) << texts(prompt.messages).join(u'|').toStdString();
    const QStringList captions = tabCaptions(window->mapPages());
    ASSERT_GE(captions.size(), 2);
    // The result's pages come first and the summary last, and the summary is the active page.
    EXPECT_EQ(captions.front(), QStringLiteral("Лист 1"));
    EXPECT_EQ(captions.back(), QStringLiteral("Итог"));
    EXPECT_EQ(window->mapPages().currentIndex(), captions.size() - 1);
    EXPECT_TRUE(window->mapsAvailable());
    EXPECT_TRUE(window->mapPages().isVisible());
    EXPECT_TRUE(window->isVisible());
    // The run also leaves a cutting report with lines.
    ASSERT_NE(window->session().report(), nullptr);
    EXPECT_FALSE(window->session().report()->lines().isEmpty());
    // The window's order learns what was placed; the run worked on a copy of its own.
    int placed = 0;
    for (const TDetailInfo &d : order.Details)
        placed += d.PlacedStraight + d.PlacedRotated;
    // Every piece is placed: 4 + 6 = 10 across both orientations.
    EXPECT_EQ(placed, 10);
    shoot(*window, "main-window-maps");

    // Saved as DXF drawings: one for each pattern of the result, and the index.
    QTemporaryDir saved;
    // One DXF drawing per pattern of the saw plan, and an index page named after the order.
    ASSERT_TRUE(window->SaveMapsTo(saved.path(), QStringLiteral("dxf")));
    ASSERT_NE(window->session().sawPlan(), nullptr);
    EXPECT_EQ(QDir(saved.path()).entryList({QStringLiteral("*.dxf")}).size(),
              qsizetype(window->session().sawPlan()->patterns.size()));
    EXPECT_TRUE(QFile::exists(saved.filePath(QStringLiteral("Кухня.htm"))));

    // The active page as a PDF document: a name without an extension takes the chosen kind's.
    window->setSaveFileChooser([&](QWidget *, const TMainForm::SaveFileRequest &r, QString *f) {
        EXPECT_EQ(r.filters.size(), 4);
        *f = r.filters.value(2);
        return saved.filePath(QStringLiteral("лист"));
    });
    window->action(ActionId::SavePage)->trigger();
    QFile page(saved.filePath(QStringLiteral("лист.pdf")));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_TRUE(page.read(4) == "%PDF");
}

TEST_F(ShellTest, TitleAndStatusBarNameTheOrderAndItsDetailsShowUntilItIsCalculated)
{
    // The details table and the order label are found by their object names.
    auto *details = window->findChild<QTableWidget *>(QStringLiteral("OrderDetailsView"));
    auto *status = window->findChild<QLabel *>(QStringLiteral("OrderStatus"));
    ASSERT_NE(details, nullptr);
    ASSERT_NE(status, nullptr);
    // An empty order shows no details and no order text.
    EXPECT_FALSE(details->isVisible()) << "nothing to show in an empty order";
    EXPECT_EQ(status->text(), QString());

    OrderSession &session = window->session();
    TZakaz &order = session.order();
    order = test::namedOrder(2800, 2070);
    order.Name = QStringLiteral("Кухня угловая");
    order.Number = QStringLiteral("2024-117");
    TDetailInfo banded = test::plainDetail(1200, 900, 4);
    // The band and texture flags set here are what the last columns of the first row show.
    banded.BTop = banded.BBottom = true;
    banded.BLeft2 = true;
    banded.Texture = 1;
    order.Details = {banded, test::plainDetail(700, 300, 6)};
    order.Modified = true;
    // orderEdited updates the title, the status bar and the details table.
    session.orderEdited();
    // An asterisk after the number marks the unsaved order.
    EXPECT_EQ(window->windowTitle(),
              QStringLiteral("Кухня угловая — № 2024-117* — Ведолан промышленных материалов"));
    EXPECT_EQ(status->text(), QStringLiteral("Кухня угловая — № 2024-117*"));
    ASSERT_TRUE(details->isVisible());
    ASSERT_EQ(details->rowCount(), 2);
    QStringList first;
    // The texts of every column of the first row, compared as a whole.
    for (int column = 0; column < details->columnCount(); ++column)
        first.append(details->item(0, column)->text());
    const QStringList expected = {
        QStringLiteral("1"),    QStringLiteral("Д"),   QString(),
        QStringLiteral("1200"), QStringLiteral("900"), QStringLiteral("4"),
        QStringLiteral("ВН"),   QStringLiteral("Л"),   QStringLiteral("+")};
    EXPECT_EQ(first, expected);
    // Events are processed so the status bar lays its new text out before its width is read.
    QApplication::processEvents(); // the status bar lays its new text out
    EXPECT_GE(status->width(), status->fontMetrics().horizontalAdvance(status->text()));
    shoot(*window, "main-window-order");

    // Saving drops the asterisk from both the title and the status bar.
    ASSERT_TRUE(session.save().ok());
    EXPECT_EQ(window->windowTitle(),
              QStringLiteral("Кухня угловая — № 2024-117 — Ведолан промышленных материалов"));
    EXPECT_EQ(status->text(), QStringLiteral("Кухня угловая — № 2024-117"));

    prompt.answers = {Answer::Yes}; // the question about the grain of the sheets
    // The calculation hides the details and shows the pages.
    calculate(*window);
    EXPECT_TRUE(prompt.messages.isEmpty()) << texts(prompt.messages).join(u'|').toStdString();
    EXPECT_TRUE(window->mapsAvailable());
    EXPECT_FALSE(details->isVisible());
    EXPECT_TRUE(window->mapPages().isVisible());

    // An unnamed new order that was changed.
    order.Name.clear();
    order.Number.clear();
    order.Modified = true;
    session.orderEdited();
    EXPECT_EQ(window->windowTitle(),
              QStringLiteral("Новый заказ* — Ведолан промышленных материалов"));
    EXPECT_TRUE(details->isVisible());
}

TEST_F(ShellTest, CancelledCalculationLeavesEveryMapCommandDisabledAndThePagesHidden)
{
    TZakaz &order = window->session().order();
    order = test::namedOrder(2800, 2070);
    // Enough different details to keep the search busy past the first look at the window.
    for (int i = 0; i < 80; ++i)
        order.Details.push_back(test::plainDetail(150 + 13 * i % 700, 90 + 7 * i % 500, 3));
    // Maps of an earlier calculation are on the screen.
    window->mapPages().addPage(picture(QStringLiteral("Лист 1")));
    // Maps of an earlier calculation, which the cancel must remove.
    window->session().setMapsAvailable(true);
    prompt.answers = {Answer::Yes}; // "Прервать построение карты раскроя?"

    // Rejecting the progress window asks the cancel question; the Yes answer ends the run.
    calculate(*window, [](TRasProcessForm *progress) { progress->reject(); });
    EXPECT_EQ(window->statusBar()->currentMessage(),
              QStringLiteral("Расчет отменен; прежние карты раскроя удалены."));
    // A cancelled run leaves no pages and says in the status bar that the old maps were removed.
    EXPECT_EQ(window->mapPages().pageCount(), 0);

    EXPECT_EQ(texts(prompt.questions), QStringList{TRasProcessForm::cancelQuestion()});
    EXPECT_TRUE(prompt.messages.isEmpty()) << texts(prompt.messages).join(u'|').toStdString();
    EXPECT_FALSE(window->mapsAvailable());
    EXPECT_FALSE(window->mapPages().isVisible());
    // No report is left, and every map command stays disabled.
    EXPECT_EQ(window->session().report(), nullptr);
    for (ActionId id : {ActionId::WrkPrint, ActionId::ReportMenu, ActionId::LabelsMenu,
                        ActionId::OffcutsRecalc, ActionId::OffcutsRemoveUsed})
        EXPECT_FALSE(window->action(id)->isEnabled()) << int(id);
    EXPECT_TRUE(window->isVisible());
    // The order's details take the place of the maps.
    EXPECT_TRUE(window->findChild<QTableWidget *>(QStringLiteral("OrderDetailsView"))->isVisible());
    shoot(*window, "main-window-cancelled");

    // The method dialog cancelled, with no maps to lose.
    withDialog<TForm_Method>([](TForm_Method *method) { QTest::keyClick(method, Qt::Key_Escape); },
                             [&] { QTest::keyClick(window, Qt::Key_F9); });
    EXPECT_EQ(window->statusBar()->currentMessage(), QStringLiteral("Расчет отменен."));

    // A later calculation that ends otherwise (here refused by the order's check) takes the
    // word away.
    order.Details.clear();
    window->session().orderEdited();
    window->action(ActionId::WrkCalculate)->trigger();
    EXPECT_EQ(prompt.messages.size(), 1);
    EXPECT_TRUE(window->statusBar()->currentMessage().isEmpty())
        << window->statusBar()->currentMessage().toStdString();
    window->session().order().Modified = false; // nothing to save on the way out
}

TEST_F(ShellTest, CalculationRefusesBeforeTheMethodDialogAndKeepsThePreviousMaps)
{
    struct Case
    {
        const char *what;
        std::function<void(TZakaz &)> change;
        QString message;
    };
    const QString impossible = QStringLiteral("\rПостроение карты невозможно.");
    // Three orders the check refuses before the method dialog, each with its message.
    const std::vector<Case> cases = {
        {"detail larger than the sheet",
         [](TZakaz &z) { z.Details = {test::plainDetail(3000, 500, 1)}; },
         QStringLiteral("Деталь 3000x500 больше используемого листа.") + impossible},
        {"every detail unused",
         [](TZakaz &z) {
             z.Details = {test::plainDetail(500, 500, 1)};
             z.Details.front().DontUse = true;
         },
         QStringLiteral("В заказе не указано ни одной детали.") + impossible},
        {"maximum cut below the sheet",
         [](TZakaz &z) {
             z.Details = {test::plainDetail(500, 500, 1)};
             z.MaxRez = 1000;
         },
         QStringLiteral("Максимальная длина реза меньше размеров листа.") + impossible},
    };
    // Each case starts from the same state: no messages, one page and maps available.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        prompt.messages.clear();
        window->mapPages().removeAllPages();
        window->mapPages().addPage(picture(QStringLiteral("Лист 1")));
        window->session().setMapsAvailable(true);
        window->session().order() = test::namedOrder(2800, 2070);
        c.change(window->session().order());

        // F9 is sent directly, without a dialog step.
        QTest::keyClick(window, Qt::Key_F9); // no dialog may open: it would block here
        ASSERT_EQ(prompt.messages.size(), 1);
        EXPECT_EQ(prompt.messages.front().text, c.message);
        EXPECT_EQ(prompt.messages.front().caption, QStringLiteral("Построение невозможно"));
        // The refusal keeps the page and the maps of the earlier run.
        EXPECT_EQ(window->mapPages().pageCount(), 1);
        EXPECT_TRUE(window->mapsAvailable());
    }
}

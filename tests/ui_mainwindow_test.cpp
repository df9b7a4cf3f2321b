// The shell of the desktop program: start-up with and without the password, the main menu bar
// that Alt and F10 call, the commands that wait for their windows, the map pages with their
// navigation and pop-up menu, the tip of the day and the help topics.
#include "testsupport.h"

#include "maps/mapcanvas.h"
#include "settings/optionstore.h"
#include "settings/password.h"
#include "settings/paths.h"
#include "settings/settingsstore.h"
#include "ui/aboutwindow.h"
#include "ui/helpwindow.h"
#include "ui/mainwindow.h"
#include "ui/mappages.h"
#include "ui/passworddialog.h"
#include "ui/startup.h"
#include "ui/tipwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vedolan;
using test::ScriptedPrompt;

namespace {

QStringList texts(const QList<ScriptedPrompt::Shown> &shown)
{
    QStringList list;
    for (const auto &s : shown)
        list.append(s.text);
    return list;
}

// Types the text into the widget key by key (QTest::keyClicks knows only ASCII).
void type(QWidget *widget, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_A, QString(c), Qt::NoModifier);
}

// Alt pressed and released alone, as the platform reports it: the modifier state follows the key
// (Qt sends the shortcut override of the press itself).
void pressAlt()
{
    QWidget *target =
        QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : target,
                            &release);
}

// A page picture of this size.
MapCanvas picture(const QString &caption, int width = 300, int height = 200,
                  MapKind kind = MapKind::Pattern)
{
    MapCanvas canvas(width, height, caption);
    canvas.setTag(int(kind));
    return canvas;
}

// Writes the picture of a window into /work/shots when VEDOLAN_SHOTS names a folder.
void shoot(QWidget &window, const char *name)
{
    const QString folder = qEnvironmentVariable("VEDOLAN_SHOTS");
    if (!folder.isEmpty())
        window.grab().save(folder + QLatin1Char('/') + QLatin1String(name) +
                           QStringLiteral(".png"));
}

// A started program on a database of its own, without tips.
class ShellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("VEDOLAN_DB", QFile::encodeName(test::freshFolder(QStringLiteral("db"))));
        Startup::Options options;
        options.tipsFile = test::freshFolder(QStringLiteral("tips")) + QStringLiteral("/Tips.txt");
        options.askPassword = [](const QString &) { return true; }; // never waits for a window
        startup = std::make_unique<Startup>(prompt, std::move(options));
        ASSERT_TRUE(startup->run());
        window = startup->mainWindow();
        // The tip of the day comes up once the main window is on the screen.
        QTRY_VERIFY(startup->tipWindow()->isVisible());
        startup->tipWindow()->close();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    void TearDown() override
    {
        startup.reset();
        qunsetenv("VEDOLAN_DB");
    }

    ScriptedPrompt prompt;
    std::unique_ptr<Startup> startup;
    TMainForm *window = nullptr;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Start-up

TEST_F(ShellTest, StartsWithoutPasswordIntoAnEmptyMainWindow)
{
    EXPECT_TRUE(prompt.questions.isEmpty());
    EXPECT_TRUE(prompt.messages.isEmpty()) << texts(prompt.messages).join(u'|').toStdString();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Ведолан промышленных материалов"));
    EXPECT_FALSE(window->mainMenuShown());
    EXPECT_TRUE(startup->database()->isOpen());
    EXPECT_FALSE(startup->aboutBox()->isVisible());
    EXPECT_FALSE(startup->aboutBox()->isSplash());
    EXPECT_TRUE(startup->aboutBox()
                    ->findChild<QLabel *>(QStringLiteral("Version"))
                    ->text()
                    .startsWith(QStringLiteral("Версия ")));
    const auto *status = window->statusBar()->findChild<QLabel *>();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(),
              QStringLiteral("Нажмите клавишу \"Alt\" или \"F10\" для вызова главного меню"));
    // No maps yet.
    EXPECT_FALSE(window->action(ActionId::WrkPrint)->isEnabled());
    EXPECT_FALSE(window->mapPages().isVisible());
    shoot(*window, "mainwindow-empty");
    shoot(*startup->aboutBox(), "about");
}

TEST(Startup, AsksForThePasswordUntilItIsRight)
{
    QString message;
    ASSERT_TRUE(password::store(QStringLiteral("Ключ7"), &message)) << message.toStdString();
    const QString stored = password::stored();
    EXPECT_TRUE(password::isHash(stored));
    EXPECT_FALSE(stored.contains(QStringLiteral("КЛЮЧ7"), Qt::CaseInsensitive));

    qputenv("VEDOLAN_DB", QFile::encodeName(test::freshFolder(QStringLiteral("db"))));
    ScriptedPrompt prompt;
    Startup::Options options;
    options.splash = false;
    Startup startup(prompt, std::move(options));
    bool stayedOpenAfterWrong = false;
    QString typed;
    QTimer::singleShot(0, [&] {
        auto *form = qobject_cast<TPasswordForm *>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        shoot(*form, "password");
        type(form->edit(), QStringLiteral("ключ8"));
        QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("BtnOK")), Qt::LeftButton);
        stayedOpenAfterWrong =
            form->isVisible() && form->edit()->selectedText() == form->edit()->text();
        type(form->edit(), QStringLiteral("ключ7")); // replaces the selected text
        typed = form->edit()->text();
        QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("BtnOK")), Qt::LeftButton);
    });
    EXPECT_TRUE(startup.run());
    EXPECT_TRUE(stayedOpenAfterWrong);
    EXPECT_EQ(typed, QStringLiteral("КЛЮЧ7")); // typed in upper case
    EXPECT_EQ(texts(prompt.messages), QStringList{TPasswordForm::wrongPasswordText()});
    ASSERT_NE(startup.mainWindow(), nullptr);
    EXPECT_TRUE(startup.mainWindow()->isVisible());

    ASSERT_TRUE(password::store(QString(), &message)) << message.toStdString();
    EXPECT_TRUE(password::stored().isEmpty());
    qunsetenv("VEDOLAN_DB");
}

TEST(Startup, CancellingThePasswordEndsBeforeAnyWindowIsMade)
{
    QString message;
    ASSERT_TRUE(password::store(QStringLiteral("x"), &message));
    ScriptedPrompt prompt;
    Startup::Options options;
    options.splash = false;
    options.askPassword = [](const QString &stored) {
        EXPECT_TRUE(password::matches(QStringLiteral("X"), stored));
        EXPECT_FALSE(password::matches(QStringLiteral("y"), stored));
        return false;
    };
    Startup startup(prompt, std::move(options));
    EXPECT_FALSE(startup.run());
    EXPECT_EQ(startup.mainWindow(), nullptr);
    ASSERT_TRUE(password::store(QString(), &message));
}

TEST(Startup, ABcadFileIsToldThatItsFormatIsNotAvailableYetInsteadOfTheTip)
{
    qputenv("VEDOLAN_DB", QFile::encodeName(test::freshFolder(QStringLiteral("db"))));
    ScriptedPrompt prompt;
    Startup::Options options;
    options.splash = false;
    options.arguments = QStringList{QStringLiteral("/bcad: шкаф.txt")};
    options.askPassword = [](const QString &) { return true; };
    Startup startup(prompt, std::move(options));
    ASSERT_TRUE(startup.run());
    QTRY_COMPARE(prompt.messages.size(), 1);
    EXPECT_TRUE(prompt.messages.front().text.startsWith(
        TMainForm::notAvailableText(QStringLiteral("Формат экспорта bCAD"))));
    EXPECT_TRUE(prompt.messages.front().text.endsWith(QStringLiteral("шкаф.txt")));
    EXPECT_FALSE(startup.tipWindow()->isVisible());
    qunsetenv("VEDOLAN_DB");
}

TEST(Startup, PasswordWrittenByHandIsComparedWithoutCase)
{
    EXPECT_TRUE(password::matches(QStringLiteral("пароль"), QStringLiteral("ПАРОЛЬ")));
    EXPECT_FALSE(password::matches(QStringLiteral("пароль1"), QStringLiteral("ПАРОЛЬ")));
    EXPECT_FALSE(password::isHash(QStringLiteral("ПАРОЛЬ")));
}

TEST(Startup, ArgumentsAreReadAsTheyWereGiven)
{
    struct Case
    {
        QStringList arguments;
        std::optional<QString> bcad;
        bool test;
    };
    const Case cases[] = {
        {{QStringLiteral("/bcad: /home/u/шкаф.txt ")}, QStringLiteral("/home/u/шкаф.txt"), false},
        {{QStringLiteral("/BCAD:a.txt"), QStringLiteral("b")}, std::nullopt, false},
        {{QStringLiteral("test")}, std::nullopt, true},
        {{QStringLiteral("test"), QStringLiteral("test")}, std::nullopt, false},
        {{}, std::nullopt, false},
    };
    for (const Case &c : cases) {
        const StartupArguments parsed = StartupArguments::parse(c.arguments);
        EXPECT_EQ(parsed.bcadFile, c.bcad) << c.arguments.join(u' ').toStdString();
        EXPECT_EQ(parsed.testPrinting, c.test) << c.arguments.join(u' ').toStdString();
    }
}

TEST(Startup, LocaleOfAProcessWithoutOneIsRussian)
{
    const QLocale before;
    applyDefaultLocale();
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

TEST_F(ShellTest, AltAndF10ToggleTheMenuBarAndArrowsKeepIt)
{
    pressAlt();
    EXPECT_TRUE(window->mainMenuShown());
    // The menu bar is ready for the keyboard: its first menu is highlighted.
    ASSERT_NE(window->menuBar()->activeAction(), nullptr);
    EXPECT_EQ(window->menuBar()->activeAction()->text(), QStringLiteral("&Заказ"));
    shoot(*window, "mainwindow-menu");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_TRUE(window->mainMenuShown());
    EXPECT_EQ(window->menuBar()->activeAction()->text(), QStringLiteral("&Раскрой"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_TRUE(window->mainMenuShown());
    pressAlt();
    EXPECT_FALSE(window->mainMenuShown());

    // F10 opens the first menu; F10 in the open menu closes it and hides the bar.
    QTest::keyClick(window, Qt::Key_F10);
    EXPECT_TRUE(window->mainMenuShown());
    QWidget *open = QApplication::activePopupWidget();
    ASSERT_NE(open, nullptr);
    shoot(*window, "mainwindow-f10");
    QTest::keyClick(open, Qt::Key_Right);
    EXPECT_TRUE(window->mainMenuShown());
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_F10);
    EXPECT_FALSE(window->mainMenuShown());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    // Another key hides the menu bar, so does every command.
    window->toggleMainMenu();
    QTest::keyClick(window, Qt::Key_A);
    EXPECT_FALSE(window->mainMenuShown());
    window->toggleMainMenu();
    window->action(ActionId::FirstPage)->trigger();
    EXPECT_FALSE(window->mainMenuShown());
}

TEST_F(ShellTest, CommandsOfOtherWindowsSayTheyAreNotAvailableUntilTheyGetAHandler)
{
    window->action(ActionId::WrkCalculate)->trigger();
    window->action(ActionId::SaveProductDrop)->trigger(); // the drop-down entry runs its command
    EXPECT_EQ(texts(prompt.messages),
              (QStringList{TMainForm::notAvailableText(QStringLiteral("Расчет")),
                           TMainForm::notAvailableText(QStringLiteral("Сохранить как изделие"))}));

    int calculated = 0;
    window->setCommand(ActionId::WrkCalculate, [&] { ++calculated; });
    QTest::keyClick(window, Qt::Key_F9);
    EXPECT_EQ(calculated, 1);
    EXPECT_EQ(prompt.messages.size(), 2);

    // The short-cuts of the command table reach their commands with the menu bar hidden.
    EXPECT_EQ(window->action(ActionId::WrkOpen)->shortcut(),
              QKeySequence(QStringLiteral("Ctrl+O")));
    QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(prompt.messages.size(), 3);
}

TEST_F(ShellTest, ClosingAsksAndEndsTheProgramOnlyOnYes)
{
    QSignalSpy ends(window, &TMainForm::programEnds);
    prompt.answers = {Answer::No};
    window->close();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(prompt.questions.size(), 1);
    EXPECT_EQ(prompt.questions.front().text, QStringLiteral("Завершить работу программы?"));
    EXPECT_EQ(prompt.questions.front().caption, window->windowTitle());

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
    const auto saveDropShown = [&] {
        return window->action(ActionId::SavePageDrop)->isVisible() &&
               window->action(ActionId::SaveMapDrop)->isVisible();
    };
    window->mapPages().addPage(picture(QStringLiteral("Лист 1")));
    window->SetMapsAvailable(true);
    EXPECT_TRUE(window->action(ActionId::WrkPrint)->isEnabled());
    EXPECT_TRUE(window->action(ActionId::PrintMapsDrop)->isEnabled());
    EXPECT_TRUE(window->action(ActionId::ReportMenu)->isEnabled());
    EXPECT_TRUE(window->action(ActionId::LabelsMenu)->isEnabled());
    EXPECT_TRUE(window->action(ActionId::OffcutsRecalc)->isEnabled());
    EXPECT_TRUE(saveDropShown());
    EXPECT_TRUE(window->mapPages().isVisible());

    window->SetMapsAvailable(false);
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
    struct Case
    {
        int pages;
        int from;
        void (MapPages::*step)();
        int to;
    };
    const Case cases[] = {
        {3, 2, &MapPages::nextPage, 0},  {3, 0, &MapPages::previousPage, 2},
        {3, 0, &MapPages::nextPage, 1},  {3, 2, &MapPages::previousPage, 1},
        {1, 0, &MapPages::nextPage, 0},  {1, 0, &MapPages::previousPage, 0},
        {3, 1, &MapPages::firstPage, 0}, {3, 1, &MapPages::lastPage, 2},
    };
    for (const Case &c : cases) {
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
    pages.addPage(picture(QStringLiteral("Лист 1"), 900, 650));
    pages.addPage(picture(QStringLiteral("Итог"), 900, 1300, MapKind::Summary));
    pages.activateFirstSummary();
    EXPECT_EQ(pages.currentIndex(), 1);
    EXPECT_EQ(pages.tabText(1), QStringLiteral("Итог"));

    // Hidden pages take no keys.
    QScrollArea *box = pages.activeScrollBox();
    ASSERT_NE(box, nullptr);
    QTest::keyClick(window, Qt::Key_PageDown);
    EXPECT_EQ(box->verticalScrollBar()->value(), 0);

    window->SetMapsAvailable(true);
    window->resize(600, 500);
    QTRY_VERIFY(box->verticalScrollBar()->maximum() > 100);
    QTest::keyClick(window, Qt::Key_PageDown);
    QTest::keyClick(window, Qt::Key_Down);
    QTest::keyClick(window, Qt::Key_Right);
    EXPECT_EQ(box->verticalScrollBar()->value(), 60);
    EXPECT_EQ(box->horizontalScrollBar()->value(), 10);
    QTest::keyClick(window, Qt::Key_End);
    EXPECT_EQ(box->verticalScrollBar()->value(), box->verticalScrollBar()->maximum());
    shoot(*window, "mainwindow-maps");
    QTest::keyClick(window, Qt::Key_Home);
    EXPECT_EQ(box->verticalScrollBar()->value(), 0);
    EXPECT_EQ(box->horizontalScrollBar()->value(), 0);

    // One notch down, and with Shift sideways.
    QWheelEvent down(QPointF(50, 50), box->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                     QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(box->viewport(), &down);
    QWheelEvent sideways(QPointF(50, 50), box->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                         QPoint(0, -240), Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase,
                         false);
    QApplication::sendEvent(box->viewport(), &sideways);
    EXPECT_EQ(box->verticalScrollBar()->value(), 10);
    EXPECT_EQ(box->horizontalScrollBar()->value(), 20);

    // Dragging by 30 pixels up and left moves the map 30 pixels the other way.
    QWidget *map = box->widget();
    window->toggleMainMenu();
    QTest::mousePress(map, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_FALSE(window->mainMenuShown());
    QMouseEvent move(QEvent::MouseMove, QPointF(70, 70), map->mapToGlobal(QPointF(70, 70)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(map, &move);
    QTest::mouseRelease(map, Qt::LeftButton, Qt::NoModifier, QPoint(70, 70));
    EXPECT_EQ(box->verticalScrollBar()->value(), 40);
    EXPECT_EQ(box->horizontalScrollBar()->value(), 50);

    window->removeAllMapPages();
    EXPECT_EQ(pages.count(), 0);
    EXPECT_EQ(pages.pageCount(), 0);
}

TEST_F(ShellTest, PopupMenuHoldsTheSevenPageCommands)
{
    auto *popup = window->findChild<QMenu *>(QStringLiteral("PopupMenu1"));
    ASSERT_NE(popup, nullptr);
    QStringList items;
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
    window->SetMapsAvailable(true);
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
    out.write("Первый совет\r\n\r\nВторой совет\r\nТретий совет\r\n");
    out.close();
    SettingsStore settings;
    ScriptedPrompt prompt;
    const QString settingsFile =
        test::freshFolder(QStringLiteral("settings")) + QStringLiteral("/settings.ini");
    TFormTipOfDay tips(file, settings, settingsFile, prompt);
    ASSERT_EQ(tips.tipCount(), 3);
    tips.showTip();
    const int first = tips.currentTip();
    shoot(tips, "tip");
    tips.previousTip();
    EXPECT_EQ(tips.currentTip(), (first + 2) % 3);
    tips.nextTip();
    tips.nextTip();
    EXPECT_EQ(tips.currentTip(), (first + 1) % 3);
    tips.close();

    // The check box is the setting, saved at once.
    tips.findChild<QCheckBox *>(QStringLiteral("CB_ShowTip"))->setChecked(false);
    SettingsStore reread;
    ASSERT_TRUE(reread.load(settingsFile));
    EXPECT_FALSE(reread.checked(setting::CB_ShowTip));

    TFormTipOfDay none(file + QStringLiteral(".missing"), settings, settingsFile, prompt);
    none.showTip();
    EXPECT_TRUE(none.currentText().isEmpty());
    EXPECT_FALSE(none.findChild<QPushButton *>(QStringLiteral("BtnNext"))->isEnabled());
    EXPECT_FALSE(none.findChild<QPushButton *>(QStringLiteral("BtnPrevious"))->isEnabled());
    EXPECT_TRUE(prompt.messages.isEmpty());
}

TEST(Help, EveryTopicOfTheWindowsHasAPage)
{
    for (const char *topic :
         {"index.htm", "zak_read.htm", "opt_method.htm", "wnd_print.htm", "zak_editzakaz.htm",
          "zak_matherial.htm", "zak_editlist.htm", "zak_editdlist.htm", "zak_editdtl.htm",
          "win_dtl.htm", "win_dlist.htm", "math_base.htm", "math_list.htm", "del_ost.htm",
          "win_deflist.htm"})
        EXPECT_TRUE(HelpWindow::hasTopic(QLatin1String(topic))) << topic;

    HelpWindow help;
    help.showTopic(QStringLiteral("opt_method.htm"));
    EXPECT_EQ(help.currentTopic(), QStringLiteral("opt_method.htm"));
    EXPECT_FALSE(help.browser()->toPlainText().trimmed().isEmpty());
    shoot(help, "help");
    help.showTopic(QStringLiteral("no_such_topic.htm"));
    EXPECT_EQ(help.currentTopic(), HelpWindow::contentsTopic());
}

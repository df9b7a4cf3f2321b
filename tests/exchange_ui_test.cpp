// The import parameters dialog and the import and export commands of the main window.

#include "testsupport.h"
#include "widgettesting.h"

#include "settings/settingsstore.h"
#include "ui/importcommands.h"
#include "ui/importdialog.h"
#include "ui/mainwindow.h"
#include "ui/orderdialog.h"
#include "ui/ordersession.h"
#include "ui/startup.h"
#include "ui/tipwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

using namespace vedolan;

namespace {

// Each case runs choose() on a new dialog, and the shown callback checks the dialog and then
// closes it. A negative pick presses Cancel and must yield nullopt. Any other pick selects that
// row and presses Enter, which must return the row's text. The empty list still accepts with Enter
// and is expected to give an empty but present string, not nullopt.
TEST(ImportParamsDialog, ShowsTheEntriesWithTheFirstSelectedAndOneClosingButton)
{
    struct Case
    {
        QStringList entries;
        ChoiceButton button;
        int pick; // -1: Cancel
        std::optional<QString> result;
    };
    // The first entry is a single space, so the first case checks that a blank-looking item is
    // listed and returned as it is.
    const QStringList materials = {QStringLiteral(" "), QStringLiteral("ЛДСП"),
                                   QStringLiteral("МДФ")};
    const Case cases[] = {
        {materials, ChoiceButton::Ok, 0, QStringLiteral(" ")},
        {materials, ChoiceButton::Next, 2, QStringLiteral("МДФ")},
        {materials, ChoiceButton::Ok, -1, std::nullopt},
        {{}, ChoiceButton::Ok, 0, QString()},
    };
    for (const Case &c : cases) {
        TFormImportParams form;
        // The callback is set up before choose() is called, because choose() only comes back once
        // the callback has closed the dialog.
        test::whenShown<TFormImportParams>([&c](TFormImportParams *f) {
            EXPECT_EQ(f->windowTitle(), QStringLiteral("Параметры импорта"));
            EXPECT_EQ(f->Label1->text(), QStringLiteral("Укажите материал для импорта"));
            EXPECT_EQ(f->Label1->buddy(), f->ComboBox1);
            // With no entries the combo box has no current item, so its index stays -1 and Enter
            // still accepts.
            EXPECT_EQ(f->ComboBox1->currentIndex(), c.entries.isEmpty() ? -1 : 0);
            EXPECT_EQ(f->focusWidget(), f->ComboBox1);
            // Exactly one of OK and Next is visible, and the button argument decides which.
            EXPECT_EQ(f->BtnOK->isVisible(), c.button == ChoiceButton::Ok);
            EXPECT_EQ(f->BtnNext->isVisible(), c.button == ChoiceButton::Next);
            QStringList shown;
            for (int i = 0; i < f->ComboBox1->count(); ++i)
                shown.append(f->ComboBox1->itemText(i));
            EXPECT_EQ(shown, c.entries);
            test::shoot(*f,
                        c.button == ChoiceButton::Next ? "import-params-next" : "import-params");
            // Cancel returns before the selection changes, so pick has no effect on this path.
            if (c.pick < 0) {
                f->BtnCancel->click();
                return;
            }
            f->ComboBox1->setCurrentIndex(c.pick);
            // Enter presses the default button, whichever is shown.
            QTest::keyClick(f->ComboBox1, Qt::Key_Return);
        });
        EXPECT_EQ(form.choose(QStringLiteral("Укажите материал для импорта"), c.entries, c.button),
                  c.result);
    }
}

// The window's choices go to the real import parameters dialog; messages are recorded.
class ImportShell : public test::StartedProgram
{
protected:
    // The base SetUp may fail fatally and leave no window. Returning early then keeps findChild
    // from being called on a null pointer.
    void SetUp() override
    {
        test::StartedProgram::SetUp();
        if (HasFatalFailure())
            return;
        // The import commands are found as a child of the main window, so the tests can replace
        // their file choosers instead of opening real file dialogs.
        commands = window->findChild<ImportCommands *>();
        ASSERT_NE(commands, nullptr);
        folder = test::freshFolder(QStringLiteral("files"));
    }
    void TearDown() override
    {
        // The window may be null when SetUp stopped early.
        if (window)
            window->session().order().Modified = false; // nothing to ask at the end
        test::StartedProgram::TearDown();
    }
    // A failed open is only recorded as a failed expectation. The path is still returned, and the
    // test goes on with a file that may be missing.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = folder + u'/' + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    ImportCommands *commands = nullptr;
    QString folder;
};

// QMenu::actions() lists hidden actions too. The count of nine therefore includes the hidden
// SolidEdge entry as well as the seven visible imports.
TEST_F(ImportShell, TheMenuHoldsEveryImportAndHidesSolidEdge)
{
    const ActionId imports[] = {ActionId::ImportKomandor, ActionId::ImportFormattedText,
                                ActionId::ImportTextList, ActionId::ImportBazis,
                                ActionId::ImportBcad,     ActionId::Import3DConstructor,
                                ActionId::ImportBatch};
    for (ActionId id : imports)
        EXPECT_TRUE(window->action(id)->isVisible());
    EXPECT_FALSE(window->action(ActionId::ImportSolidEdge)->isVisible());
    QMenu *menu = window->action(ActionId::ImportMenu)->menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().size(), 9);
    test::shoot(*window, "import-main-window");
}

// The list holds two details, one for each material. Picking the first material in the parameters
// dialog must keep only the first detail. The order then takes its name from the file name without
// ".txt", and it is marked modified. Maps are switched on beforehand, so the last check shows that
// the import switches them off.
TEST_F(ImportShell, ATextFileImportsThroughTheChoiceDialogIntoTheOrderDialog)
{
    const QString file = writeFile(
        QStringLiteral("Кухня.txt"),
        QStringLiteral("Полка\t600\t/\t400\t\t*\t2\tЛДСП\nФасад\t700\t\t396\t\t\t1\tМДФ\n")
            .toUtf8());
    // The chooser ignores the filter pointer and always returns the written file.
    commands->setOpenFileChooser([&](QWidget *, const ImportCommands::FileRequest &r, int *) {
        EXPECT_EQ(r.title, QStringLiteral("Выбор файла"));
        return file;
    });
    window->session().setMapsAvailable(true);
    bool orderDialogShown = false;
    test::whenShown<TFormImportParams>([&](TFormImportParams *f) {
        f->ComboBox1->setCurrentIndex(f->ComboBox1->findText(QStringLiteral("ЛДСП")));
        // This is registered inside the first callback, so it waits for the order dialog that
        // follows OK. Rejecting that dialog still leaves the imported order in the session, as the
        // checks below show.
        test::whenShown<TZakazForm>([&](TZakazForm *form) {
            orderDialogShown = true;
            EXPECT_EQ(form->details().size(), 1u);
            form->reject();
        });
        f->BtnOK->click();
    });
    window->action(ActionId::ImportTextList)->trigger();
    EXPECT_TRUE(orderDialogShown);
    const TZakaz &order = window->session().order();
    ASSERT_EQ(order.Details.size(), 1u);
    EXPECT_EQ(order.Details[0].Name, QStringLiteral("Полка"));
    EXPECT_EQ(order.Matherial, QStringLiteral("ЛДСП"));
    EXPECT_EQ(order.Name, QStringLiteral("Кухня"));
    EXPECT_TRUE(order.Modified);
    EXPECT_FALSE(window->mapsAvailable());
}

TEST_F(ImportShell, ARefusedBatchFileIsToldAndOpensNoOrderDialog)
{
    const QString file =
        writeFile(QStringLiteral("bad.in"),
                  QStringLiteral("[Детали]\r\nдеталь1=600|x|2|+|Полка\r\n").toUtf8());
    commands->setOpenFileChooser(
        [&](QWidget *, const ImportCommands::FileRequest &, int *) { return file; });
    // An order dialog opened by mistake is closed and noted.
    auto opened = std::make_shared<bool>(false);
    // The timer may fire inside a modal loop or only after the test has returned. The flag is
    // therefore held by a shared pointer copied into the lambda, not kept on the stack.
    QTimer::singleShot(0, [opened] {
        if (auto *form = qobject_cast<TZakazForm *>(QApplication::activeModalWidget())) {
            *opened = true;
            form->reject();
        }
    });
    window->action(ActionId::ImportBatch)->trigger();
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.messages[0].text,
              QStringLiteral("Ошибка в формате входного файла в строке 1"));
    EXPECT_TRUE(window->session().order().Details.empty());
    EXPECT_EQ(window->session().order().SourceFile, file);
    EXPECT_FALSE(window->session().order().Modified);
    EXPECT_FALSE(*opened);
}

TEST_F(ImportShell, TheFilterChosenDecidesHowA3DConstructorFileIsRead)
{
    const QString file =
        writeFile(QStringLiteral("model.dkm"), QByteArrayLiteral("[Detal1]\r\nH=300\r\nW=700\r\n"));
    // The same file is imported twice, first with filter 0 and then with filter 1. The two
    // messages come in that order.
    for (int filter : {0, 1}) {
        commands->setOpenFileChooser([&](QWidget *, const ImportCommands::FileRequest &r, int *f) {
            EXPECT_EQ(r.selectedFilter, 1); // the transfer file is offered first
            *f = filter;
            return file;
        });
        window->action(ActionId::Import3DConstructor)->trigger();
    }
    // As a report it has no "Размер пильный"; as a transfer file the material base is missing.
    ASSERT_EQ(prompt.messages.size(), 2);
    EXPECT_TRUE(prompt.messages[0].text.endsWith(
        QStringLiteral("Файл не является файлом отчета 3D-Constructor.")));
    EXPECT_EQ(prompt.messages[1].caption, QStringLiteral("Не сделаны установки для импорта"));
}

// Saving an empty order is refused with a message and no chooser. Once the order has a name and
// one detail, filter 1 is picked. The path proposed to the chooser is the bare order name.
TEST_F(ImportShell, TheDetailListIsSavedInTheLayoutOfTheChosenFilter)
{
    window->action(ActionId::SaveDetailList)->trigger();
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.messages[0].caption, QStringLiteral("Сохранение невозможно"));

    TZakaz &order = window->session().order();
    order.Name = QStringLiteral("Шкаф");
    order.Details.push_back(test::plainDetail(600, 400, 2));
    const QString path = folder + QStringLiteral("/list.txt");
    commands->setSaveFileChooser([&](QWidget *, const ImportCommands::FileRequest &r, int *filter) {
        EXPECT_EQ(r.proposedPath, QStringLiteral("Шкаф"));
        *filter = 1;
        return path;
    });
    window->action(ActionId::SaveDetailList)->trigger();
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    // The header is compared in code page 1251 with CRLF line ends.
    EXPECT_TRUE(
        bytes.startsWith(encode(QStringLiteral("ФИО заказчика : Шкаф\r\n"), CodePage::Cp1251)));
    // The last line must hold the detail's sizes 600 and 400 and its count 2. Its literal bytes
    // are in the same single-byte code page as the header.
    EXPECT_TRUE(bytes.endsWith(", 600, 400, 16, 2, \xec\xea\xf0-1, 0, 0, \xef\xf5\xe2, 0, 0\r\n"));
}

} // namespace

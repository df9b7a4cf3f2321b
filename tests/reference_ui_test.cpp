/*
 * Drives the program's reference windows (materials, offcut base, catalogue, category and product
 * choice) through their modal dialogs, with a scripted prompt that records messages and questions
 * and supplies answers. Each test arms onNextModal before the call that opens a dialog, because
 * that call blocks in the dialog's exec() until the queued callback presses a closing button. A
 * nested dialog is handled by arming another onNextModal inside the callback, with the outer
 * dialog as `above`. The results are then checked on the widgets and through storage classes that
 * read the same database.
 */
#include "testsupport.h"
#include "widgettesting.h"

#include "core/catalogstorage.h"
#include "core/database.h"
#include "core/materialstorage.h"
#include "core/offcutstorage.h"
#include "core/orderstorage.h"
#include "ui/catalogdialogs.h"
#include "ui/mainwindow.h"
#include "ui/materialdialogs.h"
#include "ui/offcutdialogs.h"
#include "ui/ordersession.h"
#include "ui/referencecommands.h"
#include "ui/startup.h"
#include "ui/tipwindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

using namespace vedolan;
using namespace vedolan::test;

namespace {

// Runs `act` on the next modal dialog that comes up above `above` (while the caller's exec()
// waits for it).
void onNextModal(QWidget *above, std::function<void(QWidget *)> act)
{
    // The zero-delay timer fires only once the event loop runs, which for a caller that then opens
    // a dialog means inside that dialog's exec(). `act` is moved into the lambda so it lives as
    // long as the timer.
    QTimer::singleShot(0, [above, act = std::move(act)] {
        QWidget *modal = nullptr;
        // Polls for up to 5000 ms for an active modal that is not `above`, because an outer dialog
        // stays modal until the inner one appears. If the wait runs out, the macro returns from
        // the lambda and `act` is not run.
        QTRY_VERIFY_WITH_TIMEOUT((modal = qApp->activeModalWidget()) && modal != above, 5000);
        act(modal);
    });
}

void click(QWidget *dialog, const char *button)
{
    // The button is found by object name. ASSERT_NE returns from this void function on failure, so
    // a missing button fails the test and nothing is clicked.
    QPushButton *b = dialog->findChild<QPushButton *>(QLatin1String(button));
    ASSERT_NE(b, nullptr) << button;
    b->click();
}

// The started program with its reference commands.
class ReferenceWindows : public test::StartedProgram
{
protected:
    void SetUp() override
    {
        test::StartedProgram::SetUp();
        // The base SetUp starts the program. After a fatal failure there, the lookup is skipped.
        if (HasFatalFailure())
            return;
        // Every test reaches its dialogs through this object, found among the main window's
        // children.
        commands = window->findChild<ReferenceCommands *>();
        ASSERT_NE(commands, nullptr);
    }

    // The started program's database, so storages built in a test see the same data the windows
    // show.
    Database &db() { return *startup->database(); }

    ReferenceCommands *commands = nullptr;
};

} // namespace

TEST_F(ReferenceWindows, AMaterialIsAddedAndItsDefaultsAreCheckedBeforeTheyAreStored)
{
    // Taken before the action fires, so the callback can check that the modal that appears is this
    // very object.
    TFormMathList *list = commands->materialList();
    // With nullptr as `above`, any modal counts. The whole script below runs inside the exec()
    // started by the trigger at the end.
    onNextModal(nullptr, [&](QWidget *shown) {
        ASSERT_EQ(shown, list);
        // The list stays modal while ButtonAdd opens the name entry, so it is passed as `above` to
        // avoid being taken for the new dialog.
        onNextModal(list, [](QWidget *names) {
            // The name is typed with spaces on both sides, and the check after ButtonAdd expects
            // them trimmed.
            names->findChild<QLineEdit *>(QStringLiteral("Edit1"))
                ->setText(QStringLiteral(" ЛДСП Белый "));
            shoot(*names, "material-name");
            click(names, "BtnOK");
        });
        // click returns only after the nested name dialog has closed, so selected() can be checked
        // at once.
        click(list, "ButtonAdd");
        ASSERT_TRUE(list->selected());
        EXPECT_EQ(list->selected()->name, QStringLiteral("ЛДСП Белый"));

        // The same name again in other letters is refused, told once by the window.
        onNextModal(list, [](QWidget *names) {
            names->findChild<QLineEdit *>(QStringLiteral("Edit1"))
                ->setText(QStringLiteral("лдсп белый"));
            click(names, "BtnOK");
        });
        click(list, "ButtonAdd");
        // The refusal is the test's first message, and the grid still has one row, so nothing was
        // added.
        ASSERT_EQ(prompt.messages.size(), 1);
        EXPECT_EQ(prompt.messages[0].text,
                  QStringLiteral("Материал \"лдсп белый\" уже введен.\rДобавление не "
                                 "осуществлено."));
        EXPECT_EQ(prompt.messages[0].caption, MaterialStorage::existsCaption());
        EXPECT_EQ(list->findChild<QTableWidget *>(QStringLiteral("DBGrid1"))->rowCount(), 1);

        onNextModal(list, [](QWidget *defaults) {
            // CheckBox4 is switched on and the height is valid. The width has a letter o in place
            // of a zero and must be rejected.
            defaults->findChild<QCheckBox *>(QStringLiteral("CheckBox4"))->setChecked(true);
            defaults->findChild<QLineEdit *>(QStringLiteral("EditHeight"))
                ->setText(QStringLiteral("2800"));
            auto *width = defaults->findChild<QLineEdit *>(QStringLiteral("EditWidth"));
            width->setText(QStringLiteral("2o70"));
            // The refused OK does not end the dialog's exec(), so the same callback can correct
            // the field and press OK again.
            click(defaults, "BtnOK");
            // Refused: the dialog stays with the field in focus.
            EXPECT_TRUE(defaults->isVisible());
            EXPECT_EQ(defaults->focusWidget(), width);
            shoot(*defaults, "defaults");
            width->setText(QStringLiteral("2070"));
            click(defaults, "BtnOK");
        });
        // ButtonSetup opens the defaults dialog armed above.
        click(list, "ButtonSetup");
        shoot(*list, "materials");
        click(list, "BtnOK");
    });
    // Blocks until the callback presses BtnOK on the list. Only then are the messages and the
    // stored row checked.
    window->action(ActionId::Materials)->trigger();

    // Message 0 is the duplicate refusal, and message 1 is the rejected width.
    ASSERT_EQ(prompt.messages.size(), 2);
    EXPECT_EQ(prompt.messages[1].text,
              QStringLiteral("Недопустимое число \"2o70\" в параметре ширина листа"));
    // find gives a nested result, and both levels must be set for a stored row.
    const auto stored = MaterialStorage(db(), prompt).find(QStringLiteral("ЛДСП Белый"));
    ASSERT_TRUE(stored && *stored);
    // Overwrite 1 and width 2070 show that the checked box and the corrected width reached the
    // table, not the rejected text.
    EXPECT_EQ((*stored)->Overwrite, 1);
    EXPECT_EQ((*stored)->Width, 2070);
}

TEST_F(ReferenceWindows, TheLedgerGoesIntoTheBaseOnceAfterACalculation)
{
    MaterialStorage materials(db(), prompt);
    // add gives the new material's id.
    const int oak = *materials.add(QStringLiteral("Дуб"));
    OffcutStorage offcuts(db(), prompt);
    // One oak offcut, 600x400, with a count of 2.
    ASSERT_TRUE(offcuts.store(oak, {0, 600, 400, 2, {}}));
    // The open order is of oak and marked unmodified, and the session gets a one-entry ledger of
    // 604x404. With maps available, both offcut actions can run.
    window->session().order().Matherial = QStringLiteral("Дуб");
    window->session().order().ListDopusk = 2;
    window->session().order().Modified = false;
    window->session().setLedger({{604, 404, 1, 1}});
    window->session().setMapsAvailable(true);

    // Answering No leaves both the ledger and the offcut, so Recalc stays enabled.
    prompt.answers = {Answer::No}; // not now: both stay
    window->action(ActionId::OffcutsRemoveUsed)->trigger();
    EXPECT_TRUE(window->action(ActionId::OffcutsRecalc)->isEnabled());

    // With Yes, Recalc writes the ledger into the base once. The ledger empties, both actions turn
    // off, and the offcut count drops from 2 to 1.
    prompt.answers = {Answer::Yes};
    window->action(ActionId::OffcutsRecalc)->trigger();
    EXPECT_FALSE(window->action(ActionId::OffcutsRemoveUsed)->isEnabled());
    EXPECT_FALSE(window->action(ActionId::OffcutsRecalc)->isEnabled());
    EXPECT_TRUE(window->session().ledger().empty());
    EXPECT_EQ(offcuts.rows(oak)->at(0).count, 1);

    // The base dialog shows the material of the order, with what a stored order reserved.
    ASSERT_EQ(*offcuts.reserve(42, QStringLiteral("Дуб"), {{{}, 600, 400, 1}}),
              ReserveEnd::Reserved);
    // Order 42 reserved the one remaining sheet, so the row reads count 1, reserved 1, free 0.
    TFormOthodBase *base = commands->offcutBase();
    onNextModal(nullptr, [&](QWidget *shown) {
        ASSERT_EQ(shown, base);
        auto *grid = base->findChild<QTableWidget *>(QStringLiteral("DBGrid1"));
        EXPECT_EQ(grid->rowCount(), 1);
        // Header=value pairs are joined so that one comparison checks both the column order and
        // the values.
        QStringList cells;
        for (int c = 0; c < grid->columnCount(); ++c)
            cells.append(grid->horizontalHeaderItem(c)->text() + QLatin1Char('=') +
                         grid->item(0, c)->text());
        EXPECT_EQ(cells.join(QLatin1Char(' ')),
                  QStringLiteral("Длина=600 Ширина=400 Кол-во=1 В резерве=1 Заказы=42 Свободно=0"));
        shoot(*base, "offcuts");
        // The dialog asks before a row goes.
        prompt.answers = {Answer::Yes};
        click(base, "ButtonDelete");
        EXPECT_EQ(prompt.questions.last().text,
                  QStringLiteral("Вы действительно желаете удалить лист?"));
        EXPECT_EQ(grid->rowCount(), 0);
        click(base, "ButtonClose");
    });
    window->action(ActionId::OffcutBase)->trigger();
}

TEST_F(ReferenceWindows, TheCatalogueShowsItsTreeAndAProductIsSavedIntoAChosenCategory)
{
    CatalogStorage catalog(db(), prompt);
    // Кухни gets two children, with Нижние added first. Спальни is a second top-level category.
    const int kitchens = *catalog.addCategory(QStringLiteral("Кухни"), std::nullopt);
    const int lower = *catalog.addCategory(QStringLiteral("Нижние"), kitchens);
    *catalog.addCategory(QStringLiteral("Верхние"), kitchens);
    *catalog.addCategory(QStringLiteral("Спальни"), std::nullopt);

    TForm_UnSetup *catalogue = commands->catalogue();
    onNextModal(nullptr, [&](QWidget *) {
        QTreeWidget *tree = catalogue->tree();
        ASSERT_EQ(tree->topLevelItemCount(), 2);
        QTreeWidgetItem *top = tree->topLevelItem(0);
        EXPECT_EQ(top->text(0), QStringLiteral("Кухни"));
        ASSERT_EQ(top->childCount(), 2);
        // Верхние comes first although it was added after Нижние, so the children are not shown in
        // the order they were added. child(1) below is therefore Нижние.
        EXPECT_EQ(top->child(0)->text(0), QStringLiteral("Верхние"));
        tree->expandAll();
        tree->setCurrentItem(top->child(1));
        shoot(*catalogue, "catalogue");
        click(catalogue, "BtnOK");
    });
    window->action(ActionId::ProductCatalogue)->trigger();

    // OK without a category is refused; with one, the product is stored there.
    window->session().order().Name = QStringLiteral("Шкаф 600");
    window->session().order().Details = {plainDetail(700, 500, 2)};
    // The choice dialog already exists as a child of the main window. chooseCategory below opens
    // it modally, so the callback is armed first.
    TForm_UnKatSelect *choice = startup->mainWindow()->findChild<TForm_UnKatSelect *>();
    ASSERT_NE(choice, nullptr);
    std::optional<CategoryChoice> chosen;
    onNextModal(nullptr, [&](QWidget *) {
        // OK with nothing selected is refused with a message, and the dialog stays open for the
        // selection that follows.
        click(choice, "BtnOK");
        EXPECT_EQ(prompt.messages.last().text, QStringLiteral("Укажите категорию для сохранения"));
        choice->tree()->setCurrentItem(choice->tree()->topLevelItem(0)->child(1));
        shoot(*choice, "category-choice");
        click(choice, "BtnOK");
    });
    // Returns the category chosen when the dialog closes by OK. Its id must be the one addCategory
    // gave Нижние.
    chosen = commands->chooseCategory(window->session().order().Name);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->id, lower);
    EXPECT_EQ(chosen->name, QStringLiteral("Нижние"));
}

TEST_F(ReferenceWindows, AProductIsAddedToTheOrderByItsNumberOfSets)
{
    CatalogStorage catalog(db(), prompt);
    const int kitchens = *catalog.addCategory(QStringLiteral("Кухни"), std::nullopt);
    OrderStorage &orders = window->session().storage();
    TZakaz product = namedOrder(2800, 2070);
    product.Name = QStringLiteral("Шкаф 600");
    product.Details = {plainDetail(700, 500, 2)};
    // SaveAsProduct takes its category from the scripted prompt, so the product lands in Кухни
    // without a dialog.
    prompt.category = CategoryChoice{kitchens, QStringLiteral("Кухни")};
    ASSERT_TRUE(orders.SaveAsProduct(product, prompt));
    // The current order holds one detail and has maps available, so the test can see the addition
    // append a detail and clear the maps.
    window->session().order().Details = {plainDetail(300, 300, 1)};
    window->session().setMapsAvailable(true);

    TForm_UnListSelect *choice = commands->productChoice();
    onNextModal(nullptr, [&](QWidget *) {
        auto *sets = choice->findChild<QLineEdit *>(QStringLiteral("EditCount"));
        // The count of sets starts at 1.
        EXPECT_EQ(sets->text(), QStringLiteral("1"));
        click(choice, "BtnOK");
        EXPECT_EQ(prompt.messages.last().text,
                  QStringLiteral("Укажите категорию изделия для добавления"));
        // Choosing the top category fills the grid with its one product.
        choice->tree()->setCurrentItem(choice->tree()->topLevelItem(0));
        EXPECT_EQ(choice->findChild<QTableWidget *>(QStringLiteral("DBGrid1"))->rowCount(), 1);
        // An empty count is refused with its text quoted as "", and the dialog stays visible.
        sets->clear();
        click(choice, "BtnOK");
        EXPECT_EQ(prompt.messages.last().text,
                  QStringLiteral("Недопустимое количество комплектов \"\""));
        EXPECT_TRUE(choice->isVisible());
        shoot(*choice, "product-choice");
        sets->setText(QStringLiteral("3"));
        click(choice, "BtnOK");
    });
    window->action(ActionId::ProductAddToOrder)->trigger();

    ASSERT_EQ(window->session().order().Details.size(), 2u);
    // The product's detail count of 2 times 3 sets gives 6 for the appended detail.
    EXPECT_EQ(window->session().order().Details[1].Number, 6);
    EXPECT_TRUE(window->session().order().Modified);
    // Adding a product marks the order modified and makes the maps unavailable.
    EXPECT_FALSE(window->mapsAvailable());
    EXPECT_EQ(prompt.messages.last().text,
              QStringLiteral("Детали изделия \"Шкаф 600\" добавлены в текущий заказ"));
}

// Two materials with an offcut each (pine 900x500, oak 700x300); the order is of pine, so the
// offcut base opens on pine.
class OffcutScan : public ReferenceWindows
{
protected:
    void SetUp() override
    {
        ReferenceWindows::SetUp();
        if (HasFatalFailure())
            return;
        MaterialStorage materials(db(), prompt);
        // Oak is added before pine. The order's material makes the base open on pine, so a scan
        // must switch materials.
        oak = *materials.add(QStringLiteral("Дуб"));
        pine = *materials.add(QStringLiteral("Сосна"));
        // OffcutStorage needs db(), which exists only after ReferenceWindows::SetUp has started
        // the program.
        offcuts.emplace(db(), prompt);
        ASSERT_TRUE(offcuts->store(pine, {0, 900, 500, 1, {}}));
        ASSERT_TRUE(offcuts->store(oak, {0, 700, 300, 1, {}}));
        window->session().order().Matherial = QStringLiteral("Сосна");
    }

    std::optional<OffcutStorage> offcuts; // made when the program has started
    // Ids given by MaterialStorage::add, and 0 until SetUp has run.
    int oak = 0;
    int pine = 0;
};

// A code scanned into "Штрихкод" (a scanner ends it with Enter) chooses the offcut's material
// and row, whatever the merges did to its number; other codes are told and change nothing.
TEST_F(OffcutScan, TheBaseWindowFindsTheRowAScannedCodeNames)
{
    // A second, shorter oak offcut means rows(oak) holds two entries, with 700x300 at index 1.
    ASSERT_TRUE(offcuts->store(oak, {0, 600, 400, 2, {}}));
    const int wanted = offcuts->rows(oak)->at(1).ident; // 700x300, the second by length

    TFormOthodBase *base = commands->offcutBase();
    onNextModal(nullptr, [&](QWidget *) {
        // The field is checked both by object name and through a label whose buddy it is. The &
        // marks the label's shortcut letter.
        auto *field = base->findChild<QLineEdit *>(QStringLiteral("EditBarcode"));
        ASSERT_NE(field, nullptr);
        const QList<QLabel *> labels = base->findChildren<QLabel *>();
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](const QLabel *l) {
            return l->buddy() == field && l->text() == QStringLiteral("&Штрихкод");
        }));
        auto *grid = base->findChild<QTableWidget *>(QStringLiteral("DBGrid1"));
        const struct
        {
            QString code;
            QString told; // empty: found
        } scans[] = {
            {QStringLiteral("o-%1").arg(wanted), {}},
            {QStringLiteral("D-1-01"), QStringLiteral("марка детали заказа")},
            {QStringLiteral("O-1;"), QStringLiteral("не распознан")},
            {QStringLiteral("O-99"), QStringLiteral("нет такой детали или такого остатка")},
        };
        // Messages are cleared each round, so a found code must leave none and a refused code
        // exactly one. The lower-case first code moves the window from pine to row 1 of oak, and
        // the refused codes after it must not disturb that.
        for (const auto &s : scans) {
            prompt.messages.clear();
            field->setText(s.code);
            QTest::keyClick(field, Qt::Key_Return);
            EXPECT_TRUE(base->isVisible()) << s.code.toStdString(); // Enter pressed no button
            if (s.told.isEmpty()) {
                EXPECT_TRUE(prompt.messages.isEmpty());
            } else {
                ASSERT_EQ(prompt.messages.size(), 1) << s.code.toStdString();
                EXPECT_TRUE(prompt.messages[0].text.contains(s.told))
                    << prompt.messages[0].text.toStdString();
            }
            // The found row stays chosen.
            EXPECT_EQ(base->materialId(), oak);
            // Asserted, so that item(1, 0) below exists.
            ASSERT_EQ(grid->currentRow(), 1);
            EXPECT_EQ(grid->item(1, 0)->text(), QStringLiteral("700"));
        }
        shoot(*base, "offcuts-barcode");
        click(base, "ButtonClose");
    });
    window->action(ActionId::OffcutBase)->trigger();
}

// A material name stored with spaces after it (an older table) still leads to its own rows; the
// window never picks the row of the same number under the material shown.
TEST_F(OffcutScan, AScannedOffcutOfAMaterialStoredWithSpacesIsFoundUnderIt)
{
    // In this fixture oak has only the 700x300 offcut, so index 0 is that row.
    const int wanted = offcuts->rows(oak)->at(0).ident;
    QSqlQuery q = sql::query(db());
    // Renames the material in the table directly to the name with two trailing spaces, bypassing
    // MaterialStorage.
    ASSERT_TRUE(q.exec(QStringLiteral(
        "UPDATE matherials SET Matherial_Name = 'Дуб  ' WHERE Matherial_Name = 'Дуб'")));

    TFormOthodBase *base = commands->offcutBase();
    onNextModal(nullptr, [&](QWidget *) {
        auto *field = base->findChild<QLineEdit *>(QStringLiteral("EditBarcode"));
        ASSERT_NE(field, nullptr);
        // An upper-case prefix this time, with the id of the only oak row.
        field->setText(QStringLiteral("O-%1").arg(wanted));
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_TRUE(prompt.messages.isEmpty());
        // The window must match oak despite the spaces and select row 0 of oak, not row 0 of pine,
        // which is shown on opening.
        EXPECT_EQ(base->materialId(), oak);
        auto *grid = base->findChild<QTableWidget *>(QStringLiteral("DBGrid1"));
        ASSERT_EQ(grid->currentRow(), 0);
        EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("700"));
        click(base, "ButtonClose");
    });
    window->action(ActionId::OffcutBase)->trigger();
}

// Order entry: the detail dialog and its checks, the order dialog's pages, its OK with the
// validations, the band normalisation, the merge question and the copy-back, and the keyboard
// path from Ctrl+E in the main window.
#include "testsupport.h"
#include "widgettesting.h"

#include "core/database.h"
#include "core/orderstorage.h"
#include "core/sqlsupport.h"
#include "settings/settingkeys.h"
#include "settings/settingsstore.h"
#include "ui/detaildialog.h"
#include "ui/extrasheetdialog.h"
#include "ui/mainwindow.h"
#include "ui/mergequestion.h"
#include "ui/orderdialog.h"
#include "ui/ordersession.h"
#include "ui/startup.h"
#include "ui/tipwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUndoStack>

#include <functional>

#include <gtest/gtest.h>

using namespace vedolan;
using test::ScriptedPrompt;

namespace {

// Makes the window the active one, as the window system does for a dialog it shows.
void activate(QWidget *window)
{
    // Qt marks QApplication::setActiveWindow as deprecated, so its warning is switched off for
    // this one call only. QT_WARNING_POP then restores the earlier warning state.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QApplication::setActiveWindow(window);
    QT_WARNING_POP(void)
    QTest::qWaitForWindowActive(window, 500); // offscreen windows may never report it
}

// Runs the step on the modal dialog of type D once it is up (the command that opens it runs
// right after this call).
template <typename D> void whenShown(std::function<void(D *)> step)
{
    // The step is queued with a zero timer, so it runs only once an event loop spins. The caller
    // next runs the command that opens the modal dialog, and that dialog's exec loop fires the
    // timer while the dialog is up.
    QTimer::singleShot(0, [step] {
        // qobject_cast yields null when no modal widget is open or the open one is not a D. The
        // ASSERT_NE then returns from this lambda only, so the step is skipped.
        auto *dialog = qobject_cast<D *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // Keys and short-cuts sent by the step reach only the active window, so the dialog is made
        // active before the step runs.
        activate(dialog);
        step(dialog);
    });
}

// Types the text into the focused widget key by key.
void typeText(const QString &text)
{
    // Each character goes out as one key click. The character is the event's text, and Key_A only
    // fills the key code, so a line edit inserts the character itself, Cyrillic letters included.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_A, QString(c),
                            Qt::NoModifier);
}

// Sends one key click with the given modifiers to whatever widget has the focus at that moment.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // A key goes to the window itself when its focus went away with a page.
    QWidget *target = QApplication::focusWidget();
    if (!target)
        target = QApplication::activeModalWidget();
    // When there is neither a focus widget nor a modal widget, target stays null here.
    QTest::keyClick(target, key, modifiers);
}

// Looks up a line edit by object name anywhere under the given widget. A missing name is reported
// as a non-fatal failure that carries the name, and the caller then gets null.
QLineEdit *edit(QWidget *dialog, const char *name)
{
    auto *e = dialog->findChild<QLineEdit *>(QLatin1String(name));
    EXPECT_NE(e, nullptr) << name;
    return e;
}

// Writes the picture of a window into the VEDOLAN_SHOTS folder, when it names one.
void shoot(QWidget *window, const QString &name)
{
    // qEnvironmentVariable returns an empty string when the variable is unset, so pictures are
    // written only on request. grab renders the widget as it is now, even when the display is
    // offscreen.
    const QString folder = qEnvironmentVariable("VEDOLAN_SHOTS");
    if (!folder.isEmpty())
        window->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The order dialog over a database folder that stays closed unless a test opens it.
class OrderDialogTest : public ::testing::Test
{
protected:
    // storage and form take prompt and settings by reference. C++ builds members in declaration
    // order (prompt, settings, db, storage, form, order), so those two already exist when db,
    // storage and form are constructed.
    OrderDialogTest()
        : db(test::freshFolder(QStringLiteral("db"))), storage(db, settings, prompt),
          form(storage, settings, prompt)
    {
        // This baseline order passes every check of the dialog. A test that spoils one field
        // therefore gets exactly the one message it expects.
        order.ListHeight = 2800;
        order.ListWidth = 2070;
        order.ListDopusk = 2;
        order.ComplNum = 1;
        order.Name = QStringLiteral("Кухня");
    }

    // Shows the order and runs the step with the dialog on the screen; true when OK closed it.
    bool run(const std::function<void()> &step)
    {
        // The dialog is reloaded from order on each run, so a test may call run several times on
        // the same form.
        form.loadOrder(order);
        // The step is queued so that it runs inside exec below, after the dialog is shown.
        QTimer::singleShot(0, [this, step] {
            // Short-cuts reach an active window only.
            activate(&form);
            step();
        });
        // exec returns only when something closes the dialog: the step, a successful tryAccept, or
        // OK from a key.
        const bool accepted = form.exec() == QDialog::Accepted;
        // The dialog is copied back only on acceptance. After a rejected run, order keeps exactly
        // what it held before.
        if (accepted)
            form.copyBackTo(order);
        return accepted;
    }

    // The scripted prompt records every message and question, and it answers questions from its
    // answers list.
    ScriptedPrompt prompt;
    SettingsStore settings;
    Database db;
    OrderStorage storage;
    // One dialog serves every run of a test. Its list edits and page are left as the previous run
    // ended, unless loadOrder resets them.
    TZakazForm form;
    TZakaz order;
};

// Opens the detail dialog with Ctrl+Ins on the details page and types the detail into it.
void typeDetail(TZakazForm &form, const QString &name, const QString &length, const QString &width,
                const QString &count)
{
    // The Ctrl+Ins short-cut is sent after the page switch, so the details page is current when it
    // arrives.
    form.pages()->setCurrentIndex(TZakazForm::PageDetails);
    // The step is queued before the key, because the detail dialog's exec blocks the keyClick
    // below until the dialog closes.
    whenShown<TDetailForm>([=](TDetailForm *d) {
        // The length has the focus; the name is just before it.
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("ListHeightEdit"));
        // Backtab moves from the length field to the name field. The Tabs that follow then walk
        // name, length, width and count in that order.
        press(Qt::Key_Backtab);
        typeText(name);
        press(Qt::Key_Tab);
        typeText(length);
        press(Qt::Key_Tab);
        typeText(width);
        press(Qt::Key_Tab);
        // The count field already holds a value, so it is selected first. The typed count then
        // replaces that value instead of being appended to it.
        edit(d, "DtlNumberEdit")->selectAll();
        typeText(count);
        // Return accepts the detail dialog, and the new detail is added as a row of the order
        // dialog's list.
        press(Qt::Key_Return);
    });
    // The detail dialog of an earlier call took the activation. The order dialog is made active
    // again so that Ctrl+Ins reaches it.
    activate(&form);
    // This call returns only after the queued step has closed the detail dialog.
    QTest::keyClick(&form, Qt::Key_Insert, Qt::ControlModifier);
}

// Enter from a field of the details page presses OK (on the list it would open a row); a dialog
// left open is closed, so that the run never hangs.
void pressOkFromAField(TZakazForm &form)
{
    // Edit2 is looked up under the pages, and Return pressed in it triggers the dialog's default
    // button. If a check or question keeps the dialog open, the reject below lets exec return.
    activate(&form);
    edit(form.pages(), "Edit2")->setFocus();
    press(Qt::Key_Return);
    if (form.isVisible())
        form.reject();
}

} // namespace

TEST_F(OrderDialogTest, DetailsTypedWithCtrlInsLandInTheOrderAfterOk)
{
    // Sizes differ between the two details, so no merge question comes up, and OK closes the
    // dialog at once.
    ASSERT_TRUE(run([this] {
        typeDetail(form, QStringLiteral("Бок"), QStringLiteral("720"), QStringLiteral("560"),
                   QStringLiteral("2"));
        typeDetail(form, QStringLiteral("Полка"), QStringLiteral("600"), QStringLiteral("540"),
                   QStringLiteral("3"));
        // Typed details are added in typing order. Column 3 of a row shows length x width.
        EXPECT_EQ(form.detailList()->topLevelItemCount(), 2);
        EXPECT_EQ(form.detailList()->topLevelItem(1)->text(3), QStringLiteral("600x540"));
        shoot(&form, QStringLiteral("order-details"));
        pressOkFromAField(form);
    }));
    // The length field fills Height and the width field fills Width, so 720 and 560 land there.
    // The count becomes Number, and a new detail is in use.
    ASSERT_EQ(order.Details.size(), 2u);
    EXPECT_EQ(order.Details[0].Name, QStringLiteral("Бок"));
    EXPECT_EQ(order.Details[0].Height, 720);
    EXPECT_EQ(order.Details[0].Width, 560);
    EXPECT_EQ(order.Details[0].Number, 2);
    EXPECT_FALSE(order.Details[0].DontUse);
    EXPECT_EQ(order.Details[1].Number, 3);
    // An order changed by the dialog comes back marked as modified.
    EXPECT_TRUE(order.Modified);
    // No check refused a value and no question was asked, because the prompt recorded nothing.
    EXPECT_TRUE(prompt.messages.isEmpty());
}

TEST_F(OrderDialogTest, CancelLeavesTheOrderUntouched)
{
    // A copy is taken before the run, so its fields can be compared with order after the run.
    const TZakaz before = order;
    EXPECT_FALSE(run([this] {
        typeDetail(form, QStringLiteral("Бок"), QStringLiteral("720"), QStringLiteral("560"),
                   QStringLiteral("1"));
        // reject is reached after a detail was already typed into the list. That detail must not
        // reach the order.
        form.reject();
    }));
    // copyBackTo was skipped, so the typed detail is absent from order.
    EXPECT_TRUE(order.Details.empty());
    EXPECT_EQ(order.Name, before.Name);
}

TEST(DetailDialog, BadNumbersAreRefusedWithTheMessageAndTheFocus)
{
    struct Case
    {
        const char *field;
        QString text;
        QString message;
    };
    // The message names the refused text in place of %1. The size limit uses a message of its own.
    const QString bad = QStringLiteral("Недопустимое число \"%1\"");
    // The cases cover a zero count, a fraction, an exponent, a run of commas, a negative width,
    // and a width one over the 32000 limit.
    const Case cases[] = {
        {"DtlNumberEdit", QStringLiteral("0"), bad.arg(QStringLiteral("0"))},
        {"ListHeightEdit", QStringLiteral("12.5"), bad.arg(QStringLiteral("12.5"))},
        {"ListHeightEdit", QStringLiteral("1e9"), bad.arg(QStringLiteral("1e9"))},
        {"ListWidthEdit", QStringLiteral("1,5,3"), bad.arg(QStringLiteral("1,5,3"))},
        {"ListWidthEdit", QStringLiteral("-5"), bad.arg(QStringLiteral("-5"))},
        {"ListWidthEdit", QStringLiteral("32001"),
         QStringLiteral("Размер детали не может быть больше 32000x32000 мм")},
    };
    for (const Case &c : cases) {
        // Each case gets a fresh prompt and dialog, so each records exactly its own message.
        ScriptedPrompt prompt;
        SettingsStore settings;
        TDetailForm form(settings, prompt);
        form.prepareNew();
        // Starting from a valid 700x500 detail with count 1 means that only the field this case
        // edits can be refused.
        form.setDetail(test::plainDetail(700, 500, 1), true);
        bool stayed = false;
        // tryAccept is called from inside exec. The dialog's visibility is read before reject,
        // because reject would hide it.
        QTimer::singleShot(0, [&] {
            QLineEdit *field = edit(&form, c.field);
            field->setText(c.text);
            form.tryAccept();
            stayed = form.isVisible();
            // A refused value moves the focus to the field that holds it.
            EXPECT_EQ(form.focusWidget(), field) << c.field;
            form.reject();
        });
        form.exec();
        EXPECT_TRUE(stayed) << c.text.toStdString();
        // Exactly one message is expected, so the checks stop at the first bad field.
        ASSERT_EQ(prompt.messages.size(), 1) << c.text.toStdString();
        EXPECT_EQ(prompt.messages.front().text, c.message);
    }
}

TEST(DetailDialog, AllowanceZeroIsAcceptedAndABandSideHoldsOneBand)
{
    ScriptedPrompt prompt;
    SettingsStore settings;
    TDetailForm form(settings, prompt);
    // The marking style is read from Dtl_MarkBorder when the dialog is shown. Item index 1 turns
    // side marking on and index 0 turns it off.
    for (int marking : {0, 1}) {
        settings.setItemIndex(setting::Dtl_MarkBorder, marking);
        form.show();
        EXPECT_EQ(form.sideMarking(), marking == 1);
        shoot(&form, QStringLiteral("detail-marking-%1").arg(marking));
        form.hide();
    }
    form.setDetail(test::plainDetail(700, 500, 1), true);
    // A side holds at most one band. Checking band 2 on the left clears band 1 on that side.
    form.bandBox(1, TDetailForm::Left)->setChecked(true);
    form.bandBox(2, TDetailForm::Left)->setChecked(true);
    EXPECT_FALSE(form.bandBox(1, TDetailForm::Left)->isChecked());
    // "1-2" for the top/bottom pair: band 1 on top, band 2 at the bottom.
    form.pairList(true)->setCurrentIndex(int(BandPair::OneTwo));
    emit form.pairList(true)->activated(int(BandPair::OneTwo));
    const TDetailInfo d = form.detail();
    // The pair "1-2" sets band 1 on the top and band 2 on the bottom. The left keeps the band 2
    // chosen above.
    EXPECT_TRUE(d.BTop && d.BBottom2 && d.BLeft2);
    EXPECT_FALSE(d.BTop2 || d.BBottom || d.BLeft);
    // The detail as set here passes every check, so exec returns Accepted with no message.
    QTimer::singleShot(0, [&] { form.tryAccept(); });
    EXPECT_EQ(form.exec(), QDialog::Accepted);
    EXPECT_TRUE(prompt.messages.isEmpty());
}

TEST_F(OrderDialogTest, NameWithColonIsRefusedOnPageOrder)
{
    // The colon is refused even while another page is current: tryAccept brings back the order
    // page and focuses the name field.
    EXPECT_FALSE(run([this] {
        edit(form.pages(), "NameEdit")->setText(QStringLiteral("a:b"));
        form.pages()->setCurrentIndex(TZakazForm::PageDetails);
        form.tryAccept();
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.pages()->currentIndex(), int(TZakazForm::PageOrder));
        EXPECT_EQ(form.focusWidget(), edit(form.pages(), "NameEdit"));
        form.reject();
    }));
    ASSERT_EQ(prompt.messages.size(), 1);
    // The text comes from nameMessage, so the same text serves both the dialog and this check.
    EXPECT_EQ(prompt.messages.front().text, TZakazForm::nameMessage());
    EXPECT_EQ(prompt.messages.front().caption, QStringLiteral("Ошибка"));
}

TEST_F(OrderDialogTest, SheetFieldsAreChecked)
{
    struct Case
    {
        const char *field;
        QString text;
        QString message;
    };
    // The messages name the parameter along with the refused text. Sheet width over the limit uses
    // sheetTooBigMessage instead.
    const Case cases[] = {
        {"ListWidthEdit", QStringLiteral("32001"), TZakazForm::sheetTooBigMessage()},
        {"ListDopuskEdit", QStringLiteral("-5"),
         QStringLiteral("Недопустимое число \"-5\" в параметре ширина реза")},
        {"Edit1", QStringLiteral("0"),
         QStringLiteral("Недопустимое число \"0\" в параметре количество комплектов")},
    };
    for (const Case &c : cases) {
        // The fixture's prompt outlives each run of the loop, so its messages are cleared before
        // every case.
        prompt.messages.clear();
        EXPECT_FALSE(run([&] {
            edit(form.pages(), c.field)->setText(c.text);
            form.tryAccept();
            EXPECT_TRUE(form.isVisible());
            EXPECT_EQ(form.focusWidget(), edit(form.pages(), c.field));
            form.reject();
        }));
        // One message per case shows that only the edited field was refused.
        ASSERT_EQ(prompt.messages.size(), 1) << c.field;
        EXPECT_EQ(prompt.messages.front().text, c.message);
    }
}

TEST_F(OrderDialogTest, UncheckedOffcutSizeStoresZero)
{
    order.OthodH = 300;
    order.OthodW = 200;
    ASSERT_TRUE(run([this] {
        shoot(&form, QStringLiteral("order-page-order"));
        // The pages are only turned, for pictures; turning them changes no value.
        for (int page : {1, 2, 3}) {
            form.pages()->setCurrentIndex(page);
            shoot(&form, QStringLiteral("order-page-%1").arg(page));
        }
        // With CheckBox4 unchecked, the offcut size is stored as zero, whatever OthodH and OthodW
        // held.
        form.findChild<QCheckBox *>(QStringLiteral("CheckBox4"))->setChecked(false);
        form.tryAccept();
    }));
    EXPECT_EQ(order.OthodH, 0);
    EXPECT_EQ(order.OthodW, 0);
}

TEST_F(OrderDialogTest, ThreeIdenticalDetailsAreMergedAfterThreeQuestions)
{
    // Three details of 500x400 with counts 1, 2 and 3 are identical but for the count. The 500x300
    // detail differs in width and is never offered for merging.
    for (int i = 0; i < 3; ++i)
        order.Details.push_back(test::plainDetail(500, 400, i + 1));
    order.Details.push_back(test::plainDetail(500, 300, 1));
    QStringList asked;
    // The answer polls every 10 ms until a TFormMessageBox is the active modal widget. It records
    // the box's non-empty label texts, clicks yes, and re-arms itself until three texts are
    // recorded. It refers to itself by reference, which holds while run is executing.
    std::function<void()> answer = [&] {
        auto *box = qobject_cast<TFormMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(10, answer);
            return;
        }
        for (const QLabel *label : box->findChildren<QLabel *>())
            if (!label->text().isEmpty())
                asked.append(label->text());
        shoot(box, QStringLiteral("merge-question"));
        box->yesButton()->click();
        if (asked.size() < 3)
            QTimer::singleShot(0, answer);
    };
    ASSERT_TRUE(run([&] {
        // The answer is queued before tryAccept, which shows each question modally and blocks
        // until it is answered.
        QTimer::singleShot(0, answer);
        form.tryAccept();
    }));
    EXPECT_EQ(asked.size(), 3);
    ASSERT_EQ(order.Details.size(), 2u);
    // Merging sums the counts, 1 + 2 + 3 = 6, into the first detail, and the 500x300 detail moves
    // up to second place.
    EXPECT_EQ(order.Details[0].Number, 6);
    EXPECT_EQ(order.Details[1].Width, 300);
}

TEST_F(OrderDialogTest, DontAskAgainAnswersTheRestAtOnce)
{
    for (int i = 0; i < 3; ++i)
        order.Details.push_back(test::plainDetail(500, 400, 1));
    int shown = 0;
    ASSERT_TRUE(run([&] {
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<TFormMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            ++shown;
            // With "don't ask again" checked, the no answer is applied to the remaining pairs
            // without showing another box.
            box->dontAskBox()->setChecked(true);
            box->noButton()->click();
        });
        form.tryAccept();
    }));
    EXPECT_EQ(shown, 1);
    // Every answer was no, so all three identical details are kept.
    EXPECT_EQ(order.Details.size(), 3u);
}

TEST(OrderBands, NormalisationAndRotation)
{
    TDetailInfo d = test::plainDetail(700, 500, 1);
    d.BRight = true;
    // normaliseBands moves a band from the right side to the left.
    d.normaliseBands();
    EXPECT_TRUE(d.BLeft);
    EXPECT_FALSE(d.BRight);

    TDetailInfo swapped = test::plainDetail(700, 500, 1);
    swapped.BTop2 = true;
    swapped.BBottom = true;
    // Band 2 on the top with band 1 on the bottom is swapped to band 1 on the top with band 2 on
    // the bottom.
    swapped.normaliseBands();
    EXPECT_TRUE(swapped.BTop && swapped.BBottom2);
    EXPECT_FALSE(swapped.BTop2 || swapped.BBottom);

    TDetailInfo turned = test::plainDetail(700, 500, 1);
    turned.BTop = true;
    turned.BLeft2 = true;
    turned.Texture = 1;
    // rotate swaps Height and Width (700x500 becomes 500x700) and turns each band one side on: top
    // goes to right, and left goes to top.
    turned.rotate();
    EXPECT_EQ(turned.Height, 500);
    EXPECT_EQ(turned.Width, 700);
    EXPECT_TRUE(turned.BRight && turned.BTop2);
    // A second turn carries the bands on again: right goes to bottom, and top goes to right. The
    // texture value is the same after both turns.
    turned.rotate();
    EXPECT_EQ(turned.Height, 700);
    EXPECT_TRUE(turned.BBottom && turned.BRight2);
    EXPECT_FALSE(turned.BTop || turned.BLeft2);
    EXPECT_EQ(turned.Texture, 1);
}

TEST_F(OrderDialogTest, BandOnTheRightIsStoredOnTheLeft)
{
    TDetailInfo d = test::plainDetail(700, 500, 1);
    d.BRight = true;
    order.Details.push_back(d);
    // The dialog's OK stores the detail's bands normalised, as in OrderBands, so the right band
    // comes back on the left.
    ASSERT_TRUE(run([this] { form.tryAccept(); }));
    EXPECT_TRUE(order.Details[0].BLeft);
    EXPECT_FALSE(order.Details[0].BRight);
}

TEST_F(OrderDialogTest, MainMaterialWithDefaultsFillsTheSheetPageAndEmptiesTheTemplate)
{
    // The database is created and opened only here, because the other tests of this fixture leave
    // it closed.
    test::createCurrentDatabase(db.folder());
    ASSERT_TRUE(db.OpenDatabase(prompt).result.ok());
    QSqlQuery q = sql::query(db);
    // ML_Overwrite is 1 for both materials. The order page's values below are traced from this
    // row's columns.
    ASSERT_TRUE(q.exec(QStringLiteral(
        "INSERT INTO matherials.matherials (Matherial_Name, ML_Overwrite, ML_Height, ML_Width, "
        "ML_Textute, ML_Border, ML_Line, ML_Dopusk, ML_OthHeight, ML_OthWidth, ML_OthTexture, "
        "ML_MaxRez, ML_Border1, ML_Border2, ML_OthSq) VALUES ('ЛДСП 16', 1, 2750, 1830, 1, 10, "
        "0, 2, 400, 200, 0, 0, 'ПВХ 2', 'ПВХ 0.4', 0)")));
    ASSERT_TRUE(q.exec(QStringLiteral(
        "INSERT INTO matherials.matherials (Matherial_Name, ML_Overwrite) VALUES ('МДФ', 1)")));
    // The order starts with МДФ as its template, so the check below can show that choosing the
    // material clears it.
    order.MTemplate = QStringLiteral("МДФ");
    ASSERT_TRUE(run([this] {
        auto *material = form.findChild<QComboBox *>(QStringLiteral("ComboBox4"));
        const int index = material->findText(QStringLiteral("ЛДСП 16"));
        ASSERT_GE(index, 0);
        material->setCurrentIndex(index);
        // setCurrentIndex alone does not emit activated, so the signal is sent by hand to make the
        // dialog take over the material's values.
        emit material->activated(index);
        EXPECT_EQ(form.findChild<QComboBox *>(QStringLiteral("ComboBox1"))->currentText(),
                  QString());
        form.tryAccept();
    }));
    // Trace: ML_Height 2750 and ML_Width 1830 become the sheet size, ML_Border 10 becomes
    // DopuskList, ML_OthHeight 400 becomes OthodH, ML_Border1 becomes Border, ML_Textute 1 becomes
    // ListTexture, and the template is emptied.
    EXPECT_EQ(order.ListHeight, 2750);
    EXPECT_EQ(order.ListWidth, 1830);
    EXPECT_EQ(order.DopuskList, 10);
    EXPECT_EQ(order.OthodH, 400);
    EXPECT_EQ(order.Border, QStringLiteral("ПВХ 2"));
    EXPECT_EQ(order.MTemplate, QString());
    EXPECT_EQ(order.ListTexture, 1);
}

TEST(ExtraSheetDialog, NameIsCutToTwentyAndZeroCountRefused)
{
    ScriptedPrompt prompt;
    TDopList_Form form(prompt);
    // The third field is the count, set to 0 here. The name has 29 characters.
    form.setSheet({1000, 500, 0, QStringLiteral("Обрезок длинного названия 123"), QString()});
    QTimer::singleShot(0, [&] {
        // The first tryAccept refuses the zero count, shows one message and focuses
        // ListDopuskEdit. The second, with count 2, closes the dialog.
        form.tryAccept();
        EXPECT_EQ(form.focusWidget(), edit(&form, "ListDopuskEdit"));
        edit(&form, "ListDopuskEdit")->setText(QStringLiteral("2"));
        form.tryAccept();
    });
    EXPECT_EQ(form.exec(), QDialog::Accepted);
    EXPECT_EQ(prompt.messages.size(), 1);
    // A name longer than twenty characters is cut to its first twenty.
    EXPECT_EQ(form.sheet().ListName.size(), 20);
    EXPECT_EQ(form.sheet().ListNumber, 2);
}

// The started program, driven by keyboard from its main window.
class OrderEntryShell : public test::StartedProgram
{
};

TEST_F(OrderEntryShell, CtrlEEntersAnOrderByKeyboardAndOkDropsTheMaps)
{
    // Maps are marked available first, so the final check can show that entering an order drops
    // them.
    window->session().setMapsAvailable(true);
    activate(window);
    whenShown<TZakazForm>([](TZakazForm *form) {
        // The dialog opens with the focus on the number field.
        EXPECT_EQ(form->focusWidget()->objectName(), QStringLiteral("NumEdit"));
        // Through the date to the name.
        for (int i = 0; i < 6 && form->focusWidget()->objectName() != QLatin1String("NameEdit");
             ++i)
            press(Qt::Key_Tab);
        typeText(QStringLiteral("Шкаф"));
        // Ctrl+Tab turns from the order page to the material page.
        press(Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(form->pages()->currentIndex(), int(TZakazForm::PageMaterial));
        // Three details of 700x500 with count 2 each give identical sizes, so the OK path asks
        // about merging them.
        for (const char *name : {"Бок", "Полка", "Дно"})
            typeDetail(*form, QString::fromUtf8(name), QStringLiteral("700"), QStringLiteral("500"),
                       QStringLiteral("2"));
        // Identical sizes: the merge question comes up for each pair; "Нет" keeps them.
        std::function<void()> no = [&no] {
            if (auto *box = qobject_cast<TFormMessageBox *>(QApplication::activeModalWidget())) {
                box->noButton()->click();
                QTimer::singleShot(0, no);
            } else if (QApplication::activeModalWidget() &&
                       !qobject_cast<TZakazForm *>(QApplication::activeModalWidget())) {
                // Between two questions; once the dialog is gone, the chain ends (the
                // function it calls ends with this test).
                QTimer::singleShot(10, no);
            }
        };
        // The chain is queued before OK, because OK shows the questions modally and blocks.
        QTimer::singleShot(0, no);
        pressOkFromAField(*form);
    });
    // Ctrl+E in the main window opens the order dialog modally, so keyClick returns only after the
    // queued step has closed it.
    QTest::keyClick(window, Qt::Key_E, Qt::ControlModifier);
    // After OK, the session's order carries what was typed: the name, all three details in typing
    // order, and the modified mark.
    EXPECT_EQ(window->session().order().Name, QStringLiteral("Шкаф"));
    ASSERT_EQ(window->session().order().Details.size(), 3u);
    EXPECT_EQ(window->session().order().Details[2].Name, QStringLiteral("Дно"));
    EXPECT_TRUE(window->session().order().Modified);
    EXPECT_FALSE(window->mapsAvailable());
}

TEST_F(OrderDialogTest, OffcutAreaTakesPointOrCommaAndRefusesOtherText)
{
    auto checkedArea = [this](const QString &text) {
        // CheckBox6 enables the area field, so the value typed into OthodSEdit is checked and
        // stored.
        form.findChild<QCheckBox *>(QStringLiteral("CheckBox6"))->setChecked(true);
        edit(form.pages(), "OthodSEdit")->setText(text);
        form.tryAccept();
    };
    // An exponent and a run of commas are both refused. Each gets one message with the
    // number-error caption, and the focus lands on the area field.
    for (const QString &text : {QStringLiteral("1e9"), QStringLiteral("1,5,3")}) {
        prompt.messages.clear();
        EXPECT_FALSE(run([&] {
            checkedArea(text);
            EXPECT_EQ(form.focusWidget(), edit(form.pages(), "OthodSEdit"));
            form.reject();
        }));
        ASSERT_EQ(prompt.messages.size(), 1);
        EXPECT_EQ(prompt.messages.front().caption, QStringLiteral("Ошибка в числе"));
    }
    for (const QString &text : {QStringLiteral("1.5"), QStringLiteral("1,5")}) {
        // OthodS is reset before each run, so each accepted text has to yield 1.5 by its own
        // parse.
        order.OthodS = 0;
        // A point and a comma are both read as the decimal separator, so "1.5" and "1,5" both give
        // 1.5.
        ASSERT_TRUE(run([&] { checkedArea(text); }));
        EXPECT_DOUBLE_EQ(order.OthodS, 1.5);
    }
}

TEST_F(OrderDialogTest, ListOperationsKeepRowsAndDetailsTogether)
{
    // Sorted by height (300, 600, 900), the rows are "а", "б", "в". Sorted by name, the order is
    // the same, which lets the unchecked row be followed.
    order.Details = {test::plainDetail(900, 100, 1), test::plainDetail(300, 200, 2),
                     test::plainDetail(600, 300, 3)};
    order.Details[0].Name = QStringLiteral("в");
    order.Details[1].Name = QStringLiteral("а");
    order.Details[2].Name = QStringLiteral("б");
    ASSERT_TRUE(run([this] {
        QTreeWidget *list = form.detailList();
        form.sortDetails(TZakazForm::SortKey::Height);
        // After the height sort, row 2 holds the 900x100 detail, whose count is 1. Column 0
        // showing "3" means the rows are renumbered by position.
        EXPECT_EQ(list->topLevelItem(0)->text(3), QStringLiteral("300x200"));
        EXPECT_EQ(list->topLevelItem(2)->text(0), QStringLiteral("3"));
        // The check box is the detail's use at once, and survives the next sort.
        list->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        form.sortDetails(TZakazForm::SortKey::Name);
        EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("а"));
        EXPECT_EQ(list->topLevelItem(0)->checkState(0), Qt::Unchecked);
        // Down moves the detail and its selection.
        list->topLevelItem(0)->setSelected(true);
        // moveDetail(1) moves the selected detail one row down, and the selection moves with it.
        form.moveDetail(1);
        EXPECT_EQ(list->topLevelItem(1)->text(1), QStringLiteral("а"));
        EXPECT_TRUE(list->topLevelItem(1)->isSelected());
        // rotateDetails turns the selected "а" from 300x200 to 200x300.
        form.rotateDetails();
        EXPECT_EQ(list->topLevelItem(1)->text(3), QStringLiteral("200x300"));
        // Delete asks first; "Нет" keeps everything.
        prompt.answers = {Answer::No, Answer::Yes};
        form.deleteDetails();
        EXPECT_EQ(list->topLevelItemCount(), 3);
        list->clearSelection();
        list->topLevelItem(2)->setSelected(true);
        form.deleteDetails();
        EXPECT_EQ(list->topLevelItemCount(), 2);
        form.tryAccept();
    }));
    // "б" and "а" remain in list order. "а" keeps its unused mark and its turned height of 200.
    ASSERT_EQ(order.Details.size(), 2u);
    EXPECT_EQ(order.Details[0].Name, QStringLiteral("б"));
    EXPECT_EQ(order.Details[1].Name, QStringLiteral("а"));
    EXPECT_TRUE(order.Details[1].DontUse);
    EXPECT_EQ(order.Details[1].Height, 200);
    EXPECT_EQ(prompt.questions.front().text, TZakazForm::deleteDetailsQuestion());
}

TEST_F(OrderDialogTest, StripHidesTheLengthAndLeavingItOffersTheDefaultLength)
{
    order.Strip = true;
    order.ListHeight = -1;
    // For a strip, the length is not checked, and the -1 mark stays as it was loaded.
    ASSERT_TRUE(run([this] { form.tryAccept(); }));
    EXPECT_EQ(order.ListHeight, -1); // a strip keeps its mark; its length is not asked
    // The second run reloads the order the first run copied back, which is still a strip with
    // length -1.
    ASSERT_TRUE(run([this] {
        QLineEdit *length = edit(form.pages(), "ListHeightEdit");
        EXPECT_TRUE(length->isHidden());
        // Unchecking CheckBox3 shows the length field and fills it with the ListEdit_Height
        // setting. On OK, that value is stored in place of -1.
        form.findChild<QCheckBox *>(QStringLiteral("CheckBox3"))->setChecked(false);
        EXPECT_FALSE(length->isHidden());
        EXPECT_EQ(length->text(), settings.text(setting::ListEdit_Height));
        form.tryAccept();
    }));
    EXPECT_FALSE(order.Strip);
    EXPECT_EQ(order.ListHeight, settings.intValue(setting::ListEdit_Height));
}

TEST_F(OrderDialogTest, HelpOpensTheTopicOfThePageAndOfTheDetailDialog)
{
    QStringList topics;
    // Each help click emits helpRequested with a topic. The topics are collected in click order,
    // and the dialog is never shown.
    QObject::connect(&form, &HelpTopicDialog::helpRequested,
                     [&](const QString &topic) { topics.append(topic); });
    form.pages()->setCurrentIndex(TZakazForm::PageDetails);
    form.helpButton()->click();
    form.pages()->setCurrentIndex(TZakazForm::PageOrder);
    form.helpButton()->click();
    // The detail dialog has a help button of its own, with its own topic.
    form.detailDialog()->helpButton()->click();
    EXPECT_EQ(topics,
              (QStringList{QStringLiteral("zak_editdtl.htm"), QStringLiteral("zak_editzakaz.htm"),
                           QStringLiteral("win_dtl.htm")}));
}

TEST_F(OrderDialogTest, ContextMenuOffersItemsForOneOrSeveralRows)
{
    order.Details = {test::plainDetail(900, 100, 1), test::plainDetail(300, 200, 2)};
    auto utf8 = [](std::initializer_list<const char *> items) {
        QStringList list;
        for (const char *item : items)
            list.append(QString::fromUtf8(item));
        return list;
    };
    // The queued step reads the popup's actions while the menu is open and adds "-" to the text of
    // each disabled action. The list is returned once the emit call comes back.
    auto menuTexts = [this] {
        QStringList texts;
        QTimer::singleShot(0, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            for (QAction *a : menu->actions())
                if (!a->isSeparator())
                    texts.append(a->text() + (a->isEnabled() ? QString() : QStringLiteral("-")));
            // Several rows: "Учитывать текстуру" marks every selected detail.
            if (texts.contains(QStringLiteral("Учитывать текстуру")))
                menu->actions()[5]->trigger();
            menu->close();
        });
        emit form.detailList()->customContextMenuRequested(QPoint(5, 5));
        return texts;
    };
    ASSERT_TRUE(run([&] {
        // With one row selected, "&Изменить" is enabled, and texture and use each have a single
        // action.
        form.detailList()->topLevelItem(0)->setSelected(true);
        EXPECT_EQ(menuTexts(), utf8({"&Добавить", "&Изменить", "Удалить", "Повернуть", "Текстура",
                                     "Использовать в раскрое", "Сортировать"}));
        // With two rows selected, "&Изменить" is disabled, and texture and use each offer a pair
        // of actions for all selected rows.
        form.detailList()->topLevelItem(1)->setSelected(true);
        const QString before = form.detailList()->topLevelItem(0)->text(5) + u'|' +
                               form.detailList()->topLevelItem(1)->text(5);
        const int edits = form.listEdits()->count();
        EXPECT_EQ(menuTexts(),
                  utf8({"&Добавить", "&Изменить-", "Удалить", "Повернуть", "Учитывать текстуру",
                        "Не учитывать текстуру", "Использовать в раскрое",
                        "Не использовать в раскрое", "Сортировать"}));
        // Column 5 shows the texture of a row. After the triggered action, the second row shows
        // "+".
        EXPECT_EQ(form.detailList()->topLevelItem(1)->text(5), QStringLiteral("+"));
        // The rows' texture is one edit: one undo takes it back from both.
        EXPECT_EQ(form.listEdits()->count(), edits + 1);
        form.listEdits()->undo();
        EXPECT_EQ(form.detailList()->topLevelItem(0)->text(5) + u'|' +
                      form.detailList()->topLevelItem(1)->text(5),
                  before);
        // redo puts the texture back on both rows. CheckBox1 is checked before OK, and with it
        // both details store Texture 1.
        form.listEdits()->redo();
        form.findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->setChecked(true);
        form.tryAccept();
    }));
    EXPECT_EQ(order.Details[0].Texture, 1);
    EXPECT_EQ(order.Details[1].Texture, 1);
}

TEST_F(OrderDialogTest, ExtraSheetsAreAddedChangedAndSheetsOfNoCountDropped)
{
    // A sheet with count 0 is loaded. On OK it is dropped from the order, though the list shows it
    // until then.
    order.DopLists = {{1200, 600, 0, QStringLiteral("Пустой"), QString()}};
    ASSERT_TRUE(run([this] {
        EXPECT_TRUE(form.sheetList()->topLevelItemCount() == 1);
        whenShown<TDopList_Form>([](TDopList_Form *d) {
            edit(d, "ListHeightEdit")->setText(QStringLiteral("1000"));
            edit(d, "ListWidthEdit")->setText(QStringLiteral("500"));
            // The name is padded with spaces; it is trimmed and then cut to twenty characters.
            edit(d, "ListNameEdit")->setText(QStringLiteral("  Остаток двадцать один символ  "));
            edit(d, "ListDopuskEdit")->setText(QStringLiteral("2"));
            d->tryAccept();
        });
        // addSheet blocks in the extra-sheet dialog until the queued step accepts it. The new row
        // is then added after the existing one.
        form.addSheet();
        EXPECT_EQ(form.sheetList()->topLevelItem(1)->text(1), QStringLiteral("1000x500"));
        // The new row is selected: "Изменить" opens it right away.
        QString changed;
        whenShown<TDopList_Form>([&](TDopList_Form *d) {
            changed = edit(d, "ListHeightEdit")->text();
            d->reject();
        });
        // changeSheet opens the selected row, which is the new one, so its dialog shows the length
        // 1000.
        form.changeSheet();
        EXPECT_EQ(changed, QStringLiteral("1000"));
        form.tryAccept();
    }));
    ASSERT_EQ(order.DopLists.size(), 1u);
    // Trace: "Остаток двадцать один символ" is trimmed, and its first twenty characters are
    // "Остаток двадцать оди". The count-0 sheet is gone, leaving this one with count 2.
    EXPECT_EQ(order.DopLists[0].ListName, QStringLiteral("Остаток двадцать оди"));
    EXPECT_EQ(order.DopLists[0].ListNumber, 2);
}

TEST_F(OrderDialogTest, CtrlTabTurnsThePagesFromAnyFieldAndFocusesTheFirstFieldOfThePage)
{
    EXPECT_FALSE(run([this] {
        form.findChild<QWidget *>(QStringLiteral("NameEdit"))->setFocus();
        // Four Ctrl+Tab presses from the name field on the order page end on the details page. The
        // focus moves into that page.
        for (int i = 0; i < 4; ++i)
            press(Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(form.pages()->currentIndex(), int(TZakazForm::PageDetails));
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_TRUE(form.pages()->currentWidget()->isAncestorOf(QApplication::focusWidget()));
        // Ctrl+PageUp and Ctrl+Shift+Backtab each turn one page back.
        press(Qt::Key_PageUp, Qt::ControlModifier);
        EXPECT_EQ(form.pages()->currentIndex(), int(TZakazForm::PageExtraSheets));
        press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(form.pages()->currentIndex(), int(TZakazForm::PageSheets));
        press(Qt::Key_Tab, Qt::ControlModifier);
        press(Qt::Key_Tab, Qt::ControlModifier);
        // From the sheets page, three steps forward pass the extra-sheet and details pages and
        // wrap around to the order page.
        press(Qt::Key_Tab, Qt::ControlModifier); // past the last page to the first
        EXPECT_EQ(form.pages()->currentIndex(), int(TZakazForm::PageOrder));
        form.reject();
    }));
}

TEST_F(OrderDialogTest, EnterOnAListRowOpensThatRowAndOnlyAFieldPressesOk)
{
    // One detail and one extra sheet give each list a row to open with Enter.
    order.Details = {test::plainDetail(900, 100, 1)};
    order.DopLists = {{1200, 600, 1, QStringLiteral("Лист"), QString()}};
    ASSERT_TRUE(run([this] {
        const struct
        {
            TZakazForm::Page page;
            QTreeWidget *list;
            const char *dialog;
        } cases[] = {{TZakazForm::PageDetails, form.detailList(), "DetailForm"},
                     {TZakazForm::PageExtraSheets, form.sheetList(), "DopList_Form"}};
        for (const auto &c : cases) {
            form.pages()->setCurrentIndex(c.page);
            activate(&form);
            // The row is selected and the list focused, so Return goes to the list, not to the
            // default button.
            c.list->topLevelItem(0)->setSelected(true);
            c.list->setFocus();
            QString opened;
            QTimer timer; // stops with this case when no dialog came up
            timer.setSingleShot(true);
            // The timer step records the object name of any modal dialog other than the order
            // dialog, then closes it. opened stays empty when Return opened nothing.
            QObject::connect(&timer, &QTimer::timeout, [&] {
                auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                if (dialog && dialog != &form) {
                    opened = dialog->objectName();
                    dialog->reject();
                }
            });
            timer.start(0);
            // Return blocks in the opened dialog until the timer step rejects it.
            press(Qt::Key_Return);
            EXPECT_EQ(opened, QLatin1String(c.dialog));
            EXPECT_TRUE(form.isVisible()) << c.dialog;
            // If Return closed the order dialog, the step ends here, so the later checks do not
            // touch a closed dialog.
            if (!form.isVisible())
                return;
        }
        // "Изменить" is the default button of the extra-sheet page, OK of the others.
        auto *ok = form.findChild<QPushButton *>(QStringLiteral("BtnOK"));
        auto *change = form.findChild<QPushButton *>(QStringLiteral("BtnEditList"));
        // The extra-sheet page is still current after the loop, and its default button is
        // "Изменить". Turning to the details page makes OK the default.
        EXPECT_TRUE(change->isDefault());
        EXPECT_FALSE(ok->isDefault());
        form.pages()->setCurrentIndex(TZakazForm::PageDetails);
        EXPECT_TRUE(ok->isDefault());
        EXPECT_FALSE(change->isDefault());
        activate(&form);
        edit(form.pages(), "Edit2")->setFocus();
        // Return in a field of the details page presses OK. If OK left the dialog open, it is
        // rejected so that run returns.
        press(Qt::Key_Return);
        if (form.isVisible())
            form.reject();
    }));
}

TEST_F(OrderDialogTest, OneTabLeavesTheDateEitherWay)
{
    EXPECT_FALSE(run([this] {
        const std::pair<Qt::Key, const char *> steps[] = {{Qt::Key_Tab, "NameEdit"},
                                                          {Qt::Key_Backtab, "NumEdit"}};
        // Each key starts from the date field. Tab must reach the name field and Backtab the
        // number field, each in one press.
        for (const auto &[key, next] : steps) {
            form.findChild<QWidget *>(QStringLiteral("DataEdit"))->setFocus();
            press(key);
            ASSERT_NE(QApplication::focusWidget(), nullptr);
            EXPECT_EQ(QApplication::focusWidget()->objectName(), QLatin1String(next));
        }
        form.reject();
    }));
}

TEST_F(OrderDialogTest, FieldsOfTheMaterialPageKeepAUsableWidthWithTheAllowancesShownOrNot)
{
    EXPECT_FALSE(run([this] {
        // At the dialog's minimum size, every field on the material page must still get its usable
        // width.
        form.resize(form.minimumSize());
        form.pages()->setCurrentIndex(TZakazForm::PageMaterial);
        QWidget *page = form.pages()->currentWidget();
        auto *first = form.findChild<QCheckBox *>(QStringLiteral("CBAddB1"));
        auto *second = form.findChild<QCheckBox *>(QStringLiteral("CBAddB2"));
        // All four combinations of the two allowance check boxes are tried, since each one shows
        // or hides fields.
        for (const auto &[one, two] : {std::pair{false, false}, std::pair{true, false},
                                       std::pair{false, true}, std::pair{true, true}}) {
            first->setChecked(one);
            second->setChecked(two);
            // Posted events are delivered and the layout is activated, so widths reflect the new
            // check states before they are measured.
            QApplication::sendPostedEvents();
            page->layout()->activate();
            QList<QWidget *> fields;
            for (QComboBox *box : page->findChildren<QComboBox *>())
                fields.append(box);
            // A line edit inside a combo box is skipped, because the combo box itself is measured.
            for (QLineEdit *line : page->findChildren<QLineEdit *>())
                if (!qobject_cast<QComboBox *>(line->parentWidget()))
                    fields.append(line);
            // Captions and check boxes are not cut either.
            for (QLabel *label : page->findChildren<QLabel *>())
                fields.append(label);
            for (QCheckBox *box : page->findChildren<QCheckBox *>())
                fields.append(box);
            for (QWidget *field : fields) {
                if (!field->isVisibleTo(page))
                    continue;
                // The usable width is the size hint, capped by the maximum width. A field limited
                // below its hint needs only its maximum.
                const int usable = std::min(field->sizeHint().width(), field->maximumWidth());
                EXPECT_GE(field->width(), usable)
                    << field->objectName().toStdString() << " allowances " << one << two;
            }
            if (one && two)
                shoot(&form, QStringLiteral("material-allowances"));
        }
        form.reject();
    }));
}

TEST_F(OrderEntryShell, AfterTheMergeQuestionTheMainWindowIsActiveAndCtrlSSavesTheMergedOrder)
{
    activate(window);
    int asked = 0;
    whenShown<TZakazForm>([&asked](TZakazForm *form) {
        // Two details of 700x500 with counts 2 and 1 give exactly one merge question.
        for (const char *count : {"2", "1"})
            typeDetail(*form, QStringLiteral("Бок"), QStringLiteral("700"), QStringLiteral("500"),
                       QLatin1String(count));
        // "Да" has the focus in the merge question: Enter answers it.
        std::function<void()> yes = [&asked, &yes] {
            if (auto *box = qobject_cast<TFormMessageBox *>(QApplication::activeModalWidget())) {
                activate(box);
                ++asked;
                press(Qt::Key_Return);
            } else if (qobject_cast<TZakazForm *>(QApplication::activeModalWidget())) {
                QTimer::singleShot(10, yes);
            }
        };
        QTimer::singleShot(0, yes);
        pressOkFromAField(*form);
    });
    // Ctrl+E opens the order dialog, and the call returns after OK and the merge have closed it.
    QTest::keyClick(window, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(asked, 1);
    // The keys go to the main window again: Ctrl+S stores the merged order.
    QTest::qWaitFor([this] { return QApplication::activeWindow() == window; }, 1000);
    EXPECT_EQ(QApplication::activeWindow(), window);
    // Ctrl+S goes to the focus widget when there is one, otherwise to the window, so that the
    // short-cut is seen.
    QWidget *keys = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    QTest::keyClick(keys, Qt::Key_S, Qt::ControlModifier);
    const TZakaz &order = window->session().order();
    // Saving clears the modified mark. The stored order, loaded again by its number, holds one
    // detail with count 2 + 1 = 3.
    EXPECT_FALSE(order.Modified);
    TZakaz stored;
    ASSERT_TRUE(window->session().storage().Load(stored, order.ZakazNo).ok());
    ASSERT_EQ(stored.Details.size(), 1u);
    EXPECT_EQ(stored.Details[0].Number, 3);
}

TEST_F(OrderDialogTest, BandsColumnAndCtrlZCtrlYUndoAndRedoTheListEdits)
{
    order.Details = {test::plainDetail(900, 100, 1), test::plainDetail(300, 200, 2)};
    order.Details[0].BTop = true;
    order.Details[0].BLeft2 = true;
    ASSERT_TRUE(run([this] {
        QTreeWidget *list = form.detailList();
        form.pages()->setCurrentIndex(TZakazForm::PageDetails);
        // A row is shown as its size (column 3) and its bands column (column 6), which lists the
        // sides of each band number.
        auto row = [list](int r) {
            return list->topLevelItem(r)->text(3) + u'|' + list->topLevelItem(r)->text(6);
        };
        // Band 1 on the top and band 2 on the left appear in column 6. The second detail has no
        // bands, so its column 6 is empty.
        EXPECT_EQ(row(0), QStringLiteral("900x100|1: В  2: Л"));
        EXPECT_EQ(row(1), QStringLiteral("300x200|"));
        // A four-digit row number fits beside the check box (two digits were cut to "…").
        EXPECT_GE(list->header()->sectionSize(0),
                  list->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                      list->fontMetrics().horizontalAdvance(QStringLiteral("1000")));
        list->topLevelItem(0)->setSelected(true);
        list->setFocus();
        // rotateDetails turns the first detail to 100x900 and moves its bands one side on, as
        // rotate does.
        form.rotateDetails();
        EXPECT_EQ(row(0), QStringLiteral("100x900|1: П  2: В"));
        // Deleting the selected, turned detail with a yes answer leaves only 300x200. Unchecking
        // that row is the third edit.
        prompt.answers = {Answer::Yes};
        form.deleteDetails();
        list->topLevelItem(0)->setCheckState(0, Qt::Unchecked); // the use is an edit too
        // Each key takes one step back or forward, the rows with it.
        const struct
        {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            int rows;
            QString first;
        } steps[] = {
            {Qt::Key_Z, Qt::ControlModifier, 1, QStringLiteral("300x200|")},
            {Qt::Key_Z, Qt::ControlModifier, 2, QStringLiteral("100x900|1: П  2: В")},
            {Qt::Key_Z, Qt::ControlModifier, 2, QStringLiteral("900x100|1: В  2: Л")},
            {Qt::Key_Z, Qt::ControlModifier, 2, QStringLiteral("900x100|1: В  2: Л")},
            {Qt::Key_Y, Qt::ControlModifier, 2, QStringLiteral("100x900|1: П  2: В")},
            {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, 1, QStringLiteral("300x200|")},
        };
        // Trace: the first Ctrl+Z undoes the uncheck, the second brings back the deleted row, and
        // the third undoes the turn. The fourth has nothing left to undo. Ctrl+Y redoes the turn,
        // and Ctrl+Shift+Z redoes the delete.
        for (const auto &s : steps) {
            press(s.key, s.modifiers);
            ASSERT_EQ(list->topLevelItemCount(), s.rows) << s.first.toStdString();
            EXPECT_EQ(row(0), s.first);
            // The order's details follow the list at each step, not just the rows shown.
            EXPECT_EQ(form.details().size(), std::size_t(s.rows));
        }
        // The uncheck has not been redone yet, so the row is still checked. The Ctrl+Y after this
        // brings the uncheck back.
        EXPECT_EQ(list->topLevelItem(0)->checkState(0), Qt::Checked);
        press(Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(list->topLevelItem(0)->checkState(0), Qt::Unchecked);
        // An added extra sheet goes with Ctrl+Z on its page.
        form.pages()->setCurrentIndex(TZakazForm::PageExtraSheets);
        whenShown<TDopList_Form>([](TDopList_Form *d) {
            edit(d, "ListHeightEdit")->setText(QStringLiteral("1000"));
            edit(d, "ListWidthEdit")->setText(QStringLiteral("500"));
            edit(d, "ListDopuskEdit")->setText(QStringLiteral("1"));
            d->tryAccept();
        });
        // Adding a sheet is an edit too. Ctrl+Z with the sheet list focused removes both the row
        // and the sheet.
        form.addSheet();
        EXPECT_EQ(form.sheetList()->topLevelItemCount(), 1);
        activate(&form);
        form.sheetList()->setFocus();
        press(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(form.sheetList()->topLevelItemCount(), 0);
        EXPECT_TRUE(form.sheets().empty());
        form.tryAccept();
    }));
    // The order ends with the one unused 300x200 detail and no extra sheet.
    ASSERT_EQ(order.Details.size(), 1u);
    EXPECT_TRUE(order.Details[0].DontUse);
    EXPECT_TRUE(order.DopLists.empty());
}

TEST_F(OrderDialogTest, CtrlVAddsThePreviewedRowsAsOneEditToUndo)
{
    order.Details = {test::plainDetail(900, 100, 1)};
    // The clipboard holds two tab-separated lines of name, length, width and count. The second
    // line's length "x" is not a number.
    QApplication::clipboard()->setText(QStringLiteral("Бок\t720\t560\t2\nПолка\tx\t540\t1\n"));
    ASSERT_TRUE(run([this] {
        form.pages()->setCurrentIndex(TZakazForm::PageDetails);
        form.detailList()->setFocus();
        QStringList unread;
        int previewRows = -1;
        // The paste preview is modal. It lists the readable lines as rows and the unread ones as
        // text, and Return accepts it.
        whenShown<QDialog>([&](QDialog *preview) {
            EXPECT_EQ(preview->windowTitle(), TZakazForm::pasteCaption());
            previewRows = preview->findChild<QTreeWidget *>()->topLevelItemCount();
            unread = preview->findChild<QPlainTextEdit *>()->toPlainText().split(u'\n');
            shoot(preview, QStringLiteral("paste-preview"));
            press(Qt::Key_Return);
        });
        // Ctrl+V on the focused details list opens the preview and returns after it is closed.
        press(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(previewRows, 1);
        EXPECT_EQ(unread.size(), 1);
        EXPECT_TRUE(unread.value(0).startsWith(QStringLiteral("Строка 2:")));
        ASSERT_EQ(form.detailList()->topLevelItemCount(), 2);
        // Pasted rows are added after the existing detail.
        EXPECT_EQ(form.detailList()->topLevelItem(1)->text(1), QStringLiteral("Бок"));
        activate(&form);
        form.detailList()->setFocus();
        // The pasted rows form one edit, so one Ctrl+Z removes them and one Ctrl+Y brings them
        // back.
        press(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(form.detailList()->topLevelItemCount(), 1);
        press(Qt::Key_Y, Qt::ControlModifier);
        form.tryAccept();
    }));
    ASSERT_EQ(order.Details.size(), 2u);
    // From the first clipboard line, length 720 becomes Height and count 2 becomes Number.
    EXPECT_EQ(order.Details[1].Height, 720);
    EXPECT_EQ(order.Details[1].Number, 2);
}

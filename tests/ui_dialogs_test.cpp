// The dialogs of the desktop program, each driven alone: the cutting method with its stored
// options, the map print dialog and printing, the order list, the progress window.
#include "core/database.h"
#include "core/messages.h"
#include "core/offcutstorage.h"
#include "core/orderjson.h"
#include "core/orderstorage.h"
#include "core/sqlsupport.h"
#include "maps/mapcanvas.h"
#include "settings/inifile.h"
#include "settings/settingsstore.h"
#include "testsupport.h"
#include "ui/mapprinting.h"
#include "ui/methoddialog.h"
#include "ui/orderlistdialog.h"
#include "ui/ordersession.h"
#include "ui/printdialog.h"
#include "ui/progresswindow.h"
#include "widgettesting.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImageReader>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vedolan;
using test::ScriptedPrompt;
using test::shoot;
using test::texts;

namespace {

// Looks up a descendant widget by its object name. A missing widget is recorded as a non-fatal
// failure that names it, and the pointer is still returned, so the caller then gets nullptr.
// Because the template argument is checked through findChild, a widget of the wrong class counts
// as missing too.
template <typename W> W *child(QWidget &window, const char *name)
{
    W *w = window.findChild<W *>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Cutting method

struct MethodDialog : ::testing::Test
{
    // The fixture is built anew for each test, so each test starts with an empty store and a
    // prompt with no answers or records. No stored options pass from one test to the next.
    IniFile store;
    ScriptedPrompt prompt;
};

// Each case is typed into Edit1 before OK is pressed. Accepted texts become a fraction of one
// hundred, with surrounding spaces trimmed and either a comma or a point as the separator: " 12,5
// " gives 0.125 and "150" gives 1.5. A text that parses to zero brings only the zero message. An
// unparsable one ("", ",", "nan") brings the bad-parameter message and then the zero message, in
// that order.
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
    // A new dialog per case, so a case that was refused cannot leave its focus, tab or result
    // behind for the next case.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        TForm_Method dialog(store, prompt);
        dialog.show();
        auto *edit = child<QLineEdit>(dialog, "Edit1");
        // Moves away from the first tab, which holds Edit1, before OK is pressed, so a refusal can
        // be seen sending the user back to tab 0 with the field focused.
        child<QTabWidget>(dialog, "PageControl1")->setCurrentIndex(1);
        edit->setText(QString::fromUtf8(c.text));
        // Only this case's messages are compared; the shared prompt still holds the messages of
        // the cases before.
        prompt.messages.clear();
        QTest::mouseClick(child<QPushButton>(dialog, "BtnOK"), Qt::LeftButton);
        EXPECT_EQ(texts(prompt.messages), c.messages);
        for (const auto &m : prompt.messages)
            EXPECT_EQ(m.caption, dlgmsg::inputErrorCaption());
        // An accepted text closes the dialog. A refused one keeps it open, so visibility and
        // result must agree with each other.
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
        EXPECT_EQ(dialog.isVisible(), !c.accepted);
        if (c.accepted) {
            EXPECT_DOUBLE_EQ(dialog.options().fillMin(), c.fillMin);
        } else {
            EXPECT_EQ(dialog.focusWidget(), edit);
            EXPECT_EQ(child<QTabWidget>(dialog, "PageControl1")->currentIndex(), 0);
        }
    }
    // CBDefault is never checked in any case, so nothing may be written to the dialog's section,
    // whatever the outcome.
    EXPECT_TRUE(store.keys(TForm_Method::section()).isEmpty())
        << "nothing stored without CBDefault";
}

// With an empty store, the first items of both combo boxes and the fill text "95" are shown. After
// OK every option equals a default-constructed CuttingOptions, except RG_Show, which reads -1.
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
    // d holds the defaults that the dialog's result is compared against.
    const CuttingOptions o = dialog.options();
    const CuttingOptions d;
    EXPECT_EQ(o.RG_Show, -1);
    EXPECT_EQ(o.fillMin(), d.fillMin());
    // The fields are packed into tuples so that one failure shows every value side by side,
    // instead of a separate check for each field.
    EXPECT_EQ(std::tuple(o.CheckBox1, o.CheckBox2, o.RadioButton1, o.RadioButton2, o.CBAddFirst,
                         o.CBUseOthodBase, o.CheckBox5, o.CheckBox4, o.CheckBox6, o.CheckBox3,
                         o.CheckBox7, o.CBOptimize, o.EOptimizeTime),
              std::tuple(d.CheckBox1, d.CheckBox2, d.RadioButton1, d.RadioButton2, d.CBAddFirst,
                         d.CBUseOthodBase, d.CheckBox5, d.CheckBox4, d.CheckBox6, d.CheckBox3,
                         d.CheckBox7, d.CBOptimize, d.EOptimizeTime));
}

TEST_F(MethodDialog, DefaultsAreStoredOnlyWithCBDefault)
{
    // Gives each control a value that differs from the default and confirms the dialog. An ASSERT
    // inside the lambda ends only the lambda, not the test, so the checks after each call still
    // run.
    auto change = [](TForm_Method &dialog, bool asDefault) {
        dialog.show();
        child<QCheckBox>(dialog, "CheckBox1")->setChecked(true);
        child<QCheckBox>(dialog, "CheckBox7")->setChecked(false);
        child<QRadioButton>(dialog, "RadioButton2")->setChecked(true);
        child<QComboBox>(dialog, "CBox_Size")->setCurrentIndex(1);
        child<QComboBox>(dialog, "CBox_DtlList")->setCurrentIndex(1);
        child<RadioGroup>(dialog, "RG_Show")->setItemIndex(2);
        child<QLineEdit>(dialog, "Edit1")->setText(QStringLiteral("90"));
        child<QCheckBox>(dialog, "CBOptimize")->setChecked(true);
        child<QLineEdit>(dialog, "EOptimizeTime")->setText(QStringLiteral("25"));
        child<QCheckBox>(dialog, "CBDefault")->setChecked(asDefault);
        QTest::mouseClick(child<QPushButton>(dialog, "BtnOK"), Qt::LeftButton);
        // The rest of the lambda reads options, which only has meaning once the dialog has been
        // accepted.
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        const CuttingOptions o = dialog.options();
        EXPECT_TRUE(o.CheckBox1);
        EXPECT_FALSE(o.CheckBox7);
        EXPECT_TRUE(o.mergeOnEither());
        EXPECT_EQ(std::tuple(o.CBox_Size, o.CBox_DtlList, o.RG_Show), std::tuple(1, 1, 2));
        EXPECT_DOUBLE_EQ(o.fillMin(), 0.9);
        EXPECT_EQ(std::pair(o.CBOptimize, o.EOptimizeTime), std::pair(true, 25));
    };

    {
        // Without CBDefault the choice is used for one calculation only. When the dialog is shown
        // again the check box is back at its default and the store section stays empty, but the
        // map look (CBox_Size) is still at the last confirmed choice.
        TForm_Method once(store, prompt);
        change(once, false); // used for this calculation only
        once.show();
        EXPECT_FALSE(child<QCheckBox>(once, "CheckBox1")->isChecked());
        EXPECT_TRUE(store.keys(TForm_Method::section()).isEmpty());
        // The map's look confirmed last comes back; the command line still reads the defaults.
        EXPECT_EQ(child<QComboBox>(once, "CBox_Size")->currentIndex(), 1);
        EXPECT_EQ(CuttingOptions::fromStore(store), CuttingOptions{});
        // Closes the scoped dialog before its destruction, so that it does not stay open into the
        // stored-defaults part below.
        once.reject();
    }

    // This time CBDefault is checked, which writes every option, including CBDefault itself.
    TForm_Method first(store, prompt);
    change(first, true);
    // The keys are sorted so that the comparison does not depend on the order in which the dialog
    // writes them.
    QStringList keys = store.keys(TForm_Method::section());
    keys.sort();
    EXPECT_EQ(keys.join(QLatin1Char(' ')),
              QStringLiteral(
                  "CBAddFirst_Checked CBDefault_Checked CBOptimize_Checked CBUseOthodBase_Checked "
                  "CBox_DtlList_Tag CBox_Size_Tag CheckBox1_Checked CheckBox2_Checked "
                  "CheckBox3_Checked CheckBox4_Checked CheckBox5_Checked CheckBox6_Checked "
                  "CheckBox7_Checked EOptimizeTime_Text Edit1_Text RG_Show_ItemIndex "
                  "RadioButton1_Checked RadioButton2_Checked"));
    // Combo boxes are stored by their index under a "_Tag" key, and check boxes as the text "True"
    // under a "_Checked" key.
    EXPECT_EQ(store.read(TForm_Method::section(), QStringLiteral("CBox_Size_Tag")),
              QStringLiteral("1"));
    EXPECT_EQ(store.read(TForm_Method::section(), QStringLiteral("CheckBox1_Checked")),
              QStringLiteral("True"));
    // The command line reads the same options from the store.
    EXPECT_EQ(CuttingOptions::fromStore(store), first.options());

    // Another dialog (the next start of the program) shows what was stored; edits dropped by
    // Отказ come back as stored.
    TForm_Method next(store, prompt);
    // The new dialog reads the stored values. The edits made next are then thrown away by Cancel,
    // and every control should show the stored value again.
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

// The cut numbers are off and the order strip by strip until the user picks them; stored as
// defaults they come back in the next dialog.
TEST_F(MethodDialog, TheCutNumbersAndTheCutOrderAreReachedAndStored)
{
    // A fresh dialog over an empty store: the cut numbers are off and the cut order is at its
    // first item until the user picks otherwise.
    TForm_Method dialog(store, prompt);
    dialog.show();
    auto *numbers = child<QCheckBox>(dialog, "CBCutNumbers");
    auto *order = child<QComboBox>(dialog, "CBox_CutOrder");
    EXPECT_FALSE(numbers->isChecked());
    EXPECT_EQ(order->currentIndex(), 0);
    EXPECT_EQ(numbers->accessibleName(), QStringLiteral("Номера резов на картах"));
    EXPECT_EQ(order->accessibleName(), QStringLiteral("Порядок резов"));
    // The box's mnemonic is its own on the dialog.
    const QKeySequence alt = QKeySequence::mnemonic(numbers->text());
    EXPECT_FALSE(alt.isEmpty());
    int sharing = 0;
    for (const QAbstractButton *b : dialog.findChildren<QAbstractButton *>())
        sharing += QKeySequence::mnemonic(b->text()) == alt;
    for (const QLabel *l : dialog.findChildren<QLabel *>())
        sharing += QKeySequence::mnemonic(l->text()) == alt;
    EXPECT_EQ(sharing, 1);
    // Choosing the second cut-order item corresponds to CutOrder::StageByStage, as the check after
    // OK shows.
    numbers->setChecked(true);
    order->setCurrentIndex(1);
    child<QCheckBox>(dialog, "CBDefault")->setChecked(true);
    QTest::mouseClick(child<QPushButton>(dialog, "BtnOK"), Qt::LeftButton);
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.options().cutNumbers());
    EXPECT_EQ(dialog.options().cutOrder(), CutOrder::StageByStage);
    EXPECT_EQ(CuttingOptions::fromStore(store), dialog.options());

    // A second dialog over the same store must bring back both stored choices.
    TForm_Method next(store, prompt);
    next.show();
    EXPECT_TRUE(child<QCheckBox>(next, "CBCutNumbers")->isChecked());
    EXPECT_EQ(child<QComboBox>(next, "CBox_CutOrder")->currentIndex(), 1);
}

// The map look (size, font list, labels) confirmed last is kept apart from the stored defaults. It
// wins over those defaults in the dialog, but CuttingOptions::fromStore still returns the
// defaults.
TEST_F(MethodDialog, TheMapChoiceConfirmedLastIsTheNextDefault)
{
    // Reads the three map controls as one tuple, in the order size, font list, labels.
    const auto shown = [](TForm_Method &dialog) {
        return std::tuple(child<QComboBox>(dialog, "CBox_Size")->currentIndex(),
                          child<QComboBox>(dialog, "CBox_DtlList")->currentIndex(),
                          child<RadioGroup>(dialog, "RG_Show")->itemIndex());
    };
    // Sets the three map controls. The parameter names describe the controls only as far as this
    // test needs.
    const auto choose = [](TForm_Method &dialog, int size, int font, int labels) {
        child<QComboBox>(dialog, "CBox_Size")->setCurrentIndex(size);
        child<QComboBox>(dialog, "CBox_DtlList")->setCurrentIndex(font);
        child<RadioGroup>(dialog, "RG_Show")->setItemIndex(labels);
    };
    {
        TForm_Method dialog(store, prompt);
        dialog.show();
        choose(dialog, 1, 0, 3);
        // Return presses the default button, which accepts the dialog.
        QTest::keyClick(&dialog, Qt::Key_Return);
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        // Отказ keeps what was confirmed last, not the edits.
        dialog.show();
        EXPECT_EQ(shown(dialog), std::tuple(1, 0, 3));
        choose(dialog, 0, 1, 1);
        // Escape rejects, so the edits just made should give way to the choice confirmed before,
        // (1, 0, 3).
        QTest::keyClick(&dialog, Qt::Key_Escape);
        dialog.show();
        EXPECT_EQ(shown(dialog), std::tuple(1, 0, 3));
        dialog.reject();
    }
    // The next start of the program; the stored defaults give way to the last choice.
    CuttingOptions defaults;
    defaults.CBox_DtlList = 1;
    defaults.RG_Show = 0;
    defaults.toStore(store);
    TForm_Method next(store, prompt);
    next.show();
    EXPECT_EQ(shown(next), std::tuple(1, 0, 3));
    EXPECT_EQ(CuttingOptions::fromStore(store), defaults);
    next.reject();

    // An index that names no item leaves the stored option.
    for (const char *bad : {"2", "-1", "x"}) {
        store.write(TForm_Method::lastChoiceSection(), QStringLiteral("CBox_Size"),
                    QLatin1String(bad));
        next.show();
        EXPECT_EQ(child<QComboBox>(next, "CBox_Size")->currentIndex(), 0) << bad;
        next.reject();
    }
}

// ---------------------------------------------------------------------------------------------
// Map printing

namespace {

// Map pages of one colour each, captioned as the main window captions them.
std::vector<MapCanvas> mapPages(int patterns, int width, int summaries)
{
    // One page per pattern. Pages 900 wide are 900 by 650, and any other width gives width by 900;
    // width 1300, for example, gives 1300 by 900. The hue 60·i gives each page its own colour.
    // Summary pages are always 900 by 1300.
    std::vector<MapCanvas> pages;
    for (int i = 1; i <= patterns; ++i) {
        pages.emplace_back(width, width == 900 ? 650 : 900, QStringLiteral("Лист %1").arg(i));
        pages.back().fillRect(0, 0, pages.back().width(), pages.back().height(),
                              QColor::fromHsv(60 * i, 255, 255));
        pages.back().setFont(MapFace::Serif, 120, true);
        pages.back().text(100, 100, pages.back().caption());
    }
    for (int i = 1; i <= summaries; ++i) {
        // The first summary is captioned "Итог" and later ones "Итог 2", "Итог 3", and so on.
        pages.emplace_back(900, 1300,
                           i == 1 ? QStringLiteral("Итог") : QStringLiteral("Итог %1").arg(i));
        pages.back().setKind(MapKind::Summary);
        pages.back().setFont(MapFace::Serif, 120, true);
        pages.back().text(100, 100, pages.back().caption());
    }
    return pages;
}

// The page captions, in page order, as setPages expects them.
QStringList captions(const std::vector<MapCanvas> &pages)
{
    QStringList list;
    for (const MapCanvas &page : pages)
        list.append(page.caption());
    return list;
}

} // namespace

// A print dialog with no system printers, so its only entry is the PDF file. The file chooser
// records the path the dialog proposes and answers with maps.pdf in a temporary folder that is
// removed after the test.
struct PrintDialog : ::testing::Test
{
    QTemporaryDir folder;
    TFormPrinter dialog;
    QString proposed;

    PrintDialog()
    {
        // The empty printer list keeps the tests independent of the printers installed on the
        // machine.
        dialog.setPrinterSource([] { return QStringList(); });
        dialog.setFileChooser([this](QWidget *, const QString &path) {
            proposed = path;
            return folder.filePath(QStringLiteral("maps.pdf"));
        });
        // Order number and name; the proposed file name is made from these.
        dialog.setOrder(QStringLiteral("12"), QStringLiteral("Кухня 1/2"));
    }

    // Opens the dialog on the pages, presses OK and prints what is checked.
    MapPrintResult print(const std::vector<MapCanvas> &pages, int only = -1)
    {
        // only names the single page that starts checked; -1 checks every page, as the sheet
        // counts in the tests below show.
        dialog.setPages(captions(pages), only);
        dialog.show();
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("BitBtn1")),
                          Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // Turns the checked indices back into the pages they name, in the order the dialog gives
        // them.
        std::vector<const MapCanvas *> checked;
        for (int i : dialog.checkedPages())
            checked.push_back(&pages[std::size_t(i)]);
        // printMaps is called with these options, and the tests below find each sheet also written
        // as a numbered bitmap in the same folder.
        const MapPrintResult result = printMaps(dialog.printer(), checked, {true, folder.path()});
        // When VEDOLAN_SHOTS names a folder, the PDF is copied there under the test's name for
        // viewing. The old copy is removed first because QFile::copy does not overwrite an
        // existing file.
        const QString shots = qEnvironmentVariable("VEDOLAN_SHOTS");
        if (!shots.isEmpty()) {
            const QString name =
                QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
            QFile::remove(shots + QLatin1Char('/') + name + QStringLiteral(".pdf"));
            QFile::copy(folder.filePath(QStringLiteral("maps.pdf")),
                        shots + QLatin1Char('/') + name + QStringLiteral(".pdf"));
        }
        return result;
    }
};

// Three small maps go two to a sheet, which makes 2 pattern sheets (2 + 1 maps), and the summary
// gets a sheet of its own: 3 sheets, all portrait. The slash in "Кухня 1/2" becomes a space in the
// proposed file name.
TEST_F(PrintDialog, SmallMapsTwoToASheetThenTheSummaryToAPdfFile)
{
    const std::vector<MapCanvas> pages = mapPages(3, 900, 1);
    const MapPrintResult printed = print(pages);
    shoot(dialog, "print");
    EXPECT_TRUE(printed.ok()) << printed.error.toStdString();
    EXPECT_EQ(std::pair(printed.patternSheets, printed.summarySheets), std::pair(2, 1));
    EXPECT_EQ(child<QComboBox>(dialog, "ComboBox1")->currentText(), TFormPrinter::pdfEntry());
    EXPECT_EQ(proposed, QDir::home().filePath(QStringLiteral("12 Кухня 1 2.pdf")));
    EXPECT_EQ(test::pdfLandscapeSheets(folder.filePath(QStringLiteral("maps.pdf"))),
              QList<bool>({false, false, false}));
    // Started with "test": each sheet also as a bitmap named by the sheet counter.
    for (const char *name : {"1.bmp", "2.bmp", "3.bmp"})
        EXPECT_EQ(QImageReader(folder.filePath(QLatin1String(name))).size(), QSize(900, 1300))
            << name;
    // There are exactly three sheets, so no fourth bitmap may exist.
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("4.bmp"))));
    // The sheets are drawn, not pictured: the captions are text, and no picture is placed.
    const QString pdf = folder.filePath(QStringLiteral("maps.pdf"));
    const auto text = test::toolOutput(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    const auto images =
        test::toolOutput(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    // The text checks need pdftotext and pdfimages; without them the test stops here, after the
    // checks above have already passed.
    if (!text || !images)
        GTEST_SKIP() << "poppler-utils are missing";
    for (const QString &caption : captions(pages))
        EXPECT_TRUE(text->contains(caption)) << caption.toStdString();
    // pdfimages -list prints two heading lines and then one line per image. A single newline once
    // trimmed means the headings alone, so no image was placed.
    EXPECT_EQ(images->trimmed().count(QLatin1Char('\n')), 1) << images->toStdString();
}

// The map sheet carries the fill key with "Деловой остаток", and the cut list printed after it
// does not.
TEST_F(PrintDialog, TheKeyToTheFillsIsUnderMapsButNotUnderACutList)
{
    std::vector<MapCanvas> pages = mapPages(1, 900, 0);
    pages.emplace_back(900, 1300, QStringLiteral("Резы 1"));
    pages.back().setKind(MapKind::CutList);
    ASSERT_TRUE(print(pages).ok());
    const QString pdf = folder.filePath(QStringLiteral("maps.pdf"));
    // pdftotext with -f and -l set to the same number extracts the text of that one sheet only.
    auto sheetText = [&](int sheet) {
        const QString n = QString::number(sheet);
        return test::toolOutput(
            QStringLiteral("pdftotext"),
            {QStringLiteral("-f"), n, QStringLiteral("-l"), n, pdf, QStringLiteral("-")});
    };
    const auto map = sheetText(1);
    const auto list = sheetText(2);
    if (!map || !list)
        GTEST_SKIP() << "poppler-utils are missing";
    EXPECT_TRUE(map->contains(QStringLiteral("Деловой остаток"))) << map->toStdString();
    EXPECT_FALSE(list->contains(QStringLiteral("Деловой остаток"))) << list->toStdString();
}

// Maps 1300 wide are laid out one to a landscape sheet, while the two summaries stay portrait. The
// bitmap of sheet 2 is therefore 1300 by 900.
TEST_F(PrintDialog, LargeMapsOnLandscapeSheetsTheSummaryInPortrait)
{
    const std::vector<MapCanvas> pages = mapPages(2, 1300, 2);
    const MapPrintResult printed = print(pages);
    EXPECT_EQ(std::pair(printed.patternSheets, printed.summarySheets), std::pair(2, 2));
    EXPECT_EQ(test::pdfLandscapeSheets(folder.filePath(QStringLiteral("maps.pdf"))),
              QList<bool>({true, true, false, false}));
    EXPECT_EQ(QImageReader(folder.filePath(QStringLiteral("2.bmp"))).size(), QSize(1300, 900));
}

// The page index 2 is "Лист 3", which is the only page checked, so a single pattern sheet is
// printed and no summary.
TEST_F(PrintDialog, PrintOnePageAndNothingWhenTheFileIsRefused)
{
    const std::vector<MapCanvas> pages = mapPages(3, 900, 1);
    const MapPrintResult printed = print(pages, 2); // "Печатать лист" on "Лист 3"
    EXPECT_EQ(dialog.checkedPages(), QList<int>{2});
    EXPECT_EQ(std::pair(printed.patternSheets, printed.summarySheets), std::pair(1, 0));
    EXPECT_EQ(test::pdfLandscapeSheets(folder.filePath(QStringLiteral("maps.pdf"))).size(), 1);

    // A file chooser that returns an empty path stands for the user refusing the file.
    dialog.setFileChooser([](QWidget *, const QString &) { return QString(); });
    // The result is reset because the print above left it Accepted; otherwise staying Rejected
    // could not be told apart from never being set.
    dialog.setResult(QDialog::Rejected);
    dialog.show();
    QTest::mouseClick(child<QPushButton>(dialog, "BitBtn1"), Qt::LeftButton);
    // Refusing the file keeps the dialog open and leaves it without a result.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// A printer queue that is itself named "PDF" is listed as an ordinary printer, before the file
// entry "Файл PDF".
TEST_F(PrintDialog, AQueueCalledPdfIsAPrinterBesideTheFileEntry)
{
    dialog.setPrinterSource([] {
        return QStringList{QStringLiteral("PDF"), QStringLiteral("HP")};
    });
    dialog.setPages({QStringLiteral("Лист 1")});
    dialog.show();
    QComboBox *printers = child<QComboBox>(dialog, "ComboBox1");
    QStringList entries;
    for (int i = 0; i < printers->count(); ++i)
        entries << printers->itemText(i);
    EXPECT_EQ(entries, QStringList({QStringLiteral("PDF"), QStringLiteral("HP"),
                                    QStringLiteral("Файл PDF")}));
    // The queue is chosen by its name, the file entry names none; the file is chosen at first.
    EXPECT_EQ(printers->itemData(0).toString(), QStringLiteral("PDF"));
    EXPECT_EQ(printers->itemData(2).toString(), QString());
    EXPECT_EQ(printers->currentText(), TFormPrinter::pdfEntry());
    EXPECT_EQ(dialog.printer().outputFormat(), QPrinter::PdfFormat);
}

// Pages 0 to 2 are maps and pages 3 and 4 are summaries, with only summary 3 checked at the start.
// Odd and Even count the maps from one (Odd gives indices 0 and 2) and leave the summary boxes
// alone. NoTotals clears the summaries, and Totals checks both of them while keeping map 1.
TEST_F(PrintDialog, MarkingButtons)
{
    dialog.setPages({QStringLiteral("Лист 1"), QStringLiteral("Лист 2"), QStringLiteral("Лист 3"),
                     QStringLiteral("Итог"), QStringLiteral("Итог 2")},
                    3);
    // Each step starts from the state the step before left, so the order of the steps matters.
    const QList<std::pair<const char *, QList<int>>> steps = {
        {"BtnOdd", {0, 2, 3}}, // the summary boxes stay as they were
        {"BtnNoTotals", {0, 2}},     {"BtnEven", {1}}, {"BtnTotals", {1, 3, 4}}, {"BtnNone", {}},
        {"BtnAll", {0, 1, 2, 3, 4}},
    };
    for (const auto &[name, checked] : steps) {
        QTest::mouseClick(child<QPushButton>(dialog, name), Qt::LeftButton);
        EXPECT_EQ(dialog.checkedPages(), checked) << name;
    }
}

// The cutting lists go with the maps only once chosen, and every new print starts without them.
TEST_F(PrintDialog, TheCutListsAreChosenForOnePrintOnly)
{
    // The cut-list choice carries the same accessible name as the cut order in the method dialog.
    QComboBox *lists = child<QComboBox>(dialog, "CBox_CutLists");
    EXPECT_EQ(lists->accessibleName(), QStringLiteral("Порядок резов"));
    dialog.setPages({QStringLiteral("Лист 1"), QStringLiteral("Итог")});
    EXPECT_EQ(dialog.cutListPrinting(), CutListPrinting::None);
    // Each printing choice shows up through cutListPrinting, and each new setPages call puts it
    // back to None.
    for (const CutListPrinting chosen :
         {CutListPrinting::AfterEachMap, CutListPrinting::ListsOnly}) {
        // The combo index maps straight onto the enum value.
        lists->setCurrentIndex(int(chosen));
        EXPECT_EQ(dialog.cutListPrinting(), chosen);
        dialog.setPages({QStringLiteral("Лист 1"), QStringLiteral("Итог")});
        EXPECT_EQ(dialog.cutListPrinting(), CutListPrinting::None);
    }
}

// ---------------------------------------------------------------------------------------------
// Progress window

TEST(ProgressWindow, FollowsTheRunAndClosesCompleteAtTheEnd)
{
    // A run of 40 details. Before start the counter reads "0 из ..".
    ScriptedPrompt prompt;
    TRasProcessForm window(prompt);
    EXPECT_EQ(child<QLabel>(window, "DetailDoneLabel")->text(), QStringLiteral("0 из .."));
    window.start(40);
    window.show();
    // List 3, detail 12 of 40 on Gauge1, and pass 2 of 5 on Gauge2.
    window.showProgress(3, 12, 40, 2, 5);
    shoot(window, "progress");
    EXPECT_EQ(child<QLabel>(window, "ListNoLabel")->text(), QStringLiteral("3"));
    EXPECT_EQ(child<QLabel>(window, "DetailDoneLabel")->text(), QStringLiteral("12 из 40"));
    EXPECT_EQ(std::pair(child<QProgressBar>(window, "Gauge1")->value(),
                        child<QProgressBar>(window, "Gauge1")->maximum()),
              std::pair(12, 40));
    EXPECT_EQ(std::pair(child<QProgressBar>(window, "Gauge2")->value(),
                        child<QProgressBar>(window, "Gauge2")->maximum()),
              std::pair(2, 5));
    // Within the pass the search's nodes move the same gauge; a budget past an int is scaled.
    const auto gauge2Percent = [&] {
        const QProgressBar *bar = child<QProgressBar>(window, "Gauge2");
        return qRound(100.0 * bar->value() / bar->maximum());
    };
    // 1,200,000 of 4,000,000 nodes is 30 %.
    window.showSearchProgress(1'200'000, 4'000'000);
    EXPECT_EQ(gauge2Percent(), 30);
    // 3,000,000,000 and 4,000,000,000 do not fit in an int. They must be scaled down to fit the
    // bar and still show 75 %.
    window.showSearchProgress(3'000'000'000LL, 4'000'000'000LL);
    EXPECT_EQ(gauge2Percent(), 75);
    // Adds the placed details; the run is complete after that.
    window.advancePlaced(28);
    window.showFinishing();
    EXPECT_EQ(child<QLabel>(window, "Label1")->text(), TRasProcessForm::summaryLabel());
    EXPECT_TRUE(window.complete());
    // Finishing a complete run closes the window as accepted without asking anything.
    window.finish();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_TRUE(prompt.questions.isEmpty());

    // The window serves the next run from the start.
    window.start(7);
    EXPECT_EQ(child<QLabel>(window, "DetailDoneLabel")->text(), QStringLiteral("0 из 7"));
    EXPECT_EQ(child<QLabel>(window, "Label1")->text(), TRasProcessForm::buildingLabel());
    EXPECT_FALSE(window.complete());
}

// Two plans are checked. A plan that only counts sheets shows "124 (было 137)". A plan with strip
// cutting shows the strip length: 123456 becomes "123,46 м" and 131000 becomes "131,00".
TEST(ProgressWindow, TheBestPlanOfTheSearchIsShownWhole)
{
    // The window keeps its size; the best plan's text must not be cut off, also with strip
    // cutting and large figures.
    ScriptedPrompt prompt;
    TRasProcessForm window(prompt);
    window.start(590);
    window.show();
    const QLabel *label = child<QLabel>(window, "Label1");
    const QLabel *value = child<QLabel>(window, "ListNoLabel");
    struct Case
    {
        PlanFigures best, start;
        QString text;
    };
    for (const Case &c :
         {Case{{124, -1}, {137, -1}, QStringLiteral("124 (было 137)")},
          Case{{9, 123456}, {10, 131000}, QStringLiteral("полоса 123,46 м (было 131,00)")}}) {
        window.showBestPlan(c.best, c.start);
        EXPECT_EQ(label->text(), TRasProcessForm::bestPlanLabel());
        EXPECT_EQ(value->text(), c.text);
        // Lets the layout react to the new texts before the widths are measured against each
        // label's size hint.
        QApplication::processEvents();
        EXPECT_GE(label->width(), label->sizeHint().width()) << c.text.toStdString();
        EXPECT_GE(value->width(), value->sizeHint().width()) << c.text.toStdString();
    }
    shoot(window, "progress-best-plan");
}

// Cancel asks for confirmation. No leaves the run going. Yes sends cancelRequested once and
// switches the label, but the window stays open until finish.
TEST(ProgressWindow, CancelAsksAndStopsOnlyOnYes)
{
    ScriptedPrompt prompt;
    TRasProcessForm window(prompt);
    QSignalSpy cancelled(&window, &TRasProcessForm::cancelRequested);
    window.start(40);
    window.show();
    window.setPlaced(10);

    // The script holds one answer per question, so the number of questions asked can be checked
    // against the script.
    prompt.answers = {Answer::No};
    QTest::mouseClick(child<QPushButton>(window, "BtnCancel"), Qt::LeftButton);
    EXPECT_EQ(texts(prompt.questions), QStringList{TRasProcessForm::cancelQuestion()});
    EXPECT_EQ(prompt.questions.first().caption, dlgmsg::confirmCaption());
    EXPECT_EQ(cancelled.count(), 0);
    EXPECT_FALSE(window.isCancelRequested());
    EXPECT_EQ(child<QLabel>(window, "Label2")->text(), TRasProcessForm::placedLabel());

    prompt.answers = {Answer::Yes};
    QTest::keyClick(&window, Qt::Key_Escape); // Esc is the same button
    EXPECT_EQ(prompt.questions.size(), 2);
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_TRUE(window.isCancelRequested());
    // The stopping text is padded with 31 spaces, as the label shows it.
    EXPECT_EQ(child<QLabel>(window, "Label2")->text(),
              QStringLiteral("Завершение работы...") + QString(31, QLatin1Char(' ')));
    EXPECT_TRUE(window.isVisible()) << "open until the run ends";
    shoot(window, "progress-stopping");

    // While the stop is pending, close neither asks again nor closes the window.
    window.close(); // no second question while the stop is on its way
    EXPECT_EQ(prompt.questions.size(), 2);
    EXPECT_TRUE(window.isVisible());
    // Finishing after a cancel closes the window as rejected.
    window.finish();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Rejected);
}

// ---------------------------------------------------------------------------------------------
// Order list

struct OrderList : ::testing::Test
{
    // Orders go into a fresh folder database that is opened in SetUp. The IniFile options hold the
    // list's own settings between dialogs.
    ScriptedPrompt prompt;
    SettingsStore settings;
    Database db{test::freshFolder(QStringLiteral("orders"))};
    OrderStorage storage{db, settings, prompt};
    IniFile options;

    void SetUp() override { ASSERT_TRUE(db.OpenDatabase(prompt)); }

    // Stores an order with one detail and one extra sheet and returns the number that Save gave
    // it. Modified is set so that Save writes the order.
    int saved(const char *name, const char *number, QDate date)
    {
        TZakaz z = test::namedOrder(2800, 2070);
        z.Name = QString::fromUtf8(name);
        z.Number = QString::fromUtf8(number);
        z.Date = date;
        z.Details = {test::plainDetail(700, 400, 2)};
        z.DopLists = {TDopListInfo{1200, 600, 1, QStringLiteral("Остаток"), QString()}};
        z.Modified = true;
        EXPECT_TRUE(storage.Save(z));
        return z.ZakazNo;
    }

    // Counts the rows an order has in one table. The table name is put into the text because a
    // bound value can only stand for data, not for a table name.
    int rows(const char *table, int zakazNo)
    {
        QSqlQuery q = sql::query(db);
        q.prepare(
            QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Zakaz_No = ?").arg(QLatin1String(table)));
        q.addBindValue(zakazNo);
        q.exec();
        q.next();
        return q.value(0).toInt();
    }

    // The order numbers in the order the dialog lists them.
    static QList<int> shown(const TProjectListForm &dialog)
    {
        QList<int> numbers;
        for (const OrderSummary &o : dialog.orders())
            numbers.append(o.zakazNo);
        return numbers;
    }
};

// Types `text` key by key into `field` (Cyrillic too).
void typeInto(QWidget *field, const QString &text)
{
    // Each character is sent as text with Qt::Key_unknown, so Cyrillic letters reach the field
    // without any key code for them.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Drags the right edge of a column title with the mouse until the column is `width` wide.
void dragColumnEdge(QTableWidget &grid, int column, int width)
{
    // Presses on the last pixel of the column's title, moves by the difference in width and
    // releases at the new edge. For example, a title at 0 that is 120 wide is pressed at 119,
    // moved to 299 and released at 299 for a width of 300.
    QHeaderView *header = grid.horizontalHeader();
    QWidget *titles = header->viewport();
    const int edge = header->sectionViewportPosition(column) + header->sectionSize(column) - 1;
    const int y = header->height() / 2;
    QTest::mousePress(titles, Qt::LeftButton, {}, QPoint(edge, y));
    QTest::mouseMove(titles, QPoint(edge + (width - header->sectionSize(column)), y));
    QTest::mouseRelease(titles, Qt::LeftButton, {},
                        QPoint(header->sectionViewportPosition(column) + width - 1, y));
}

// With no orders, OK and Delete are off and nothing is selected. Return and deleteSelected then
// neither close the dialog nor ask a question.
TEST_F(OrderList, NoStoredOrdersNothingToPickOrDelete)
{
    TProjectListForm dialog(storage, options, prompt);
    dialog.show();
    EXPECT_FALSE(child<QPushButton>(dialog, "BtnOK")->isEnabled());
    EXPECT_FALSE(child<QAction>(dialog, "DeleteOrder")->isEnabled());
    EXPECT_EQ(dialog.selectedOrder(), -1);
    QTest::keyClick(child<QTableWidget>(dialog, "DBGrid1"), Qt::Key_Return);
    dialog.deleteSelected();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(prompt.questions.isEmpty());
}

// The four orders were saved out of date order on purpose. With no sort item checked, the list is
// by date: 01.12.2023, 05.01.2024, 01.02.2024, 01.03.2024.
TEST_F(OrderList, SortsByTheThreeIndexesAndKeepsTheChoice)
{
    const int wardrobe = saved("Шкаф", "2", QDate(2024, 3, 1));
    const int kitchen10 = saved("Кухня", "10", QDate(2024, 1, 5));
    const int kitchen1 = saved("Кухня", "1", QDate(2024, 2, 1));
    const int kitchen1early = saved("Кухня", "1", QDate(2023, 12, 1));

    TProjectListForm dialog(storage, options, prompt);
    dialog.show();
    shoot(dialog, "orderlist");
    EXPECT_EQ(shown(dialog), QList<int>({kitchen1early, kitchen10, kitchen1, wardrobe}))
        << "dates while none is checked";
    EXPECT_EQ(dialog.selectedOrder(), kitchen1early);
    auto *grid = child<QTableWidget>(dialog, "DBGrid1");
    EXPECT_EQ(grid->item(0, TProjectListForm::ColDate)->text(), QStringLiteral("01.12.2023"));

    // Number compares as text, so "10" comes before "2"; records with equal keys keep the order
    // shown in each case.
    const QList<std::pair<TProjectListForm::Sort, QList<int>>> cases = {
        {TProjectListForm::Sort::Number, {kitchen1, kitchen1early, kitchen10, wardrobe}},
        {TProjectListForm::Sort::Name, {kitchen1early, kitchen1, kitchen10, wardrobe}},
        {TProjectListForm::Sort::Date, {kitchen1early, kitchen10, kitchen1, wardrobe}},
    };
    for (const auto &[sort, order] : cases) {
        // The selection is set before each sort to check that it follows its record rather than
        // its row.
        dialog.selectOrder(kitchen10);
        dialog.setSort(sort);
        EXPECT_EQ(shown(dialog), order) << int(sort);
        EXPECT_EQ(dialog.selectedOrder(), kitchen10) << "the cursor stays on its record";
    }
    // The column titles sort like the menu items.
    QHeaderView *header = grid->horizontalHeader();
    // A click 5 pixels into the Name title sorts by name, checks the menu item and stores the
    // choice.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(TProjectListForm::ColName) + 5,
                             header->height() / 2));
    EXPECT_EQ(shown(dialog), QList<int>({kitchen1early, kitchen1, kitchen10, wardrobe}));
    EXPECT_TRUE(child<QAction>(dialog, "SortName")->isChecked());
    EXPECT_EQ(options.read(TProjectListForm::section(), QStringLiteral("SortName_Checked")),
              QStringLiteral("True"));

    // A new dialog reads the sort from the options.
    TProjectListForm next(storage, options, prompt);
    next.show();
    EXPECT_EQ(shown(next), QList<int>({kitchen1early, kitchen1, kitchen10, wardrobe}));
}

// At first the columns at indices 3 and 4 are hidden. Showing ColMatherial and hiding ColDate
// gives the kept pattern, and each of the two toggles reports one write of the stored options.
TEST_F(OrderList, ColumnChoiceIsKept)
{
    saved("Шкаф", "2", QDate(2024, 3, 1));
    TProjectListForm dialog(storage, options, prompt);
    QSignalSpy written(&dialog, &TProjectListForm::storedOptionsChanged);
    dialog.show();
    auto *grid = child<QTableWidget>(dialog, "DBGrid1");
    const QList<bool> atFirst = {false, false, false, true, true};
    for (int column = 0; column < TProjectListForm::ColumnCount; ++column)
        EXPECT_EQ(grid->isColumnHidden(column), atFirst[column]) << column;
    // Fitted to the contents, the last column stretched to the grid's edge.
    EXPECT_GE(grid->columnWidth(TProjectListForm::ColNumber),
              grid->fontMetrics().horizontalAdvance(QStringLiteral("Номер")));
    // The header's length equals the viewport's width, so the last column is stretched to the
    // grid's edge.
    EXPECT_EQ(grid->horizontalHeader()->length(), grid->viewport()->width());

    child<QAction>(dialog, "ColMatherial")->trigger();
    child<QAction>(dialog, "ColDate")->trigger();
    EXPECT_EQ(written.count(), 2);
    EXPECT_FALSE(grid->isColumnHidden(TProjectListForm::ColMatherial));
    EXPECT_TRUE(grid->isColumnHidden(TProjectListForm::ColDate));
    EXPECT_EQ(grid->item(0, TProjectListForm::ColMatherial)->text(), QStringLiteral("ЛДСП"));
    dragColumnEdge(*grid, TProjectListForm::ColName, 300);
    EXPECT_EQ(grid->columnWidth(TProjectListForm::ColName), 300);
    // Even a dialog closed by rejection keeps its column choices and widths.
    dialog.reject();

    // The next dialog restores the columns and widths before it is shown.
    TProjectListForm next(storage, options, prompt);
    auto *nextGrid = child<QTableWidget>(next, "DBGrid1");
    const QList<bool> kept = {false, true, false, false, true};
    for (int column = 0; column < TProjectListForm::ColumnCount; ++column)
        EXPECT_EQ(nextGrid->isColumnHidden(column), kept[column]) << column;
    EXPECT_TRUE(child<QAction>(next, "ColMatherial")->isChecked());
    EXPECT_EQ(nextGrid->columnWidth(TProjectListForm::ColName), 300);
}

// Deleting the record of the order that is open keeps that order in memory, now marked new and
// modified, so that a later save stores it again.
TEST_F(OrderList, DeletingTheCurrentOrdersRecordKeepsTheOrderAsNew)
{
    const int other = saved("Шкаф", "2", QDate(2024, 3, 1));
    const int mine = saved("Кухня", "12", QDate(2024, 1, 5));
    TZakaz current;
    ASSERT_TRUE(storage.Load(current, mine));
    ASSERT_FALSE(current.IsNew);
    ASSERT_FALSE(current.Modified);

    TProjectListForm dialog(storage, options, prompt);
    dialog.setCurrentOrder(&current);
    QSignalSpy deleted(&dialog, &TProjectListForm::orderDeleted);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialog.selectOrder(mine);

    prompt.answers = {Answer::No};
    // Ctrl+Delete asks the same question as the menu, and the No answer leaves both orders in
    // place.
    QTest::keyClick(&dialog, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(texts(prompt.questions),
              QStringList{QStringLiteral(
                  "Вы действительно желаете удалить заказ № 12 «Кухня» от 05.01.2024?")});
    EXPECT_EQ(prompt.questions.first().caption, dlgmsg::confirmCaption());
    EXPECT_EQ(shown(dialog).size(), 2);

    // Yes removes the order's rows from the order, detail and extra-sheet tables. The other
    // order's details stay.
    prompt.answers = {Answer::Yes};
    dialog.deleteSelected();
    EXPECT_EQ(shown(dialog), QList<int>{other});
    EXPECT_EQ(deleted.count(), 1);
    EXPECT_TRUE(current.IsNew);
    EXPECT_TRUE(current.Modified);
    EXPECT_EQ(current.Details.size(), 1u) << "the order in memory stays";
    for (const char *table : {"main.zakaz", "details.details", "doplist.doplist"})
        EXPECT_EQ(rows(table, mine), 0) << table;
    EXPECT_EQ(rows("details.details", other), 1);

    // Deleting another order's record leaves the current order alone.
    current.Modified = false;
    // After the deletion the selection rests on the only order left, so this deletes the other
    // order and leaves the list empty.
    prompt.answers = {Answer::Yes};
    dialog.deleteSelected();
    EXPECT_FALSE(current.Modified);
    EXPECT_FALSE(child<QPushButton>(dialog, "BtnOK")->isEnabled());
    EXPECT_FALSE(child<QAction>(dialog, "DeleteOrder")->isEnabled());
    EXPECT_TRUE(prompt.messages.isEmpty());

    // Saved again, the order is stored as a new record.
    current.Modified = true;
    ASSERT_TRUE(storage.Save(current));
    dialog.hide();
    dialog.show();
    EXPECT_EQ(shown(dialog), QList<int>{current.ZakazNo});
}

// The answers to the question about an order saved elsewhere, in order, and the texts asked.
struct ScriptedConflicts : ConflictResolver
{
    std::deque<ConflictChoice> choices;
    QStringList asked;
    ConflictChoice resolveConflict(const QString &text, const QString &) override
    {
        asked.append(text);
        const ConflictChoice c = choices.empty() ? ConflictChoice::Cancel : choices.front();
        if (!choices.empty())
            choices.pop_front();
        return c;
    }
};

// A second workstation on the list's database: it loads the order, changes its operator and
// saves it.
void saveElsewhere(const QString &location, int zakazNo, const QString &oper)
{
    // A Database opened separately on the same folder acts as a second workstation. Its save
    // changes the stored revision of the order.
    ScriptedPrompt prompt;
    SettingsStore settings;
    Database db(location);
    ASSERT_TRUE(db.OpenDatabase(prompt));
    OrderStorage storage(db, settings, prompt);
    TZakaz z;
    ASSERT_TRUE(storage.Load(z, zakazNo));
    z.Oper = oper;
    z.Modified = true;
    ASSERT_TRUE(storage.Save(z));
}

// The poll timer runs only while the list is shown, with an interval of at most 5 seconds.
// pollOpenOrder is called directly so the test does not wait for the timer.
TEST_F(OrderList, TheListSaysWhileShownThatTheOpenOrderWasSavedElsewhere)
{
    const int mine = saved("Кухня", "12", QDate(2024, 1, 5));
    TZakaz current;
    ASSERT_TRUE(storage.Load(current, mine));
    TProjectListForm dialog(storage, options, prompt);
    dialog.setCurrentOrder(&current);
    auto *poll = dialog.findChild<QTimer *>();
    ASSERT_NE(poll, nullptr);
    EXPECT_FALSE(poll->isActive());
    dialog.show();
    EXPECT_TRUE(poll->isActive());
    EXPECT_LE(poll->interval(), 5000);
    EXPECT_TRUE(dialog.changedLine()->isHidden());

    // After the other save, the line names who saved the order and when, from the stored stamp.
    saveElsewhere(db.folder(), mine, QStringLiteral("Петров"));
    dialog.pollOpenOrder(); // what the timer does
    EXPECT_FALSE(dialog.changedLine()->isHidden());
    const DbResult<SavedStamp> stamp = storage.savedStamp(mine);
    ASSERT_TRUE(stamp);
    EXPECT_EQ(dialog.changedLine()->text(),
              msg::openOrderChangedElsewhere(msg::orderChangedElsewhere(stamp->by, stamp->at)));
    EXPECT_FALSE(dialog.changedLine()->accessibleName().isEmpty());

    // Loaded again, the order is as stored: nothing more to say. Hidden, the list stops looking.
    ASSERT_TRUE(storage.Load(current, mine));
    dialog.pollOpenOrder();
    EXPECT_TRUE(dialog.changedLine()->isHidden());
    dialog.hide();
    EXPECT_FALSE(poll->isActive());
    EXPECT_TRUE(prompt.messages.isEmpty());
}

// Each case saves a new order, lists it, lets another workstation save it and then deletes it.
// Since the record changed after it was listed, the conflict question comes first, and only
// Overwrite deletes.
TEST_F(OrderList, DeletingAnOrderSavedElsewhereSinceItWasListedAsksFirst)
{
    struct Case
    {
        ConflictChoice choice;
        bool deleted;
    };
    for (const Case &c :
         {Case{ConflictChoice::Cancel, false}, Case{ConflictChoice::OpenStored, false},
          Case{ConflictChoice::Overwrite, true}}) {
        SCOPED_TRACE(int(c.choice));
        const int doomed = saved("Кухня", "12", QDate(2024, 1, 5));
        TProjectListForm dialog(storage, options, prompt);
        ScriptedConflicts conflicts;
        // One choice per case, so exactly one question is expected.
        conflicts.choices = {c.choice};
        dialog.setConflictResolver(conflicts);
        QSignalSpy deleted(&dialog, &TProjectListForm::orderDeleted);
        dialog.show();
        dialog.selectOrder(doomed);
        saveElsewhere(db.folder(), doomed, QStringLiteral("Петров"));

        prompt.answers = {Answer::Yes};
        dialog.deleteSelected();
        ASSERT_EQ(conflicts.asked.size(), 1);
        EXPECT_TRUE(conflicts.asked[0].startsWith(
            QStringLiteral("Заказ изменен на другом рабочем месте (")));
        EXPECT_EQ(rows("main.zakaz", doomed), c.deleted ? 0 : 1);
        EXPECT_EQ(rows("details.details", doomed), c.deleted ? 0 : 1);
        EXPECT_EQ(deleted.count(), c.deleted ? 1 : 0);
        if (!c.deleted) {
            EXPECT_EQ(dialog.selectedOrder(), doomed);
            // Open: the list shows the stored order as it is now; cancel leaves the list too.
            EXPECT_EQ(dialog.orders().front().revision,
                      c.choice == ConflictChoice::OpenStored ? 2 : 1);
            TZakaz none;
            // Removes the record that was kept, so each case starts with a list of one order.
            storage.deleteOrder(doomed, none, OnConflict::Overwrite);
        }
        EXPECT_TRUE(prompt.messages.isEmpty());
    }
}

// Each button gives its own choice, and Escape gives Cancel. The three captions each carry exactly
// one '&', so each has a single mnemonic.
TEST_F(OrderList, TheConflictQuestionAnswersByItsButtonsAndEscapeCancels)
{
    struct Case
    {
        const char *button; // nullptr: Escape
        ConflictChoice expected;
    };
    for (const Case &c :
         {Case{"BtnOverwrite", ConflictChoice::Overwrite},
          Case{"BtnOpenStored", ConflictChoice::OpenStored},
          Case{"BtnCancel", ConflictChoice::Cancel}, Case{nullptr, ConflictChoice::Cancel}}) {
        SCOPED_TRACE(c.button ? c.button : "Escape");
        QWidget parent;
        ConflictMessageBox question(&parent);
        QStringList captions;
        // A zero-delay timer fires once the modal box is running its own event loop. The box can
        // then be found, read and answered while resolveConflict is still waiting.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            for (QAbstractButton *b : box->buttons())
                captions.append(b->text());
            if (c.button)
                box->findChild<QAbstractButton *>(QLatin1String(c.button))->click();
            else
                QTest::keyClick(box, Qt::Key_Escape);
        });
        EXPECT_EQ(question.resolveConflict(QStringLiteral("Заказ изменен"), QStringLiteral("?")),
                  c.expected);
        captions.sort();
        QStringList expected{msg::overwriteWithMine(), msg::openStoredOrder(), msg::cancelButton()};
        expected.sort();
        EXPECT_EQ(captions, expected);
        for (const QString &caption : captions)
            EXPECT_EQ(caption.count(QLatin1Char('&')), 1) << caption.toStdString();
    }
}

TEST_F(OrderList, LeavingAnOrderThatHoldsReservedOffcutsAsksWhetherToReleaseThem)
{
    // Two offcuts of 600 by 400 are stored without a material, and one is reserved for the order.
    const int no = saved("Шкаф", "31", QDate(2024, 1, 5));
    OffcutStorage offcuts(db, prompt);
    ASSERT_TRUE(offcuts.store(kNoMaterial, {0, 600, 400, 2, {}}));
    ASSERT_EQ(*offcuts.reserve(no, QStringLiteral("Нет такого"), {{{}, 600, 400, 1}}),
              ReserveEnd::Reserved);
    OrderSession session(db, settings, prompt);
    ASSERT_TRUE(session.open(no));
    // Opening the order asks nothing: there was no stored order open before.
    EXPECT_TRUE(prompt.questions.isEmpty()); // the order left before was not stored

    // No keeps the reservation when a new order is started.
    prompt.answers = {Answer::No}; // a new order: kept for the cutting of tomorrow
    ASSERT_TRUE(session.newOrder());
    ASSERT_EQ(prompt.questions.size(), 1);
    EXPECT_EQ(prompt.questions[0].text, OffcutStorage::releaseQuestion(no, 1));
    EXPECT_EQ(offcuts.reservations()->size(), 1u);

    ASSERT_TRUE(session.open(no));
    // Yes on closing releases the reservation, leaving none.
    prompt.answers = {Answer::Yes}; // the program closes: released
    ASSERT_TRUE(session.close());
    EXPECT_EQ(prompt.questions.size(), 2);
    EXPECT_TRUE(offcuts.reservations()->empty());
}

// The session's order is changed to "Иванов" while another workstation has stored "Петров". Cancel
// keeps both as they are, with the memory still modified and one revision behind. OpenStored
// replaces the memory with the stored order. Overwrite stores the session's order.
TEST_F(OrderList, ASaveThatFindsTheOrderSavedElsewhereDoesWhatTheUserChose)
{
    struct Case
    {
        ConflictChoice choice;
        const char *stored; // the operator stored afterwards
        const char *inMemory;
        bool modified;
    };
    for (const Case &c : {Case{ConflictChoice::Cancel, "Петров", "Иванов", true},
                          Case{ConflictChoice::OpenStored, "Петров", "Петров", false},
                          Case{ConflictChoice::Overwrite, "Иванов", "Иванов", false}}) {
        SCOPED_TRACE(int(c.choice));
        // Numbers 20 plus the choice keep the three cases' orders apart in the one database.
        const int no =
            saved("Кухня", QByteArray::number(20 + int(c.choice)).constData(), QDate(2024, 1, 5));
        OrderSession session(db, settings, prompt);
        ASSERT_TRUE(session.open(no));
        saveElsewhere(db.folder(), no, QStringLiteral("Петров"));
        session.order().Oper = QStringLiteral("Иванов");
        session.order().Modified = true;
        // The files already in the kept-versions folder, so that only the file this save adds is
        // looked for.
        const QStringList keptBefore =
            QDir(OrderSession::keptVersionsFolder()).entryList(QDir::Files);

        ScriptedConflicts conflicts;
        conflicts.choices = {c.choice};
        const Reported<> saved = session.save(conflicts);
        EXPECT_EQ(conflicts.asked.size(), 1);
        EXPECT_EQ(saved.result.ok(), c.choice != ConflictChoice::Cancel);
        TZakaz stored;
        ASSERT_TRUE(storage.Load(stored, no));
        EXPECT_EQ(stored.Oper, QString::fromUtf8(c.stored));
        EXPECT_EQ(session.order().Oper, QString::fromUtf8(c.inMemory));
        EXPECT_EQ(session.order().Modified, c.modified);
        EXPECT_EQ(session.order().Revision,
                  stored.Revision - (c.choice == ConflictChoice::Cancel ? 1 : 0));

        // Opening the stored order keeps the own version in a file the message names.
        const QStringList kept = QDir(OrderSession::keptVersionsFolder()).entryList(QDir::Files);
        // Only OpenStored adds a file, which holds the user's own version as JSON. Its notice
        // names the file's path.
        ASSERT_EQ(kept.size(), keptBefore.size() + (c.choice == ConflictChoice::OpenStored));
        if (c.choice == ConflictChoice::OpenStored) {
            ASSERT_EQ(saved.notices.size(), 1u);
            QString path;
            for (const QString &name : kept)
                if (!keptBefore.contains(name))
                    path = OrderSession::keptVersionsFolder() + QLatin1Char('/') + name;
            EXPECT_TRUE(saved.notices[0].text.contains(path)) << path.toStdString();
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            TZakaz own;
            QString error;
            ASSERT_TRUE(orderFromJson(file.readAll(), own, &error)) << error.toStdString();
            EXPECT_EQ(own.Oper, QStringLiteral("Иванов"));
            EXPECT_EQ(own.Details.size(), 1u);
        } else {
            EXPECT_TRUE(saved.notices.empty());
        }
        // The conflict goes to the resolver alone; the prompt is not asked.
        EXPECT_TRUE(prompt.questions.isEmpty());
    }
}

TEST_F(OrderList, LongNamesAreShownWholeAndTheSearchNarrowsAsYouType)
{
    // Only the two long names share "прихож", and only the first two numbers start with "2024-11".
    const int wardrobe =
        saved("Шкаф-купе с зеркальными дверями в прихожую", "2024-117", QDate(2024, 3, 1));
    const int kitchen = saved("Кухня угловая", "2024-118", QDate(2024, 4, 5));
    const int hall = saved("Прихожая", "31", QDate(2024, 5, 6));
    TProjectListForm dialog(storage, options, prompt);
    // A fixed size, so that the check on whole names does not depend on the size the window would
    // pick for itself.
    dialog.resize(900, 380);
    dialog.show();
    auto *grid = child<QTableWidget>(dialog, "DBGrid1");
    // Row 0 is the wardrobe, the earliest date, whose long name must fit its cell.
    const QModelIndex longName = grid->model()->index(0, TProjectListForm::ColName);
    EXPECT_GE(
        grid->visualRect(longName).width(),
        grid->fontMetrics().horizontalAdvance(grid->item(0, TProjectListForm::ColName)->text()));
    EXPECT_EQ(grid->horizontalHeader()->length(), grid->viewport()->width());

    auto *search = child<QLineEdit>(dialog, "SearchEdit");
    // The numbers of the rows the search leaves shown. Rows are hidden, not removed, so row
    // indices still match orders().
    auto visible = [&] {
        QList<int> numbers;
        for (int row = 0; row < grid->rowCount(); ++row)
            if (!grid->isRowHidden(row))
                numbers.append(dialog.orders()[std::size_t(row)].zakazNo);
        return numbers;
    };
    const QList<std::pair<QString, QList<int>>> cases = {
        {QStringLiteral("2024-11"), {wardrobe, kitchen}}, // by number
        {QStringLiteral("ПРИХОЖ"), {wardrobe, hall}},     // by name, case aside
        {QStringLiteral("118"), {kitchen}},
        {QStringLiteral("нет такого"), {}},
        {QString(), {wardrobe, kitchen, hall}},
    };
    // The cursor starts on the hall. Each search keeps it while that order is shown, and otherwise
    // moves it to the first order shown, or to -1 when nothing is shown. OK and Delete are on only
    // while something is shown.
    dialog.selectOrder(hall);
    int cursor = hall;
    for (const auto &[text, shownRows] : cases) {
        search->clear();
        typeInto(search, text);
        EXPECT_EQ(visible(), shownRows) << text.toStdString();
        // The cursor stays on its order while it is shown, else goes to the first one shown.
        if (!shownRows.contains(cursor))
            cursor = shownRows.isEmpty() ? -1 : shownRows.front();
        EXPECT_EQ(dialog.selectedOrder(), cursor) << text.toStdString();
        EXPECT_EQ(child<QPushButton>(dialog, "BtnOK")->isEnabled(), !shownRows.isEmpty());
        EXPECT_EQ(child<QAction>(dialog, "DeleteOrder")->isEnabled(), !shownRows.isEmpty());
    }

    // Enter in the search field picks the order found.
    typeInto(search, QStringLiteral("угл"));
    shoot(dialog, "orderlist-search");
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.selectedOrder(), kitchen);
}

TEST_F(OrderList, DoubleClickPicksTheOrder)
{
    saved("Шкаф", "2", QDate(2024, 3, 1));
    const int kitchen = saved("Кухня", "12", QDate(2024, 4, 5));
    TProjectListForm dialog(storage, options, prompt);
    dialog.show();
    auto *grid = child<QTableWidget>(dialog, "DBGrid1");
    // Sorted by date, row 1 is the kitchen (05.04.2024 after 01.03.2024).
    const QRect cell = grid->visualRect(grid->model()->index(1, TProjectListForm::ColName));
    // The single click selects the row before the double click picks it.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.selectedOrder(), kitchen);

    // Enter in the list picks the order under the cursor, at first the first one.
    TProjectListForm next(storage, options, prompt);
    next.show();
    // Return without any click picks the first order listed.
    QTest::keyClick(child<QTableWidget>(next, "DBGrid1"), Qt::Key_Return);
    EXPECT_EQ(next.result(), QDialog::Accepted);
    EXPECT_EQ(next.selectedOrder(), next.orders().front().zakazNo);
}

TEST_F(OrderList, EachDialogHasItsHelpTopicAndFieldCaptions)
{
    // Builds the three dialogs with their help topics and help buttons for one shared loop.
    TForm_Method method(options, prompt);
    TFormPrinter printer;
    printer.setPrinterSource([] { return QStringList(); });
    TProjectListForm list(storage, options, prompt);
    const QList<std::tuple<HelpTopicDialog *, const char *, const char *>> dialogs = {
        {&method, "opt_method.htm", "BtnHelp"},
        {&printer, "wnd_print.htm", "BitBtn4"},
        {&list, "zak_read.htm", "BtnHelp"},
    };
    for (const auto &[dialog, topic, button] : dialogs) {
        // Both the help button and F1 must ask for the same topic. The window is made active first
        // so that F1 reaches the dialog.
        QSignalSpy help(dialog, &HelpTopicDialog::helpRequested);
        dialog->show();
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        QTest::mouseClick(child<QPushButton>(*dialog, button), Qt::LeftButton);
        QTest::keyClick(dialog, Qt::Key_F1);
        ASSERT_EQ(help.count(), 2) << topic;
        EXPECT_EQ(help[0][0].toString(), QLatin1String(topic));
        EXPECT_EQ(help[1][0].toString(), QLatin1String(topic));
        EXPECT_EQ(child<QPushButton>(*dialog, button)->toolTip(), dlgmsg::helpHint());
        // Every field has its caption with a mnemonic.
        for (QWidget *field : dialog->findChildren<QWidget *>()) {
            // Line edits, combo boxes and scroll areas (tables included) count as fields. Unnamed
            // children and Qt's own "qt_" children are passed over. Each field must have a label
            // with a mnemonic as its buddy.
            const bool isField = qobject_cast<QLineEdit *>(field) ||
                                 qobject_cast<QComboBox *>(field) ||
                                 qobject_cast<QAbstractScrollArea *>(field);
            if (!isField || field->objectName().isEmpty() ||
                field->objectName().startsWith(QLatin1String("qt_")))
                continue;
            const QList<QLabel *> labels = dialog->findChildren<QLabel *>();
            EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                                    [field](QLabel *l) {
                                        return l->buddy() == field &&
                                               l->text().contains(QLatin1Char('&'));
                                    }))
                << topic << " " << field->objectName().toStdString();
        }
        dialog->hide();
    }
}

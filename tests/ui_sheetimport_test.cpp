// The spreadsheet import of the window: the mapping dialog over a sheet (columns, rows, units,
// profiles) and the command that replaces the order or appends to it.

#include "testsupport.h"
#include "widgettesting.h"

#include "settings/codepage.h"
#include "settings/inifile.h"
#include "ui/importcommands.h"
#include "ui/orderdialog.h"
#include "ui/ordersession.h"
#include "ui/sheetimportdialog.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vedolan;

namespace {

// Each string becomes one row split on semicolons, so ";;;;" gives five empty cells and "" gives a
// row with a single empty cell.
Sheet sheetOf(const QString &name, const std::vector<const char *> &lines)
{
    Sheet sheet{name, {}};
    for (const char *line : lines)
        sheet.rows.push_back(QString::fromUtf8(line).split(u';'));
    return sheet;
}

// A price list: a title block, the columns in their own order, a subtotal and a bad row.
Sheet priceList()
{
    // The title takes rows 1 and 2 and the header row 3. The data rows are: 4 complete, 5 with "x"
    // under "Размер 2", 6 empty, 7 only a count, 8 with a non-numeric width.
    return sheetOf(QStringLiteral("Лист1"), {
                                                "Мастерская «Дуб»",
                                                "Заказ 15",
                                                "Кол-во;Наименование;Ширина;Длина;Размер 2",
                                                "2;Бок;560;2000;700",
                                                "1;Полка;544;300;x",
                                                ";;;;",
                                                "3;;;;",
                                                "1;Цоколь;abc;700;600",
                                            });
}

// Gives the shown meaning of each column in column order, with "—" for a column that is not
// mapped.
QStringList meanings(const SheetImportDialog &d)
{
    QStringList list;
    for (QComboBox *box : d.ColumnBoxes)
        list.append(box->currentText());
    return list;
}

QStringList listed(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts.append(list->item(i)->text());
    return texts;
}

TEST(SheetImportDialog, FindsTheMappingAndReadsAgainOnEveryChange)
{
    IniFile store;
    SheetImportDialog d(QStringLiteral("прайс.xlsx"), {}, priceList(), store);
    d.show();
    EXPECT_FALSE(d.SheetBox->isVisible()); // a single sheet offers no choice
    // Row numbers are counted from 1 here: the header is found below the two title lines, and the
    // data starts right after it.
    EXPECT_EQ(d.HeaderRowBox->value(), 3);
    EXPECT_EQ(d.FirstRowBox->value(), 4);
    EXPECT_EQ(meanings(d), (QStringList{QStringLiteral("Количество"),
                                        QStringLiteral("Наименование"), QStringLiteral("Ширина"),
                                        QStringLiteral("Длина"), QStringLiteral("—")}));
    // The preview shows all eight rows, title and blank ones included; its item indexes are
    // counted from 0, so (2, 1) is row 3, column B.
    EXPECT_EQ(d.Preview->rowCount(), 8);
    EXPECT_EQ(d.Preview->item(2, 1)->text(), QStringLiteral("Наименование"));
    const QList<QLabel *> labels = d.findChildren<QLabel *>();
    // Each column box needs an accessible name and a label buddied to it with the same text, built
    // as 'A' + c, so column 0 is "Столбец A".
    for (std::size_t c = 0; c < d.ColumnBoxes.size(); ++c) {
        QComboBox *box = d.ColumnBoxes[c];
        const QString name = QStringLiteral("Столбец %1").arg(QChar(u'A' + int(c)));
        EXPECT_EQ(box->accessibleName(), name);
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](QLabel *l) {
            return l->buddy() == box && l->text() == name;
        })) << c;
    }
    // Rows 4 and 5 give details. Of the rest, only row 8 is listed as skipped, so the empty row 6
    // and the count-only row 7 are passed over silently.
    EXPECT_EQ(d.detailCount(), 2);
    EXPECT_EQ(listed(d.SkippedList),
              QStringList{QStringLiteral("Строка 8: ширина \"abc\" не является числом")});
    EXPECT_TRUE(d.ImportButton->isEnabled());

    // Column E becomes the length by keyboard: column D gives it up, the rows are read again.
    QComboBox *e = d.ColumnBoxes[4];
    e->setFocus();
    while (e->currentText() != QStringLiteral("Длина"))
        QTest::keyClick(e, Qt::Key_Down);
    // A meaning belongs to one column at a time: taking "Длина" for E clears D to "—".
    EXPECT_EQ(d.ColumnBoxes[3]->currentText(), QStringLiteral("—"));
    // Row 5 now reads "x" as its length, so it moves from the details to the skipped list.
    EXPECT_EQ(d.detailCount(), 1);
    EXPECT_EQ(listed(d.SkippedList),
              (QStringList{QStringLiteral("Строка 5: длина \"x\" не является числом"),
                           QStringLiteral("Строка 8: ширина \"abc\" не является числом")}));
    const SheetImportOptions o = d.options();
    // Column indexes are counted from 0, so E is 4; D no longer appears in the mapping.
    EXPECT_EQ(o.mapping.columns, (std::map<SheetField, int>{{SheetField::Count, 0},
                                                            {SheetField::Name, 1},
                                                            {SheetField::Width, 2},
                                                            {SheetField::Length, 4}}));
    EXPECT_TRUE(o.mapping.onlyGiven);
    // Replacing the order rather than appending is the default choice.
    EXPECT_FALSE(o.append);

    // A header row without the sizes leaves nothing to import; the right one maps again.
    d.HeaderRowBox->setValue(1);
    // With the title line as the header, no width or length column is found, so the Import button
    // turns off and the summary names the missing columns.
    EXPECT_EQ(d.detailCount(), 0);
    EXPECT_FALSE(d.ImportButton->isEnabled());
    EXPECT_TRUE(d.SummaryLabel->text().contains(QStringLiteral("столбцы длины и ширины")));
    d.HeaderRowBox->setValue(3);
    // Setting the header back to row 3 maps again from the header names, so D takes the length
    // back from E.
    EXPECT_EQ(d.ColumnBoxes[3]->currentText(), QStringLiteral("Длина"));
    EXPECT_EQ(d.detailCount(), 2);

    // Metres: every size is past the largest; millimetres again, from row 5 on.
    d.UnitsBox->setCurrentIndex(2);
    EXPECT_EQ(d.options().mapping.units, SizeUnit::Metre);
    // Index 2 is metres, and in metres the sizes of rows 4, 5 and 8 all exceed the largest
    // allowed, giving 0 details and 3 skipped rows.
    EXPECT_EQ(d.detailCount(), 0);
    EXPECT_EQ(d.skippedRows().size(), 3u);
    d.UnitsBox->setCurrentIndex(0);
    d.FirstRowBox->setValue(5);
    // From row 5 on, row 4 drops out: Полка is the single detail and row 8 the single skipped row.
    EXPECT_EQ(d.detailCount(), 1);
    EXPECT_EQ(d.skippedRows().size(), 1u);
    test::shoot(d, "sheet-import-dialog");
}

// A text sheet in a DOS code page is told by the user; the sheet is read again in it.
TEST(SheetImportDialog, ATextSheetIsReadAgainInTheChosenEncoding)
{
    const QString path =
        test::freshFolder(QStringLiteral("encodings")) + QStringLiteral("/dos.csv");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The text is written in CP866, so reading it in the default code page garbles the header and
    // no columns are recognised.
    f.write(
        encode(QStringLiteral("Наименование;Длина;Ширина\r\nБок;700;300\r\n"), CodePage::Cp866));
    f.close();
    IniFile store;
    SheetImportDialog d(path, {}, readSheetFile(path, {}), store);
    d.show();
    // The encoding choice is expected to be shown for this text sheet.
    ASSERT_TRUE(d.EncodingBox->isVisible());
    EXPECT_EQ(d.detailCount(), 0); // read as code page 1251: no header
    d.EncodingBox->setFocus();
    while (d.EncodingBox->currentText() != QStringLiteral("CP866 (DOS)"))
        QTest::keyClick(d.EncodingBox, Qt::Key_Down);
    EXPECT_EQ(d.detailCount(), 1);
    // After reading again in CP866, the second preview row holds the decoded name.
    EXPECT_EQ(d.Preview->item(1, 0)->text(), QStringLiteral("Бок"));
    EXPECT_EQ(d.options().read.encoding, SheetEncoding::Cp866);
}

// A mapping saved under a name is offered again for a sheet with the same header, wherever the
// header stands; a sheet with another header gets the mapping its names give.
TEST(SheetImportDialog, SavedProfileIsOfferedForTheSameHeader)
{
    // One store is shared by all three dialogs, so a profile saved in the first is visible to the
    // next two.
    IniFile store;
    {
        SheetImportDialog d(QStringLiteral("a.csv"), {}, priceList(), store);
        // Saving stays disabled until a profile name is typed.
        EXPECT_FALSE(d.SaveProfileButton->isEnabled());
        d.ColumnBoxes[4]->setCurrentIndex(d.ColumnBoxes[4]->findText(QStringLiteral("Длина")));
        d.UnitsBox->setCurrentIndex(2);
        d.ProfileBox->lineEdit()->setText(QStringLiteral("Поставщик/1"));
        ASSERT_TRUE(d.SaveProfileButton->isEnabled());
        d.SaveProfileButton->click();
        // The slash in the typed name is stored as a dash.
        EXPECT_EQ(d.ProfileBox->currentText(), QStringLiteral("Поставщик-1"));
    }
    // By this point the first dialog has been destroyed, which shows the profile was written into
    // the store.
    EXPECT_EQ(SheetProfiles(store).names(), QStringList{QStringLiteral("Поставщик-1")});

    // The same header now stands on row 2 instead of row 3, with an empty row before the data.
    const Sheet next =
        sheetOf(QStringLiteral("Лист1"), {"Счёт 16", "Кол-во;Наименование;Ширина;Длина;Размер 2",
                                          "", "4;Стенка;0,3;0,5;0,7"});
    SheetImportDialog again(QStringLiteral("b.csv"), {}, next, store);
    // The matching header brings back the saved profile, including column E as the length and the
    // metre unit.
    EXPECT_EQ(again.ProfileBox->currentText(), QStringLiteral("Поставщик-1"));
    EXPECT_EQ(again.HeaderRowBox->value(), 2);
    EXPECT_EQ(again.FirstRowBox->value(), 3);
    EXPECT_EQ(again.ColumnBoxes[4]->currentText(), QStringLiteral("Длина"));
    EXPECT_EQ(again.options().mapping.units, SizeUnit::Metre);
    EXPECT_EQ(again.detailCount(), 1);

    // Without a matching profile, the English names map to name, length and width, and the unit
    // falls back to millimetres.
    const Sheet other = sheetOf(QStringLiteral("Лист1"), {"Name;L;W", "Bok;700;300"});
    SheetImportDialog fresh(QStringLiteral("c.csv"), {}, other, store);
    EXPECT_EQ(fresh.ProfileBox->currentText(), QString());
    EXPECT_EQ(fresh.options().mapping.units, SizeUnit::Millimetre);
    EXPECT_EQ(meanings(fresh), (QStringList{QStringLiteral("Наименование"), QStringLiteral("Длина"),
                                            QStringLiteral("Ширина")}));
}

// Starts the program, writes a CSV whose row 4 has the length "x", and makes every open-file
// request return that file.
class SheetImportShell : public test::StartedProgram
{
protected:
    void SetUp() override
    {
        test::StartedProgram::SetUp();
        // If the base SetUp hit a fatal assertion, there is no window to look in.
        if (HasFatalFailure())
            return;
        commands = window->findChild<ImportCommands *>();
        ASSERT_NE(commands, nullptr);
        file = test::freshFolder(QStringLiteral("sheets")) + QStringLiteral("/Шкаф.csv");
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("Шкаф\nДеталь;Длина;Ширина;Кол-во\nБок;2000;560;2\nДно;x;560;1\n")
                    .toUtf8());
        f.close();
        commands->setOpenFileChooser(
            [this](QWidget *, const ImportCommands::FileRequest &, int *) { return file; });
    }
    void TearDown() override
    {
        // Clearing the flag lets the base TearDown close the program without a save question.
        if (window)
            window->session().order().Modified = false; // nothing to ask at the end
        test::StartedProgram::TearDown();
    }

    // Imports the file through the dialog, appending or not, and closes the order dialog.
    void importThroughTheDialog(bool append)
    {
        // Both callbacks are registered before the modal dialogs open: the order dialog's callback
        // is set before Import is clicked, so the dialog that follows the import is rejected.
        test::whenShown<SheetImportDialog>([append](SheetImportDialog *d) {
            EXPECT_EQ(listed(d->SkippedList),
                      QStringList{QStringLiteral("Строка 4: длина \"x\" не является числом")});
            (append ? d->AppendButton : d->ReplaceButton)->setChecked(true);
            test::whenShown<TZakazForm>([](TZakazForm *form) { form->reject(); });
            d->ImportButton->click();
        });
        // Triggering runs the modal dialogs and returns only after both have closed.
        window->action(ActionId::ImportSheet)->trigger();
    }

    ImportCommands *commands = nullptr;
    QString file;
};

// Both the import menu and the new-order import menu must hold this same action object.
TEST_F(SheetImportShell, BothImportMenusOfferTheSheet)
{
    QAction *sheet = window->action(ActionId::ImportSheet);
    EXPECT_EQ(sheet->text(), QStringLiteral("&Таблица (Excel, LibreOffice, CSV)..."));
    for (ActionId menu : {ActionId::ImportMenu, ActionId::NewImportMenu})
        EXPECT_TRUE(window->action(menu)->menu()->actions().contains(sheet));
}

TEST_F(SheetImportShell, ReplacesTheOrderOrAppendsToIt)
{
    // This is a reference to the live order, so it shows what the import commands changed.
    TZakaz &order = window->session().order();
    order.Name = QStringLiteral("Кухня");
    order.Details.resize(1);
    order.Details[0].Name = QStringLiteral("Фасад");
    order.Modified = false;

    // Appending keeps the order's name and its existing detail and adds only Бок, since Дно is
    // skipped.
    importThroughTheDialog(true);
    ASSERT_EQ(order.Details.size(), 2u);
    EXPECT_EQ(order.Details[1].Name, QStringLiteral("Бок"));
    EXPECT_EQ(order.Name, QStringLiteral("Кухня"));
    EXPECT_TRUE(order.Modified);
    EXPECT_TRUE(prompt.messages.isEmpty());

    order.Modified = false;
    // Replacing drops Фасад, and the order's name becomes "Шкаф".
    importThroughTheDialog(false);
    ASSERT_EQ(order.Details.size(), 1u);
    EXPECT_EQ(order.Details[0].Name, QStringLiteral("Бок"));
    EXPECT_EQ(order.Name, QStringLiteral("Шкаф"));

    // Cancel in the dialog leaves the order as it is.
    test::whenShown<SheetImportDialog>([](SheetImportDialog *d) { d->CancelButton->click(); });
    window->action(ActionId::ImportSheet)->trigger();
    // Canceling leaves the order unchanged.
    EXPECT_EQ(order.Details.size(), 1u);
}

TEST_F(SheetImportShell, AFileThatCannotBeReadIsToldBeforeTheDialog)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file is overwritten with eight bytes that cannot be read as this sheet.
    f.write(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    f.close();
    // The mapper fails the test if it is ever reached, proving the read error is reported before
    // any mapping dialog.
    commands->setSheetMapper([](QWidget *, const QString &, const QStringList &, Sheet) {
        ADD_FAILURE() << "the dialog was shown";
        return std::optional<SheetImportOptions>();
    });
    window->action(ActionId::ImportSheet)->trigger();
    // Exactly one message is expected, and it must name the file and mention ".xls".
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_TRUE(prompt.messages[0].text.contains(file));
    EXPECT_TRUE(prompt.messages[0].text.contains(QStringLiteral(".xls")));
}

} // namespace

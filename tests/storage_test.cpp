/*
 * Exercises OrderStorage, which saves, loads, replaces and deletes orders, adds stored orders and
 * products to the current one, proposes order numbers, and reads offcuts and writes statistics.
 * The Storage fixture opens a database through OnOpenDatabase, which supplies db and the scripted
 * prompt; tests queue answers in prompt.answers and read back the questions and messages it
 * recorded. Shared helpers build a sample order, count table rows and load an order by number.
 * SaveConflicts adds a second connection to the same database to check the revision counter that
 * refuses stale saves. RevisionColumns checks that an order table without those counters gets them
 * on opening and keeps its rows.
 */
#include "core/database.h"
#include "core/messages.h"
#include "core/orderstorage.h"
#include "core/sqlsupport.h"
#include "core/tablelayout.h"
#include "core/upgrade.h"
#include "settings/settingsstore.h"
#include "testsupport.h"

#include <QSqlError>
#include <QSqlQuery>

#include <csignal>
#include <functional>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vedolan;
using namespace vedolan::test;

namespace {

// Every test here gets a fresh opened database and prompt from the base fixture, plus its own
// settings store and an OrderStorage bound to all three.
class Storage : public OnOpenDatabase
{
protected:
    // Starts from the settings' new-order defaults and then sets header fields to values that
    // differ from them. It adds a door with an articul and two flags, a shelf marked DontUse, and
    // one extra sheet. The order is marked Modified, so NewOrder asks about it and Save writes it.
    // Two orders built with the same name share the number "15" unless a number is passed.
    TZakaz makeOrder(const QString &name, const QString &number = QStringLiteral("15"))
    {
        TZakaz z;
        // The defaults must come first, because the assignments below overwrite the fields they
        // set.
        z.applyNewOrderDefaults(settings, QString());
        z.Name = name;
        z.Number = number;
        z.Date = QDate(2024, 5, 17);
        z.Matherial = QStringLiteral("ЛДСП Белый 16");
        z.Border = QStringLiteral("ПВХ 0,4");
        z.Oper = QStringLiteral("07");
        z.ListArticul = QStringLiteral("L-1");
        z.OthodS = 0.25;
        z.ComplNum = 2;
        z.DopuskEdge = 4;
        // The aggregate's fields are positional. Both details carry flag values that differ from
        // the defaults, so a round trip that dropped a flag would fail the equality check.
        TDetailInfo door{QStringLiteral("Дверь"), QStringLiteral("D-1"), 716, 396, 1, 2, 1};
        door.BTop = door.BLeft2 = true;
        TDetailInfo shelf{QStringLiteral("Полка"), {}, 564, 300, 0, 3, 0};
        shelf.DontUse = true;
        z.Details = {door, shelf};
        z.DopLists = {TDopListInfo{1200, 600, 2, QStringLiteral("Остаток"), QStringLiteral("O-1")}};
        // Without this, Save treats the order as unchanged and writes nothing.
        z.Modified = true;
        return z;
    }

    // The table name is pasted into the statement, so callers pass fixed literal names. If the
    // query yields no row, the value comes back invalid and reads as 0.
    int count(const char *table)
    {
        QSqlQuery q = sql::query(db);
        q.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)));
        q.next();
        return q.value(0).toInt();
    }

    // A failed load is recorded as a non-fatal failure and the default order is returned, so the
    // calling test goes on to report what differs.
    TZakaz loaded(int zakazNo)
    {
        TZakaz z;
        EXPECT_TRUE(storage.Load(z, zakazNo));
        return z;
    }

    // This must stay declared before storage, since members are built in declaration order and
    // storage binds to it.
    SettingsStore settings;
    OrderStorage storage{db, settings, prompt};
};

} // namespace

// Checks that NewOrder replaces an unmodified order with the settings' defaults without asking.
// "oops" for MaxRez is not a number and falls back to 3000. The operator "  12 " is trimmed to
// "12". The comma in "0,5" is read as a decimal mark, giving 0.5. Type index 1 gives strip mode,
// and an unchecked texture box gives 0. DopuskEdge keeps the 9 set before the call, so NewOrder
// does not reset it.
TEST_P(Storage, NewOrderTakesTheDefaultsOfTheSettings)
{
    settings.setText(setting::ListEdit_Height, QStringLiteral("2800"));
    settings.setText(setting::ListEdit_Width, QStringLiteral("2070"));
    settings.setText(setting::ListEdit_OthodS, QStringLiteral("0,5"));
    settings.setText(setting::ListEdit_Dopusk, QStringLiteral("2"));
    settings.setText(setting::ListEdit_MaxRez, QStringLiteral("oops"));
    settings.setText(setting::EditOperator, QStringLiteral("  12 "));
    settings.setItemIndex(setting::ListCB_Type, 1);
    settings.setChecked(setting::ListCB_Texture, false);

    TZakaz z = makeOrder(QStringLiteral("Кухня"));
    // Marked unmodified so the unsaved-changes question is not asked. The test then checks that no
    // question was recorded.
    z.Modified = false;
    z.DopuskEdge = 9;
    ASSERT_TRUE(storage.NewOrder(z));
    EXPECT_TRUE(z.Details.empty());
    EXPECT_TRUE(z.DopLists.empty());
    EXPECT_EQ(z.ListHeight, 2800);
    EXPECT_EQ(z.ListWidth, 2070);
    EXPECT_DOUBLE_EQ(z.OthodS, 0.5);
    EXPECT_EQ(z.ListDopusk, 2);
    EXPECT_EQ(z.MaxRez, 3000); // not a number: the default
    EXPECT_EQ(z.Oper, QStringLiteral("12"));
    EXPECT_TRUE(z.Strip);
    EXPECT_EQ(z.ListTexture, 0);
    EXPECT_EQ(z.ComplNum, 1);
    EXPECT_EQ(z.ZakazNo, -1);
    EXPECT_EQ(z.Date, QDate::currentDate());
    EXPECT_EQ(z.DopuskEdge, 9);
    EXPECT_TRUE(z.Name.isEmpty() && z.Matherial.isEmpty() && z.Number.isEmpty());
    EXPECT_TRUE(z.IsNew);
    EXPECT_FALSE(z.Modified);
    EXPECT_TRUE(prompt.questions.isEmpty());
}

// Walks through the three answers to the unsaved-changes question. Cancel returns false and leaves
// the order as it was. No clears it without writing anything. Yes saves it first and then clears
// it, leaving one row in zakaz.
TEST_P(Storage, NewOrderAsksAboutUnsavedChanges)
{
    TZakaz z = makeOrder(QStringLiteral("Кухня"));
    // A copy taken before the call, so the test can show that Cancel changed nothing.
    const TZakaz before = z;
    prompt.answers = {Answer::Cancel};
    EXPECT_FALSE(storage.NewOrder(z));
    ASSERT_EQ(prompt.questions.size(), 1);
    EXPECT_EQ(prompt.questions[0].text, QStringLiteral("Проект не записан.\rЗаписать?"));
    EXPECT_EQ(prompt.questions[0].caption, QStringLiteral("Проект не записан"));
    EXPECT_EQ(z.Details, before.Details);
    EXPECT_EQ(z.Name, before.Name);
    EXPECT_TRUE(z.Modified && z.IsNew);

    prompt.answers = {Answer::No};
    ASSERT_TRUE(storage.NewOrder(z));
    EXPECT_EQ(count("zakaz"), 0);

    // A new order is needed here, because z was already cleared by the call that was answered No.
    TZakaz y = makeOrder(QStringLiteral("Шкаф"));
    prompt.answers = {Answer::Yes};
    ASSERT_TRUE(storage.NewOrder(y));
    EXPECT_EQ(count("zakaz"), 1);
    EXPECT_TRUE(y.Details.empty());
}

// Saves the sample order and compares every header field and list after loading it back. A
// successful save clears IsNew and Modified and assigns a positive ZakazNo. In strip mode
// ListHeight is stored as -1 and comes back that way, and a second save keeps it.
TEST_P(Storage, SavedOrderLoadsBackFieldForField)
{
    TZakaz z = makeOrder(QStringLiteral("Кухня"));
    z.Strip = true;
    z.MTemplate = QStringLiteral("ЛДСП Белый 16");
    ASSERT_TRUE(storage.Save(z));
    EXPECT_FALSE(z.IsNew);
    EXPECT_FALSE(z.Modified);
    EXPECT_GT(z.ZakazNo, 0);

    TZakaz l = loaded(z.ZakazNo);
    EXPECT_EQ(l.Details, z.Details);
    EXPECT_EQ(l.DopLists, z.DopLists);
    EXPECT_EQ(l.Name, z.Name);
    EXPECT_EQ(l.Number, z.Number);
    EXPECT_EQ(l.Date, z.Date);
    EXPECT_EQ(l.Matherial, z.Matherial);
    EXPECT_EQ(l.MTemplate, z.MTemplate);
    EXPECT_EQ(l.Border, z.Border);
    EXPECT_EQ(l.Oper, z.Oper);
    EXPECT_EQ(l.ListArticul, z.ListArticul);
    EXPECT_DOUBLE_EQ(l.OthodS, 0.25);
    EXPECT_EQ(l.ComplNum, 2);
    EXPECT_EQ(l.DopuskEdge, 4);
    EXPECT_TRUE(l.Strip); // stored as -1, loaded in strip mode
    EXPECT_EQ(l.ListHeight, -1);
    EXPECT_FALSE(l.IsNew || l.Modified);

    // Stored again, it keeps -1; saving an unchanged order does nothing.
    l.Modified = true;
    // The loaded order is marked Modified so that this Save actually writes it.
    ASSERT_TRUE(storage.Save(l));
    EXPECT_TRUE(loaded(z.ZakazNo).Strip);
    // Nothing has changed since the save above, so Save returns a falsy result and neither writes
    // nor asks anything.
    EXPECT_FALSE(storage.Save(l));
    EXPECT_TRUE(prompt.questions.isEmpty());
    EXPECT_EQ(count("zakaz"), 1);
}

// Each header field has a column of its own: distinct values come back each in its field, text
// cut to the width of its column.
TEST_P(Storage, EveryHeaderFieldKeepsItsOwnColumn)
{
    // Text fields are longer than their columns, so each comes back cut to its width. The
    // 45-character name is kept as 40, the 20-character articul and operator as 15, and both
    // 35-character borders as 30. The ten-digit number fits and is kept whole.
    TZakaz z = makeOrder(QString(45, u'Н'), QStringLiteral("1234567890"));
    z.ListArticul = QString(20, u'А');
    z.Border = QString(35, u'К');
    z.Border2 = QString(35, u'Л');
    z.Oper = QString(20, u'О');
    // The sixteen integer fields get 101 to 116 in this order. If two columns were swapped, the
    // check below would see a wrong value.
    std::int32_t TZakaz::*const numbers[] = {
        &TZakaz::ListHeight,  &TZakaz::ListWidth,  &TZakaz::ListDopusk,  &TZakaz::OthodTexture,
        &TZakaz::ListTexture, &TZakaz::AddB1,      &TZakaz::AddB2,       &TZakaz::OthodW,
        &TZakaz::OthodH,      &TZakaz::DopuskLine, &TZakaz::DopuskLine2, &TZakaz::DopuskZagot,
        &TZakaz::DopuskEdge,  &TZakaz::DopuskList, &TZakaz::MaxRez,      &TZakaz::ComplNum,
    };
    int value = 101;
    for (std::int32_t TZakaz::*field : numbers)
        z.*field = value++;
    z.OthodS = 1.75;
    ASSERT_TRUE(storage.Save(z));

    const TZakaz l = loaded(z.ZakazNo);
    value = 101;
    for (std::int32_t TZakaz::*field : numbers)
        EXPECT_EQ(l.*field, value++);
    EXPECT_DOUBLE_EQ(l.OthodS, 1.75);
    EXPECT_EQ(l.Name, QString(40, u'Н'));
    EXPECT_EQ(l.Number, QStringLiteral("1234567890"));
    EXPECT_EQ(l.Date, z.Date);
    EXPECT_EQ(l.ListArticul, QString(15, u'А'));
    EXPECT_EQ(l.Border, QString(30, u'К'));
    EXPECT_EQ(l.Border2, QString(30, u'Л'));
    EXPECT_EQ(l.Oper, QString(15, u'О'));
    // ListHeight now holds a number from the loop rather than -1, so the order loads outside strip
    // mode.
    EXPECT_FALSE(l.Strip);
}

// The second order has the same name and the same default number as the stored one. Save asks
// before replacing the stored order. No leaves both tables as they were. Yes removes the old
// record and writes a new one with a different ZakazNo, and the offcut reservation follows the
// order to that new record.
TEST_P(Storage, SameIdentityAsAnotherStoredOrderAsksBeforeReplacingIt)
{
    TZakaz first = makeOrder(QStringLiteral("Кухня"));
    ASSERT_TRUE(storage.Save(first));

    // A calculation of the stored order reserved an offcut for it.
    {
        QSqlQuery q = sql::query(db);
        // An offres row pointing at the stored order, inserted directly to stand in for a
        // reservation a calculation would make.
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO offres (Res_Zakaz, Res_Matherial, "
                                          "Res_Articul, Res_Height, Res_Width, Res_Count) "
                                          "VALUES (%1, 1, '', 600, 400, 1)")
                               .arg(first.ZakazNo)))
            << q.lastError().text().toStdString();
    }

    TZakaz second = makeOrder(QStringLiteral("Кухня"));
    // One detail instead of two, so the details count shows which version is stored: 2 for the old
    // one, 1 after replacing it.
    second.Details.resize(1);
    prompt.answers = {Answer::No};
    EXPECT_FALSE(storage.Save(second));
    ASSERT_EQ(prompt.questions.size(), 1);
    EXPECT_EQ(prompt.questions[0].text,
              QStringLiteral("Заказ \"Кухня\" уже существует.\rЗаменить?"));
    EXPECT_EQ(prompt.questions[0].caption, QStringLiteral("Заказ уже существует"));
    EXPECT_TRUE(second.IsNew && second.Modified);
    EXPECT_EQ(count("zakaz"), 1);
    EXPECT_EQ(count("details"), 2);

    prompt.answers = {Answer::Yes};
    ASSERT_TRUE(storage.Save(second));
    EXPECT_EQ(count("zakaz"), 1);
    EXPECT_EQ(count("details"), 1);
    EXPECT_EQ(count("doplist"), 1);
    EXPECT_NE(second.ZakazNo, first.ZakazNo);
    // The reservation went with the order to its new record.
    QSqlQuery q = sql::query(db);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT Res_Zakaz FROM offres")) && q.next());
    EXPECT_EQ(q.value(0).toInt(), second.ZakazNo);
}

// A loaded order whose name and number are unchanged is rewritten under the same ZakazNo without a
// question. The old details and sheets are replaced: 2 details plus 1 gives 3 rows, and the
// cleared sheet list leaves doplist empty.
TEST_P(Storage, LoadedOrderChangedOnlyInItsDetailsIsReplacedWithoutAQuestion)
{
    TZakaz z = makeOrder(QStringLiteral("Кухня"));
    ASSERT_TRUE(storage.Save(z));
    TZakaz l = loaded(z.ZakazNo);
    l.Details.push_back(TDetailInfo{QStringLiteral("Цоколь"), {}, 1000, 100, 0, 1});
    l.DopLists.clear();
    l.Modified = true;
    ASSERT_TRUE(storage.Save(l));
    EXPECT_TRUE(prompt.questions.isEmpty());
    EXPECT_EQ(l.ZakazNo, z.ZakazNo);
    EXPECT_EQ(count("details"), 3);
    EXPECT_EQ(count("doplist"), 0);
}

// Renaming a loaded order makes Save ask whether to replace the stored record. Cancel returns
// false and keeps the order loaded (IsNew stays false). No writes a second record and keeps the
// first. Yes rewrites the record the order was loaded from, under the same ZakazNo.
TEST_P(Storage, RenamedOrderAsksWhetherToReplaceTheStoredOne)
{
    TZakaz z = makeOrder(QStringLiteral("Кухня"));
    ASSERT_TRUE(storage.Save(z));
    const int firstNo = z.ZakazNo;

    z.Name = QStringLiteral("Кухня-2");
    z.Modified = true;
    prompt.answers = {Answer::Cancel};
    EXPECT_FALSE(storage.Save(z));
    EXPECT_EQ(prompt.questions.last().text,
              QStringLiteral("Заказ \"Кухня-2\" изменен.\rЗаменить заказ?"));
    EXPECT_EQ(prompt.questions.last().caption, QStringLiteral("Заказ изменен"));
    EXPECT_FALSE(z.IsNew);

    prompt.answers = {Answer::No}; // a second record, the first kept
    ASSERT_TRUE(storage.Save(z));
    EXPECT_NE(z.ZakazNo, firstNo);
    EXPECT_EQ(count("zakaz"), 2);
    EXPECT_EQ(loaded(firstNo).Name, QStringLiteral("Кухня"));

    TZakaz again = loaded(firstNo);
    again.Name = QStringLiteral("Кухня-3");
    again.Modified = true;
    prompt.answers = {Answer::Yes}; // the first record rewritten
    ASSERT_TRUE(storage.Save(again));
    EXPECT_EQ(again.ZakazNo, firstNo);
    EXPECT_EQ(count("zakaz"), 2);
    EXPECT_EQ(loaded(firstNo).Name, QStringLiteral("Кухня-3"));
}

// If the record behind a loaded order has been removed, Save writes the order as a new record
// without asking.
TEST_P(Storage, OrderWhoseRecordWasDeletedElsewhereIsStoredAnew)
{
    TZakaz z = makeOrder(QStringLiteral("Кухня"));
    ASSERT_TRUE(storage.Save(z));
    QSqlQuery q = sql::query(db);
    ASSERT_TRUE(q.exec(QStringLiteral("DELETE FROM zakaz")));
    z.Modified = true;
    ASSERT_TRUE(storage.Save(z));
    EXPECT_TRUE(prompt.questions.isEmpty());
    EXPECT_EQ(count("zakaz"), 1);
}

// The material name is trimmed before it is looked up. A name not yet stored is added with only
// its name set, and with no template the template id is the material's own id. A template that
// names no stored material falls back to the main material and is not added itself, so the table
// keeps one row. Once the materials are deleted, both names load as empty.
TEST_P(Storage, MaterialsAreLookedUpOrAddedAndUnknownIdsLoadEmpty)
{
    TZakaz z = makeOrder(QStringLiteral("Кухня"));
    z.Matherial = QStringLiteral("  МДФ 19 ");
    z.MTemplate.clear();
    ASSERT_TRUE(storage.Save(z));
    QSqlQuery q = sql::query(db);
    ASSERT_TRUE(q.exec(QStringLiteral(
        "SELECT z.Zakaz_MatherialID, z.Zakaz_MTemplate, m.Matherial_Name, m.ML_Height "
        "FROM zakaz z JOIN matherials m ON m.Matherial_ID = z.Zakaz_MatherialID")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0), q.value(1)); // no template: the main material
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("МДФ 19"));
    EXPECT_TRUE(q.value(3).isNull()); // a new material has only its name
    // Releases the result set of the join before storage works on the same database again.
    q.finish();

    TZakaz second = makeOrder(QStringLiteral("Шкаф"));
    second.Matherial = QStringLiteral("МДФ 19");
    second.MTemplate = QStringLiteral("Нет такого");
    ASSERT_TRUE(storage.Save(second));
    EXPECT_EQ(count("matherials"), 1);
    EXPECT_EQ(loaded(second.ZakazNo).MTemplate, QStringLiteral("МДФ 19"));

    ASSERT_TRUE(q.exec(QStringLiteral("DELETE FROM matherials")))
        << q.lastError().text().toStdString();
    const TZakaz orphan = loaded(second.ZakazNo);
    EXPECT_EQ(orphan.Matherial, QString());
    EXPECT_EQ(orphan.MTemplate, QString());
}

// A trigger refuses the insert of a third detail, which makes the next write fail partway. The
// failed save must roll back everything it did. The stored order keeps its two details and its
// material, the new material is not added, and the order stays Modified. A new order with three
// details leaves no zakaz row.
TEST_P(Storage, AFailedWriteLeavesNoHalfOrder)
{
    TZakaz z = makeOrder(QStringLiteral("Кухня"));
    ASSERT_TRUE(storage.Save(z));
    QSqlQuery q = sql::query(db);
    // The third detail cannot be written.
    if (onServer())
        ASSERT_TRUE(q.exec(QStringLiteral(
                        "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                        "IF NEW.detail_no = 3 THEN RAISE EXCEPTION 'disk full'; END IF; "
                        "RETURN NEW; END $$")) &&
                    q.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON details FOR "
                                          "EACH ROW EXECUTE FUNCTION refuse()")));
    else
        ASSERT_TRUE(q.exec(
            QStringLiteral("CREATE TRIGGER details.refuse BEFORE INSERT ON details "
                           "WHEN NEW.Detail_No = 3 BEGIN SELECT RAISE(ABORT, 'disk full'); END")));

    TZakaz l = loaded(z.ZakazNo);
    l.Details.push_back(TDetailInfo{QStringLiteral("Цоколь"), {}, 1000, 100, 0, 1});
    l.Matherial = QStringLiteral("Новый материал");
    l.Modified = true;
    // The loaded two details plus the added base make three, so the third insert hits the trigger.
    const DbResult<> refused = storage.Save(l);
    EXPECT_TRUE(refused.failed());
    EXPECT_TRUE(l.Modified);
    EXPECT_TRUE(refused.error().text().contains(QStringLiteral("disk full")));
    EXPECT_EQ(count("details"), 2); // the stored details are still there
    EXPECT_EQ(count("matherials"), 1);
    EXPECT_EQ(loaded(z.ZakazNo).Matherial, QStringLiteral("ЛДСП Белый 16"));

    // Two details from makeOrder plus one more make three, so this save also fails at the third.
    TZakaz fresh = makeOrder(QStringLiteral("Шкаф"));
    fresh.Details.push_back(TDetailInfo{QStringLiteral("Цоколь"), {}, 1000, 100, 0, 1});
    EXPECT_FALSE(storage.Save(fresh));
    EXPECT_TRUE(fresh.IsNew);
    EXPECT_EQ(count("zakaz"), 1); // no order without its details
}

// Adds a stored order's details to the current order. When the set counts differ, each count is
// multiplied by its own order's set count and ComplNum becomes 1. Here the current counts 4 and 1
// times 2 give 8 and 2, and the stored counts 2 and 1 times 3 give 6 and 3. When the set counts
// are equal, counts are copied unchanged. The added details are followed by a notice naming the
// stored order.
TEST_P(Storage, AddingAStoredOrderFlattensDifferentSetCounts)
{
    TZakaz stored = makeOrder(QStringLiteral("Тумба"));
    stored.ComplNum = 3;
    stored.Details = {TDetailInfo{QStringLiteral("Бок"), {}, 700, 500, 0, 2},
                      TDetailInfo{QStringLiteral("Дно"), {}, 500, 400, 0, 1}};
    ASSERT_TRUE(storage.Save(stored));

    TZakaz current = makeOrder(QStringLiteral("Кухня"));
    current.ComplNum = 2;
    current.Details[0].Number = 4;
    current.Details[1].Number = 1;
    current.Modified = false;
    const Reported<> added = storage.AddOrderDetails(current, stored.ZakazNo);
    ASSERT_TRUE(added);
    EXPECT_TRUE(current.Modified);
    EXPECT_EQ(current.ComplNum, 1);
    ASSERT_EQ(current.Details.size(), 4u);
    EXPECT_EQ(current.Details[0].Number, 8);
    EXPECT_EQ(current.Details[1].Number, 2);
    EXPECT_EQ(current.Details[2].Number, 6);
    EXPECT_EQ(current.Details[3].Number, 3);
    EXPECT_EQ(current.DopLists.size(), 1u); // the stored order's sheets are not added
    ASSERT_EQ(added.notices.size(), 1u);
    EXPECT_EQ(added.notices[0].text,
              QStringLiteral("Детали заказа \"Тумба\" добавлены в текущий заказ"));
    EXPECT_EQ(added.notices[0].caption, QStringLiteral("Детали добавлены"));

    // Equal set counts add the counts as they are.
    TZakaz same = makeOrder(QStringLiteral("Кухня"));
    same.ComplNum = 3;
    ASSERT_TRUE(storage.AddOrderDetails(same, stored.ZakazNo));
    EXPECT_EQ(same.ComplNum, 3);
    EXPECT_EQ(same.Details[2].Number, 2);

    // A count beyond the 16-bit column is refused and nothing changes.
    TZakaz big = makeOrder(QStringLiteral("Кухня"));
    big.ComplNum = 2;
    // Multiplied by the set count of 2, this gives 40000, which overflows the column. The whole
    // addition is refused and the order is left unmodified.
    big.Details[0].Number = 20000;
    big.Modified = false;
    const auto before = big.Details;
    EXPECT_FALSE(storage.AddOrderDetails(big, stored.ZakazNo));
    EXPECT_EQ(big.Details, before);
    EXPECT_EQ(big.ComplNum, 2);
    EXPECT_FALSE(big.Modified);
}

// Saves the detail list as a product template under a category picked through the prompt. An empty
// choice means the dialog was cancelled and the call fails. Saving under the same name in
// different letter case asks before replacing the template. No fails, and Yes leaves one product
// with its one detail. Both details are stored the first time, including the one marked DontUse.
TEST_P(Storage, DetailListStoredAsProductAndAddedBack)
{
    TZakaz z = makeOrder(QStringLiteral("Тумба"));
    prompt.category = std::nullopt;
    EXPECT_FALSE(storage.SaveAsProduct(z, prompt)); // category dialog cancelled

    QSqlQuery q = sql::query(db);
    ASSERT_TRUE(
        q.exec(QStringLiteral("INSERT INTO un_kat (kat_name, unkat_level) VALUES ('Кухни', 0)")));
    // The id of the inserted category is what the scripted category choice returns.
    const int category = q.lastInsertId().toInt();
    prompt.category = CategoryChoice{category, QStringLiteral("Кухни")};
    ASSERT_TRUE(storage.SaveAsProduct(z, prompt));
    EXPECT_TRUE(z.Modified && z.IsNew); // the order's own state is not touched
    EXPECT_EQ(count("un_dtls"), 2);

    z.Name = QStringLiteral("ТУМБА");
    z.Details.resize(1);
    prompt.answers = {Answer::No};
    EXPECT_FALSE(storage.SaveAsProduct(z, prompt));
    EXPECT_EQ(
        prompt.questions.last().text,
        QStringLiteral("Категория Кухни уже содержит изделие \"ТУМБА\"\rЗаменить шаблон изделия?"));
    EXPECT_EQ(prompt.questions.last().caption, QStringLiteral("Изделие существует"));
    prompt.answers = {Answer::Yes};
    ASSERT_TRUE(storage.SaveAsProduct(z, prompt));
    EXPECT_EQ(count("un_list"), 1);
    EXPECT_EQ(count("un_dtls"), 1);

    ASSERT_TRUE(q.exec(QStringLiteral("SELECT unlist_id FROM un_list")) && q.next());
    const int product = q.value(0).toInt();
    q.finish();
    TZakaz current = makeOrder(QStringLiteral("Кухня"));
    current.ComplNum = 1;
    current.Details.clear();
    // Adds the product's details for four products. The door's per-product count of 2 becomes 8,
    // its articul is kept, and Union comes back false.
    const Reported<> added = storage.AddProductDetails(current, product, 4);
    ASSERT_TRUE(added);
    ASSERT_EQ(current.Details.size(), 1u);
    EXPECT_EQ(current.Details[0].Number, 8); // 2 per product, 4 products
    EXPECT_FALSE(current.Details[0].Union);
    EXPECT_EQ(current.Details[0].Articul, QStringLiteral("D-1"));
    ASSERT_EQ(added.notices.size(), 1u);
    EXPECT_EQ(added.notices[0].text,
              QStringLiteral("Детали изделия \"ТУМБА\" добавлены в текущий заказ"));
}

// The next number is proposed only when the numbering setting is on and orders exist. Among the
// longest stored numbers the greatest is incremented: of 99, 100 and 7 the longest is 100, giving
// 101. Surrounding spaces are trimmed and leading zeros dropped, so "0099" gives 100. Values
// beyond 32 bits still work. If the longest entries include one that is not a number, or the
// result would need more digits than the column holds, the result is empty.
TEST_P(Storage, NextOrderNumberIsTheGreatestLongestNumberPlusOne)
{
    EXPECT_EQ(storage.NextOrderNumber(), QString()); // numbering off
    settings.setChecked(setting::CB_OrderZNum, true);
    EXPECT_EQ(storage.NextOrderNumber(), QString()); // no orders

    const QList<std::pair<QStringList, QString>> cases = {
        {{QStringLiteral("99"), QStringLiteral("100"), QStringLiteral("7")}, QStringLiteral("101")},
        {{QStringLiteral("12"), QStringLiteral("AB")}, QString()},
        {{QStringLiteral(" 41 ")}, QStringLiteral("42")},
        {{QStringLiteral("0099")}, QStringLiteral("100")},
        {{QStringLiteral("4294967299")}, QStringLiteral("4294967300")},
        {{QStringLiteral("9999999999")}, QString()}, // 11 digits do not fit the column
        {{QString()}, QString()},
    };
    QSqlQuery q = sql::query(db);
    for (const auto &[numbers, expected] : cases) {
        // Each case starts from an empty table, so only its own numbers count.
        ASSERT_TRUE(q.exec(QStringLiteral("DELETE FROM zakaz")));
        for (const QString &n : numbers) {
            q.prepare(QStringLiteral("INSERT INTO zakaz (Zakaz_Number) VALUES (?)"));
            q.addBindValue(n);
            ASSERT_TRUE(q.exec());
        }
        EXPECT_EQ(storage.NextOrderNumber(), expected)
            << numbers.join(QLatin1Char(',')).toStdString();
    }
    EXPECT_EQ(OrderStorage::incrementDecimal(QStringLiteral("999")), QStringLiteral("1000"));
}

// offcutBase returns the addoth rows of the named material in stored order. A name with no stored
// material returns the one row stored under -1. The sample order's material is the first one
// added, so it has id 1. writeStatistics keeps one info row per order. The second call rewrites
// that row and keeps material 1, because the name given matches no material. S_Math reads the
// first statistics value and L_Kromk the eighth.
TEST_P(Storage, StatisticsRowAndOffcutBaseOfAMaterial)
{
    TZakaz z = makeOrder(QStringLiteral("Кухня"));
    ASSERT_TRUE(storage.Save(z));
    QSqlQuery q = sql::query(db);
    ASSERT_TRUE(q.exec(QStringLiteral(
        "INSERT INTO addoth (Add_ID, Add_Matherial, Add_Height, Add_Width, Add_Count, "
        "Add_Articul) VALUES (1, 1, 800, 400, 2, 'A'), (2, 1, 600, 300, 1, 'B'), "
        "(3, -1, 500, 500, 1, 'C')")));
    const auto rows = storage.offcutBase(QStringLiteral("ЛДСП Белый 16")).value();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].height, 800);
    EXPECT_EQ(rows[1].articul, QStringLiteral("B"));
    ASSERT_EQ(storage.offcutBase(QStringLiteral("Нет такого"))->size(),
              1u); // rows stored without a material

    const StatisticsRow row{5.8, 4.44, 1.09, 0.27, 31.9, 21.86, 4.87, 6.05, 0};
    ASSERT_TRUE(storage.writeStatistics(z.ZakazNo, QStringLiteral("ЛДСП Белый 16"), row));
    ASSERT_TRUE(storage.writeStatistics(z.ZakazNo, QStringLiteral("Нет такого"),
                                        row)); // rewritten, material kept
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT Zakaz_ID, Matherial_ID, S_Math, L_Kromk FROM info")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), z.ZakazNo);
    EXPECT_EQ(q.value(1).toInt(), 1);
    EXPECT_DOUBLE_EQ(q.value(2).toDouble(), 5.8);
    EXPECT_DOUBLE_EQ(q.value(3).toDouble(), 6.05);
    EXPECT_FALSE(q.next());
}

// A load of a number with no record fails as NotFound with its message. The storage must keep no
// state from that failure: the next save succeeds, shows no message, and listing the orders works.
TEST_P(Storage, AFailedCallLeavesNothingBehindForTheNext)
{
    TZakaz missing;
    const DbResult<> load = storage.Load(missing, 4711);
    EXPECT_TRUE(load.failed());
    EXPECT_EQ(load.error().fault, DbFault::NotFound);
    EXPECT_EQ(load.error().text(), QStringLiteral("Заказ не найден в базе данных."));

    // The same storage then saves a new order (its template is no stored material) as if
    // nothing had failed.
    TZakaz fresh = makeOrder(QStringLiteral("Шкаф"));
    fresh.MTemplate = QStringLiteral("Нет такого");
    const DbResult<> saved = storage.Save(fresh);
    EXPECT_TRUE(saved.ok()) << saved.error().text().toStdString();
    EXPECT_TRUE(prompt.messages.isEmpty());
    EXPECT_EQ(count("zakaz"), 1);
    EXPECT_TRUE(storage.listOrders().ok());
}

VEDOLAN_ON_BOTH_KINDS(Storage);

// What only a folder of table files can show.
class FolderStorage : public Storage
{
};

// These tests run only on the folder kind, with kindName naming the parameter.
INSTANTIATE_TEST_SUITE_P(, FolderStorage, ::testing::Values(DatabaseKind::Folder), kindName);

namespace {

// Saves an order too large for the room left, in this process or in a child whose file size
// is limited; the outcome comes back as its fault and its text.
struct FullSave
{
    // Both start at no fault. A child that never reaches Save reports these values, and the
    // DiskFull check then fails.
    DbFault fault = DbFault::None;
    QString text;
};

} // namespace

// An order with 3000 long-named details is too big for the space left. Two different limits make
// the save run out of room. Each must report DiskFull with a message that starts with the database
// folder and the no-space text, and must not report the generic fetch error. Each must also leave
// the stored order with its two details and the details schema intact.
TEST_P(FolderStorage, AFullDiskIsNamedAndNothingOfTheOrderIsStored)
{
    TZakaz kept = makeOrder(QStringLiteral("Кухня"));
    ASSERT_TRUE(storage.Save(kept));
    TZakaz big = makeOrder(QStringLiteral("Большой"));
    for (int i = 0; i < 3000; ++i)
        big.Details.push_back(TDetailInfo{
            QStringLiteral("Деталь с длинным названием %1").arg(i), {}, 700, 300, 0, 1});

    struct Case
    {
        const char *name;
        std::function<FullSave()> save;
    };
    const QList<Case> cases = {
        {"the database may not grow",
         [&] {
             QSqlQuery q = sql::query(db);
             // Caps the details schema at 8 pages so the large save cannot fit.
             EXPECT_TRUE(q.exec(QStringLiteral("PRAGMA details.max_page_count = 8")));
             // A copy, so that each save starts from the unsaved order.
             TZakaz order = big;
             const DbResult<> saved = storage.Save(order);
             // The cap is lifted again, so that the checks after the save and the next case can
             // write.
             q.exec(QStringLiteral("PRAGMA details.max_page_count = 1073741823"));
             return FullSave{saved.error().fault, saved.error().text()};
         }},
        {"the file size limit",
         [&] {
             // A child process's memory is separate from this one's, so its result comes back
             // through this pipe.
             int pipe[2];
             EXPECT_EQ(::pipe(pipe), 0);
             const pid_t child = ::fork();
             if (child == 0) {
                 // With SIGXFSZ ignored, a write past the file size limit fails with an error
                 // instead of killing the child.
                 std::signal(SIGXFSZ, SIG_IGN);
                 // Soft and hard limits of 131072 bytes on any file the child writes.
                 const rlimit limit{128 * 1024, 128 * 1024};
                 ::setrlimit(RLIMIT_FSIZE, &limit);
                 ScriptedPrompt quiet;
                 // The child opens its own connection on the same folder, so it does not use the
                 // parent's connection across the fork.
                 Database own(db.folder());
                 OrderStorage mine(own, settings, quiet);
                 TZakaz order = big;
                 // If opening fails, a default result is reported, which carries no fault.
                 const DbResult<> saved =
                     own.OpenDatabase(quiet).result ? mine.Save(order) : DbResult<>();
                 // The report is the fault as a decimal number, a newline, then the message in
                 // UTF-8.
                 const QByteArray report = QByteArray::number(int(saved.error().fault)) + '\n' +
                                           saved.error().text().toUtf8();
                 [[maybe_unused]] const auto written =
                     ::write(pipe[1], report.constData(), report.size());
                 ::_exit(0);
             }
             ::close(pipe[1]);
             // Reads until end of file. That comes once the child exits, because the parent closed
             // its own write end first.
             QByteArray report;
             char buffer[4096];
             for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
                 report.append(buffer, n);
             ::close(pipe[0]);
             ::waitpid(child, nullptr, 0);
             // Only the first newline separates the fields, so a message containing newlines stays
             // whole.
             const qsizetype end = report.indexOf('\n');
             return FullSave{DbFault(report.left(end).toInt()),
                             QString::fromUtf8(report.mid(end + 1))};
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so messages from one limit do not carry over to the next.
        prompt.messages.clear();
        const FullSave result = c.save();
        EXPECT_EQ(result.fault, DbFault::DiskFull);
        EXPECT_TRUE(
            result.text.startsWith(db.folder() + QStringLiteral(": Нет места на устройстве")))
            << result.text.toStdString();
        EXPECT_FALSE(result.text.contains(QStringLiteral("Unable to fetch row")));
        EXPECT_EQ(count("zakaz"), 1);
        EXPECT_EQ(count("details"), 2);
        QSqlQuery q = sql::query(db);
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA details.integrity_check")) && q.next());
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("ok"));
    }
}

namespace {

// Two workstations on one database: this fixture's storage and a second connection of its own.
class SaveConflicts : public Storage
{
protected:
    // After the base setup, opens the second connection and saves one order, whose counter starts
    // at revision 1. Tests use its number from zakazNo.
    void SetUp() override
    {
        Storage::SetUp();
        // A skipped base setup leaves no database to open, so the rest must not run.
        if (IsSkipped())
            return;
        ASSERT_TRUE(otherDb.OpenDatabase(prompt));
        TZakaz first = makeOrder(QStringLiteral("Кухня"));
        ASSERT_TRUE(storage.Save(first));
        zakazNo = first.ZakazNo;
        ASSERT_EQ(first.Revision, 1);
    }

    // The order as the other workstation loads it, changes its operator and saves it.
    void savedElsewhere(const QString &oper)
    {
        TZakaz theirs;
        ASSERT_TRUE(other.Load(theirs, zakazNo));
        theirs.Oper = oper;
        theirs.Modified = true;
        ASSERT_TRUE(other.Save(theirs));
    }

    QString storedOper() { return loaded(zakazNo).Oper; }

    // A second Database on the same location, declared before other so it exists when other binds
    // to it.
    Database otherDb{location};
    OrderStorage other{otherDb, settings, prompt};
    int zakazNo = 0;
};

} // namespace

// After the other copy saves, the stamp shows revision 2, a saver name containing '@', and a UTC
// time within a minute. Refusing a stale save reports the stamp as a conflict and writes nothing.
// Save reports the same case as declined, with the refusal message and no question. Overwrite
// writes the order as revision 3, and from then on the other copy's 2 is stale.
TEST_P(SaveConflicts, AnOrderSavedElsewhereSinceItWasLoadedIsNotOverwrittenUnasked)
{
    TZakaz mine = loaded(zakazNo);
    ASSERT_EQ(mine.Revision, 1);
    savedElsewhere(QStringLiteral("Петров"));
    const DbResult<SavedStamp> stamp = storage.savedStamp(zakazNo);
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stamp->revision, 2);
    EXPECT_TRUE(stamp->by.contains(QLatin1Char('@')));
    EXPECT_LE(std::abs(stamp->at.secsTo(QDateTime::currentDateTimeUtc())), 60);

    // The old copy saves its own operator: refused with who and when, nothing written.
    mine.Oper = QStringLiteral("Иванов");
    // Dropping a detail shows that the refused save leaves the stored details as well as the
    // header.
    mine.Details.pop_back();
    mine.Modified = true;
    const DbResult<WriteOutcome> refused = storage.SaveOrder(mine, OnConflict::Refuse);
    ASSERT_TRUE(refused.ok());
    ASSERT_TRUE(refused->conflict);
    EXPECT_EQ(refused->conflict->revision, 2);
    EXPECT_EQ(refused->conflict->by, stamp->by);
    const DbResult<> told = storage.Save(mine);
    EXPECT_TRUE(told.isDeclined());
    EXPECT_EQ(told.error().text(), msg::orderChangedElsewhere(stamp->by, stamp->at));
    EXPECT_TRUE(prompt.questions.isEmpty());
    EXPECT_TRUE(mine.Modified);
    EXPECT_EQ(mine.Revision, 1);
    EXPECT_EQ(storedOper(), QStringLiteral("Петров"));
    EXPECT_EQ(loaded(zakazNo).Details.size(), 2u);
    EXPECT_EQ(storage.savedStamp(zakazNo)->revision, 2);

    // Overwritten on request: the order takes the next counter, and the other copy, which still
    // holds 2, is refused in turn.
    const DbResult<WriteOutcome> overwritten = storage.SaveOrder(mine, OnConflict::Overwrite);
    ASSERT_TRUE(overwritten.ok());
    EXPECT_TRUE(overwritten->written());
    EXPECT_EQ(mine.Revision, 3);
    EXPECT_FALSE(mine.Modified);
    EXPECT_EQ(storedOper(), QStringLiteral("Иванов"));
    EXPECT_EQ(loaded(zakazNo).Details.size(), 1u);
    TZakaz theirs = loaded(zakazNo);
    // Sets the other copy's view back to revision 2, the counter it held before this copy
    // overwrote the order.
    theirs.Revision = 2;
    theirs.Modified = true;
    EXPECT_TRUE(other.SaveOrder(theirs, OnConflict::Refuse)->conflict);

    // Saving again what this copy saved last compares equal and goes through.
    mine.Oper = QStringLiteral("Сидоров");
    // This copy now holds revision 3, the stored one, so the save goes through and raises it to 4.
    mine.Modified = true;
    EXPECT_TRUE(storage.Save(mine));
    EXPECT_EQ(mine.Revision, 4);
}

// Checks that the conflict is found by the write itself. The other copy saves while the rename
// question is being answered, which is after any earlier check. The refused save leaves the name,
// operator and single row as the other copy wrote them.
TEST_P(SaveConflicts, ASaveElsewhereWhileTheUserIsAskedIsFoundByTheWriteItself)
{
    // The renamed order's question is answered while the other copy saves the order.
    struct SavingMeanwhile : QuestionAsker
    {
        std::function<void()> meanwhile;
        Answer ask(const QString &, const QString &, Buttons) override
        {
            // Runs the other copy's save before answering Yes, so the stored revision moves on
            // while the save is in progress.
            meanwhile();
            return Answer::Yes;
        }
    } asker;
    asker.meanwhile = [this] { savedElsewhere(QStringLiteral("Петров")); };
    OrderStorage asking(db, settings, asker);
    TZakaz mine = loaded(zakazNo);
    mine.Name = QStringLiteral("Кухня угловая");
    mine.Modified = true;
    const DbResult<WriteOutcome> saved = asking.SaveOrder(mine, OnConflict::Refuse);
    ASSERT_TRUE(saved.ok());
    ASSERT_TRUE(saved->conflict);
    EXPECT_EQ(saved->conflict->revision, 2);
    EXPECT_EQ(loaded(zakazNo).Name, QStringLiteral("Кухня"));
    EXPECT_EQ(storedOper(), QStringLiteral("Петров"));
    EXPECT_EQ(count("zakaz"), 1);
}

// Deleting with Refuse compares a revision with the stored one. For the open order, seen is -1 and
// the order's own revision 1 is compared. For a list row, seen is the listed revision 1 and an
// empty order is passed. Both are refused against the stored 2, leaving the order and its details.
// Overwrite deletes and turns the open order back into a new, modified one.
TEST_P(SaveConflicts, DeletingAnOrderSavedElsewhereMeanwhileIsRefusedUnlessOverwritten)
{
    TZakaz mine = loaded(zakazNo);
    const auto listed = storage.listOrders();
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(listed->front().revision, 1);
    savedElsewhere(QStringLiteral("Петров"));

    TZakaz none;
    struct Case
    {
        const char *what;
        TZakaz *current;
        int seen;
    };
    for (const Case &c : {Case{"the open order", &mine, -1},
                          Case{"a row of the list", &none, listed->front().revision}}) {
        SCOPED_TRACE(c.what);
        const DbResult<WriteOutcome> refused =
            storage.deleteOrder(zakazNo, *c.current, OnConflict::Refuse, c.seen);
        ASSERT_TRUE(refused.ok());
        ASSERT_TRUE(refused->conflict);
        EXPECT_EQ(refused->conflict->revision, 2);
        EXPECT_EQ(count("zakaz"), 1);
        EXPECT_EQ(count("details"), 2);
        EXPECT_FALSE(mine.IsNew);
    }
    // Nothing to compare (-1) deletes as before; so does the answer to overwrite.
    TZakaz copy = mine;
    const DbResult<WriteOutcome> deleted =
        storage.deleteOrder(zakazNo, mine, OnConflict::Overwrite);
    ASSERT_TRUE(deleted.ok());
    EXPECT_TRUE(deleted->written());
    EXPECT_EQ(count("zakaz"), 0);
    EXPECT_EQ(count("details"), 0);
    EXPECT_TRUE(mine.IsNew);
    EXPECT_TRUE(mine.Modified);
    // copy is reassigned to a new order, which is then saved and deleted with no revision to
    // compare against.
    ASSERT_TRUE(storage.Save(copy = makeOrder(QStringLiteral("Шкаф"))));
    EXPECT_TRUE(storage.deleteOrder(copy.ZakazNo, none, OnConflict::Refuse, -1)->written());
}

// A file order with the stored order's identity replaces the stored one unless its counter is
// older. Starting from 2, the older file with 1 is refused. The file without a counter gives 3,
// and the equal one gives 4. The newer file with 9 gives 5, not 10, and the file takes that 5.
TEST_P(SaveConflicts, AnOrderFileReplacesItsStoredOrderOnlyWhenNotOlder)
{
    savedElsewhere(QStringLiteral("Петров")); // the stored order counts 2 now
    struct Case
    {
        const char *what;
        std::optional<int> offset; // the file's counter from the stored one; none: no counter
        bool refused;
    };
    for (const Case &c : {Case{"older", -1, true}, Case{"without a counter", std::nullopt, false},
                          Case{"the stored one", 0, false}, Case{"newer", 5, false}}) {
        SCOPED_TRACE(c.what);
        const auto before = storage.listOrders();
        ASSERT_EQ(before->size(), 1u);
        const int storedBefore = before->front().revision;
        TZakaz file = makeOrder(QStringLiteral("Кухня"));
        // Each case writes a different operator, cut to the column's length, so the stored
        // operator shows whether this file replaced the record.
        file.Oper = QString::fromUtf8(c.what).left(limits::kOperLength);
        // -1 is how a file with no counter is represented.
        file.Revision = c.offset ? storedBefore + *c.offset : -1;
        prompt.answers = {Answer::Yes}; // "уже существует. Заменить?"
        const DbResult<WriteOutcome> saved = storage.SaveOrder(file, OnConflict::Refuse);
        ASSERT_TRUE(saved.ok());
        EXPECT_EQ(bool(saved->conflict), c.refused);
        const auto orders = storage.listOrders();
        ASSERT_EQ(orders->size(), 1u);
        const TZakaz stored = loaded(orders->front().zakazNo);
        if (c.refused) {
            EXPECT_EQ(stored.Revision, storedBefore);
            EXPECT_NE(stored.Oper, file.Oper);
        } else {
            // The replacing record counts on from the one it replaced.
            EXPECT_EQ(stored.Revision, storedBefore + 1);
            EXPECT_EQ(file.Revision, stored.Revision);
            EXPECT_EQ(stored.Oper, file.Oper);
        }
    }
}

// In each round both copies load the order and the one that saves first wins. The stored revision
// goes from 1 to round + 2. The copy that saves second holds the old counter and is refused, so
// its operator never replaces the first.
TEST_P(SaveConflicts, TwoCopiesSavingInTurnNeverLoseAnUpdateSilently)
{
    // Load, load, save, save: the second save is always the one refused, whichever copy.
    for (int round = 0; round < 4; ++round) {
        // Odd rounds swap the roles, so each storage is refused in turn.
        OrderStorage &first = round % 2 ? other : storage;
        OrderStorage &second = round % 2 ? storage : other;
        TZakaz a;
        TZakaz b;
        ASSERT_TRUE(first.Load(a, zakazNo));
        ASSERT_TRUE(second.Load(b, zakazNo));
        a.Oper = QStringLiteral("a%1").arg(round);
        b.Oper = QStringLiteral("b%1").arg(round);
        a.Modified = b.Modified = true;
        ASSERT_TRUE(first.SaveOrder(a, OnConflict::Refuse)->written());
        EXPECT_TRUE(second.SaveOrder(b, OnConflict::Refuse)->conflict);
        EXPECT_EQ(storedOper(), a.Oper);
        EXPECT_EQ(storage.savedStamp(zakazNo)->revision, round + 2);
    }
}

VEDOLAN_ON_BOTH_KINDS(SaveConflicts);

namespace {

class RevisionColumns : public OnBothKinds
{
};

} // namespace

// Builds two orders and then drops the three counter columns, which leaves an older order table.
// After reopening, both orders list and load with revision 0 and keep their detail, and a save
// raises each to 1. The table layout keeps the three columns last, from Zakaz_Revision to
// Zakaz_SavedAt.
TEST_P(RevisionColumns, AnOlderOrderTableGetsTheCountersAndKeepsEveryRow)
{
    const QString location = freshDatabase(GetParam());
    SettingsStore settings;
    {
        ScriptedPrompt prompt;
        Database db(location);
        ASSERT_TRUE(db.OpenDatabase(prompt));
        OrderStorage storage(db, settings, prompt);
        for (const char *name : {"Кухня", "Шкаф"}) {
            TZakaz z;
            z.applyNewOrderDefaults(settings, QString());
            z.Name = QString::fromUtf8(name);
            z.Details = {TDetailInfo{QStringLiteral("Дверь"), {}, 716, 396, 0, 2, 1}};
            z.Modified = true;
            ASSERT_TRUE(storage.Save(z));
        }
        QSqlQuery q = sql::query(db);
        for (const char *column : {"Zakaz_Revision", "Zakaz_SavedBy", "Zakaz_SavedAt"})
            ASSERT_TRUE(q.exec(
                QStringLiteral("ALTER TABLE zakaz DROP COLUMN %1").arg(QLatin1String(column))))
                << q.lastError().text().toStdString();
    }
    // Before reopening, the folder database's probe must report exactly the pending entry shown.
    if (GetParam() == DatabaseKind::Folder) {
        EXPECT_EQ(probeDatabase(location).pendingLetters(), QStringLiteral("Y"));
    }

    ScriptedPrompt prompt;
    // The scripted Yes answers any question that opening the older table asks.
    prompt.answers = {Answer::Yes};
    Database db(location);
    ASSERT_TRUE(db.OpenDatabase(prompt));
    OrderStorage storage(db, settings, prompt);
    const auto orders = storage.listOrders();
    ASSERT_TRUE(orders);
    ASSERT_EQ(orders->size(), 2u);
    for (const OrderSummary &o : *orders) {
        SCOPED_TRACE(o.name.toStdString());
        EXPECT_EQ(o.revision, 0);
        TZakaz z;
        ASSERT_TRUE(storage.Load(z, o.zakazNo));
        EXPECT_EQ(z.Revision, 0);
        ASSERT_EQ(z.Details.size(), 1u);
        EXPECT_EQ(z.Details[0].Name, QStringLiteral("Дверь"));
        z.Modified = true;
        ASSERT_TRUE(storage.Save(z));
        EXPECT_EQ(z.Revision, 1);
    }
    // The declared layout of zakaz, read directly, so the check does not depend on how either
    // database kind lists its columns.
    const std::vector<ColumnDef> &columns = tableDef(QStringLiteral("zakaz")).columns;
    ASSERT_GE(columns.size(), 3u);
    EXPECT_EQ(columns[columns.size() - 3].name, QStringLiteral("Zakaz_Revision"));
    EXPECT_EQ(columns.back().name, QStringLiteral("Zakaz_SavedAt"));
}

VEDOLAN_ON_BOTH_KINDS(RevisionColumns);

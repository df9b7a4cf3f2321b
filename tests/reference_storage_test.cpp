/*
 * Tests the material, offcut and catalogue storage classes directly on an open database of the
 * parameterised kind, plus the pure checks behind the defaults dialog and the sets count. The
 * Reference fixture builds MaterialStorage, OffcutStorage and CatalogStorage on one connection and
 * one ScriptedPrompt. Its helpers insert rows with raw SQL, so tests choose Add_ID numbers and
 * skip the merge that store runs, and read them back as ID:LxW*N strings. Storage calls return a
 * DbResult or Reported instead of showing messages, and toldFor turns that into the Notice a
 * window would show. Questions go to the prompt, whose answers must be queued before the call.
 * reopenAfter rewrites the database to an older layout and opens it again, so the upgrade on open
 * can be checked.
 */
#include "core/catalogstorage.h"
#include "core/database.h"
#include "core/dbcopy.h"
#include "core/materialstorage.h"
#include "core/messages.h"
#include "core/offcutstorage.h"
#include "core/orderstorage.h"
#include "core/referencejson.h"
#include "core/sqlsupport.h"
#include "core/upgrade.h"
#include "settings/settingsstore.h"
#include "testsupport.h"

#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <set>

using namespace vedolan;
using namespace vedolan::test;

namespace {

class Reference : public OnOpenDatabase
{
protected:
    // A raw statement on the test's own connection; a failure stops the test and prints the
    // statement with the driver's error.
    void exec(const QString &sql)
    {
        QSqlQuery q = sql::query(db);
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }

    // Adds through MaterialStorage, so the name is trimmed as the storage does it; on failure the
    // test is marked and 0 is returned so the caller can go on.
    int material(const QString &name)
    {
        const DbResult<int> id = materials.add(name);
        EXPECT_TRUE(id.ok()) << name.toStdString();
        return id.ok() ? *id : 0;
    }

    // Inserts straight into addoth with the given Add_ID, bypassing the merge that store runs, so
    // tests can lay out duplicate or zero-count rows to merge later.
    void offcut(int materialId, int id, int height, int width, int count,
                const QString &articul = {})
    {
        QSqlQuery q = sql::query(db);
        q.prepare(QStringLiteral("INSERT INTO addoth (Add_ID, Add_Matherial, Add_Height, "
                                 "Add_Width, Add_Count, Add_Articul) VALUES (?, ?, ?, ?, ?, ?)"));
        for (const QVariant &v : QVariantList{id, materialId, height, width, count, articul})
            q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }

    // The rows of a material as "ID:LxW*N" in Add_ID order.
    QStringList base(int materialId)
    {
        // Reads the table itself, so it shows the ids the storage left after a merge or delete.
        QSqlQuery q = sql::query(db);
        q.prepare(QStringLiteral("SELECT Add_ID, Add_Height, Add_Width, Add_Count FROM addoth "
                                 "WHERE Add_Matherial = ? ORDER BY Add_ID"));
        q.addBindValue(materialId);
        EXPECT_TRUE(q.exec());
        QStringList rows;
        while (q.next())
            rows.append(QStringLiteral("%1:%2x%3*%4")
                            .arg(q.value(0).toInt())
                            .arg(q.value(1).toInt())
                            .arg(q.value(2).toInt())
                            .arg(q.value(3).toInt()));
        return rows;
    }

    // An order of the material, stored directly; its key.
    int order(int materialId)
    {
        // Only the name and material are set; RETURNING hands back the generated Zakaz_No without
        // a second query.
        QSqlQuery q = sql::query(db);
        q.prepare(QStringLiteral("INSERT INTO zakaz (Zakaz_Name, Zakaz_MatherialID) VALUES ('З', "
                                 "?) RETURNING Zakaz_No"));
        q.addBindValue(materialId);
        EXPECT_TRUE(q.exec() && q.next()) << q.lastError().text().toStdString();
        return q.value(0).toInt();
    }

    // Reads Zakaz_MatherialID back to see where a merge or delete moved the order.
    int materialOf(int zakazNo)
    {
        QSqlQuery q = sql::query(db);
        q.prepare(QStringLiteral("SELECT Zakaz_MatherialID FROM zakaz WHERE Zakaz_No = ?"));
        q.addBindValue(zakazNo);
        EXPECT_TRUE(q.exec() && q.next());
        return q.value(0).toInt();
    }

    QStringList materialNames()
    {
        QStringList names;
        const DbResult<std::vector<MaterialRecord>> rows = materials.list();
        for (const MaterialRecord &m : *rows)
            names.append(m.name);
        return names;
    }

    // Closes the database, runs the statements on a connection of its own (a layout of an
    // earlier version), holds what a folder's probe finds to do then against `pending`, and
    // opens the database again as `reopened` (a question answered Yes).
    void reopenAfter(const QStringList &statements, const QString &pending)
    {
        // The fixture's connection is closed first, so the old-layout statements run on their own
        // connection, which closes when the block ends.
        db.close();
        {
            ScriptedPrompt p;
            Database old(location);
            ASSERT_TRUE(old.OpenDatabase(p));
            QSqlQuery q = sql::query(old);
            for (const QString &statement : statements)
                ASSERT_TRUE(q.exec(statement)) << q.lastError().text().toStdString();
        }
        // Checked only for databases not on a server: before the reopen, the probe must report the
        // pending letters given.
        if (!onServer()) {
            EXPECT_EQ(probeDatabase(location).pendingLetters(), pending);
        }
        // The reopen asks whether to upgrade; one queued Yes lets it go ahead.
        reopenedPrompt.answers = {Answer::Yes};
        ASSERT_TRUE(reopened.OpenDatabase(reopenedPrompt));
    }

    // The message the window or the command line tells for a failed or refused call; the storage
    // itself has told nothing.
    template <typename T> Notice toldFor(const DbResult<T> &result)
    {
        // The storage must not have shown a message itself and must hold an error, a refusal or a
        // failure alike; noticeOf builds the text, caption and icon a caller would show.
        EXPECT_TRUE(prompt.messages.isEmpty());
        EXPECT_TRUE(result.error().isError());
        return noticeOf(result.error());
    }

    // Records the text, maximum, steps and finished flag that a long storage call reports.
    RecordingProgress progress;
    // Needed only to build OrderStorage.
    SettingsStore settings;
    MaterialStorage materials{db, prompt};
    OffcutStorage offcuts{db, prompt};
    CatalogStorage catalog{db, prompt};
    // Used only by reopenAfter: reopened is made on the same location here but opened only there.
    ScriptedPrompt reopenedPrompt;
    Database reopened{location};
};

} // namespace

TEST_P(Reference, MaterialNamesAreUniqueWithoutLetterCase)
{
    // Spaces around the name are trimmed: the list shows ЛДСП Белый.
    const int chip = material(QStringLiteral("  ЛДСП Белый "));
    const int mdf = material(QStringLiteral("МДФ"));
    EXPECT_EQ(materialNames(), (QStringList{QStringLiteral("ЛДСП Белый"), QStringLiteral("МДФ")}));

    // A duplicate in another letter case is declined rather than failed, and the notice repeats
    // the spelling given, not the stored one.
    const DbResult<int> again = materials.add(QStringLiteral("лдсп белый"));
    EXPECT_TRUE(again.isDeclined());
    const Notice refused = toldFor(again);
    EXPECT_EQ(refused.text,
              QStringLiteral("Материал \"лдсп белый\" уже введен.\rДобавление не осуществлено."));
    EXPECT_EQ(refused.caption, QStringLiteral("Материал существует"));
    EXPECT_EQ(refused.icon, Icon::Information);

    // A rename that changes only the letter case keeps the material and asks nothing.
    ASSERT_TRUE(materials.rename(chip, QStringLiteral("ЛДСП БЕЛЫЙ")));
    EXPECT_TRUE(prompt.questions.isEmpty());
    EXPECT_EQ(materialNames(), (QStringList{QStringLiteral("ЛДСП БЕЛЫЙ"), QStringLiteral("МДФ")}));
    // find matches without letter case: мдф returns the МДФ row.
    EXPECT_EQ(materials.find(QStringLiteral("мдф"))->value().id, mdf);
}

TEST_P(Reference, TheDefaultMaterialIsNeitherDeletedNorConfigured)
{
    const int fallback = material(QString());
    // An offcut on the default material, to check below that the refused delete also keeps its
    // base.
    offcut(fallback, 1, 600, 400, 1);
    const DbResult<> removed = materials.remove(fallback);
    const DbResult<MaterialRecord> configured = materials.forConfiguring(fallback);
    EXPECT_TRUE(removed.isDeclined());
    EXPECT_TRUE(configured.isDeclined());
    // Both refusals come without any question asked first.
    EXPECT_TRUE(prompt.questions.isEmpty());
    const Notice notRemoved = toldFor(removed);
    EXPECT_EQ(notRemoved.text, QStringLiteral("Материал по умолчанию не может быть удален"));
    EXPECT_EQ(notRemoved.caption, MaterialStorage::deleteCaption());
    const Notice notConfigured = toldFor(configured);
    EXPECT_TRUE(notConfigured.text.startsWith(
        QStringLiteral("Изменение параметров материала по умолчанию осуществляется")));
    EXPECT_EQ(notConfigured.caption, QStringLiteral("Изменение материала"));
    EXPECT_EQ(materialNames(), QStringList{QString()});
    EXPECT_EQ(base(fallback).size(), 1);
}

TEST_P(Reference, RenamingOntoAnotherMaterialMergesItsOffcutsAndOrders)
{
    const int a = material(QStringLiteral("Дуб"));
    const int b = material(QStringLiteral("Ясень"));
    // Дуб holds 1:600x400*2 and 2:900x300*1, Ясень holds 1:600x400*3 and 2:500x500*1; only the
    // 600x400 rows share a size.
    offcut(a, 1, 600, 400, 2);
    offcut(a, 2, 900, 300, 1);
    offcut(b, 1, 600, 400, 3);
    offcut(b, 2, 500, 500, 1);
    const int orderOfA = order(a);
    const int orderOfB = order(b);

    // No: nothing changes.
    EXPECT_TRUE(materials.rename(a, QStringLiteral("ясень")).isDeclined());
    EXPECT_EQ(materialNames().size(), 2);

    prompt.answers = {Answer::Yes};
    ASSERT_TRUE(materials.rename(a, QStringLiteral("ясень"), &progress));
    // questions keeps what the declined call above asked too, so index 1 is this call's merge
    // question.
    ASSERT_EQ(prompt.questions.size(), 2);
    EXPECT_EQ(prompt.questions[1].text,
              QStringLiteral("Материал \"ясень\" уже введен.\rЗаменить материал \"Дуб\" на "
                             "материал \"ясень\"?"));
    EXPECT_EQ(materialNames(), QStringList{QStringLiteral("Ясень")});
    EXPECT_EQ(base(a), QStringList());
    // The merged base is renumbered from 1: 600x400 sums 2 + 3 = 5, the other rows keep their
    // counts, and here they come in ascending height.
    EXPECT_EQ(base(b), (QStringList{QStringLiteral("1:500x500*1"), QStringLiteral("2:600x400*5"),
                                    QStringLiteral("3:900x300*1")}));
    // The orders of both materials now point at Ясень.
    EXPECT_EQ(materialOf(orderOfA), b);
    EXPECT_EQ(materialOf(orderOfB), b);
    EXPECT_EQ(progress.text, QStringLiteral("Идет обновление списка материалов..."));
    EXPECT_EQ(progress.maximum, 4);
    EXPECT_TRUE(progress.finished);
}

TEST_P(Reference, AMergeThatFailsHalfWayLeavesTheBaseAsItWas)
{
    const int a = material(QStringLiteral("Дуб"));
    const int b = material(QStringLiteral("Ясень"));
    offcut(a, 1, 600, 400, 2);
    offcut(b, 1, 600, 400, 3);
    const int orderOfA = order(a);
    // The last statement of the merge, removing the material row, fails.
    if (onServer()) {
        // On a server a plpgsql trigger function raises the error; SQLite uses RAISE(ABORT) in the
        // trigger body. Both put disk full into the message checked below.
        exec(QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ "
                            "BEGIN RAISE EXCEPTION 'disk full'; END $$"));
        exec(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON matherials FOR EACH ROW "
                            "EXECUTE FUNCTION refuse()"));
    } else {
        exec(QStringLiteral("CREATE TRIGGER matherials.refuse BEFORE DELETE ON matherials BEGIN "
                            "SELECT RAISE(ABORT, 'disk full'); END"));
    }
    prompt.answers = {Answer::Yes};
    const DbResult<> merged = materials.rename(a, QStringLiteral("Ясень"), &progress);
    // An error, not a refusal: failed() rather than isDeclined().
    EXPECT_TRUE(merged.failed());
    const Notice told = toldFor(merged);
    EXPECT_TRUE(told.text.contains(QStringLiteral("disk full")));
    EXPECT_EQ(told.caption, msg::errorCaption());
    EXPECT_EQ(told.icon, Icon::Warning);
    // Progress is finished even though the call failed.
    EXPECT_TRUE(progress.finished);
    EXPECT_EQ(materialNames(), (QStringList{QStringLiteral("Дуб"), QStringLiteral("Ясень")}));
    // The offcuts and the order are back on Дуб, so the steps that ran before the failing delete
    // were undone with it.
    EXPECT_EQ(base(a), QStringList{QStringLiteral("1:600x400*2")});
    EXPECT_EQ(base(b), QStringList{QStringLiteral("1:600x400*3")});
    EXPECT_EQ(materialOf(orderOfA), a);
}

TEST_P(Reference, DeletingAMaterialTakesItsOffcutsAndLeavesItsOrdersOnMaterialZero)
{
    const int a = material(QStringLiteral("Дуб"));
    const int b = material(QStringLiteral("Ясень"));
    offcut(a, 1, 600, 400, 2);
    offcut(b, 1, 600, 400, 3);
    const int orderOfA = order(a);
    prompt.answers = {Answer::Yes};
    ASSERT_TRUE(materials.remove(a, &progress));
    EXPECT_EQ(prompt.questions[0].text,
              QStringLiteral("Удалить материал \"Дуб\" и все дополнительные деловые остатки по "
                             "материалу?"));
    EXPECT_EQ(progress.maximum, 3);
    EXPECT_EQ(progress.steps, 3);
    EXPECT_EQ(materialNames(), QStringList{QStringLiteral("Ясень")});
    EXPECT_TRUE(base(a).isEmpty());
    EXPECT_EQ(base(b).size(), 1);
    // The order is kept; its material id becomes 0.
    EXPECT_EQ(materialOf(orderOfA), 0);
}

TEST_P(Reference, DefaultsAreWrittenAsTheDialogReadsThem)
{
    const int a = material(QStringLiteral("Дуб"));
    MaterialRecord row = *materials.forConfiguring(a);
    MaterialDefaultsText t = MaterialDefaultsText::of(row);
    EXPECT_EQ(t.height, QString()); // an empty length shows empty
    EXPECT_EQ(t.othSq, QStringLiteral("0"));
    t.overwrite = true;
    // Spaces around numbers are accepted, 0,25 takes a comma as the decimal separator and is
    // stored as 0.25, and the border text is stored trimmed.
    t.height = QStringLiteral(" 2800 ");
    t.width = QStringLiteral("2070");
    t.dopusk = QStringLiteral("2");
    t.border = QStringLiteral("10");
    t.othHeight = t.othWidth = QStringLiteral("150");
    t.othSq = QStringLiteral("0,25");
    t.maxRez = QStringLiteral("3000");
    t.texture = true;
    t.border1 = QStringLiteral(" ПВХ 0,4 ");
    // checkDefaults returns an empty optional when every field passes.
    ASSERT_FALSE(checkDefaults(t));
    ASSERT_TRUE(materials.writeDefaults(withDefaults(row, t)));

    const MaterialRecord stored = **materials.find(QStringLiteral("Дуб"));
    // The switches are stored as 1; Line was never set in the text and stays 0.
    EXPECT_EQ(stored.Overwrite, 1);
    EXPECT_EQ(stored.Height, 2800);
    EXPECT_EQ(stored.Width, 2070);
    EXPECT_EQ(stored.Textute, 1);
    EXPECT_EQ(stored.Line, 0);
    EXPECT_DOUBLE_EQ(stored.OthSq, 0.25);
    EXPECT_EQ(stored.Border1, QStringLiteral("ПВХ 0,4"));
    // The order dialog's template list and defaults see it.
    OrderStorage orders(db, settings, prompt);
    // materialNames(true) lists only materials with Overwrite on; materialDefaults finds the row
    // without letter case.
    EXPECT_EQ(*orders.materialNames(true), QStringList{QStringLiteral("Дуб")});
    EXPECT_EQ(orders.materialDefaults(QStringLiteral("дуб"))->value().MaxRez, 3000);

    t.overwrite = false; // switched off: gone from the template list
    // Writing the stored record again with Overwrite off drops it from that list.
    ASSERT_TRUE(materials.writeDefaults(withDefaults(stored, t)));
    EXPECT_TRUE(orders.materialNames(true)->isEmpty());
}

TEST(MaterialDefaults, TheDialogChecksStopAtTheFirstFault)
{
    // A set of fields that passes; each case changes one or two of them and expects the reported
    // field and the exact text.
    MaterialDefaultsText good;
    good.overwrite = true;
    good.height = QStringLiteral("2800");
    good.width = QStringLiteral("2070");
    // Zero is accepted for kerf, border, offcut sizes and maximum cut, unlike the sheet length.
    good.dopusk = good.border = good.othHeight = good.othWidth = QStringLiteral("0");
    good.maxRez = QStringLiteral("0");
    good.othSq = QStringLiteral("0.5");
    ASSERT_FALSE(checkDefaults(good));

    struct Case
    {
        const char *what;
        std::function<void(MaterialDefaultsText &)> change;
        DefaultsField field;
        QString text;
    };
    const QString tooLarge = QStringLiteral("Размер листа не может быть больше 32000x32000мм");
    // Any size past 32000 gets the size message, whether or not it fits an int; 4e4 is refused as
    // an invalid number rather than read as 40000; only the minimum-area message ends with a full
    // stop; with both width and kerf bad, width is reported.
    const std::vector<Case> cases = {
        {"length 0", [](auto &t) { t.height = QStringLiteral("0"); }, DefaultsField::Height,
         QStringLiteral("Недопустимое число \"0\" в параметре длина листа")},
        {"width empty", [](auto &t) { t.width.clear(); }, DefaultsField::Width,
         QStringLiteral("Недопустимое число \"\" в параметре ширина листа")},
        {"kerf sign", [](auto &t) { t.dopusk = QStringLiteral("-1"); }, DefaultsField::Dopusk,
         QStringLiteral("Недопустимое число \"-1\" в параметре ширина реза")},
        {"cut letters", [](auto &t) { t.maxRez = QStringLiteral("3o00"); }, DefaultsField::MaxRez,
         QStringLiteral("Недопустимое число \"3o00\" в параметре максимальная длина реза")},
        {"two separators", [](auto &t) { t.othSq = QStringLiteral("0,5.1"); }, DefaultsField::OthSq,
         QStringLiteral("Недопустимое число \"0,5.1\" в параметре минимальная площадь остатка.")},
        {"length over 32000", [](auto &t) { t.height = QStringLiteral("32001"); },
         DefaultsField::Height, tooLarge},
        {"length past a small number", [](auto &t) { t.height = QStringLiteral("40000"); },
         DefaultsField::Height, tooLarge},
        {"width past any number", [](auto &t) { t.width = QStringLiteral("99999999999999999999"); },
         DefaultsField::Width, tooLarge},
        {"length as an exponent", [](auto &t) { t.height = QStringLiteral("4e4"); },
         DefaultsField::Height,
         QStringLiteral("Недопустимое число \"4e4\" в параметре длина листа")},
        {"first fault wins", [](auto &t) { t.width = QStringLiteral("x"), t.dopusk.clear(); },
         DefaultsField::Width, QStringLiteral("Недопустимое число \"x\" в параметре ширина листа")},
    };
    for (const Case &c : cases) {
        // Each case starts from a fresh copy of good, so faults do not pile up.
        MaterialDefaultsText t = good;
        c.change(t);
        const auto fault = checkDefaults(t);
        ASSERT_TRUE(fault) << c.what;
        EXPECT_EQ(fault->field, c.field) << c.what;
        EXPECT_EQ(fault->text, c.text) << c.what;
    }
    // In strip mode the length is not read; switched off, nothing is checked.
    MaterialDefaultsText strip = good;
    // In strip mode a bad length passes, and withDefaults stores length 0.
    strip.strip = true;
    strip.height = QStringLiteral("x");
    EXPECT_FALSE(checkDefaults(strip));
    EXPECT_EQ(withDefaults({}, strip).Height, 0);
    // A default-built text has overwrite off, so even a bad width passes.
    MaterialDefaultsText off;
    off.width = QStringLiteral("x");
    EXPECT_FALSE(checkDefaults(off));
}

TEST_P(Reference, MergingSumsEqualRowsAndRenumbers)
{
    const int a = material(QStringLiteral("Дуб"));
    // Rows 4 and 7 share size and article A, so they sum to 5.
    offcut(a, 4, 600, 400, 2, QStringLiteral("A"));
    offcut(a, 7, 600, 400, 3, QStringLiteral("A"));
    offcut(a, 8, 600, 400, 1, QStringLiteral("B")); // another article stays apart
    offcut(a, 9, 300, 200, 0);                      // a sum of 0 goes
    // Two equal rows of no material show that merging one material leaves the others alone.
    offcut(kNoMaterial, 5, 100, 100, 1);
    offcut(kNoMaterial, 6, 100, 100, 1);
    ASSERT_TRUE(offcuts.MergeOffcuts(a));
    // Renumbered from 1: A's 600x400*5, then B's 600x400*1, and the zero row gone.
    EXPECT_EQ(base(a), (QStringList{QStringLiteral("1:600x400*5"), QStringLiteral("2:600x400*1")}));
    EXPECT_EQ(base(kNoMaterial).size(), 2);
    // mergeAll merges every material, here the two 100x100 rows into 100x100*2.
    ASSERT_TRUE(offcuts.mergeAll());
    EXPECT_EQ(base(kNoMaterial), QStringList{QStringLiteral("1:100x100*2")});

    // A new row and a changed one are merged at once.
    ASSERT_TRUE(offcuts.store(a, {0, 600, 400, 4, QStringLiteral("B")}));
    EXPECT_EQ(base(a), (QStringList{QStringLiteral("1:600x400*5"), QStringLiteral("2:600x400*5")}));
    // A non-zero id changes that row: row 2 becomes 700x400.
    ASSERT_TRUE(offcuts.store(a, {2, 700, 400, 5, QStringLiteral("B")}));
    // rows by height lists 600 before 700, so index 1 is the changed row.
    EXPECT_EQ((*offcuts.rows(a, OffcutOrder::ByHeight))[1].height, 700);
    // Removing row 1 does not renumber: the remaining row keeps id 2.
    ASSERT_TRUE(offcuts.remove(a, 1));
    EXPECT_EQ(base(a), QStringList{QStringLiteral("2:700x400*5")});
}

TEST_P(Reference, ConsumingTheLedgerTakesOutWhatWasCutAndKeepsResizedRows)
{
    const int a = material(QStringLiteral("Дуб"));
    offcut(a, 1, 600, 400, 2);
    offcut(a, 2, 800, 500, 3);
    offcut(a, 3, 1000, 700, 1);
    offcut(a, 4, 900, 900, 1);
    // Ledger sizes include the kerf on both sides, so an entry matches the base row 2 × kerf
    // smaller in each size: with kerf 2, 604x404 is 600x400.
    const int kerf = 2;
    const std::vector<LedgerEntry> ledger = {
        {604, 404, 2, 1},  // consumed to 0: the row goes
        {804, 504, 1, 2},  // one of three
        {1104, 704, 1, 3}, // the row was resized meanwhile: no match
        {904, 904, 3, 4},  // more than the base has: clamped, told
        {300, 300, 2, 0},  // obtained: not added by this command
    };
    const Reported<> applied =
        offcuts.applyLedger(QStringLiteral("Дуб"), kerf, ledger, LedgerMode::Consume);
    ASSERT_TRUE(applied);
    // Row 1 is used up and goes, row 2 drops from 3 to 2, 1104x704 finds no 1100x700 row, and
    // 900x900 is clamped at its 1 and goes; the rest are renumbered from 1.
    EXPECT_EQ(base(a),
              (QStringList{QStringLiteral("1:800x500*2"), QStringLiteral("2:1000x700*1")}));
    // The clamp comes back as a notice on the result, not through the prompt.
    EXPECT_TRUE(prompt.messages.isEmpty());
    ASSERT_EQ(applied.notices.size(), 1u);
    EXPECT_TRUE(
        applied.notices[0].text.contains(QStringLiteral("900x900: в базе 1, использовано 3")));
}

TEST_P(Reference, RecalculatingAddsTheObtainedOffcutsAtTheirNetSize)
{
    material(QStringLiteral("Дуб"));
    // The order's material is not in the table: the rows of no material are used.
    offcut(kNoMaterial, 1, 600, 400, 1);
    // With kerf 3 each size loses 6: 606x406 is 600x400 and 506x306 is 500x300.
    const int kerf = 3;
    const std::vector<LedgerEntry> ledger = {{606, 406, 1, 1}, {506, 306, 2, 0}, {606, 406, 1, 0}};
    ASSERT_TRUE(
        offcuts.applyLedger(QStringLiteral("Нет такого"), kerf, ledger, LedgerMode::Recalculate));
    // The used 600x400 goes and the obtained ones are added, 500x300*2 and a new 600x400*1,
    // renumbered from 1.
    EXPECT_EQ(base(kNoMaterial),
              (QStringList{QStringLiteral("1:500x300*2"), QStringLiteral("2:600x400*1")}));
}

TEST_P(Reference, TheLedgerCommandAsksAboutTheUnsavedOrderAndTheMode)
{
    const int a = material(QStringLiteral("Дуб"));
    offcut(a, 1, 600, 400, 2);
    OrderStorage orders(db, settings, prompt);
    TZakaz z = namedOrder(2800, 2070);
    z.Matherial = QStringLiteral("Дуб");
    z.ListDopusk = 0;
    z.Details = {plainDetail(500, 300, 1)};
    // Marked unsaved, so the command first asks whether to save it.
    z.Modified = true;
    const std::vector<LedgerEntry> ledger = {{600, 400, 1, 1}};

    // Cancel on the save question ends the command.
    prompt.answers = {Answer::Cancel};
    EXPECT_TRUE(
        offcuts.runLedgerCommand(z, orders, ledger, LedgerMode::Consume).result.isDeclined());
    // No to saving, then No to the ledger question: declined, and the last question asked is the
    // mode's own.
    prompt.answers = {Answer::No, Answer::No};
    EXPECT_TRUE(
        offcuts.runLedgerCommand(z, orders, ledger, LedgerMode::Consume).result.isDeclined());
    EXPECT_EQ(prompt.questions.last().text, OffcutStorage::ledgerQuestion(LedgerMode::Consume));
    EXPECT_EQ(base(a), QStringList{QStringLiteral("1:600x400*2")});

    // Yes saves the order and Yes runs the ledger; with kerf 0, 600x400 matches directly and the
    // row drops from 2 to 1.
    prompt.answers = {Answer::Yes, Answer::Yes};
    ASSERT_TRUE(offcuts.runLedgerCommand(z, orders, ledger, LedgerMode::Recalculate));
    EXPECT_FALSE(z.Modified); // saved first
    EXPECT_EQ(prompt.questions.last().caption, QStringLiteral("Пересчет остатков"));
    EXPECT_EQ(base(a), QStringList{QStringLiteral("1:600x400*1")});
}

namespace {

// The reserved and free counts of the material's rows as "LxW:reserved/free@orders".
QStringList stockOf(OffcutStorage &offcuts, int materialId)
{
    QStringList rows;
    // Rows by number with reserved count, free count and the orders holding them; with no orders
    // nothing follows the @.
    const auto stock = offcuts.stock(materialId, OffcutOrder::ByNumber);
    EXPECT_TRUE(stock);
    for (const OffcutStock &s : *stock) {
        QStringList orders;
        for (int o : s.orders)
            orders.append(QString::number(o));
        rows.append(QStringLiteral("%1x%2:%3/%4@%5")
                        .arg(s.row.height)
                        .arg(s.row.width)
                        .arg(s.reserved)
                        .arg(s.free())
                        .arg(orders.join(QLatin1Char(','))));
    }
    return rows;
}

// Rows as id:LxW*N, so freeRows and rows can be compared.
QStringList countsOf(const std::vector<OffcutBaseRow> &rows)
{
    QStringList result;
    for (const OffcutBaseRow &r : rows)
        result.append(
            QStringLiteral("%1:%2x%3*%4").arg(r.id).arg(r.height).arg(r.width).arg(r.count));
    return result;
}

} // namespace

TEST_P(Reference, ReservedOffcutsAreOfferedOnlyToTheirOrderAndAReservationReplacesTheLast)
{
    const int a = material(QStringLiteral("Дуб"));
    offcut(a, 1, 600, 400, 2, QStringLiteral("A"));
    offcut(a, 2, 800, 500, 1);
    const int first = order(a);
    const int second = order(a);
    // Article A with a trailing space still matches row 1's A.
    const OffcutPiece piece600{QStringLiteral("A "), 600, 400, 1};
    const OffcutPiece piece800{{}, 800, 500, 1};

    // Nothing reserved: the base as it is.
    EXPECT_EQ(countsOf(*offcuts.freeRows(QStringLiteral("Дуб"), first)),
              countsOf(*offcuts.rows(a, OffcutOrder::ByNumber)));

    ASSERT_EQ(*offcuts.reserve(first, QStringLiteral("Дуб"), {piece600, piece800}),
              ReserveEnd::Reserved);
    // The second order sees only the free 600x400 and no 800x500, while the first still sees its
    // own reserved pieces as usable.
    EXPECT_EQ(countsOf(*offcuts.freeRows(QStringLiteral("Дуб"), second)),
              QStringList{QStringLiteral("1:600x400*1")});
    EXPECT_EQ(countsOf(*offcuts.freeRows(QStringLiteral("Дуб"), first)),
              (QStringList{QStringLiteral("1:600x400*2"), QStringLiteral("2:800x500*1")}));
    EXPECT_EQ(stockOf(offcuts, a), (QStringList{QStringLiteral("600x400:1/1@%1").arg(first),
                                                QStringLiteral("800x500:1/0@%1").arg(first)}));

    // More than is free: refused, and nothing of the second order is reserved.
    EXPECT_EQ(*offcuts.reserve(second, QStringLiteral("Дуб"),
                               {{QStringLiteral("A"), 600, 400, 1}, piece800}),
              ReserveEnd::Taken);
    EXPECT_EQ(offcuts.reservations()->size(), 2u);

    // A new plan of the first order replaces its reservation and frees the other piece.
    ASSERT_EQ(*offcuts.reserve(first, QStringLiteral("Дуб"), {piece600, piece600}),
              ReserveEnd::Reserved);
    EXPECT_EQ(stockOf(offcuts, a), (QStringList{QStringLiteral("600x400:2/0@%1").arg(first),
                                                QStringLiteral("800x500:0/1@")}));
    ASSERT_EQ(*offcuts.reserve(second, QStringLiteral("Дуб"), {piece800}), ReserveEnd::Reserved);
    // The merge renumbers the rows (by article, then size); the reservations follow the pieces,
    // not the numbers.
    ASSERT_TRUE(offcuts.store(a, {0, 300, 300, 1, {}}));
    EXPECT_EQ(stockOf(offcuts, a), (QStringList{QStringLiteral("300x300:0/1@"),
                                                QStringLiteral("800x500:1/0@%1").arg(second),
                                                QStringLiteral("600x400:2/0@%1").arg(first)}));
    const auto all = offcuts.reservations();
    ASSERT_EQ(all->size(), 2u);
    // A reservation records this workstation and a UTC time; the check allows 60 seconds for the
    // test run.
    EXPECT_EQ((*all)[0].by, workstation());
    EXPECT_LE((*all)[0].time.secsTo(QDateTime::currentDateTimeUtc()), 60);
}

TEST_P(Reference, OfTwoWorkstationsReservingTheLastOffcutOneWinsAndTheOtherIsRefused)
{
    const int a = material(QStringLiteral("Дуб"));
    offcut(a, 1, 600, 400, 1);
    const int first = order(a);
    const int second = order(a);
    ScriptedPrompt otherPrompt;
    // A second connection to the same database stands for another workstation.
    Database other(location);
    ASSERT_TRUE(other.OpenDatabase(otherPrompt));
    OffcutStorage otherOffcuts(other, otherPrompt);
    // Both plans were laid out on the same free base.
    ASSERT_EQ(offcuts.freeRows(QStringLiteral("Дуб"), first)->size(), 1u);
    ASSERT_EQ(otherOffcuts.freeRows(QStringLiteral("Дуб"), second)->size(), 1u);
    const std::vector<OffcutPiece> plan = {{{}, 600, 400, 1}};
    EXPECT_EQ(*offcuts.reserve(first, QStringLiteral("Дуб"), plan), ReserveEnd::Reserved);
    // The second reserve finds the piece taken by the first and is refused.
    EXPECT_EQ(*otherOffcuts.reserve(second, QStringLiteral("Дуб"), plan), ReserveEnd::Taken);
    // The loser's next plan sees the base without it.
    EXPECT_TRUE(otherOffcuts.freeRows(QStringLiteral("Дуб"), second)->empty());
    // An empty plan reserves nothing and succeeds.
    EXPECT_EQ(*otherOffcuts.reserve(second, QStringLiteral("Дуб"), {}), ReserveEnd::Reserved);
    EXPECT_EQ(stockOf(offcuts, a), QStringList{QStringLiteral("600x400:1/0@%1").arg(first)});
}

TEST_P(Reference, TheLedgerConsumesTheOrdersReservationAndReleaseAndExpiryFreeTheRest)
{
    const int a = material(QStringLiteral("Дуб"));
    offcut(a, 1, 600, 400, 3);
    offcut(a, 2, 800, 500, 2);
    const int first = order(a);
    const int second = order(a);
    ASSERT_EQ(*offcuts.reserve(first, QStringLiteral("Дуб"), {{{}, 600, 400, 2}}),
              ReserveEnd::Reserved);
    ASSERT_EQ(*offcuts.reserve(second, QStringLiteral("Дуб"), {{{}, 800, 500, 2}}),
              ReserveEnd::Reserved);

    const int kerf = 2;
    // Consuming for the first order also takes from its reservation: count 3 → 2, reserved 2 → 1,
    // leaving 1 free.
    ASSERT_TRUE(offcuts.applyLedger(QStringLiteral("Дуб"), kerf, {{604, 404, 1, 1}},
                                    LedgerMode::Consume, first));
    EXPECT_EQ(stockOf(offcuts, a), (QStringList{QStringLiteral("600x400:1/1@%1").arg(first),
                                                QStringLiteral("800x500:2/0@%1").arg(second)}));
    // A second consume leaves one 600x400 and no reservation on it.
    ASSERT_TRUE(offcuts.applyLedger(QStringLiteral("Дуб"), kerf, {{604, 404, 1, 1}},
                                    LedgerMode::Consume, first));
    EXPECT_EQ(stockOf(offcuts, a), (QStringList{QStringLiteral("600x400:0/1@"),
                                                QStringLiteral("800x500:2/0@%1").arg(second)}));

    // release returns 0 for the first order, whose reservation the ledger used up, and 1 for the
    // second.
    EXPECT_EQ(*offcuts.release(first), 0);
    EXPECT_EQ(*offcuts.release(second), 1);
    EXPECT_TRUE(offcuts.reservations()->empty());

    // Expiry: only what was reserved before the limit goes, and comes back named.
    ASSERT_EQ(*offcuts.reserve(first, QStringLiteral("Дуб"), {{{}, 600, 400, 1}}),
              ReserveEnd::Reserved);
    ASSERT_EQ(*offcuts.reserve(second, QStringLiteral("Дуб"), {{{}, 800, 500, 1}}),
              ReserveEnd::Reserved);
    // Stamps only the first order's reservation with a fixed time; the test relies on it lying
    // before the 14-day limit while the second order's stays current.
    exec(QStringLiteral("UPDATE offres SET Res_Time = '2026-01-02T03:04:05Z' WHERE Res_Zakaz = %1")
             .arg(first));
    // Returns what it freed, each with its order and piece; a second call finds nothing more.
    const auto expired = offcuts.releaseOlderThan(QDateTime::currentDateTimeUtc().addDays(-14));
    ASSERT_TRUE(expired);
    ASSERT_EQ(expired->size(), 1u);
    EXPECT_EQ((*expired)[0].zakazNo, first);
    EXPECT_EQ((*expired)[0].piece.height, 600);
    EXPECT_EQ(offcuts.reservations()->size(), 1u);
    EXPECT_EQ(offcuts.releaseOlderThan(QDateTime::currentDateTimeUtc().addDays(-14))->size(), 0u);
}

TEST_P(Reference, AnOrderLeftWithReservedOffcutsAsksWhetherToReleaseThem)
{
    const int a = material(QStringLiteral("Дуб"));
    offcut(a, 1, 600, 400, 3);
    const int first = order(a);
    ASSERT_TRUE(offcuts.offerRelease(first)); // nothing reserved: nothing asked
    EXPECT_TRUE(prompt.questions.isEmpty());

    ASSERT_EQ(*offcuts.reserve(first, QStringLiteral("Дуб"), {{{}, 600, 400, 2}}),
              ReserveEnd::Reserved);
    // No keeps the reservation.
    prompt.answers = {Answer::No};
    ASSERT_TRUE(offcuts.offerRelease(first));
    ASSERT_EQ(prompt.questions.size(), 1);
    // The question names the order and its 2 reserved pieces.
    EXPECT_EQ(prompt.questions[0].text, OffcutStorage::releaseQuestion(first, 2));
    EXPECT_EQ(prompt.questions[0].caption, OffcutStorage::releaseCaption());
    EXPECT_EQ(offcuts.reservations()->size(), 1u);
    prompt.answers = {Answer::Yes};
    ASSERT_TRUE(offcuts.offerRelease(first));
    EXPECT_TRUE(offcuts.reservations()->empty());
}

TEST_P(Reference, ADatabaseWithoutTheReservationTableGetsItWhenOpened)
{
    // Dropping offres gives the layout without reservations; the probe's pending letters are
    // pinned as Z.
    reopenAfter({QStringLiteral("DROP TABLE offres")}, QStringLiteral("Z"));
    OffcutStorage storage(reopened, reopenedPrompt);
    EXPECT_TRUE(storage.reservations()->empty());
    // The recreated table works: an empty plan reserves even for an unknown material name.
    EXPECT_EQ(*storage.reserve(1, QStringLiteral("Нет"), {}), ReserveEnd::Reserved);
    if (!onServer())
        EXPECT_EQ(probeDatabase(location).pendingLetters(), QString());
}

TEST_P(Reference, CategoriesFormATreeByLevelAndMoveWithTheirDescendants)
{
    const int kitchens = *catalog.addCategory(QStringLiteral("Кухни"), std::nullopt);
    const int lower = *catalog.addCategory(QStringLiteral("Нижние"), kitchens);
    const int corner = *catalog.addCategory(QStringLiteral("Угловые"), lower);
    const int beds = *catalog.addCategory(QStringLiteral("Спальни"), std::nullopt);
    // A sub-category of a sub-category is level 2 and comes back under its parent.
    const std::vector<CategoryNode> tree = *catalog.tree();
    ASSERT_EQ(tree.size(), 2u);
    EXPECT_EQ(tree[0].category.name, QStringLiteral("Кухни"));
    const CategoryNode *node = findCategory(tree, corner);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->category.level, 2);
    // Paths are joined with / and each part is matched without letter case.
    EXPECT_EQ(findCategoryPath(tree, QStringLiteral("кухни/НИЖНИЕ/угловые")), node);

    // Into its own descendant: refused; onto itself: nothing.
    const Reported<> intoItself = catalog.moveCategory(kitchens, corner);
    EXPECT_TRUE(intoItself.result.isDeclined());
    ASSERT_EQ(intoItself.notices.size(), 1u);
    EXPECT_EQ(intoItself.notices[0].text,
              QStringLiteral("Нельзя переместить группу в во вложенную групу."));
    const Reported<> ontoItself = catalog.moveCategory(kitchens, kitchens);
    EXPECT_TRUE(ontoItself.result.isDeclined());
    EXPECT_TRUE(ontoItself.notices.empty());

    // Moving Нижние under Спальни carries Угловые with it and recomputes its level.
    const Reported<> underBeds = catalog.moveCategory(lower, beds);
    ASSERT_TRUE(underBeds);
    ASSERT_EQ(underBeds.notices.size(), 1u);
    EXPECT_EQ(underBeds.notices[0].text, QStringLiteral("Категория была успешно перемещена."));
    std::vector<CategoryNode> moved = *catalog.tree();
    EXPECT_EQ(findCategoryPath(moved, QStringLiteral("Спальни/Нижние/Угловые"))->category.level, 2);
    // std::nullopt makes Нижние a root: three roots, levels 0 and 1 below it, and no parent.
    ASSERT_TRUE(catalog.moveCategory(lower, std::nullopt));
    moved = *catalog.tree();
    ASSERT_EQ(moved.size(), 3u);
    EXPECT_EQ(findCategory(moved, lower)->category.level, 0);
    EXPECT_EQ(findCategory(moved, corner)->category.level, 1);
    EXPECT_FALSE(findCategory(moved, lower)->category.parent);
}

TEST_P(Reference, ProductsAreRenamedMovedAndDeletedWithTheirCategory)
{
    OrderStorage orders(db, settings, prompt);
    const int kitchens = *catalog.addCategory(QStringLiteral("Кухни"), std::nullopt);
    const int lower = *catalog.addCategory(QStringLiteral("Нижние"), kitchens);
    TZakaz z = namedOrder(2800, 2070);
    // Two detail lines per product, so each saved product stores two rows in un_dtls.
    z.Details = {plainDetail(500, 300, 2), plainDetail(400, 300, 1)};
    for (const char16_t *name : {u"Шкаф 600", u"Шкаф 800"}) {
        z.Name = QString::fromUtf16(name);
        // SaveAsProduct takes the category from the prompt's scripted choice.
        prompt.category = CategoryChoice{lower, QStringLiteral("Нижние")};
        ASSERT_TRUE(orders.SaveAsProduct(z, prompt));
    }
    std::vector<Product> listed = *catalog.products(lower);
    ASSERT_EQ(listed.size(), 2u);

    // Шкаф 600 exists, so renaming the other product to шкаф 600 is declined.
    const DbResult<> taken = catalog.renameProduct(listed[1].id, QStringLiteral("шкаф 600"));
    EXPECT_TRUE(taken.isDeclined());
    EXPECT_EQ(toldFor(taken).text,
              QStringLiteral("Изделие \"шкаф 600\" уже введено.\rИзменение не произведено"));
    // Changing only the case of its own name is allowed.
    ASSERT_TRUE(catalog.renameProduct(listed[1].id, QStringLiteral("ШКАФ 800")));
    EXPECT_EQ(catalog.products(lower)->at(1).name, QStringLiteral("ШКАФ 800"));

    // Шкаф 800 moves to Кухни, out of the category deleted below.
    ASSERT_TRUE(catalog.moveProduct(listed[1].id, kitchens));
    EXPECT_EQ(catalog.products(kitchens)->size(), 1u);

    // A category with a sub-category is refused after the question; the sub-category goes with
    // its product and the product's details.
    prompt.answers = {Answer::Yes, Answer::Yes};
    // Кухни still has Нижние below it: after the first Yes the delete is refused with a warning.
    const DbResult<> withSub = catalog.deleteCategory(kitchens);
    EXPECT_TRUE(withSub.isDeclined());
    const Notice notDeleted = toldFor(withSub);
    EXPECT_TRUE(notDeleted.text.contains(QStringLiteral("содержит подруппы")));
    EXPECT_EQ(notDeleted.caption, CatalogStorage::categoryDeleteCaption());
    EXPECT_EQ(notDeleted.icon, Icon::Warning);
    // The second Yes deletes Нижние with Шкаф 600 and its details.
    ASSERT_TRUE(catalog.deleteCategory(lower, &progress));
    EXPECT_EQ(progress.maximum, 3);
    EXPECT_TRUE(progress.finished);
    QSqlQuery q = sql::query(db);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM un_dtls")) && q.next());
    EXPECT_EQ(q.value(0).toInt(), 2); // the moved product's details stay
    // Only Кухни remains; Спальни is not made in this test.
    EXPECT_EQ(catalog.tree()->size(), 1u);

    // Deleting the moved product asks once and takes its two detail rows.
    prompt.answers = {Answer::Yes};
    ASSERT_TRUE(catalog.deleteProduct(listed[1].id));
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM un_dtls")) && q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);
}

// Every call on tables that are not open returns the check's message for the window or the
// command line to tell, and asks and tells nothing itself.
TEST_P(Reference, CallsOnTablesNotOpenReturnTheCheckMessage)
{
    // Made on the same location but never opened.
    Database closed{location};
    MaterialStorage closedMaterials{closed, prompt};
    OffcutStorage closedOffcuts{closed, prompt};
    CatalogStorage closedCatalog{closed, prompt};
    // Each call must fail with the no-database message, error caption and warning icon.
    auto expectNotOpen = [&](const char *call, const auto &result) {
        SCOPED_TRACE(call);
        EXPECT_TRUE(result.failed());
        const Notice told = toldFor(result);
        EXPECT_EQ(told.text, msg::noDatabase());
        EXPECT_EQ(told.caption, msg::errorCaption());
        EXPECT_EQ(told.icon, Icon::Warning);
    };
    expectNotOpen("material list", closedMaterials.list());
    expectNotOpen("material add", closedMaterials.add(QStringLiteral("Дуб")));
    expectNotOpen("material remove", closedMaterials.remove(1));
    expectNotOpen("offcut rows", closedOffcuts.rows(1));
    expectNotOpen("offcut store", closedOffcuts.store(1, {0, 600, 400, 1, {}}));
    expectNotOpen("category tree", closedCatalog.tree());
    expectNotOpen("product rename", closedCatalog.renameProduct(1, QStringLiteral("Шкаф")));
    // The calls with more to say carry the message among their notices.
    for (const Reported<> &reported :
         {closedOffcuts.applyLedger(QStringLiteral("Дуб"), 2, {}, LedgerMode::Consume),
          closedCatalog.moveCategory(1, std::nullopt)}) {
        EXPECT_TRUE(reported.result.failed());
        ASSERT_EQ(reported.notices.size(), 1u);
        EXPECT_EQ(reported.notices[0].text, msg::noDatabase());
    }
    // None of these calls asked or showed anything.
    EXPECT_TRUE(prompt.questions.isEmpty());
    EXPECT_TRUE(prompt.messages.isEmpty());
}

// The catalogue as JSON keeps reading after a failed read of products, and returns the message
// of every one.
TEST_P(Reference, TheCatalogueAsJsonReturnsEveryFailedProductRead)
{
    const int kitchens = *catalog.addCategory(QStringLiteral("Кухни"), std::nullopt);
    ASSERT_TRUE(catalog.addCategory(QStringLiteral("Нижние"), kitchens));
    ASSERT_TRUE(catalog.addCategory(QStringLiteral("Спальни"), std::nullopt));
    // Dropping un_list makes every product read fail; on a server CASCADE also drops what depends
    // on the table.
    exec(onServer() ? QStringLiteral("DROP TABLE un_list CASCADE")
                    : QStringLiteral("DROP TABLE un_list"));
    const Reported<QJsonArray> listed = catalogJson(catalog);
    EXPECT_TRUE(listed.result.failed());
    // One notice for each of the three categories: the walk keeps going after a failure, and the
    // first notice is the result's own error.
    ASSERT_EQ(listed.notices.size(), 3u);
    EXPECT_EQ(listed.notices[0].text, noticeOf(listed.result.error()).text);
    for (const Notice &n : listed.notices) {
        EXPECT_TRUE(n.text.contains(QStringLiteral("un_list"))) << n.text.toStdString();
        EXPECT_EQ(n.caption, msg::errorCaption());
    }
    EXPECT_TRUE(prompt.messages.isEmpty());
}

TEST(ProductSets, OnlyAPositiveWholeNumberOfSetsIsTaken)
{
    struct Case
    {
        QString text;
        int sets;
        QString message;
    };
    // Empty text, 0 and a number past int get the sets message; text with a letter or a leading
    // space gets the general invalid-number message; each refusal gives 0 sets.
    const std::vector<Case> cases = {
        {QStringLiteral("3"), 3, {}},
        {QString(), 0, QStringLiteral("Недопустимое количество комплектов \"\"")},
        {QStringLiteral("0"), 0, QStringLiteral("Недопустимое количество комплектов \"0\"")},
        {QStringLiteral("2a"), 0, QStringLiteral("Недопустимое число \"2a\"")},
        {QStringLiteral(" 2"), 0, QStringLiteral("Недопустимое число \" 2\"")},
        {QStringLiteral("99999999999"), 0,
         QStringLiteral("Недопустимое количество комплектов \"99999999999\"")},
    };
    for (const Case &c : cases) {
        const SetsCheck check = checkSets(c.text);
        EXPECT_EQ(check.sets, c.sets) << c.text.toStdString();
        EXPECT_EQ(check.message, c.message) << c.text.toStdString();
    }
}

// Instantiates every Reference test for the database kinds the macro supplies.
VEDOLAN_ON_BOTH_KINDS(Reference);

namespace {

// What a label's code of the base names now: "LxW*N" of its row, "gone", or "obtained".
QString scanned(OffcutStorage &offcuts, int ident)
{
    // findOffcut yields an error, no piece, or a piece that is either a base row or an obtained
    // offcut carrying its order's number.
    const DbResult<std::optional<ScannedPiece>> found = offcuts.findOffcut(ident);
    if (!found.ok())
        return QStringLiteral("failed");
    if (!*found)
        return QStringLiteral("gone");
    const ScannedPiece &p = **found;
    return p.inBase ? QStringLiteral("%1x%2*%3").arg(p.height).arg(p.width).arg(p.count)
                    : QStringLiteral("obtained %1x%2 by %3")
                          .arg(p.height)
                          .arg(p.width)
                          .arg(p.code.zakazNo);
}

// The row of that size (and article, when one is given).
OffcutBaseRow rowOf(OffcutStorage &offcuts, int materialId, int height, int width,
                    const QString &articul = {})
{
    // The first row of that size, and of that article when one is given; a default-built row when
    // none matches.
    const DbResult<std::vector<OffcutBaseRow>> rows = offcuts.rows(materialId);
    for (const OffcutBaseRow &r : *rows)
        if (r.height == height && r.width == width && (articul.isEmpty() || r.articul == articul))
            return r;
    return {};
}

int identOf(OffcutStorage &offcuts, int materialId, int height, int width)
{
    return rowOf(offcuts, materialId, height, width).ident;
}

} // namespace

// An identity stays with its piece while merges renumber the rows; a merged row keeps the oldest
// and the other still finds it; a used-up row's identity names nothing and is never given again.
TEST_P(Reference, OffcutIdentitiesSurviveMergesAndRenumberingAndAreNeverReused)
{
    const int a = material(QStringLiteral("Дуб"));
    // Three rows in two articles, stored through store so each gets an identity.
    ASSERT_TRUE(offcuts.store(a, {0, 900, 500, 1, QStringLiteral("A")}));
    ASSERT_TRUE(offcuts.store(a, {0, 600, 400, 2, QStringLiteral("B")}));
    ASSERT_TRUE(offcuts.store(a, {0, 600, 400, 1, QStringLiteral("A")}));
    const int big = identOf(offcuts, a, 900, 500);
    const int b = rowOf(offcuts, a, 600, 400, QStringLiteral("B")).ident;
    const int small = rowOf(offcuts, a, 600, 400, QStringLiteral("A")).ident;
    ASSERT_TRUE(big > 0 && b > 0 && small > 0);
    EXPECT_EQ(std::set<int>({big, b, small}).size(), 3u);

    // A fourth row sorts first and renumbers the others; the identities stay.
    ASSERT_TRUE(offcuts.store(a, {0, 300, 300, 1, QStringLiteral("0")}));
    EXPECT_EQ(identOf(offcuts, a, 900, 500), big);
    EXPECT_EQ(scanned(offcuts, big), QStringLiteral("900x500*1"));

    // "B" becomes "A": the merged row keeps the older identity, the other still finds it.
    OffcutBaseRow renamed = rowOf(offcuts, a, 600, 400, QStringLiteral("B"));
    ASSERT_EQ(renamed.ident, b);
    renamed.articul = QStringLiteral("A");
    ASSERT_TRUE(offcuts.store(a, renamed));
    EXPECT_EQ(identOf(offcuts, a, 600, 400), std::min(b, small));
    // The identity lost in the merge still finds the merged row.
    EXPECT_EQ(scanned(offcuts, b), QStringLiteral("600x400*3"));
    EXPECT_EQ(scanned(offcuts, small), QStringLiteral("600x400*3"));

    // Used up: its identity names nothing; a new piece of that size gets a new one.
    ASSERT_TRUE(offcuts.remove(a, rowOf(offcuts, a, 900, 500).id));
    EXPECT_EQ(scanned(offcuts, big), QStringLiteral("gone"));
    ASSERT_TRUE(offcuts.store(a, {0, 900, 500, 1, QStringLiteral("A")}));
    // A new piece of the same size gets an identity above all given before.
    EXPECT_GT(identOf(offcuts, a, 900, 500), std::max({big, b, small}));
    // 999 was never given and also finds nothing.
    EXPECT_EQ(scanned(offcuts, 999), QStringLiteral("gone"));
}

// The obtained offcuts of a stored order's calculation are labelled before the ledger stores
// them; the ledger stores them with those identities, asked again they are the same.
TEST_P(Reference, ObtainedOffcutsKeepTheIdentitiesTheirLabelsCarry)
{
    const int a = material(QStringLiteral("Дуб"));
    // A 500x300 already in the base, which one obtained size will join.
    ASSERT_TRUE(offcuts.store(a, {0, 500, 300, 1, {}}));
    const int stored = identOf(offcuts, a, 500, 300);
    const int zakazNo = order(a);
    const std::vector<std::pair<int, int>> sizes = {{700, 300}, {500, 300}};
    // Identities are given to the order's obtained sizes before any ledger, in the order of sizes;
    // asking again returns the same ones, and order 0 gets none.
    const std::vector<int> idents = *offcuts.obtainedIdents(zakazNo, QStringLiteral("Дуб"), sizes);
    ASSERT_EQ(idents.size(), 2u);
    EXPECT_EQ(scanned(offcuts, idents[0]), QStringLiteral("obtained 700x300 by %1").arg(zakazNo));
    EXPECT_EQ(*offcuts.obtainedIdents(zakazNo, QStringLiteral("Дуб"), sizes), idents);
    EXPECT_TRUE(offcuts.obtainedIdents(0, QStringLiteral("Дуб"), sizes)->empty());

    const int kerf = 2;
    // Kerf 2 makes 704x304 a 700x300 and 504x304 a 500x300.
    ASSERT_TRUE(offcuts.applyLedger(QStringLiteral("Дуб"), kerf,
                                    {{704, 304, 2, 0}, {504, 304, 1, 0}}, LedgerMode::Recalculate,
                                    zakazNo));
    // The new 700x300 row takes the identity its label already carries.
    EXPECT_EQ(identOf(offcuts, a, 700, 300), idents[0]);
    EXPECT_EQ(scanned(offcuts, idents[0]), QStringLiteral("700x300*2"));
    // The second joined the row of its size, which keeps its older identity.
    EXPECT_EQ(identOf(offcuts, a, 500, 300), stored);
    // The other label finds the 500x300 row it joined, now holding 2.
    EXPECT_EQ(scanned(offcuts, idents[1]), QStringLiteral("500x300*2"));
    EXPECT_EQ(*offcuts.obtainedIdents(zakazNo, QStringLiteral("Дуб"), sizes), idents);
}

// A base from before the identities gets one for every row when opened; a copy of the database
// takes the identities and those given along.
TEST_P(Reference, RowsWithoutIdentitiesGetThemWhenOpenedAndCopiesKeepThem)
{
    const int a = material(QStringLiteral("Дуб"));
    offcut(a, 1, 600, 400, 2);
    offcut(a, 2, 800, 300, 1);
    offcut(kNoMaterial, 1, 100, 100, 1);
    // Dropping the identities table and column gives the earlier layout; the probe's pending
    // letters are pinned as AA.
    reopenAfter({QStringLiteral("DROP TABLE offident"),
                 QStringLiteral("ALTER TABLE addoth DROP COLUMN Add_Ident")},
                QStringLiteral("AA"));
    OffcutStorage storage(reopened, reopenedPrompt);
    std::set<int> idents;
    for (const int m : {a, kNoMaterial}) {
        const DbResult<std::vector<OffcutBaseRow>> rows = storage.rows(m);
        for (const OffcutBaseRow &r : *rows)
            idents.insert(r.ident);
    }
    // Opening gives the three rows, across both materials, the identities 1 to 3.
    EXPECT_EQ(idents, (std::set<int>{1, 2, 3}));
    const int ident = identOf(storage, a, 800, 300);
    EXPECT_EQ(scanned(storage, ident), QStringLiteral("800x300*1"));

    Database copy(freshDatabase(DatabaseKind::Folder));
    ASSERT_TRUE(copy.OpenDatabase(prompt));
    // The copy takes the identities along, so the 800x300 is found by the same one.
    ASSERT_TRUE(copyDatabase(reopened, copy, false));
    OffcutStorage copied(copy, prompt);
    EXPECT_EQ(scanned(copied, ident), QStringLiteral("800x300*1"));
    ASSERT_TRUE(copied.store(a, {0, 200, 200, 1, {}}));
    // The next identity in the copy is 4, after the copied ones.
    EXPECT_EQ(identOf(copied, a, 200, 200), 4);
    // A row whose identity the table of identities lost is still found by it, and its number
    // is still not given again.
    ASSERT_TRUE(sql::query(copy).exec(QStringLiteral("DELETE FROM offident")));
    EXPECT_EQ(scanned(copied, ident), QStringLiteral("800x300*1"));
    ASSERT_TRUE(copied.store(a, {0, 250, 250, 1, {}}));
    EXPECT_EQ(identOf(copied, a, 250, 250), 5);
}

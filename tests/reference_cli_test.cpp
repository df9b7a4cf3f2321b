/*
 * Drives the command-line tool end to end on a database of the kind the fixture is parameterised
 * with, checking exit codes, error text and the JSON it prints for materials, offcuts, orders,
 * calculations and catalogue products. The ReferenceCli fixture gives each test object its own
 * folder and database. cli routes every command to that database, file writes the JSON inputs the
 * commands read, and base reads a material's offcuts back as short strings. Steps build on earlier
 * state: an order is imported first, and the key it prints is what calc, release and product
 * commands take. The tests pin code 0 for success, 2 for refused input or a change that needs
 * --yes, and 1 for something not found.
 */
#include "clisupport.h"
#include "core/catalogstorage.h"
#include "testsupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

using namespace vedolan;
using namespace vedolan::test;

namespace {

class ReferenceCli : public OnBothKinds
{
protected:
    // Puts --db and this test's database ahead of the command words, so every call, error cases
    // included, runs against the database the earlier steps filled.
    CliRun cli(const QStringList &args)
    {
        return test::cli(QStringList{QStringLiteral("--db"), db} + args);
    }

    // Writes the bytes under name in the test folder and returns the path to pass as an argument;
    // calling it again with the same name rewrites that file, which the rename test relies on when
    // it reuses the earlier path.
    QString file(const char *name, const QByteArray &bytes)
    {
        return writeFile(folder, name, bytes);
    }

    // The offcut base of a material as "LxW*N" in Add_ID order.
    QStringList base(const QString &material)
    {
        // EXPECT rather than ASSERT, so a failing list still records the code and stderr and
        // returns whatever parses: an empty list when the output is not a JSON array.
        const CliRun r = cli({QStringLiteral("offcut"), QStringLiteral("list"), material});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        QStringList rows;
        for (const QJsonValue &v : QJsonDocument::fromJson(r.out.toUtf8()).array()) {
            const QJsonObject o = v.toObject();
            // Add_Height comes first, so a row of height 600, width 400 and count 5 reads
            // 600x400*5, the order in which offcut add takes its numbers.
            rows.append(QStringLiteral("%1x%2*%3")
                            .arg(o[QStringLiteral("Add_Height")].toInt())
                            .arg(o[QStringLiteral("Add_Width")].toInt())
                            .arg(o[QStringLiteral("Add_Count")].toInt()));
        }
        return rows;
    }

    QString folder = freshFolder(QStringLiteral("reference-cli"));
    QString db = freshDatabase(GetParam());
};

} // namespace

TEST_P(ReferenceCli, AnOrderIsCutFromTheBaseAndTheLedgerTakesTheOffcutsOut)
{
    const QString s = QStringLiteral("ЛДСП");
    ASSERT_EQ(cli({QStringLiteral("material"), QStringLiteral("add"), s}).code, 0);
    // A lower-case spelling of the stored name is refused with code 2, and the duplicate message
    // appears exactly once, so names are compared without letter case.
    CliRun r = cli({QStringLiteral("material"), QStringLiteral("add"), QStringLiteral("лдсп")});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err.count(QStringLiteral("уже введен")), 1) << r.err.toStdString();
    // Two adds of the same size and article A end up as one row: 2 + 3 gives the single 600x400*5
    // checked next.
    for (const char *count : {"2", "3"})
        ASSERT_EQ(cli({QStringLiteral("offcut"), QStringLiteral("add"), s, QStringLiteral("600"),
                       QStringLiteral("400"), QLatin1String(count), QStringLiteral("A")})
                      .code,
                  0);
    EXPECT_EQ(base(s), QStringList{QStringLiteral("600x400*5")});
    // 32001 is one past the 32000 limit, so the add is refused with code 2 and the message quotes
    // the limit.
    r = cli({QStringLiteral("offcut"), QStringLiteral("add"), s, QStringLiteral("32001"),
             QStringLiteral("400"), QStringLiteral("1")});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("32000x32000")));

    // A 2800x2070 sheet with kerf 2, two 560x380 shelves and one 2000x500 side; only the shelves
    // fit on a 600x400 offcut.
    const QString order = file("order.json", R"({"Name": "Кухня", "Number": "1",
        "Date": "2025-01-20", "Matherial": "ЛДСП", "ListHeight": 2800, "ListWidth": 2070,
        "ListDopusk": 2, "OthodH": 100, "OthodW": 100,
        "Details": [{"Name": "Полка", "Height": 560, "Width": 380, "Number": 2},
                    {"Name": "Бок", "Height": 2000, "Width": 500, "Number": 1}]})");
    // import prints the new order's key on stdout; trimming drops the line end so the key can be
    // passed on as an argument.
    r = cli({QStringLiteral("order"), QStringLiteral("import"), order});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString key = r.out.trimmed();
    const QString method = file("method.json", R"({"use_offcut_base": true})");

    // --ledger recalc makes the calculation also update the base: used offcuts are taken out and
    // the obtained ones added.
    r = cli({QStringLiteral("calc"), QStringLiteral("--order"), key, QStringLiteral("--method"),
             method, QStringLiteral("--ledger"), QStringLiteral("recalc")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QJsonObject result = QJsonDocument::fromJson(r.out.toUtf8()).object();
    // Each obtained entry is an array of height, width and count, turned below into the same LxW*N
    // shape as base rows.
    const QJsonArray obtained = result[QStringLiteral("obtained_offcuts")].toArray();
    ASSERT_FALSE(obtained.isEmpty());
    // Two base offcuts went into the shelves; the obtained ones came in at their net size.
    QStringList expected{QStringLiteral("600x400*3")};
    for (const QJsonValue &v : obtained) {
        const QJsonArray a = v.toArray();
        expected.append(
            QStringLiteral("%1x%2*%3").arg(a[0].toInt()).arg(a[1].toInt()).arg(a[2].toInt()));
    }
    QStringList stored = base(s);
    // Both sides are sorted, because base lists by Add_ID and the obtained offcuts need not come
    // in that order.
    std::sort(stored.begin(), stored.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(stored, expected);

    // A stored order that is not there, an unknown material.
    r = cli({QStringLiteral("calc"), QStringLiteral("--order"), QStringLiteral("999")});
    EXPECT_EQ(r.code, 1);
    r = cli({QStringLiteral("offcut"), QStringLiteral("list"), QStringLiteral("Нет такого")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Нет такого")));
}

TEST_P(ReferenceCli, ACalculationReservesItsBaseOffcutsForItsOrderUntilTheLedgerOrARelease)
{
    const QString s = QStringLiteral("ЛДСП");
    ASSERT_EQ(cli({QStringLiteral("material"), QStringLiteral("add"), s}).code, 0);
    // Two 600x400 offcuts, exactly what one order's two shelves need, so the first calculation
    // reserves the whole row.
    ASSERT_EQ(cli({QStringLiteral("offcut"), QStringLiteral("add"), s, QStringLiteral("600"),
                   QStringLiteral("400"), QStringLiteral("2")})
                  .code,
              0);
    const QStringList list = {QStringLiteral("offcut"), QStringLiteral("list"), s};
    // The list output before any reservation is kept verbatim; after the release it must match it
    // byte for byte.
    const QString unreserved = cli(list).out;
    QStringList keys;
    // Two orders differing only in Number, which is set to the file name, so both want the same
    // two offcuts.
    for (const char *name : {"a.json", "b.json"}) {
        const QString order = file(name, QByteArray(R"({"Name": "Кухня", "Number": ")") + name +
                                             R"(", "Date": "2025-01-20", "Matherial": "ЛДСП",
            "ListHeight": 2800, "ListWidth": 2070, "ListDopusk": 2,
            "Details": [{"Name": "Полка", "Height": 560, "Width": 380, "Number": 2}]})");
        const CliRun r = cli({QStringLiteral("order"), QStringLiteral("import"), order});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        keys.append(r.out.trimmed());
    }
    const QString method = file("method.json", R"({"use_offcut_base": true})");
    // Extra arguments such as a ledger mode go after the method; a non-zero code is recorded but
    // the test carries on.
    auto calc = [&](const QString &key, const QStringList &more = {}) {
        const CliRun r = cli(QStringList{QStringLiteral("calc"), QStringLiteral("--order"), key,
                                         QStringLiteral("--method"), method} +
                             more);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
    };
    // The row as "reserved/free@orders", with the base's own keys as they always were.
    auto row = [&]() -> QString {
        const CliRun r = cli(list);
        const QJsonArray rows = QJsonDocument::fromJson(r.out.toUtf8()).array();
        // No row at all means a ledger took the offcuts out of the base.
        if (rows.isEmpty())
            return QStringLiteral("none");
        const QJsonObject o = rows[0].toObject();
        // A reservation leaves the stored count alone: the row keeps Add_Count 2 whatever is
        // reserved.
        EXPECT_EQ(o[QStringLiteral("Add_Count")].toInt(), 2);
        // Only rows with a reservation carry the Reserved, Free and Orders keys.
        if (!o.contains(QStringLiteral("Reserved")))
            return QStringLiteral("unreserved");
        QStringList orders;
        for (const QJsonValue &v : o[QStringLiteral("Orders")].toArray())
            orders.append(QString::number(v.toInt()));
        return QStringLiteral("%1/%2@%3")
            .arg(o[QStringLiteral("Reserved")].toInt())
            .arg(o[QStringLiteral("Free")].toInt())
            .arg(orders.join(QLatin1Char(',')));
    };

    // The first order's plan takes both offcuts, so the row reads 2 reserved, 0 free, held by that
    // order's key.
    calc(keys[0]);
    EXPECT_EQ(row(), QStringLiteral("2/0@") + keys[0]);
    calc(keys[1]); // nothing free: its plan takes standard sheets and reserves nothing
    EXPECT_EQ(row(), QStringLiteral("2/0@") + keys[0]);

    CliRun r = cli({QStringLiteral("offcut"), QStringLiteral("release"), keys[0]});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(cli(list).out, unreserved); // as it was before anything was reserved
    // x is not an order key: code 1, and the message names the order key.
    r = cli({QStringLiteral("offcut"), QStringLiteral("release"), QStringLiteral("x")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("ключ заказа"))) << r.err.toStdString();

    // With the base free again, the second order now reserves both.
    calc(keys[1]);
    EXPECT_EQ(row(), QStringLiteral("2/0@") + keys[1]);
    // The ledger of the order's next plan takes out the offcuts and their reservation.
    calc(keys[1], {QStringLiteral("--ledger"), QStringLiteral("consume")});
    EXPECT_EQ(row(), QStringLiteral("none"));
    // The row is gone, so the first order finds nothing to reserve and the list stays empty.
    calc(keys[0]);
    EXPECT_EQ(row(), QStringLiteral("none"));
}

TEST_P(ReferenceCli, MaterialsAreRenamedIntoEachOtherOnlyWithYes)
{
    for (const char16_t *name : {u"Дуб", u"Ясень"})
        ASSERT_EQ(
            cli({QStringLiteral("material"), QStringLiteral("add"), QString::fromUtf16(name)}).code,
            0);
    ASSERT_EQ(cli({QStringLiteral("offcut"), QStringLiteral("add"), QStringLiteral("Дуб"),
                   QStringLiteral("600"), QStringLiteral("400"), QStringLiteral("2")})
                  .code,
              0);
    // The new name matches the other material only without letter case, so this rename merges one
    // material into the other.
    const QStringList rename{QStringLiteral("material"), QStringLiteral("rename"),
                             QStringLiteral("дуб"), QStringLiteral("ЯСЕНЬ")};
    // A merge needs --yes; without it the command answers code 2.
    EXPECT_EQ(cli(rename).code, 2);
    EXPECT_EQ(cli(rename + QStringList{QStringLiteral("--yes")}).code, 0);
    // After the merge the offcuts of Дуб are listed under Ясень.
    EXPECT_EQ(base(QStringLiteral("Ясень")), QStringList{QStringLiteral("600x400*2")});

    // A length of 0 is refused with code 2 and the same message the defaults dialog gives.
    const QString defaults = file("defaults.json", R"({"ML_Overwrite": true, "ML_Height": 0})");
    CliRun r =
        cli({QStringLiteral("material"), QStringLiteral("set"), QStringLiteral("Ясень"), defaults});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Недопустимое число \"0\" в параметре длина листа")));
    // The same name rewrites the file whose path defaults still holds; ML_Overwrite given as 1 and
    // ML_Width as the string "2070" are both taken, the width stored as the number 2070.
    file("defaults.json", R"({"ML_Overwrite": 1, "ML_Height": 2800, "ML_Width": "2070",
        "ML_OthSq": 0.5, "ML_Border1": "ПВХ"})");
    ASSERT_EQ(
        cli({QStringLiteral("material"), QStringLiteral("set"), QStringLiteral("Ясень"), defaults})
            .code,
        0);
    r = cli({QStringLiteral("material"), QStringLiteral("list")});
    // Only one material is left after the merge, so the first listed row is Ясень.
    const QJsonObject row = QJsonDocument::fromJson(r.out.toUtf8()).array()[0].toObject();
    EXPECT_EQ(row[QStringLiteral("ML_Width")].toInt(), 2070);
    EXPECT_DOUBLE_EQ(row[QStringLiteral("ML_OthSq")].toDouble(), 0.5);
    EXPECT_EQ(row[QStringLiteral("ML_Border1")].toString(), QStringLiteral("ПВХ"));
}

// The default material (the empty name) is refused with its own messages whether or not a row of
// it is stored, and stays as it was.
TEST_P(ReferenceCli, TheDefaultMaterialIsNeitherDeletedNorConfigured)
{
    const QString defaults =
        file("defaults.json", R"({"ML_Overwrite": 1, "ML_Height": 2800, "ML_Width": 2070})");
    const QString material = QStringLiteral("material");
    // Each case pairs arguments with the one message expected; an empty name and a name of only
    // spaces both count as the default material for delete.
    const std::pair<QStringList, QString> cases[] = {
        {{material, QStringLiteral("delete"), QString(), QStringLiteral("--yes")},
         QStringLiteral("Удаление материала: Материал по умолчанию не может быть удален")},
        {{material, QStringLiteral("delete"), QStringLiteral("  "), QStringLiteral("--yes")},
         QStringLiteral("Удаление материала: Материал по умолчанию не может быть удален")},
        {{material, QStringLiteral("set"), QString(), defaults},
         QStringLiteral("Изменение материала: Изменение параметров материала по умолчанию "
                        "осуществляется в настройках листа по умолчанию из меню \"Настройка\"")},
    };
    // The cases run first with no row of the default material, then after one is added, and must
    // answer the same both times.
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "row stored" : "no row");
        if (stored) {
            // A material with the empty name can be added; it is the default material's row.
            ASSERT_EQ(cli({material, QStringLiteral("add"), QString()}).code, 0);
        }
        for (const auto &[args, told] : cases) {
            const CliRun r = cli(args);
            EXPECT_EQ(r.code, 2) << args.join(u' ').toStdString() << "\n" << r.err.toStdString();
            EXPECT_EQ(r.err.count(told), 1) << r.err.toStdString();
        }
        const CliRun r = cli({material, QStringLiteral("list")});
        const QJsonArray rows = QJsonDocument::fromJson(r.out.toUtf8()).array();
        // The refused calls neither removed the stored row nor created one where there was none.
        ASSERT_EQ(rows.size(), stored ? 1 : 0) << r.out.toStdString();
        if (stored) {
            // ML_Overwrite still 0 shows the set call did not write the file's value of 1.
            EXPECT_EQ(rows[0].toObject()[QStringLiteral("ML_Overwrite")].toInt(), 0);
        }
    }
}

TEST_P(ReferenceCli, AProductIsSavedFromAnOrderAndAddedToAnotherBySets)
{
    {
        // The categories are made directly through CatalogStorage; this scope ends before the tool
        // is run.
        ScriptedPrompt prompt;
        Database database(db);
        ASSERT_TRUE(database.OpenDatabase(prompt));
        CatalogStorage catalog(database, prompt);
        // std::nullopt as parent makes a top-level category, whose id becomes the parent of the
        // second.
        const DbResult<int> kitchens = catalog.addCategory(QStringLiteral("Кухни"), std::nullopt);
        ASSERT_TRUE(kitchens && catalog.addCategory(QStringLiteral("Нижние"), *kitchens));
    }
    // An order with no material whose single detail, 700x500, has Number 2.
    const QString order = file("order.json", R"({"Name": "Шкаф", "Number": "1",
        "Date": "2025-01-20", "ListHeight": 2800, "ListWidth": 2070,
        "Details": [{"Name": "Бок", "Height": 700, "Width": 500, "Number": 2}]})");
    const QString key =
        cli({QStringLiteral("order"), QStringLiteral("import"), order}).out.trimmed();
    // There is no Верхние category, so saving there fails with code 1 and the message names the
    // path.
    CliRun r = cli({QStringLiteral("product"), QStringLiteral("save"), key,
                    QStringLiteral("Кухни/Верхние"), QStringLiteral("Шкаф 600")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Кухни/Верхние")));
    // The path is matched part by part without letter case, so кухни/нижние finds the two
    // categories made above.
    r = cli({QStringLiteral("product"), QStringLiteral("save"), key, QStringLiteral("кухни/нижние"),
             QStringLiteral("Шкаф 600")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    r = cli({QStringLiteral("product"), QStringLiteral("list")});
    // The list is a tree: element 0 is Кухни, and its first child, Нижние, carries the products.
    const QJsonObject lower = QJsonDocument::fromJson(r.out.toUtf8())
                                  .array()[0]
                                  .toObject()[QStringLiteral("children")]
                                  .toArray()[0]
                                  .toObject();
    EXPECT_EQ(lower[QStringLiteral("level")].toInt(), 1);
    EXPECT_EQ(lower[QStringLiteral("products")].toArray()[0].toObject()[QStringLiteral("name")],
              QStringLiteral("Шкаф 600"));

    // The product is found without letter case; the sets count is appended on each call.
    const QStringList add{QStringLiteral("product"), QStringLiteral("add"), key,
                          QStringLiteral("шкаф 600")};
    // An empty sets count is refused with code 2 and a message that quotes it.
    r = cli(add + QStringList{QString()});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Недопустимое количество комплектов \"\"")));
    ASSERT_EQ(cli(add + QStringList{QStringLiteral("3")}).code, 0);
    r = cli({QStringLiteral("order"), QStringLiteral("export"), key});
    const QJsonArray details =
        QJsonDocument::fromJson(r.out.toUtf8()).object()[QStringLiteral("Details")].toArray();
    // The order now holds its own side plus the product's single detail line.
    ASSERT_EQ(details.size(), 2);
    // The product was saved from this order, whose side has Number 2, so 3 sets give 2 × 3 = 6.
    EXPECT_EQ(details[1].toObject()[QStringLiteral("Number")].toInt(), 6);
}

// Instantiates every ReferenceCli test for the database kinds the macro supplies.
VEDOLAN_ON_BOTH_KINDS(ReferenceCli);

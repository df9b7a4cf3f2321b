// The repair of damaged table files, run as a user runs it: the command line's status and repair
// on a folder database whose files were damaged page by page.

#include "clisupport.h"
#include "testsupport.h"

#include "core/database.h"
#include "core/sqlsupport.h"
#include "core/tablelayout.h"
#include "maintenance/maintenancemessages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <optional>

using namespace vedolan;
using namespace vedolan::test;

namespace {

constexpr int kOrders = 200;
constexpr int kDetailsPerOrder = 3;

// Orders and their details, every column filled, with names long enough that each table and
// its indexes take many pages.
void fill(Database &db)
{
    ASSERT_TRUE(db.beginWrite());
    for (const char *name : {"zakaz", "details"}) {
        const TableDef &t = tableDef(QLatin1String(name));
        QStringList names;
        QStringList marks;
        for (const ColumnDef &c : t.columns) {
            names.append(quoted(c.name));
            marks.append(QStringLiteral("?"));
        }
        QSqlQuery q = sql::query(db);
        ASSERT_TRUE(q.prepare(QStringLiteral("INSERT INTO ") + t.name + QStringLiteral(" (") +
                              names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                              marks.join(QStringLiteral(", ")) + QLatin1Char(')')));
        const int rows = t.name == QLatin1String("zakaz") ? kOrders : kOrders * kDetailsPerOrder;
        for (int r = 0; r < rows; ++r) {
            for (std::size_t j = 0; j < t.columns.size(); ++j) {
                const ColumnDef &c = t.columns[j];
                QVariant v;
                if (c.name == QLatin1String("Zakaz_No"))
                    v = t.name == QLatin1String("zakaz") ? r + 1 : r / kDetailsPerOrder + 1;
                else if (c.name == QLatin1String("Detail_No"))
                    v = r % kDetailsPerOrder + 1;
                else if (c.name == QLatin1String("Zakaz_Date"))
                    v = QStringLiteral("2024-05-%1").arg(r % 28 + 1, 2, 10, QLatin1Char('0'));
                else if (c.type == QLatin1String("INTEGER"))
                    v = 100 + r % 500;
                else if (c.type == QLatin1String("BOOLEAN"))
                    v = (r + int(j)) % 2 == 0;
                else if (c.type == QLatin1String("REAL"))
                    v = r * 1.25;
                else
                    v = QStringLiteral("Фасад шкафа %1").arg(r).left(10);
                if (c.name == QLatin1String("Zakaz_Name") || c.name == QLatin1String("Detail_Name"))
                    v = QStringLiteral("Кухонный гарнитур, деталь %1 из МДФ").arg(r);
                q.bindValue(int(j), v);
            }
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }
    }
    ASSERT_TRUE(db.commit());
}

// Every row of a table file, as text.
QStringList rowsOfTable(const QString &file, const QString &table)
{
    QStringList rows;
    for (const QVariantList &row : rowsOf(file, QStringLiteral("SELECT * FROM ") + table)) {
        QStringList values;
        for (const QVariant &v : row)
            values.append(v.isNull() ? QStringLiteral("NULL") : v.toString());
        rows.append(values.join(QLatin1Char('|')));
    }
    return rows;
}

// The b-tree pages of a database file, read as SQLite lays them out.
struct FilePages
{
    QByteArray bytes;
    int pageSize = 0;

    explicit FilePages(const QString &path)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        bytes = f.readAll();
        pageSize = (uchar(bytes[16]) << 8) | uchar(bytes[17]);
    }
    int pageCount() const { return int(bytes.size() / pageSize); }
    int u16(int at) const { return (uchar(bytes[at]) << 8) | uchar(bytes[at + 1]); }
    int u32(int at) const { return (u16(at) << 16) | u16(at + 2); }
    // The page's b-tree header (page 1 has the file header before it).
    int header(int page) const { return (page - 1) * pageSize + (page == 1 ? 100 : 0); }
    bool isLeaf(int page) const
    {
        const int type = bytes[header(page)];
        return type == 0x0d || type == 0x0a;
    }
    int cells(int page) const { return u16(header(page) + 3); }
    // The children of an interior page, in key order.
    QList<int> children(int page) const
    {
        QList<int> result;
        const int h = header(page);
        for (int i = 0; i < cells(page); ++i)
            result.append(u32((page - 1) * pageSize + u16(h + 12 + 2 * i)));
        result.append(u32(h + 8));
        return result;
    }
    // The leaves of a tree in key order, with the pages above them.
    void walk(int page, const std::function<void(int leaf)> &leaf,
              const std::function<void(int page)> &any = {}) const
    {
        if (any)
            any(page);
        if (isLeaf(page))
            leaf(page);
        else
            for (int child : children(page))
                walk(child, leaf, any);
    }
    QList<int> leaves(int root) const
    {
        QList<int> result;
        walk(root, [&](int page) { result.append(page); });
        return result;
    }
    // The rows a tree still gives when the file ends after the first kept pages.
    int rowsWithin(int root, int kept) const
    {
        int rows = 0;
        std::function<void(int)> count = [&](int page) {
            if (page > kept)
                return;
            if (isLeaf(page))
                rows += cells(page);
            else
                for (int child : children(page))
                    count(child);
        };
        count(root);
        return rows;
    }
    // Whether every page of a tree lies within the first kept pages.
    bool within(int root, int kept) const
    {
        bool all = true;
        walk(
            root, [](int) {}, [&](int page) { all = all && page <= kept; });
        return all;
    }
};

int rootPage(const QString &file, const QString &name)
{
    const QList<QVariantList> rows = rowsOf(
        file, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = '%1'").arg(name));
    return rows.isEmpty() ? 0 : rows[0][0].toInt();
}

void zeroPage(const QString &file, int page, int pageSize)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(qint64(page - 1) * pageSize));
    ASSERT_EQ(f.write(QByteArray(pageSize, '\0')), pageSize);
}

// What a damage leaves of a table: how many of its rows every page still holds, and whether an
// intact tree of the file still tells how many there were.
struct Expected
{
    int rows = 0;
    bool lostKnown = true;
    bool readsAsDatabase = true; // else the file no longer says that it is a database
};

struct Damage
{
    const char *name;
    const char *table;
    // Damages the file and says what is left.
    std::function<Expected(const QString &file, const FilePages &pages, int total)> apply;
};

// The root page of the file's table zeroed: its leaves are cut off from the table, whole, and
// their rows go back; the indexes are whole and tell how many rows there were.
Expected zeroedRoot(const QString &file, const FilePages &pages, int total)
{
    const int root = rootPage(file, QFileInfo(file).baseName());
    EXPECT_FALSE(pages.isLeaf(root));
    zeroPage(file, root, pages.pageSize);
    return Expected{total, true};
}

const Damage kDamages[] = {
    {"a zeroed leaf in the middle of the details", "details",
     [](const QString &file, const FilePages &pages, int total) {
         const QList<int> leaves = pages.leaves(rootPage(file, QStringLiteral("details")));
         EXPECT_GE(leaves.size(), 5);
         const int middle = leaves[leaves.size() / 2];
         zeroPage(file, middle, pages.pageSize);
         // The key index is whole and tells how many rows there were.
         return Expected{total - pages.cells(middle), true};
     }},
    {"the zeroed root page of the details", "details", zeroedRoot},
    {"the zeroed root page of the orders", "zakaz", zeroedRoot},
    {"a truncated order file", "zakaz",
     [](const QString &file, const FilePages &pages, int) {
         const int kept = pages.pageCount() * 2 / 3;
         bool known = false;
         for (const char *index : {"Zakaz$Date", "Zakaz$Number", "Zakaz$Name"})
             known = known || pages.within(rootPage(file, QLatin1String(index)), kept);
         const int rows = pages.rowsWithin(rootPage(file, QStringLiteral("zakaz")), kept);
         EXPECT_TRUE(QFile::resize(file, qint64(kept) * pages.pageSize));
         return Expected{rows, known};
     }},
    {"the zeroed first page of the details", "details",
     [](const QString &file, const FilePages &pages, int total) {
         zeroPage(file, 1, pages.pageSize);
         // The schema and the file's header are gone; every row is on a page of its own.
         return Expected{total, false, false};
     }},
    {"a zeroed leaf of the details' key index", "details",
     [](const QString &file, const FilePages &pages, int total) {
         const QList<int> leaves =
             pages.leaves(rootPage(file, QStringLiteral("sqlite_autoindex_details_1")));
         zeroPage(file, leaves[leaves.size() / 2], pages.pageSize);
         return Expected{total, true};
     }},
};

void PrintTo(const Damage &damage, std::ostream *os)
{
    *os << damage.name;
}

class RepairOfDamage : public ::testing::TestWithParam<Damage>
{
};

TEST_P(RepairOfDamage, EveryRowOfAnUndamagedPageComesBackAndTheLossIsCounted)
{
    const Damage &damage = GetParam();
    const QString folder = freshDatabase(DatabaseKind::Folder);
    {
        ScriptedPrompt prompt;
        Database db(folder);
        ASSERT_TRUE(db.OpenDatabase(prompt));
        fill(db);
    }
    const QString table = QLatin1String(damage.table);
    const QString file = folder + QLatin1Char('/') + table + QStringLiteral(".db");
    const QStringList before = rowsOfTable(file, table);
    const QStringList otherBefore =
        rowsOfTable(folder + QStringLiteral("/zakaz.db"), QStringLiteral("zakaz"));
    const Expected expected = damage.apply(file, FilePages(file), int(before.size()));
    ASSERT_FALSE(HasFailure());
    const QByteArray damagedBytes = FilePages(file).bytes;
    // A workshop shares the folder through a group that writes it.
    const QFile::Permissions shared = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                      QFile::WriteGroup | QFile::ReadUser | QFile::WriteUser;
    ASSERT_TRUE(QFile::setPermissions(file, shared));
    ASSERT_LE(expected.rows, before.size());

    const CliRun damaged =
        cli({QStringLiteral("--db"), folder, QStringLiteral("db"), QStringLiteral("status")});
    EXPECT_EQ(damaged.code, 1) << damaged.out.toStdString();
    EXPECT_TRUE(damaged.out.contains(expected.readsAsDatabase
                                         ? msg::databaseDamaged()
                                         : QStringLiteral("Файл не является базой данных")))
        << damaged.out.toStdString();
    EXPECT_TRUE(damaged.out.contains(file)) << damaged.out.toStdString();

    const CliRun repaired =
        cli({QStringLiteral("--db"), folder, QStringLiteral("db"), QStringLiteral("repair")});
    ASSERT_EQ(repaired.code, 0) << repaired.out.toStdString() << repaired.err.toStdString();
    const int lost = int(before.size()) - expected.rows;
    const QString told = msg::tableRecovered(
        table, expected.rows, expected.lostKnown ? std::optional<int>(lost) : std::nullopt, 0,
        file + QStringLiteral(".damaged"));
    EXPECT_TRUE(repaired.out.contains(told.left(told.indexOf(QLatin1Char('\r')))))
        << repaired.out.toStdString() << told.toStdString();
    EXPECT_TRUE(repaired.out.contains(msg::repairDone())) << repaired.out.toStdString();
    // The damaged file is kept beside as it was.
    ASSERT_TRUE(QFileInfo::exists(file + QStringLiteral(".damaged")));
    EXPECT_TRUE(FilePages(file + QStringLiteral(".damaged")).bytes == damagedBytes);

    // The rows that came back are the table's own, unchanged, and as many as the undamaged
    // pages held.
    EXPECT_EQ(QFile::permissions(file), shared);
    const QStringList after = rowsOfTable(file, table);
    EXPECT_EQ(after.size(), expected.rows);
    const QSet<QString> original(before.begin(), before.end());
    for (const QString &row : after)
        EXPECT_TRUE(original.contains(row)) << row.toStdString();
    if (table != QLatin1String("zakaz")) {
        EXPECT_EQ(rowsOfTable(folder + QStringLiteral("/zakaz.db"), QStringLiteral("zakaz")),
                  otherBefore);
    }

    const CliRun status =
        cli({QStringLiteral("--db"), folder, QStringLiteral("db"), QStringLiteral("status")});
    EXPECT_EQ(status.code, 0) << status.out.toStdString();
    EXPECT_TRUE(status.out.contains(QStringLiteral("База данных: доступна")));
    const CliRun orders =
        cli({QStringLiteral("--db"), folder, QStringLiteral("order"), QStringLiteral("list")});
    EXPECT_EQ(orders.code, 0) << orders.err.toStdString();
    EXPECT_EQ(orders.out.count(QLatin1Char('\n')),
              table == QLatin1String("zakaz") ? expected.rows : kOrders);
}

// A file that is no database at all is not taken for a damaged one: the repair leaves it as it
// is, and the opening refuses it.
TEST(RepairOfForeignFile, AFileThatHoldsNoRowsIsLeftAsItIs)
{
    const QString folder = freshDatabase(DatabaseKind::Folder);
    {
        ScriptedPrompt prompt;
        Database db(folder);
        ASSERT_TRUE(db.OpenDatabase(prompt));
    }
    const QByteArray text = QByteArray("Раскрой: лист 2750 x 1830, кромка 2 мм.\n").repeated(300);
    const QString file = writeFile(folder, "details.db", text);

    const CliRun repaired =
        cli({QStringLiteral("--db"), folder, QStringLiteral("db"), QStringLiteral("repair")});
    EXPECT_EQ(repaired.code, 1) << repaired.out.toStdString();
    EXPECT_TRUE(repaired.err.contains(QStringLiteral("Файл не является базой данных")))
        << repaired.err.toStdString();
    EXPECT_TRUE(FilePages(file).bytes == text);
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("details.db.*")}, QDir::Files), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Damages, RepairOfDamage, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage> &info) {
                             std::string name = info.param.name;
                             for (char &c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

} // namespace

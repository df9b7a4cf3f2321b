#include "core/database.h"
#include "core/messages.h"
#include "core/orderstorage.h"
#include "core/serverdb.h"
#include "core/sqlsupport.h"
#include "core/tablelayout.h"
#include "settings/codepage.h"
#include "settings/settingsstore.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QUrl>

#include <QSqlQuery>
#include <QSqlRecord>

#include <atomic>
#include <barrier>
#include <functional>
#include <thread>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace vedolan;
using namespace vedolan::test;

namespace {

QString file(const QString &folder, const char *name)
{
    return folder + QLatin1Char('/') + QLatin1String(name);
}

// Every file of the folder with its bytes (the lock file is not data), or only the table files.
QMap<QString, QByteArray> snapshot(const QString &folder, bool tablesOnly = false)
{
    QMap<QString, QByteArray> result;
    for (const QString &name : QDir(folder).entryList(QDir::Files)) {
        if (name == QLatin1String("vedolan.lck") ||
            (tablesOnly && !name.endsWith(QLatin1String(".db"))))
            continue;
        QFile f(folder + QLatin1Char('/') + name);
        f.open(QIODevice::ReadOnly);
        result.insert(name, f.readAll());
    }
    return result;
}

QStringList finalColumns(const QString &table)
{
    QStringList names;
    for (const ColumnDef &c : tableDef(table).columns)
        names.append(c.name);
    names.sort(Qt::CaseInsensitive);
    return names;
}

QStringList sortedColumns(const QString &folder, const QString &table)
{
    QStringList names = columnsOf(folder + QLatin1Char('/') + table + QStringLiteral(".db"), table);
    names.sort(Qt::CaseInsensitive);
    return names;
}

void expectFinalLayout(const QString &folder)
{
    for (const TableDef &t : finalLayout())
        EXPECT_EQ(sortedColumns(folder, t.name), finalColumns(t.name)) << t.name.toStdString();
}

// A database of the current layout whose order table lacks only the two band allowances.
QString databaseBeforeX(const QString &name)
{
    const QString folder = freshFolder(name);
    createDatabaseBeforeX(folder);
    execOnFile(file(folder, "zakaz.db"),
               {QStringLiteral("INSERT INTO zakaz (Zakaz_Name, Zakaz_Number, Zakaz_Date) VALUES "
                               "('Кухня', '7', '2024-03-01')")});
    return folder;
}

// The rows a statement gives on a database of either kind.
QList<QVariantList> rowsIn(const QString &location, const QString &sql)
{
    ScriptedPrompt prompt;
    Database db(location);
    EXPECT_TRUE(db.OpenDatabase(prompt));
    QSqlQuery q = sql::query(db);
    EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
    QList<QVariantList> rows;
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < q.record().count(); ++i)
            row.append(q.value(i).toLongLong());
        rows.append(row);
    }
    return rows;
}

class SharedDatabase : public OnBothKinds
{
};

} // namespace

TEST(Database, NewFolderGetsAllNineTablesWithoutAQuestion)
{
    const QString folder = freshFolder(QStringLiteral("new")) + QStringLiteral("/a/b/db");
    ScriptedPrompt prompt;
    RecordingProgress progress;
    Database db(folder);
    ASSERT_TRUE(db.OpenDatabase(prompt, &progress));
    EXPECT_TRUE(db.isOpen());
    EXPECT_TRUE(prompt.questions.isEmpty());
    EXPECT_TRUE(prompt.messages.isEmpty());
    EXPECT_EQ(progress.maximum, -1);
    for (const TableDef &t : finalLayout()) {
        QStringList expected;
        for (const ColumnDef &c : t.columns)
            expected.append(c.name);
        EXPECT_EQ(columnsOf(folder + QLatin1Char('/') + t.fileName(), t.name), expected);
    }
    const auto indexes =
        rowsOf(file(folder, "zakaz.db"),
               QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' ORDER BY name"));
    QStringList names;
    for (const auto &row : indexes)
        names.append(row[0].toString());
    EXPECT_TRUE(names.contains(QStringLiteral("Zakaz$Name")));
    EXPECT_TRUE(names.contains(QStringLiteral("Zakaz$Date")));
    EXPECT_TRUE(names.contains(QStringLiteral("Zakaz$Number")));
    EXPECT_TRUE(QFile::exists(file(folder, "vedolan.lck")));
}

TEST(Database, CurrentDatabaseOpensWithNoQuestionAndNothingRun)
{
    const QString folder = freshFolder(QStringLiteral("current"));
    createCurrentDatabase(folder);
    const auto before = snapshot(folder);
    ScriptedPrompt prompt;
    RecordingProgress progress;
    Database db(folder);
    ASSERT_TRUE(db.OpenDatabase(prompt, &progress));
    EXPECT_TRUE(prompt.questions.isEmpty());
    EXPECT_EQ(db.lastUpgradeStatements(), 0);
    EXPECT_EQ(progress.maximum, -1);
    db.close();
    EXPECT_EQ(snapshot(folder), before);
}

TEST(Database, OnlyStepXRunsTwoStatementsOnAGaugeOfThree)
{
    const QString folder = databaseBeforeX(QStringLiteral("x"));
    const auto detailsBefore = snapshot(folder).value(QStringLiteral("details.db"));
    ScriptedPrompt prompt;
    prompt.answers = {Answer::Yes};
    RecordingProgress progress;
    Database db(folder);
    ASSERT_TRUE(db.OpenDatabase(prompt, &progress));
    ASSERT_EQ(prompt.questions.size(), 1);
    EXPECT_EQ(prompt.questions[0].text, msg::upgradeQuestion());
    EXPECT_EQ(prompt.questions[0].caption, QStringLiteral("Обновление баз данных"));
    EXPECT_EQ(db.lastProbe().pendingLetters(), QString()); // every flag cleared once done
    EXPECT_EQ(progress.text, QStringLiteral("Идет преобразование структур базы данных..."));
    EXPECT_EQ(progress.maximum, 3);
    EXPECT_EQ(db.lastUpgradeStatements(), 2);
    EXPECT_TRUE(progress.finished);
    db.close();
    expectFinalLayout(folder);
    EXPECT_EQ(rowsOf(file(folder, "zakaz.db"),
                     QStringLiteral("SELECT Zakaz_AddB1, Zakaz_AddB2, Zakaz_Name FROM zakaz")),
              (QList<QVariantList>{{0, 0, QStringLiteral("Кухня")}}));
    EXPECT_EQ(snapshot(folder).value(QStringLiteral("details.db")), detailsBefore);
}

TEST(Database, AnsweringNoLeavesEveryFileUntouchedAndTheDatabaseClosed)
{
    const QString folder = databaseBeforeX(QStringLiteral("no"));
    const auto before = snapshot(folder);
    ScriptedPrompt prompt;
    prompt.answers = {Answer::No};
    Database db(folder);
    const Reported<> opened = db.OpenDatabase(prompt);
    EXPECT_TRUE(opened.result.isDeclined());
    EXPECT_FALSE(db.isOpen());
    ASSERT_EQ(opened.notices.size(), 1u);
    EXPECT_EQ(
        opened.notices[0].text,
        QStringLiteral(
            "Базы данных не найдены старой версии.\rВсе операции с базой данных невозможны."));
    EXPECT_EQ(opened.notices[0].caption, QStringLiteral("Обновление баз данных"));
    EXPECT_TRUE(prompt.messages.isEmpty());
    EXPECT_EQ(snapshot(folder), before);

    // Every command then refuses.
    const Reported<> refused = db.checkOpen();
    EXPECT_FALSE(refused);
    ASSERT_EQ(refused.notices.size(), 1u);
    EXPECT_EQ(refused.notices[0].text, msg::noDatabase());
    EXPECT_EQ(refused.notices[0].caption, QStringLiteral("Ошибка"));
    EXPECT_FALSE(db.ReopenTables());
}

TEST(Database, OrdersWithMaterialNamesGetAMaterialTable)
{
    // A database before materials became a table: orders carry the material name.
    const QString folder = freshFolder(QStringLiteral("beforeG"));
    execOnFile(file(folder, "zakaz.db"),
               {QStringLiteral(
                    "CREATE TABLE zakaz (Zakaz_No INTEGER PRIMARY KEY AUTOINCREMENT, Zakaz_Number "
                    "CHAR(10), "
                    "Zakaz_Date TEXT, Zakaz_Name CHAR(40), Zakaz_ListHeight INTEGER, "
                    "Zakaz_ListWidth INTEGER, "
                    "Zakaz_ListTexture INTEGER, Zakaz_ListDopusk INTEGER, Zakaz_OthodW INTEGER, "
                    "Zakaz_OthodH INTEGER, Zakaz_OthodTexture INTEGER, Zakaz_ComplNum INTEGER, "
                    "Zakaz_DopuskLine INTEGER, Zakaz_MaxRez INTEGER, Zakaz_DopuskZagot INTEGER, "
                    "Zakaz_DopuskList INTEGER, Zakaz_Matherial CHAR(30), Zakaz_Border CHAR(30))"),
                QStringLiteral(
                    "INSERT INTO zakaz (Zakaz_Name, Zakaz_Matherial, Zakaz_DopuskList) VALUES "
                    "('Кухня', 'ЛДСП Белый', 5), ('Шкаф', 'МДФ', 0), ('Стол', 'ЛДСП Белый', 3)")});
    execOnFile(
        file(folder, "details.db"),
        {QStringLiteral(
             "CREATE TABLE details (Zakaz_No INTEGER, Detail_No INTEGER, Detail_Width INTEGER, "
             "Detail_Height INTEGER, Detail_Number INTEGER, Detail_Texture INTEGER, "
             "Detail_BTop BOOLEAN, Detail_BRight BOOLEAN, Detail_BLeft BOOLEAN, Detail_BBottom "
             "BOOLEAN, "
             "Detail_Name CHAR(40), Detail_Union BOOLEAN, PRIMARY KEY (Zakaz_No, Detail_No))"),
         QStringLiteral("INSERT INTO details VALUES (1, 1, 300, 700, 2, 1, 1, 0, 0, 0, '%1', 0)")
             .arg(decode(encode(QStringLiteral("Дверь"), CodePage::Cp866), CodePage::Cp1251))});
    execOnFile(file(folder, "doplist.db"),
               {QStringLiteral(
                   "CREATE TABLE doplist (Zakaz_No INTEGER, ListNo INTEGER, ListWidth INTEGER, "
                   "ListHeight INTEGER, ListNumber INTEGER, ListName CHAR(20), PRIMARY KEY "
                   "(Zakaz_No, ListNo))")});

    EXPECT_EQ(probeDatabase(folder).pendingLetters(), QStringLiteral("GIJKLNOPQRSTUVWXYZAA"));
    ScriptedPrompt prompt;
    prompt.answers = {Answer::Yes};
    RecordingProgress progress;
    Database db(folder);
    const DbResult<> opened = db.OpenDatabase(prompt, &progress).result;
    ASSERT_TRUE(opened) << opened.error().text().toStdString();
    EXPECT_EQ(progress.steps, progress.maximum);
    db.close();
    expectFinalLayout(folder);

    EXPECT_EQ(
        rowsOf(file(folder, "matherials.db"),
               QStringLiteral("SELECT Matherial_Name FROM matherials ORDER BY Matherial_Name")),
        (QList<QVariantList>{{QStringLiteral("ЛДСП Белый")}, {QStringLiteral("МДФ")}}));
    // Each order points at the material of its old name, as its template too.
    const QString dbFolder = folder;
    execOnFile(file(folder, "zakaz.db"),
               {QStringLiteral("ATTACH DATABASE '") + file(dbFolder, "matherials.db") +
                QStringLiteral("' AS m")});
    const auto rows =
        rowsOf(file(folder, "zakaz.db"),
               QStringLiteral("SELECT Zakaz_Name, Zakaz_MatherialID, Zakaz_MTemplate, "
                              "Zakaz_DopuskEdge FROM zakaz ORDER BY Zakaz_No"));
    const auto materials =
        rowsOf(file(folder, "matherials.db"),
               QStringLiteral("SELECT Matherial_Name, Matherial_ID FROM matherials"));
    QMap<QString, int> idOf;
    for (const auto &m : materials)
        idOf.insert(m[0].toString(), m[1].toInt());
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0][1].toInt(), idOf.value(QStringLiteral("ЛДСП Белый")));
    EXPECT_EQ(rows[1][1].toInt(), idOf.value(QStringLiteral("МДФ")));
    EXPECT_EQ(rows[2][1].toInt(), idOf.value(QStringLiteral("ЛДСП Белый")));
    EXPECT_EQ(rows[0][2], rows[0][1]);
    EXPECT_EQ(rows[0][3].toInt(), 5); // the second trim starts as the trim
    EXPECT_FALSE(columnsOf(file(folder, "zakaz.db"), QStringLiteral("zakaz"))
                     .contains(QStringLiteral("Zakaz_Matherial")));
    EXPECT_EQ(rowsOf(file(folder, "details.db"),
                     QStringLiteral("SELECT Detail_Name, Detail_Height FROM details")),
              (QList<QVariantList>{{QStringLiteral("Дверь"), 700}}));
    const auto articul =
        rowsOf(file(folder, "details.db"),
               QStringLiteral(
                   "SELECT type FROM pragma_table_info('details') WHERE name = 'Detail_Articul'"));
    EXPECT_EQ(articul, (QList<QVariantList>{{QStringLiteral("CHAR(40)")}}));

    // Opening again finds nothing to do.
    ScriptedPrompt again;
    Database db2(folder);
    EXPECT_TRUE(db2.OpenDatabase(again));
    EXPECT_TRUE(again.questions.isEmpty());
}

TEST(Database, OffcutTableWithAutoIncrementKeyKeepsEveryRow)
{
    const QString folder = freshFolder(QStringLiteral("addoth"));
    createCurrentDatabase(folder);
    QFile::remove(file(folder, "addoth.db"));
    execOnFile(
        file(folder, "addoth.db"),
        {QStringLiteral(
             "CREATE TABLE addoth (Add_ID INTEGER PRIMARY KEY AUTOINCREMENT, Add_Matherial "
             "INTEGER, "
             "Add_Height INTEGER, Add_Width INTEGER, Add_Count INTEGER, Add_Articul CHAR(15))"),
         QStringLiteral("INSERT INTO addoth (Add_Matherial, Add_Height, Add_Width, Add_Count, "
                        "Add_Articul) VALUES "
                        "(1, 800, 300, 2, 'A1'), (1, 600, 400, 1, NULL), (2, 1200, 500, 3, 'B')")});
    // An offcut file of that version has no reservation table and no identities either.
    EXPECT_EQ(probeDatabase(folder).pendingLetters(), QStringLiteral("HZAA"));
    ScriptedPrompt prompt;
    prompt.answers = {Answer::Yes};
    Database db(folder);
    const DbResult<> opened = db.OpenDatabase(prompt).result;
    ASSERT_TRUE(opened) << opened.error().text().toStdString();
    db.close();
    EXPECT_EQ(rowsOf(file(folder, "addoth.db"),
                     QStringLiteral("SELECT Add_ID, Add_Matherial, Add_Height, Add_Width, "
                                    "Add_Count, Add_Articul FROM addoth ORDER BY Add_ID")),
              (QList<QVariantList>{{1, 1, 800, 300, 2, QStringLiteral("A1")},
                                   {2, 1, 600, 400, 1, QVariant()},
                                   {3, 2, 1200, 500, 3, QStringLiteral("B")}}));
    EXPECT_EQ(
        rowsOf(file(folder, "addoth.db"),
               QStringLiteral(
                   "SELECT name, pk FROM pragma_table_info('addoth') WHERE pk > 0 ORDER BY pk")),
        (QList<QVariantList>{{QStringLiteral("Add_ID"), 1}, {QStringLiteral("Add_Matherial"), 2}}));
    EXPECT_EQ(rowsOf(file(folder, "addoth.db"),
                     QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND name "
                                    "LIKE 'on%' ORDER BY name")),
              (QList<QVariantList>{{QStringLiteral("onHeight")}, {QStringLiteral("onWidth")}}));
}

TEST(Database, DosTextIsConvertedWhenArticlesAreAdded)
{
    // Under DOS the names were typed in code page 866 and later read as 1251.
    auto typedUnderDos = [](const char *text) {
        return decode(encode(QString::fromUtf8(text), CodePage::Cp866), CodePage::Cp1251);
    };
    const QString folder = freshFolder(QStringLiteral("dos"));
    createCurrentDatabase(folder);
    execOnFile(
        file(folder, "zakaz.db"),
        {QStringLiteral("ALTER TABLE zakaz DROP COLUMN Zakaz_ListArticul"),
         QStringLiteral(
             "INSERT INTO zakaz (Zakaz_Name, Zakaz_Number, Zakaz_Border) VALUES ('%1', '%2', '%3')")
             .arg(typedUnderDos("Прихожая"), typedUnderDos("А-12"), typedUnderDos("ПВХ 2мм"))});
    execOnFile(file(folder, "details.db"),
               {QStringLiteral(
                    "INSERT INTO details (Zakaz_No, Detail_No, Detail_Name) VALUES (1, 1, '%1')")
                    .arg(typedUnderDos("Полка"))});
    execOnFile(
        file(folder, "doplist.db"),
        {QStringLiteral("INSERT INTO doplist (Zakaz_No, ListNo, ListName) VALUES (1, 1, '%1')")
             .arg(typedUnderDos("Обрезок"))});
    ASSERT_EQ(probeDatabase(folder).pendingLetters(), QStringLiteral("J"));
    ScriptedPrompt prompt;
    prompt.answers = {Answer::Yes};
    Database db(folder);
    const DbResult<> opened = db.OpenDatabase(prompt).result;
    ASSERT_TRUE(opened) << opened.error().text().toStdString();
    db.close();
    EXPECT_EQ(rowsOf(file(folder, "zakaz.db"),
                     QStringLiteral("SELECT Zakaz_Name, Zakaz_Number, Zakaz_Border FROM zakaz")),
              (QList<QVariantList>{{QStringLiteral("Прихожая"), QStringLiteral("А-12"),
                                    QStringLiteral("ПВХ 2мм")}}));
    EXPECT_EQ(rowsOf(file(folder, "details.db"), QStringLiteral("SELECT Detail_Name FROM details")),
              (QList<QVariantList>{{QStringLiteral("Полка")}}));
    EXPECT_EQ(rowsOf(file(folder, "doplist.db"), QStringLiteral("SELECT ListName FROM doplist")),
              (QList<QVariantList>{{QStringLiteral("Обрезок")}}));
}

TEST(Database, FailedStepIsRolledBackAndEarlierStepsStay)
{
    const QString folder = freshFolder(QStringLiteral("fail"));
    createCurrentDatabase(folder);
    execOnFile(file(folder, "zakaz.db"),
               {QStringLiteral("ALTER TABLE zakaz DROP COLUMN Zakaz_DopuskZagot")});
    // A narrow detail name under an index: widening it cannot drop the column.
    QFile::remove(file(folder, "details.db"));
    QString sql = tableDef(QStringLiteral("details")).createSql();
    sql.replace(QStringLiteral("details.details"), QStringLiteral("details"))
        .replace(QStringLiteral("\"Detail_Name\" CHAR(40)"),
                 QStringLiteral("\"Detail_Name\" CHAR(10)"));
    execOnFile(
        file(folder, "details.db"),
        {sql, QStringLiteral("CREATE INDEX byName ON details (Detail_Name)"),
         QStringLiteral(
             "INSERT INTO details (Zakaz_No, Detail_No, Detail_Name) VALUES (1, 1, 'Бок')")});
    ASSERT_EQ(probeDatabase(folder).pendingLetters(), QStringLiteral("CD"));

    ScriptedPrompt prompt;
    prompt.answers = {Answer::Yes};
    RecordingProgress progress;
    Database db(folder);
    const Reported<> opened = db.OpenDatabase(prompt, &progress);
    EXPECT_FALSE(opened);
    EXPECT_FALSE(db.isOpen());
    EXPECT_TRUE(progress.finished);
    ASSERT_EQ(opened.notices.size(), 1u);
    const QString told = opened.notices[0].text;
    EXPECT_TRUE(told.startsWith(msg::upgradeFailed() + QLatin1Char('\r'))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("Шаг обновления D"))) << told.toStdString();
    EXPECT_TRUE(columnsOf(file(folder, "zakaz.db"), QStringLiteral("zakaz"))
                    .contains(QStringLiteral("Zakaz_DopuskZagot")));
    const QStringList detailColumns =
        columnsOf(file(folder, "details.db"), QStringLiteral("details"));
    EXPECT_FALSE(detailColumns.contains(QStringLiteral("Detail_Name1")));
    EXPECT_EQ(rowsOf(file(folder, "details.db"), QStringLiteral("SELECT Detail_Name FROM details")),
              (QList<QVariantList>{{QStringLiteral("Бок")}}));
    EXPECT_EQ(probeDatabase(folder).pendingLetters(), QStringLiteral("D"));
}

namespace {

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// A current database whose order table spans many pages.
QString databaseWithOrders(const QString &name)
{
    const QString folder = freshFolder(name);
    createCurrentDatabase(folder);
    QStringList inserts;
    for (int i = 0; i < 400; ++i)
        inserts.append(
            QStringLiteral(
                "INSERT INTO zakaz (Zakaz_Name, Zakaz_Number, Zakaz_Date) VALUES "
                "('Заказ номер %1 с длинным названием для многих страниц', '%1', '2025-01-01')")
                .arg(i));
    execOnFile(file(folder, "zakaz.db"), inserts);
    return folder;
}

constexpr auto kReadOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther |
                           QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;

} // namespace

TEST(Database, EveryRefusalNamesTheFileAndItsCauseAndChangesNothing)
{
    struct Case
    {
        const char *name;
        std::function<QString()> make; // the database folder
        const char *where;             // the file or folder named, relative to the folder
        DbFault fault;
        QString cause; // a part of the cause line
        std::function<void(const QString &)> undo = {};
    };
    auto withCurrentDatabase = [](const char *name,
                                  const std::function<void(const QString &)> &spoil) {
        return [=] {
            const QString folder = freshFolder(QLatin1String(name));
            createCurrentDatabase(folder);
            spoil(folder);
            return folder;
        };
    };
    const QList<Case> cases = {
        {"garbage order table",
         withCurrentDatabase(
             "garbage",
             [](const QString &f) { writeBytes(file(f, "zakaz.db"), QByteArray(4096, 'x')); }),
         "/zakaz.db", DbFault::NotADatabase,
         QStringLiteral("Файл не является базой данных (file is not a database)")},
        {"garbage details table",
         withCurrentDatabase("garbage-details",
                             [](const QString &f) {
                                 writeBytes(file(f, "details.db"), QByteArray(100, '\0') + "junk");
                             }),
         "/details.db", DbFault::NotADatabase, QStringLiteral("Файл не является базой данных")},
        {"truncated order table",
         [] {
             const QString folder = databaseWithOrders(QStringLiteral("truncated"));
             QFile f(file(folder, "zakaz.db"));
             f.resize(f.size() / 2);
             return folder;
         },
         "/zakaz.db", DbFault::Damaged, QStringLiteral("Файл базы данных поврежден")},
        {"empty order table file",
         withCurrentDatabase("empty",
                             [](const QString &f) { writeBytes(file(f, "zakaz.db"), {}); }),
         "/zakaz.db", DbFault::EmptyFile, QStringLiteral("Пустой файл таблицы заказов")},
        {"order table file missing",
         withCurrentDatabase("missing",
                             [](const QString &f) { QFile::remove(file(f, "zakaz.db")); }),
         "/zakaz.db", DbFault::NoOrderTable, QStringLiteral("Нет файла таблицы заказов")},
        {"foreign SQLite file",
         withCurrentDatabase("foreign",
                             [](const QString &f) {
                                 QFile::remove(file(f, "zakaz.db"));
                                 execOnFile(file(f, "zakaz.db"),
                                            {QStringLiteral("CREATE TABLE invoices (id INTEGER)")});
                             }),
         "/zakaz.db", DbFault::ForeignFile, QStringLiteral("нет таблицы zakaz")},
        {"folder named like the order table",
         withCurrentDatabase("dir",
                             [](const QString &f) {
                                 QFile::remove(file(f, "zakaz.db"));
                                 QDir().mkpath(file(f, "zakaz.db"));
                             }),
         "/zakaz.db", DbFault::NotAFile, QStringLiteral("Это папка, а не файл таблицы")},
        {"read-only folder",
         withCurrentDatabase("ro-folder",
                             [](const QString &f) { QFile::setPermissions(f, kReadOnly); }),
         "", DbFault::ReadOnly, QStringLiteral("Папка недоступна для записи"),
         [](const QString &f) { QFile::setPermissions(f, kReadOnly | QFile::WriteOwner); }},
        {"read-only table file",
         withCurrentDatabase(
             "ro-file",
             [](const QString &f) { QFile::setPermissions(file(f, "details.db"), kReadOnly); }),
         "/details.db", DbFault::ReadOnly, QStringLiteral("Файл недоступен для записи")},
        {"database folder is a file",
         [] {
             const QString parent = freshFolder(QStringLiteral("a-file"));
             writeBytes(parent + QStringLiteral("/db"), "x");
             return parent + QStringLiteral("/db");
         },
         "", DbFault::NotAFolder, QStringLiteral("Это файл, а не папка")},
        {"a file above the database folder",
         [] {
             const QString parent = freshFolder(QStringLiteral("blocked"));
             writeBytes(parent + QStringLiteral("/file"), "x");
             return parent + QStringLiteral("/file/db");
         },
         "/..", DbFault::NotAFolder, QStringLiteral("Это файл, а не папка")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = c.make();
        const auto before = snapshot(folder);
        ScriptedPrompt prompt;
        prompt.answers = {Answer::Yes};
        Database db(folder);
        const Reported<> reported = db.OpenDatabase(prompt);
        const DbResult<> &opened = reported.result;
        EXPECT_TRUE(opened.failed());
        EXPECT_EQ(opened.error().fault, c.fault);
        EXPECT_FALSE(db.isOpen());
        EXPECT_TRUE(prompt.questions.isEmpty()); // never taken for an old version
        ASSERT_EQ(reported.notices.size(), 1u);
        const QString where = QDir::cleanPath(folder + QLatin1String(c.where));
        EXPECT_EQ(reported.notices[0].text,
                  msg::noDatabase() + QLatin1Char('\r') + opened.error().text());
        EXPECT_TRUE(opened.error().text().startsWith(where + QStringLiteral(": ")))
            << opened.error().text().toStdString();
        EXPECT_TRUE(opened.error().text().contains(c.cause)) << opened.error().text().toStdString();
        EXPECT_EQ(reported.notices[0].caption, msg::errorCaption());
        EXPECT_EQ(snapshot(folder), before);
        if (c.undo)
            c.undo(folder);
    }
}

TEST(Database, EmptyTableFilesAreNotAnOldVersion)
{
    // Files a killed copy left empty while it was creating tables: the tables are made in their
    // final layout without a question.
    const QString fresh = freshFolder(QStringLiteral("all-empty"));
    for (const TableDef &t : finalLayout())
        writeBytes(fresh + QLatin1Char('/') + t.fileName(), {});
    const QString noDetails = freshFolder(QStringLiteral("empty-details"));
    createCurrentDatabase(noDetails);
    writeBytes(file(noDetails, "details.db"), {});
    for (const QString &folder : {fresh, noDetails}) {
        SCOPED_TRACE(folder.toStdString());
        EXPECT_TRUE(probeDatabase(folder).ok);
        EXPECT_FALSE(probeDatabase(folder).needsUpgrade());
        ScriptedPrompt prompt;
        Database db(folder);
        EXPECT_TRUE(db.OpenDatabase(prompt));
        EXPECT_TRUE(prompt.questions.isEmpty());
        EXPECT_TRUE(prompt.messages.isEmpty());
        db.close();
        expectFinalLayout(folder);
    }
}

TEST(Database, AWriterKilledInsideItsTransactionLeavesTheDatabaseAsBefore)
{
    const QString folder = freshFolder(QStringLiteral("killed"));
    {
        ScriptedPrompt prompt;
        SettingsStore settings;
        Database db(folder);
        ASSERT_TRUE(db.OpenDatabase(prompt));
        OrderStorage storage(db, settings, prompt);
        for (int i = 0; i < 3; ++i) {
            TZakaz order = namedOrder(2800, 2070);
            order.Name = QStringLiteral("Заказ %1").arg(i);
            order.Details.assign(20, plainDetail(700, 300, 2));
            order.Modified = true;
            ASSERT_TRUE(storage.Save(order));
        }
    }
    const auto before = snapshot(folder, true);

    // The child rewrites every order table in one transaction, with a cache so small that the
    // changed pages reach the table files before the end, then waits to be killed.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ScriptedPrompt prompt;
        Database db(folder);
        bool ok = bool(db.OpenDatabase(prompt));
        QSqlQuery q = sql::query(db);
        for (const char *schema : {"main", "details", "doplist"})
            ok = ok &&
                 q.exec(QStringLiteral("PRAGMA %1.cache_size = 10").arg(QLatin1String(schema)));
        ok = ok && db.beginWrite() && q.exec(QStringLiteral("DELETE FROM details.details")) &&
             q.exec(QStringLiteral("UPDATE main.zakaz SET Zakaz_Name = 'Переписан'"));
        for (int i = 0; ok && i < 5000; ++i)
            ok = q.exec(QStringLiteral(
                            "INSERT INTO details.details (Zakaz_No, Detail_No, Detail_Name) VALUES "
                            "(1, %1, '%2')")
                            .arg(i)
                            .arg(QString(60, QLatin1Char('x'))));
        ok = ok &&
             q.exec(QStringLiteral("INSERT INTO doplist.doplist (Zakaz_No, ListNo) VALUES (1, 1)"));
        const char signal = ok ? '1' : '0';
        [[maybe_unused]] const auto written = ::write(ready[1], &signal, 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char signal = 0;
    ASSERT_EQ(::read(ready[0], &signal, 1), 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_EQ(signal, '1');
    // The kill left changed table files behind, with their journals.
    ASSERT_NE(snapshot(folder, true), before);
    ASSERT_TRUE(QFile::exists(file(folder, "details.db-journal")));

    // The next look and the next open roll the write back: the database is as before it.
    const ProbeResult probe = probeDatabase(folder);
    EXPECT_TRUE(probe.ok) << probe.error.text().toStdString();
    EXPECT_FALSE(probe.needsUpgrade());
    EXPECT_EQ(snapshot(folder, true), before);
    ScriptedPrompt prompt;
    Database db(folder);
    ASSERT_TRUE(db.OpenDatabase(prompt));
    EXPECT_TRUE(prompt.messages.isEmpty());
    for (const TableDef &t : finalLayout()) {
        QSqlQuery q = sql::query(db);
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA %1.integrity_check").arg(t.schema())));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("ok")) << t.name.toStdString();
    }
    QSqlQuery q = sql::query(db);
    ASSERT_TRUE(q.exec(QStringLiteral(
        "SELECT (SELECT COUNT(*) FROM main.zakaz WHERE Zakaz_Name LIKE 'Заказ %'), "
        "(SELECT COUNT(*) FROM details.details), (SELECT COUNT(*) FROM doplist.doplist)")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 3);
    EXPECT_EQ(q.value(1).toInt(), 60);
    EXPECT_EQ(q.value(2).toInt(), 0);

    // Journals of files whose pages had not been written yet are not hot; SQLite ends them with
    // the next write.
    SettingsStore settings;
    OrderStorage storage(db, settings, prompt);
    TZakaz order = namedOrder(2800, 2070);
    order.Details.assign(2, plainDetail(700, 300, 2));
    order.DopLists.push_back(TDopListInfo{1000, 500, 1, {}, {}});
    order.Modified = true;
    ASSERT_TRUE(storage.Save(order));
    EXPECT_EQ(
        QDir(folder).entryList({QStringLiteral("*-journal"), QStringLiteral("*-mj*")}, QDir::Files),
        QStringList());
}

TEST(Database, LockWaitsEndAtTheirLimitAndNameTheLock)
{
    const QString folder = freshFolder(QStringLiteral("waits"));
    createCurrentDatabase(folder);
    const QString lockPath = file(folder, "vedolan.lck");
    const DatabaseWaits shortWaits{50, 50};

    {
        // A copy restructuring the tables holds the lock file: the others wait, then say so.
        FileLock restructuring;
        ASSERT_EQ(restructuring.lockExclusive(lockPath, 0), LockWait::Taken);
        ScriptedPrompt prompt;
        Database db(folder, shortWaits);
        const Reported<> opened = db.OpenDatabase(prompt);
        EXPECT_EQ(opened.result.error().fault, DbFault::Locked);
        ASSERT_EQ(opened.notices.size(), 1u);
        EXPECT_EQ(opened.notices[0].text,
                  msg::noDatabase() + QStringLiteral("\r") + lockPath +
                      QStringLiteral(": База данных занята другой копией программы дольше 50 мс"));
        // The look of the status waits as long and does not look after the wait ran out.
        const ProbeResult probe = probeDatabase(folder, true, shortWaits);
        EXPECT_FALSE(probe.ok);
        EXPECT_EQ(probe.error.fault, DbFault::Locked);
        EXPECT_TRUE(probe.missingTables.isEmpty());
    }
    {
        // A failed attempt at the exclusive lock keeps the shared one.
        FileLock mine, other, third;
        ASSERT_EQ(mine.lockShared(lockPath, 0), LockWait::Taken);
        ASSERT_EQ(other.lockShared(lockPath, 0), LockWait::Taken);
        EXPECT_EQ(mine.tryExclusive(50), Conversion::Shared);
        other.unlock();
        EXPECT_EQ(third.lockExclusive(lockPath, 0), LockWait::TimedOut);
        EXPECT_EQ(mine.tryExclusive(50), Conversion::Exclusive);
    }
    {
        // Another copy writing longer than the wait: the save says so and stores nothing.
        ScriptedPrompt prompt;
        SettingsStore settings;
        Database writer(folder), db(folder, shortWaits);
        ASSERT_TRUE(writer.OpenDatabase(prompt));
        ASSERT_TRUE(db.OpenDatabase(prompt));
        ASSERT_TRUE(writer.beginWrite());
        OrderStorage storage(db, settings, prompt);
        TZakaz order = namedOrder(2800, 2070);
        order.Modified = true;
        const DbResult<> saved = storage.Save(order);
        writer.rollback();
        EXPECT_EQ(saved.error().fault, DbFault::Locked);
        EXPECT_TRUE(prompt.messages.isEmpty());
        EXPECT_EQ(saved.error().text(),
                  folder + QStringLiteral(": База данных занята другой копией программы дольше 50 "
                                          "мс (database is locked)"));
        EXPECT_TRUE(order.IsNew && order.Modified);
    }
}

TEST_P(SharedDatabase, TwoCopiesBothWorkAndNeverShareAnOrderNumber)
{
    const QString folder = freshDatabase(GetParam());
    {
        // The numbering continues from a stored order.
        ScriptedPrompt prompt;
        SettingsStore settings;
        Database db(folder);
        ASSERT_TRUE(db.OpenDatabase(prompt));
        TZakaz first = namedOrder(2800, 2070);
        first.Number = QStringLiteral("1");
        first.Modified = true;
        ASSERT_TRUE(OrderStorage(db, settings, prompt).Save(first));
    }
    {
        ScriptedPrompt prompt;
        Database first(folder), second(folder);
        ASSERT_TRUE(first.OpenDatabase(prompt));
        ASSERT_TRUE(second.OpenDatabase(prompt));
        const Reported<> busy = first.CanOpenExclusive(QStringLiteral("Занято"));
        EXPECT_FALSE(busy);
        ASSERT_EQ(busy.notices.size(), 1u);
        EXPECT_EQ(busy.notices[0].text, QStringLiteral("Занято"));
        second.close();
        EXPECT_TRUE(first.CanOpenExclusive(QStringLiteral("Занято")));
    }

    // Two writers saving new orders at the same time, each with the number proposed when it was
    // begun: every order arrives under a number of its own, no "database is locked".
    constexpr int kOrders = 40;
    std::atomic<int> failures{0};
    std::barrier together(2);
    auto writer = [&](int copy) {
        ScriptedPrompt prompt;
        SettingsStore settings;
        settings.setChecked(setting::CB_OrderZNum, true);
        Database db(folder);
        const bool opened = bool(db.OpenDatabase(prompt));
        OrderStorage storage(db, settings, prompt);
        for (int i = 0; i < kOrders; ++i) {
            TZakaz order;
            together.arrive_and_wait();
            order.applyNewOrderDefaults(settings, storage.NextOrderNumber());
            together.arrive_and_wait();
            if (!opened) {
                ++failures;
                continue;
            }
            order.Name = QStringLiteral("Копия %1 заказ %2").arg(copy).arg(i);
            order.Details.push_back(TDetailInfo{QStringLiteral("Дверь"), {}, 700, 300, 0, 2});
            order.Modified = true;
            if (!storage.Save(order) || !db.ReopenTables())
                ++failures;
        }
        if (!prompt.messages.isEmpty())
            ++failures;
    };
    std::thread a(writer, 1), b(writer, 2);
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(rowsIn(folder, QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT Zakaz_Number) FROM "
                                            "zakaz WHERE Zakaz_Number <> ''")),
              (QList<QVariantList>{{2 * kOrders + 1, 2 * kOrders + 1}}));
    EXPECT_EQ(rowsIn(folder, QStringLiteral("SELECT COUNT(*) FROM details WHERE Detail_Name = "
                                            "'Дверь'")),
              (QList<QVariantList>{{2 * kOrders}}));
}

TEST_P(SharedDatabase, TwoCopiesSavingTheSameOrderAtOnceStoreItOnce)
{
    // Both copies save each order at the same moment. Without --replace the later one is asked
    // and stores nothing; with it, it replaces the first: either way one order of each stays.
    constexpr int kOrders = 25;
    for (const Answer answer : {Answer::No, Answer::Yes}) {
        SCOPED_TRACE(answer == Answer::Yes ? "replace" : "keep");
        const QString folder = freshDatabase(GetParam());
        {
            ScriptedPrompt prompt;
            Database db(folder);
            ASSERT_TRUE(db.OpenDatabase(prompt));
        }
        std::barrier together(2);
        std::atomic<int> failures{0}, questions{0}, stored{0};
        auto copy = [&] {
            ScriptedPrompt prompt;
            prompt.answers.assign(kOrders, answer);
            SettingsStore settings;
            Database db(folder);
            const bool opened = bool(db.OpenDatabase(prompt));
            OrderStorage storage(db, settings, prompt);
            for (int i = 0; i < kOrders; ++i) {
                TZakaz order = namedOrder(2800, 2070);
                order.Name = QStringLiteral("Заказ %1").arg(i);
                order.Details.assign(30, plainDetail(700, 300, 1));
                order.Modified = true;
                together.arrive_and_wait();
                const DbResult<> saved = opened ? storage.Save(order) : DbResult<>([] {
                    DbError failed;
                    failed.fault = DbFault::Failed;
                    return failed;
                }());
                failures += saved.failed();
                stored += saved.ok();
            }
            questions += int(prompt.questions.size());
        };
        std::thread a(copy), b(copy);
        a.join();
        b.join();
        EXPECT_EQ(failures.load(), 0);
        EXPECT_EQ(questions.load(), kOrders); // the later copy of each order was asked
        EXPECT_EQ(stored.load(), answer == Answer::Yes ? 2 * kOrders : kOrders);
        EXPECT_EQ(rowsIn(folder,
                         QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT Zakaz_Name) FROM zakaz")),
                  (QList<QVariantList>{{kOrders, kOrders}}));
        EXPECT_EQ(rowsIn(folder, QStringLiteral("SELECT COUNT(*) FROM details")),
                  (QList<QVariantList>{{30 * kOrders}}));
    }
}

TEST_P(SharedDatabase, MaintenanceOperationsWorkOnOpenTables)
{
    const QString folder = freshDatabase(GetParam());
    ScriptedPrompt prompt;
    RecordingProgress progress;
    Database db(folder);
    ASSERT_TRUE(db.OpenDatabase(prompt));
    EXPECT_TRUE(db.PackTable(QStringLiteral("Zakaz.DB")));
    EXPECT_TRUE(db.RebuildPrimaryIndex(QStringLiteral("Details.DB"), 2, &progress));
    EXPECT_EQ(progress.steps, 1);
    EXPECT_TRUE(db.CreateIndexStatement(QStringLiteral("addoth.db"), QStringLiteral("onCount"),
                                        QStringLiteral("Add_Count")));
    EXPECT_TRUE(prompt.messages.isEmpty()) << prompt.messages.value(0).text.toStdString();

    Database other(folder);
    ASSERT_TRUE(other.OpenDatabase(prompt));
    const Reported<> packed = db.PackTable(QStringLiteral("Zakaz.DB"));
    EXPECT_FALSE(packed);
    ASSERT_EQ(packed.notices.size(), 1u);
    EXPECT_EQ(
        packed.notices[0].text,
        QStringLiteral("Ошибка сжатия таблицы \"Zakaz.DB\".\r") +
            (GetParam() == DatabaseKind::Server ? db.displayName() : file(folder, "vedolan.lck")) +
            QStringLiteral(": Таблицы открыты другой копией программы (Table must be opened "
                           "exclusively to pack)"));
    const Reported<> rebuilt = db.RebuildPrimaryIndex(QStringLiteral("Zakaz.DB"), 1);
    EXPECT_FALSE(rebuilt);
    ASSERT_EQ(rebuilt.notices.size(), 1u);
    EXPECT_TRUE(rebuilt.notices[0].text.startsWith(
        QStringLiteral("Ошибка восстановления индексного файла для таблицы \"Zakaz.DB\".\r")));
}

VEDOLAN_ON_BOTH_KINDS(SharedDatabase);

TEST(DatabaseLocation, FoldersAndServerAddressesAndWhatIsRefused)
{
    struct Case
    {
        const char *text;
        bool ok;
        DatabaseKind kind;
        const char *shown; // the display name, or a part of the refusal
    };
    const Case cases[] = {
        {"/srv/vedolan/db/", true, DatabaseKind::Folder, "/srv/vedolan/db"},
        {"postgresql://anna@plan.local:5433/vedolan", true, DatabaseKind::Server,
         "postgresql://anna@plan.local:5433/vedolan"},
        {"postgres://anna:s3cret@plan.local/vedolan", true, DatabaseKind::Server,
         "postgresql://anna@plan.local/vedolan"},
        {"postgresql:///vedolan?host=/run/postgresql&port=5433&user=anna", true,
         DatabaseKind::Server, "postgresql://anna@/vedolan?host=/run/postgresql&port=5433"},
        {"postgresql://plan.local/vedolan?sslmode=require", true, DatabaseKind::Server,
         "postgresql://plan.local/vedolan?sslmode=require"},
        {"mysql://plan.local/vedolan", false, DatabaseKind::Folder, "«mysql://»"},
        {"postgresql://plan.local:99999/vedolan", false, DatabaseKind::Folder, "99999"},
        {"postgresql://plan.local/", false, DatabaseKind::Folder, "не указана база данных"},
        {"postgresql://plan.local/vedolan?colour=red", false, DatabaseKind::Folder, "colour"},
        {"postgresql://anna:pa%zzss@plan.local/vedolan", false, DatabaseKind::Folder, "***"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const DbResult<DatabaseLocation> location =
            DatabaseLocation::parse(QString::fromUtf8(c.text));
        ASSERT_EQ(location.ok(), c.ok) << location.error().text().toStdString();
        if (c.ok) {
            EXPECT_EQ(location->kind(), c.kind);
            EXPECT_EQ(location->displayName(), QString::fromUtf8(c.shown));
        } else {
            EXPECT_EQ(location.error().fault, DbFault::BadLocation);
            EXPECT_TRUE(location.error().text().contains(QString::fromUtf8(c.shown)))
                << location.error().text().toStdString();
            EXPECT_FALSE(location.error().text().contains(QStringLiteral("pa%zzss")));
        }
    }
    // A URI that is refused is never taken for a nested relative folder.
    ScriptedPrompt prompt;
    Database db(QStringLiteral("postgresql://plan.local:99999/vedolan"));
    const Reported<> opened = db.OpenDatabase(prompt);
    EXPECT_FALSE(opened);
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("postgresql:")));
    ASSERT_EQ(opened.notices.size(), 1u);
    EXPECT_TRUE(opened.notices[0].text.startsWith(msg::noDatabase()));
}

TEST(ServerDatabase, ALostConnectionIsToldTheOrderStaysAndTheNextSaveConnectsAgain)
{
    if (!serverAvailable())
        GTEST_SKIP() << "no test server";
    const QString uri = freshDatabase(DatabaseKind::Server);
    ScriptedPrompt prompt;
    SettingsStore settings;
    Database db(uri);
    ASSERT_TRUE(db.OpenDatabase(prompt));
    OrderStorage storage(db, settings, prompt);
    TZakaz order = namedOrder(2800, 2070);
    order.Details = {plainDetail(700, 300, 2)};
    order.Modified = true;
    ASSERT_TRUE(storage.Save(order));

    // The server ends every session of the database (as when it is restarted).
    onTestServer({QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                                 "datname = '%1'")
                      .arg(QUrl(uri).path().mid(1))});
    order.Details.push_back(plainDetail(500, 400, 1));
    order.Modified = true;
    const DbResult<> lost = storage.Save(order);
    ASSERT_TRUE(lost.failed());
    EXPECT_EQ(lost.error().fault, DbFault::NoServer);
    EXPECT_TRUE(prompt.messages.isEmpty());
    EXPECT_TRUE(
        lost.error().text().startsWith(db.displayName() + QStringLiteral(": ") + msg::noServer()))
        << lost.error().text().toStdString();
    EXPECT_TRUE(order.Modified);
    EXPECT_EQ(order.Details.size(), 2u);

    const DbResult<> again = storage.Save(order);
    EXPECT_TRUE(again.ok()) << again.error().text().toStdString();
    TZakaz loaded;
    ASSERT_TRUE(storage.Load(loaded, order.ZakazNo));
    EXPECT_EQ(loaded.Details.size(), 2u);
}

TEST(ServerDatabase, APasswordIsAskedWhenLibpqHasNoneAndKeptOnlyInMemory)
{
    if (!serverAvailable())
        GTEST_SKIP() << "no test server";
    const QString uri = freshDatabase(DatabaseKind::Server);
    onTestServer({QStringLiteral("ALTER DATABASE %1 OWNER TO %2")
                      .arg(QUrl(uri).path().mid(1), QLatin1String(kPasswordRole))});
    const QString asRole = withUser(uri, QLatin1String(kPasswordRole));
    qunsetenv("PGPASSWORD");

    // Nobody to ask (the command line), or the password window cancelled: refused, naming the
    // cause, no password anywhere.
    {
        ScriptedPrompt prompt;
        Database db(asRole);
        const DbResult<> opened = db.OpenDatabase(prompt).result;
        ASSERT_TRUE(opened.failed());
        EXPECT_EQ(opened.error().fault, DbFault::Login);
        ScriptedPasswords passwords;
        const DbResult<> cancelled = db.OpenDatabase(prompt, nullptr, &passwords).result;
        ASSERT_TRUE(cancelled.failed());
        EXPECT_EQ(cancelled.error().fault, DbFault::Login);
        EXPECT_EQ(passwords.passwordAsks, QList<bool>{false}); // asked once; the script cancels
    }
    // A wrong password, then the right one: asked twice, the second time saying so.
    {
        ScriptedPrompt prompt;
        ScriptedPasswords passwords;
        passwords.passwords = {QStringLiteral("wrong"), QLatin1String(kPasswordOfRole)};
        Database db(asRole);
        ASSERT_TRUE(db.OpenDatabase(prompt, nullptr, &passwords));
        EXPECT_EQ(passwords.passwordAsks, (QList<bool>{false, true}));
        // A lost connection is made again with the password kept in memory.
        onTestServer({QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                     "WHERE usename = '%1'")
                          .arg(QLatin1String(kPasswordRole))});
        QSqlQuery q = sql::query(db);
        EXPECT_FALSE(q.exec(QStringLiteral("SELECT 1")));
        EXPECT_TRUE(db.checkOpen());
        EXPECT_EQ(passwords.passwordAsks.size(), 2);
        for (const auto &m : prompt.messages)
            EXPECT_FALSE(m.text.contains(QLatin1String(kPasswordOfRole)));
    }
    // A database the program opens later (a repair, a restore, the import of old tables) asks
    // the program's password window.
    {
        ScriptedPrompt prompt;
        ScriptedPasswords passwords;
        passwords.passwords = {QLatin1String(kPasswordOfRole)};
        Database::setProgramPasswords(&passwords);
        Database db(asRole);
        EXPECT_TRUE(db.OpenDatabase(prompt));
        Database::setProgramPasswords(nullptr);
        EXPECT_EQ(passwords.passwordAsks, QList<bool>{false});
    }
    // libpq's own places: PGPASSWORD, no question.
    {
        qputenv("PGPASSWORD", kPasswordOfRole);
        ScriptedPrompt prompt;
        ScriptedPasswords passwords;
        Database db(asRole);
        EXPECT_TRUE(db.OpenDatabase(prompt, nullptr, &passwords));
        EXPECT_TRUE(passwords.passwordAsks.isEmpty());
        qunsetenv("PGPASSWORD");
    }
}

TEST(ServerDatabase, EachReasonANewConnectionFailsIsToldOnTheFirstLine)
{
    if (!serverAvailable())
        GTEST_SKIP() << "no test server";
    const QString uri = freshDatabase(DatabaseKind::Server);
    QUrl missing(uri);
    missing.setPath(QStringLiteral("/no_such_database"));
    QUrl wrongPassword(withUser(uri, QLatin1String(kPasswordRole)));
    wrongPassword.setPassword(QStringLiteral("wrong"));
    QUrl noServer(uri);
    noServer.setQuery(QStringLiteral("host=") + freshFolder(QStringLiteral("no-server")));
    const struct
    {
        QString location;
        DbFault fault;
        QString firstLine;
    } cases[] = {
        {missing.toString(), DbFault::NoDatabase,
         msg::serverHasNoDatabase(QStringLiteral("no_such_database"))},
        {wrongPassword.toString(), DbFault::Login, msg::serverLoginRefused()},
        {withUser(uri, QStringLiteral("no_such_role")), DbFault::Login, msg::serverLoginRefused()},
        {noServer.toString(), DbFault::NoServer, msg::noServer()},
    };
    qunsetenv("PGPASSWORD");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        ScriptedPrompt prompt;
        Database db(c.location);
        const Reported<> opened = db.OpenDatabase(prompt);
        ASSERT_TRUE(opened.result.failed());
        EXPECT_EQ(opened.result.error().fault, c.fault);
        ASSERT_EQ(opened.notices.size(), 1u);
        const QString text = opened.notices[0].text;
        EXPECT_EQ(text.section(QLatin1Char('\r'), 0, 0), c.firstLine) << text.toStdString();
        EXPECT_TRUE(text.section(QLatin1Char('\r'), 1).startsWith(db.displayName()))
            << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("wrong")));
    }
}

TEST(ServerDatabase, TheServersErrorCodesTellTheCauseOfAFailedConnection)
{
    using server::ConnectCause;
    const struct
    {
        const char *code;
        bool passwordUsed;
        ConnectCause cause;
    } cases[] = {
        {"28P01", true, ConnectCause::WrongPassword}, {"28P01", false, ConnectCause::LoginRefused},
        {"28000", false, ConnectCause::LoginRefused}, {"3D000", false, ConnectCause::NoDatabase},
        {"", false, ConnectCause::NoServer},          {"08006", false, ConnectCause::NoServer},
        {"57P03", false, ConnectCause::NoServer},     {"53300", false, ConnectCause::NoServer},
        {"XX000", false, ConnectCause::Unknown},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(server::connectCauseOf(QLatin1String(c.code), c.passwordUsed), c.cause);
    }
}

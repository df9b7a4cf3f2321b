/*
 * Helpers shared by the test programs. A scripted prompt records every question and message and
 * replays queued answers. Builders give a fixed sample order and plain details. Fresh folders are
 * created under the temporary HOME, and SQLite helpers open a uniquely named connection per call
 * to run statements or read columns and rows. Databases are built in the current table layout, or
 * with the AddB columns dropped. PostgreSQL databases are made on the server named by
 * VEDOLAN_TEST_PG, one per test.
 */
#include "testsupport.h"

#include "core/tablelayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QUrl>

#include <atomic>

#include <gtest/gtest.h>

namespace vedolan::test {

// Each question is recorded. Answers are taken front-first, and once the queue runs dry every
// further question gets No.
Answer ScriptedPrompt::ask(const QString &text, const QString &caption, Buttons)
{
    questions.append({text, caption});
    if (answers.empty())
        return Answer::No;
    const Answer a = answers.front();
    answers.pop_front();
    return a;
}

void ScriptedPrompt::tell(const QString &text, const QString &caption, Icon)
{
    messages.append({text, caption});
}

// Name, number, date and material are fixed, so summary tests can look for exact header texts.
// There is one set, and MaxRez is 3000.
TZakaz namedOrder(int height, int width)
{
    TZakaz z;
    z.Name = QStringLiteral("Кухня");
    z.Number = QStringLiteral("12");
    z.Date = QDate(2025, 1, 10);
    z.Matherial = QStringLiteral("ЛДСП");
    z.ListHeight = height;
    z.ListWidth = width;
    z.MaxRez = 3000;
    z.ComplNum = 1;
    return z;
}

// count is narrowed to int16 for Number.
TDetailInfo plainDetail(int height, int width, int count, bool texture)
{
    TDetailInfo d;
    d.Name = QStringLiteral("Д");
    d.Height = height;
    d.Width = width;
    d.Number = std::int16_t(count);
    d.Texture = texture ? 1 : 0;
    return d;
}

// The counter gives each call its own path under HOME even with equal names. Leftovers from an
// earlier run are removed before the folder is made.
QString freshFolder(const QString &name)
{
    static std::atomic<int> counter{0};
    const QString path =
        qEnvironmentVariable("HOME") + QStringLiteral("/t%1-").arg(++counter) + name;
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

namespace {
// Every call uses a new connection name. The database object lives in an inner scope so it is gone
// before removeDatabase, which Qt expects. A failed open is reported but f still runs.
template <typename F> void withFile(const QString &path, F f)
{
    static std::atomic<int> counter{0};
    const QString name = QStringLiteral("fixture-%1").arg(++counter);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open()) << path.toStdString();
        f(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}
} // namespace

// Each statement is checked on its own; later ones still run after one fails.
void execOnFile(const QString &path, const QStringList &statements)
{
    withFile(path, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        for (const QString &sql : statements)
            EXPECT_TRUE(q.exec(sql))
                << sql.toStdString() << ": " << q.lastError().text().toStdString();
    });
}

QStringList columnsOf(const QString &path, const QString &table)
{
    QStringList result;
    withFile(path, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        // SQLite's table_info puts the column name in field 1.
        q.exec(QStringLiteral("PRAGMA table_info(") + quoted(table) + QLatin1Char(')'));
        while (q.next())
            result.append(q.value(1).toString());
    });
    return result;
}

QList<QVariantList> rowsOf(const QString &path, const QString &sql)
{
    QList<QVariantList> result;
    withFile(path, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < q.record().count(); ++i)
                row.append(q.value(i).isNull() ? QVariant() : q.value(i));
            result.append(row);
        }
    });
    return result;
}

void createCurrentDatabase(const QString &folder)
{
    std::vector<TableDef> tables = finalLayout();
    tables.insert(tables.end(), ownTables().begin(), ownTables().end());
    for (const TableDef &t : tables) {
        QString sql = t.createSql();
        // The schema-qualified table name and index prefix are stripped, because each table lives
        // in its own file without a schema.
        sql.replace(t.qualified(), t.name);
        QStringList statements{sql};
        for (QString index : t.createIndexSql())
            statements.append(index.replace(t.schema() + QLatin1Char('.'), QString()));
        execOnFile(folder + QLatin1Char('/') + t.fileName(), statements);
    }
}

void createDatabaseBeforeX(const QString &folder)
{
    createCurrentDatabase(folder);
    // Drops the two allowance columns from zakaz.db to produce the layout from before they
    // existed.
    execOnFile(folder + QStringLiteral("/zakaz.db"),
               {QStringLiteral("ALTER TABLE zakaz DROP COLUMN Zakaz_AddB1"),
                QStringLiteral("ALTER TABLE zakaz DROP COLUMN Zakaz_AddB2")});
}

bool serverAvailable()
{
    if (!qEnvironmentVariableIsEmpty("VEDOLAN_TEST_PG"))
        return true;
    // Under ./test.sh a missing server is a failure, not a reason to skip.
    if (qEnvironmentVariable("CI") == QLatin1String("true"))
        ADD_FAILURE() << "VEDOLAN_TEST_PG is not set although CI is: the test server is missing";
    return false;
}

void onTestServer(const QStringList &statements)
{
    // The process id keeps connection names apart when test programs run side by side.
    const QString name = QStringLiteral("maintenance-%1").arg(QCoreApplication::applicationPid());
    {
        const DbResult<DatabaseLocation> maintenance =
            DatabaseLocation::parse(qEnvironmentVariable("VEDOLAN_TEST_PG"));
        ASSERT_TRUE(maintenance.ok()) << maintenance.error().text().toStdString();
        const ServerAddress &a = maintenance->server();
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(a.host);
        if (!a.port.isEmpty())
            db.setPort(a.port.toInt());
        db.setUserName(a.user);
        db.setDatabaseName(a.dbname);
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        // Keeps server notices, such as the one from DROP IF EXISTS, out of the output.
        db.exec(QStringLiteral("SET client_min_messages = warning"));
        QSqlQuery q(db);
        for (const QString &sql : statements)
            EXPECT_TRUE(q.exec(sql))
                << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(name);
}

QString freshDatabase(DatabaseKind kind)
{
    static std::atomic<int> counter{0};
    if (kind == DatabaseKind::Folder)
        return freshFolder(QStringLiteral("db"));
    // Without a server the result is an empty string.
    if (!serverAvailable())
        return {};
    // One database per test on the test server; test programs run side by side.
    const QString name =
        QStringLiteral("t%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    onTestServer({QStringLiteral("DROP DATABASE IF EXISTS ") + name,
                  QStringLiteral("CREATE DATABASE ") + name});
    QUrl uri(qEnvironmentVariable("VEDOLAN_TEST_PG"));
    uri.setPath(QLatin1Char('/') + name);
    return uri.toString(QUrl::FullyEncoded);
}

QString withUser(const QString &uri, const QString &user)
{
    QUrl url(uri);
    url.setUserName(user);
    return url.toString(QUrl::FullyEncoded);
}

std::string kindName(const ::testing::TestParamInfo<DatabaseKind> &info)
{
    return info.param == DatabaseKind::Server ? "Server" : "Folder";
}

std::optional<QString> toolOutput(const QString &program, const QStringList &args)
{
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return std::nullopt;
    QProcess p;
    p.start(path, args);
    // Waits at most 60 s. A program that is not found gives nullopt, while one that fails, crashes
    // or times out gives an empty string.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace vedolan::test

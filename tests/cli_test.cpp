// The command-line program run as a user would run it, on a database folder of the test.
#include "testsupport.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace vedolan::test;

namespace {

struct CliRun
{
    int code = -1;
    QString out;
    QString err;
};

CliRun cli(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(VEDOLAN_CLI), args);
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

QString writeFile(const QString &folder, const char *name, const QByteArray &bytes)
{
    const QString path = folder + QLatin1Char('/') + QLatin1String(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

} // namespace

TEST(Cli, StatusOnAnEmptyFolderCreatesTheTables)
{
    const QString db = freshFolder(QStringLiteral("cli-empty")) + QStringLiteral("/db");
    const CliRun r = cli({QStringLiteral("--db"), db, QStringLiteral("db"), QStringLiteral("status")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("доступна")));
    EXPECT_TRUE(r.out.contains(db));
    EXPECT_TRUE(QFile::exists(db + QStringLiteral("/un_dtls.db")));

    // VEDOLAN_DB names the folder when --db is absent.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VEDOLAN_DB"), db);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VEDOLAN_CLI), {QStringLiteral("db"), QStringLiteral("status")});
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).contains(db));
}

TEST(Cli, UpgradeRunsOnlyWithYes)
{
    const QString db = freshFolder(QStringLiteral("cli-old"));
    createCurrentDatabase(db);
    execOnFile(db + QStringLiteral("/zakaz.db"), {QStringLiteral("ALTER TABLE zakaz DROP COLUMN Zakaz_AddB2"),
                                                  QStringLiteral("ALTER TABLE zakaz DROP COLUMN Zakaz_AddB1")});
    CliRun r = cli({QStringLiteral("--db"), db, QStringLiteral("db"), QStringLiteral("status")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.contains(QStringLiteral("Ожидающие шаги обновления: X")));

    r = cli({QStringLiteral("--db"), db, QStringLiteral("db"), QStringLiteral("upgrade")});
    EXPECT_EQ(r.code, 2);
    r = cli({QStringLiteral("--db"), db, QStringLiteral("order"), QStringLiteral("list")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Все операции с базой данных невозможны.")));

    r = cli({QStringLiteral("--db"), db, QStringLiteral("db"), QStringLiteral("upgrade"), QStringLiteral("--yes")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Выполнено операторов обновления: 2")));
    r = cli({QStringLiteral("--db"), db, QStringLiteral("db"), QStringLiteral("status")});
    EXPECT_EQ(r.code, 0);
}

TEST(Cli, OrdersGoInAndOutAsJson)
{
    const QString folder = freshFolder(QStringLiteral("cli-orders"));
    const QString db = folder + QStringLiteral("/db");
    const QString order = writeFile(folder, "order.json", R"({"Name": "Кухня", "Number": "12", "Date": "2025-01-20",
        "Matherial": "ЛДСП Белый", "ListHeight": 2800, "ListWidth": 2070, "ComplNum": 2,
        "Details": [{"Name": "Дверь", "Height": 716, "Width": 396, "Number": 2, "BTop": true}],
        "DopLists": [{"ListHeight": 1200, "ListWidth": 600, "ListNumber": 1, "ListName": "Остаток"}]})");
    CliRun r = cli({QStringLiteral("--db"), db, QStringLiteral("order"), QStringLiteral("import"), order});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString key = r.out.trimmed();

    r = cli({QStringLiteral("--db"), db, QStringLiteral("order"), QStringLiteral("list")});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, key + QStringLiteral("\t12\t2025-01-20\tКухня\tЛДСП Белый\n"));

    // The same identity again: refused without --replace, replaced with it.
    r = cli({QStringLiteral("--db"), db, QStringLiteral("order"), QStringLiteral("import"), order});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("уже существует")));
    r = cli({QStringLiteral("--db"), db, QStringLiteral("order"), QStringLiteral("import"), order, QStringLiteral("--replace")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    const QString newKey = r.out.trimmed();

    const QString exported = folder + QStringLiteral("/out.json");
    r = cli({QStringLiteral("--db"), db, QStringLiteral("order"), QStringLiteral("export"), newKey, exported});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    QFile f(exported);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString json = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(json.contains(QStringLiteral("\"Name\": \"Дверь\"")));
    EXPECT_TRUE(json.contains(QStringLiteral("\"ComplNum\": 2")));
    EXPECT_TRUE(json.contains(QStringLiteral("\"ListName\": \"Остаток\"")));

    // A bad value is refused with its key and nothing is stored.
    const QString bad = writeFile(folder, "bad.json", R"({"Name": "Шкаф", "Details": [{"Height": 0, "Width": 1, "Number": 1}]})");
    r = cli({QStringLiteral("--db"), db, QStringLiteral("order"), QStringLiteral("import"), bad});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Details[1].Height")));
    EXPECT_TRUE(r.err.contains(QStringLiteral("bad.json")));
    r = cli({QStringLiteral("--db"), db, QStringLiteral("order"), QStringLiteral("list")});
    EXPECT_EQ(r.out.count(QLatin1Char('\n')), 1);
}

TEST(Cli, HelpAndUnknownVerbs)
{
    EXPECT_EQ(cli({QStringLiteral("--help")}).code, 0);
    const CliRun verbHelp = cli({QStringLiteral("order"), QStringLiteral("import"), QStringLiteral("--help")});
    EXPECT_EQ(verbHelp.code, 0);
    EXPECT_TRUE(verbHelp.out.contains(QStringLiteral("--replace")));
    EXPECT_EQ(cli({QStringLiteral("frobnicate")}).code, 1);
    EXPECT_EQ(cli({}).code, 1);
}

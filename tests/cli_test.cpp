// The command-line program run as a user would run it, on a database folder of the test.
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

namespace {

QJsonObject jsonOf(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

} // namespace

TEST(CliCalc, CompleteRunWritesResultReportAndYieldFile)
{
    const QString folder = freshFolder(QStringLiteral("calc"));
    const QString yield = folder + QStringLiteral("/kpv.txt");
    // The yield file is asked for in the settings.
    const QString settings = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Ведолан 6/settings.ini");
    QDir().mkpath(QFileInfo(settings).absolutePath());
    writeFile(QFileInfo(settings).absolutePath(), "settings.ini",
              ("[Import]\nImport_KomandorSaveKPV_Checked=True\nImport_KomandorFileKPV_Text=" + yield.toUtf8() + "\n"));
    const QString order = writeFile(folder, "order.json", R"({"Name": "Шкаф", "Number": "3", "Date": "2025-02-01",
        "ListHeight": 2800, "ListWidth": 2070, "ListDopusk": 2, "DopuskList": 10, "MaxRez": 3000, "OthodW": 100, "OthodH": 300,
        "Details": [{"Name": "Бок", "Height": 2000, "Width": 560, "Number": 2, "BLeft": true},
                    {"Name": "Полка", "Height": 800, "Width": 540, "Number": 5}],
        "method": {"large_first": false, "fill_percent": 95}})");
    const QString report = folder + QStringLiteral("/report.txt");
    const CliRun r = cli({QStringLiteral("calc"), order, QStringLiteral("--report"), report, QStringLiteral("--threads"), QStringLiteral("2")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QJsonObject result = jsonOf(r.out);
    EXPECT_TRUE(result.value(QStringLiteral("complete")).toBool());
    EXPECT_TRUE(result.value(QStringLiteral("stopped")).isNull());
    EXPECT_TRUE(result.value(QStringLiteral("refused")).isNull());
    const QJsonObject totals = result.value(QStringLiteral("totals")).toObject();
    EXPECT_EQ(totals.value(QStringLiteral("placed")).toInt(), 7);
    EXPECT_EQ(totals.value(QStringLiteral("band1_length")).toInt(), 2 * 2000);
    const QJsonArray patterns = result.value(QStringLiteral("patterns")).toArray();
    ASSERT_FALSE(patterns.isEmpty());
    EXPECT_EQ(patterns[0].toObject().value(QStringLiteral("height")).toInt(), 2800);
    EXPECT_EQ(patterns[0].toObject().value(QStringLiteral("trim_length")).toInt(), 2800 + 2070);

    QFile y(yield);
    ASSERT_TRUE(y.open(QIODevice::ReadOnly));
    const QByteArray fraction = y.readAll();
    EXPECT_EQ(fraction.size(), 6);
    EXPECT_TRUE(fraction.startsWith("0."));
    QFile t(report);
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    const QByteArray text = t.readAll();
    EXPECT_TRUE(text.endsWith("\r\n"));
    EXPECT_TRUE(text.contains("\t\xD0\xE0\xF1\xEA\xEB\xE0\xE4\xEA\xE0 1")); // "Раскладка 1" in code page 1251
    QFile::remove(settings);
}

TEST(CliCalc, RefusalsAndBadInput)
{
    const QString folder = freshFolder(QStringLiteral("calc-refused"));
    const QString big = writeFile(folder, "big.json", R"({"ListHeight": 1000, "ListWidth": 500, "ListTexture": 1,
        "Details": [{"Height": 400, "Width": 300, "Number": 1}, {"Height": 900, "Width": 600, "Number": 1, "Texture": 1}]})");
    CliRun r = cli({QStringLiteral("calc"), big});
    EXPECT_EQ(r.code, 2);
    QJsonObject refused = jsonOf(r.out).value(QStringLiteral("refused")).toObject();
    EXPECT_EQ(refused.value(QStringLiteral("reason")).toString(), QStringLiteral("sheet"));
    EXPECT_EQ(refused.value(QStringLiteral("detail")).toInt(), 2);
    EXPECT_TRUE(refused.value(QStringLiteral("message")).toString().startsWith(QStringLiteral("Деталь 900x600")));
    EXPECT_TRUE(jsonOf(r.out).value(QStringLiteral("totals")).isNull());

    const QString none = writeFile(folder, "none.json", R"({"Details": [{"Height": 400, "Width": 300, "Number": 1, "DontUse": true}]})");
    r = cli({QStringLiteral("calc"), none});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(jsonOf(r.out).value(QStringLiteral("refused")).toObject().value(QStringLiteral("reason")).toString(),
              QStringLiteral("no_details"));

    const QString percent = writeFile(folder, "percent.json", R"({"Details": [{"Height": 400, "Width": 300, "Number": 1}],
        "method": {"fill_percent": 0}})");
    r = cli({QStringLiteral("calc"), percent});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(jsonOf(r.out).value(QStringLiteral("refused")).toObject().value(QStringLiteral("reason")).toString(),
              QStringLiteral("fill_percent"));

    const QString bad = writeFile(folder, "bad.json", R"({"Details": [], "method": {"merge_rule": "xor"}})");
    r = cli({QStringLiteral("calc"), bad});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("method.merge_rule")));

    // A blank that fits no sheet once its allowance is added: the run stops instead of looping.
    const QString nofit = writeFile(folder, "nofit.json", R"({"ListHeight": 1000, "ListWidth": 500, "MaxRez": 3000,
        "Details": [{"Height": 1000, "Width": 500, "Number": 1, "Dopusk": 5}]})");
    r = cli({QStringLiteral("calc"), nofit, QStringLiteral("--json"), folder + QStringLiteral("/nofit-result.json")});
    EXPECT_EQ(r.code, 1);
    QFile f(folder + QStringLiteral("/nofit-result.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject result = QJsonDocument::fromJson(f.readAll()).object();
    EXPECT_EQ(result.value(QStringLiteral("stopped")).toString(), QStringLiteral("no_fit"));
    EXPECT_FALSE(result.value(QStringLiteral("complete")).toBool());
}

TEST(CliCalc, MapsAndTheirTextRecord)
{
    const QString folder = freshFolder(QStringLiteral("calc-maps"));
    const QString order = writeFile(folder, "order.json", R"({"Name": " Шкаф 2 ", "ListHeight": 1000, "ListWidth": 800,
        "MaxRez": 3000, "Details": [{"Height": 900, "Width": 700, "Number": 2, "Articul": "Б-1"}],
        "method": {"show": "all"}})");
    const QString text = folder + QStringLiteral("/pages.json");
    const CliRun r = cli({QStringLiteral("calc"), order, QStringLiteral("--maps"), folder + QStringLiteral("/maps"),
                          QStringLiteral("--maps-text"), text, QStringLiteral("--map-size"), QStringLiteral("large")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // One pattern cut twice, then the summary page; the files are named after the trimmed order name.
    for (const char *name : {"/maps/Шкаф 2_1.bmp", "/maps/Шкаф 2_2.bmp", "/maps/Шкаф 2.htm"})
        EXPECT_TRUE(QFile::exists(folder + QString::fromUtf8(name))) << name;
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonArray pages = QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("pages")).toArray();
    ASSERT_EQ(pages.size(), 2);
    const QJsonObject first = pages[0].toObject();
    EXPECT_EQ(first.value(QStringLiteral("caption")).toString(), QStringLiteral("Лист 1"));
    EXPECT_EQ(first.value(QStringLiteral("width")).toInt(), 1300);
    QStringList texts;
    for (const QJsonValue &t : first.value(QStringLiteral("texts")).toArray())
        texts.append(t.toObject().value(QStringLiteral("text")).toString());
    EXPECT_TRUE(texts.contains(QStringLiteral("Раскладка № 1/1")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Листов 1000x800 по шаблону: 2")));
    EXPECT_TRUE(texts.contains(QStringLiteral("900x700")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Б-1")));
    EXPECT_EQ(pages[1].toObject().value(QStringLiteral("caption")).toString(), QStringLiteral("Итог"));
    EXPECT_EQ(pages[1].toObject().value(QStringLiteral("height")).toInt(), 1300);
}

TEST(Cli, TwoProgramsImportIntoOneFolderAtTheSameTime)
{
    const QString folder = freshFolder(QStringLiteral("cli-two"));
    const QString db = folder + QStringLiteral("/db");
    {
        // Both start on a folder that does not exist yet: one creates the tables, the other waits.
        QProcess a, b;
        a.start(QStringLiteral(VEDOLAN_CLI), {QStringLiteral("--db"), db, QStringLiteral("db"), QStringLiteral("status")});
        b.start(QStringLiteral(VEDOLAN_CLI), {QStringLiteral("--db"), db, QStringLiteral("db"), QStringLiteral("status")});
        a.waitForFinished(60000);
        b.waitForFinished(60000);
        EXPECT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
        EXPECT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();
    }
    constexpr int kRounds = 12;
    QStringList files[2];
    for (int copy = 0; copy < 2; ++copy) {
        for (int i = 0; i < kRounds; ++i) {
            const QByteArray json = QStringLiteral(R"({"Name": "Копия %1 заказ %2", "Details": [{"Height": 700, "Width": 300, "Number": 2}]})")
                                        .arg(copy)
                                        .arg(i)
                                        .toUtf8();
            files[copy].append(writeFile(folder, QStringLiteral("o%1-%2.json").arg(copy).arg(i).toUtf8().constData(), json));
        }
    }
    int failures = 0;
    for (int i = 0; i < kRounds; ++i) {
        QProcess a, b;
        a.start(QStringLiteral(VEDOLAN_CLI), {QStringLiteral("--db"), db, QStringLiteral("order"), QStringLiteral("import"), files[0][i]});
        b.start(QStringLiteral(VEDOLAN_CLI), {QStringLiteral("--db"), db, QStringLiteral("order"), QStringLiteral("import"), files[1][i]});
        a.waitForFinished(60000);
        b.waitForFinished(60000);
        for (QProcess *p : {&a, &b}) {
            if (p->exitCode() != 0) {
                ++failures;
                ADD_FAILURE() << p->readAllStandardError().toStdString();
            }
        }
    }
    EXPECT_EQ(failures, 0);
    const CliRun list = cli({QStringLiteral("--db"), db, QStringLiteral("order"), QStringLiteral("list")});
    EXPECT_EQ(list.out.count(QLatin1Char('\n')), 2 * kRounds);
}

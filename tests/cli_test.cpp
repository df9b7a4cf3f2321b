// The command-line program run as a user would run it, on a database folder of the test.
#include "clisupport.h"
#include "core/messages.h"
#include "settings/codepage.h"
#include "settings/paths.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QUrl>

#include <gtest/gtest.h>

#include <csignal>
#include <map>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace vedolan::test;

namespace {

} // namespace

TEST(Cli, StatusOnAnEmptyFolderCreatesTheTables)
{
    const QString db = freshFolder(QStringLiteral("cli-empty")) + QStringLiteral("/db");
    const CliRun r =
        cli({QStringLiteral("--db"), db, QStringLiteral("db"), QStringLiteral("status")});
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
    createDatabaseBeforeX(db);
    CliRun r = cli({QStringLiteral("--db"), db, QStringLiteral("db"), QStringLiteral("status")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.contains(QStringLiteral("Ожидающие шаги обновления: X")));

    r = cli({QStringLiteral("--db"), db, QStringLiteral("db"), QStringLiteral("upgrade")});
    EXPECT_EQ(r.code, 2);
    r = cli({QStringLiteral("--db"), db, QStringLiteral("order"), QStringLiteral("list")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Все операции с базой данных невозможны.")));

    r = cli({QStringLiteral("--db"), db, QStringLiteral("db"), QStringLiteral("upgrade"),
             QStringLiteral("--yes")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Выполнено операторов обновления: 2")));
    r = cli({QStringLiteral("--db"), db, QStringLiteral("db"), QStringLiteral("status")});
    EXPECT_EQ(r.code, 0);
}

// Commands that work on both kinds of database.
class CliStorageKinds : public OnBothKinds
{
};

TEST_P(CliStorageKinds, OrdersGoInAndOutAsJson)
{
    const QString folder = freshFolder(QStringLiteral("cli-orders"));
    const QString db = freshDatabase(GetParam());
    const QString order =
        writeFile(folder, "order.json", R"({"Name": "Кухня", "Number": "12", "Date": "2025-01-20",
        "Matherial": "ЛДСП Белый", "ListHeight": 2800, "ListWidth": 2070, "ComplNum": 2,
        "Details": [{"Name": "Дверь", "Height": 716, "Width": 396, "Number": 2, "BTop": true}],
        "DopLists": [{"ListHeight": 1200, "ListWidth": 600, "ListNumber": 1, "ListName": "Остаток"}]})");
    CliRun r =
        cli({QStringLiteral("--db"), db, QStringLiteral("order"), QStringLiteral("import"), order});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString key = r.out.trimmed();

    r = cli({QStringLiteral("--db"), db, QStringLiteral("order"), QStringLiteral("list")});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, key + QStringLiteral("\t12\t2025-01-20\tКухня\tЛДСП Белый\n"));

    // The same identity again: refused without --replace, replaced with it.
    r = cli({QStringLiteral("--db"), db, QStringLiteral("order"), QStringLiteral("import"), order});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("уже существует")));
    r = cli({QStringLiteral("--db"), db, QStringLiteral("order"), QStringLiteral("import"), order,
             QStringLiteral("--replace")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    const QString newKey = r.out.trimmed();

    const QString exported = folder + QStringLiteral("/out.json");
    r = cli({QStringLiteral("--db"), db, QStringLiteral("order"), QStringLiteral("export"), newKey,
             exported});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    QFile f(exported);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString json = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(json.contains(QStringLiteral("\"Name\": \"Дверь\"")));
    EXPECT_TRUE(json.contains(QStringLiteral("\"ComplNum\": 2")));
    EXPECT_TRUE(json.contains(QStringLiteral("\"ListName\": \"Остаток\"")));

    // A bad value is refused with its key and nothing is stored.
    const QString bad =
        writeFile(folder, "bad.json",
                  R"({"Name": "Шкаф", "Details": [{"Height": 0, "Width": 1, "Number": 1}]})");
    r = cli({QStringLiteral("--db"), db, QStringLiteral("order"), QStringLiteral("import"), bad});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Details[1].Height")));
    EXPECT_TRUE(r.err.contains(QStringLiteral("bad.json")));
    r = cli({QStringLiteral("--db"), db, QStringLiteral("order"), QStringLiteral("list")});
    EXPECT_EQ(r.out.count(QLatin1Char('\n')), 1);

    r = cli({QStringLiteral("--db"), db, QStringLiteral("db"), QStringLiteral("status")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Ожидающие шаги обновления: нет")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("База данных: доступна")));
    r = cli({QStringLiteral("--db"), db, QStringLiteral("db"), QStringLiteral("upgrade")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
}

TEST_P(CliStorageKinds, AnExportedOrderReplacesItsStoredOrderOnlyUntilItIsSavedAgain)
{
    const QString folder = freshFolder(QStringLiteral("cli-revision"));
    const QString db = freshDatabase(GetParam());
    auto run = [&db](QStringList args) {
        return cli(QStringList{QStringLiteral("--db"), db, QStringLiteral("order")} + args);
    };
    const QString plain =
        writeFile(folder, "plain.json", R"({"Name": "Кухня", "Number": "12", "Date": "2025-01-20",
        "Details": [{"Name": "Дверь", "Height": 716, "Width": 396, "Number": 2}]})");
    CliRun r = run({QStringLiteral("import"), plain});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();

    // Two exports of the same save; the first goes back in, which makes the second older.
    const QString first = folder + QStringLiteral("/first.json");
    const QString second = folder + QStringLiteral("/second.json");
    for (const QString &file : {first, second})
        ASSERT_EQ(run({QStringLiteral("export"), r.out.trimmed(), file}).code, 0);
    QFile exported(first);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    EXPECT_TRUE(exported.readAll().contains("\"Revision\": 1")) << first.toStdString();

    struct Step
    {
        QString file;
        QStringList options;
        int code;
    };
    const Step steps[] = {
        {first, {QStringLiteral("--replace")}, 0},
        {second, {QStringLiteral("--replace")}, 2},
        {plain, {QStringLiteral("--replace")}, 0}, // no counter: replaced as ever
        {second, {QStringLiteral("--replace"), QStringLiteral("--force")}, 0},
        {second, {QStringLiteral("--replace")}, 2}, // the forced save counts on
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(QFileInfo(step.file).fileName().toStdString() +
                     step.options.join(QLatin1Char(' ')).toStdString());
        const QString listed = run({QStringLiteral("list")}).out;
        r = run(QStringList{QStringLiteral("import"), step.file} + step.options);
        EXPECT_EQ(r.code, step.code) << r.err.toStdString();
        if (step.code == 2) {
            EXPECT_TRUE(r.err.contains(QStringLiteral("изменен на другом рабочем месте (")))
                << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(QLatin1Char('@')) &&
                        r.err.contains(QStringLiteral("--force")))
                << r.err.toStdString();
            EXPECT_EQ(run({QStringLiteral("list")}).out, listed);
        }
        EXPECT_EQ(run({QStringLiteral("list")}).out.count(QLatin1Char('\n')), 1);
    }
}

VEDOLAN_ON_BOTH_KINDS(CliStorageKinds);

TEST(CliStorage, CopyMovesAFolderOntoAServerAndBack)
{
    if (!serverAvailable())
        GTEST_SKIP() << "no test server";
    const QString folder = freshFolder(QStringLiteral("cli-copy"));
    const QString source = folder + QStringLiteral("/source");
    const QString server = freshDatabase(vedolan::DatabaseKind::Server);
    const QString back = folder + QStringLiteral("/back");
    auto run = [](const QString &db, QStringList args) {
        return cli(QStringList{QStringLiteral("--db"), db} + args);
    };
    for (int i = 1; i <= 3; ++i) {
        const QString order =
            writeFile(folder, "order.json",
                      QStringLiteral(R"({"Name": "Заказ %1", "Number": "%1", "Date": "2025-01-2%1",
            "Matherial": "ЛДСП Белый", "ListHeight": 2800, "ListWidth": 2070,
            "Details": [{"Name": "Дверь", "Height": 716, "Width": 396, "Number": %1, "BTop": true},
                        {"Name": "Полка 'угловая'", "Height": 500, "Width": 300, "Number": 1}]})")
                          .arg(i)
                          .toUtf8());
        ASSERT_EQ(run(source, {QStringLiteral("order"), QStringLiteral("import"), order}).code, 0);
    }
    ASSERT_EQ(
        run(source, {QStringLiteral("order"), QStringLiteral("list")}).out.count(QLatin1Char('\n')),
        3);
    const QString listed = run(source, {QStringLiteral("order"), QStringLiteral("list")}).out;

    CliRun r = cli({QStringLiteral("db"), QStringLiteral("copy"), source, server});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("Скопировано заказов: 3, строк: 10\n"));
    EXPECT_EQ(run(server, {QStringLiteral("order"), QStringLiteral("list")}).out, listed);
    const QString exported =
        run(source, {QStringLiteral("order"), QStringLiteral("export"), QStringLiteral("2")}).out;
    EXPECT_EQ(
        run(server, {QStringLiteral("order"), QStringLiteral("export"), QStringLiteral("2")}).out,
        exported);

    // A target with orders is refused unless --replace; the same database is never its target.
    r = cli({QStringLiteral("db"), QStringLiteral("copy"), source, server});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("уже есть заказы (3)"))) << r.err.toStdString();
    r = cli({QStringLiteral("db"), QStringLiteral("copy"), source, source + QStringLiteral("/."),
             QStringLiteral("--replace")});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(run(source, {QStringLiteral("order"), QStringLiteral("list")}).out, listed);

    // New keys on the server continue after the copied ones; then everything goes back.
    const QString order =
        writeFile(folder, "new.json",
                  R"({"Name": "Новый", "Details": [{"Height": 700, "Width": 300, "Number": 1}]})");
    r = run(server, {QStringLiteral("order"), QStringLiteral("import"), order});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("4\n"));
    r = cli({QStringLiteral("db"), QStringLiteral("copy"), server, back});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(run(back, {QStringLiteral("order"), QStringLiteral("list")}).out,
              run(server, {QStringLiteral("order"), QStringLiteral("list")}).out);
    EXPECT_EQ(
        run(back, {QStringLiteral("order"), QStringLiteral("export"), QStringLiteral("2")}).out,
        exported);
}

TEST(Cli, HelpAndUnknownVerbs)
{
    EXPECT_EQ(cli({QStringLiteral("--help")}).code, 0);
    const CliRun verbHelp =
        cli({QStringLiteral("order"), QStringLiteral("import"), QStringLiteral("--help")});
    EXPECT_EQ(verbHelp.code, 0);
    EXPECT_TRUE(verbHelp.out.contains(QStringLiteral("--replace")));
    // "--help" after the first word of a group of verbs, or after a verb of its own, shows the
    // uses; nothing is said to be an unknown command.
    const struct
    {
        QStringList args;
        const char *shows;
    } helps[] = {
        {{QStringLiteral("material"), QStringLiteral("--help")}, "material rename НАЗВАНИЕ НОВОЕ"},
        {{QStringLiteral("offcut"), QStringLiteral("--help")}, "offcut merge МАТЕРИАЛ"},
        {{QStringLiteral("product"), QStringLiteral("--help")}, "product save"},
        {{QStringLiteral("db"), QStringLiteral("--help")}, "db relocate"},
        {{QStringLiteral("order"), QStringLiteral("--help")}, "order export"},
        {{QStringLiteral("import"), QStringLiteral("--help")}, "import ФОРМАТ ФАЙЛ"},
        {{QStringLiteral("export"), QStringLiteral("--help")}, "export tab|komandor"},
        {{QStringLiteral("material"), QStringLiteral("set"), QStringLiteral("--help")},
         "material set"},
    };
    for (const auto &h : helps) {
        SCOPED_TRACE(h.args.join(u' ').toStdString());
        const CliRun help = cli(h.args);
        EXPECT_EQ(help.code, 0) << help.err.toStdString();
        EXPECT_TRUE(help.out.contains(QString::fromUtf8(h.shows))) << help.out.toStdString();
        EXPECT_FALSE(help.err.contains(QStringLiteral("Неизвестн"))) << help.err.toStdString();
    }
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
    const QString settings =
        qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Ведолан 6/settings.ini");
    QDir().mkpath(QFileInfo(settings).absolutePath());
    writeFile(QFileInfo(settings).absolutePath(), "settings.ini",
              ("[Import]\nImport_KomandorSaveKPV_Checked=True\nImport_KomandorFileKPV_Text=" +
               yield.toUtf8() + "\n"));
    const QString order =
        writeFile(folder, "order.json", R"({"Name": "Шкаф", "Number": "3", "Date": "2025-02-01",
        "ListHeight": 2800, "ListWidth": 2070, "ListDopusk": 2, "DopuskList": 10, "MaxRez": 3000, "OthodW": 100, "OthodH": 300,
        "Details": [{"Name": "Бок", "Height": 2000, "Width": 560, "Number": 2, "BLeft": true},
                    {"Name": "Полка", "Height": 800, "Width": 540, "Number": 5}],
        "method": {"large_first": false, "fill_percent": 95}})");
    const QString report = folder + QStringLiteral("/report.txt");
    const CliRun r = cli({QStringLiteral("calc"), order, QStringLiteral("--report"), report,
                          QStringLiteral("--threads"), QStringLiteral("2")});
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
    EXPECT_TRUE(text.contains(
        "\t\xD0\xE0\xF1\xEA\xEB\xE0\xE4\xEA\xE0 1")); // "Раскладка 1" in code page 1251
    QFile::remove(settings);
}

TEST(CliCalc, RefusalsAndBadInput)
{
    const QString folder = freshFolder(QStringLiteral("calc-refused"));
    const QString big =
        writeFile(folder, "big.json", R"({"ListHeight": 1000, "ListWidth": 500, "ListTexture": 1,
        "Details": [{"Height": 400, "Width": 300, "Number": 1}, {"Height": 900, "Width": 600, "Number": 1, "Texture": 1}]})");
    CliRun r = cli({QStringLiteral("calc"), big});
    EXPECT_EQ(r.code, 2);
    QJsonObject refused = jsonOf(r.out).value(QStringLiteral("refused")).toObject();
    EXPECT_EQ(refused.value(QStringLiteral("reason")).toString(), QStringLiteral("sheet"));
    EXPECT_EQ(refused.value(QStringLiteral("detail")).toInt(), 2);
    EXPECT_TRUE(refused.value(QStringLiteral("message"))
                    .toString()
                    .startsWith(QStringLiteral("Деталь 900x600")));
    EXPECT_TRUE(jsonOf(r.out).value(QStringLiteral("totals")).isNull());

    const QString none =
        writeFile(folder, "none.json",
                  R"({"Details": [{"Height": 400, "Width": 300, "Number": 1, "DontUse": true}]})");
    r = cli({QStringLiteral("calc"), none});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(jsonOf(r.out)
                  .value(QStringLiteral("refused"))
                  .toObject()
                  .value(QStringLiteral("reason"))
                  .toString(),
              QStringLiteral("no_details"));

    const QString percent = writeFile(folder, "percent.json",
                                      R"({"Details": [{"Height": 400, "Width": 300, "Number": 1}],
        "method": {"fill_percent": 0}})");
    r = cli({QStringLiteral("calc"), percent});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(jsonOf(r.out)
                  .value(QStringLiteral("refused"))
                  .toObject()
                  .value(QStringLiteral("reason"))
                  .toString(),
              QStringLiteral("fill_percent"));

    const QString bad =
        writeFile(folder, "bad.json", R"({"Details": [], "method": {"merge_rule": "xor"}})");
    r = cli({QStringLiteral("calc"), bad});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("method.merge_rule")));

    // A blank that fits no sheet once its allowance is added: the run stops instead of looping.
    const QString nofit =
        writeFile(folder, "nofit.json", R"({"ListHeight": 1000, "ListWidth": 500, "MaxRez": 3000,
        "Details": [{"Height": 1000, "Width": 500, "Number": 1, "Dopusk": 5}]})");
    r = cli({QStringLiteral("calc"), nofit, QStringLiteral("--json"),
             folder + QStringLiteral("/nofit-result.json")});
    EXPECT_EQ(r.code, 1);
    QFile f(folder + QStringLiteral("/nofit-result.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject result = QJsonDocument::fromJson(f.readAll()).object();
    EXPECT_EQ(result.value(QStringLiteral("stopped")).toString(), QStringLiteral("no_fit"));
    EXPECT_FALSE(result.value(QStringLiteral("complete")).toBool());
}

TEST(CliCalc, TheSearchForFewerSheetsKeepsItsBestPlanAndSaysHowItWent)
{
    // The blanks cover 1.7 sheets: the method alone needs 3 sheets, the search finds 2.
    const QString folder = freshFolder(QStringLiteral("calc-optimize"));
    const QString sheets =
        writeFile(folder, "sheets.json", R"({"ListHeight": 1000, "ListWidth": 1000,
        "MaxRez": 32000, "Details": [{"Height": 450, "Width": 350, "Number": 3},
        {"Height": 400, "Width": 250, "Number": 4}, {"Height": 250, "Width": 100, "Number": 3},
        {"Height": 450, "Width": 450, "Number": 4}]})");
    const QString report = folder + QStringLiteral("/report.txt");
    CliRun r =
        cli({QStringLiteral("calc"), sheets, QStringLiteral("--optimize"), QStringLiteral("1"),
             QStringLiteral("--report"), report, QStringLiteral("--progress")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QJsonObject result = jsonOf(r.out);
    EXPECT_TRUE(result.value(QStringLiteral("optimized")).toBool());
    EXPECT_EQ(
        result.value(QStringLiteral("totals")).toObject().value(QStringLiteral("sheets")).toInt(),
        2);
    QJsonObject o = result.value(QStringLiteral("optimize")).toObject();
    EXPECT_EQ(o.value(QStringLiteral("start_sheets")).toInt(), 3);
    EXPECT_EQ(o.value(QStringLiteral("sheets")).toInt(), 2);
    EXPECT_FALSE(o.value(QStringLiteral("seed")).toString().isEmpty());
    EXPECT_GT(o.value(QStringLiteral("restarts")).toInt(), 0);
    EXPECT_GT(o.value(QStringLiteral("nodes")).toInt(), 0);
    EXPECT_FALSE(o.contains(QStringLiteral("strip_length")));
    const QJsonArray improvements = o.value(QStringLiteral("improvements")).toArray();
    ASSERT_FALSE(improvements.isEmpty());
    EXPECT_EQ(improvements.last().toArray().at(1).toInt(), 2);
    // The progress goes to the error stream, the report closes with the line of the search.
    EXPECT_TRUE(r.err.contains(QStringLiteral("Минимум листов: листов 2 (без поиска 3)")));
    QFile t(report);
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    EXPECT_TRUE(vedolan::decode(t.readAll(), vedolan::CodePage::Cp1251)
                    .trimmed()
                    .endsWith(QStringLiteral("Минимум листов: листов 2 (без поиска 3)")));

    // Strip cutting: the search shortens the strip and says by how much.
    const QString strip = writeFile(folder, "strip.json", R"({"ListHeight": -1, "ListWidth": 1000,
        "Strip": true, "MaxRez": 32000, "Details": [{"Height": 450, "Width": 350, "Number": 3},
        {"Height": 400, "Width": 250, "Number": 4}, {"Height": 250, "Width": 100, "Number": 3},
        {"Height": 450, "Width": 450, "Number": 4}], "method": {"optimize": 1}})");
    r = cli({QStringLiteral("calc"), strip});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    result = jsonOf(r.out);
    o = result.value(QStringLiteral("optimize")).toObject();
    const qint64 length = result.value(QStringLiteral("totals"))
                              .toObject()
                              .value(QStringLiteral("strip_length"))
                              .toInteger();
    EXPECT_EQ(o.value(QStringLiteral("strip_length")).toInteger(), length);
    EXPECT_LE(length, o.value(QStringLiteral("start_strip_length")).toInteger());
    EXPECT_GT(length, 0);

    // A time outside 1-3600 seconds is refused, on the command line and in the method.
    r = cli({QStringLiteral("calc"), sheets, QStringLiteral("--optimize"), QStringLiteral("0")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("--optimize")));
    const QString half =
        writeFile(folder, "half.json", R"({"Details": [{"Height": 400, "Width": 300,
        "Number": 1}], "method": {"optimize": 0.5}})");
    r = cli({QStringLiteral("calc"), half});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("method.optimize")));
}

TEST(CliCalc, MapsAndTheirTextRecord)
{
    const QString folder = freshFolder(QStringLiteral("calc-maps"));
    const QString order = writeFile(folder, "order.json",
                                    R"({"Name": " Шкаф 2 ", "ListHeight": 1000, "ListWidth": 800,
        "MaxRez": 3000, "Details": [{"Height": 900, "Width": 700, "Number": 2, "Articul": "Б-1"}],
        "method": {"show": "all"}})");
    const QString text = folder + QStringLiteral("/pages.json");
    const CliRun r = cli({QStringLiteral("calc"), order, QStringLiteral("--maps"),
                          folder + QStringLiteral("/maps"), QStringLiteral("--maps-text"), text,
                          QStringLiteral("--map-size"), QStringLiteral("large")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // One pattern cut twice, then the summary page; the files are named after the trimmed order
    // name.
    for (const char *name : {"/maps/Шкаф 2_1.bmp", "/maps/Шкаф 2_2.bmp", "/maps/Шкаф 2.htm"})
        EXPECT_TRUE(QFile::exists(folder + QString::fromUtf8(name))) << name;
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonArray pages =
        QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("pages")).toArray();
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
    EXPECT_EQ(pages[1].toObject().value(QStringLiteral("caption")).toString(),
              QStringLiteral("Итог"));
    EXPECT_EQ(pages[1].toObject().value(QStringLiteral("height")).toInt(), 1300);
}

TEST(CliCalc, MapsInEveryFormatWithTheirIndex)
{
    const QString folder = freshFolder(QStringLiteral("calc-formats"));
    const QString order = writeFile(folder, "order.json",
                                    R"({"Name": "Шкаф", "ListHeight": 1000, "ListWidth": 800,
        "MaxRez": 3000, "Details": [{"Name": "Полка", "Height": 400, "Width": 300,
        "Number": 4}]})");
    // One pattern and the summary: pictures and SVG drawings a page each, one PDF, one DXF
    // drawing for the pattern; what each file starts with.
    const struct
    {
        const char *format;
        QStringList files;
        QByteArray head;
    } cases[] = {
        {"bmp", {QStringLiteral("Шкаф_1.bmp"), QStringLiteral("Шкаф_2.bmp")}, "BM"},
        {"png", {QStringLiteral("Шкаф_1.png"), QStringLiteral("Шкаф_2.png")}, "\x89PNG"},
        {"pdf", {QStringLiteral("Шкаф.pdf")}, "%PDF"},
        {"svg", {QStringLiteral("Шкаф_1.svg"), QStringLiteral("Шкаф_2.svg")}, "<?xml"},
        {"dxf", {QStringLiteral("Шкаф_1.dxf")}, "  0\r\nSECTION\r\n"},
    };
    for (const auto &c : cases) {
        const QString dir = folder + QLatin1Char('/') + QLatin1String(c.format);
        const CliRun r = cli({QStringLiteral("calc"), order, QStringLiteral("--maps"), dir,
                              QStringLiteral("--format"), QLatin1String(c.format)});
        ASSERT_EQ(r.code, 0) << c.format << r.err.toStdString();
        QStringList expected = c.files;
        expected.append(QStringLiteral("Шкаф.htm"));
        expected.sort();
        EXPECT_EQ(QDir(dir).entryList(QDir::Files, QDir::Name), expected) << c.format;
        QFile index(dir + QStringLiteral("/Шкаф.htm"));
        ASSERT_TRUE(index.open(QIODevice::ReadOnly));
        const QByteArray html = index.readAll();
        for (const QString &name : c.files) {
            QFile f(dir + QLatin1Char('/') + name);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
            EXPECT_TRUE(f.readAll().startsWith(c.head)) << name.toStdString();
            EXPECT_TRUE(html.contains("\"" + QUrl::toPercentEncoding(name) + "\""))
                << name.toStdString();
        }
    }
}

namespace {

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// Every file under the folder with its content, hidden ones included.
std::map<QString, QByteArray> snapshot(const QString &folder)
{
    std::map<QString, QByteArray> files;
    const QDir dir(folder);
    for (const QFileInfo &info :
         dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (info.isDir()) {
            for (const auto &[name, bytes] : snapshot(info.filePath()))
                files[info.fileName() + QLatin1Char('/') + name] = bytes;
        } else {
            files[info.fileName()] = contentOf(info.filePath());
        }
    }
    return files;
}

// An order of 150 kinds: its result, report and map record are each larger than 16 KB.
QByteArray largeOrder(const char *name)
{
    QByteArray json = QByteArrayLiteral(R"({"Name": ")") + name +
                      R"(", "ListHeight": 2800, "ListWidth": 2070, "MaxRez": 3000, "Details": [)";
    for (int i = 1; i <= 150; ++i) {
        json +=
            QStringLiteral(
                R"({"Name": "Деталь номер %1 с длинным названием", "Height": %2, "Width": %3, "Number": 1},)")
                .arg(i)
                .arg(100 + i)
                .arg(50 + i)
                .toUtf8();
    }
    return json + R"({"Height": 100, "Width": 100, "Number": 1}]})";
}

// Asks for the yield file in the settings of the test's home; removed again at the end.
class YieldSetting
{
public:
    explicit YieldSetting(const QString &yieldFile)
        : m_path(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Ведолан 6/settings.ini"))
    {
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        writeFile(QFileInfo(m_path).absolutePath(), "settings.ini",
                  "[Import]\nImport_KomandorSaveKPV_Checked=True\nImport_KomandorFileKPV_Text=" +
                      yieldFile.toUtf8() + "\n");
    }
    ~YieldSetting() { QFile::remove(m_path); }

private:
    QString m_path;
};

} // namespace

TEST(Cli, ArgumentsAreRefusedNamingTheOption)
{
    const QString folder = freshFolder(QStringLiteral("cli-args"));
    const QString order = writeFile(folder, "order.json",
                                    R"({"Details": [{"Height": 400, "Width": 300, "Number": 1}]})");
    const QString out = folder + QStringLiteral("/out.json");
    const QString pdf = folder + QStringLiteral("/r.pdf");
    const QString calc = QStringLiteral("calc");
    const QList<std::pair<QStringList, QString>> cases = {
        {{calc, order, QStringLiteral("--jsn"), out},
         QStringLiteral("Неизвестный параметр: --jsn")},
        {{calc, order, QStringLiteral("--json")},
         QStringLiteral("Параметр --json: не указано значение.")},
        {{calc, order, QStringLiteral("--json"), QStringLiteral("--stats")},
         QStringLiteral("Параметр --json: не указано значение.")},
        {{calc, order, QStringLiteral("--threads"), QStringLiteral("abc")},
         QStringLiteral("Параметр --threads: \"abc\"")},
        {{calc, order, QStringLiteral("--threads"), QStringLiteral("-1")},
         QStringLiteral("Параметр --threads: значение -1")},
        {{calc, order, QStringLiteral("--threads"), QStringLiteral("2.5")},
         QStringLiteral("Параметр --threads: \"2.5\"")},
        {{calc, order, QStringLiteral("--node-budget"), QStringLiteral("abc")},
         QStringLiteral("Параметр --node-budget")},
        {{calc, order, QStringLiteral("--memory-mb"), QStringLiteral("99999999999999999999")},
         QStringLiteral("Параметр --memory-mb")},
        {{calc, order, QStringLiteral("--format"), QStringLiteral("gif")},
         QStringLiteral("Параметр --format: ожидается одно из: bmp, png, pdf, svg, dxf.")},
        {{calc, order, QStringLiteral("--show"), QStringLiteral("everything")},
         QStringLiteral("Параметр --show")},
        {{calc, order, QStringLiteral("--json"), out, QStringLiteral("--json"), out},
         QStringLiteral("Параметр --json указан дважды.")},
        {{calc, order, QStringLiteral("--report"), pdf},
         QStringLiteral("расширение файла должно быть .rtf или .txt")},
        {{calc, order, out}, QStringLiteral("Лишний аргумент: ") + out},
        {{calc}, QStringLiteral("Укажите файл заказа JSON.")},
        {{QStringLiteral("order"), QStringLiteral("list"), QStringLiteral("--replace")},
         QStringLiteral("Неизвестный параметр: --replace")},
        {{QStringLiteral("db"), QStringLiteral("status"), QStringLiteral("now")},
         QStringLiteral("Лишний аргумент: now")},
        {{QStringLiteral("--db")}, QStringLiteral("Параметр --db: не указано значение.")},
        {{QStringLiteral("--db"), folder, QStringLiteral("order"), QStringLiteral("list"),
          QStringLiteral("--db"), folder},
         QStringLiteral("Параметр --db указан дважды.")},
    };
    for (const auto &[args, message] : cases) {
        const CliRun r = cli(args);
        EXPECT_EQ(r.code, 1) << args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(r.err.contains(message)) << args.join(QLatin1Char(' ')).toStdString() << "\n"
                                             << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST(CliCalc, MethodAndOffcutValuesOutsideTheirRangeAreRefused)
{
    const QString folder = freshFolder(QStringLiteral("calc-method"));
    const QList<std::pair<QByteArray, QString>> cases = {
        {R"("method": [])", QStringLiteral("\"method\"")},
        {R"("method": "fast")", QStringLiteral("\"method\"")},
        {R"("method": {"fill_percent": -1})", QStringLiteral("\"method.fill_percent\"")},
        {R"("method": {"fill_percent": 1e308})", QStringLiteral("\"method.fill_percent\"")},
        {R"("method": {"fill_percent": 1000.5})", QStringLiteral("\"method.fill_percent\"")},
        {R"("method": {"fill_percent": "95"})", QStringLiteral("\"method.fill_percent\"")},
        {R"("method": {"fill_precent": 90})", QStringLiteral("\"method.fill_precent\"")},
        {R"("method": {"show": 1})", QStringLiteral("\"method.show\"")},
        {R"("offcut_base": [{"Add_Height": 1e308, "Add_Width": 100, "Add_Count": 1}])",
         QStringLiteral("\"offcut_base[1].Add_Height\"")},
        {R"("offcut_base": [{"Add_Height": 100, "Add_Width": 100, "Add_Count": 1.5}])",
         QStringLiteral("\"offcut_base[1].Add_Count\"")},
        {R"("offcut_base": [{"Add_Heigth": 100, "Add_Width": 100}])",
         QStringLiteral("\"offcut_base[1].Add_Heigth\"")},
        {R"("offcut_base": [7])", QStringLiteral("\"offcut_base[1]\"")},
    };
    for (const auto &[extra, key] : cases) {
        const QString order = writeFile(
            folder, "order.json",
            R"({"Details": [{"Height": 400, "Width": 300, "Number": 1}], )" + extra + "}");
        const CliRun r = cli({QStringLiteral("calc"), order});
        EXPECT_EQ(r.code, 1) << extra.toStdString();
        EXPECT_TRUE(r.err.contains(key)) << extra.toStdString() << "\n" << r.err.toStdString();
    }
}

// A strip fill above 100 % is a method like any other: only a kind's own best variant passes.
TEST(CliCalc, AStripFillAboveAHundredPercentIsAccepted)
{
    const QString folder = freshFolder(QStringLiteral("calc-fill"));
    for (const char *percent : {"100.5", "120", "1000"}) {
        const QString order =
            writeFile(folder, "order.json",
                      QByteArray(R"({"Details": [{"Height": 400, "Width": 300, "Number": 3}], )") +
                          R"("method": {"fill_percent": )" + percent + "}}");
        const CliRun r = cli({QStringLiteral("calc"), order});
        ASSERT_EQ(r.code, 0) << percent << "\n" << r.err.toStdString();
        EXPECT_TRUE(jsonOf(r.out).value(QStringLiteral("complete")).toBool()) << percent;
    }
}

TEST(Cli, ImportRefusesWhatCalcRefuses)
{
    const QString folder = freshFolder(QStringLiteral("cli-import-checks"));
    const QString db = folder + QStringLiteral("/db");
    const QList<QByteArray> files = {
        "{}",
        QByteArray(64, '\0'),
        R"({"Details": [{"Height": 400, "Width": 300, "Number": 1, "DontUse": true}]})",
        R"({"ListHeight": 1000, "ListWidth": 500, "Details": [{"Height": 900, "Width": 600, "Number": 1}]})",
    };
    for (const QByteArray &json : files) {
        const QString file = writeFile(folder, "order.json", json);
        const int calcCode = cli({QStringLiteral("calc"), file}).code;
        const CliRun r = cli(
            {QStringLiteral("--db"), db, QStringLiteral("order"), QStringLiteral("import"), file});
        EXPECT_NE(r.code, 0) << json.toStdString();
        EXPECT_EQ(r.code, calcCode) << json.toStdString() << "\n" << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(file)) << r.err.toStdString();
    }
    EXPECT_EQ(
        cli({QStringLiteral("--db"), db, QStringLiteral("order"), QStringLiteral("list")}).out,
        QString());
}

TEST(Cli, OrderListKeepsEveryOrderOnOneLine)
{
    const QString folder = freshFolder(QStringLiteral("cli-list-escape"));
    const QString db = folder + QStringLiteral("/db");
    const QString order =
        writeFile(folder, "order.json", R"({"Name": "Кухня", "Number": "7", "Date": "2025-03-04",
        "Details": [{"Height": 400, "Width": 300, "Number": 1}]})");
    const CliRun imported =
        cli({QStringLiteral("--db"), db, QStringLiteral("order"), QStringLiteral("import"), order});
    ASSERT_EQ(imported.code, 0) << imported.err.toStdString();
    // A table written by an older program or by hand may hold anything.
    execOnFile(
        db + QStringLiteral("/zakaz.db"),
        {QStringLiteral(
            "UPDATE zakaz SET Zakaz_Name = 'a' || char(27) || '[2J' || char(10) || 'b' || char(0) "
            "|| "
            "'c\\d' || char(9) || char(8232), Zakaz_Number = '7' || char(13) || char(155)")});
    const CliRun r =
        cli({QStringLiteral("--db"), db, QStringLiteral("order"), QStringLiteral("list")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out,
              imported.out.trimmed() +
                  QStringLiteral(
                      "\t7\\r\\u009b\t2025-03-04\ta\\u001b[2J\\nb\\u0000c\\\\d\\t\\u2028\t\n"));
}

TEST(Cli, OrderListPrintsTextOutsideTheBasicPlaneAsUtf8)
{
    const QString folder = freshFolder(QStringLiteral("cli-list-emoji"));
    const QString db = folder + QStringLiteral("/db");
    const QString order =
        writeFile(folder, "order.json", R"({"Name": "Кухня 😀", "Number": "𝟕7", "Date": "2025-03-04",
        "Details": [{"Height": 400, "Width": 300, "Number": 1}]})");
    const CliRun imported =
        cli({QStringLiteral("--db"), db, QStringLiteral("order"), QStringLiteral("import"), order});
    ASSERT_EQ(imported.code, 0) << imported.err.toStdString();
    const CliRun r =
        cli({QStringLiteral("--db"), db, QStringLiteral("order"), QStringLiteral("list")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, imported.out.trimmed() + QStringLiteral("\t𝟕7\t2025-03-04\tКухня 😀\t\n"));
}

TEST(CliFiles, AFullDiskFailsAndLeavesEveryOldFile)
{
    const QString folder = freshFolder(QStringLiteral("cli-full"));
    const QString db = folder + QStringLiteral("/db");
    const QString order = writeFile(folder, "order.json", largeOrder("Кухня"));
    const CliRun imported =
        cli({QStringLiteral("--db"), db, QStringLiteral("order"), QStringLiteral("import"), order});
    ASSERT_EQ(imported.code, 0) << imported.err.toStdString();
    const QString out = folder + QStringLiteral("/out");
    const QString yield = out + QStringLiteral("/kpv.txt");
    struct Case
    {
        QStringList args;
        QString file; // the file the message names
        rlim_t limit;
        bool yieldFile = false; // the settings ask for the yield file
    };
    const QString calc = QStringLiteral("calc");
    const QList<Case> cases = {
        {{QStringLiteral("--db"), db, QStringLiteral("order"), QStringLiteral("export"),
          imported.out.trimmed(), out + QStringLiteral("/keep.json")},
         out + QStringLiteral("/keep.json"),
         4096},
        {{calc, order, QStringLiteral("--json"), out + QStringLiteral("/result.json")},
         out + QStringLiteral("/result.json"),
         16384},
        {{calc, order, QStringLiteral("--report"), out + QStringLiteral("/report.rtf")},
         out + QStringLiteral("/report.rtf"),
         16384},
        {{calc, order, QStringLiteral("--report"), out + QStringLiteral("/report.TXT")},
         out + QStringLiteral("/report.TXT"),
         4096},
        {{calc, order, QStringLiteral("--maps-text"), out + QStringLiteral("/pages.json")},
         out + QStringLiteral("/pages.json"),
         16384},
        {{calc, order, QStringLiteral("--maps"), out + QStringLiteral("/maps")},
         out + QStringLiteral("/maps/Кухня_1.bmp"),
         65536},
        {{calc, order}, yield, 4, true},
    };
    for (const char *name : {"keep.json", "result.json", "report.rtf", "report.TXT", "pages.json",
                             "kpv.txt", "maps/Кухня_1.bmp", "maps/Кухня.htm"}) {
        QDir().mkpath(QFileInfo(out + QLatin1Char('/') + QString::fromUtf8(name)).absolutePath());
        writeFile(out, name, "old content");
    }
    const std::map<QString, QByteArray> before = snapshot(out);
    for (const Case &c : cases) {
        std::optional<YieldSetting> setting;
        if (c.yieldFile)
            setting.emplace(yield);
        QProcess p;
        const rlim_t limit = c.limit;
        p.setChildProcessModifier([limit] {
            const rlimit r{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &r);
        });
        p.start(QStringLiteral(VEDOLAN_CLI), c.args);
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << c.file.toStdString();
        EXPECT_EQ(p.exitCode(), 1) << c.file.toStdString() << "\n" << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("Не удалось записать файл \"") + c.file +
                                 QStringLiteral("\": Нет места на устройстве")))
            << err.toStdString();
        EXPECT_EQ(snapshot(out), before) << c.file.toStdString();
    }

    // Standard output is checked as well.
    QProcess p;
    p.setStandardOutputFile(QStringLiteral("/dev/full"));
    p.start(QStringLiteral(VEDOLAN_CLI),
            {QStringLiteral("--db"), db, QStringLiteral("order"), QStringLiteral("list")});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError())
                    .contains(QStringLiteral("стандартный вывод: Нет места на устройстве")));
}

namespace {

// Reads stderr of a running program until the text appears (or the program ends).
bool waitForError(QProcess &p, const QString &text, QString &seen)
{
    p.setReadChannel(QProcess::StandardError);
    while (!seen.contains(text)) {
        if (!p.waitForReadyRead(60000))
            return false;
        seen += QString::fromUtf8(p.readAllStandardError());
    }
    return true;
}

} // namespace

TEST(CliCalc, AStoppedRunKeepsTheOldFilesAndSaysSo)
{
    const QString folder = freshFolder(QStringLiteral("calc-stopped"));
    const QString yield = folder + QStringLiteral("/kpv.txt");
    const YieldSetting setting(yield);
    const QString report = folder + QStringLiteral("/report.rtf");
    const QString maps = folder + QStringLiteral("/maps");
    const QString result = folder + QStringLiteral("/result.json");
    const QString pages = folder + QStringLiteral("/pages.json");
    const QStringList outputs = {
        QStringLiteral("--report"), report, QStringLiteral("--maps"),      maps,
        QStringLiteral("--json"),   result, QStringLiteral("--maps-text"), pages};
    const QString good =
        writeFile(folder, "good.json",
                  R"({"Name": "Шкаф", "ListHeight": 1000, "ListWidth": 800, "MaxRez": 3000,
        "Details": [{"Height": 900, "Width": 700, "Number": 2}]})");
    const CliRun first = cli(QStringList{QStringLiteral("calc"), good} + outputs);
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    const std::map<QString, QByteArray> kept = {
        {QStringLiteral("report"), contentOf(report)},
        {QStringLiteral("index"), contentOf(maps + QStringLiteral("/Шкаф.htm"))},
        {QStringLiteral("picture"), contentOf(maps + QStringLiteral("/Шкаф_1.bmp"))},
        {QStringLiteral("yield"), contentOf(yield)},
    };
    const std::size_t mapFiles = snapshot(maps).size();

    // The second kind fits the sheet, but not once its allowance is added: the run stops after
    // the first pattern. The other order is cancelled with Ctrl-C while it runs.
    const QString noFit =
        writeFile(folder, "nofit.json",
                  R"({"Name": "Шкаф", "ListHeight": 1000, "ListWidth": 800, "MaxRez": 3000,
        "Details": [{"Height": 900, "Width": 700, "Number": 1}, {"Height": 1000, "Width": 500, "Number": 1, "Dopusk": 5}]})");
    QByteArray many =
        R"({"Name": "Шкаф", "ListHeight": 2800, "ListWidth": 2070, "MaxRez": 3000, "Details": [)";
    for (int i = 0; i < 300; ++i)
        many += QStringLiteral(R"({"Height": %1, "Width": %2, "Number": 50},)")
                    .arg(100 + i)
                    .arg(60 + i % 90)
                    .toUtf8();
    const QString cancelled =
        writeFile(folder, "many.json", many + R"({"Height": 50, "Width": 50, "Number": 1}]})");

    struct Case
    {
        QString order;
        QString stop;
        QString message;
        QStringList extra;
    };
    const QList<Case> cases = {
        {noFit,
         QStringLiteral("no_fit"),
         QStringLiteral("Детали заказа не помещаются ни на один лист."),
         {}},
        {cancelled,
         QStringLiteral("cancelled"),
         QStringLiteral("Раскрой прерван."),
         {QStringLiteral("--progress"), QStringLiteral("--node-budget"), QStringLiteral("1")}},
    };
    for (const Case &c : cases) {
        QProcess p;
        p.start(QStringLiteral(VEDOLAN_CLI),
                QStringList{QStringLiteral("calc"), c.order} + outputs + c.extra);
        QString err;
        if (c.stop == QLatin1String("cancelled")) {
            ASSERT_TRUE(waitForError(p, QStringLiteral("Лист 2:"), err)) << err.toStdString();
            ::kill(pid_t(p.processId()), SIGINT);
        }
        ASSERT_TRUE(p.waitForFinished(60000));
        err += QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
        EXPECT_TRUE(err.contains(c.message)) << err.toStdString();
        EXPECT_TRUE(err.contains(QLatin1Char('"') + report + QLatin1Char('"')))
            << err.toStdString();

        // The record of the run and of the pages drawn until the stop are written and say so.
        const QJsonObject r = QJsonDocument::fromJson(contentOf(result)).object();
        EXPECT_EQ(r.value(QStringLiteral("stopped")).toString(), c.stop);
        EXPECT_FALSE(r.value(QStringLiteral("complete")).toBool());
        EXPECT_FALSE(r.value(QStringLiteral("patterns")).toArray().isEmpty());
        const QJsonObject record = QJsonDocument::fromJson(contentOf(pages)).object();
        EXPECT_EQ(record.value(QStringLiteral("stopped")).toString(), c.stop);
        const QJsonArray drawn = record.value(QStringLiteral("pages")).toArray();
        EXPECT_EQ(drawn.size(), r.value(QStringLiteral("patterns")).toArray().size());
        EXPECT_EQ(drawn.first().toObject().value(QStringLiteral("caption")).toString(),
                  QStringLiteral("Лист 1"));

        // Report, maps, index and yield file are those of the complete run.
        EXPECT_EQ(contentOf(report), kept.at(QStringLiteral("report"))) << c.stop.toStdString();
        EXPECT_EQ(contentOf(maps + QStringLiteral("/Шкаф.htm")), kept.at(QStringLiteral("index")));
        EXPECT_EQ(contentOf(maps + QStringLiteral("/Шкаф_1.bmp")),
                  kept.at(QStringLiteral("picture")));
        EXPECT_EQ(contentOf(yield), kept.at(QStringLiteral("yield")));
        EXPECT_EQ(snapshot(maps).size(), mapFiles);
    }
}

TEST(CliCalc, ProgressCountsBeyondTwoBillionPieces)
{
    // 40,000 kinds of 32,767 pieces, two sets: 2,621,360,000 pieces do not fit an int.
    const QString folder = freshFolder(QStringLiteral("calc-huge"));
    QByteArray json =
        R"({"ListHeight": 2800, "ListWidth": 2070, "MaxRez": 3000, "ComplNum": 2, "Details": [)";
    for (int i = 0; i < 40000; ++i)
        json += QStringLiteral(R"(%1{"Height": %2, "Width": %3, "Number": 32767})")
                    .arg(i ? QStringLiteral(",") : QString())
                    .arg(10 + i % 300)
                    .arg(10 + (i / 300) % 300)
                    .toUtf8();
    const QString order = writeFile(folder, "huge.json", json + "]}");
    QProcess p;
    p.start(QStringLiteral(VEDOLAN_CLI),
            {QStringLiteral("calc"), order, QStringLiteral("--progress"),
             QStringLiteral("--node-budget"), QStringLiteral("1")});
    QString err;
    EXPECT_TRUE(waitForError(p, QStringLiteral("\n"), err)) << err.toStdString();
    EXPECT_TRUE(err.startsWith(QStringLiteral("Лист 1: размещено деталей 0 из 2621360000,")))
        << err.toStdString();
    p.kill();
    p.waitForFinished(60000);
}

TEST(Cli, TwoProgramsImportIntoOneFolderAtTheSameTime)
{
    const QString folder = freshFolder(QStringLiteral("cli-two"));
    const QString db = folder + QStringLiteral("/db");
    {
        // Both start on a folder that does not exist yet: one creates the tables, the other waits.
        QProcess a, b;
        a.start(QStringLiteral(VEDOLAN_CLI),
                {QStringLiteral("--db"), db, QStringLiteral("db"), QStringLiteral("status")});
        b.start(QStringLiteral(VEDOLAN_CLI),
                {QStringLiteral("--db"), db, QStringLiteral("db"), QStringLiteral("status")});
        a.waitForFinished(60000);
        b.waitForFinished(60000);
        EXPECT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
        EXPECT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();
    }
    constexpr int kRounds = 12;
    QStringList files[2];
    for (int copy = 0; copy < 2; ++copy) {
        for (int i = 0; i < kRounds; ++i) {
            const QByteArray json =
                QStringLiteral(
                    R"({"Name": "Копия %1 заказ %2", "Details": [{"Height": 700, "Width": 300, "Number": 2}]})")
                    .arg(copy)
                    .arg(i)
                    .toUtf8();
            files[copy].append(writeFile(
                folder, QStringLiteral("o%1-%2.json").arg(copy).arg(i).toUtf8().constData(), json));
        }
    }
    int failures = 0;
    for (int i = 0; i < kRounds; ++i) {
        QProcess a, b;
        a.start(QStringLiteral(VEDOLAN_CLI), {QStringLiteral("--db"), db, QStringLiteral("order"),
                                              QStringLiteral("import"), files[0][i]});
        b.start(QStringLiteral(VEDOLAN_CLI), {QStringLiteral("--db"), db, QStringLiteral("order"),
                                              QStringLiteral("import"), files[1][i]});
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
    const CliRun list =
        cli({QStringLiteral("--db"), db, QStringLiteral("order"), QStringLiteral("list")});
    EXPECT_EQ(list.out.count(QLatin1Char('\n')), 2 * kRounds);
}

namespace {

// Starts two programs with these arguments at once; their exit codes.
std::pair<int, int> runTwo(const QStringList &args)
{
    QProcess a, b;
    a.start(QStringLiteral(VEDOLAN_CLI), args);
    b.start(QStringLiteral(VEDOLAN_CLI), args);
    a.waitForFinished(60000);
    b.waitForFinished(60000);
    return {a.exitCode(), b.exitCode()};
}

} // namespace

TEST(CliStorage, TwoProgramsImportingTheSameOrderStoreItOnce)
{
    const QString folder = freshFolder(QStringLiteral("cli-same"));
    const QString db = folder + QStringLiteral("/db");
    ASSERT_EQ(
        cli({QStringLiteral("--db"), db, QStringLiteral("db"), QStringLiteral("status")}).code, 0);
    constexpr int kRounds = 8;
    for (int i = 0; i < kRounds; ++i) {
        const QString order = writeFile(
            folder, "same.json",
            QStringLiteral(R"({"Name": "Одинаковый %1", "Number": "7", "Date": "2025-01-20",
                "Details": [{"Height": 700, "Width": 300, "Number": 2}]})")
                .arg(i)
                .toUtf8());
        const QStringList import = {QStringLiteral("--db"), db, QStringLiteral("order"),
                                    QStringLiteral("import"), order};
        // Without --replace the later program is refused; with it, it replaces the first.
        const auto [a, b] = runTwo(import);
        EXPECT_EQ(std::min(a, b), 0) << i;
        EXPECT_EQ(std::max(a, b), 2) << i;
        const auto [c, d] = runTwo(import + QStringList{QStringLiteral("--replace")});
        EXPECT_EQ(c, 0) << i;
        EXPECT_EQ(d, 0) << i;
    }
    const CliRun list =
        cli({QStringLiteral("--db"), db, QStringLiteral("order"), QStringLiteral("list")});
    EXPECT_EQ(list.out.count(QLatin1Char('\n')), kRounds) << list.out.toStdString();
}

TEST(CliStorage, ABrokenDatabaseIsNamedAndNeverConverted)
{
    struct Case
    {
        const char *name;
        std::function<void(const QString &)> spoil;
        QString where; // relative to the database folder
        QString cause;
    };
    const QList<Case> cases = {
        {"garbage order table",
         [](const QString &db) { writeFile(db, "zakaz.db", QByteArray(4096, 'x')); },
         QStringLiteral("/zakaz.db"), QStringLiteral("Файл не является базой данных")},
        {"empty order table file", [](const QString &db) { writeFile(db, "zakaz.db", {}); },
         QStringLiteral("/zakaz.db"), QStringLiteral("Пустой файл таблицы заказов")},
        {"foreign SQLite file",
         [](const QString &db) {
             QFile::remove(db + QStringLiteral("/zakaz.db"));
             execOnFile(db + QStringLiteral("/zakaz.db"),
                        {QStringLiteral("CREATE TABLE notes (id INTEGER)")});
         },
         QStringLiteral("/zakaz.db"), QStringLiteral("В файле нет таблицы zakaz")},
        {"database folder is a file",
         [](const QString &db) {
             QDir(db).removeRecursively();
             writeFile(QFileInfo(db).path(), "db", "x");
         },
         QString(), QStringLiteral("Это файл, а не папка")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = freshFolder(QStringLiteral("cli-broken"));
        const QString db = folder + QStringLiteral("/db");
        QDir().mkpath(db);
        createCurrentDatabase(db);
        c.spoil(db);
        const QString named = db + c.where + QStringLiteral(": ") + c.cause;

        // VEDOLAN_DB names the folder as --db would.
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VEDOLAN_DB"), db);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VEDOLAN_CLI), {QStringLiteral("order"), QStringLiteral("list")});
        p.waitForFinished(60000);
        EXPECT_EQ(p.exitCode(), 1);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_TRUE(
            err.contains(QStringLiteral("Все операции с базой данных невозможны.\n") + named))
            << err.toStdString();

        const CliRun status =
            cli({QStringLiteral("--db"), db, QStringLiteral("db"), QStringLiteral("status")});
        EXPECT_EQ(status.code, 1);
        EXPECT_TRUE((status.out + status.err).contains(named))
            << (status.out + status.err).toStdString();

        const CliRun upgrade = cli({QStringLiteral("--db"), db, QStringLiteral("db"),
                                    QStringLiteral("upgrade"), QStringLiteral("--yes")});
        EXPECT_EQ(upgrade.code, 1);
        EXPECT_FALSE(upgrade.out.contains(QStringLiteral("Выполнено операторов")));
        EXPECT_FALSE(upgrade.err.contains(QStringLiteral("старой версии. Для обеспечения")));
        EXPECT_TRUE(upgrade.err.contains(named)) << upgrade.err.toStdString();
    }
}

TEST(CliSecrets, APasswordInALocationIsNeverStoredNorShown)
{
    // "S3cr@t" written percent-encoded; nothing listens on the socket folder.
    const QString uri = QStringLiteral(
        "postgresql://cutter:S3cr%40t@/workshop?host=/nonexistent/socket&connect_timeout=1");
    const CliRun moved = cli({QStringLiteral("db"), QStringLiteral("relocate"), uri});
    EXPECT_EQ(moved.code, 0) << moved.err.toStdString();
    EXPECT_TRUE(moved.err.contains(vedolan::msg::passwordNotStored())) << moved.err.toStdString();
    QFile config(vedolan::paths::userConfigFile());
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    const QByteArray stored = config.readAll();
    EXPECT_FALSE(stored.contains("S3cr")) << stored.constData();
    EXPECT_EQ(vedolan::paths::databaseLocation(),
              QStringLiteral("postgresql://cutter@/workshop?host=/nonexistent/socket&"
                             "connect_timeout=1"));
    QSettings(vedolan::paths::userConfigFile(), QSettings::IniFormat)
        .remove(QStringLiteral("DBLocation"));

    // The commands that name the database name it without the password, also an address that
    // is refused.
    const QStringList commands[] = {
        {QStringLiteral("--db"), uri, QStringLiteral("db"), QStringLiteral("restore"),
         QStringLiteral("/nonexistent/archive")},
        {QStringLiteral("--db"), uri, QStringLiteral("order"), QStringLiteral("list")},
        {QStringLiteral("--db"), uri, QStringLiteral("db"), QStringLiteral("status")},
        {QStringLiteral("--db"), QStringLiteral("postgresql://cutter:S3cret@server:99999/x"),
         QStringLiteral("db"), QStringLiteral("status")},
    };
    for (const QStringList &args : commands) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        const CliRun r = cli(args);
        EXPECT_NE(r.code, 0);
        EXPECT_FALSE((r.out + r.err).contains(QStringLiteral("S3cr")))
            << (r.out + r.err).toStdString();
        EXPECT_TRUE((r.out + r.err).contains(QStringLiteral("cutter")))
            << (r.out + r.err).toStdString();
    }
}

TEST(Cli, WhatTheImportPrintsOrderImportStores)
{
    const QString folder = freshFolder(QStringLiteral("cli-import-order"));
    const QString db = folder + QStringLiteral("/db");
    const QString kitchen =
        QFileInfo(QStringLiteral(__FILE__)).absolutePath() +
        QStringLiteral("/golden/import/text_article_column_and_copy/Kitchen.TXT");
    const CliRun imported =
        cli({QStringLiteral("import"), QStringLiteral("text"), kitchen, QStringLiteral("--set"),
             QStringLiteral("Import_TxtCBUseArt=True")});
    ASSERT_EQ(imported.code, 0) << imported.err.toStdString();
    const QJsonObject order = jsonOf(imported.out).value(QLatin1String("order")).toObject();
    ASSERT_FALSE(order.value(QLatin1String("Details")).toArray().isEmpty());
    // The whole result, and its order alone (with the file it came from).
    const QString files[] = {
        writeFile(folder, "result.json", imported.out.toUtf8()),
        writeFile(folder, "order.json", QJsonDocument(order).toJson()),
    };
    for (const QString &file : files) {
        SCOPED_TRACE(file.toStdString());
        const CliRun stored = cli({QStringLiteral("--db"), db, QStringLiteral("order"),
                                   QStringLiteral("import"), file, QStringLiteral("--replace")});
        ASSERT_EQ(stored.code, 0) << stored.err.toStdString();
        const CliRun exported = cli({QStringLiteral("--db"), db, QStringLiteral("order"),
                                     QStringLiteral("export"), stored.out.trimmed()});
        const QJsonObject back = jsonOf(exported.out);
        EXPECT_EQ(back.value(QLatin1String("Details")), order.value(QLatin1String("Details")));
        EXPECT_EQ(back.value(QLatin1String("Matherial")), order.value(QLatin1String("Matherial")));
        EXPECT_FALSE(back.contains(QLatin1String("SourceFile")));
    }
    // The result of an import that failed holds no order to store.
    const QString failed =
        writeFile(folder, "failed.json",
                  R"({"result": "error", "message": "Ошибка", "order": {"Details": []}})");
    const CliRun refused = cli(
        {QStringLiteral("--db"), db, QStringLiteral("order"), QStringLiteral("import"), failed});
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("импорт не выполнен")))
        << refused.err.toStdString();
}

TEST(CliFiles, WhatTheProgramCreatesIsSharedWithTheGroupOnly)
{
    // The user's own umask does not matter: neither a loose nor a strict one.
    for (const mode_t mask : {mode_t(022), mode_t(077)}) {
        SCOPED_TRACE(mask);
        const mode_t before = ::umask(mask); // the child inherits it
        const QString folder = freshFolder(QStringLiteral("cli-modes"));
        const QString db = folder + QStringLiteral("/new/db");
        const QString archive = folder + QStringLiteral("/archive");
        QFile::remove(vedolan::paths::userConfigFile());
        const QStringList commands[] = {
            {QStringLiteral("--db"), db, QStringLiteral("db"), QStringLiteral("status")},
            {QStringLiteral("--db"), db, QStringLiteral("order"), QStringLiteral("import"),
             writeFile(folder, "order.json", largeOrder("Шкаф"))},
            {QStringLiteral("--db"), db, QStringLiteral("db"), QStringLiteral("archive"), archive},
            {QStringLiteral("db"), QStringLiteral("relocate"), db},
        };
        for (const QStringList &args : commands) {
            const CliRun r = cli(args);
            EXPECT_EQ(r.code, 0) << args.join(u' ').toStdString() << '\n' << r.err.toStdString();
        }
        ::umask(before);
        QStringList files = {vedolan::paths::userConfigFile()};
        for (const QString &dir : {db, archive})
            for (const QFileInfo &f : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden))
                files.append(f.filePath());
        EXPECT_GE(files.size(), 12); // the nine tables, the lock, archive files, the configuration
        for (const QString &file : files) {
            struct stat st
            {
            };
            ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0) << file.toStdString();
            EXPECT_EQ(st.st_mode & 0777, 0660u) << file.toStdString();
        }
        for (const QString &dir : {folder + QStringLiteral("/new"), db, archive}) {
            struct stat st
            {
            };
            ASSERT_EQ(::stat(QFile::encodeName(dir).constData(), &st), 0) << dir.toStdString();
            EXPECT_EQ(st.st_mode & 0777, 0770u) << dir.toStdString();
        }
        QSettings(vedolan::paths::userConfigFile(), QSettings::IniFormat)
            .remove(QStringLiteral("DBLocation"));
    }
}

namespace {

// One run of a program with its output and the files it was asked to write.
struct ProgramRun
{
    int code = -1;
    QByteArray out, err;
    std::map<QString, QByteArray> files;
};

ProgramRun runProgram(const QString &program, const QStringList &args, const QStringList &written)
{
    for (const QString &file : written)
        QFile::remove(file);
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    ProgramRun run{p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError(), {}};
    for (const QString &file : written) {
        QFile f(file);
        run.files[file] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
    }
    return run;
}

} // namespace

// The program the user starts runs a plain calculation itself and hands every other command, and
// a calculation that needs the tables or the maps, to the full program: whatever the case, the
// output, the files and the exit code are those of the full program.
TEST(CliFront, AnswersAsTheFullProgram)
{
    const QString folder = freshFolder(QStringLiteral("cli-front"));
    const QString db = folder + QStringLiteral("/db");
    const QString order = writeFile(folder, "order.json", R"({"Name": "Шкаф", "ListHeight": 2800,
        "ListWidth": 2070, "ListDopusk": 4, "DopuskList": 10, "MaxRez": 3000, "OthodW": 100,
        "OthodH": 300, "Details": [{"Name": "Бок", "Height": 2000, "Width": 560, "Number": 2},
        {"Name": "Полка", "Height": 800, "Width": 540, "Number": 7},
        {"Name": "Дно", "Height": 900, "Width": 580, "Number": 3}]})");
    const QString strip = writeFile(folder, "strip.json", R"({"ListHeight": -1, "ListWidth": 1000,
        "Strip": true, "MaxRez": 32000, "Details": [{"Height": 450, "Width": 350, "Number": 3},
        {"Height": 400, "Width": 250, "Number": 4}]})");
    const QString fromBase = writeFile(folder, "base.json", R"({"Matherial": "ЛДСП", "ListHeight":
        2800, "ListWidth": 2070, "Details": [{"Height": 400, "Width": 300, "Number": 2}],
        "method": {"use_offcut_base": true}})");
    const QString big = writeFile(folder, "big.json", R"({"ListHeight": 1000, "ListWidth": 500,
        "Details": [{"Height": 900, "Width": 600, "Number": 1}]})");
    const QString result = folder + QStringLiteral("/result.json");
    const QString report = folder + QStringLiteral("/report.txt");
    const QString rtf = folder + QStringLiteral("/report.rtf");
    const QString text = folder + QStringLiteral("/maps.json");
    const QString calc = QStringLiteral("calc");
    const std::vector<QStringList> cases = {
        {calc, order},
        {calc, order, QStringLiteral("--json"), result, QStringLiteral("--report"), report},
        {calc, order, QStringLiteral("--report"), rtf, QStringLiteral("--show"),
         QStringLiteral("all"), QStringLiteral("--threads"), QStringLiteral("1")},
        // On one thread: the peak of the node pools the statistics print depends on how the
        // threads' work interleaves.
        {calc, strip, QStringLiteral("--stats"), QStringLiteral("--progress"),
         QStringLiteral("--threads"), QStringLiteral("1")},
        {calc, big, QStringLiteral("--json"), result},
        {calc, folder + QStringLiteral("/missing.json")},
        {calc},
        {calc, order, QStringLiteral("--threads"), QStringLiteral("0")},
        {calc, order, QStringLiteral("--report"), folder + QStringLiteral("/report.doc")},
        {calc, order, QStringLiteral("--json"), folder + QStringLiteral("/no/such/folder.json")},
        {calc, QStringLiteral("--help")},
        // The tables or the maps: handed over, at the start or when the order asks for the base.
        {calc, fromBase, QStringLiteral("--db"), db},
        {calc, order, QStringLiteral("--maps-text"), text},
        {calc, QStringLiteral("--order"), QStringLiteral("1"), QStringLiteral("--db"), db},
        {QStringLiteral("--db"), db, calc, order},
        {QStringLiteral("--db"), db, QStringLiteral("order"), QStringLiteral("list")},
        {QStringLiteral("--help")},
        {},
    };
    for (const QStringList &args : cases) {
        const QStringList written{result, report, rtf, text};
        const ProgramRun front = runProgram(QStringLiteral(VEDOLAN_CLI), args, written);
        const ProgramRun full = runProgram(QStringLiteral(VEDOLAN_CLI_FULL), args, written);
        const std::string shown = args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(front.code, full.code) << shown;
        EXPECT_EQ(front.out, full.out) << shown;
        EXPECT_EQ(front.err, full.err) << shown;
        EXPECT_EQ(front.files, full.files) << shown;
    }
}

// A plain calculation loads neither Qt Gui nor the database's nor D-Bus's libraries, as the
// dynamic loader records what it opens (dlopen too). The full program is the one beside the
// program itself, also when it is started through a link elsewhere; without it, the program says
// so for everything else.
TEST(CliFront, APlainCalculationLoadsQtCoreAlone)
{
    const QString folder = freshFolder(QStringLiteral("cli-front-alone"));
    const QString order = writeFile(folder, "order.json", R"({"ListHeight": 2800,
        "ListWidth": 2070, "Details": [{"Height": 400, "Width": 300, "Number": 2}]})");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VEDOLAN_CLI), {QStringLiteral("calc"), order, QStringLiteral("--json"),
                                          folder + QStringLiteral("/result.json")});
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0);
    const QByteArray loaded = p.readAllStandardError();
    EXPECT_TRUE(loaded.contains("libQt6Core")) << "no record of the loader";
    for (const char *library : {"libQt6Gui", "libQt6Sql", "libQt6DBus", "libdbus", "libpq"})
        EXPECT_FALSE(loaded.contains(library)) << library;

    const QString link = folder + QStringLiteral("/vedolan-cli-link");
    ASSERT_TRUE(QFile::link(QStringLiteral(VEDOLAN_CLI), link));
    p.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    p.start(link, {QStringLiteral("--help")});
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(p.readAllStandardOutput().startsWith("Использование: vedolan-cli"));

    const QString alone = folder + QStringLiteral("/vedolan-cli");
    ASSERT_TRUE(QFile::copy(QStringLiteral(VEDOLAN_CLI), alone));
    p.start(alone, {QStringLiteral("order"), QStringLiteral("list")});
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()), QString());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(err.startsWith(QStringLiteral("Не удалось запустить программу ") +
                               QFileInfo(folder).canonicalFilePath() +
                               QStringLiteral("/vedolan-cli-full: ")))
        << err.toStdString();
}

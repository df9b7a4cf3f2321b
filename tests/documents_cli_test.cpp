// The documents on the command line: the specification, the labels and the offcut list.
#include "clisupport.h"
#include "testsupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace vedolan;
using namespace vedolan::test;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QByteArray kOrder = R"({"Name": "Кухня", "Number": "17/2", "Date": "2026-12-11",
    "ListHeight": 2800, "ListWidth": 2070, "ComplNum": 1, "Matherial": "ЛДСП",
    "Details": [{"Name": "Полка", "Height": 600, "Width": 400, "Number": 2, "BLeft": true}]})";

} // namespace

TEST(DocumentsCli, OrderFileDocumentsAndTheirRefusals)
{
    QTemporaryDir dir;
    const QString order = dir.filePath(QStringLiteral("order.json"));
    QFile f(order);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kOrder);
    f.close();
    const auto out = [&](const char *name) { return dir.filePath(QLatin1String(name)); };

    CliRun r = cli({QStringLiteral("spec"), order, QStringLiteral("--csv"), out("s.csv")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(readAll(out("s.csv")).contains("\r\n1;\xcf\xee\xeb\xea\xe0;;2;600;400;0;/;\r\n"));
    r = cli({QStringLiteral("task"), order, out("t.xlsx")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(readAll(out("t.xlsx")).startsWith("PK"));
    r = cli({QStringLiteral("labels"), order, QStringLiteral("details"), QStringLiteral("--pdf"),
             out("l.pdf")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(readAll(out("l.pdf")).startsWith("%PDF"));

    // The obtained offcuts come from a calculation's result; a result without them is refused.
    const QString result = out("r.json");
    QFile rf(result);
    ASSERT_TRUE(rf.open(QIODevice::WriteOnly));
    rf.write(R"({"obtained_offcuts": [[700, 300, 2], [500, "x", 1]]})");
    rf.close();
    const struct
    {
        QStringList args;
        const char *message;
    } refused[] = {
        {{QStringLiteral("labels"), order, QStringLiteral("offcuts"), QStringLiteral("--pdf"),
          out("o.pdf")},
         "--result"},
        {{QStringLiteral("labels"), order, QStringLiteral("offcuts"), QStringLiteral("--pdf"),
          out("o.pdf"), QStringLiteral("--result"), result},
         "obtained_offcuts[1]"},
        {{QStringLiteral("spec"), order, out("s.x")}, "--xlsx"},
        {{QStringLiteral("spec"), order, QStringLiteral("--pdf"),
          dir.filePath(QStringLiteral("нет/s.pdf"))},
         "нет/s.pdf"},
    };
    for (const auto &c : refused) {
        r = cli(c.args);
        EXPECT_EQ(r.code, 1) << c.message;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(out("o.pdf")));
}

TEST(DocumentsCli, OffcutListOfTheDatabase)
{
    const QString db = freshDatabase(DatabaseKind::Folder);
    const QString book = db + QStringLiteral("/offcuts.xlsx");
    for (const QStringList &args :
         {QStringList{QStringLiteral("material"), QStringLiteral("add"), QStringLiteral("ЛДСП")},
          QStringList{QStringLiteral("offcut"), QStringLiteral("add"), QStringLiteral("ЛДСП"),
                      QStringLiteral("700"), QStringLiteral("300"), QStringLiteral("2")},
          QStringList{QStringLiteral("offcut"), QStringLiteral("export"), book}}) {
        const CliRun r = cli(QStringList{QStringLiteral("--db"), db} + args);
        ASSERT_EQ(r.code, 0) << args.join(QLatin1Char(' ')).toStdString() << r.err.toStdString();
    }
    EXPECT_TRUE(readAll(book).startsWith("PK"));
}

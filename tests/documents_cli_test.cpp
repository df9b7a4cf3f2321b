// The documents on the command line: the specification, the labels and the offcut list.
#include "clisupport.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <optional>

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

namespace {

// Runs a tool of the system (the PDF and barcode readers); its output, or nothing when it failed
// to run.
std::optional<QString> tool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Every barcode of every page of a PDF rendered at 150 dpi, as an independent reader decodes it.
QStringList decodedAt150Dpi(const QString &pdf, const QString &zbarimg)
{
    QTemporaryDir pages;
    tool(QStringLiteral("pdftoppm"),
         {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-png"), pdf,
          pages.filePath(QStringLiteral("p"))});
    QStringList codes;
    for (const QString &png : QDir(pages.path()).entryList({QStringLiteral("*.png")}))
        codes += tool(zbarimg, {QStringLiteral("--raw"), QStringLiteral("-q"), pages.filePath(png)})
                     .value_or(QString())
                     .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    codes.sort();
    return codes;
}

} // namespace

// The labels of a stored order as vector PDF: every barcode decodes at 150 dpi to a code that
// "scan" resolves; the texts are text (long ones cut after a whole word); no page is a picture.
TEST(DocumentsCli, LabelBarcodesDecodeAt150DpiAndScanFindsWhatTheyName)
{
    const QString zbarimg = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (zbarimg.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        GTEST_SKIP() << "zbarimg (zbar-tools) or poppler-utils are not installed";
    const QString db = freshDatabase(DatabaseKind::Folder);
    QTemporaryDir dir;
    const auto out = [&](const char *name) { return dir.filePath(QLatin1String(name)); };
    const QString order =
        writeFile(dir.path(), "order.json",
                  R"({"Name": "Кухня", "Number": "17/2", "Date": "2026-12-11", "ListHeight": 2800,
            "ListWidth": 2070, "ComplNum": 1, "Matherial": "ЛДСП", "OthodH": 200, "OthodW": 200,
            "Details": [{"Name": "Полка", "Height": 600, "Width": 400, "Number": 2, "BLeft": true},
                        {"Name": "Фасад с очень длинным названием", "Articul": "Ф-12",
                         "Height": 716, "Width": 396, "Number": 1}]})");
    const auto run = [&](QStringList args) {
        const CliRun r = cli(QStringList{QStringLiteral("--db"), db} + args);
        EXPECT_EQ(r.code, 0) << args.join(QLatin1Char(' ')).toStdString() << r.err.toStdString();
        return r;
    };
    run({QStringLiteral("material"), QStringLiteral("add"), QStringLiteral("ЛДСП")});
    const QString key =
        run({QStringLiteral("order"), QStringLiteral("import"), order}).out.trimmed();
    run({QStringLiteral("calc"), QStringLiteral("--order"), key, QStringLiteral("--json"),
         out("result.json")});
    const QStringList details = {QStringLiteral("labels"), QStringLiteral("--order"), key,
                                 QStringLiteral("details"), QStringLiteral("--pdf")};
    run(details + QStringList{out("sheets.pdf")});
    run(details + QStringList{out("roll.pdf"), QStringLiteral("--roll")});
    run({QStringLiteral("labels"), QStringLiteral("--order"), key, QStringLiteral("offcuts"),
         QStringLiteral("--result"), out("result.json"), QStringLiteral("--pdf"), out("off.pdf")});

    const QStringList detailCodes = {QStringLiteral("D-%1-01").arg(key),
                                     QStringLiteral("D-%1-01").arg(key),
                                     QStringLiteral("D-%1-02").arg(key)};
    // A page of the roll holds one label: every copy decodes. On a sheet the reader reports
    // each code it finds once.
    EXPECT_EQ(decodedAt150Dpi(out("roll.pdf"), zbarimg), detailCodes);
    QStringList onSheet = decodedAt150Dpi(out("sheets.pdf"), zbarimg);
    onSheet.removeDuplicates();
    EXPECT_EQ(onSheet, (QStringList{detailCodes[0], detailCodes[2]}));
    const QStringList offcutCodes = decodedAt150Dpi(out("off.pdf"), zbarimg);
    ASSERT_FALSE(offcutCodes.isEmpty());
    for (const QString &code : detailCodes + offcutCodes) {
        const CliRun r = run({QStringLiteral("scan"), code});
        EXPECT_TRUE(r.out.contains(code.startsWith(u'D') ? QStringLiteral("\"Кухня\"")
                                                         : QStringLiteral("\"ЛДСП\"")))
            << r.out.toStdString();
    }
    // The roll has a page of the label's size for every label, the sheet one A4 page.
    EXPECT_TRUE(tool(QStringLiteral("pdfinfo"), {out("roll.pdf")})
                    ->contains(QStringLiteral("108 x 60 pts")));

    const std::optional<QString> text =
        tool(QStringLiteral("pdftotext"), {out("sheets.pdf"), QStringLiteral("-")});
    ASSERT_TRUE(text.has_value());
    EXPECT_TRUE(text->contains(QStringLiteral("Фасад с очень…"))) << text->toStdString();
    EXPECT_TRUE(text->contains(QStringLiteral("№ 17/2 от 11.12.2026")));
    // No picture in the PDF: the list of images has its two heading lines only.
    EXPECT_EQ(tool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), out("sheets.pdf")})
                  ->count(QLatin1Char('\n')),
              2);

    // An order file has no key: its labels carry no barcode rather than a number that two
    // orders may share.
    const CliRun r = cli({QStringLiteral("labels"), order, QStringLiteral("details"),
                          QStringLiteral("--pdf"), out("file.pdf")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(decodedAt150Dpi(out("file.pdf"), zbarimg).isEmpty());
}

// A code that is no label's is refused before any statement; one that names nothing is told.
TEST(DocumentsCli, ScanRefusesMalformedCodesAndTellsCodesThatNameNothing)
{
    const QString db = freshDatabase(DatabaseKind::Folder);
    const struct
    {
        const char *code;
        const char *message;
    } cases[] = {
        {"X-1", "не распознан"},
        {"O-1' OR '1'='1", "не распознан"},
        {"D-1", "не распознан"},
        {"O-0", "не распознан"},
        {"O-1234567890", "не распознан"},
        {"O-7", "нет такой детали или такого остатка"},
        {"D-3-01", "нет такой детали или такого остатка"},
    };
    for (const auto &c : cases) {
        const CliRun r =
            cli({QStringLiteral("--db"), db, QStringLiteral("scan"), QString::fromUtf8(c.code)});
        EXPECT_EQ(r.code, 1) << c.code;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << c.code;
    }
}

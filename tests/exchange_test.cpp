// The imports and the detail-list export, through the code of the command line: every folder
// under golden/import holds an input file and case.json with the arguments and the expected
// result; every folder under golden/export an order, the layout and the expected file.

#include "testsupport.h"

#include "cli/importcommand.h"
#include "exchange/importframe.h"
#include "exchange/inireader.h"
#include "settings/codepage.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace vedolan {
namespace {

const QString kGolden = QStringLiteral(VEDOLAN_GOLDEN_DIR);

// A file that cannot be opened is recorded as a test failure naming the path, but the function
// still returns: it reads nothing and gives an empty object.
QJsonObject readJson(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QJsonDocument::fromJson(file.readAll()).object();
}

QStringList caseFolders(const QString &kind)
{
    QStringList folders;
    // Only subdirectories are listed, without "." and ".."; a missing kind folder gives an empty
    // list, which the callers' minimum-count assertions then reject.
    const QDir dir(kGolden + u'/' + kind);
    for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        folders.append(dir.filePath(name));
    return folders;
}

// Runs a verb in the case's folder; the printed JSON and the exit code.
std::pair<QJsonObject, int> runVerb(const QString &folder, const QStringList &args,
                                    int (*verb)(const QStringList &, QTextStream &, QTextStream &))
{
    // Changes the process working directory so that relative arguments, such as the fixed
    // "order.json" of the export cases, resolve inside the case folder; the previous directory is
    // restored before returning.
    const QString before = QDir::currentPath();
    QDir::setCurrent(folder);
    QString out, err;
    QTextStream o(&out), e(&err);
    const int code = verb(args, o, e);
    // The stream has to be flushed before its string is parsed, or buffered output would be
    // missing. Whatever goes to the error stream is dropped, and output that is not a JSON object
    // parses to an empty object.
    o.flush();
    QDir::setCurrent(before);
    return {QJsonDocument::fromJson(out.toUtf8()).object(), code};
}

TEST(ImportGolden, EveryCaseGivesItsExpectedResult)
{
    const QStringList folders = caseFolders(QStringLiteral("import"));
    // Guards against a missing or emptied golden tree, which would otherwise let the loop pass
    // without checking anything.
    ASSERT_GE(folders.size(), 25);
    for (const QString &folder : folders) {
        SCOPED_TRACE(folder.toStdString());
        const QJsonObject c = readJson(folder + QStringLiteral("/case.json"));
        // Copied rather than const so that the placeholders below can be replaced before the
        // comparison.
        QJsonObject expected = c.value(QLatin1String("expected")).toObject();
        // A date the file does not set is the day of the import; a batch file is named by its
        // full path.
        QJsonObject order = expected.value(QLatin1String("order")).toObject();
        // "TODAY" in the expected order stands for the current date in yyyy-MM-dd form, since it
        // changes with every run.
        if (order.value(QLatin1String("Date")) == QLatin1String("TODAY"))
            order.insert(QStringLiteral("Date"),
                         QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        // "$CASE" is replaced by the absolute path of the case folder, because the import reports
        // its source by full path.
        order.insert(QStringLiteral("SourceFile"),
                     order.value(QLatin1String("SourceFile"))
                         .toString()
                         .replace(QLatin1String("$CASE"), QDir(folder).absolutePath()));
        // The JSON values are copies, so the edited order has to be written back into the expected
        // object.
        expected.insert(QStringLiteral("order"), order);

        QStringList args;
        for (const QJsonValue &a : c.value(QLatin1String("args")).toArray())
            args.append(a.toString());
        const auto [result, code] = runVerb(folder, args, cli::importCommand);
        // A failed import prints its result and exits with 1.
        EXPECT_EQ(code, expected.value(QLatin1String("result")) == QLatin1String("error") ? 1 : 0);
        // The whole printed object must equal the expected one; on a mismatch both are shown in
        // compact form.
        EXPECT_EQ(result, expected)
            << "got:      " << QJsonDocument(result).toJson(QJsonDocument::Compact).toStdString()
            << "\nexpected: "
            << QJsonDocument(expected).toJson(QJsonDocument::Compact).toStdString();
    }
}

TEST(ExportGolden, BothLayoutsByteForByte)
{
    const QStringList folders = caseFolders(QStringLiteral("export"));
    ASSERT_GE(folders.size(), 3);
    for (const QString &folder : folders) {
        SCOPED_TRACE(folder.toStdString());
        const QJsonObject c = readJson(folder + QStringLiteral("/case.json"));
        // The output goes to a fresh folder by absolute path, so nothing is written into the
        // golden tree even though the working directory is the case folder.
        const QString out =
            test::freshFolder(QStringLiteral("export")) + QStringLiteral("/list.txt");
        // Only the first argument from case.json, the layout, is taken; the order file and the
        // output path are fixed.
        const QStringList args = {c.value(QLatin1String("args")).toArray().at(0).toString(),
                                  QStringLiteral("order.json"), out};
        const auto [result, code] = runVerb(folder, args, cli::exportCommand);
        const QJsonObject expectedResult = c.value(QLatin1String("expected")).toObject();
        EXPECT_EQ(code,
                  expectedResult.value(QLatin1String("result")) == QLatin1String("error") ? 1 : 0);
        EXPECT_EQ(result, expectedResult);
        QFile expected(folder + QStringLiteral("/expected.txt"));
        QFile written(out);
        // A case without expected.txt expects no output file at all.
        if (!expected.exists()) {
            EXPECT_FALSE(written.exists()); // nothing is written for an order without details
            continue;
        }
        ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        // The comparison is byte by byte, so the encoding and the line ends have to match as well
        // as the text.
        EXPECT_EQ(written.readAll(), expected.readAll());
    }
}

TEST(ImportCommandLine, UsageErrorsExitWithTwo)
{
    // Each argument list below must be refused as a usage error with exit code 2, which is kept
    // apart from 1, the code of a failed import.
    const QString here = QDir::currentPath();
    for (const QStringList &args :
         {QStringList{}, QStringList{QStringLiteral("text")},
          QStringList{QStringLiteral("pdf"), QStringLiteral("a.txt")},
          QStringList{QStringLiteral("text"), QStringLiteral("a.txt"), QStringLiteral("--choose")},
          QStringList{QStringLiteral("text"), QStringLiteral("a.txt"), QStringLiteral("--set"),
                      QStringLiteral("NoSuchSetting=1")}}) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        EXPECT_EQ(runVerb(here, args, cli::importCommand).second, 2);
    }
    EXPECT_EQ(runVerb(here, {QStringLiteral("csv"), QStringLiteral("a"), QStringLiteral("b")},
                      cli::exportCommand)
                  .second,
              2);
}

TEST(ExportCommandLine, AListNotWrittenOrAnOrderNotReadExitsWithOne)
{
    // The path is joined to the macro at compile time, so the macro has to expand to a string
    // literal.
    const QString order = QStringLiteral(VEDOLAN_GOLDEN_DIR "/export/tab_layout/order.json");
    const QString missing = test::freshFolder(QStringLiteral("none")) + QStringLiteral("/нет.json");
    const struct
    {
        QString order, out;
    } cases[] = {
        {order, QStringLiteral("/dev/full")}, // the write fails: no room on the device
        {missing, test::freshFolder(QStringLiteral("export")) + QStringLiteral("/list.txt")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.order.toStdString() + " -> " + c.out.toStdString());
        const auto [result, code] = runVerb(
            QDir::currentPath(), {QStringLiteral("tab"), c.order, c.out}, cli::exportCommand);
        EXPECT_EQ(code, 1);
        EXPECT_EQ(result.value(QLatin1String("result")), QLatin1String("error"));
        // Both a failed write and a missing order must print an error result with a non-empty
        // message.
        EXPECT_FALSE(result.value(QLatin1String("message")).toString().isEmpty());
    }
}

TEST(ImportCommandLine, AnUnreadableFileIsAnErrorNamingIt)
{
    const QString missing = test::freshFolder(QStringLiteral("none")) + QStringLiteral("/нет.txt");
    // Every listed import format, the batch one included, has to report the missing file by its
    // full path.
    for (const char *format : {"text", "bazis", "bcad", "solid", "kmr", "batch"}) {
        SCOPED_TRACE(format);
        const auto [result, code] =
            runVerb(QDir::currentPath(), {QLatin1String(format), missing}, cli::importCommand);
        EXPECT_EQ(code, 1); // the result is printed, and the command still fails
        EXPECT_EQ(result.value(QLatin1String("result")), QLatin1String("error"));
        EXPECT_TRUE(result.value(QLatin1String("message")).toString().contains(missing));
    }
}

// A detail line of the text file whose sizes or count no order can hold is refused naming the
// file, the line and the field, also a number past the 32-bit range; a line of another material
// is not imported and not refused.
TEST(ImportTextFile, SizesAndCountsOutOfTheirRangeRefuseTheLine)
{
    const QString folder = test::freshFolder(QStringLiteral("text-range"));
    const QString length = QStringLiteral("длина детали");
    const QString width = QStringLiteral("ширина детали");
    const QString count = QStringLiteral("количество деталей");
    struct Case
    {
        const char *line; // after a good line of the same material
        QString field;    // empty: imported
        const char *value;
        int max;
    };
    // Fields are tab-separated: length, width, count and material sit in the 2nd, 4th, 7th and 8th
    // columns. For example, a count of 40000 exceeds 32767, so the message reads "... 40000 ...
    // (от 1 до 32767)". Lengths and widths stop at 32000, and values past the 32-bit range are
    // reported as written. The last line is МДФ, which --choose ЛДСП skips, so its negative values
    // pass unchecked and only the first line's detail is imported.
    const Case cases[] = {
        {"Бок\t-720\t\t-560\t\t\t-2\tЛДСП", length, "-720", 32000},
        {"Бок\t720\t\t-560\t\t\t2\tЛДСП", width, "-560", 32000},
        {"Бок\t720\t\t560\t\t\t-2\tЛДСП", count, "-2", 32767},
        {"Бок\t720\t\t560\t\t\t0\tЛДСП", count, "0", 32767},
        {"Бок\t720\t\t560\t\t\t40000\tЛДСП", count, "40000", 32767},
        {"Бок\t2147483647\t\t560\t\t\t1\tЛДСП", length, "2147483647", 32000},
        {"Бок\t720\t\t99999999999999999999\t\t\t1\tЛДСП", width, "99999999999999999999", 32000},
        {"Бок\t-720\t\t-560\t\t\t-2\tМДФ", {}, "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        QFile file(folder + QStringLiteral("/детали.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(encode(QStringLiteral("Полка\t600\t\t400\t\t\t2\tЛДСП\r\n") +
                              QString::fromUtf8(c.line) + QStringLiteral("\r\n"),
                          CodePage::Cp1251));
        file.close();
        const auto [result, code] = runVerb(folder,
                                            {QStringLiteral("text"), file.fileName(),
                                             QStringLiteral("--choose"), QStringLiteral("ЛДСП")},
                                            cli::importCommand);
        const QJsonArray details = result.value(QLatin1String("order"))
                                       .toObject()
                                       .value(QLatin1String("Details"))
                                       .toArray();
        if (c.field.isEmpty()) {
            EXPECT_EQ(code, 0);
            EXPECT_EQ(details.size(), 1);
            continue;
        }
        EXPECT_EQ(code, 1);
        EXPECT_EQ(result.value(QLatin1String("message")).toString(),
                  QStringLiteral("Ошибка во входном файле \"%1\" в строке 2: %2 %3 вне допустимых "
                                 "пределов (от 1 до %4).")
                      .arg(file.fileName(), c.field, QString::fromUtf8(c.value))
                      .arg(c.max));
        EXPECT_EQ(result.value(QLatin1String("caption")), importing::formatErrorCaption());
        // A refused line leaves the order with no details at all, not just without the bad line.
        EXPECT_TRUE(details.isEmpty());
    }
}

TEST(ImportReading, LineEndsAndEncodings)
{
    using importing::decodeLines;
    struct Case
    {
        QByteArray bytes;
        CodePage page;
        QStringList lines;
    };
    // The cases show that "d\r\n" at the end yields no trailing empty line, that an empty line in
    // the middle is kept, and that empty input gives no lines rather than one empty line.
    const Case cases[] = {
        {"a\r\nb\nc\rd\r\n", CodePage::Cp1251, QStringLiteral("a|b|c|d").split(u'|')},
        {"a\r\n\r\nb", CodePage::Cp1251, QStringLiteral("a||b").split(u'|')},
        {"", CodePage::Cp1251, {}},
        {"\xcf\xee\xeb\xea\xe0", CodePage::Cp1251, {QStringLiteral("Полка")}},
        {"\x8f\xae\xab\xaa\xa0", CodePage::Cp866, {QStringLiteral("Полка")}},
        // Valid UTF-8 beyond ASCII wins over either code page; its mark is dropped.
        {"\xef\xbb\xbf\xd0\x9f\xd0\xbe", CodePage::Cp866, {QStringLiteral("По")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decodeLines(c.bytes, c.page), c.lines) << c.bytes.toHex().toStdString();
}

TEST(ImportReading, NumbersAndDates)
{
    using namespace importing;
    // wholeNumber trims surrounding spaces but rejects inner spaces, hex, non-ASCII digits,
    // fractions and 2147483648, one past the int maximum.
    EXPECT_EQ(wholeNumber(QStringLiteral(" 42 ")), 42);
    EXPECT_EQ(wholeNumber(QStringLiteral("-7")), -7);
    for (const char *bad : {"", "4 2", "0x10", "2147483648", "1.0", "١٢"})
        EXPECT_FALSE(wholeNumber(QString::fromUtf8(bad))) << bad;
    // roundedUp takes either a comma or a dot as the decimal separator and rounds any fraction up,
    // so 599.2 becomes 600 and 400.0 stays 400; exponents, inf, nan and out-of-range values are
    // refused.
    EXPECT_EQ(roundedUp(QStringLiteral("599,2")), 600);
    EXPECT_EQ(roundedUp(QStringLiteral("599.2")), 600);
    EXPECT_EQ(roundedUp(QStringLiteral("400.0")), 400);
    for (const char *bad : {"1e3", "inf", "nan", "1,2,3", "99999999999"})
        EXPECT_FALSE(roundedUp(QString::fromUtf8(bad))) << bad;

    const int year = QDate::currentDate().year();
    // With the current year Y, the two digits of Y+10 must read as Y+10 and those of Y-40 as Y-40,
    // so a two-digit year reaches at least ten years ahead and forty back.
    const int twoDigits = (year + 10) % 100; // ten years on: this century or the next
    const QDate soon = *shortDate(QStringLiteral("1.1.%1").arg(twoDigits, 2, 10, QLatin1Char('0')));
    EXPECT_EQ(soon.year(), year + 10);
    const QDate past =
        *shortDate(QStringLiteral("1.1.%1").arg((year - 40) % 100, 2, 10, QLatin1Char('0')));
    EXPECT_EQ(past.year(), year - 40);
    EXPECT_EQ(shortDate(QStringLiteral("05.03.2024")), QDate(2024, 3, 5));
    // Rejected are an impossible day, slashes, a missing year, day zero and the year-first order.
    for (const char *bad : {"31.02.2023", "1/1/2020", "1.1", "0.1.2020", "2024-03-05"})
        EXPECT_FALSE(shortDate(QString::fromUtf8(bad))) << bad;
}

TEST(ImportChoiceList, DistinctIgnoringCaseSortedByLowerCase)
{
    importing::ChoiceList list;
    // Duplicates that differ only in case keep the first spelling, so "лдсп" stays and "ЛДСП" is
    // dropped. Spaces are not trimmed, so "бук " stays apart from "Бук", and "Ёлка" and "ель" stay
    // apart too.
    for (const char *v : {"лдсп", "ЛДСП", "Бук", " ", "бук ", "МДФ", "Ёлка", "ель"})
        list.add(QString::fromUtf8(v));
    // The expected order matches lower-cased text compared by code point: "Ёлка" lower-cases to ё,
    // which sorts after every letter from а to я and so comes last.
    EXPECT_EQ(list.entries(),
              (QStringList{QStringLiteral(" "), QStringLiteral("Бук"), QStringLiteral("бук "),
                           QStringLiteral("ель"), QStringLiteral("лдсп"), QStringLiteral("МДФ"),
                           QStringLiteral("Ёлка")}));
}

TEST(ImportIni, NamesIgnoreCaseTheFirstKeyCountsAndEverySectionKeepsItsKeys)
{
    // Spaces around "=" and after the value are trimmed, a second key that differs only in case
    // does not replace the first, and a line starting with ";" is ignored.
    QByteArray text =
        "[Детали]\r\nДеталь1 = 600|400|2|+|Полка \r\nдеталь1=второй\r\n; комментарий\r\n";
    // Enough sections that the table of sections grows several times while it is filled.
    for (int i = 1; i <= 500; ++i)
        text += "[Detal" + QByteArray::number(i) + "]\nH=" + QByteArray::number(i) + "\n";
    IniReader ini;
    ini.parse(text);
    // Both section and key are looked up ignoring case, Cyrillic included.
    EXPECT_EQ(ini.value(QStringLiteral("ДЕТАЛИ"), QStringLiteral("деталь1")),
              QStringLiteral("600|400|2|+|Полка"));
    for (int i = 1; i <= 500; ++i)
        ASSERT_EQ(ini.value(QStringLiteral("detal%1").arg(i), QStringLiteral("h")),
                  QString::number(i));
    // A section that was never present gives no value.
    EXPECT_FALSE(ini.value(QStringLiteral("Detal501"), QStringLiteral("H")));
    // keys lists a key once, in the spelling of its first occurrence.
    EXPECT_EQ(ini.keys(QStringLiteral("Детали")), QStringList{QStringLiteral("Деталь1")});
}

} // namespace
} // namespace vedolan

/*
 * Checks the cutting report built by CuttingReport. It covers number formatting through
 * formatFixed and yieldText, then the order header, pattern blocks, offcut section and statistics,
 * each kept as a list of ReportLine text-and-bold pairs. It also checks the plain text, RTF and
 * saved files rendered from those lines. Write calls add lines in the order they are made, except
 * that writeHeader drops whatever came before it. toText, toRtf and save render what has been
 * written. The fixture order and totals are chosen so their numbers can be traced in the expected
 * lines, and parseRtf reads RTF back so the round trip can be compared with lines().
 */
#include "core/zakaz.h"
#include "engine/report.h"
#include "testsupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cctype>
#include <limits>

using namespace vedolan;

namespace {

// Shorthand for the Cyrillic literals below; decoding explicitly as UTF-8 keeps them independent
// of QString's implicit const char* conversion.
QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Drops the bold flags so a failing comparison prints only the texts; tests compare texts first
// for a readable diff, then whole lines.
QStringList texts(const QList<ReportLine> &lines)
{
    QStringList result;
    for (const ReportLine &line : lines)
        result.append(line.text);
    return result;
}

// Builds a detail with just the fields the report reads; Number is narrowed to the int16_t that
// TDetailInfo holds, and dontUse marks a detail the header must leave out.
TDetailInfo detail(const char *name, const char *articul, int height, int width, int number,
                   bool dontUse = false)
{
    TDetailInfo d;
    d.Name = s(name);
    d.Articul = s(articul);
    d.Height = height;
    d.Width = width;
    d.Number = std::int16_t(number);
    d.DontUse = dontUse;
    return d;
}

// Four details, each chosen for one column rule: the second is DontUse and must not be listed, the
// third has a 15-character article that still fits its column with a space after it, and the
// fourth has a 16-character article that runs straight into the name and a five-digit height that
// pushes the rest of its row right.
TZakaz sampleOrder()
{
    TZakaz z;
    z.Name = s("Кухня");
    z.Number = s("A-17");
    z.Date = QDate(2025, 2, 3);
    z.Matherial = s("ЛДСП 16");
    z.ListArticul = s("L-2800");
    // DopuskZagot 1 makes each blank size the detail size plus 2 in the header: 720 becomes 722.
    z.DopuskZagot = 1;
    // A non-zero DopuskList goes with the trim lines of the statistics; the test without trim sets
    // it to 0.
    z.DopuskList = 10;
    z.Details = {detail("Бок", "Ф-1", 720, 560, 2), detail("Запасная", "X", 100, 100, 5, true),
                 detail("Полка", "ABCDEFGHIJKLMNO", 396, 1200, 12),
                 detail("Дверь", "ABCDEFGHIJKLMNOP", 12000, 1800, 1)};
    return z;
}

// Reads back the paragraphs of the RTF this program writes: groups, \b, \par, \tab, \uN with
// one fallback character, escaped \ { }, and the font table skipped.
QList<ReportLine> parseRtf(const QByteArray &rtf)
{
    QList<ReportLine> lines;
    ReportLine current;
    bool started = false;
    // One bold flag and one skip flag per open group: '{' copies the enclosing state and '}'
    // restores it, so a \b or \fonttbl inside a group ends with that group.
    QList<bool> boldStack{false};
    QList<bool> skipStack{false};
    int i = 0;
    // Adds a character unless the font table is being skipped. A paragraph's bold flag is fixed by
    // the state at its first character, so a later \b0 in the same paragraph does not change it.
    const auto put = [&](QChar c) {
        if (skipStack.last())
            return;
        if (!started)
            current.bold = boldStack.last();
        started = true;
        current.text += c;
    };
    while (i < rtf.size()) {
        const char c = rtf[i];
        if (c == '{') {
            boldStack.append(boldStack.last());
            skipStack.append(skipStack.last());
            ++i;
        } else if (c == '}') {
            boldStack.removeLast();
            skipStack.removeLast();
            ++i;
        } else if (c == '\r' || c == '\n') {
            ++i;
        } else if (c == '\\') {
            ++i;
            const char n = rtf[i];
            if (n == '\\' || n == '{' || n == '}') {
                put(QLatin1Char(n));
                ++i;
                continue;
            }
            QByteArray word;
            // A control word is letters, then an optional signed number, then one optional space
            // that only delimits it; that is why '\tab ' adds a tab and no space.
            while (i < rtf.size() && std::isalpha(uchar(rtf[i])))
                word += rtf[i++];
            QByteArray param;
            while (i < rtf.size() && (rtf[i] == '-' || std::isdigit(uchar(rtf[i]))))
                param += rtf[i++];
            if (i < rtf.size() && rtf[i] == ' ')
                ++i;
            // Other words such as \rtf1, \ansi or \fmodern are read and ignored.
            if (word == "fonttbl") {
                skipStack.last() = true;
            } else if (word == "b") {
                // \b alone has an empty parameter and turns bold on; only \b0 turns it off.
                boldStack.last() = param != "0";
            } else if (word == "tab") {
                put(QLatin1Char('\t'));
            } else if (word == "u") {
                // N is signed 16-bit, so a negative value wraps through char16_t back to its
                // UTF-16 unit: -10179 becomes 55357.
                put(QChar(char16_t(param.toInt())));
                ++i; // the fallback character
            } else if (word == "par") {
                // A paragraph with no characters is stored as not bold, matching the blank lines
                // the report writes as {QString(), false}.
                if (!started)
                    current.bold = false;
                lines.append(current);
                current = {};
                started = false;
            }
        } else {
            put(QLatin1Char(c));
            ++i;
        }
    }
    return lines;
}

} // namespace

// The expectations are the exact quotient rounded half away from zero, not a rounded double:
// 4465000/1000000 is exactly 4.465 and must print 4.47. A sign survives rounding to zero (-4/1000
// gives -0.00). A negative divisor flips the sign (4/-1000 gives -0.00, -5/-1000 gives 0.01). The
// width is a minimum padded on the left and never cuts digits (123456789.01 is 12 wide against 8).
// With 0 decimals no separator is written and 7/2 = 3.5 gives 4.
TEST(ReportFormat, FixedPointRoundsTheExactValueHalfAwayFromZero)
{
    // The int64 limits show that neither the digits nor the scaling to two or four decimals
    // overflow; the maximum over itself minus 1 is just above 1 and prints 1.0000.
    constexpr auto maxValue = std::numeric_limits<std::int64_t>::max();
    constexpr auto minValue = std::numeric_limits<std::int64_t>::min();
    struct Case
    {
        std::int64_t num, den;
        // decimals counts digits after the separator; width is the minimum field width, 0 for
        // none.
        int decimals, width;
        char separator;
        const char *expected;
    };
    const Case cases[] = {
        {4465000, 1000000, 2, 8, '.', "    4.47"}, // 4.465 is 4.4649999… as a double
        {4464999, 1000000, 2, 8, '.', "    4.46"},
        {4465000, 1000000, 2, 8, ',', "    4,47"},
        {5, 1000, 2, 0, '.', "0.01"},
        {-5, 1000, 2, 0, '.', "-0.01"},
        {-4, 1000, 2, 0, '.', "-0.00"},
        {4, -1000, 2, 6, '.', " -0.00"},
        {-5, -1000, 2, 0, '.', "0.01"},
        {0, 7, 2, 8, '.', "    0.00"},
        {100, 1, 2, 8, '.', "  100.00"},
        {123456789012, 1000, 2, 8, '.', "123456789.01"},
        {7, 2, 0, 3, '.', "  4"},
        {-7, 2, 0, 3, '.', " -4"},
        {1, 3, 4, 6, '.', "0.3333"},
        {2, 3, 4, 6, '.', "0.6667"},
        {maxValue, 1, 2, 0, '.', "9223372036854775807.00"},
        {minValue, 1, 0, 0, '.', "-9223372036854775808"},
        {maxValue, maxValue - 1, 4, 0, '.', "1.0000"},
        {1, 0, 2, 8, '.', "    0.00"}, // no divisor: shown as zero
    };
    for (const Case &c : cases) {
        EXPECT_EQ(formatFixed(c.num, c.den, c.decimals, c.width, QLatin1Char(c.separator)),
                  QLatin1String(c.expected))
            << c.num << " / " << c.den;
    }
}

// yieldText is detail / (detail + waste) to four decimals with a point, since it takes no locale.
// For example, 8523 / (8523 + 1477) = 0.8523, and 1 / 20000 = 0.00005 rounds up to 0.0001. With
// both values zero there is no divisor and 0.0000 is written.
TEST(ReportFormat, YieldFileHoldsFourDecimalsWithAPoint)
{
    struct Case
    {
        std::int64_t detail, waste;
        const char *expected;
    };
    const Case cases[] = {
        {8523, 1477, "0.8523"}, {1, 19999, "0.0001"}, // 0.00005 rounds up
        {2, 1, "0.6667"},       {5, 0, "1.0000"},     {0, 0, "0.0000"}, {0, 12, "0.0000"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CuttingReport::yieldText(c.detail, c.waste), QByteArray(c.expected));
}

// writeOffcutSection runs first to show that writeHeader starts the list anew: its line is gone
// from the expectation. Details are numbered by their position in order.Details, the DontUse one
// counted but not shown, hence 1, 3, 4. The blank columns add 2 to each size (720 × 560 gives 722
// × 562). The article column is 16 wide, so 15 letters leave a space before the name and 16 leave
// none.
TEST(Report, HeaderListsUsableDetailsByTheirPositionInTheOrder)
{
    CuttingReport report;
    report.writeOffcutSection({s("\tпрежний отчёт")});
    report.writeHeader(sampleOrder());

    const QList<ReportLine> expected = {
        {s("\tЗаказ: \"Кухня\" № A-17  от 03.02.2025"), true},
        {QString(), false},
        {s("\tДетали в заказе"), true},
        {s("\t   №    Размер    Заготовка   Кол-во   Артикул         Наименование"), true},
        {s("\t      Выс.  Шир.  Выс.  Шир."), true},
        {s("\t   1   720   560   722   562     2     Ф-1             Бок"), false},
        {s("\t   3   396  1200   398  1202    12     ABCDEFGHIJKLMNO Полка"), false},
        {s("\t   4  12000  1800  12002  1802     1     ABCDEFGHIJKLMNOPДверь"), false},
        {QString(), false},
        {s("\tРазмещение деталей по листам раскроя"), true},
        {s("\t   №    Размер    Заготовка    Кол-во        Артикул"), true},
        {s("\t      Выс.  Шир.  Выс.  Шир.  На лист Всего"), true},
    };
    // Texts first for a readable failure message, then whole lines so the bold flags are checked
    // too.
    EXPECT_EQ(texts(report.lines()), texts(expected));
    EXPECT_EQ(report.lines(), expected);

    // A locale with its own short date format changes only how the order date is written in the
    // first line.
    ReportLocale locale;
    locale.shortDateFormat = QStringLiteral("d.M.yy");
    CuttingReport shortDate(locale);
    shortDate.writeHeader(sampleOrder());
    EXPECT_EQ(shortDate.lines().first().text, s("\tЗаказ: \"Кухня\" № A-17  от 3.2.25"));
}

// The arguments, as the expected rows show, are: pattern number, sheet size, sheet count, sheet
// label, blank allowance, and pieces as position, size, total count and article. The per-sheet
// column is the total divided by the sheet count and truncated: 7 over 3 sheets gives 2, and 2
// over 3 gives 0. Each blank size adds twice the allowance (720 + 2 = 722), so with allowance 0 it
// equals the detail size. A five-digit pattern number shifts its line by one column, and no line
// is bold.
TEST(Report, PatternBlockShowsPiecesPerSheetAndInTotal)
{
    CuttingReport report;
    report.writePattern(12, 2800, 2070, 3, s("Лист 2800x2070"), 1,
                        {{1, 720, 560, 7, s("Ф-1")}, {4, 396, 1200, 2, s("ABCDEFGHIJKLMNOP")}});
    report.writePattern(12345, 1000, 500, 1, s("Остаток"), 0, {{2, 100, 50, 1, s("Z")}});

    const QStringList expected = {
        s("\tРаскладка 12      2800  2070            3    Лист 2800x2070"),
        s("\t   1   720   560   722   562     2      7    Ф-1"),
        s("\t   4   396  1200   398  1202     0      2    ABCDEFGHIJKLMNOP"),
        s("\tРаскладка 12345    1000   500            1    Остаток"),
        s("\t   2   100    50   100    50     1      1    Z"),
    };
    EXPECT_EQ(texts(report.lines()), expected);
    for (const ReportLine &line : report.lines())
        EXPECT_FALSE(line.bold);
}

// An empty list writes nothing, not even the title. Otherwise the section is a blank line, a bold
// title and two bold column headers, followed by the given lines, none of them bold.
// offcutSizeText right-aligns height and width (300 becomes ' 300'). offcutLine lays out position,
// size, per-sheet count and total. A five-digit width widens its own line only.
TEST(Report, OffcutSectionOnlyWhenOffcutsWereObtained)
{
    CuttingReport report;
    report.writeOffcutSection({});
    EXPECT_TRUE(report.lines().isEmpty());

    const QString size = CuttingReport::offcutSizeText(300, 1200);
    EXPECT_EQ(size, s(" 300  1200"));
    report.writeOffcutSection(
        {CuttingReport::offcutPatternLine(7), CuttingReport::offcutLine(1, size, 1, 3),
         CuttingReport::offcutLine(2, CuttingReport::offcutSizeText(45, 12345), 12, 36)});
    const QList<ReportLine> expected = {
        {QString(), false},
        {s("\tПолученные деловые остатки"), true},
        {s("\t   №   Размер     Кол-во"), true},
        {s("\t      Выс.  Шир.  На лист Всего"), true},
        {s("\tРаскладка 7"), false},
        {s("\t   1   300  1200     1     3"), false},
        {s("\t   2    45  12345    12    36"), false},
    };
    EXPECT_EQ(texts(report.lines()), texts(expected));
    EXPECT_EQ(report.lines(), expected);
}

namespace {

// The report divides areas by 1,000,000 and lengths by 1,000, as the statistics expectations below
// show.
ReportTotals sampleTotals()
{
    ReportTotals t;
    t.materialArea = 17388000; // 2800 × 2070 × 3
    t.detailArea = 4465000;
    t.offcutArea = 2500000;
    t.wasteArea = 10423000;
    t.band1Length = 45655;
    t.band2Length = 1005;
    t.cutLength = 60125;
    t.trimLength = 14600;
    t.cutCount = 40;
    t.trimCutCount = 6;
    t.perimeterSum = 22145;
    t.placed = 21;
    return t;
}

} // namespace

// Each area prints divided by 1,000,000 with its share of materialArea: 4465000 gives 4.47 and
// 25.68 %. Расчетная площадь is detail plus waste (4465000 + 10423000 prints 14.89), and the yield
// is detail over that sum, 29.99 %. Lengths print divided by 1,000, half away from zero (45655
// gives 45.66). The second band follows ' / '. The cut count adds the trim cuts (40 + 6 = 46).
// perimeterSum prints doubled: 22145 × 2 = 44290 gives 44.29.
TEST(Report, StatisticsWithTrimmedSheets)
{
    CuttingReport report;
    report.writeStatistics(sampleOrder(), sampleTotals(), {});
    const QList<ReportLine> expected = {
        {QString(), false},
        {s("\tИнформация о раскрое"), true},
        {s("\tТип материла:         ЛДСП 16"), false},
        {s("\tАртикул станд. листа: L-2800"), false},
        {s("\tМатериал:              17.39    100.00%"), false},
        {s("\tПлощадь деталей:        4.47     25.68%"), false},
        {s("\tДеловые остатки:          2.50     14.38%"), false},
        {s("\tОтход:                 10.42     59.94%"), false},
        {s("\tРасчетная площадь:     14.89"), false},
        {s("\tКоэф. полезного выхода:          29.99%"), false},
        {s("\tДлина кромки:                    45.66 /     1.01"), false},
        {s("\tДлина реза:                      60.13"), false},
        {s("\t    в т.ч. торцовка базового угла:       14.60"), false},
        {s("\tКол-во резов:                 46"), false},
        {s("\t    в т.ч. торцовка базового угла:    6"), false},
        {s("\tОбщий периметр деталей:          44.29"), false},
        {s("\tРазмещено деталей:          21"), false},
    };
    EXPECT_EQ(texts(report.lines()), texts(expected));
    EXPECT_EQ(report.lines(), expected);

    // Only the decimal separator follows the locale; the same totals give 4,47 and 25,68 %.
    ReportLocale comma;
    comma.decimalSeparator = QLatin1Char(',');
    CuttingReport russian(comma);
    russian.writeStatistics(sampleOrder(), sampleTotals(), {});
    EXPECT_EQ(russian.lines().at(5).text, s("\tПлощадь деталей:        4,47     25,68%"));
}

// With DopuskList 0 and no trim totals, both 'в т.ч.' lines disappear and the cut count is
// cutCount alone, 40. A zero band2Length drops ' / 1.01' from the band line. mid(10) starts at the
// band line, the eleventh of the section.
TEST(Report, StatisticsWithoutTrimAndWithoutBandTwo)
{
    TZakaz order = sampleOrder();
    order.DopuskList = 0;
    ReportTotals totals = sampleTotals();
    totals.band2Length = 0;
    totals.trimLength = 0;
    totals.trimCutCount = 0;
    CuttingReport report;
    report.writeStatistics(order, totals, {});
    const QStringList lines = texts(report.lines());
    EXPECT_EQ(lines.mid(10), (QStringList{
                                 s("\tДлина кромки:                    45.66"),
                                 s("\tДлина реза:                      60.13"),
                                 s("\tКол-во резов:                 40"),
                                 s("\tОбщий периметр деталей:          44.29"),
                                 s("\tРазмещено деталей:          21"),
                             }));
}

// All eight combinations of the three switches are tried; a cleared switch removes only its own
// lines and the rest keep their order. The expectation is cut from the full report, so the
// positions named below must follow the statistics layout. An empty switch set gives that full
// report, as the first statistics test relies on.
TEST(Report, StatisticsSwitchesDropTheirLinesOnly)
{
    CuttingReport all;
    all.writeStatistics(sampleOrder(), sampleTotals(), {});
    const QStringList full = texts(all.lines());
    // Lines 11 and 12 belong to the cut length, 13 and 14 to the cut count, 15 to the perimeter.
    for (int mask = 0; mask < 8; ++mask) {
        // The bits fill the fields in declaration order; the expectation reads the fields back
        // rather than the bits, so it holds whichever bit sets which field.
        const ReportSwitches switches{bool(mask & 1), bool(mask & 2), bool(mask & 4)};
        QStringList expected = full.mid(0, 11);
        if (switches.showCutLength)
            expected += full.mid(11, 2);
        if (switches.showCutCount)
            expected += full.mid(13, 2);
        if (switches.showPerimeter)
            expected += full.mid(15, 1);
        // The last line, the count of placed details, stays whatever the switches.
        expected += full.last();
        CuttingReport report;
        report.writeStatistics(sampleOrder(), sampleTotals(), switches);
        EXPECT_EQ(texts(report.lines()), expected) << "switch mask " << mask;
    }
}

// toText encodes with code page 1251 and ends every line, the last included, with CR LF. A
// character the code page lacks, here the CJK one, becomes '?'. The section has five lines, so
// there are five CR LF pairs, and an equal count of LF bytes proves that no LF stands alone. An
// empty report gives no bytes at all, not a lone line break.
TEST(ReportOutput, PlainTextIsCodePage1251WithCrLfAfterEveryLine)
{
    CuttingReport report;
    report.writeOffcutSection({s("\tДа №1 漢")});
    const QByteArray text = report.toText();
    EXPECT_TRUE(text.startsWith("\r\n\t\xcf\xee\xeb\xf3\xf7\xe5\xed\xed\xfb\xe5 ")); // "Полученные"
    EXPECT_TRUE(text.endsWith("\r\n\t\xc4\xe0 \xb9"
                              "1 ?\r\n"));
    EXPECT_EQ(text.count("\r\n"), 5);
    EXPECT_EQ(text.count('\n'), 5);
    EXPECT_TRUE(CuttingReport().toText().isEmpty());
}

TEST(ReportOutput, RtfKeepsBoldLinesAndEscapesEveryNonAsciiCharacter)
{
    CuttingReport report;
    report.writeHeader(sampleOrder());
    report.writeOffcutSection({s("\tC:\\путь {x} 😀")});
    const QByteArray rtf = report.toRtf();

    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1251\\deff0"));
    EXPECT_TRUE(rtf.contains("\\fmodern"));
    EXPECT_TRUE(rtf.contains("Courier New"));
    EXPECT_TRUE(rtf.contains("{\\b \\tab \\u1044?\\u1077?\\u1090?")); // bold "\tДет"
    EXPECT_TRUE(rtf.contains("\\\\\\u1087?"));                        // "\п"
    EXPECT_TRUE(rtf.contains("\\{x\\}"));
    EXPECT_TRUE(rtf.contains("\\u-10179?\\u-8704?")); // a surrogate pair, signed 16-bit
    for (const char c : rtf)
        EXPECT_LT(uchar(c), 0x80);
    // Counts group depth, stepping over the character after each backslash so escaped braces are
    // not counted; the depth must never go negative and must end at zero.
    int depth = 0;
    for (int i = 0; i < rtf.size(); ++i) {
        if (rtf[i] == '\\') {
            ++i;
        } else if (rtf[i] == '{') {
            ++depth;
        } else if (rtf[i] == '}') {
            EXPECT_GE(--depth, 0);
        }
    }
    EXPECT_EQ(depth, 0);

    // Reading the RTF back must give the same texts and the same bold flags.
    EXPECT_EQ(parseRtf(rtf), report.lines());
}

// save picks the format from the file's last suffix, ignoring case: .TXT writes the toText bytes,
// and .rtf or .Rtf write the toRtf bytes.
TEST(ReportOutput, SaveChoosesTheFormatByExtension)
{
    CuttingReport report;
    report.writeHeader(sampleOrder());
    const QString folder = test::freshFolder(QStringLiteral("report"));
    const auto read = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing");
    };
    QString error;
    ASSERT_TRUE(report.save(folder + QStringLiteral("/отчёт.TXT"), &error)) << error.toStdString();
    EXPECT_EQ(read(folder + QStringLiteral("/отчёт.TXT")), report.toText());
    ASSERT_TRUE(report.save(folder + QStringLiteral("/отчёт.rtf"), &error));
    EXPECT_EQ(read(folder + QStringLiteral("/отчёт.rtf")), report.toRtf());
    ASSERT_TRUE(report.save(folder + QStringLiteral("/отчёт.Rtf"), &error));
    EXPECT_EQ(read(folder + QStringLiteral("/отчёт.Rtf")), report.toRtf());
    // Another extension (or none) is refused rather than written in a format it does not name.
    for (const QString &name :
         {QStringLiteral("/отчёт.pdf"), QStringLiteral("/txt"), QStringLiteral("/отчёт.rtf.bak")}) {
        // '/txt' has no suffix at all and '.rtf.bak' ends in .bak, so both are refused like .pdf,
        // with the message for that path and no file left behind.
        EXPECT_FALSE(report.save(folder + name, &error)) << name.toStdString();
        EXPECT_EQ(error, CuttingReport::unknownFormatMessage(folder + name));
        EXPECT_FALSE(QFile::exists(folder + name));
    }

    // The folder 'нет' does not exist, so the write fails. The message is the fixed prefix, the
    // path, then '": ' and a reason. The size check requires a non-empty reason: the prefix
    // already holds the opening quote, and the closing quote, colon and space are the 3.
    const QString bad = folder + QStringLiteral("/нет/отчёт.txt");
    EXPECT_FALSE(report.save(bad, &error));
    EXPECT_TRUE(error.startsWith(s("Не удалось записать файл \"") + bad + s("\": ")))
        << error.toStdString();
    EXPECT_GT(error.size(), s("Не удалось записать файл \"").size() + bad.size() + 3);
}

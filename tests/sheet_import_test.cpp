// The spreadsheet import: text sheets, .xlsx and .ods files made here, the column mapping, the
// rows left out, and files built to exhaust memory or time, all through the command line's code.

#include "testsupport.h"

#include "cli/importcommand.h"
#include "exchange/sheetimport.h"
#include "exchange/sheetreader.h"
#include "settings/codepage.h"
#include "settings/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <gtest/gtest.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <map>

namespace vedolan {
namespace {

// Every file of these tests goes into one folder, made on the first call; the static returns the
// same path afterwards.
QString folder()
{
    static const QString f = test::freshFolder(QStringLiteral("sheets"));
    return f;
}

// Replaces any earlier file of the same name and returns its path. A failed open is recorded as a
// test failure, but the path is still returned.
QString writeBytes(const QString &name, const QByteArray &bytes)
{
    const QString path = folder() + u'/' + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return path;
}

// A zip archive of the parts, each compressed.
QString writeZip(const QString &name, const std::vector<std::pair<const char *, QByteArray>> &parts)
{
    // Removing the file and ZIP_TRUNCATE together leave no entries of an earlier archive of the
    // same name.
    const QString path = folder() + u'/' + name;
    QFile::remove(path);
    int error = 0;
    zip_t *zip = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(zip, nullptr);
    std::vector<QByteArray> kept; // the data has to live until the archive is closed
    kept.reserve(parts.size());
    for (const auto &[part, data] : parts) {
        kept.push_back(data);
        // freep 0 tells libzip not to free the buffer, which kept still owns.
        zip_source_t *source =
            zip_source_buffer(zip, kept.back().constData(), zip_uint64_t(kept.back().size()), 0);
        EXPECT_GE(zip_file_add(zip, part, source, ZIP_FL_ENC_UTF_8), 0);
    }
    // zip_close writes the archive; a failure here leaves the file missing or partial.
    EXPECT_EQ(zip_close(zip), 0);
    return path;
}

// One run of the 'sheet' command: the JSON object printed on standard output (empty when the
// output is no JSON object), the exit code, and the error stream's text.
struct SheetRun
{
    QJsonObject result;
    int code = 0;
    QString err;
};

// Runs the command as the command line does, with 'sheet' put before the given arguments; flushing
// makes the strings hold everything written.
SheetRun runSheet(QStringList args)
{
    args.prepend(QStringLiteral("sheet"));
    QString out, err;
    QTextStream o(&out), e(&err);
    const int code = cli::importCommand(args, o, e);
    o.flush();
    e.flush();
    return {QJsonDocument::fromJson(out.toUtf8()).object(), code, err};
}

// A detail as one line: name, length x width, count, grain, the sides with bands ("L1 R2").
QStringList details(const QJsonObject &result)
{
    QStringList lines;
    for (const QJsonValue &v : result[u"order"][u"Details"].toArray()) {
        const QJsonObject d = v.toObject();
        QString sides;
        // The side letter is the character after the key's leading 'B'; the key with '2' appended
        // is the second band on that side, so 'BLeft2' adds 'L2'.
        for (const char *side : {"BLeft", "BRight", "BTop", "BBottom"}) {
            const QString key = QLatin1String(side);
            if (d[key].toBool())
                sides += key.mid(1, 1) + u'1' + u' ';
            if (d[key + u'2'].toBool())
                sides += key.mid(1, 1) + u'2' + u' ';
        }
        // Height comes before Width, so the line shows the detail's length first, as in 716x397.
        lines.append(QStringLiteral("%1|%2|%3x%4|%5|%6|%7")
                         .arg(d[u"Name"].toString(), d[u"Articul"].toString())
                         .arg(d[u"Height"].toInt())
                         .arg(d[u"Width"].toInt())
                         .arg(d[u"Number"].toInt())
                         .arg(d[u"Texture"].toInt())
                         .arg(sides.trimmed()));
    }
    return lines;
}

QStringList texts(const std::vector<const char *> &items)
{
    QStringList list;
    for (const char *item : items)
        list.append(QString::fromUtf8(item));
    return list;
}

// Each skipped row as its sheet row number and reason, in the order the result lists them.
QStringList skipped(const QJsonObject &result)
{
    QStringList lines;
    for (const QJsonValue &v : result[u"skipped"].toArray())
        lines.append(QStringLiteral("%1: %2").arg(v[u"row"].toInt()).arg(v[u"reason"].toString()));
    return lines;
}

// A price list as workshops send it: a title block, columns in their own order with units in
// the headers, a subtotal, a bad row; ";" and decimal commas, in code page 1251.
TEST(SheetImport, PriceListInCp1251WithSemicolonsAndDecimalCommas)
{
    // Rows are counted in the sheet from 1, and the quoted line break inside 'Полка' keeps that
    // field in a single row. So the header is row 4, the empty row 7 and the lone count in row 8
    // are passed over without a report, and the bad rows are 9 to 13. The repeated header at the
    // end is not reported either.
    const QString text = QStringLiteral(
        "Мебельная мастерская;;;;;\r\n"
        "Заказ № 15;;;;;\r\n"
        ";;;;;\r\n"
        "Кол-во;Наименование;Ширина, мм;Длина (мм);Волокно;Кромка Д1;Кромка Ш2;Кромка\r\n"
        "2;\"Фасад; левый\";396,5;716;да;1;2;ПВХ 0,4\r\n"
        "1;\"Полка\r\nсредняя\";300;564;нет;;ПВХ 2;\r\n"
        ";;;;;\r\n"
        "7;;;;;\r\n"
        "1;Задняя стенка;abc;700;;\r\n"
        "0;Бок;300;700;;\r\n"
        "1;Дно;1 200;40000;;\r\n"
        "1;Крышка;300;700;вдоль;\r\n"
        "2,5;Цоколь;100;700;;\r\n"
        "Кол-во;Наименование;Ширина;Длина\r\n"); // the header again, on the next page
    const QString path = writeBytes(QStringLiteral("прайс.csv"), encode(text, CodePage::Cp1251));
    const SheetRun run = runSheet({path});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.result[u"result"], QLatin1String("ok"));
    // 'да' gives grain 1 and 'нет' 0, and the width 396,5 with its decimal comma rounds to 397.
    EXPECT_EQ(details(run.result), (QStringList{QStringLiteral("Фасад; левый||716x397|2|1|L1 B2"),
                                                QStringLiteral("Полка\nсредняя||564x300|1|0|B2")}));
    EXPECT_EQ(skipped(run.result),
              (QStringList{
                  QStringLiteral("9: ширина \"abc\" не является числом"),
                  QStringLiteral("10: количество 0 вне допустимых пределов (от 1 до 32767)"),
                  QStringLiteral("11: длина 40000 вне допустимых пределов (от 1 до 32000)"),
                  QStringLiteral("12: направление текстуры \"вдоль\" не распознано"),
                  QStringLiteral("13: количество \"2,5\" не является целым числом"),
              }));
    const QJsonObject order = run.result[u"order"].toObject();
    // Band names come from the texts in the band columns: 'ПВХ 0,4' under Кромка becomes the
    // order's first band and 'ПВХ 2' under Кромка Ш2 the second. The order is named after the file
    // without its extension.
    EXPECT_EQ(order[u"Border"], QStringLiteral("ПВХ 0,4"));
    EXPECT_EQ(order[u"Border2"], QStringLiteral("ПВХ 2"));
    EXPECT_EQ(order[u"Name"], QStringLiteral("прайс"));
}

// The line printed detail by detail is the document's own compact JSON, whatever the names hold:
// quotes, backslashes, line breaks, tabs, control characters, letters outside the basic plane.
TEST(SheetImport, PrintedLineIsTheWholeDocumentsJson)
{
    // One special character a detail, so that each is written by the quick path or left to the
    // document's writer on its own.
    const QString text = QStringLiteral("Наименование;Длина;Ширина;Артикул\r\n"
                                        "Полка;700;300;/</\r\n"
                                        "\"Фасад \"\"верх\"\"\";716;396;\r\n"
                                        "Дверь;716;396;A\\B\r\n"
                                        "\"две\r\nстроки\";500;200;\r\n"
                                        "Бок;500;200;a\tb\x01\x7f\r\n"
                                        "Ящик \U0001F4E6;400;100;\r\n");
    // Plain UTF-8 with no byte order mark, recognised without --encoding.
    const QString path = writeBytes(QStringLiteral("печать.csv"), text.toUtf8());
    QString out, err;
    QTextStream o(&out), e(&err);
    // Called directly rather than through runSheet, to keep the raw output text.
    EXPECT_EQ(cli::importCommand({QStringLiteral("sheet"), path}, o, e), 0);
    o.flush();
    const QJsonDocument parsed = QJsonDocument::fromJson(out.toUtf8());
    ASSERT_EQ(parsed[u"order"][u"Details"].toArray().size(), 6) << out.toStdString();
    // The output is one compact JSON document and a newline, exactly what QJsonDocument writes for
    // the same content, so every escape of the characters above must match it.
    EXPECT_EQ(out, QString::fromUtf8(parsed.toJson(QJsonDocument::Compact)) + u'\n');
    // The character outside the basic plane arrives as one code point, intact.
    EXPECT_EQ(parsed[u"order"][u"Details"][5][u"Name"], QStringLiteral("Ящик \U0001F4E6"));
}

TEST(SheetImport, EncodingsAndSeparators)
{
    // The same table in six forms. UTF-8 with or without a byte order mark and code page 1251 are
    // recognised unaided, while code pages 866 and KOI8-R are named with --encoding. The comma
    // file swaps its tabs for commas, and 'Шт' is taken as the count column.
    const QString text = QStringLiteral("Деталь\tДлина\tШирина\tШт\nЯщик ёмкий\t500\t400\t3\n");
    const struct
    {
        const char *name;
        QByteArray bytes;
        std::vector<const char *> args;
    } cases[] = {
        {"utf8.tsv", text.toUtf8(), {}},
        {"bom.tsv", "\xEF\xBB\xBF" + text.toUtf8(), {}},
        {"1251.tsv", encode(text, CodePage::Cp1251), {}},
        {"866.tsv", encode(text, CodePage::Cp866), {"--encoding", "cp866"}},
        {"koi8.tsv",
         QByteArray("\xE4\xC5\xD4\xC1\xCC\xD8\t\xE4\xCC\xC9\xCE\xC1\t\xFB\xC9\xD2\xC9\xCE\xC1\t"
                    "\xDB\xD4\n\xF1\xDD\xC9\xCB \xA3\xCD\xCB\xC9\xCA\t500\t400\t3\n"),
         {"--encoding", "KOI8-R"}},
        {"comma.csv", text.toUtf8().replace('\t', ','), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const SheetRun run =
            runSheet(QStringList{writeBytes(QLatin1String(c.name), c.bytes)} + texts(c.args));
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(details(run.result), QStringList{QStringLiteral("Ящик ёмкий||500x400|3|0|")});
    }
    using sheetreading::detectSeparator;
    EXPECT_EQ(detectSeparator(QStringLiteral("a;1,5;2,5\nb;3,5;4\n")), u';');
    EXPECT_EQ(detectSeparator(QStringLiteral("\"a;b\",1,2\n\"c;d\",3,4\n")), u',');
    EXPECT_EQ(detectSeparator(QStringLiteral("a b\t1;2\nc\t3;4\n")), u'\t');
}

// The header found by the names workshops use; a mapping, header row and units given on the
// command line.
TEST(SheetImport, ColumnMappingHeaderRowAndUnits)
{
    // Header names are matched ignoring case, surrounding spaces and a trailing colon; a unit
    // after a comma is dropped. Short and English forms count too, and 'Высота' maps to Length.
    // The misspelt 'Длинна' matches nothing.
    for (const auto &[header, field] :
         std::initializer_list<std::pair<const char16_t *, SheetField>>{
             {u"Наименование", SheetField::Name},
             {u" НАЗВАНИЕ: ", SheetField::Name},
             {u"Length", SheetField::Length},
             {u"Высота, мм", SheetField::Length},
             {u"W", SheetField::Width},
             {u"Кол-во", SheetField::Count},
             {u"Кол.", SheetField::Count},
             {u"QTY", SheetField::Count},
             {u"Артикул", SheetField::Article},
             {u"Направление", SheetField::Grain},
             {u"Кромка", SheetField::Band1},
             {u"Кромка  2", SheetField::Band2},
             {u"кромка д2", SheetField::BandLength2},
             {u"Ш1", SheetField::BandWidth1},
             {u"Примечание", SheetField::Note}}) {
        SCOPED_TRACE(QString::fromUtf16(header).toStdString());
        EXPECT_EQ(sheetFieldOfHeader(QString::fromUtf16(header)), field);
    }
    EXPECT_FALSE(sheetFieldOfHeader(QStringLiteral("Длинна")));

    // No header the names find: the columns given, data from the first row.
    const QString bare = writeBytes(QStringLiteral("bare.csv"),
                                    QByteArrayLiteral("Bok;2;70;30;+\nPolka;1;56,4;30;-\n"));
    const QString titled = writeBytes(QStringLiteral("titled.csv"),
                                      QByteArrayLiteral("Part;Size A;Size B\nBok;700;300\n"));
    // --map names each field's column by letter. With --units cm, 70 and 56,4 become 700 and 564,
    // and '+' and '-' give grain 1 and 0. With --units m, 70 becomes 70000, past the length limit,
    // so every row is skipped. 'Size A' and 'Size B' are no known names, so the header row is
    // given by number, counted from 1, and data starts after it.
    const struct
    {
        QString file;
        std::vector<const char *> args, expected;
    } cases[] = {
        {bare,
         {"--map", "name=A,count=B,length=C,width=D,grain=E", "--units", "cm"},
         {"Bok||700x300|2|1|", "Polka||564x300|1|0|"}},
        {bare, {"--map", "length=C,width=D", "--units", "m"}, {}}, // 70 m is out of range
        {titled, {"--header-row", "1", "--map", "name=A,length=B,width=C"}, {"Bok||700x300|1|0|"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(texts(c.args).join(u' ').toStdString());
        const SheetRun run = runSheet(QStringList{c.file} + texts(c.args));
        EXPECT_EQ(details(run.result), texts(c.expected));
        // Exit 0 when at least one detail was imported, 1 when none was.
        EXPECT_EQ(run.code, c.expected.empty() ? 1 : 0);
    }
}

// A file without size columns and a file whose only row is bad both end with exit 1, result
// 'error', a message naming the file, and no details; the bad row is still listed as skipped.
// Usage errors exit with 2: no file, an unknown unit or field, a column given by number instead of
// letter, header row 0, an unknown encoding, or --sheet without a name.
TEST(SheetImport, NothingToImportFailsAndUsageErrorsExitWithTwo)
{
    const QString noSizes = writeBytes(QStringLiteral("nosizes.csv"),
                                       QByteArrayLiteral("Наименование;Кол-во\nБок;2\n"));
    const QString allBad =
        writeBytes(QStringLiteral("allbad.csv"), QByteArrayLiteral("Name;L;W\nBok;x;300\n"));
    for (const QString &file : {noSizes, allBad}) {
        SCOPED_TRACE(file.toStdString());
        const SheetRun run = runSheet({file});
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.result[u"result"], QLatin1String("error"));
        EXPECT_TRUE(run.result[u"message"].toString().contains(file));
        EXPECT_TRUE(run.result[u"order"][u"Details"].toArray().isEmpty());
    }
    EXPECT_EQ(skipped(runSheet({allBad}).result),
              QStringList{QStringLiteral("2: длина \"x\" не является числом")});
    for (const QStringList &args :
         {QStringList{}, QStringList{noSizes, QStringLiteral("--units"), QStringLiteral("inch")},
          QStringList{noSizes, QStringLiteral("--map"), QStringLiteral("size=A")},
          QStringList{noSizes, QStringLiteral("--map"), QStringLiteral("name=1")},
          QStringList{noSizes, QStringLiteral("--header-row"), QStringLiteral("0")},
          QStringList{noSizes, QStringLiteral("--encoding"), QStringLiteral("ebcdic")},
          QStringList{noSizes, QStringLiteral("--sheet")}}) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        EXPECT_EQ(runSheet(args).code, 2);
    }
}

// An .xlsx book written by the library the program writes its own with: a title merged across
// the columns, "Наименование" merged down over a two-row header, shared strings, numbers, a
// formula's cached value, a subtotal and a bad row; the second sheet chosen by name.
TEST(SheetImport, XlsxBookWithMergedHeaderAndSeveralSheets)
{
    // libxlsxwriter counts rows and columns from 0, so its row 7 is row 8 in the skipped list. The
    // header spans two rows, with Ширина and Длина under the merged 'Размер, мм', and the merged
    // 'Наименование' covers both. Formula cells carry cached results that the import reads: 1 for
    // a count and 544.4 for a width. The row holding only a SUM in the count column is dropped
    // without a report.
    const QString path = folder() + QStringLiteral("/book.xlsx");
    lxw_workbook *book = workbook_new(path.toUtf8().constData());
    lxw_worksheet *empty = workbook_add_worksheet(book, "Пусто");
    (void)empty;
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Детали");
    worksheet_merge_range(sheet, 0, 0, 0, 4, "Спецификация шкафа", nullptr);
    worksheet_merge_range(sheet, 2, 1, 3, 1, "Наименование", nullptr);
    worksheet_merge_range(sheet, 2, 2, 2, 3, "Размер, мм", nullptr);
    worksheet_write_string(sheet, 3, 2, "Ширина", nullptr);
    worksheet_write_string(sheet, 3, 3, "Длина", nullptr);
    worksheet_write_string(sheet, 2, 0, "Кол-во", nullptr);
    worksheet_write_string(sheet, 2, 4, "Текстура", nullptr);
    worksheet_write_number(sheet, 4, 0, 2, nullptr);
    worksheet_write_string(sheet, 4, 1, "Бок", nullptr);
    // 560.4 rounds to 560, and the boolean true in the texture column gives grain 1.
    worksheet_write_number(sheet, 4, 2, 560.4, nullptr);
    worksheet_write_number(sheet, 4, 3, 2000, nullptr);
    worksheet_write_boolean(sheet, 4, 4, 1, nullptr);
    worksheet_write_formula_num(sheet, 5, 0, "=A5-1", nullptr, 1);
    worksheet_write_string(sheet, 5, 1, "Полка", nullptr);
    worksheet_write_formula_num(sheet, 5, 2, "=C5-16", nullptr, 544.4);
    worksheet_write_number(sheet, 5, 3, 300, nullptr);
    worksheet_write_formula_num(sheet, 6, 0, "=SUM(A5:A6)", nullptr, 3);
    worksheet_write_string(sheet, 7, 1, "Цоколь", nullptr);
    worksheet_write_number(sheet, 7, 3, 300, nullptr);
    lxw_worksheet *other = workbook_add_worksheet(book, "Фурнитура");
    worksheet_write_string(other, 0, 0, "Name", nullptr);
    worksheet_write_string(other, 0, 1, "L", nullptr);
    worksheet_write_string(other, 0, 2, "W", nullptr);
    worksheet_write_string(other, 1, 0, "Планка", nullptr);
    worksheet_write_number(other, 1, 1, 800, nullptr);
    worksheet_write_number(other, 1, 2, 50, nullptr);
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);

    SheetRun run = runSheet({path});
    EXPECT_EQ(run.code, 0) << run.result[u"message"].toString().toStdString();
    EXPECT_EQ(details(run.result), (QStringList{QStringLiteral("Бок||2000x560|2|1|"),
                                                QStringLiteral("Полка||300x544|1|0|")}));
    EXPECT_EQ(skipped(run.result), QStringList{QStringLiteral("8: не указана ширина")});

    // --sheet picks a sheet by name; that sheet's plain Name, L, W header is found on its own and
    // the missing count becomes 1.
    run = runSheet({path, QStringLiteral("--sheet"), QStringLiteral("Фурнитура")});
    EXPECT_EQ(details(run.result), QStringList{QStringLiteral("Планка||800x50|1|0|")});
    // An unknown sheet name fails with exit 1, and the message lists the sheets the book has.
    run = runSheet({path, QStringLiteral("--sheet"), QStringLiteral("Нет такого")});
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.result[u"message"].toString().contains(QStringLiteral("Фурнитура")));
}

// Wraps the rows in a content.xml with two tables; the first, Лист1, is empty, so the details must
// come from the second.
QByteArray odsContent(const QByteArray &rows)
{
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                             "<office:document-content "
                             "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                             "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                             "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\">"
                             "<office:body><office:spreadsheet>"
                             "<table:table table:name=\"Лист1\"/>"
                             "<table:table table:name=\"Лист2\">") +
           rows +
           QByteArrayLiteral("</table:table></office:spreadsheet></office:body>"
                             "</office:document-content>");
}

// Rows and cells repeated, a million empty rows and columns at the end as office suites write
// them, a spanned header cell, a value that differs from the text shown.
TEST(SheetImport, OdsWithRepeatedRowsAndCells)
{
    // The data row repeats three times and gives three details. Its width cell, value 300, repeats
    // into the count column, so each count is 300, and text:s with c="2" stands for two spaces in
    // the name. 'Дно' has no count and gets 1. The trailing 1048000 empty rows are far beyond the
    // 200000-row limit, yet the file is accepted and the empty rows are not listed as skipped.
    const QByteArray rows = QByteArrayLiteral(
        "<table:table-row><table:table-cell table:number-columns-spanned=\"3\" "
        "office:value-type=\"string\"><text:p>Заказ</text:p></table:table-cell>"
        "<table:covered-table-cell table:number-columns-repeated=\"2\"/></table:table-row>"
        "<table:table-row><table:table-cell><text:p>Деталь</text:p></table:table-cell>"
        "<table:table-cell><text:p>Длина</text:p></table:table-cell>"
        "<table:table-cell><text:p>Ширина</text:p></table:table-cell>"
        "<table:table-cell><text:p>Кол-во</text:p></table:table-cell></table:table-row>"
        "<table:table-row table:number-rows-repeated=\"3\">"
        "<table:table-cell><text:p>Полка<text:s text:c=\"2\"/>А</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"float\" office:value=\"564.4\">"
        "<text:p>564</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"float\" office:value=\"300\" "
        "table:number-columns-repeated=\"2\"><text:p>300</text:p></table:table-cell>"
        "<table:table-cell table:number-columns-repeated=\"16000\"/></table:table-row>"
        "<table:table-row table:number-rows-repeated=\"5\">"
        "<table:table-cell table:number-columns-repeated=\"16384\"/></table:table-row>"
        "<table:table-row><table:table-cell><text:p>Дно</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"float\" office:value=\"700\"/>"
        "<table:table-cell office:value-type=\"float\" office:value=\"500\"/>"
        "</table:table-row>"
        "<table:table-row table:number-rows-repeated=\"1048000\">"
        "<table:table-cell table:number-columns-repeated=\"16384\"/></table:table-row>");
    const QString path = writeZip(QStringLiteral("list.ods"),
                                  {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                   {"content.xml", odsContent(rows)}});
    const SheetRun run = runSheet({path});
    EXPECT_EQ(run.code, 0) << run.result[u"message"].toString().toStdString();
    const QString shelf = QStringLiteral("Полка  А||564x300|300|0|");
    EXPECT_EQ(details(run.result),
              (QStringList{shelf, shelf, shelf, QStringLiteral("Дно||700x500|1|0|")}));
    EXPECT_EQ(skipped(run.result), QStringList{});
}

// Files made to exhaust memory or time are refused with a message naming the file, before the
// memory grows: an unpacked part past the limit, an entity declaration, deep nesting, too many
// rows, a damaged archive, the old binary format.
// A book whose cells hold their own text has no shared strings part.
TEST(SheetImport, XlsxWithInlineStringsOnly)
{
    // A cell that carries its own text (t="inlineStr") instead of an index into a shared strings
    // part.
    auto inlineCell = [](const char *ref, const char *text) {
        return QByteArray("<c r=\"") + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
    };
    const QByteArray sheet = "<worksheet><sheetData><row r=\"1\">" + inlineCell("A1", "Name") +
                             inlineCell("B1", "L") + inlineCell("C1", "W") + "</row><row r=\"2\">" +
                             inlineCell("A2", "Bok") +
                             "<c r=\"B2\"><v>700</v></c><c r=\"C2\"><v>300</v></c>"
                             "</row></sheetData></worksheet>";
    // The workbook, its relationships and one sheet are enough for the reader; there are no
    // content types and no shared strings.
    const QString path = writeZip(
        QStringLiteral("inline.xlsx"),
        {{"xl/workbook.xml",
          "<workbook xmlns:r=\"r\"><sheets><sheet name=\"a\" r:id=\"rId1\"/></sheets></workbook>"},
         {"xl/_rels/workbook.xml.rels",
          "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/>"
          "</Relationships>"},
         {"xl/worksheets/sheet1.xml", sheet}});
    const SheetRun run = runSheet({path});
    EXPECT_EQ(run.code, 0) << run.result[u"message"].toString().toStdString();
    EXPECT_EQ(details(run.result), QStringList{QStringLiteral("Bok||700x300|1|0|")});
}

// The text of a number cell: written numbers kept as written where the sheet would show them
// so, others through the double with the digits a sheet keeps.
TEST(SheetImport, NumberCellText)
{
    // Leading and trailing zeros go, spaces around the number are trimmed, an exponent is
    // expanded, and a value below 0.0001 is written with an exponent. Past 15 significant digits
    // the number is rounded to 15: 1234567890.123456 becomes 1234567890.12346.
    const std::pair<const char *, const char *> cases[] = {
        {"700", "700"},
        {"500.5", "500.5"},
        {" 0.05 ", "0.05"},
        {"0.0001", "0.0001"},
        {"0.00001", "1e-05"},
        {"1.50", "1.5"},
        {"2.0", "2"},
        {"007.5", "7.5"},
        {"-2.5", "-2.5"},
        {"1e3", "1000"},
        {"123456789012.345", "123456789012.345"},
        {"1234567890.123456", "1234567890.12346"},
        {"0.1234567890123456", "0.123456789012346"},
        {"1.", "1"},
        {".5", "0.5"},
    };
    for (const auto &[written, text] : cases)
        EXPECT_EQ(sheetreading::writtenNumberText(QString::fromLatin1(written)).value_or(u"-"_qs),
                  QString::fromLatin1(text))
            << written;
    EXPECT_FALSE(sheetreading::writtenNumberText(u"abc").has_value());
}

// The cells of an .xlsx sheet are the same whatever form its XML takes: references, quotes,
// declarations, prefixes, comments, CDATA; a fault in the sheet's XML is refused as before.
TEST(SheetImport, XlsxSheetXmlFormsReadAlike)
{
    // Each case is a whole sheet part. The first row's cells are joined with '|', an empty cell or
    // an empty v giving an empty field.
    auto cells = [](const char *row) {
        return QByteArray("<sheetData><row r=\"1\">") + row + "</row></sheetData>";
    };
    auto sheet = [&](const char *row) { return "<worksheet>" + cells(row) + "</worksheet>"; };
    const QByteArray abc =
        "<c r=\"A1\" t=\"inlineStr\"><is><t>a</t></is></c><c r=\"B1\"><v>2</v></c>";
    // Entity and character references are decoded, CDATA is taken as text, and comments and the
    // XML declaration are skipped. Attribute quotes may be single, with spaces around '='.
    // Namespace prefixes are resolved, so x:c reads like c. Refused are a wrongly closed tag, a
    // repeated attribute, an undeclared prefix, an unknown entity, an unclosed document and text
    // after the root. A DOCTYPE is refused as a DTD, and 71 nested elements exceed the depth
    // limit.
    const struct
    {
        QByteArray xml;
        const char *expected; // the cells of the row, or a part of the refusal
    } cases[] = {
        {sheet("<c r=\"A1\" t=\"inlineStr\"><is><t>x &amp; y &lt;z&gt; &quot;&apos;</t></is></c>"),
         "x & y <z> \"'"},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet "
         "mc:Ignorable=\"x\" xmlns=\"urn:s\" xmlns:mc=\"urn:m\">" +
             cells("<c r = 'A1' t='inlineStr'><is><t xml:space=\"preserve\"> a</t></is></c>"
                   "<c r=\"B1\" mc:k=\"1\"><v>2</v></c>") +
             "</worksheet>\n",
         " a|2"},
        {sheet("<c r=\"A1\"/><c r=\"B1\"><v/></c><c r=\"C1\"><v>3</v></c>"), "||3"},
        {sheet("<!-- a note --><c r=\"A1\" t=\"inlineStr\"><is><t><![CDATA[a<b]]>&#1041;</t></is>"
               "</c>"),
         "a<bБ"},
        {"<x:worksheet xmlns:x=\"urn:s\"><x:sheetData><x:row r=\"1\"><x:c r=\"A1\"><x:v>7</x:v>"
         "</x:c></x:row></x:sheetData></x:worksheet>",
         "7"},
        {"<worksheet>" + cells(abc) + "</worksheet><!-- trailing -->", "a|2"},
        {sheet("<c r=\"A1\"><v>1</v></row>"), "ошибка XML"},
        {sheet("<c r=\"A1\" r=\"B1\"><v>1</v></c>"), "ошибка XML"},
        {sheet("<c r=\"A1\" p:k=\"1\"><v>1</v></c>"), "ошибка XML"},
        {sheet("<c r=\"A1\"><v>&bad;</v></c>"), "ошибка XML"},
        {"<worksheet>" + cells(abc), "ошибка XML"},
        {"<worksheet>" + cells(abc) + "</worksheet>x", "ошибка XML"},
        {"<!DOCTYPE worksheet [<!ENTITY a \"b\">]>" + sheet("<c r=\"A1\"><v>&a;</v></c>"), "DTD"},
        {"<worksheet>" + QByteArray("<a>").repeated(70) + QByteArray("</a>").repeated(70) +
             "</worksheet>",
         "вложенность XML"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.xml.toStdString());
        const QString path =
            writeZip(QStringLiteral("form%1.xlsx").arg(++n),
                     {{"xl/workbook.xml", "<workbook xmlns:r=\"r\"><sheets><sheet name=\"a\" "
                                          "r:id=\"rId1\"/></sheets></workbook>"},
                      {"xl/_rels/workbook.xml.rels",
                       "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/>"
                       "</Relationships>"},
                      {"xl/worksheets/sheet1.xml", c.xml}});
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QString got;
        try {
            const Sheet read = readSheetBytes(file.readAll(), path, {});
            // Only the first row is compared; a sheet with no rows reads as empty text.
            got = read.rows.empty() ? QString() : read.rows.front().join(u'|');
        } catch (const importing::FormatError &e) {
            got = e.message;
        }
        // A refusal counts only if it names the file as well as holding the expected fragment.
        EXPECT_TRUE(got == QString::fromUtf8(c.expected) ||
                    (got.contains(path) && got.contains(QString::fromUtf8(c.expected))))
            << got.toStdString();
    }
}

// Each file is damaged or built to exhaust memory or time, and the run must end with exit 1 and a
// message naming the path and the cause. The laughs part nests entities under a DTD, deep opens
// 100000 si elements, badref points its cell at string 0 of an empty list, and the rows file has
// one row more than kMaxRows.
TEST(SheetImport, HostileFilesAreRefusedNamingThem)
{
    const QByteArray workbook = QByteArrayLiteral(
        "<workbook xmlns:r=\"r\"><sheets><sheet name=\"a\" r:id=\"rId1\"/></sheets></workbook>");
    const QByteArray rels = QByteArrayLiteral(
        "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/>"
        "</Relationships>");
    auto book = [&](const char *name, const QByteArray &sheet, const QByteArray &strings) {
        return writeZip(QLatin1String(name), {{"xl/workbook.xml", workbook},
                                              {"xl/_rels/workbook.xml.rels", rels},
                                              {"xl/worksheets/sheet1.xml", sheet},
                                              {"xl/sharedStrings.xml", strings}});
    };
    const QByteArray cellA1 = QByteArrayLiteral(
        "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row></sheetData>"
        "</worksheet>");
    const QByteArray laughs = QByteArrayLiteral(
        "<?xml version=\"1.0\"?><!DOCTYPE sst [<!ENTITY a \"aaaaaaaaaa\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
        "<sst><si><t>&c;</t></si></sst>");
    const QByteArray deep = "<sst>" + QByteArray("<si>").repeated(100000) + "</sst>";
    QByteArray manyRows = "Name;L;W\n";
    for (int i = 0; i < sheetlimits::kMaxRows + 1; ++i)
        manyRows += "a;1;1\n";
    // All spaces, so it compresses to little yet unpacks to more than kMaxPartBytes.
    QByteArray bomb(sheetlimits::kMaxPartBytes + 1024, ' ');
    bomb.prepend("<sst><si><t>");
    const QString bookPath = book("good.xlsx", cellA1, "<sst><si><t>x</t></si></sst>");
    QFile good(bookPath);
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    // A zip keeps its index at the end, so cutting the last 30 bytes damages the archive.
    const QByteArray damaged = good.readAll().left(good.size() - 30);

    const struct
    {
        QString path;
        const char *expected;
    } cases[] = {
        {book("bomb.xlsx", cellA1, bomb), "больше 64 МБ"},
        {book("laughs.xlsx", cellA1, laughs), "DTD"},
        {book("deep.xlsx", cellA1, deep), "вложенность XML"},
        {book("badref.xlsx", cellA1, "<sst/>"), "общего списка"},
        {writeBytes(QStringLiteral("rows.csv"), manyRows), "больше 200000 строк"},
        {writeBytes(QStringLiteral("cut.xlsx"), damaged), "архив повреждён"},
        {writeBytes(QStringLiteral("old.xls"), QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)),
         ".xls"},
        {writeZip(QStringLiteral("other.zip"), {{"readme.txt", "x"}}), ".xlsx"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const SheetRun run = runSheet({c.path});
        EXPECT_EQ(run.code, 1);
        const QString message = run.result[u"message"].toString();
        EXPECT_TRUE(message.contains(c.path)) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.expected))) << message.toStdString();
    }
}

// Reads a file from the folder the build names in VEDOLAN_TEST_DATA; a file that will not open
// fails the test and yields empty bytes.
QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(VEDOLAN_TEST_DATA "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// An .xls book (made by tests/data/make-xls.py): numbers, dates as day numbers, the saved
// results of formulas, a merged title, a second sheet; the same mapping and skipped rows as the
// other formats.
TEST(SheetImport, XlsBookReadsLikeTheOthers)
{
    // The same mapping applies as for the other formats: 560.5 rounds half up to 561, and row 8 is
    // listed as skipped with the same reason text.
    const QString path = writeBytes(QStringLiteral("прайс.xls"), fixture("pricelist.xls"));
    SheetRun run = runSheet({path});
    EXPECT_EQ(run.code, 0) << run.result[u"message"].toString().toStdString();
    EXPECT_EQ(details(run.result), (QStringList{QStringLiteral("Бок||2000x561|2|1|"),
                                                QStringLiteral("Полка||300x544|3|0|")}));
    EXPECT_EQ(skipped(run.result),
              QStringList{QStringLiteral("8: ширина \"abc\" не является числом")});

    // readSheetFile gives the raw cell texts, counted from 0 for row and column, with 'Детали'
    // chosen by default; a date cell reads as its day number.
    const Sheet sheet = readSheetFile(path, {});
    EXPECT_EQ(sheet.name, QStringLiteral("Детали"));
    EXPECT_EQ(sheet.cell(0, 2), QStringLiteral("Мебельная мастерская «Дуб»"));
    EXPECT_EQ(sheet.cell(1, 1), QStringLiteral("45292")); // 1 January 2024
    EXPECT_EQ(sheet.cell(4, 2), QStringLiteral("560.5"));
    EXPECT_EQ(readSheetNames(path),
              (QStringList{QStringLiteral("Детали"), QStringLiteral("Фурнитура")}));
    run = runSheet({path, QStringLiteral("--sheet"), QStringLiteral("Фурнитура")});
    EXPECT_EQ(details(run.result), QStringList{QStringLiteral("Планка||800x50|1|0|")});
}

// Damaged books and books that declare more than the limits allow are refused before FreeXL
// makes room for them.
TEST(SheetImport, DamagedOrOversizedXlsIsRefusedNamingIt)
{
    // Each case changes one thing in a good book. wide makes the first sheet's dimensions record
    // declare more cells than the limit, manyStrings raises the shared strings count, looped makes
    // the directory's sector chain point at itself, and two copies are cut short.
    const QByteArray book = fixture("pricelist.xls");
    // The first sheet's dimensions record (type 0x0200, 14 bytes) and the shared strings' record.
    const qsizetype dimensions = book.indexOf(QByteArray("\x00\x02\x0e\x00", 4));
    const qsizetype strings = book.indexOf(QByteArray("\xfc\x00", 2));
    // Both records must be found, or the patches below would write at the wrong place.
    ASSERT_GT(dimensions, 0);
    ASSERT_GT(strings, 0);
    QByteArray wide = book;
    qToLittleEndian<quint32>(65536, wide.data() + dimensions + 8);
    qToLittleEndian<quint16>(200, wide.data() + dimensions + 14);
    QByteArray manyStrings = book;
    qToLittleEndian<quint32>(0x7FFFFFFF, manyStrings.data() + strings + 8);
    QByteArray looped = book;
    qToLittleEndian<quint32>(1, looped.data() + 512 + 4 * 1); // the directory's sector: itself

    const struct
    {
        const char *name;
        QByteArray bytes;
        const char *expected;
    } cases[] = {
        {"cells.xls", wide, "больше 4000000 ячеек"},
        {"strings.xls", manyStrings, "общем списке строк"},
        {"looped.xls", looped, "цепочка секторов"},
        {"cut.xls", book.left(1000), "повреждена"},
        {"header.xls", book.left(8), "повреждена"},
    };
    // Each copy is refused with exit 1 and a message naming the file and the cause.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeBytes(QLatin1String(c.name), c.bytes);
        const SheetRun run = runSheet({path});
        EXPECT_EQ(run.code, 1);
        const QString message = run.result[u"message"].toString();
        EXPECT_TRUE(message.contains(path)) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.expected))) << message.toStdString();
    }
}

// A formula's text result is taken only from the record right after it in the same sheet: a
// text record in the next sheet, whose pending formula lay in the sheet before, is no result.
TEST(SheetImport, XlsTextResultDoesNotCrossIntoTheNextSheet)
{
    QByteArray book = fixture("pricelist.xls");
    // The text result of the first sheet's text formula, the formula after it, and the first
    // text cell of the second sheet.
    const qsizetype text = book.indexOf(QByteArray("\x07\x02\x0d\x00\x05\x00\x01", 7));
    const qsizetype formula = book.indexOf(QByteArray("\x06\x00\x19\x00\x06\x00\x00\x00", 8));
    const qsizetype second = book.indexOf(QByteArray("\x09\x08\x10\x00", 4), formula);
    const qsizetype cell = book.indexOf(QByteArray("\xfd\x00\x0a\x00", 4), second);
    // The three records must be found in this order, or the patches would change other bytes.
    ASSERT_GT(text, 0);
    ASSERT_GT(formula, text);
    ASSERT_GT(cell, second);
    qToLittleEndian<quint16>(0x7777, book.data() + text); // a record of no known kind
    qToLittleEndian<quint16>(0x7777, book.data() + formula);
    // The second sheet's first text cell gets the same record type that the first patch removed at
    // text, so it follows no formula of its own sheet and must not be taken as a result.
    qToLittleEndian<quint16>(0x0207, book.data() + cell);
    const QString path = writeBytes(QStringLiteral("pending.xls"), book);
    const SheetRun run = runSheet({path});
    EXPECT_EQ(run.code, 0) << run.result[u"message"].toString().toStdString();
    // The first sheet's Бок row is still read in full.
    EXPECT_TRUE(details(run.result).contains(QStringLiteral("Бок||2000x561|2|1|")));
}

// Appending keeps the order and its details; the band names of the order stay.
TEST(SheetImport, AppendingKeepsTheOrder)
{
    const QString path = writeBytes(QStringLiteral("append.csv"),
                                    QByteArrayLiteral("Name;L;W;Кромка\nBok;700;300;ПВХ\n"));
    SettingsStore settings;
    // A chooser that declines any choice it is asked for.
    struct NoChoice : ImportChooser
    {
        std::optional<QString> chooseImportEntry(const QString &, const QStringList &,
                                                 ChoiceButton) override
        {
            return std::nullopt;
        }
    } chooser;
    int resets = 0;
    // Counts how often the order would be reset; appending must leave the count at 0.
    ImportEnv env{settings, chooser, [&resets](TZakaz &) {
                      ++resets;
                      return true;
                  }};
    TZakaz order;
    order.Name = QStringLiteral("Кухня");
    order.Border = QStringLiteral("АБС");
    // One detail is already there, so the imported one must land at index 1.
    order.Details.resize(1);
    SheetImportOptions options;
    options.append = true;
    std::vector<SkippedRow> rows;
    // Appending adds the file's details after those already in the order. The order's name and
    // band name stay, even though the file has a Кромка column.
    const ImportOutcome outcome = runSheetImport(path, options, order, env, &rows);
    EXPECT_EQ(outcome.result, ImportOutcome::Result::Ok);
    EXPECT_FALSE(outcome.orderReset);
    EXPECT_EQ(resets, 0);
    ASSERT_EQ(order.Details.size(), 2u);
    EXPECT_EQ(order.Details[1].Name, QStringLiteral("Bok"));
    EXPECT_EQ(order.Name, QStringLiteral("Кухня"));
    EXPECT_EQ(order.Border, QStringLiteral("АБС"));

    // A refused file leaves the order as it was.
    const QString bad = writeBytes(QStringLiteral("bad.csv"), "Name;L;W\nBok;x;1\n");
    // The file's only row is bad, so the import fails and the order keeps its two details.
    EXPECT_EQ(runSheetImport(bad, options, order, env, &rows).result, ImportOutcome::Result::Error);
    EXPECT_EQ(order.Details.size(), 2u);
}

} // namespace
} // namespace vedolan

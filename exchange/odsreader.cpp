// The .ods reader: the tables of content.xml, their repeated rows and cells (empty repeats
// beyond the last value cost nothing, other repeats count against the limits) and their spanned
// cells.

#include "sheetmessages.h"
#include "sheetparts.h"

namespace vedolan::sheetreading {

namespace {

// A repeat count of a row or cell: at least 1; a huge one is kept within the limits by the
// builder when cells are put.
qint64 repeats(QStringView text)
{
    // Text that is no number, zero or a negative count gives 1.
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    return ok && n > 1 ? n : 1;
}

// The text of a cell: its paragraphs, one a line, with the spaces of text:s.
QString cellText(PartReader &r)
{
    QString text;
    bool firstParagraph = true;
    // The level is counted from the cell's start element, which the caller has already read.
    const int depth = 0;
    int level = depth;
    while (r.next()) {
        if (r.isStart()) {
            ++level;
            if (r.name() == u"p") {
                // Each paragraph after the first starts a new line.
                if (!firstParagraph)
                    text.append(u'\n');
                firstParagraph = false;
            } else if (r.name() == u"s") {
                // A text:s element adds text:c spaces, at most 1024 for each element.
                text.append(QString(std::min<qint64>(repeats(r.attribute(u"text:c")), 1024), u' '));
            } else if (r.name() == u"tab") {
                text.append(u'\t');
            } else if (r.name() == u"line-break") {
                text.append(u'\n');
            } else if (r.name() == u"annotation") {
                // A comment is no part of the value.
                r.text();
                // r.text() has read through the annotation's end element, so the level raised for
                // its start is lowered here.
                --level;
            }
        } else if (r.isEnd()) {
            // An end element at the starting level closes the cell itself, and the caller
            // continues after it.
            if (level == depth)
                break; // the end of the cell
            --level;
        } else {
            text.append(r.xml().text());
        }
    }
    return text;
}

} // namespace

QStringList odsSheetNames(ZipArchive &zip, const QString &path)
{
    const QString part = QStringLiteral("content.xml");
    PartReader r(zip.read(part), path, part);
    QStringList names;
    while (r.next()) {
        // Only start elements named "table" whose namespace ends in ":table:1.0" are sheets.
        if (!r.isStart() || r.name() != u"table" || !r.xml().namespaceUri().endsWith(u":table:1.0"))
            continue;
        if (names.size() >= sheetlimits::kMaxSheets)
            refuse(path, sheetmsg::tooManySheets(sheetlimits::kMaxSheets));
        names.append(r.attribute(u"table:name").toString());
    }
    return names;
}

Sheet readOds(ZipArchive &zip, const QString &path, const QString &sheetName)
{
    const QString part = QStringLiteral("content.xml");
    PartReader r(zip.read(part), path, part);
    QStringList names;
    std::optional<SheetBuilder> table;
    qint64 row = 0;
    qint64 column = 0;
    bool taking = false; // the current table is the one asked for, or a candidate
    std::optional<Sheet> firstEmpty;
    while (r.next()) {
        // At a table's end the sheet is returned when a name was asked for, or when it has rows.
        // With no name asked, the first empty sheet is kept aside and the search goes on.
        if (r.isEnd() && r.name() == u"table" && table) {
            Sheet sheet = table->take();
            table.reset();
            if (!sheetName.isEmpty() || !sheet.rows.empty())
                return sheet;
            if (!firstEmpty)
                firstEmpty = std::move(sheet);
            continue;
        }
        if (!r.isStart())
            continue;
        if (r.name() == u"table" && r.xml().namespaceUri().endsWith(u":table:1.0")) {
            const QString name = r.attribute(u"table:name").toString();
            if (names.size() >= sheetlimits::kMaxSheets)
                refuse(path, sheetmsg::tooManySheets(sheetlimits::kMaxSheets));
            names.append(name);
            // With no name asked, each table is read until one with rows closes.
            taking = sheetName.isEmpty() || name == sheetName;
            if (taking)
                table.emplace(path, name);
            row = 0;
        } else if (!table) {
            continue;
        } else if (r.name() == u"table-row") {
            column = 0;
            // The row repeat count applies to the whole row after its cells are read.
            const qint64 n = repeats(r.attribute(u"table:number-rows-repeated"));
            // The cells of the row, then the row repeated n times.
            std::vector<std::pair<qint64, QString>> cells;
            // The cells are read until the row's own end element.
            while (r.next() && !(r.isEnd() && r.name() == u"table-row")) {
                if (!r.isStart())
                    continue;
                const bool covered = r.name() == u"covered-table-cell";
                if (r.name() != u"table-cell" && !covered)
                    continue;
                const qint64 across = repeats(r.attribute(u"table:number-columns-repeated"));
                const qint64 spanRows = repeats(r.attribute(u"table:number-rows-spanned"));
                const qint64 spanColumns = repeats(r.attribute(u"table:number-columns-spanned"));
                const QStringView type = r.attribute(u"office:value-type");
                QString text;
                // Numeric cells take office:value through writtenNumberText. The displayed text is
                // still read through, so the reader moves past the cell, and then dropped;
                // booleans become "1" or "0".
                if (type == u"float" || type == u"percentage" || type == u"currency") {
                    const auto value = writtenNumberText(r.attribute(u"office:value"));
                    cellText(r);
                    text = value.value_or(QString());
                } else if (type == u"boolean") {
                    text = r.attribute(u"office:boolean-value") == u"true" ? QStringLiteral("1")
                                                                           : QStringLiteral("0");
                    cellText(r);
                } else {
                    text = cellText(r);
                }
                // A covered cell still advances the column by its repeats but holds no value.
                if (covered)
                    text.clear();
                // Empty cells only move the column, so empty repeats cost nothing. Each repeat of
                // a cell with text is checked against the column limit here.
                if (!text.isEmpty()) {
                    for (qint64 k = 0; k < across; ++k) {
                        if (column + k >= sheetlimits::kMaxColumns)
                            refuse(path, sheetmsg::tooManyColumns(sheetlimits::kMaxColumns));
                        cells.emplace_back(column + k, text);
                    }
                    // A span is recorded only for a cell with text; take() copies that text into
                    // the area.
                    if (spanRows > 1 || spanColumns > 1)
                        table->merge(row, column, row + spanRows - 1, column + spanColumns - 1);
                }
                column += across;
            }
            // For example, a row of 2 cells repeated 3 times makes 6 puts, each counted against
            // the builder's limits. A row without text only advances the row.
            if (!cells.empty()) {
                for (qint64 k = 0; k < n; ++k) {
                    for (const auto &[c, text] : cells)
                        table->put(row + k, c, text);
                }
            }
            row += n;
        }
    }
    // When the named sheet was not found, the refusal lists the names read.
    if (!sheetName.isEmpty())
        refuseSheetName(path, sheetName, names);
    // With no name asked and every table empty, the first one is returned; a file without tables
    // is refused.
    if (firstEmpty)
        return std::move(*firstEmpty);
    refuse(path, sheetmsg::noSheets());
}

} // namespace vedolan::sheetreading

// The .xlsx reader: the workbook's sheets and their relations, the shared strings, the cells of
// one sheet (numbers, strings, inline strings, the cached values of formulas) and its merged
// areas.

#include "sheetmessages.h"
#include "sheetparts.h"

#include <QDir>

namespace vedolan::sheetreading {

namespace {

struct WorkbookSheet
{
    QString name;
    QString part; // the part of its cells in the archive
};

// The target of a relation, as a part name: relative to "xl/", or absolute from the root.
QString partOfTarget(const QString &target)
{
    if (target.startsWith(u'/'))
        return QDir::cleanPath(target.mid(1));
    return QDir::cleanPath(QStringLiteral("xl/") + target);
}

std::vector<WorkbookSheet> workbookSheets(ZipArchive &zip, const QString &path)
{
    QHash<QString, QString> targets;
    {
        const QString part = QStringLiteral("xl/_rels/workbook.xml.rels");
        PartReader r(zip.read(part), path, part);
        while (r.next()) {
            if (r.isStart() && r.name() == u"Relationship")
                targets.insert(r.attribute(u"Id").toString(),
                               partOfTarget(r.attribute(u"Target").toString()));
        }
    }
    std::vector<WorkbookSheet> sheets;
    const QString part = QStringLiteral("xl/workbook.xml");
    PartReader r(zip.read(part), path, part);
    while (r.next()) {
        if (!r.isStart() || r.name() != u"sheet")
            continue;
        if (sheets.size() >= std::size_t(sheetlimits::kMaxSheets))
            refuse(path, sheetmsg::tooManySheets(sheetlimits::kMaxSheets));
        QString target;
        for (const QXmlStreamAttribute &a : r.xml().attributes()) {
            if (a.name() == u"id")
                target = targets.value(a.value().toString());
        }
        sheets.push_back({r.attribute(u"name").toString(), target});
    }
    return sheets;
}

std::vector<QString> sharedStrings(ZipArchive &zip, const QString &path)
{
    const QString part = QStringLiteral("xl/sharedStrings.xml");
    std::vector<QString> strings;
    // A book whose cells hold their own text has no list of shared strings.
    if (!zip.contains(part))
        return strings;
    PartReader r(zip.read(part), path, part);
    // The text of an item is that of its runs; phonetic hints are no part of it.
    while (r.next()) {
        if (!r.isStart())
            continue;
        if (r.name() == u"si") {
            if (qint64(strings.size()) >= sheetlimits::kMaxSharedStrings)
                refuse(path, sheetmsg::tooManyStrings(sheetlimits::kMaxSharedStrings));
            strings.emplace_back();
        } else if (r.name() == u"t" && !strings.empty()) {
            strings.back().append(r.text());
        } else if (r.name() == u"rPh") {
            r.text();
        }
    }
    return strings;
}

// Reads the cells of one sheet's part.
Sheet readCells(ZipArchive &zip, const QString &path, const WorkbookSheet &ws,
                const std::vector<QString> &strings)
{
    SheetBuilder sheet(path, ws.name);
    PartReader r(zip.read(ws.part), path, ws.part);
    qint64 row = -1;
    qint64 column = -1;
    while (r.next()) {
        if (!r.isStart())
            continue;
        if (r.name() == u"row") {
            bool ok = false;
            const qint64 number = r.attribute(u"r").toLongLong(&ok);
            row = ok && number >= 1 ? number - 1 : row + 1;
            column = -1;
        } else if (r.name() == u"c") {
            const auto ref = cellReference(r.attribute(u"r"));
            if (ref) {
                column = ref->first;
                row = ref->second;
            } else {
                ++column;
            }
            const QString type = r.attribute(u"t").toString();
            QString value, inlineText;
            bool hasValue = false;
            const qint64 cellRow = std::max<qint64>(row, 0);
            // The children of the cell: its value, its formula, its inline string.
            while (r.next() && !(r.isEnd() && r.name() == u"c")) {
                if (!r.isStart())
                    continue;
                if (r.name() == u"v") {
                    value = r.text();
                    hasValue = true;
                } else if (r.name() == u"t") {
                    inlineText.append(r.text());
                } else if (r.name() == u"f" || r.name() == u"rPh") {
                    r.text();
                }
            }
            QString text;
            if (type == u"inlineStr") {
                text = inlineText;
            } else if (type == u"s") {
                bool ok = false;
                const qint64 index = value.trimmed().toLongLong(&ok);
                if (!ok || index < 0 || index >= qint64(strings.size()))
                    refuse(path, sheetmsg::badSharedString(value.trimmed().toLongLong()));
                text = strings[std::size_t(index)];
            } else if (type == u"b") {
                text = value.trimmed() == u"1" ? QStringLiteral("1") : QStringLiteral("0");
            } else if (type == u"str" || type == u"e") {
                text = value;
            } else if (hasValue) {
                text = writtenNumberText(value).value_or(value);
            }
            sheet.put(cellRow, std::max<qint64>(column, 0), text);
        } else if (r.name() == u"mergeCell") {
            const QString ref = r.attribute(u"ref").toString();
            const qsizetype colon = ref.indexOf(u':');
            const auto from = cellReference(QStringView(ref).left(colon));
            const auto to = colon > 0 ? cellReference(QStringView(ref).mid(colon + 1)) : from;
            if (from && to)
                sheet.merge(from->second, from->first, to->second, to->first);
        }
    }
    return sheet.take();
}

} // namespace

QStringList xlsxSheetNames(ZipArchive &zip, const QString &path)
{
    QStringList names;
    for (const WorkbookSheet &ws : workbookSheets(zip, path))
        names.append(ws.name);
    return names;
}

Sheet readXlsx(ZipArchive &zip, const QString &path, const QString &sheetName)
{
    const std::vector<WorkbookSheet> sheets = workbookSheets(zip, path);
    if (sheets.empty())
        refuse(path, sheetmsg::noSheets());
    const std::vector<QString> strings = sharedStrings(zip, path);
    if (!sheetName.isEmpty()) {
        QStringList names;
        for (const WorkbookSheet &ws : sheets) {
            if (ws.name == sheetName)
                return readCells(zip, path, ws, strings);
            names.append(ws.name);
        }
        refuseSheetName(path, sheetName, names);
    }
    // The first sheet that holds a cell; all empty: the first.
    for (const WorkbookSheet &ws : sheets) {
        Sheet sheet = readCells(zip, path, ws, strings);
        if (!sheet.rows.empty())
            return sheet;
    }
    return Sheet{sheets.front().name, {}};
}

} // namespace vedolan::sheetreading

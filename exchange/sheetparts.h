#pragma once

// What the readers of .xlsx and .ods share: the parts of a zip archive read within the limits,
// an XML reader that refuses DTDs and deep nesting, and a sheet filled within the limits.

#include "sheetreader.h"

#include <QHash>
#include <QXmlStreamReader>

#include <memory>

namespace vedolan::sheetreading {

// Throws the refusal of the file with the reason.
[[noreturn]] void refuse(const QString &path, const QString &reason);

// A zip archive opened over bytes in memory.
class ZipArchive
{
public:
    ZipArchive(const QByteArray &bytes, const QString &path);
    ~ZipArchive();
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;

    bool contains(const QString &part) const;
    // The unpacked part, refused when it is missing, damaged or past the limits; `optional`: an
    // empty array when the part is missing.
    QByteArray read(const QString &part, bool optional = false);

private:
    struct Handle;
    std::unique_ptr<Handle> m_zip;
    QString m_path;
    qint64 m_unpacked = 0;
};

// Reads the elements of a part, refusing a DTD, nesting past the limit and an XML error.
class PartReader
{
public:
    PartReader(const QByteArray &xml, const QString &path, const QString &part);
    // The next start element, end element or text; false at the end of the part.
    bool next();
    QXmlStreamReader &xml() { return m_xml; }
    bool isStart() const { return m_xml.isStartElement(); }
    bool isEnd() const { return m_xml.isEndElement(); }
    QStringView name() const { return m_xml.name(); }
    QStringView attribute(QStringView qualifiedName) const;
    // The text up to the end of the current element, the text of its children included.
    QString text();

private:
    QXmlStreamReader m_xml;
    QString m_path, m_part;
    int m_depth = 0;
};

// A sheet filled cell by cell within the limits: rows and columns beyond the last non-empty cell
// cost nothing.
class SheetBuilder
{
public:
    SheetBuilder(const QString &path, QString name) : m_path(path)
    {
        m_sheet.name = std::move(name);
    }
    // Puts the text at the cell; an empty text changes nothing.
    void put(qint64 row, qint64 column, const QString &text);
    // A merged area: each of its cells reads the top-left value.
    void merge(qint64 top, qint64 left, qint64 bottom, qint64 right);
    Sheet take();

private:
    QString m_path;
    Sheet m_sheet;
    qint64 m_cells = 0;
    struct Area
    {
        qint64 top, left, bottom, right;
    };
    std::vector<Area> m_merged;
};

Sheet readXlsx(ZipArchive &zip, const QString &path, const QString &sheetName);
Sheet readOds(ZipArchive &zip, const QString &path, const QString &sheetName);
QStringList xlsxSheetNames(ZipArchive &zip, const QString &path);
QStringList odsSheetNames(ZipArchive &zip, const QString &path);

// The refusal of a sheet name that the book does not hold.
[[noreturn]] void refuseSheetName(const QString &path, const QString &wanted,
                                  const QStringList &names);

} // namespace vedolan::sheetreading

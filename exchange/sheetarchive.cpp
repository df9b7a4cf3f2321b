// The zip archive, the XML reader and the sheet builder of the .xlsx and .ods readers.

#include "sheetmessages.h"
#include "sheetparts.h"

#include <zip.h>

#include <array>

namespace vedolan::sheetreading {

// Owns the open archive; discarding closes it without writing anything back.
struct ZipArchive::Handle
{
    zip_t *zip = nullptr;
    ~Handle()
    {
        if (zip)
            zip_discard(zip);
    }
};

ZipArchive::ZipArchive(const QByteArray &bytes, const QString &path)
    : m_zip(std::make_unique<Handle>()), m_path(path)
{
    zip_error_t error;
    zip_error_init(&error);
    // The buffer source refers to the bytes without copying them, so the caller's array has to
    // outlive the archive.
    zip_source_t *source =
        zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    if (source)
        m_zip->zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!m_zip->zip) {
        const QString detail = QString::fromUtf8(zip_error_strerror(&error));
        // When the open fails, the source is still ours and is freed; after a successful open, the
        // archive owns it.
        if (source)
            zip_source_free(source);
        zip_error_fini(&error);
        refuse(m_path, sheetmsg::damagedArchive(detail));
    }
    zip_error_fini(&error);
}

ZipArchive::~ZipArchive() = default;

bool ZipArchive::contains(const QString &part) const
{
    return zip_name_locate(m_zip->zip, part.toUtf8().constData(), 0) >= 0;
}

QByteArray ZipArchive::read(const QString &part, bool optional)
{
    // The part is found by its exact name, with flags 0.
    const zip_int64_t index = zip_name_locate(m_zip->zip, part.toUtf8().constData(), 0);
    if (index < 0) {
        // An optional part that is missing reads as an empty array.
        if (optional)
            return {};
        refuse(m_path, sheetmsg::missingPart(part));
    }
    auto damaged = [this](zip_error_t *error) {
        refuse(m_path, sheetmsg::damagedArchive(QString::fromUtf8(zip_error_strerror(error))));
    };
    // The size the archive states is checked first; the bytes unpacked are counted as well, since
    // a hostile archive may state less than it holds.
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(m_zip->zip, zip_uint64_t(index), 0, &stat) != 0)
        damaged(zip_get_error(m_zip->zip));
    // Each part has its own limit, and m_unpacked carries the total of the parts already read from
    // this archive for the second limit.
    auto checkSize = [&](qint64 size) {
        if (size > sheetlimits::kMaxPartBytes)
            refuse(m_path, sheetmsg::partTooLarge(part, sheetlimits::kMaxPartBytes));
        if (m_unpacked + size > sheetlimits::kMaxUnpackedBytes)
            refuse(m_path, sheetmsg::unpackedTooLarge(sheetlimits::kMaxUnpackedBytes));
    };
    if (stat.valid & ZIP_STAT_SIZE)
        checkSize(qint64(std::min<zip_uint64_t>(stat.size, zip_uint64_t(1) << 62)));
    zip_file_t *file = zip_fopen_index(m_zip->zip, zip_uint64_t(index), 0);
    if (!file)
        damaged(zip_get_error(m_zip->zip));
    QByteArray bytes;
    std::array<char, 64 * 1024> piece;
    zip_int64_t n = 0;
    while ((n = zip_fread(file, piece.data(), piece.size())) > 0) {
        // Each piece is checked before it is appended, so the array never grows past either limit.
        checkSize(bytes.size() + n);
        bytes.append(piece.data(), qsizetype(n));
    }
    // A negative read is an error. Its codes are copied out before zip_fclose, because the file's
    // error goes away with the file.
    if (n < 0) {
        zip_error_t error;
        zip_error_init(&error);
        zip_error_set(&error, zip_error_code_zip(zip_file_get_error(file)),
                      zip_error_code_system(zip_file_get_error(file)));
        zip_fclose(file);
        const QString detail = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        refuse(m_path, sheetmsg::damagedArchive(detail));
    }
    zip_fclose(file);
    // The total grows only by parts read completely.
    m_unpacked += bytes.size();
    return bytes;
}

PartReader::PartReader(const QByteArray &xml, const QString &path, const QString &part)
    : m_xml(xml), m_path(path), m_part(part)
{
}

bool PartReader::next()
{
    while (!m_xml.atEnd()) {
        switch (m_xml.readNext()) {
        // A DTD or an entity reference ends the read with a refusal; the case has no break,
        // because refuse does not come back.
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            refuse(m_path, sheetmsg::dtdRefused(m_part));
        case QXmlStreamReader::StartElement:
            // Depth is counted at each start element, and the limit is checked before the element
            // is handed on.
            if (++m_depth > sheetlimits::kMaxXmlDepth)
                refuse(m_path, sheetmsg::tooDeep(sheetlimits::kMaxXmlDepth));
            return true;
        case QXmlStreamReader::EndElement:
            --m_depth;
            return true;
        case QXmlStreamReader::Characters:
            return true;
        case QXmlStreamReader::Invalid:
            refuse(m_path, sheetmsg::badXml(m_part, m_xml.lineNumber(), m_xml.errorString()));
        default:
            break;
        }
    }
    // Reaching the end with an error, such as a document cut short, is refused as bad XML.
    if (m_xml.hasError())
        refuse(m_path, sheetmsg::badXml(m_part, m_xml.lineNumber(), m_xml.errorString()));
    return false;
}

QStringView PartReader::attribute(QStringView qualifiedName) const
{
    // A const copy shares the reader's list; looping over the temporary would copy it each time.
    const QXmlStreamAttributes attributes = m_xml.attributes();
    for (const QXmlStreamAttribute &a : attributes) {
        if (a.qualifiedName() == qualifiedName)
            return a.value();
    }
    return {};
}

QString PartReader::text()
{
    QString text;
    // The text is collected until an end element drops the depth below the depth at the call.
    // Called just after a start at depth 3, it stops at that element's end, at depth 2.
    const int depth = m_depth;
    while (next()) {
        if (m_xml.isCharacters())
            text.append(m_xml.text());
        else if (isEnd() && m_depth < depth)
            break;
    }
    return text;
}

void SheetBuilder::put(qint64 row, qint64 column, const QString &text)
{
    // Empty text is neither stored nor counted.
    if (text.isEmpty())
        return;
    if (row >= sheetlimits::kMaxRows)
        refuse(m_path, sheetmsg::tooManyRows(sheetlimits::kMaxRows));
    if (column >= sheetlimits::kMaxColumns)
        refuse(m_path, sheetmsg::tooManyColumns(sheetlimits::kMaxColumns));
    // Each put counts as a cell, even one that overwrites a cell put before.
    if (++m_cells > sheetlimits::kMaxCells)
        refuse(m_path, sheetmsg::tooManyCells(sheetlimits::kMaxCells));
    // Rows grow as needed: a put at row 5 into an empty sheet makes rows 0 to 4 empty lists.
    if (qint64(m_sheet.rows.size()) <= row)
        m_sheet.rows.resize(std::size_t(row + 1));
    QStringList &cells = m_sheet.rows[std::size_t(row)];
    if (cells.size() <= column)
        cells.resize(column + 1);
    cells[column] = text;
}

void SheetBuilder::merge(qint64 top, qint64 left, qint64 bottom, qint64 right)
{
    // Inverted areas, and areas starting above or left of the sheet, are dropped.
    if (top > bottom || left > right || top < 0 || left < 0)
        return;
    m_merged.push_back({top, left, bottom, right});
}

Sheet SheetBuilder::take()
{
    for (const Area &a : m_merged) {
        // An area whose top-left cell is empty fills nothing.
        const QString value = m_sheet.cell(a.top, a.left);
        if (value.isEmpty())
            continue;
        // Clipped to the rows the sheet has and the columns the limits allow; every cell filled
        // counts against the limit of cells.
        const qint64 bottom = std::min(a.bottom, qint64(m_sheet.rows.size()) - 1);
        const qint64 right = std::min(a.right, qint64(sheetlimits::kMaxColumns) - 1);
        for (qint64 r = a.top; r <= bottom; ++r) {
            for (qint64 c = a.left; c <= right; ++c) {
                // Only empty cells are filled, so values already in the area stay.
                if (m_sheet.cell(r, c).isEmpty())
                    put(r, c, value);
            }
        }
    }
    // The builder is left without areas and with its sheet moved out, so it is meant to be taken
    // once.
    m_merged.clear();
    return std::move(m_sheet);
}

} // namespace vedolan::sheetreading

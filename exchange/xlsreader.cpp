/*
 * Reads one sheet of a binary .xls book by making two passes over the same bytes. CompoundFile
 * follows the header, the allocation table and the directory to pull out the "Workbook" or "Book"
 * stream. walkRecords scans that stream's records to enforce the sheet, string, row, column and
 * cell limits, and collects each sheet's merged areas and saved formula results. Only then does
 * FreeXlBook copy the bytes to a temporary file and open them with FreeXL, which supplies the
 * sheet names and cell values. read puts the formula results, then FreeXL's cells, then the merged
 * areas into a SheetBuilder, and structural faults found on the way are refused through damaged
 * with the path.
 */
#include "xlsreader.h"

#include "sheetmessages.h"
#include "sheetparts.h"

#include <QDate>
#include <QFile>
#include <QTemporaryFile>
#include <QtEndian>

#include <freexl.h>

#include <cmath>
#include <new>

namespace vedolan::sheetreading {

namespace {

// Allocation-table markers: the end of a chain, and a sector in no chain; the second is only the
// default mini-table start until the header replaces it.
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFreeSector = 0xFFFFFFFF;
// Each directory entry is 128 bytes; the code reads the name at 0, its byte length at 64, the kind
// at 66, the start sector at 116 and the size at 120.
constexpr qsizetype kDirectoryEntry = 128;

enum class DirectoryKind : quint8 { Stream = 2, Root = 5 };

// The record types the walk looks at.
enum class Record : quint16 {
    Bof = 0x0809,
    BoundSheet = 0x0085,
    SharedStrings = 0x00FC,
    Dimensions = 0x0200,
    MergedCells = 0x00E5,
    Formula = 0x0006,
    FormulaText = 0x0207, // the text result of the formula before it
};

// No bounds check here, so callers must keep at + 2 within b; sector pads with zeros so that reads
// inside a sector stay in range.
quint16 u16(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}
quint32 u32(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

// Marked [[noreturn]], so callers such as chain and sector rely on it leaving and never continue
// past a damaged structure.
[[noreturn]] void damaged(const QString &path, const QString &detail)
{
    refuse(path, sheetmsg::damagedXls(detail));
}

// The streams of a compound file, every chain followed within the file and without loops.
class CompoundFile
{
public:
    // Holds only a reference to bytes, which must outlive the object; openBook keeps both in one
    // scope.
    CompoundFile(const QByteArray &bytes, const QString &path) : m_bytes(bytes), m_path(path)
    {
        constexpr qsizetype kHeader = 512;
        if (bytes.size() < kHeader || !isCompoundFile(bytes))
            damaged(path, QStringLiteral("нет заголовка составного файла"));
        const quint16 shift = u16(bytes, 30);
        const quint16 miniShift = u16(bytes, 32);
        // A shift of 9 or 12 gives 512- or 4096-byte sectors; the mini shift must give the 64-byte
        // mini sectors that chainIn assumes.
        if ((shift != 9 && shift != 12) || miniShift != 6)
            damaged(path, QStringLiteral("неверный размер сектора"));
        m_sector = qsizetype(1) << shift;
        // Sector i starts at (i + 1) * m_sector, the header taking slot zero, and a trailing
        // partial sector counts: 5700 bytes with 512-byte sectors give (5700 - 1) / 512 = 11.
        m_sectors = (bytes.size() - m_sector + m_sector - 1) / m_sector;
        // The sectors of the allocation table: 109 named in the header, then a chain of lists.
        std::vector<quint32> fatSectors;
        const quint32 fatCount = u32(bytes, 44);
        // Checked before any table is read, which also bounds how many sectors fatSectors and
        // m_fat can grow to.
        if (fatCount > quint32(m_sectors))
            damaged(path, QStringLiteral("таблица размещения больше файла"));
        for (int i = 0; i < 109 && fatSectors.size() < fatCount; ++i)
            fatSectors.push_back(u32(bytes, 76 + 4 * i));
        quint32 list = u32(bytes, 68);
        // Each list sector holds m_sector / 4 - 1 table sector numbers, with the next list sector
        // in its last four bytes; more steps than the file has sectors means the list loops.
        for (qsizetype steps = 0; fatSectors.size() < fatCount; ++steps) {
            if (steps > m_sectors)
                damaged(path, QStringLiteral("цепочка таблицы размещения зациклена"));
            const QByteArray s = sector(list);
            for (qsizetype i = 0; i + 1 < m_sector / 4 && fatSectors.size() < fatCount; ++i)
                fatSectors.push_back(u32(s, 4 * i));
            list = u32(s, m_sector - 4);
        }
        // m_fat[i] becomes the sector after i in its chain, and chain walks exactly this vector.
        for (const quint32 s : fatSectors) {
            const QByteArray entries = sector(s);
            for (qsizetype i = 0; i < m_sector / 4; ++i)
                m_fat.push_back(u32(entries, 4 * i));
        }
        m_miniCutoff = u32(bytes, 56);
        m_miniFatStart = u32(bytes, 60);
        // The directory's size is not stored, so its whole chain is read.
        m_directory = chain(u32(bytes, 48));
    }

    // The stream of the first directory entry with one of the names; empty when there is none.
    std::optional<QByteArray> stream(const QStringList &names) const
    {
        // The root entry comes first; its start sector at 116 is also where the mini stream
        // begins, read below for short streams.
        if (m_directory.size() < kDirectoryEntry ||
            quint8(m_directory[66]) != quint8(DirectoryKind::Root))
            damaged(m_path, QStringLiteral("нет корневого каталога"));
        for (qsizetype at = 0; at + kDirectoryEntry <= m_directory.size(); at += kDirectoryEntry) {
            if (quint8(m_directory[at + 66]) != quint8(DirectoryKind::Stream))
                continue;
            // The stored length counts the terminating zero in bytes, so "Workbook" stored as 18
            // bytes gives 18 / 2 - 1 = 8 characters; the cap of 64 keeps the read inside the
            // entry.
            const qsizetype nameBytes = std::min<qsizetype>(u16(m_directory, at + 64), 64);
            const QString name =
                QString::fromUtf16(reinterpret_cast<const char16_t *>(m_directory.constData() + at),
                                   std::max<qsizetype>(nameBytes / 2 - 1, 0));
            if (!names.contains(name, Qt::CaseInsensitive))
                continue;
            const quint32 start = u32(m_directory, at + 116);
            const quint32 size = u32(m_directory, at + 120);
            // With a cutoff of 4096, a 3000-byte stream is not in regular sectors but in 64-byte
            // mini sectors, reached through the mini table.
            if (size >= m_miniCutoff)
                return chain(start, size);
            // A short stream lives in the mini stream, held by the root entry.
            const QByteArray mini = chain(u32(m_directory, 116));
            const QByteArray miniFatBytes = chain(m_miniFatStart);
            std::vector<quint32> miniFat;
            for (qsizetype i = 0; i + 4 <= miniFatBytes.size(); i += 4)
                miniFat.push_back(u32(miniFatBytes, i));
            return chainIn(mini, start, miniFat, size);
        }
        return std::nullopt;
    }

private:
    // A short last sector is padded with zeros to full length so that every u32 read within it
    // stays in bounds.
    QByteArray sector(quint32 index) const
    {
        if (qsizetype(index) >= m_sectors)
            damaged(m_path, QStringLiteral("ссылка на сектор %1 за концом файла").arg(index));
        return m_bytes.mid((qsizetype(index) + 1) * m_sector, m_sector)
            .leftJustified(m_sector, '\0');
    }

    // The sectors of a chain one after another, cut to `size` when it is given. A chain longer
    // than the file has sectors runs in a loop.
    QByteArray chain(quint32 start, std::optional<quint32> size = std::nullopt) const
    {
        QByteArray data;
        qsizetype steps = 0;
        // A start of kEndOfChain gives empty data; an index past m_fat is refused before it is
        // used, and more steps than sectors means a cycle.
        for (quint32 at = start; at != kEndOfChain; at = m_fat[at]) {
            if (at >= m_fat.size() || ++steps > m_sectors)
                damaged(m_path, QStringLiteral("цепочка секторов повреждена"));
            data += sector(at);
            // Stops once size is reached, so the rest of an overlong chain is neither read nor
            // checked.
            if (size && data.size() >= qsizetype(*size))
                break;
        }
        if (size)
            data.truncate(*size);
        return data;
    }

    // The same over the small sectors of the mini stream.
    QByteArray chainIn(const QByteArray &mini, quint32 start, const std::vector<quint32> &fat,
                       quint32 size) const
    {
        constexpr qsizetype kMiniSector = 64;
        QByteArray data;
        qsizetype steps = 0;
        // Each mini sector must lie wholly inside the mini stream, and the step limit of
        // mini.size() / 64 catches cycles.
        for (quint32 at = start; at != kEndOfChain && data.size() < qsizetype(size); at = fat[at]) {
            if (at >= fat.size() || ++steps > mini.size() / kMiniSector ||
                (qsizetype(at) + 1) * kMiniSector > mini.size())
                damaged(m_path, QStringLiteral("цепочка малых секторов повреждена"));
            data += mini.mid(qsizetype(at) * kMiniSector, kMiniSector);
        }
        // Unlike chain, which only truncates, a mini chain that ends before size is refused.
        if (data.size() < qsizetype(size))
            damaged(m_path, QStringLiteral("поток короче заявленного"));
        data.truncate(size);
        return data;
    }

    // A reference to the caller's bytes, with no copy of them.
    const QByteArray &m_bytes;
    QString m_path;
    qsizetype m_sector = 512;
    qsizetype m_sectors = 0;
    std::vector<quint32> m_fat;
    // Defaults only; the constructor always overwrites both from the header.
    quint32 m_miniCutoff = 4096;
    quint32 m_miniFatStart = kFreeSector;
    QByteArray m_directory;
};

struct Area
{
    // Zero-based, with bottom and right inclusive as the record gives them.
    qint64 top, left, bottom, right;
};

// The result a formula had when the book was saved (FreeXL gives formula cells as empty).
struct FormulaCell
{
    qint64 row, column;
    QString text;
};

// What the walk over the records found for one sheet.
struct SheetExtras
{
    std::vector<Area> merged;
    std::vector<FormulaCell> formulas;
};

// The extras of each sheet, in the book's order.
struct BookLayout
{
    std::vector<SheetExtras> sheets;
};

// Walks the records of the workbook stream, refusing a book whose sheets, shared strings or
// declared cells exceed the limits: FreeXL makes room for every cell a sheet declares.
BookLayout walkRecords(const QByteArray &stream, const QString &path)
{
    BookLayout layout;
    // Stream offsets of each sheet's Bof, in BoundSheet order, which is also the order of
    // layout.sheets.
    std::vector<quint32> sheetStarts;
    qint64 declaredCells = 0;
    // -1 in the workbook globals or under a Bof that no BoundSheet names; records there attach to
    // no sheet.
    int current = -1;
    bool pendingText = false; // a formula's text result follows in the next record
    // Each record is a 4-byte header (type, body length) followed by its body; a body running past
    // the stream ends the walk quietly.
    for (qsizetype at = 0; at + 4 <= stream.size();) {
        const quint16 type = u16(stream, at);
        const qsizetype length = u16(stream, at + 2);
        const qsizetype body = at + 4;
        if (body + length > stream.size())
            break;
        switch (Record(type)) {
        case Record::Bof: {
            pendingText = false; // a text result belongs to a formula of the same sheet
            // Only a Bof at an offset that some earlier BoundSheet named makes that sheet current.
            const auto found = std::find(sheetStarts.begin(), sheetStarts.end(), quint32(at));
            current = found == sheetStarts.end() ? -1 : int(found - sheetStarts.begin());
            break;
        }
        case Record::BoundSheet:
            if (length >= 4)
                sheetStarts.push_back(u32(stream, body + 0));
            if (qsizetype(sheetStarts.size()) > sheetlimits::kMaxSheets)
                refuse(path, sheetmsg::tooManySheets(sheetlimits::kMaxSheets));
            // Keeps one extras entry per sheet named so far, so the current index is always in
            // range.
            layout.sheets.resize(sheetStarts.size());
            break;
        case Record::SharedStrings:
            if (length >= 8 && u32(stream, body + 4) > sheetlimits::kMaxSharedStrings)
                refuse(path, sheetmsg::tooManyStrings(sheetlimits::kMaxSharedStrings));
            break;
        case Record::Dimensions: {
            // The rows and columns past the last used ones: 4-byte rows since BIFF8.
            const bool wide = length >= 14;
            if (length < 10)
                break;
            const qint64 rows = wide ? u32(stream, body + 4) : u16(stream, body + 2);
            const qint64 columns = wide ? u16(stream, body + 10) : u16(stream, body + 6);
            if (rows > sheetlimits::kMaxRows)
                refuse(path, sheetmsg::tooManyRows(sheetlimits::kMaxRows));
            if (columns > sheetlimits::kMaxColumns)
                refuse(path, sheetmsg::tooManyColumns(sheetlimits::kMaxColumns));
            // Summed over every Dimensions record, so three sheets declaring 1000 x 20 count 60000
            // cells against kMaxCells.
            declaredCells += rows * columns;
            if (declaredCells > sheetlimits::kMaxCells)
                refuse(path, sheetmsg::tooManyCells(sheetlimits::kMaxCells));
            break;
        }
        case Record::MergedCells:
            if (current >= 0 && length >= 2) {
                const qsizetype count =
                    std::min<qsizetype>(u16(stream, body + 0), (length - 2) / 8);
                for (qsizetype i = 0; i < count; ++i) {
                    const qsizetype a = 2 + 8 * i;
                    // Each entry stores first row, last row, first column, last column; they are
                    // reordered here into top, left, bottom, right.
                    layout.sheets[std::size_t(current)].merged.push_back(
                        {u16(stream, body + a), u16(stream, body + a + 4),
                         u16(stream, body + a + 2), u16(stream, body + a + 6)});
                }
            }
            break;
        case Record::Formula: {
            pendingText = false;
            if (current < 0 || length < 14)
                break;
            std::vector<FormulaCell> &formulas = layout.sheets[std::size_t(current)].formulas;
            const qint64 row = u16(stream, body), column = u16(stream, body + 2);
            // A number, or a marker 0xFFFF in the last two bytes with the kind of the result.
            if (u16(stream, body + 12) != 0xFFFF) {
                formulas.push_back(
                    {row, column,
                     numberText(qFromLittleEndian<double>(stream.constData() + body + 6))});
            } else if (quint8(stream[body + 6]) == 0) {
                formulas.push_back({row, column, {}});
                pendingText = true;
            } else if (quint8(stream[body + 6]) == 1) {
                formulas.push_back(
                    {row, column, QString::number(quint8(stream[body + 8]) ? 1 : 0)});
            }
            break;
        }
        case Record::FormulaText:
            if (pendingText && current >= 0 && length >= 3) {
                const qsizetype count = u16(stream, body);
                const bool wide = quint8(stream[body + 2]) & 1;
                // Characters are clamped to the body: a wide body of 13 bytes gives (13 - 3) / 2 =
                // 5 characters, whatever count says.
                const qsizetype available = (length - 3) / (wide ? 2 : 1);
                const qsizetype n = std::min(count, available);
                const char *chars = stream.constData() + body + 3;
                layout.sheets[std::size_t(current)].formulas.back().text =
                    wide ? QString::fromUtf16(reinterpret_cast<const char16_t *>(chars), n)
                         : QString::fromLatin1(chars, n);
            }
            // Cleared in every case, so a later FormulaText can never overwrite the same formula.
            pendingText = false;
            break;
        }
        at = body + length;
    }
    return layout;
}

// An open FreeXL handle over a private copy of the bytes, closed however the reading ends.
class FreeXlBook
{
public:
    // FreeXL opens by file name, so the bytes are written to a temporary file first; a failed copy
    // is refused with the file's error text.
    FreeXlBook(const QByteArray &bytes, const QString &path) : m_path(path)
    {
        if (!m_copy.open() || m_copy.write(bytes) != bytes.size() || !m_copy.flush())
            refuse(path, m_copy.errorString());
        check(freexl_open(QFile::encodeName(m_copy.fileName()).constData(), &m_handle));
        unsigned int password = 0;
        check(freexl_get_info(m_handle, FREEXL_BIFF_PASSWORD, &password));
        if (password == FREEXL_BIFF_OBFUSCATED)
            refuse(path, sheetmsg::protectedXls());
        unsigned int mode = 0;
        check(freexl_get_info(m_handle, FREEXL_BIFF_DATEMODE, &mode));
        // The epoch follows the book's date mode, so dayNumber's results match the day numbers the
        // book itself stores.
        m_epoch = mode == FREEXL_BIFF_DATEMODE_1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    }
    ~FreeXlBook()
    {
        // The handle is closed in the destructor body, before the member m_copy and its temporary
        // file are destroyed.
        if (m_handle)
            freexl_close(m_handle);
    }
    FreeXlBook(const FreeXlBook &) = delete;
    FreeXlBook &operator=(const FreeXlBook &) = delete;

    QStringList names()
    {
        unsigned int count = 0;
        check(freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &count));
        QStringList list;
        for (unsigned int i = 0; i < count; ++i) {
            const char *name = nullptr;
            check(freexl_get_worksheet_name(m_handle, quint16(i), &name));
            list.append(QString::fromUtf8(name));
        }
        return list;
    }

    Sheet read(int index, const QString &name, const SheetExtras &extras)
    {
        check(freexl_select_active_worksheet(m_handle, quint16(index)));
        unsigned int rows = 0;
        unsigned short columns = 0;
        check(freexl_worksheet_dimensions(m_handle, &rows, &columns));
        SheetBuilder sheet(m_path, name);
        // Saved formula results go in first, then every position of FreeXL's rows x columns grid
        // (empty ones as empty text), then the merged areas.
        for (const FormulaCell &f : extras.formulas)
            sheet.put(f.row, f.column, f.text);
        for (unsigned int r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue value;
                check(freexl_get_cell_value(m_handle, r, c, &value));
                sheet.put(r, c, text(value));
            }
        }
        for (const Area &a : extras.merged)
            sheet.merge(a.top, a.left, a.bottom, a.right);
        return sheet.take();
    }

private:
    void check(int code) const
    {
        // Out of memory becomes std::bad_alloc; any other code except FREEXL_OK is refused as
        // damage, with the number as detail.
        if (code == FREEXL_INSUFFICIENT_MEMORY)
            throw std::bad_alloc();
        if (code != FREEXL_OK)
            damaged(m_path, QString::number(code));
    }

    // A cell as the other readers give it; a date as its day number from the book's epoch.
    QString text(const FreeXL_CellValue &value) const
    {
        switch (value.type) {
        case FREEXL_CELL_INT:
            return QString::number(value.value.int_value);
        case FREEXL_CELL_DOUBLE:
            return numberText(value.value.double_value);
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
            return QString::fromUtf8(value.value.text_value);
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
            return dayNumber(QString::fromUtf8(value.value.text_value));
        default:
            return {};
        }
    }

    // Each space-separated part adds days: a date part adds its whole days from m_epoch, and a
    // time part adds its fraction, so "12:00:00" adds 43200000 / 86400000 = 0.5. If any part fails
    // to parse, FreeXL's text comes back unchanged.
    QString dayNumber(const QString &text) const
    {
        const QStringList parts = text.split(u' ');
        double days = 0;
        for (const QString &part : parts) {
            if (part.contains(u'-')) {
                const QDate date = QDate::fromString(part, Qt::ISODate);
                if (!date.isValid())
                    return text;
                days += double(m_epoch.daysTo(date));
            } else {
                const QTime time = QTime::fromString(part, Qt::ISODate);
                if (!time.isValid())
                    return text;
                days += time.msecsSinceStartOfDay() / 86'400'000.0;
            }
        }
        return numberText(days);
    }

    QString m_path;
    QTemporaryFile m_copy;
    const void *m_handle = nullptr;
    QDate m_epoch;
};

struct OpenedBook
{
    BookLayout layout;
    std::unique_ptr<FreeXlBook> book;
};

OpenedBook openBook(const QByteArray &bytes, const QString &path)
{
    // Both names are matched case-insensitively, and the first stream entry to match is the one
    // used.
    const CompoundFile file(bytes, path);
    const std::optional<QByteArray> stream =
        file.stream({QStringLiteral("Workbook"), QStringLiteral("Book")});
    if (!stream)
        damaged(path, QStringLiteral("нет потока книги"));
    // Braced initialisers run in order, so walkRecords can refuse an oversized book before FreeXL
    // ever opens it.
    OpenedBook opened{walkRecords(*stream, path), std::make_unique<FreeXlBook>(bytes, path)};
    return opened;
}

} // namespace

bool isCompoundFile(const QByteArray &bytes)
{
    return bytes.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
}

QStringList xlsSheetNames(const QByteArray &bytes, const QString &path)
{
    // Even for just the names, the whole book is opened: the compound file is parsed, the records
    // walked and FreeXL opened.
    return openBook(bytes, path).book->names();
}

Sheet readXls(const QByteArray &bytes, const QString &path, const QString &sheetName)
{
    OpenedBook opened = openBook(bytes, path);
    const QStringList names = opened.book->names();
    if (names.isEmpty())
        refuse(path, sheetmsg::noSheets());
    // FreeXL may list more sheets than the walk found; those beyond it get empty extras.
    auto extrasOf = [&opened](qsizetype i) {
        return std::size_t(i) < opened.layout.sheets.size() ? opened.layout.sheets[std::size_t(i)]
                                                            : SheetExtras();
    };
    if (!sheetName.isEmpty()) {
        // The name must match exactly, case included.
        const qsizetype index = names.indexOf(sheetName);
        if (index < 0)
            refuseSheetName(path, sheetName, names);
        return opened.book->read(int(index), sheetName, extrasOf(index));
    }
    // The first sheet that holds a cell; all empty: the first.
    for (qsizetype i = 0; i < names.size(); ++i) {
        Sheet sheet = opened.book->read(int(i), names[i], extrasOf(i));
        if (!sheet.rows.empty())
            return sheet;
    }
    return Sheet{names.front(), {}};
}

} // namespace vedolan::sheetreading

// Reading the table files of earlier versions through pxlib. The library hands out the raw
// bytes of each record; the fields are taken from them one by one, so that a memo or BLOB field
// (whose .MB file may be missing) never makes a record unreadable.
#include "paradoxtable.h"

#include "settings/codepage.h"
#include "settings/fileio.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

// The library's header declares C functions without saying so.
extern "C" {
#include <paradox.h>
}

namespace vedolan {

namespace {

// The day number pxlib's calendar functions count from (that of 1 January of year 1 minus one).
constexpr long kParadoxDateBase = 1721425;

// What the library said last; its messages are English.
struct LibraryMessages
{
    QString last;
};

void keepMessage(pxdoc_t *, int, const char *text, void *data)
{
    if (data && text)
        static_cast<LibraryMessages *>(data)->last = QString::fromLocal8Bit(text).trimmed();
}

// The library prints some diagnostics straight to stderr (that the records counted in the blocks
// are not those of the header, for one) rather than through its error handler; they are English
// and say nothing the import does not say itself. While a table is read, stderr is a stream to
// nowhere.
class QuietStderr
{
public:
    QuietStderr() : m_lock(mutex()), m_saved(stderr), m_nowhere(std::fopen("/dev/null", "w"))
    {
        if (m_nowhere)
            stderr = m_nowhere;
    }
    ~QuietStderr()
    {
        if (m_nowhere) {
            stderr = m_saved;
            std::fclose(m_nowhere);
        }
    }
    QuietStderr(const QuietStderr &) = delete;
    QuietStderr &operator=(const QuietStderr &) = delete;

private:
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    std::lock_guard<std::mutex> m_lock;
    FILE *m_saved;
    FILE *m_nowhere;
};

// A record's key as one text: the values of the first key columns, bytes in hex, empty apart.
QString keyText(const ParadoxRow &row, int keyColumns)
{
    QString key;
    for (int i = 0; i < keyColumns; ++i) {
        const QVariant &v = row.values[std::size_t(i)];
        key += v.isNull()                            ? QStringLiteral("\x01")
               : v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray().toHex())
                                                     : v.toString();
        key += QChar(0x1f);
    }
    return key;
}

struct DocDeleter
{
    void operator()(pxdoc_t *px) const
    {
        PX_close(px);
        PX_delete(px);
    }
};

void bootOnce()
{
    static const bool booted = [] {
        PX_boot();
        return true;
    }();
    Q_UNUSED(booted);
}

// The declared type of a field the tables use; empty for fields that are left out.
QString declaredType(const pxfield_t &f)
{
    switch (f.px_ftype) {
    case pxfAlpha:
        return QStringLiteral("CHAR(%1)").arg(f.px_flen);
    case pxfShort:
        return QStringLiteral("SMALLINT");
    case pxfLong:
    case pxfAutoInc:
        return QStringLiteral("INTEGER");
    case pxfLogical:
        return QStringLiteral("BOOLEAN");
    case pxfNumber:
    case pxfCurrency:
    case pxfBCD:
        return QStringLiteral("REAL");
    case pxfDate:
        return QStringLiteral("TEXT");
    default:
        return {};
    }
}

// A string the library allocated, freed with it.
struct LibraryString
{
    char *text = nullptr;
    ~LibraryString() { std::free(text); }
};

QVariant fieldValue(pxdoc_t *px, const pxfield_t &f, char *data)
{
    switch (f.px_ftype) {
    case pxfAlpha: {
        LibraryString s;
        if (PX_get_data_alpha(px, data, f.px_flen, &s.text) <= 0 || !s.text)
            return {};
        return QByteArray(s.text);
    }
    case pxfShort: {
        short value = 0;
        return PX_get_data_short(px, data, f.px_flen, &value) > 0 ? QVariant(int(value))
                                                                  : QVariant();
    }
    case pxfLong:
    case pxfAutoInc: {
        long value = 0;
        return PX_get_data_long(px, data, f.px_flen, &value) > 0 ? QVariant(qint64(value))
                                                                 : QVariant();
    }
    case pxfLogical: {
        char value = 0;
        return PX_get_data_byte(px, data, f.px_flen, &value) > 0 ? QVariant(value != 0)
                                                                 : QVariant();
    }
    case pxfNumber:
    case pxfCurrency: {
        double value = 0;
        return PX_get_data_double(px, data, f.px_flen, &value) > 0 ? QVariant(value) : QVariant();
    }
    case pxfBCD: {
        LibraryString s;
        if (PX_get_data_bcd(px, reinterpret_cast<unsigned char *>(data), f.px_fdc, &s.text) <= 0 ||
            !s.text)
            return {};
        bool ok = false;
        const double value = QByteArray(s.text).toDouble(&ok);
        return ok ? QVariant(value) : QVariant();
    }
    case pxfDate: {
        long days = 0;
        if (PX_get_data_long(px, data, f.px_flen, &days) <= 0)
            return {};
        int year = 0;
        int month = 0;
        int day = 0;
        PX_SdnToGregorian(days + kParadoxDateBase, &year, &month, &day);
        const QDate date(year, month, day);
        return date.isValid() ? QVariant(date.toString(QStringLiteral("yyyy-MM-dd"))) : QVariant();
    }
    default:
        return {};
    }
}

} // namespace

const ParadoxColumn *ParadoxTable::column(const QString &name) const
{
    for (const ParadoxColumn &c : columns) {
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    }
    return nullptr;
}

DbResult<ParadoxTable> readParadoxTable(const QString &path)
{
    bootOnce();
    const QuietStderr quiet;
    const qint64 fileSize = QFileInfo(path).size();
    LibraryMessages messages;
    std::unique_ptr<pxdoc_t, DocDeleter> px(
        PX_new3(keepMessage, nullptr, nullptr, nullptr, &messages));
    if (!px)
        return DbError{DbFault::Failed, path, systemErrorText(ENOMEM), {}};
    if (PX_open_file(px.get(), QFile::encodeName(path).constData()) < 0) {
        // The document owns no file then; closing it is still safe.
        return DbError{DbFault::NotADatabase, path,
                       QStringLiteral("Файл не читается как таблица базы данных предыдущей версии"),
                       messages.last};
    }
    const pxhead_t *head = px->px_head;
    ParadoxTable table;
    table.path = path;
    table.codePage = head->px_doscodepage;
    const CodePage filePage = table.codePage == 866 ? CodePage::Cp866 : CodePage::Cp1251;

    std::vector<int> offsets;
    int offset = 0;
    for (int i = 0; i < head->px_numfields; ++i) {
        const pxfield_t &f = head->px_fields[i];
        offsets.push_back(offset);
        offset += f.px_flen;
        const QString type = declaredType(f);
        if (type.isEmpty())
            continue;
        table.columns.push_back(
            {decode(QByteArray(f.px_fname), filePage), type, f.px_ftype == pxfAutoInc, i});
        if (i < head->px_primarykeyfields)
            table.keyColumns = int(table.columns.size());
    }
    if (offset > head->px_recordsize)
        return DbError{DbFault::Damaged,
                       path,
                       QStringLiteral("Поля таблицы длиннее ее записи: файл поврежден"),
                       {}};

    QByteArray record(head->px_recordsize, '\0');
    QHash<QString, int> keys; // the record of each key seen
    for (int r = 0; r < head->px_numrecords; ++r) {
        // A record that the library finds in a block the file does not have (a broken link
        // between blocks), beyond the records of its block or beyond the end of a cut file is no
        // record of the table either.
        int deleted = 0;
        pxdatablockinfo_t block{};
        if (!PX_get_record2(px.get(), r, record.data(), &deleted, &block) || deleted ||
            block.number < 1 || unsigned(block.number) > head->px_fileblocks ||
            block.recno >= block.numrecords || block.recordpos + head->px_recordsize > fileSize) {
            table.damaged.push_back(r + 1);
            continue;
        }
        ParadoxRow row{r + 1, {}};
        row.values.reserve(table.columns.size());
        for (const ParadoxColumn &c : table.columns)
            row.values.push_back(fieldValue(px.get(), head->px_fields[c.field],
                                            record.data() + offsets[std::size_t(c.field)]));
        if (table.keyColumns > 0) {
            const QString key = keyText(row, table.keyColumns);
            if (const auto seen = keys.constFind(key); seen != keys.cend()) {
                table.repeats.push_back({r + 1, seen.value()});
                continue;
            }
            keys.insert(key, r + 1);
        }
        table.rows.push_back(std::move(row));
    }
    return table;
}

} // namespace vedolan

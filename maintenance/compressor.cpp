#include "compressor.h"

#include "maintenancemessages.h"

#include "settings/fileio.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <zlib.h>

#include <array>
#include <cerrno>

#include <sys/statvfs.h>

namespace vedolan {

namespace {

// The work buffer of both directions.
constexpr qint64 kBlock = 4096;

enum class Direction { Compress, Decompress };

DbError fileFailure(const QFile &file, const QString &cause)
{
    return {DbFault::Failed, file.fileName(), cause, file.errorString()};
}

DbError fileFailure(const QSaveFile &file, const QString &cause)
{
    return {DbFault::Failed, file.fileName(), cause, file.errorString()};
}

DbError damagedArchive(const QString &source, const QString &said)
{
    return {DbFault::Damaged, source, QStringLiteral("Архивный файл поврежден"), said};
}

// The free space of the file system that holds the folder, for an ordinary user.
qint64 freeSpaceOf(const QString &folder)
{
    struct statvfs fs
    {
    };
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0)
        return -1;
    return qint64(fs.f_bavail) * qint64(fs.f_frsize);
}

// What an unpacked stream may still grow to: the recorded size and the room on the target's file
// system, the latter looked up again every few megabytes (other writers take room too).
class UnpackBudget
{
public:
    UnpackBudget(const UnpackLimits &limits, const QString &source, const QString &target)
        : m_limits(limits), m_source(source), m_folder(QFileInfo(target).absolutePath())
    {
        m_room = limits.freeSpace >= 0 ? limits.freeSpace : freeSpaceOf(m_folder);
    }

    // Counts the bytes about to be written; the refusal when they pass a limit.
    DbResult<> take(qint64 bytes)
    {
        m_unpacked += bytes;
        if (m_limits.recordedSize >= 0 && m_unpacked > m_limits.recordedSize)
            return DbError{DbFault::Damaged,
                           m_source,
                           msg::unpackedPastRecordedSize(m_limits.recordedSize),
                           {}};
        if (m_limits.freeSpace < 0 && m_unpacked - m_lookedAt >= kLookAgain) {
            const qint64 free = freeSpaceOf(m_folder);
            m_room = free < 0 ? -1 : m_unpacked + free;
            m_lookedAt = m_unpacked;
        }
        if (m_room >= 0 && m_unpacked > m_room)
            return DbError{DbFault::DiskFull, m_source, msg::unpackNoRoom(), {}};
        return {};
    }
    // The whole stream was read: it must be exactly as long as recorded.
    DbResult<> finish() const
    {
        if (m_limits.recordedSize >= 0 && m_unpacked != m_limits.recordedSize)
            return DbError{DbFault::Damaged,
                           m_source,
                           msg::unpackedPastRecordedSize(m_limits.recordedSize),
                           {}};
        return {};
    }

private:
    static constexpr qint64 kLookAgain = 8 << 20;
    UnpackLimits m_limits;
    QString m_source;
    QString m_folder;
    qint64 m_room = -1;
    qint64 m_unpacked = 0;
    qint64 m_lookedAt = 0;
};

// Passes every byte of the source through a compression or decompression stream into the target.
DbResult<> pump(const QString &source, const QString &target, Direction direction,
                const UnpackLimits &limits = {})
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fileFailure(in, QStringLiteral("Не удалось открыть файл"));
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return fileFailure(out, QStringLiteral("Не удалось создать файл"));

    const bool packing = direction == Direction::Compress;
    UnpackBudget budget(limits, source, target);
    z_stream zs{};
    // Level 1, window bits 15, memory level 8: the header 0x78 0x01.
    if ((packing ? deflateInit2(&zs, 1, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY)
                 : inflateInit2(&zs, 15)) != Z_OK)
        return DbError{DbFault::Failed, target, systemErrorText(ENOMEM), {}};
    std::array<char, kBlock> input{};
    std::array<char, kBlock> output{};
    DbResult<> done;
    bool ended = false;
    while (done && !ended) {
        const qint64 read = in.read(input.data(), kBlock);
        if (read < 0) {
            done = fileFailure(in, QStringLiteral("Не удалось прочитать файл"));
            break;
        }
        if (!packing && read == 0) {
            done = damagedArchive(source, QStringLiteral("поток сжатых данных оборван"));
            break;
        }
        const bool last = in.atEnd();
        zs.next_in = reinterpret_cast<Bytef *>(input.data());
        zs.avail_in = uInt(read);
        do {
            zs.next_out = reinterpret_cast<Bytef *>(output.data());
            zs.avail_out = uInt(kBlock);
            const int status =
                packing ? deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH) : inflate(&zs, Z_NO_FLUSH);
            // Z_BUF_ERROR only says that no progress was possible with this input.
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
                done = damagedArchive(source, QString::fromLatin1(zs.msg ? zs.msg : "zlib"));
                break;
            }
            ended = status == Z_STREAM_END;
            const qint64 have = kBlock - zs.avail_out;
            if (!packing) {
                if (done = budget.take(have); !done)
                    break;
            }
            if (out.write(output.data(), have) != have)
                done = fileFailure(out, QStringLiteral("Не удалось записать файл"));
        } while (done && zs.avail_out == 0 && !ended);
        // Nothing may follow the stream: the archive file is exactly one stream.
        if (!packing && done && ended && (zs.avail_in > 0 || !last))
            done = damagedArchive(source,
                                  QStringLiteral("после потока сжатых данных есть лишние байты"));
    }
    if (packing)
        deflateEnd(&zs);
    else
        inflateEnd(&zs);
    if (!packing && done)
        done = budget.finish();
    if (!done) {
        out.cancelWriting();
        return done;
    }
    if (!out.commit())
        return fileFailure(out, QStringLiteral("Не удалось записать файл"));
    return {};
}

} // namespace

DbResult<> CompressFile(const QString &source, const QString &target)
{
    return pump(source, target, Direction::Compress);
}

DbResult<> DecompressFile(const QString &source, const QString &target, const UnpackLimits &limits)
{
    return pump(source, target, Direction::Decompress, limits);
}

} // namespace vedolan

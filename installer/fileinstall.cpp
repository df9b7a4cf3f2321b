/*
 * Installs distribution files over existing ones and packs files into zlib streams. Both install
 * functions create a TemporaryFile beside the target and feed source bytes into it through
 * transfer, either as read or after inflating. commit then sets the mode, flushes to disk and
 * renames over the target. Failures are gathered as FileFailure bits, which failureText turns into
 * message lines. compressFile goes the other way and writes through QSaveFile.
 */
#include "fileinstall.h"

#include "messages.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace ordamex {

namespace {

// Size of each read from the source and of each inflate or deflate output buffer.
constexpr qint64 kChunk = 256 * 1024;

// Maps an errno value to one FileFailure bit; any error not listed counts as FileTemporary.
unsigned failureOf(int error)
{
    switch (error) {
    case ETXTBSY:
    case EBUSY:
        return FileInUse;
    case ENOSPC:
    case EDQUOT:
        return FileDiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
        return FileAccess;
    case ENOMEM:
        return FileMemory;
    default:
        return FileTemporary;
    }
}

// Tests for ELF magic or a shebang at the start of the first written chunk.
bool isProgram(const char *data, qint64 size)
{
    return (size >= 4 && memcmp(data,
                                "\x7f"
                                "ELF",
                                4) == 0) ||
           (size >= 2 && memcmp(data, "#!", 2) == 0);
}

// The file being written under its temporary name.
class TemporaryFile
{
public:
    // The temporary name .name.XXXXXX sits in the target's own folder, so the final rename stays
    // on one file system. mkstemp fills in the X's and opens the file.
    explicit TemporaryFile(const QString &target) : m_target(QFile::encodeName(target))
    {
        const QFileInfo info(target);
        m_path = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                                   QStringLiteral(".XXXXXX"));
        m_fd = mkstemp(m_path.data());
        m_created = m_fd >= 0;
        if (!m_created)
            m_failure = failureOf(errno);
    }
    // Anything that was not committed is unlinked, so a failed install leaves no temporary file
    // behind.
    ~TemporaryFile()
    {
        if (m_fd >= 0)
            close(m_fd);
        if (m_created && !m_committed)
            unlink(m_path.constData());
    }
    unsigned failure() const { return m_failure; }

    // The first call decides whether the file is a program. Short writes are continued and EINTR
    // is retried; any other error adds its bit and stops.
    bool write(const char *data, qint64 size)
    {
        if (!m_started) {
            m_started = true;
            m_program = isProgram(data, size);
        }
        while (size > 0) {
            const ssize_t written = ::write(m_fd, data, size_t(size));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                m_failure |= failureOf(errno);
                return false;
            }
            data += written;
            size -= written;
        }
        return true;
    }

    unsigned commit()
    {
        if (m_failure)
            return m_failure;
        fchmod(m_fd, m_program ? 0755 : 0644);
        // On the disk before the rename, so that a power cut leaves the old file or the new one.
        const bool synced = fsync(m_fd) == 0;
        // Saved here because close may overwrite errno. The failure reported is fsync's if fsync
        // failed, otherwise close's.
        const int syncError = errno;
        const bool closed = close(m_fd) == 0;
        m_fd = -1;
        if (!synced || !closed)
            return m_failure = failureOf(synced ? errno : syncError);
        // Until this rename succeeds, the old target is untouched.
        if (rename(m_path.constData(), m_target.constData()) != 0)
            return m_failure = failureOf(errno);
        m_committed = true;
        return 0;
    }

private:
    QByteArray m_target;
    QByteArray m_path;
    int m_fd = -1;
    unsigned m_failure = 0;
    bool m_started = false;
    bool m_program = false;
    bool m_created = false;
    bool m_committed = false;
};

// Reads the source chunk by chunk and hands each to `take`, which returns its failures.
template <typename Take> unsigned transfer(const QString &source, TemporaryFile &out, Take take)
{
    // A temporary file that could not be created ends the transfer before the source is opened.
    if (out.failure())
        return out.failure();
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return FileSource;
    QByteArray chunk(kChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 size = in.read(chunk.data(), kChunk);
        if (size < 0)
            return FileSource;
        // Once the source is exhausted, take gets one extra call with size 0 and last set, so it
        // can check completion. Any nonzero result stops the loop.
        if (const unsigned failure = take(chunk.constData(), size, size == 0))
            return failure;
        if (size == 0)
            return 0;
    }
}

} // namespace

QString failureText(unsigned failures)
{
    const std::pair<FileFailure, QString> texts[] = {
        {FileInUse, msg::reasonInUse()},         {FileDiskFull, msg::reasonDiskFull()},
        {FileAccess, msg::reasonAccess()},       {FileMemory, msg::reasonMemory()},
        {FileTemporary, msg::reasonTemporary()}, {FileSource, msg::reasonSource()}};
    QStringList lines;
    for (const auto &[failure, text] : texts)
        if (failures & failure)
            lines.append(text);
    // Lines are joined with carriage returns in table order. For example, bits 1|32 give the
    // in-use line, then the source line.
    return lines.join(QLatin1Char('\r'));
}

unsigned installPlain(const QString &source, const QString &target)
{
    TemporaryFile out(target);
    const unsigned failure = transfer(source, out, [&](const char *data, qint64 size, bool) {
        return out.write(data, size) ? 0u : out.failure();
    });
    return failure ? failure : out.commit();
}

unsigned installCompressed(const QString &source, const QString &target)
{
    TemporaryFile out(target);
    z_stream stream{};
    // Returning here leaves the empty temporary file to the destructor, which removes it.
    if (inflateInit(&stream) != Z_OK)
        return FileMemory;
    bool ended = false;
    QByteArray expanded(kChunk, Qt::Uninitialized);
    unsigned failure =
        transfer(source, out, [&](const char *data, qint64 size, bool last) -> unsigned {
            // At the end of the source, the stream must have reached Z_STREAM_END; a truncated
            // stream counts as FileSource.
            if (last)
                return ended ? 0u : unsigned(FileSource);
            stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
            stream.avail_in = uInt(size);
            // Inflates while this chunk has input and the stream has not ended, so bytes after the
            // stream's end are ignored. Each pass writes what was produced: kChunk minus the
            // output space left.
            while (stream.avail_in > 0 && !ended) {
                stream.next_out = reinterpret_cast<Bytef *>(expanded.data());
                stream.avail_out = uInt(kChunk);
                const int result = inflate(&stream, Z_NO_FLUSH);
                if (result == Z_MEM_ERROR)
                    return FileMemory;
                // Z_BUF_ERROR only means no progress was possible with these buffers, so it is not
                // treated as corrupt data.
                if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
                    return FileSource;
                ended = result == Z_STREAM_END;
                if (!out.write(expanded.constData(), kChunk - stream.avail_out))
                    return out.failure();
            }
            return 0u;
        });
    inflateEnd(&stream);
    return failure ? failure : out.commit();
}

bool compressFile(const QString &source, const QString &target)
{
    QFile in(source);
    QSaveFile out(target);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    z_stream stream{};
    if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK)
        return false;
    QByteArray chunk(kChunk, Qt::Uninitialized);
    QByteArray packed(kChunk, Qt::Uninitialized);
    bool ok = true;
    int flush = Z_NO_FLUSH;
    // A read of zero bytes or fewer switches to Z_FINISH, so the last pass writes the stream's
    // end. The inner loop repeats while deflate fills the whole output buffer, since more output
    // may then be pending.
    while (ok && flush != Z_FINISH) {
        const qint64 size = in.read(chunk.data(), kChunk);
        ok = size >= 0;
        flush = size <= 0 ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = reinterpret_cast<Bytef *>(chunk.data());
        stream.avail_in = uInt(qMax<qint64>(size, 0));
        do {
            stream.next_out = reinterpret_cast<Bytef *>(packed.data());
            stream.avail_out = uInt(kChunk);
            deflate(&stream, flush);
            ok = ok && out.write(packed.constData(), kChunk - stream.avail_out) >= 0;
        } while (ok && stream.avail_out == 0);
    }
    deflateEnd(&stream);
    // QSaveFile replaces the target only on commit; leaving without commit discards the partial
    // output.
    return ok && out.commit();
}

} // namespace ordamex

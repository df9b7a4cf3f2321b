#include "compressor.h"

#include <QFile>
#include <QSaveFile>

#include <zlib.h>

#include <array>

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

// Passes every byte of the source through a compression or decompression stream into the target.
DbResult<> pump(const QString &source, const QString &target, Direction direction)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fileFailure(in, QStringLiteral("Не удалось открыть файл"));
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return fileFailure(out, QStringLiteral("Не удалось создать файл"));

    const bool packing = direction == Direction::Compress;
    z_stream zs{};
    // Level 1, window bits 15, memory level 8: the header 0x78 0x01.
    if ((packing ? deflateInit2(&zs, 1, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY)
                 : inflateInit2(&zs, 15)) != Z_OK)
        return DbError{DbFault::Failed, target, QStringLiteral("Недостаточно памяти"), {}};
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

DbResult<> DecompressFile(const QString &source, const QString &target)
{
    return pump(source, target, Direction::Decompress);
}

} // namespace vedolan

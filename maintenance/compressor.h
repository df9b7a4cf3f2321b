#pragma once

#include "core/dberror.h"

#include <QString>

namespace vedolan {

// What one archive file may unpack to.
struct UnpackLimits
{
    // The unpacked size the archive's manifest records; -1 when no manifest tells it.
    qint64 recordedSize = -1;
    // The room the target may take; -1: the free space of the target's file system, looked up
    // as the stream is unpacked.
    qint64 freeSpace = -1;
};

// The archive copy of one file: exactly one zlib stream of the whole file, written at level 1
// (the header 0x78 0x01). The target is written beside itself first and renamed over an older
// copy only when complete, so a failure never leaves half a file under the target's name.
DbResult<> CompressFile(const QString &source, const QString &target);
// Reads any valid zlib stream back. A stream that is damaged, cut short or followed by other
// bytes is refused, naming the source, and so is one that unpacks to more than the recorded size
// or than the room on the target's file system, at the first block past it; the target is not
// left behind then.
DbResult<> DecompressFile(const QString &source, const QString &target,
                          const UnpackLimits &limits = {});

} // namespace vedolan

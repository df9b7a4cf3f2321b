#pragma once

#include "core/dberror.h"

#include <QString>

namespace vedolan {

// The archive copy of one file: exactly one zlib stream of the whole file, written at level 1
// (the header 0x78 0x01). The target is written beside itself first and renamed over an older
// copy only when complete, so a failure never leaves half a file under the target's name.
DbResult<> CompressFile(const QString &source, const QString &target);
// Reads any valid zlib stream back. A stream that is damaged, cut short or followed by other
// bytes is refused, naming the source; the target is not left behind then.
DbResult<> DecompressFile(const QString &source, const QString &target);

} // namespace vedolan

#pragma once

#include <QString>

namespace ordamex {

// Why a file could not be installed; several reasons may come together.
enum FileFailure : unsigned {
    FileInUse = 1,
    FileDiskFull = 2,
    FileAccess = 4,
    FileMemory = 8,
    FileTemporary = 16,
    FileSource = 32, // the source is missing, unreadable or not a sound zlib stream
};

// The reasons as the lines of the failure message.
QString failureText(unsigned failures);

// Installs `source` as `target`: expanded from a zlib stream, or copied as it is. The file is
// written under a temporary name beside the target and renamed over it, so an old file stays
// whole until the new one is complete. A file that starts as a program (ELF, "#!") is made
// executable. Returns the failure reasons, 0 on success.
unsigned installCompressed(const QString &source, const QString &target);
unsigned installPlain(const QString &source, const QString &target);

// Writes `source` as a zlib stream; false with nothing left behind on failure.
bool compressFile(const QString &source, const QString &target);

} // namespace ordamex

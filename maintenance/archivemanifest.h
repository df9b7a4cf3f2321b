#pragma once

#include "core/dberror.h"

#include <QString>

#include <optional>
#include <vector>

namespace vedolan {

// The description an archive run writes beside its files ("vedolan-archive.manifest"): which
// run made them, and each file's size, unpacked size and checksum. The run writes it unfinished
// before its first archive file and finished after its last, each time replacing it in one
// step, so that a folder whose files come from two runs (a run killed over an older archive) is
// known. An archive of an older version has none.
struct ArchiveManifest
{
    struct File
    {
        QString name; // "zakaz_db.dat"
        qint64 size = 0;
        qint64 unpacked = 0;
        QByteArray sha256; // hex
    };
    QString run;
    bool finished = false;
    std::vector<File> files;

    const File *find(const QString &name) const;
};

QString manifestName();

// Writes the description into the folder in one step (a temporary file synced and renamed).
DbResult<> writeManifest(const QString &folder, const ArchiveManifest &manifest);
// The description of the folder; nothing when it has none.
DbResult<std::optional<ArchiveManifest>> readManifest(const QString &folder);
// The entry of one archive file as it is on disk.
DbResult<ArchiveManifest::File> describeFile(const QString &path, qint64 unpacked);

} // namespace vedolan

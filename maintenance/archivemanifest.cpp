/*
 * Writes and reads the text manifest of an archive folder: a header line, a "run" line, a "state"
 * line and one "file" line per entry carrying its name, size, unpacked size and hex SHA-256.
 * writeManifest builds the whole text in memory and hands it to replaceFileDurably. readManifest
 * parses it back into the same struct and keeps three outcomes apart: no file (an empty optional),
 * a file it cannot read (Failed) and a file that breaks the format (Damaged). describeFile builds
 * one entry from a file on disk, to be written or compared.
 */
#include "archivemanifest.h"

#include "maintenancemessages.h"

#include "core/stagingfolder.h"
#include "settings/fileio.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace vedolan {

namespace {

// The exact first line; readManifest refuses any file whose first line differs by even one byte.
const QByteArray kHeader = QByteArrayLiteral("vedolan-archive 1");

} // namespace

// Linear search by exact name. The returned pointer points into files and is valid only until that
// vector changes.
const ArchiveManifest::File *ArchiveManifest::find(const QString &name) const
{
    for (const File &f : files) {
        if (f.name == name)
            return &f;
    }
    return nullptr;
}

QString manifestName()
{
    return QStringLiteral("vedolan-archive.manifest");
}

DbResult<> writeManifest(const QString &folder, const ArchiveManifest &manifest)
{
    QByteArray text = kHeader + '\n';
    // Fields are split on single spaces when read back, so the round trip holds only for run and
    // file names without spaces or newlines.
    text += "run " + manifest.run.toUtf8() + '\n';
    text += QByteArray("state ") + (manifest.finished ? "finished" : "unfinished") + '\n';
    for (const ArchiveManifest::File &f : manifest.files)
        text += "file " + f.name.toUtf8() + ' ' + QByteArray::number(f.size) + ' ' +
                QByteArray::number(f.unpacked) + ' ' + f.sha256 + '\n';
    return replaceFileDurably(folder + QLatin1Char('/') + manifestName(), text);
}

DbResult<std::optional<ArchiveManifest>> readManifest(const QString &folder)
{
    const QString path = folder + QLatin1Char('/') + manifestName();
    // A folder without a manifest is not an error: the caller gets an empty optional.
    if (!QFileInfo::exists(path))
        return std::optional<ArchiveManifest>();
    QString error;
    const std::optional<QByteArray> text = readWholeFile(path, &error);
    if (!text)
        return DbError{DbFault::Failed, path, error, {}};
    const DbError damaged{DbFault::Damaged, path, msg::archiveManifestDamaged(), {}};
    // The trailing newline leaves an empty last element, which the loop skips.
    const QList<QByteArray> lines = text->split('\n');
    if (lines.value(0) != kHeader)
        return damaged;
    ArchiveManifest manifest;
    bool stated = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // sized and unpacked are reset for every line, so only the current "file" line's parse
        // results count.
        const QList<QByteArray> words = lines[i].split(' ');
        bool sized = true;
        bool unpacked = true;
        if (lines[i].isEmpty())
            continue;
        // A later "run" line overrides an earlier one, and a manifest without one keeps an empty
        // run.
        if (words.size() == 2 && words[0] == "run") {
            manifest.run = QString::fromUtf8(words[1]);
        } else if (words.size() == 2 && words[0] == "state" &&
                   (words[1] == "finished" || words[1] == "unfinished")) {
            manifest.finished = words[1] == "finished";
            stated = true;
        } else if (words.size() == 5 && words[0] == "file") {
            // For "file a.dat 120 4096 <hex>" this gives name a.dat, size 120 and unpacked 4096.
            // toLongLong clears sized or unpacked on non-numeric text, and the hash is kept as
            // given.
            ArchiveManifest::File f{QString::fromUtf8(words[1]), words[2].toLongLong(&sized),
                                    words[3].toLongLong(&unpacked), words[4]};
            // A negative size or a name listed twice makes the whole manifest damaged, not just
            // that entry.
            if (!sized || !unpacked || f.size < 0 || f.unpacked < 0 || manifest.find(f.name))
                return damaged;
            manifest.files.push_back(f);
        } else {
            return damaged;
        }
    }
    // Only the state line is required; no files and no run still read back as a manifest.
    if (!stated)
        return damaged;
    return std::optional<ArchiveManifest>(manifest);
}

DbResult<ArchiveManifest::File> describeFile(const QString &path, qint64 unpacked)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // addData reads the open file to its end, so either an open failure or a read failure gives
    // Failed with Qt's error text.
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return DbError{DbFault::Failed, path, QStringLiteral("Не удалось прочитать файл"),
                       file.errorString()};
    // The name is the bare file name, without the folder, and unpacked is taken from the caller as
    // given.
    return ArchiveManifest::File{QFileInfo(path).fileName(), file.size(), unpacked,
                                 hash.result().toHex()};
}

} // namespace vedolan

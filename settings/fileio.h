#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace vedolan {

// The system's reason for a failed file operation in Russian, from errno ("Нет места на
// устройстве" for a full disk or a file grown past the size limit).
QString systemErrorText(int errnum);

// "Не удалось записать файл "<path>": <reason>" and its kin; each names the file.
QString writeFailedMessage(const QString &path, const QString &reason);
QString readFailedMessage(const QString &path, const QString &reason);
QString folderFailedMessage(const QString &path, const QString &reason);
// "Не удалось создать папку", where the folder and the reason are named apart.
QString folderFailedText();

// The files and folders the program creates from now on (settings, tables, locks, journals,
// archives, what it exports) are readable and writable by the owner and the group only, whatever
// the user's umask: a workshop shares its database through a group, and the other users of the
// computer have no business in it. Called by the programs at start.
void shareNewFilesWithGroupOnly();
// The mode of a new table file: read and write for the owner and the group (SQLite itself makes
// them readable by everyone).
inline constexpr unsigned kTableFileMode = 0660;

// A write past the file size limit (ulimit -f) then fails with EFBIG like any other write error
// instead of killing the program with SIGXFSZ. Called by the programs at start and by the writers.
void ignoreFileSizeSignal();

// Files replaced together. add() writes each file's new content into a temporary file in the
// same folder, flushes and syncs it; commit() renames them over the old files. Until commit()
// nothing old is touched, and a batch left uncommitted (an error, an early return) removes its
// temporary files, so a failure at any step leaves every old file as it was. A target that exists
// and is not a regular file (a terminal, a pipe, /dev/null) is written directly at commit().
class FileBatch
{
public:
    FileBatch() = default;
    FileBatch(const FileBatch &) = delete;
    FileBatch &operator=(const FileBatch &) = delete;
    ~FileBatch();

    bool add(const QString &path, const QByteArray &data, QString *error);
    bool commit(QString *error);

private:
    struct Pending
    {
        QString path;      // as the caller named it, for messages
        QByteArray target; // the file that is replaced (a symbolic link followed)
        QByteArray temp;   // empty for a direct write
        QByteArray data;   // kept only for a direct write
    };
    void discard();
    std::vector<Pending> m_pending;
};

// Writes a whole file at once (a batch of one): a failed write leaves the old file as it was,
// and the error names the file and the system's reason.
bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error);

// Creates the folder with its parents; the error names the folder and the reason.
bool makeFolder(const QString &path, QString *error);

// Reads a whole file; the error names the file and the reason.
std::optional<QByteArray> readWholeFile(const QString &path, QString *error);

} // namespace vedolan

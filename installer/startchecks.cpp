/*
 * Checks made before installing: the argument count, which distribution is running, whether it is
 * Debian 12 or later, and whether a target folder can be written. runningRelease reads the first
 * os-release file that opens and passes its text to parseRelease, whose result releaseTested then
 * judges.
 */
#include "startchecks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace ordamex {

bool commandLineValid(const QStringList &arguments)
{
    // Three entries: the program name plus the two arguments.
    return arguments.size() == 3;
}

SystemRelease parseRelease(const QString &osRelease)
{
    SystemRelease release;
    for (const QString &line : osRelease.split(QLatin1Char('\n'))) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Skips lines without "=" and lines with an empty key, such as "=x".
        if (equals <= 0)
            continue;
        QString value = line.mid(equals + 1).trimmed();
        // Only the leading character is tested; when it is a quote, the first and last characters
        // are both dropped.
        if (value.size() >= 2 &&
            (value.startsWith(QLatin1Char('"')) || value.startsWith(QLatin1Char('\''))))
            value = value.mid(1, value.size() - 2);
        const QString key = line.left(equals).trimmed();
        if (key == QLatin1String("ID"))
            release.id = value;
        else if (key == QLatin1String("VERSION_ID"))
            release.versionId = value;
        else if (key == QLatin1String("PRETTY_NAME"))
            release.prettyName = value;
    }
    if (release.prettyName.isEmpty())
        release.prettyName = QStringLiteral("Linux");
    return release;
}

SystemRelease runningRelease()
{
    for (const char *path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile file{QLatin1String(path)};
        if (file.open(QIODevice::ReadOnly))
            return parseRelease(QString::fromUtf8(file.readAll()));
    }
    return parseRelease({});
}

bool releaseTested(const SystemRelease &release)
{
    bool ok = false;
    // "12.4" gives major 12; an empty or non-numeric VERSION_ID fails toInt and is never tested.
    const int major = release.versionId.section(QLatin1Char('.'), 0, 0).toInt(&ok);
    return release.id == QLatin1String("debian") && ok && major >= 12;
}

bool folderWritable(const QString &folder)
{
    QString path = QDir::cleanPath(folder);
    // Climbs to the nearest existing ancestor; a path that is its own parent, the root, ends the
    // climb as not writable.
    while (!QFileInfo::exists(path)) {
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            return false;
        path = parent;
    }
    // Creating entries in a folder needs both write and search (execute) permission.
    return QFileInfo(path).isDir() && access(QFile::encodeName(path).constData(), W_OK | X_OK) == 0;
}

} // namespace ordamex

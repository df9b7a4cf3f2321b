#pragma once

#include <QString>
#include <QStringList>

namespace ordamex {

// The installer is started by the launcher of the medium with exactly two arguments: the folder
// of Install.ini and the distribution folder.
bool commandLineValid(const QStringList &arguments);

// The running system, from os-release.
struct SystemRelease
{
    QString id;
    QString versionId;
    QString prettyName;
};
SystemRelease parseRelease(const QString &osRelease);
SystemRelease runningRelease();
// The build targets Debian 12 and later; anything else gets the question before installing.
bool releaseTested(const SystemRelease &release);

// A folder can be installed into when it, or the nearest folder above it that exists, is a
// folder the installer may write into.
bool folderWritable(const QString &folder);

} // namespace ordamex

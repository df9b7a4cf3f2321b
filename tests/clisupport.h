#pragma once

// The command-line program as the tests run it; a test target that includes this defines
// VEDOLAN_CLI as the program's path.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace vedolan::test {

struct CliRun
{
    int code = -1;
    QString out;
    QString err;
};

inline CliRun cli(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(VEDOLAN_CLI), args);
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Writes a file into a folder and gives its path.
inline QString writeFile(const QString &folder, const char *name, const QByteArray &bytes)
{
    const QString path = folder + QLatin1Char('/') + QString::fromUtf8(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

} // namespace vedolan::test

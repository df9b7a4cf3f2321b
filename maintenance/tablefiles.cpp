/*
 * Renames files for the maintenance sequences, turning a failed std::rename into a database error
 * that names both paths.
 */
#include "tablefiles.h"

#include <QFile>

#include <cerrno>
#include <cstdio>

namespace vedolan {

DbResult<> renameFile(const QString &from, const QString &to)
{
    // std::rename sets errno on failure, which systemFailure receives as the cause.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return systemFailure(DbFault::Failed, from,
                             QStringLiteral("Не удалось переименовать файл в %1").arg(to), errno);
    return {};
}

} // namespace vedolan

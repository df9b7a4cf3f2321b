#include "fileio.h"

#include <QSaveFile>

namespace vedolan {

bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error)
{
    QSaveFile file(path);
    QString reason;
    if (!file.open(QIODevice::WriteOnly)) {
        reason = file.errorString();
    } else if (file.write(data) != data.size()) {
        reason = file.errorString();
        file.cancelWriting();
    } else if (!file.commit()) {
        reason = file.errorString();
    } else {
        return true;
    }
    if (error)
        *error = QStringLiteral("Не удалось записать файл \"") + path + QStringLiteral("\": ") + reason;
    return false;
}

} // namespace vedolan

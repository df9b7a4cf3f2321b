#pragma once

#include "settings/fileio.h"

#include <QString>

#include <cerrno>

// Texts of the messages that several places show, each written once.
namespace vedolan::msg {

inline QString errorCaption()
{
    return QStringLiteral("Ошибка");
}
inline QString noDatabase()
{
    return QStringLiteral(
        "Базы данных не найдены или старой версии.\rВсе операции с базой данных невозможны.");
}
inline QString upgradeCaption()
{
    return QStringLiteral("Обновление баз данных");
}
inline QString upgradeQuestion()
{
    return QStringLiteral(
        "Базы данных старой версии. Для обеспечения работы с базой данных необходима "
        "конвертация в новый формат.\r\rКонвертировать базы в новый формат?");
}
inline QString upgradeFailed()
{
    return QStringLiteral(
        "Базы данных не найдены старой версии.\rВсе операции с базой данных невозможны.");
}
inline QString upgradeProgress()
{
    return QStringLiteral("Идет преобразование структур базы данных...");
}
inline QString noMemory()
{
    return QStringLiteral("Недостаточно системной памяти");
}
// The caption of noMemory(): the system's own short reason.
inline QString noMemoryCaption()
{
    return systemErrorText(ENOMEM);
}
inline QString noServer()
{
    return QStringLiteral("Нет связи с сервером базы данных. Несохраненные изменения остаются в "
                          "программе; повторите команду, когда связь восстановится");
}
inline QString serverLoginRefused()
{
    return QStringLiteral("Сервер базы данных не принял имя пользователя или пароль");
}
inline QString serverHasNoDatabase(const QString &name)
{
    return QStringLiteral("На сервере нет базы данных «%1»").arg(name);
}
// A location is stored without the password of its address.
inline QString passwordNotStored()
{
    return QStringLiteral("Пароль из адреса сервера не сохранен. Укажите его в файле ~/.pgpass "
                          "(или PGPASSFILE); иначе программа спросит его при подключении.");
}
inline QString numberCaption()
{
    return QStringLiteral("Ошибка в числе");
}
inline QString readErrorCaption()
{
    return QStringLiteral("Ошибка чтения файла");
}
// The title of the import parameters dialog, where an import offers a choice.
inline QString importParametersCaption()
{
    return QStringLiteral("Параметры импорта");
}
inline QString tablesNotOpen()
{
    return QStringLiteral("Таблицы базы данных не открыты");
}
inline QString damagedDatabase()
{
    return QStringLiteral("Файл базы данных поврежден");
}
// A refused key of a JSON file, named with its path ("method.show", "offcut_base[2]"), and what
// was expected of it.
inline QString jsonKeyError(const QString &key, const QString &expected)
{
    return QStringLiteral("Ключ \"%1\": %2").arg(key, expected);
}
inline QString expectedObject()
{
    return QStringLiteral("ожидается объект.");
}
inline QString unknownKey()
{
    return QStringLiteral("неизвестный ключ.");
}
// A message followed by its cause on a line of its own.
inline QString withCause(const QString &text, const QString &cause)
{
    return cause.isEmpty() ? text : text + QLatin1Char('\r') + cause;
}

} // namespace vedolan::msg

#pragma once

#include "settings/fileio.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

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
// A number field's text that is not a number it takes (caption numberCaption()).
inline QString badNumber(const QString &text)
{
    return QStringLiteral("Недопустимое число \"") + text + QStringLiteral("\"");
}
inline QString detailTooBig()
{
    return QStringLiteral("Размер детали не может быть больше 32000x32000 мм");
}
inline QString sheetTooBig()
{
    return QStringLiteral("Размер листа не может быть больше 32000x32000 мм");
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
// A stored order saved by another workstation since this one read it: by whom and when, as far
// as the stored record tells.
inline QString orderChangedElsewhere(const QString &by, const QDateTime &at)
{
    QStringList known;
    if (!by.isEmpty())
        known.append(by);
    if (at.isValid())
        known.append(at.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
    const QString text = QStringLiteral("Заказ изменен на другом рабочем месте");
    return known.isEmpty() ? text + QLatin1Char('.')
                           : QStringLiteral("%1 (%2).").arg(text, known.join(QStringLiteral(", ")));
}
inline QString orderChangedCaption()
{
    return QStringLiteral("Заказ изменен на другом рабочем месте");
}
// The three answers to orderChangedElsewhere in the window, with their Alt letters.
inline QString overwriteWithMine()
{
    return QStringLiteral("&Перезаписать своими данными");
}
inline QString openStoredOrder()
{
    return QStringLiteral("&Открыть сохраненный");
}
inline QString cancelButton()
{
    return QStringLiteral("О&тмена");
}
// The user's own version of an order, kept in a file when the stored one was opened in its place.
inline QString ownVersionKept(const QString &path)
{
    return QStringLiteral("Ваша версия заказа сохранена в файле\r%1\rЗаписать ее вместо "
                          "сохраненного: vedolan-cli order import --replace --force \"%1\"")
        .arg(path);
}
// The order list's line about the open order, while another workstation has saved it since.
inline QString openOrderChangedElsewhere(const QString &changed)
{
    return QStringLiteral("Открытый заказ: %1").arg(changed);
}
// The command line's refusal to replace an order saved since the file was exported.
inline QString importOlderThanStored(const QString &changed)
{
    return QStringLiteral("%1 Файл выгружен раньше; заменить сохраненный заказ можно с --force.")
        .arg(changed);
}

// A message followed by its cause on a line of its own.
inline QString withCause(const QString &text, const QString &cause)
{
    return cause.isEmpty() ? text : text + QLatin1Char('\r') + cause;
}

} // namespace vedolan::msg

#pragma once

#include <QString>

// The texts of the maintenance commands, each written once.
namespace vedolan::msg {

inline QString archiveBusy()
{
    return QStringLiteral("Для архивации базы данных завершите работу всех копий программы, "
                          "включая сетевые, а также все иные программы, работающие с базой "
                          "данных.\rВыполнение операции невозможно!");
}
inline QString restoreBusy()
{
    return QStringLiteral("Для восстановления базы данных завершите работу всех копий программы, "
                          "включая сетевые, а также все иные программы, работающие с базой "
                          "данных.\rВыполнение операции невозможно!");
}
inline QString archiveFolderTitle()
{
    return QStringLiteral("Выбор папки для архивирования");
}
inline QString restoreFolderTitle()
{
    return QStringLiteral("Выбор папки архива");
}
inline QString archiveDone()
{
    return QStringLiteral("Архивация успешно завершена");
}
inline QString archiveDoneCaption()
{
    return QStringLiteral("Архивация завершена");
}
inline QString archiveProgress()
{
    return QStringLiteral("Идет архивация баз данных...");
}
inline QString archiveIncomplete()
{
    return QStringLiteral("Неполная арховная копия или неверный путь.\rВосстановление невозможно");
}
inline QString restoreFailedCaption()
{
    return QStringLiteral("Ошибка восстановления");
}
inline QString restoreDone()
{
    return QStringLiteral("Восстановление баз данных успешно завершено");
}
inline QString restoreDoneCaption()
{
    return QStringLiteral("Восстановление завершено");
}
inline QString restoreProgress()
{
    return QStringLiteral("Идет восстановление баз данных из архива...");
}
inline QString repairProgress()
{
    return QStringLiteral("Идет восстановление структур базы данных...");
}
inline QString repairDone()
{
    return QStringLiteral("Восстановление структур таблиц базы данных успешно");
}
inline QString repairDoneCaption()
{
    return QStringLiteral("Восстановление успешно");
}
inline QString relocationFolderTitle()
{
    return QStringLiteral("Выбор папки размещения баз данных");
}
inline QString noDatabaseInFolder()
{
    return QStringLiteral("В указанной папке не обнаружены базы данных Ведолан");
}
inline QString noDatabaseInFolderCaption()
{
    return QStringLiteral("Базы данных не обнаружены");
}
inline QString programCaption()
{
    return QStringLiteral("Ведолан");
}
inline QString configWriteFailed()
{
    return QStringLiteral("Ошибка записи базы данных регистрации");
}
inline QString restartNeeded()
{
    return QStringLiteral("Для сохранения изменений требуется перезапуск программы. До перезапуска "
                          "программы она будет работать со старой копией базы данных.");
}

} // namespace vedolan::msg

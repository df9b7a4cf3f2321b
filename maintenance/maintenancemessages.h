/*
 * Inline functions, each returning one fixed user-facing text for the archive, restore, repair and
 * relocation commands: window titles, captions, progress lines, results and refusals. Most take no
 * arguments. The few that do fill numbered placeholders through QString::arg or choose between two
 * texts. The header holds no state, so every call builds a fresh QString.
 */
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The texts of the maintenance commands, each written once.
namespace vedolan::msg {

// Within these texts '\r' is the line break between the two sentences of a message.
inline QString archiveBusy()
{
    return QStringLiteral("Для архивации базы данных завершите работу всех копий программы, "
                          "включая сетевые, а также все иные программы, работающие с базой "
                          "данных.\rВыполнение операции невозможно!");
}
// Same text as archiveBusy except for its first words, which name restoring instead of archiving.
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
// The reservations of the base's offcuts the repair released for their age.
inline QString reservationsReleased(int days, int rows, const QStringList &orders)
{
    // Placeholders are filled in order: %1 days, %2 rows, %3 the order numbers joined by ", ". For
    // example, 30, 3 and {"12","15"} gives "...старше 30 дн.: 3 (заказы 12, 15)".
    return QStringLiteral("Сняты резервы деловых остатков старше %1 дн.: %2 (заказы %3)")
        .arg(days)
        .arg(rows)
        .arg(orders.join(QStringLiteral(", ")));
}
inline QString reservationsCaption()
{
    return QStringLiteral("Резервы деловых остатков");
}
// A damaged table file that the repair recovered: how many rows came back and how many were lost
// (a number when the damaged file tells how many it held, else the rows known to be lost, else
// that nobody knows).
inline QString tableRecovered(const QString &table, int rows, std::optional<int> lost,
                              int lostAtLeast, const QString &damagedCopy)
{
    // An engaged lost wins even when it is 0, which prints "0". Otherwise a non-zero lostAtLeast
    // prints as, for example, "не менее 4", and zero falls through to the unknown text.
    const QString lostText = lost          ? QString::number(*lost)
                             : lostAtLeast ? QStringLiteral("не менее %1").arg(lostAtLeast)
                                           : QStringLiteral("неизвестно сколько");
    // The two-string arg overload fills %3 and %4 in one call, after %1 and %2 are filled by the
    // single-value calls.
    return QStringLiteral("Файл таблицы \"%1\" был поврежден и восстановлен: строк восстановлено "
                          "%2, потеряно %3.\rПоврежденный файл сохранен как %4")
        .arg(table)
        .arg(rows)
        .arg(lostText, damagedCopy);
}
inline QString tableRecoveredCaption()
{
    return QStringLiteral("Восстановление базы данных");
}
// The state of a database whose table files SQLite's check finds damaged.
inline QString databaseDamaged()
{
    return QStringLiteral("повреждена (восстановите: vedolan-cli db repair)");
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

// UnpackBudget in compressor.cpp uses this text both when a stream grows past the recorded size
// and when it ends short of it, so the wording covers either direction.
inline QString unpackedPastRecordedSize(qint64 recorded)
{
    return QStringLiteral("Файл распаковывается не в тот размер, что записан в описании архива "
                          "(%1 байт)")
        .arg(recorded);
}
// The DiskFull refusal raised when unpacked bytes pass the room left on the target's file system.
inline QString unpackNoRoom()
{
    return QStringLiteral("Для распаковки архивного файла недостаточно места на диске");
}
inline QString archiveUnfinished()
{
    return QStringLiteral("Запись архива не была завершена: его файлы могут быть из разных "
                          "архиваций");
}
// readManifest returns this same text for every format fault: wrong header, unknown line, bad
// number, repeated name or missing state.
inline QString archiveManifestDamaged()
{
    return QStringLiteral("Описание архива повреждено");
}
inline QString archiveFileDisagrees()
{
    return QStringLiteral("Файл архива не совпадает с описанием архива (размер или контрольная "
                          "сумма): он из другой архивации или поврежден");
}
inline QString archiveFileMissing()
{
    return QStringLiteral("Нет файла архива, записанного в описании архива");
}
inline QString archiveFileNotListed()
{
    return QStringLiteral("Файла архива нет в описании архива: он из другой архивации");
}
// What was done with a restore that a killed program left half done.
inline QString interruptedRestore(bool finished, const QString &folder)
{
    // finished picks which of the two outcomes is reported; the folder is inserted into either
    // one.
    return finished ? QStringLiteral("Восстановление базы данных из архива было прервано. Оно "
                                     "завершено: таблицы в папке %1 восстановлены из архива.")
                          .arg(folder)
                    : QStringLiteral("Восстановление базы данных из архива было прервано. Оно "
                                     "отменено: в папке %1 прежние таблицы.")
                          .arg(folder);
}
inline QString interruptedRestoreUnresolved()
{
    return QStringLiteral("Восстановление базы данных из архива было прервано, и его не удалось "
                          "ни завершить, ни отменить. Все операции с базой данных невозможны.");
}
inline QString interruptedRestoreCaption()
{
    return QStringLiteral("Восстановление баз данных");
}

} // namespace vedolan::msg

/*
 * The installer's Russian texts, each an inline function that builds a new QString, with captions
 * kept separate from message bodies. Line breaks are written as "\r" and a blank line as "\r\r";
 * main.cpp's shown() turns them into "\n" before display.
 */
#pragma once

#include <QString>

// Texts of the installer, each written once.
namespace ordamex::msg {

inline QString infoCaption()
{
    return QStringLiteral("Информация");
}
inline QString errorCaption()
{
    return QStringLiteral("Ошибка");
}
inline QString notStandalone()
{
    return QStringLiteral(
        "Программа не может использоваться автономно!\rДля запуска используйте Install!");
}
// The folder is placed in quotes; the text also says that installing for all users needs root.
inline QString noWriteAccess(const QString &folder)
{
    return QStringLiteral("Недостаточно прав доступа.\rДля установки программы в каталог \"") +
           folder +
           QStringLiteral("\" требуются права на запись в него; для установки для всех "
                          "пользователей запустите программу установки от имени root.");
}
// The system name is put into the sentence, and the text ends with a yes or no question about
// going on.
inline QString untestedSystem(const QString &system)
{
    return QStringLiteral("Тестирование устанавливаемой программы под управлением операционной "
                          "системы ") +
           system +
           QStringLiteral(" не производилось. Возможна некорректная работа программы!\r"
                          "Продолжить установку программы?");
}
// Differs from badScriptHeader only by lacking the sentence about write protection.
inline QString badScriptVersion()
{
    return QStringLiteral("Ошибка в формате файла параметров инсталляции\rили файл не "
                          "найден!\r\rИнсталляция невозможна.");
}
inline QString badScriptHeader()
{
    return QStringLiteral("Ошибка в формате файла параметров инсталляции\rили файл не найден!\r"
                          "Возможно, диск защищен от записи. Снимите защиту.\r\rИнсталляция "
                          "невозможна.");
}
// A script entry that would write outside the installation folder.
inline QString entryOutsideFolder(const QString &section, const QString &key, const QString &name)
{
    return QStringLiteral("Элемент ") + key + QStringLiteral(" раздела \"") + section +
           QStringLiteral("\" указывает файл вне каталога установки: \"") + name +
           QStringLiteral("\".\r\rИнсталляция невозможна.");
}
// The program name followed by " - программа установки".
inline QString windowTitle(const QString &programName)
{
    return programName + QStringLiteral(" - программа установки");
}
inline QString versionText(const QString &version)
{
    return QStringLiteral("Версия ") + version;
}
inline QString chooseAgreement()
{
    return QStringLiteral("Требуется принять либо не принять лицензионное соглашение.");
}
inline QString noUserData()
{
    return QStringLiteral("Не введены данные о пользователе прогроаммы.");
}
inline QString noUserDataCaption()
{
    return QStringLiteral("Недостаточно данных");
}
inline QString noComponent()
{
    return QStringLiteral("Не указан ни один элемент для установки.");
}
inline QString noFolder()
{
    return QStringLiteral("Не указан каталог для установки.");
}
inline QString badFolder()
{
    return QStringLiteral("Недопустимое имя каталога для установки: укажите полный путь от "
                          "корня, начинающийся с \"/\". Если Вы хотите установить программу на "
                          "сетевой диск, используйте каталог, к которому он подключен.");
}
inline QString stagePreparing()
{
    return QStringLiteral("Подготовка к установке");
}
inline QString stageFiles()
{
    return QStringLiteral("Устанавливаются программные файлы");
}
inline QString stageConfiguration()
{
    return QStringLiteral("Обновляются системные файлы");
}
inline QString stageMenu()
{
    return QStringLiteral("Создаются ярлыки в меню \"Пуск\"");
}
inline QString creatingFile(const QString &path)
{
    return QStringLiteral("Создается файл: \"") + path + QLatin1Char('"');
}
// The medium number follows "#", with a full stop: 2 gives "…диск #2.".
inline QString insertMedium(int medium)
{
    return QStringLiteral("Вставьте инсталляционный диск #") + QString::number(medium) +
           QLatin1Char('.');
}
inline QString folderFailedCaption()
{
    return QStringLiteral("Ошибка создания каталога");
}
inline QString folderFailed(const QString &path)
{
    // The path is put in quotes on the line after the caption text.
    return QStringLiteral("Ошибка создания каталога\r\"") + path + QLatin1Char('"');
}
inline QString fileFailedCaption()
{
    return QStringLiteral("Ошибка создания файла");
}
// The target and source file names are quoted; reasons goes on its own line just before the
// closing line saying installation has stopped.
inline QString fileFailed(const QString &target, const QString &source, const QString &reasons)
{
    return QStringLiteral("Ошибка создания файла \"") + target +
           QStringLiteral("\"\rиз исходного архивного файла \"") + source +
           QStringLiteral("\".\r") + reasons + QStringLiteral("\rИнсталляция прекращена");
}
inline QString reasonInUse()
{
    return QStringLiteral("Создаваймый файл используется Windows или другой программой и не "
                          "может быть переписан.");
}
inline QString reasonDiskFull()
{
    return QStringLiteral("Недостаточно места на диске.");
}
inline QString reasonAccess()
{
    return QStringLiteral("Недостаточно прав на создание или изменение файла.");
}
inline QString reasonMemory()
{
    return QStringLiteral("Недостаточно оперативной памяти.");
}
inline QString reasonTemporary()
{
    return QStringLiteral("Ошибка создания, переименования временного файла или удаления уже "
                          "существующего файла.");
}
inline QString reasonSource()
{
    return QStringLiteral("Исходный файл не найден, не читается или поврежден.");
}
inline QString configFailedCaption()
{
    return QStringLiteral("Ошибка записи параметров");
}
inline QString configFailed(const QString &file)
{
    // The file name is quoted, and a second line says installation has stopped.
    return QStringLiteral("Ошибка записи параметров программы в файл \"") + file +
           QStringLiteral("\".\rИнсталляция прекращена");
}
inline QString groupFailedCaption()
{
    return QStringLiteral("Ошибка при создании группы программ");
}
inline QString groupFailed()
{
    return QStringLiteral("Ошибка при создании группы программ.");
}
inline QString abortCaption()
{
    return QStringLiteral("Подтверждение");
}
inline QString abortQuestion()
{
    // A yes or no question paired with abortCaption.
    return QStringLiteral("Завершить программу установки?");
}
inline QString notCompleted()
{
    // Two lines: installation is not finished, then a suggestion to repeat it if needed.
    return QStringLiteral("Инсталляция не завершена!\rПовторите инсталляцию, если это необходимо.");
}

} // namespace ordamex::msg

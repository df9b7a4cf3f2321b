/*
 * Writes the program group as freedesktop menu files in the data and config folders of the given
 * scope. createMenuGroup takes the id from menuGroupId, writes the group's .directory file,
 * removes item files left by an earlier run with that id, and writes one .desktop file per item.
 * Every item carries the category "X-" plus the id, and the .menu file written last places that
 * category under Applications. Writing stops at the first file that fails, whose path is returned;
 * files written before it stay.
 */
#include "menugroup.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace ordamex {

namespace {

// A value of a desktop entry: the escapes of the entry format.
QString entryValue(QString text)
{
    // Backslashes are doubled first, so the backslash of the "\n" escape added next is not doubled
    // again.
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return text;
}

// The program of an Exec line, quoted with the escapes of the key itself.
QString execProgram(QString program)
{
    // Inside the quoted Exec argument, backslash, quote, backquote and dollar each get a
    // backslash, with the backslash handled first, and "%" is doubled so it is not read as a field
    // code. entryValue then doubles the backslashes again: /opt/a$b becomes "/opt/a\\$b" in the
    // file.
    for (const char *special : {"\\", "\"", "`", "$"})
        program.replace(QLatin1String(special), QLatin1Char('\\') + QLatin1String(special));
    program.replace(QLatin1Char('%'), QLatin1String("%%"));
    return QLatin1Char('"') + program + QLatin1Char('"');
}

QString xmlText(const QString &text)
{
    // Escapes the characters XML reserves, so the group name is safe to place inside <Name>.
    return text.toHtmlEscaped();
}

bool writeFile(const QString &path, const QString &text)
{
    // Parent folders are made first. A failed write also makes commit fail, so only its result is
    // checked.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    return file.commit();
}

// The picture of an item: a file beside the program with its name and ".svg" or ".png".
QString iconOf(const QString &program)
{
    // An .svg beside the program is preferred over a .png; with neither, a theme icon name is
    // used.
    for (const char *suffix : {".svg", ".png"})
        if (QFileInfo::exists(program + QLatin1String(suffix)))
            return program + QLatin1String(suffix);
    return QStringLiteral("application-x-executable");
}

} // namespace

QString menuGroupId(const QString &groupName)
{
    // The first 8 hex digits of the MD5 of the UTF-8 name, so the same group name always gives the
    // same file names.
    const QByteArray hash = QCryptographicHash::hash(groupName.toUtf8(), QCryptographicHash::Md5);
    return QStringLiteral("ordamex-") + QString::fromLatin1(hash.toHex().left(8));
}

std::optional<QString> createMenuGroup(const QString &groupName, const QList<MenuItem> &items,
                                       InstallScope scope)
{
    const QString id = menuGroupId(groupName);
    const QString data = dataFolder(scope);
    const QString category = QStringLiteral("X-") + id;

    const QString directoryFile = id + QStringLiteral(".directory");
    const QString directory = data + QStringLiteral("/desktop-directories/") + directoryFile;
    if (!writeFile(directory, QStringLiteral("[Desktop Entry]\nType=Directory\nName=") +
                                  entryValue(groupName) +
                                  QStringLiteral("\nIcon=applications-office\n")))
        return directory;

    // Items of an earlier installation of the same group go, so that none is left over.
    QDir applications(data + QStringLiteral("/applications"));
    // Removal failures are not reported.
    for (const QString &old : applications.entryList({id + QStringLiteral("-*.desktop")}))
        applications.remove(old);
    for (qsizetype i = 0; i < items.size(); ++i) {
        const MenuItem &item = items[i];
        // Items are numbered from 1 in list order, for example "ordamex-xxxxxxxx-1.desktop".
        const QString path =
            data + QStringLiteral("/applications/%1-%2.desktop").arg(id).arg(i + 1);
        const QString text =
            QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\nName=") +
            entryValue(item.title) + QStringLiteral("\nExec=") +
            entryValue(execProgram(item.program)) + QStringLiteral("\nPath=") +
            entryValue(QFileInfo(item.program).absolutePath()) + QStringLiteral("\nIcon=") +
            entryValue(iconOf(item.program)) + QStringLiteral("\nTerminal=false\nCategories=") +
            category + QStringLiteral(";\n");
        if (!writeFile(path, text))
            return path;
    }

    // The .menu file goes under the config folder, while the .directory and .desktop files go
    // under the data folder.
    const QString menu = configFolder(scope) + QStringLiteral("/menus/applications-merged/") + id +
                         QStringLiteral(".menu");
    const QString menuText =
        QStringLiteral("<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/menu-spec/menu-1.0.dtd\">\n"
                       "<Menu>\n  <Name>Applications</Name>\n  <Menu>\n    <Name>") +
        xmlText(groupName) + QStringLiteral("</Name>\n    <Directory>") + directoryFile +
        QStringLiteral("</Directory>\n    <Include>\n      <Category>") + category +
        QStringLiteral("</Category>\n    </Include>\n  </Menu>\n</Menu>\n");
    if (!writeFile(menu, menuText))
        return menu;
    return std::nullopt;
}

} // namespace ordamex

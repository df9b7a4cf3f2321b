/*
 * Parses the installation script. IniFile reads INI text into maps with lower-cased section and
 * key names and keeps the header names in file order. readScript builds an InstallScript from the
 * parameters section, the common section and one component per other header; readSection reads
 * each section's files medium by medium from numbered keys, then its group items and registry
 * lines. findUnsafeEntry rejects paths that leave their folder, and parseRegistryValue splits one
 * registry line into root, key, name and data.
 */
#include "installscript.h"

#include "messages.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

namespace ordamex {

// The three section names the script is read against; lookups through IniFile ignore case.
QString parametersSection()
{
    return QStringLiteral("Параметры установки");
}
QString commonSection()
{
    return QStringLiteral("Общие установки");
}
QString engineSection()
{
    return QStringLiteral("Менеджер баз данных (BDE32)");
}

namespace {

QString decode(const QByteArray &bytes)
{
    // UTF-8 is tried first. Any invalid sequence falls back to windows-1251 when the Qt build
    // provides that codec, and otherwise to Latin-1.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder cp1251("windows-1251");
    if (cp1251.isValid())
        return cp1251(bytes);
    return QString::fromLatin1(bytes);
}

QString bracketed(const QString &line)
{
    const qsizetype close = line.lastIndexOf(QLatin1Char(']'));
    // "[ Name ]" gives "Name"; without a closing bracket, everything after "[" is taken.
    return (close > 0 ? line.mid(1, close - 1) : line.mid(1)).trimmed();
}

// Script paths are written with backslashes; the installer works with "/".
QString slashed(QString text)
{
    return text.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

qint64 sizeOf(const QString &text)
{
    bool ok = false;
    const qint64 size = text.trimmed().toLongLong(&ok);
    // Missing, non-numeric, zero or negative sizes all become 0.
    return ok && size > 0 ? size : 0;
}

std::optional<FileEntry> compressedEntry(const QString &key, const QString &value)
{
    if (value.isEmpty())
        return std::nullopt;
    // The first and second ";" fields, trimmed and with slashes turned, become the entry's two
    // paths, and the third becomes the size; missing fields are empty.
    const QStringList parts = value.split(QLatin1Char(';'));
    return FileEntry{EntryKind::Compressed, key, slashed(parts.value(0).trimmed()),
                     slashed(parts.value(1).trimmed()), sizeOf(parts.value(2))};
}

std::optional<FileEntry> plainEntry(const QString &key, const QString &value)
{
    if (value.isEmpty())
        return std::nullopt;
    // The value's first two characters are skipped before splitting. For example, folder "sub" and
    // name "a.dll" give "sub/a.dll", and an empty folder gives "a.dll"; both paths of the entry
    // are that one path.
    const QStringList parts = value.mid(2).split(QLatin1Char(';'));
    const QString folder = slashed(parts.value(0).trimmed());
    const QString name = slashed(parts.value(1).trimmed());
    const QString path = folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
    return FileEntry{EntryKind::Plain, key, path, path, sizeOf(parts.value(2))};
}

GroupItem groupItem(const QString &value)
{
    // Splits at the first `";`. For example, `app\run.exe";Run App` gives command "app/run.exe"
    // and title "Run App"; `app\run.exe` alone takes its title from the last path part, "run.exe".
    const qsizetype split = value.indexOf(QLatin1String("\";"));
    const QString command = slashed(split < 0 ? value : value.left(split)).trimmed();
    QString title = split < 0 ? QString() : value.mid(split + 2).trimmed();
    if (title.isEmpty())
        title = command.section(QLatin1Char('/'), -1);
    return {command, title};
}

Section readSection(const IniFile &ini, const QString &name, int mediaCount)
{
    Section section;
    section.name = name;
    section.path = ini.value(name, QStringLiteral("PATH"));
    section.hint = ini.value(name, QStringLiteral("HINT"));
    // media always gets exactly mediaCount lists, some possibly empty. Keys look like COMPRESS2_3
    // and FILE2_3 for medium 2, index 3; the first index where both are empty ends the medium, so
    // a gap hides later numbers. At one index the compressed entry comes first.
    for (int medium = 1; medium <= mediaCount; ++medium) {
        QList<FileEntry> entries;
        for (int index = 1;; ++index) {
            const QString suffix = QStringLiteral("%1_%2").arg(medium).arg(index);
            const QString compressKey = QStringLiteral("COMPRESS") + suffix;
            const QString fileKey = QStringLiteral("FILE") + suffix;
            const auto compressed = compressedEntry(compressKey, ini.value(name, compressKey));
            const auto plain = plainEntry(fileKey, ini.value(name, fileKey));
            if (!compressed && !plain)
                break;
            if (compressed)
                entries.append(*compressed);
            if (plain)
                entries.append(*plain);
        }
        section.media.append(entries);
    }
    // GROUP1, GROUP2 and so on, read up to the first empty value; REGISTRY keys below follow the
    // same rule.
    for (int index = 1;; ++index) {
        const QString value = ini.value(name, QStringLiteral("GROUP%1").arg(index));
        if (value.isEmpty())
            break;
        section.groupItems.append(groupItem(value));
    }
    for (int index = 1;; ++index) {
        const QString value = ini.value(name, QStringLiteral("REGISTRY%1").arg(index));
        if (value.isEmpty())
            break;
        section.registry.append(value);
    }
    return section;
}

// A name that stays inside its folder: relative, without a drive letter and without "..".
bool staysInside(const QString &name)
{
    // The name is checked with slashes turned. For example, "bin\..\x" fails on its ".." segment,
    // "D:x" fails on the drive, and "bin/x..y" passes.
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    const QString path = slashed(name);
    if (path.startsWith(QLatin1Char('/')) || drive.match(path).hasMatch())
        return false;
    return !path.split(QLatin1Char('/')).contains(QLatin1String(".."));
}

} // namespace

IniFile IniFile::fromText(const QString &text)
{
    IniFile ini;
    QString section;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        // Headers are recorded with their original case before comment lines are skipped, and only
        // when longer than two characters, so "[]" is not listed.
        if (line.length() > 2 && line.startsWith(QLatin1Char('[')))
            ini.m_sectionLines.append(bracketed(line));
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            section = bracketed(line).toLower();
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Lines without "=", or starting with it, are ignored; keys before any header land in the
        // section named by an empty string.
        if (equals <= 0)
            continue;
        // The first of two equal keys counts, as with the platform's INI access.
        auto &keys = ini.m_values[section];
        const QString key = line.left(equals).trimmed().toLower();
        if (!keys.contains(key))
            keys.insert(key, line.mid(equals + 1).trimmed());
    }
    return ini;
}

std::optional<IniFile> IniFile::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A file that cannot be opened gives no IniFile at all.
    return fromText(decode(file.readAll()));
}

QString IniFile::value(const QString &section, const QString &key) const
{
    // A missing key and an empty value both come back as an empty string.
    return m_values.value(section.toLower()).value(key.toLower());
}

const Section *InstallScript::engine() const
{
    for (const Section &section : components)
        if (section.name.compare(engineSection(), Qt::CaseInsensitive) == 0)
            return &section;
    return nullptr;
}

InstallScript readScript(const IniFile &ini)
{
    InstallScript script;
    const QString params = parametersSection();
    const auto value = [&](const char *key) { return ini.value(params, QLatin1String(key)); };
    script.programName = value("PROGRAM_NAME");
    script.programVersion = value("PROGRAM_VERSION");
    script.baseInstallPath = value("BASE_INSTALL_PATH");
    // Trailing backslashes are removed, so "C:\Prog\\" becomes "C:\Prog".
    while (script.baseInstallPath.endsWith(QLatin1Char('\\')))
        script.baseInstallPath.chop(1);
    bool ok = false;
    // A missing, non-numeric or below-one count becomes one medium.
    script.mediaCount = value("MEDIACOUNT").toInt(&ok);
    if (!ok || script.mediaCount < 1)
        script.mediaCount = 1;
    script.userName = value("USER_NAME");
    script.userOrg = value("USER_ORG");
    script.registryRoot = value("REGISTRY_ROOT");
    script.installVersion = value("INSTALL_VERSION");
    script.groupName = value("GROUPNAME");

    script.common = readSection(ini, commonSection(), script.mediaCount);
    // Components follow header order. A header that appears twice is read twice, giving two equal
    // components.
    for (const QString &name : ini.sectionLines()) {
        if (name.compare(params, Qt::CaseInsensitive) == 0 ||
            name.compare(commonSection(), Qt::CaseInsensitive) == 0)
            continue;
        script.components.append(readSection(ini, name, script.mediaCount));
        if (name == engineSection())
            script.hasEngine = true;
    }
    return script;
}

std::optional<QString> findUnsafeEntry(const InstallScript &script)
{
    // The common section is checked first, then the components in order; the first offending path
    // gives the message.
    QList<const Section *> sections{&script.common};
    for (const Section &section : script.components)
        sections.append(&section);
    for (const Section *section : sections) {
        // A section's PATH may be absolute but may not hold a ".." segment; file entries must also
        // be relative and free of a drive letter.
        if (slashed(section->path).split(QLatin1Char('/')).contains(QLatin1String("..")))
            return msg::entryOutsideFolder(section->name, QStringLiteral("PATH"), section->path);
        for (const QList<FileEntry> &medium : section->media)
            for (const FileEntry &entry : medium)
                for (const QString &name : {entry.destination, entry.source})
                    if (!staysInside(name))
                        return msg::entryOutsideFolder(section->name, entry.key, name);
    }
    return std::nullopt;
}

RegistryValue parseRegistryValue(const QString &line)
{
    static const QStringList roots{
        QStringLiteral("HKEY_LOCAL_MACHINE"),  QStringLiteral("HKEY_CLASSES_ROOT"),
        QStringLiteral("HKEY_CURRENT_USER"),   QStringLiteral("HKEY_USERS"),
        QStringLiteral("HKEY_CURRENT_CONFIG"), QStringLiteral("HKEY_DYN_DATA")};
    RegistryValue value;
    // The first two characters are skipped. For example, "HKEY_CURRENT_USER\Soft\App;Path;x" gives
    // keyStart 18, nameStart 27 and dataStart 32, so the key path is "Soft\App", the name "Path"
    // and the data "x"; the root is stored in the list's spelling.
    const QString text = line.mid(2);
    for (const QString &root : roots)
        if (text.startsWith(root, Qt::CaseInsensitive))
            value.root = root;
    const qsizetype keyStart = text.indexOf(QLatin1Char('\\')) + 1;
    const qsizetype nameStart = text.indexOf(QLatin1Char(';'), keyStart) + 1;
    const qsizetype dataStart = nameStart > 0 ? text.indexOf(QLatin1Char(';'), nameStart) + 1 : 0;
    // Without a backslash or either ";" the whole result is an empty RegistryValue, even when a
    // root matched.
    if (keyStart <= 0 || nameStart <= 0 || dataStart <= 0)
        return {};
    value.keyPath = text.mid(keyStart, nameStart - 1 - keyStart);
    value.name = text.mid(nameStart, dataStart - 1 - nameStart);
    value.data = text.mid(dataStart);
    return value;
}

} // namespace ordamex

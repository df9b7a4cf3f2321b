#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace ordamex {

// The sections the installer knows by name.
QString parametersSection(); // "Параметры установки"
QString commonSection();     // "Общие установки", always installed
QString engineSection();     // "Менеджер баз данных (BDE32)", the database engine

// The installation script as written: sections of key = value lines. Section and key names are
// compared without regard to case, as the platform's INI access did; a file that is not valid
// UTF-8 is read as code page 1251.
class IniFile
{
public:
    static IniFile fromText(const QString &text);
    static std::optional<IniFile> load(const QString &path);

    // The value, trimmed; empty when absent.
    QString value(const QString &section, const QString &key) const;
    // Section names in file order, as the plain line-by-line pass sees them.
    const QStringList &sectionLines() const { return m_sectionLines; }

private:
    QHash<QString, QHash<QString, QString>> m_values;
    QStringList m_sectionLines;
};

enum class EntryKind { Compressed, Plain };

// One file of a medium: a compressed entry is expanded into `destination`, a plain one is copied
// from the same sub-folder of the medium.
struct FileEntry
{
    EntryKind kind = EntryKind::Compressed;
    QString key;         // "COMPRESS1_2", for messages
    QString destination; // relative to the section's folder; "/" separated
    QString source;      // relative to the distribution folder
    qint64 size = 0;     // for the progress bar only
};

// A group (menu) item: the command relative to the section's folder and the title.
struct GroupItem
{
    QString command;
    QString title;
};

struct Section
{
    QString name;
    QString path; // as written, macros not expanded
    QString hint;
    QList<QList<FileEntry>> media; // entries of medium 1 at index 0
    QList<GroupItem> groupItems;
    QStringList registry; // values as written
};

struct InstallScript
{
    QString programName;
    QString programVersion;
    QString baseInstallPath; // as written
    int mediaCount = 1;
    QString userName;
    QString userOrg;
    QString registryRoot;
    QString installVersion;
    QString groupName;

    Section common;
    QList<Section> components; // every other section in file order, the engine's included
    bool hasEngine = false;

    bool headerComplete() const { return !programName.isEmpty() && !programVersion.isEmpty(); }
    bool versionSupported() const { return installVersion == QLatin1String("6"); }
    const Section *engine() const;
};

InstallScript readScript(const IniFile &ini);

// The first entry of the sections that would write or read outside its folder ("..", an
// absolute path or a drive letter), as a message naming the entry; nothing when all are sound.
std::optional<QString> findUnsafeEntry(const InstallScript &script);

// The parts of a registry line: "HKEY_LOCAL_MACHINE\Software\Org\App;Name;Data", two leading
// characters that are not read.
struct RegistryValue
{
    QString root; // "HKEY_LOCAL_MACHINE", ...; empty when not recognised
    QString keyPath;
    QString name;
    QString data;
};
RegistryValue parseRegistryValue(const QString &line);

} // namespace ordamex

// The installation script: its sections, entries and lists, the macros, the configuration files
// that registry keys become, and the entries that would leave the installation folder.
#include "configstore.h"
#include "installscript.h"
#include "pathmacros.h"
#include "startchecks.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ordamex;

namespace {

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// Two media, a component with a gap in its list, the database engine and a component of its own
// with nothing on the first medium.
const char kScript[] = R"([Параметры установки]
PROGRAM_NAME = Ведолан
PROGRAM_VERSION=6.0
BASE_INSTALL_PATH=%ProgramFilesDir%\Vedolan\\
MEDIACOUNT=2
USER_NAME=Мастер
USER_ORG=Цех
REGISTRY_ROOT=Software\Bremvald\Vedolan.6
INSTALL_VERSION=6
GROUPNAME=Ведолан 6

[Общие установки]
PATH=
COMPRESS1_1=vedolan;vedolan.z;1000
FILE1_2=0,help;index.htm;20
compress1_3=Tips.txt;tips.z;30
COMPRESS1_5=after-gap;gap.z;1
COMPRESS2_1=second;second.z;400
GROUP1=vedolan";Ведолан 6
GROUP2=bin\tool
GROUP4=after-gap";Пропущено
REGISTRY1=0,HKEY_LOCAL_MACHINE\Software\Bremvald\Vedolan.6;UserName;%USER_ID%
REGISTRY2=0,HKEY_CURRENT_USER\Software\Bremvald\Vedolan.6\Settings;Path;a;b
REGISTRY3=
REGISTRY4=0,HKEY_USERS\Ignored;x;y

[Менеджер баз данных (BDE32)]
PATH=%ProgramFilesDir%\Engine
HINT=Ядро баз данных

[Программа для командной строки]
HINT=Без окон
COMPRESS2_1=cli;cli.z;50
)";

InstallScript script()
{
    return readScript(IniFile::fromText(QString::fromUtf8(kScript)));
}

} // namespace

TEST(InstallScript, ReadsParametersComponentsAndMediaLists)
{
    const InstallScript s = script();
    EXPECT_EQ(s.programName, QStringLiteral("Ведолан"));
    EXPECT_EQ(s.baseInstallPath, QStringLiteral("%ProgramFilesDir%\\Vedolan"));
    EXPECT_EQ(s.mediaCount, 2);
    EXPECT_EQ(s.groupName, QStringLiteral("Ведолан 6"));
    EXPECT_TRUE(s.headerComplete());
    EXPECT_TRUE(s.versionSupported());

    ASSERT_EQ(s.components.size(), 2);
    EXPECT_EQ(s.components[0].name, engineSection());
    EXPECT_EQ(s.components[1].hint, QStringLiteral("Без окон"));
    EXPECT_TRUE(s.hasEngine);
    ASSERT_NE(s.engine(), nullptr);

    // The list of medium 1 ends at index 4, where both keys are absent: index 5 is not read.
    ASSERT_EQ(s.common.media.size(), 2);
    const QList<FileEntry> &first = s.common.media[0];
    ASSERT_EQ(first.size(), 3);
    EXPECT_EQ(first[0].kind, EntryKind::Compressed);
    EXPECT_EQ(first[0].destination, QStringLiteral("vedolan"));
    EXPECT_EQ(first[0].source, QStringLiteral("vedolan.z"));
    EXPECT_EQ(first[0].size, 1000);
    EXPECT_EQ(first[1].kind, EntryKind::Plain);
    EXPECT_EQ(first[1].destination, QStringLiteral("help/index.htm"));
    EXPECT_EQ(first[1].source, QStringLiteral("help/index.htm"));
    EXPECT_EQ(first[2].key, QStringLiteral("COMPRESS1_3"));
    EXPECT_EQ(s.common.media[1].size(), 1);
    EXPECT_TRUE(s.components[1].media[0].isEmpty());
    EXPECT_EQ(s.components[1].media[1].size(), 1);

    // The group and registry lists end at the first empty value.
    ASSERT_EQ(s.common.groupItems.size(), 2);
    EXPECT_EQ(s.common.groupItems[0].command, QStringLiteral("vedolan"));
    EXPECT_EQ(s.common.groupItems[0].title, QStringLiteral("Ведолан 6"));
    EXPECT_EQ(s.common.groupItems[1].command, QStringLiteral("bin/tool"));
    EXPECT_EQ(s.common.groupItems[1].title, QStringLiteral("tool"));
    ASSERT_EQ(s.common.registry.size(), 2);
    const RegistryValue value = parseRegistryValue(s.common.registry[1]);
    EXPECT_EQ(value.root, QStringLiteral("HKEY_CURRENT_USER"));
    EXPECT_EQ(value.keyPath, QStringLiteral("Software\\Bremvald\\Vedolan.6\\Settings"));
    EXPECT_EQ(value.name, QStringLiteral("Path"));
    EXPECT_EQ(value.data, QStringLiteral("a;b"));
}

TEST(InstallScript, HeaderAndVersionChecks)
{
    struct Case
    {
        const char *parameters;
        bool headerComplete;
        bool versionSupported;
    };
    const Case cases[] = {
        {"PROGRAM_NAME=P\nPROGRAM_VERSION=1\nINSTALL_VERSION=6", true, true},
        {"PROGRAM_NAME=P\nPROGRAM_VERSION=1", true, false},
        {"PROGRAM_NAME=P\nPROGRAM_VERSION=1\nINSTALL_VERSION=5", true, false},
        {"PROGRAM_NAME=\nPROGRAM_VERSION=1\nINSTALL_VERSION=6", false, true},
        {"PROGRAM_NAME=P\nINSTALL_VERSION=6", false, true},
        {"", false, false},
    };
    for (const Case &c : cases) {
        const InstallScript s = readScript(IniFile::fromText(
            QStringLiteral("[Параметры установки]\n") + QString::fromUtf8(c.parameters)));
        EXPECT_EQ(s.headerComplete(), c.headerComplete) << c.parameters;
        EXPECT_EQ(s.versionSupported(), c.versionSupported) << c.parameters;
        EXPECT_EQ(s.mediaCount, 1) << c.parameters;
        EXPECT_FALSE(s.hasEngine);
    }
}

TEST(InstallScript, ScriptInCodePage1251IsRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Install.ini"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QStringEncoder cp1251("windows-1251");
    file.write(cp1251(QString::fromUtf8(kScript)));
    file.close();
    const auto ini = IniFile::load(path);
    ASSERT_TRUE(ini.has_value());
    const InstallScript s = readScript(*ini);
    EXPECT_EQ(s.programName, QStringLiteral("Ведолан"));
    EXPECT_EQ(s.components.size(), 2);
    EXPECT_FALSE(IniFile::load(dir.filePath(QStringLiteral("missing.ini"))).has_value());
}

TEST(InstallScript, Macros)
{
    const PlatformFolders folders{QStringLiteral("/etc"), QStringLiteral("/usr/local/lib"),
                                  QStringLiteral("/opt")};
    const QString base = QStringLiteral("/opt/Vedolan");
    struct Case
    {
        const char *text;
        const char *expanded;
    };
    const Case paths[] = {
        {"%ProgramFilesDir%\\Vedolan", "/opt/Vedolan"},
        {"%localdir%\\bin\\\\tools\\", "/opt/Vedolan/bin/tools"},
        {"%BASE_INSTALL_PATH%", "/opt/Vedolan"},
        {"%WINDIR%\\x;%SystemDir%", "/etc/x;/usr/local/lib"},
        {"\\sub", "/sub"},
        {"", ""},
    };
    for (const Case &c : paths)
        EXPECT_EQ(expandPath(QString::fromUtf8(c.text), base, folders),
                  QString::fromUtf8(c.expanded))
            << c.text;
    // A base folder that names a macro itself does not expand for ever.
    EXPECT_FALSE(expandPath(QStringLiteral("%LocalDir%"), QStringLiteral("%LocalDir%/a"), folders)
                     .isEmpty());

    const UserData user{QStringLiteral("Иванов"), QStringLiteral("Цех 1")};
    const QDate day(2026, 3, 5);
    const Case data[] = {
        {"%user_id% / %Org_ID%", "Иванов / Цех 1"},
        {"%CurrentDate%", "05.03.2026"},
        {"\"%LocalDir%\\db\"", "/opt/Vedolan/db"},
        {"postgresql://user@host/db", "postgresql://user@host/db"},
    };
    for (const Case &c : data)
        EXPECT_EQ(expandData(QString::fromUtf8(c.text), base, folders, user, day),
                  QString::fromUtf8(c.expanded))
            << c.text;
    EXPECT_EQ(folderBelow(base, QStringLiteral("/etc")), QStringLiteral("/opt/Vedolan/etc"));
}

TEST(InstallScript, EntriesOutsideTheFolderAreRefused)
{
    struct Case
    {
        const char *line;
        const char *key; // named in the message; nullptr when the entry is sound
    };
    const Case cases[] = {
        {"COMPRESS1_1=../../home/x/.profile;a.z;1", "COMPRESS1_1"},
        {"COMPRESS1_1=/etc/cron.d/x;a.z;1", "COMPRESS1_1"},
        {"COMPRESS1_1=C:\\Windows\\x.dll;a.z;1", "COMPRESS1_1"},
        {"COMPRESS1_1=ok;..\\..\\secret;1", "COMPRESS1_1"},
        {"FILE1_1=0,sub\\..\\..;x;1", "FILE1_1"},
        {"FILE1_1=0,;../x;1", "FILE1_1"},
        {"PATH=..\\other", "PATH"},
        {"COMPRESS1_1=lib/a..b/c;a.z;1\nFILE1_2=0,sub/dir;x.txt;1", nullptr},
    };
    for (const Case &c : cases) {
        const InstallScript s = readScript(IniFile::fromText(
            QStringLiteral("[Параметры установки]\nINSTALL_VERSION=6\n[Компонент]\n") +
            QString::fromUtf8(c.line)));
        const auto refusal = findUnsafeEntry(s);
        if (!c.key) {
            EXPECT_FALSE(refusal.has_value()) << c.line;
            continue;
        }
        ASSERT_TRUE(refusal.has_value()) << c.line;
        EXPECT_TRUE(refusal->contains(QLatin1String(c.key))) << refusal->toStdString();
        EXPECT_TRUE(refusal->contains(QStringLiteral("\"Компонент\""))) << refusal->toStdString();
    }
}

TEST(InstallScript, RegistryKeysBecomeConfigurationFiles)
{
    const QString user = QDir::homePath() + QStringLiteral("/config");
    const QString machine = qEnvironmentVariable("XDG_CONFIG_DIRS").section(QLatin1Char(':'), 0, 0);
    struct Case
    {
        const char *root;
        const char *key;
        InstallScope scope;
        QString file;
        const char *group;
    };
    const Case cases[] = {
        {"HKEY_LOCAL_MACHINE", "Software\\Bremvald\\Vedolan.6", InstallScope::User,
         user + QStringLiteral("/Bremvald/Vedolan.6.conf"), ""},
        {"HKEY_LOCAL_MACHINE", "SOFTWARE\\Bremvald\\Vedolan.6\\Install", InstallScope::System,
         machine + QStringLiteral("/Bremvald/Vedolan.6.conf"), "Install"},
        {"HKEY_CURRENT_USER", "Software\\Bremvald\\Vedolan.6\\Settings\\Method",
         InstallScope::System, user + QStringLiteral("/Bremvald/Vedolan.6.conf"),
         "Settings/Method"},
        {"HKEY_CLASSES_ROOT", "Vedolan", InstallScope::System,
         machine + QStringLiteral("/Vedolan.conf"), ""},
    };
    for (const Case &c : cases) {
        const auto location = configLocation(QLatin1String(c.root), QLatin1String(c.key), c.scope);
        ASSERT_TRUE(location.has_value()) << c.key;
        EXPECT_EQ(location->file, c.file) << c.key;
        EXPECT_EQ(location->group, QLatin1String(c.group)) << c.key;
    }
    EXPECT_FALSE(configLocation({}, QStringLiteral("Software\\A\\B"), InstallScope::User));
    EXPECT_FALSE(configLocation(QStringLiteral("HKEY_CURRENT_USER"),
                                QStringLiteral("Software\\..\\..\\x"), InstallScope::User));
}

TEST(InstallScript, SystemReleaseThatTheBuildTargets)
{
    struct Case
    {
        const char *osRelease;
        bool tested;
        const char *name;
    };
    const Case cases[] = {
        {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\nVERSION_ID=\"12\"", true,
         "Debian GNU/Linux 12 (bookworm)"},
        {"ID=debian\nVERSION_ID=13\nPRETTY_NAME='Debian 13'", true, "Debian 13"},
        {"ID=debian\nVERSION_ID=\"11\"\nPRETTY_NAME=\"Debian 11\"", false, "Debian 11"},
        {"ID=ubuntu\nID_LIKE=debian\nVERSION_ID=\"24.04\"\nPRETTY_NAME=\"Ubuntu 24.04\"", false,
         "Ubuntu 24.04"},
        {"ID=debian\nPRETTY_NAME=\"Debian trixie/sid\"", false, "Debian trixie/sid"},
        {"", false, "Linux"},
    };
    for (const Case &c : cases) {
        const SystemRelease release = parseRelease(QString::fromUtf8(c.osRelease));
        EXPECT_EQ(releaseTested(release), c.tested) << c.osRelease;
        EXPECT_EQ(release.prettyName, QString::fromUtf8(c.name));
    }
}

TEST(InstallScript, WritableFolderIsJudgedByTheNearestExistingFolder)
{
    QTemporaryDir dir;
    EXPECT_TRUE(folderWritable(dir.filePath(QStringLiteral("new/deeper"))));
    QFile file(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(folderWritable(dir.filePath(QStringLiteral("file/below"))));
}

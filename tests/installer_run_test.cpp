// Installation runs from media made by the media maker: two media into a temporary folder with
// the user's configuration and menu in temporary XDG folders; an abort; a broken medium.
#include "fileinstall.h"
#include "installation.h"
#include "installscript.h"
#include "mediapack.h"
#include "menugroup.h"
#include "messages.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace ordamex;

namespace {

// Prints QString values in failed expectations as quoted UTF-8 text.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// A file that is missing or cannot be read gives an empty array. A comparison against a file that
// was never written therefore compares two empty arrays.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Parent folders are created first. An ASSERT failing here only returns from this helper, and the
// calling test goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Puts a medium into the drive: the drive holds only that medium's files.
void insertMedium(const QString &media, int medium, const QString &drive)
{
    // The folder is cleared first because QFile::copy does not overwrite. Without this, files from
    // the previous medium would stay in the drive.
    QDir(drive).removeRecursively();
    const QDir from(media + QLatin1Char('/') + mediumFolderName(medium));
    QDirIterator it(from.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Paths relative to the medium's folder keep its subfolders under the drive.
        const QString target = drive + QLatin1Char('/') + from.relativeFilePath(path);
        QDir().mkpath(QFileInfo(target).path());
        QFile::copy(path, target);
    }
}

// Records what the run shows and answers from a script.
struct Frontend : InstallFrontend
{
    QStringList stages, files, messages, mediumQuestions;
    QList<int> progress;
    int abortQuestions = 0;
    // This is called with the number of questions asked so far plus one, so the first question is
    // taken as the one for medium 2. For example, the first askMedium appends one question and
    // calls medium(2). Returning true means the medium is ready.
    std::function<bool(int)> medium = [](int) { return true; };
    // This gets the running count of files shown, 1 for the first.
    std::function<void(int)> onFile = [](int) {};
    // This is the answer askAbort gives; true means abort.
    bool abortAnswer = true;

    void showStage(const QString &text) override { stages.append(text); }
    void showFile(const QString &text) override
    {
        files.append(text);
        onFile(int(files.size()));
    }
    void showProgress(int percent) override { progress.append(percent); }
    void idle() override {}
    bool askMedium(const QString &text) override
    {
        mediumQuestions.append(text);
        return medium(int(mediumQuestions.size()) + 1);
    }
    bool askAbort() override
    {
        ++abortQuestions;
        return abortAnswer;
    }
    void tell(const QString &text, const QString &) override { messages.append(text); }
};

class InstallerRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        tree = dir.filePath(QStringLiteral("tree"));
        media = dir.filePath(QStringLiteral("media"));
        drive = dir.filePath(QStringLiteral("drive"));
        target = dir.filePath(QStringLiteral("opt/Vedolan"));
        // The literal is split so that the hex escape stops after 7f; in "\x7fELF" the escape
        // would also take in the following E and F. The length is given as 4 explicitly.
        QByteArray program("\x7f"
                           "ELF",
                           4);
        // This appends the decimal text of i*7919 mod 104729 for 60000 values, so the program body
        // is large, varied and the same on every run.
        for (int i = 0; i < 60000; ++i)
            program += QByteArray::number(i * 7919 % 104729);
        writeFile(tree + QStringLiteral("/lib/vedolan/vedolan"), program);
        // The two command-line files are tails of the same data with different lengths, so a
        // mix-up between them shows in the content comparison.
        writeFile(tree + QStringLiteral("/lib/vedolan/vedolan-cli"), program.right(5000));
        writeFile(tree + QStringLiteral("/lib/vedolan/vedolan-cli-full"), program.right(7000));
        writeFile(tree + QStringLiteral("/lib/vedolan/vedolan.svg"), "<svg/>");
        writeFile(tree + QStringLiteral("/lib/vedolan/Tips.txt"), "Совет дня\r\n");
        writeFile(tree + QStringLiteral("/share/vedolan/help/index.htm"), "<html>справка</html>");
        writeFile(tree + QStringLiteral("/share/vedolan/fonts/Font.ttf"), QByteArray(3000, 'f'));
        // This file and the bin symlink are expected to be left out by the packer, as the check on
        // skipped below requires.
        writeFile(tree + QStringLiteral("/share/applications/other.desktop"), "not ours");
        QDir().mkpath(tree + QStringLiteral("/bin"));
        QFile::link(QStringLiteral("../lib/vedolan/vedolan"),
                    tree + QStringLiteral("/bin/vedolan"));

        PackOptions options;
        options.tree = tree;
        options.out = media;
        options.media = 2;
        // The template is read from the path that ORDAMEX_MEDIA_SCRIPT expands to. An unreadable
        // file gives an empty string, which the next assertion but one rejects.
        options.scriptTemplate = QString::fromUtf8(readAll(QStringLiteral(ORDAMEX_MEDIA_SCRIPT)));
        options.eula = QStringLiteral("Соглашение");
        ASSERT_FALSE(options.scriptTemplate.isEmpty());
        const PackResult packed = packMedia(options);
        // The packer's error text is printed only when packing fails.
        ASSERT_TRUE(packed.report.has_value()) << packed.error.toStdString();
        EXPECT_EQ(packed.report->media, 2);
        EXPECT_EQ(packed.report->skipped,
                  QStringList({QStringLiteral("bin/vedolan"),
                               QStringLiteral("share/applications/other.desktop")}));

        // Medium 1 goes into the drive so that the script is read from the drive, as an
        // installation would read it.
        insertMedium(media, 1, drive);
        const auto ini = IniFile::load(drive + QStringLiteral("/Install.ini"));
        ASSERT_TRUE(ini.has_value());
        script = readScript(*ini);
        ASSERT_TRUE(script.headerComplete());
        ASSERT_FALSE(findUnsafeEntry(script).has_value());

        choices.installFolder = target;
        choices.distributionFolder = drive;
        // Every component in the script is selected. Tests that need fewer remove names from this
        // list.
        for (const Section &section : script.components)
            choices.components.append(section.name);
        choices.user = {QStringLiteral("Иванов"), QStringLiteral("Цех")};
        choices.scope = InstallScope::User;
        // The fixed day makes the InstallDate value stable; it is checked as day.month.year
        // further on.
        choices.folders = platformFolders(InstallScope::User);
        choices.today = QDate(2026, 12, 13);
        // When the run asks for a medium, that medium is put into the drive and reported as
        // present.
        frontend.medium = [this](int medium) {
            insertMedium(media, medium, drive);
            return true;
        };
    }

    // A new Installation is built for each call. Tests that must call requestAbort on it build
    // their own instead.
    RunResult run()
    {
        Installation installation(script, choices, frontend);
        return installation.run();
    }

    QString configFile() const
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
               QStringLiteral("/Bremvald/Vedolan.6.conf");
    }
    QString menuFile(const QString &name) const
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
               QLatin1Char('/') + name;
    }

    // The whole data location is removed so that menu files from one test cannot satisfy the
    // checks of the next.
    void TearDown() override
    {
        QFile::remove(configFile());
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
            .removeRecursively();
    }

    // The temporary folder and everything created under it are removed when the fixture is
    // destroyed.
    QTemporaryDir dir;
    QString tree, media, drive, target;
    InstallScript script;
    InstallChoices choices;
    Frontend frontend;
};

// These are the seven files expected in the installation folder. The bin symlink and the other
// desktop file are missing because the packer skipped them.
const QStringList kInstalled{
    QStringLiteral("lib/vedolan/vedolan"),          QStringLiteral("lib/vedolan/vedolan-cli"),
    QStringLiteral("lib/vedolan/vedolan-cli-full"), QStringLiteral("lib/vedolan/vedolan.svg"),
    QStringLiteral("lib/vedolan/Tips.txt"),         QStringLiteral("share/vedolan/help/index.htm"),
    QStringLiteral("share/vedolan/fonts/Font.ttf")};

} // namespace

// The abort is requested before the run starts. Answering No asks exactly once, and the run
// completes. Only medium 2 is asked for, since medium 1 is already in the drive. Progress must
// never go down and must end at 100.
TEST_F(InstallerRun, TwoMediaInstallEveryFileTheConfigurationAndTheMenu)
{
    // A cancel answered No lets the run go on.
    Installation installation(script, choices, frontend);
    installation.requestAbort();
    frontend.abortAnswer = false;
    EXPECT_EQ(installation.run(), RunResult::Completed);
    EXPECT_EQ(frontend.abortQuestions, 1);
    EXPECT_EQ(frontend.mediumQuestions, QStringList{msg::insertMedium(2)});
    EXPECT_TRUE(frontend.messages.isEmpty())
        << frontend.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(frontend.stages, QStringList({msg::stagePreparing(), msg::stageFiles(),
                                            msg::stageConfiguration(), msg::stageMenu()}));
    EXPECT_EQ(frontend.progress.last(), 100);
    EXPECT_TRUE(std::is_sorted(frontend.progress.begin(), frontend.progress.end()));
    EXPECT_EQ(frontend.files.size(), kInstalled.size());

    for (const QString &file : kInstalled)
        EXPECT_EQ(readAll(target + QLatin1Char('/') + file),
                  readAll(tree + QLatin1Char('/') + file))
            << file.toStdString();
    // The program keeps its executable bit, and the text file gets none.
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("/lib/vedolan/vedolan")).isExecutable());
    EXPECT_FALSE(QFileInfo(target + QStringLiteral("/lib/vedolan/Tips.txt")).isExecutable());
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/bin/vedolan")));

    QSettings config(configFile(), QSettings::IniFormat);
    config.beginGroup(QStringLiteral("Install"));
    EXPECT_EQ(config.value(QStringLiteral("UserName")).toString(), QStringLiteral("Иванов"));
    EXPECT_EQ(config.value(QStringLiteral("Organization")).toString(), QStringLiteral("Цех"));
    EXPECT_EQ(config.value(QStringLiteral("InstallDate")).toString(), QStringLiteral("13.12.2026"));
    EXPECT_EQ(config.value(QStringLiteral("InstallPath")).toString(), target);
    EXPECT_FALSE(config.value(QStringLiteral("ProgramVersion")).toString().isEmpty());

    // All menu file names come from an id derived from the group name. Only entry -1 is expected,
    // and no -2.
    const QString id = menuGroupId(script.groupName);
    const QString entry = QString::fromUtf8(
        readAll(menuFile(QStringLiteral("applications/") + id + QStringLiteral("-1.desktop"))));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nName=Ведолан 6\n"))) << entry.toStdString();
    EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=\"") + target +
                               QStringLiteral("/lib/vedolan/vedolan\"\n")))
        << entry.toStdString();
    EXPECT_TRUE(entry.contains(QStringLiteral("\nIcon=") + target +
                               QStringLiteral("/lib/vedolan/vedolan.svg\n")));
    EXPECT_TRUE(entry.contains(QStringLiteral("Categories=X-") + id + QLatin1Char(';')));
    EXPECT_FALSE(QFileInfo::exists(
        menuFile(QStringLiteral("applications/") + id + QStringLiteral("-2.desktop"))));
    EXPECT_TRUE(QString::fromUtf8(readAll(menuFile(QStringLiteral("desktop-directories/") + id +
                                                   QStringLiteral(".directory"))))
                    .contains(QStringLiteral("Name=Ведолан 6")));
    const QString menu = QString::fromUtf8(
        readAll(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                QStringLiteral("/menus/applications-merged/") + id + QStringLiteral(".menu")));
    EXPECT_TRUE(menu.contains(QStringLiteral("<Name>Ведолан 6</Name>")));
    EXPECT_TRUE(menu.contains(QStringLiteral("<Category>X-") + id + QStringLiteral("</Category>")));
}

TEST_F(InstallerRun, ComponentLeftOutIsNotInstalled)
{
    // Leaving out this component must drop both command-line programs while the help is still
    // installed.
    choices.components.removeAll(QStringLiteral("Программа для командной строки"));
    EXPECT_EQ(run(), RunResult::Completed);
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/lib/vedolan/vedolan-cli")));
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/lib/vedolan/vedolan-cli-full")));
    EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/share/vedolan/help/index.htm")));
}

TEST_F(InstallerRun, AbortAnsweredYesStopsBeforeTheNextFile)
{
    Installation installation(script, choices, frontend);
    // Asking for the abort when the second file is shown means the default Yes answer stops the
    // run. The second file was shown but must not be written. No medium question is asked, because
    // the stop comes before medium 2.
    frontend.onFile = [&](int count) {
        if (count == 2)
            installation.requestAbort();
    };
    EXPECT_EQ(installation.run(), RunResult::NotCompleted);
    EXPECT_EQ(frontend.abortQuestions, 1);
    EXPECT_EQ(frontend.messages, QStringList{msg::notCompleted()});
    EXPECT_EQ(frontend.files.size(), 2);
    EXPECT_TRUE(frontend.mediumQuestions.isEmpty());
    // The first file stays; nothing after it, no configuration, no menu.
    int present = 0;
    for (const QString &file : kInstalled)
        present += QFileInfo::exists(target + QLatin1Char('/') + file);
    EXPECT_EQ(present, 1);
    EXPECT_FALSE(QFileInfo::exists(configFile()));
    EXPECT_FALSE(QFileInfo::exists(menuFile(QStringLiteral("desktop-directories"))));
}

TEST_F(InstallerRun, CancelAtTheMediumQuestionAsksAboutAborting)
{
    // Cancel, then No to the abort question and the medium is asked for again; Cancel and Yes end
    // the run.
    int asked = 0;
    Installation installation(script, choices, frontend);
    frontend.abortAnswer = false;
    // Trace: first medium question gets Cancel, then abort is answered No. Second medium question
    // sets abortAnswer and gets Cancel, then abort is answered Yes. That gives two questions of
    // each kind.
    frontend.medium = [&](int) {
        if (++asked == 2)
            frontend.abortAnswer = true;
        return false;
    };
    EXPECT_EQ(installation.run(), RunResult::NotCompleted);
    EXPECT_EQ(frontend.mediumQuestions.size(), 2);
    EXPECT_EQ(frontend.abortQuestions, 2);
    EXPECT_EQ(frontend.messages, QStringList{msg::notCompleted()});
    EXPECT_FALSE(QFileInfo::exists(configFile()));
}

TEST_F(InstallerRun, BrokenArchiveFailsTheRunAndKeepsTheOldFile)
{
    const QString old = target + QStringLiteral("/lib/vedolan/vedolan");
    writeFile(old, "old program");
    QString source;
    // The archive holding the main program is looked up on medium 1. Its source path is used to
    // damage that archive and is also named in the expected message.
    for (const FileEntry &entry : script.common.media[0])
        if (entry.destination == QLatin1String("lib/vedolan/vedolan"))
            source = drive + QLatin1Char('/') + entry.source;
    ASSERT_FALSE(source.isEmpty());
    QByteArray broken = readAll(source);
    // Cutting the archive to half its size makes it unreadable as a source.
    broken.truncate(broken.size() / 2);
    writeFile(source, broken);

    EXPECT_EQ(run(), RunResult::NotCompleted);
    ASSERT_EQ(frontend.messages.size(), 1);
    EXPECT_EQ(frontend.messages[0], msg::fileFailed(old, source, msg::reasonSource()));
    EXPECT_EQ(readAll(old), QByteArray("old program"));
    // QDir::Hidden includes dot files, so a temporary file left beside the program would be found
    // by this filter.
    EXPECT_TRUE(QDir(target + QStringLiteral("/lib/vedolan"))
                    .entryList(QDir::Files | QDir::Hidden)
                    .filter(QStringLiteral(".vedolan."))
                    .isEmpty());
    EXPECT_FALSE(QFileInfo::exists(configFile()));
}

TEST_F(InstallerRun, FolderThatCannotBeCreatedEndsTheRun)
{
    // A regular file sits where the installation folder should go, so the folder cannot be created
    // there.
    writeFile(dir.filePath(QStringLiteral("blocked")), "a file where the folder should be");
    choices.installFolder = dir.filePath(QStringLiteral("blocked"));
    EXPECT_EQ(run(), RunResult::NotCompleted);
    ASSERT_EQ(frontend.messages.size(), 1);
    // The message must start with the folder error text, followed by a carriage return and a
    // quote.
    EXPECT_TRUE(frontend.messages[0].startsWith(QStringLiteral("Ошибка создания каталога\r\"")));
    EXPECT_EQ(frontend.files.size(), 1);
}

// Four files of 40000 random bytes, each seeded by its index so every run is the same, must be
// split over media of at most 50000 bytes. Random bytes hardly compress, so at least two media are
// needed. Every medium must carry its marker, hold no more than mediumBytes, and all four entries
// must be listed.
TEST(MediaPack, SizeOfAMediumDecidesTheirNumber)
{
    QTemporaryDir dir;
    const QString tree = dir.filePath(QStringLiteral("tree"));
    for (int i = 1; i <= 4; ++i) {
        QByteArray noise(40000, Qt::Uninitialized);
        QRandomGenerator random(i);
        for (char &byte : noise)
            byte = char(random.bounded(256));
        writeFile(tree + QStringLiteral("/part%1.bin").arg(i), noise);
    }
    PackOptions options;
    options.tree = tree;
    options.out = dir.filePath(QStringLiteral("media"));
    options.mediumBytes = 50000;
    options.scriptTemplate =
        QStringLiteral("[Параметры установки]\nPROGRAM_NAME=P\n[Общие установки]\nTREE=.\n");
    const PackResult packed = packMedia(options);
    ASSERT_TRUE(packed.report.has_value()) << packed.error.toStdString();
    EXPECT_GE(packed.report->media, 2);
    const auto ini = IniFile::load(options.out + QStringLiteral("/disk1/Install.ini"));
    ASSERT_TRUE(ini.has_value());
    const InstallScript script = readScript(*ini);
    EXPECT_EQ(script.mediaCount, packed.report->media);
    qsizetype entries = 0;
    for (int medium = 1; medium <= script.mediaCount; ++medium) {
        EXPECT_TRUE(QFileInfo::exists(options.out + QLatin1Char('/') + mediumFolderName(medium) +
                                      QLatin1Char('/') + mediumMarker(medium)));
        qint64 stored = 0;
        for (const FileEntry &entry : script.common.media[medium - 1])
            stored += QFileInfo(options.out + QLatin1Char('/') + mediumFolderName(medium) +
                                QLatin1Char('/') + entry.source)
                          .size();
        EXPECT_LE(stored, options.mediumBytes);
        entries += script.common.media[medium - 1].size();
    }
    EXPECT_EQ(entries, 4);

    // Too small a medium for the number asked for, and a folder that is not empty.
    options.media = 1;
    options.out = dir.filePath(QStringLiteral("media2"));
    EXPECT_FALSE(packMedia(options).report.has_value());
    options.media = 0;
    options.out = dir.filePath(QStringLiteral("media"));
    EXPECT_FALSE(packMedia(options).report.has_value());
}

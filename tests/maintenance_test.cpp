/*
 * Exercises database maintenance: archiving each table into a compressed file with a manifest,
 * restoring it, repairing tables, moving the configured database location, the compressor's
 * limits, cleanup of work folders, and the restore journal. The Maintenance fixture fills a
 * database, dumps it and archives it in SetUp, and is instantiated for both database kinds. Each
 * test then spoils the archive or the database and compares a fresh dump with the saved one. The
 * helpers restore and repair tell the notices of each stage before starting the next, as the
 * programs do. The KilledRuns tests run the command-line program under strace, kill it at each
 * rename in turn, and check what the next command finds.
 */
#include "clisupport.h"
#include "core/database.h"
#include "core/messages.h"
#include "core/offcutstorage.h"
#include "core/sqlsupport.h"
#include "core/stagingfolder.h"
#include "core/tablelayout.h"
#include "maintenance/archive.h"
#include "maintenance/archivemanifest.h"
#include "maintenance/compressor.h"
#include "maintenance/maintenancemessages.h"
#include "maintenance/relocation.h"
#include "maintenance/repair.h"
#include "maintenance/restorejournal.h"
#include "settings/paths.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <zlib.h>

using namespace vedolan;
using namespace vedolan::test;

namespace {

// Every table of a database as text, row by row in key order; each value as its column's type
// reads it, so that a folder and a server compare equal.
QStringList dump(Database &db)
{
    QStringList lines;
    // Tables come in finalLayout's order, and rows are sorted by each table's primary key, so two
    // dumps of equal data are equal lists.
    for (const TableDef &t : finalLayout()) {
        QStringList names;
        for (const ColumnDef &c : t.columns)
            names.append(c.name);
        QSqlQuery q = sql::query(db);
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT ") + names.join(QStringLiteral(", ")) +
                           QStringLiteral(" FROM ") + t.name + QStringLiteral(" ORDER BY ") +
                           t.primaryKey.join(QStringLiteral(", "))))
            << q.lastError().text().toStdString();
        while (q.next()) {
            QStringList values;
            for (std::size_t i = 0; i < t.columns.size(); ++i) {
                const QVariant v = q.value(int(i));
                const QString type = t.columns[i].type;
                values.append(v.isNull()                         ? QStringLiteral("NULL")
                              : type == QLatin1String("BOOLEAN") ? QString::number(v.toBool())
                              : type == QLatin1String("REAL")    ? QString::number(v.toDouble())
                                                                 : v.toString());
            }
            // Every row becomes one line of the form "table:v0|v1|…". For example, row 1 of zakaz
            // starts "zakaz:100|".
            lines.append(t.name + QLatin1Char(':') + values.join(QLatin1Char('|')));
        }
    }
    return lines;
}

// Rows in every table: orders, details, extra sheets, materials, offcuts, statistics, the
// catalogue; Cyrillic text, a NULL, fractions and both truth values among them.
void fill(Database &db, int rows)
{
    // All tables are filled in a single write, committed at the end; any failing insert stops the
    // helper before the commit.
    ASSERT_TRUE(db.beginWrite());
    for (const TableDef &t : finalLayout()) {
        QStringList marks;
        QStringList names;
        for (const ColumnDef &c : t.columns) {
            names.append(c.name);
            marks.append(QStringLiteral("?"));
        }
        QSqlQuery q = sql::query(db);
        ASSERT_TRUE(q.prepare(QStringLiteral("INSERT INTO ") + t.name + QStringLiteral(" (") +
                              names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                              marks.join(QStringLiteral(", ")) + QLatin1Char(')')));
        for (int r = 1; r <= rows; ++r) {
            for (std::size_t j = 0; j < t.columns.size(); ++j) {
                const QString type = t.columns[j].type;
                QVariant v;
                // INTEGER columns get r*100+j, so the first column of row 3 holds 300; the tests
                // that delete Zakaz_No 100 rely on this.
                if (type == QLatin1String("INTEGER"))
                    v = r * 100 + int(j);
                else if (type == QLatin1String("BOOLEAN"))
                    v = (r + int(j)) % 2 == 0;
                else if (type == QLatin1String("REAL"))
                    v = r * 1.25 + double(j);
                else if (t.columns[j].name == QLatin1String("Zakaz_Date"))
                    v = QStringLiteral("2024-05-%1").arg(r % 28 + 1, 2, 10, QLatin1Char('0'));
                else if (j % 5 == 4 && r == 2)
                    v = QVariant(QMetaType(QMetaType::QString));
                else
                    v = QStringLiteral("Шкаф %1").arg(r);
                q.bindValue(int(j), v);
            }
            ASSERT_TRUE(q.exec()) << t.name.toStdString() << q.lastError().text().toStdString();
        }
        // Keys were inserted explicitly, so the table's key sequence is moved past them; later
        // inserts then get keys above the filled ones.
        ASSERT_TRUE(db.continueKeys(t));
    }
    ASSERT_TRUE(db.commit());
}

void exec(Database &db, const QString &sql)
{
    QSqlQuery q = sql::query(db);
    ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
}

QString lastMessage(const ScriptedPrompt &prompt)
{
    // Gives an empty string when nothing was told.
    return prompt.messages.isEmpty() ? QString() : prompt.messages.back().text;
}

// A restore as the programs run it: its messages told, then the tables opened again.
DbResult<int> restore(Database &db, const QString &archive, ScriptedPrompt &prompt,
                      ProgressSink *progress = nullptr)
{
    // The restore's own notices are told before the tables are reopened. Reopening may ask a
    // question, such as converting an older layout, and that must come after the done message.
    const RestoreOutcome outcome = restoreDatabase(db, archive, prompt, progress);
    tellAll(prompt, outcome.restored.notices);
    const Reported<int> reopened = reopenRestored(db, outcome, prompt);
    tellAll(prompt, reopened.notices);
    // The result is the reopening's, not the restore's.
    return reopened.result;
}

// A repair as the programs run it: what the recovery of the files says is told before the tables
// are opened again.
DbResult<> repair(Database &db, ScriptedPrompt &prompt, ProgressSink *progress = nullptr)
{
    // The recovered result is passed to rebuildTables, so the rebuild knows what the recovery of
    // damaged files did.
    const Reported<> recovered = recoverDamagedTables(db);
    tellAll(prompt, recovered.notices);
    const Reported<> repaired = rebuildTables(db, recovered.result, prompt, progress);
    tellAll(prompt, repaired.notices);
    return repaired.result;
}

class Maintenance : public OnOpenDatabase
{
protected:
    void SetUp() override
    {
        OnOpenDatabase::SetUp();
        // A skipped or failed base setup leaves nothing to fill, for example when no test server
        // is available.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Three rows per table. The dump is taken before archiving, so "before" is exactly what a
        // sound restore must give back.
        fill(db, 3);
        before = dump(db);
        ASSERT_TRUE(archiveDatabase(db, archive, prompt).result);
        // SetUp's messages are cleared so each test counts only its own.
        prompt.messages.clear();
    }

    QString datFile(const char *table) const
    {
        // Every table's archive file is named after the table with "_db.dat" appended.
        return archive + QLatin1Char('/') + QLatin1String(table) + QStringLiteral("_db.dat");
    }

    QString archive = freshFolder(QStringLiteral("archive"));
    QStringList before;
};

TEST_P(Maintenance, ARestoreGivesBackEveryRowOfTheArchive)
{
    for (const ArchiveEntry &e : archiveEntries()) {
        QFile file(archive + QLatin1Char('/') + e.fileName());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << e.fileName().toStdString();
        // Every archive file must start with the same two fixed bytes.
        EXPECT_EQ(file.read(2), QByteArray("\x78\x01", 2)) << e.fileName().toStdString();
    }
    EXPECT_EQ(QDir(archive).entryList({QStringLiteral("*.dat")}, QDir::Files).size(), 9);
    EXPECT_TRUE(QFileInfo::exists(archive + QLatin1Char('/') + manifestName()));

    exec(db, QStringLiteral("DELETE FROM details"));
    exec(db, QStringLiteral("UPDATE zakaz SET Zakaz_Name = 'другой'"));
    RecordingProgress progress;
    const DbResult<int> restored = restore(db, archive, prompt, &progress);
    ASSERT_TRUE(restored) << restored.error().text().toStdString();
    // The result counts restored tables: nine, matching the nine .dat files and the nine progress
    // steps.
    EXPECT_EQ(*restored, 9);
    EXPECT_EQ(lastMessage(prompt), msg::restoreDone());
    EXPECT_EQ(progress.steps, 9);
    EXPECT_TRUE(progress.finished);
    ASSERT_TRUE(db.isOpen());
    EXPECT_EQ(dump(db), before);
    // New orders take keys after the restored ones.
    QSqlQuery q = sql::query(db);
    ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO zakaz (Zakaz_Name) VALUES ('новый') "
                                      "RETURNING Zakaz_No")) &&
                q.next());
    // fill gave orders the keys 100, 200 and 300, so a new order must get a key above 300.
    EXPECT_GT(q.value(0).toInt(), 300);
}

TEST_P(Maintenance, AnArchiveWithoutANeededFileIsRefusedUntouched)
{
    ASSERT_TRUE(QFile::remove(datFile("details")));
    // The database is changed after archiving, so "changed" differs from "before" and shows
    // whether the refused restore touched anything.
    exec(db, QStringLiteral("DELETE FROM zakaz WHERE Zakaz_No = 100"));
    const QStringList changed = dump(db);
    const DbResult<int> restored = restore(db, archive, prompt);
    EXPECT_TRUE(restored.failed());
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.messages[0].text, msg::archiveIncomplete());
    EXPECT_EQ(prompt.messages[0].caption, msg::restoreFailedCaption());
    ASSERT_TRUE(db.isOpen());
    EXPECT_EQ(dump(db), changed);
}

TEST_P(Maintenance, ADamagedArchiveFileIsNamedAndTheDatabaseKept)
{
    struct Case
    {
        const char *table;
        std::function<void(QByteArray &)> damage;
    };
    const Case cases[] = {
        {"details", [](QByteArray &b) { b[b.size() / 2] = char(b[b.size() / 2] ^ 0x40); }},
        {"zakaz", [](QByteArray &b) { b.truncate(b.size() / 2); }},
        {"doplist", [](QByteArray &b) { b.append("more"); }},
        // A sound stream of something that is not a table file.
        {"addoth", [](QByteArray &b) { b = qCompress(QByteArray(5000, 'x')).mid(4); }},
    };
    exec(db, QStringLiteral("DELETE FROM zakaz WHERE Zakaz_No = 100"));
    const QStringList changed = dump(db);
    // With its manifest the file disagrees with its entry; an archive of an older version has
    // none, and the stream itself is refused.
    const QString manifest = archive + QLatin1Char('/') + manifestName();
    // The manifest is removed for the second pass and not put back, so every case runs first
    // against its manifest entry and then against the stream alone.
    for (const bool withManifest : {true, false}) {
        if (!withManifest) {
            ASSERT_TRUE(QFile::remove(manifest));
        }
        for (const Case &c : cases) {
            SCOPED_TRACE(c.table);
            SCOPED_TRACE(withManifest ? "manifest" : "no manifest");
            const QString file = datFile(c.table);
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray sound = f.readAll();
            f.close();
            QByteArray bad = sound;
            c.damage(bad);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bad);
            f.close();

            prompt.messages.clear();
            const DbResult<int> restored = restore(db, archive, prompt);
            EXPECT_TRUE(restored.failed());
            // The error names the damaged archive file, and so does the last message.
            EXPECT_EQ(restored.error().where, file);
            ASSERT_FALSE(prompt.messages.isEmpty());
            EXPECT_TRUE(prompt.messages.back().text.contains(file));
            EXPECT_EQ(prompt.messages.back().caption, msg::restoreFailedCaption());

            // A second Database opened on the same location must see the state from before the
            // restore, which shows nothing was written to disk.
            Database again(location);
            ASSERT_TRUE(again.OpenDatabase(prompt));
            EXPECT_EQ(dump(again), changed);
            ASSERT_TRUE(db.isOpen());

            // The sound bytes are written back so the next case damages only its own file.
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(sound);
            f.close();
        }
    }
    // No unpacked file stays behind beside the tables.
    if (!db.folder().isEmpty()) {
        EXPECT_EQ(QDir(db.folder()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList());
    }
}

TEST_P(Maintenance, ArchiveAndRestoreWaitForOtherCopiesToClose)
{
    // A second open copy makes both archive and restore refuse. Restore reports restoreBusy with
    // the caption Ошибка, and archive returns archiveBusy as its only notice.
    Database other(location);
    ASSERT_TRUE(other.OpenDatabase(prompt));
    exec(db, QStringLiteral("DELETE FROM zakaz"));
    const QStringList changed = dump(db);

    EXPECT_TRUE(restore(db, archive, prompt).failed());
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.messages[0].text, msg::restoreBusy());
    EXPECT_EQ(prompt.messages[0].caption, QStringLiteral("Ошибка"));
    ASSERT_TRUE(db.isOpen());
    EXPECT_EQ(dump(db), changed);

    const Reported<int> busy = archiveDatabase(db, freshFolder(QStringLiteral("second")), prompt);
    EXPECT_TRUE(busy.result.failed());
    ASSERT_EQ(busy.notices.size(), 1u);
    EXPECT_EQ(busy.notices[0].text, msg::archiveBusy());

    // Once the other copy is closed, the same restore goes through.
    other.close();
    EXPECT_TRUE(restore(db, archive, prompt));
    EXPECT_EQ(dump(db), before);
}

TEST_P(Maintenance, ARepairReleasesOffcutReservationsOlderThanTheLimitAndSaysSo)
{
    OffcutStorage offcuts(db, prompt);
    for (int zakazNo : {7, 8, 9})
        ASSERT_EQ(*offcuts.reserve(zakazNo, QStringLiteral("Нет"), {}), ReserveEnd::Reserved);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QSqlQuery q = sql::query(db);
    // Reserved 15 and 13 days ago: a piece each of the rows of no material.
    ASSERT_TRUE(q.exec(
        QStringLiteral("INSERT INTO offres (Res_Zakaz, Res_Matherial, Res_Articul, "
                       "Res_Height, Res_Width, Res_Count, Res_Time, Res_By) "
                       "VALUES (7, -1, '', 600, 400, 1, '%1', 'a@b'), "
                       "(8, -1, '', 700, 400, 1, '%2', 'a@b')")
            .arg(now.addDays(-15).toString(Qt::ISODate), now.addDays(-13).toString(Qt::ISODate))))
        << q.lastError().text().toStdString();
    // Limit 14 days with a fixed now: the row from 15 days ago, for order 7, is released, and the
    // one from 13 days ago, for order 8, stays. The release notice comes before repairDone.
    const Reported<> repaired = rebuildTables(db, {}, prompt, nullptr, 14, now);
    ASSERT_TRUE(repaired.result);
    ASSERT_EQ(repaired.notices.size(), 2u);
    EXPECT_EQ(repaired.notices[0].text, msg::reservationsReleased(14, 1, {QStringLiteral("7")}));
    EXPECT_EQ(repaired.notices[1].text, msg::repairDone());
    ASSERT_EQ(offcuts.reservations()->size(), 1u);
    EXPECT_EQ(offcuts.reservations()->front().zakazNo, 8);
    // Nothing older: the repair says only what it always said.
    const Reported<> again = rebuildTables(db, {}, prompt, nullptr, 14, now);
    ASSERT_EQ(again.notices.size(), 1u);
    EXPECT_EQ(again.notices[0].text, msg::repairDone());
}

TEST_P(Maintenance, ARepairRunsItsTwentyThreeStepsAndKeepsTheRows)
{
    RecordingProgress progress;
    ASSERT_TRUE(repair(db, prompt, &progress));
    EXPECT_EQ(progress.text, msg::repairProgress());
    // The progress maximum and the number of steps taken are both 23.
    EXPECT_EQ(progress.maximum, 23);
    EXPECT_EQ(progress.steps, 23);
    EXPECT_TRUE(progress.finished);
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.messages[0].text, msg::repairDone());
    EXPECT_EQ(prompt.messages[0].caption, msg::repairDoneCaption());
    ASSERT_TRUE(db.isOpen());
    EXPECT_EQ(dump(db), before);
}

// Every file of a folder, by name.
std::map<QString, QByteArray> filesOf(const QString &folder)
{
    std::map<QString, QByteArray> files;
    // Hidden files are included and subfolders are not read, so a work folder inside never appears
    // in the map.
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        QFile f(folder + QLatin1Char('/') + name);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        files[name] = f.readAll();
    }
    return files;
}

void putFiles(const QString &folder, const std::map<QString, QByteArray> &files)
{
    // Every file is deleted first, so afterwards the folder holds exactly the given set and
    // nothing the case added.
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        QFile::remove(folder + QLatin1Char('/') + name);
    for (const auto &[name, bytes] : files)
        writeFile(folder, name.toUtf8().constData(), bytes);
}

// The work folders and the restore journal that a run may leave in a folder.
QStringList leftovers(const QString &folder)
{
    // Matches work folders by their prefix, temporary files and the restore journal, hidden ones
    // included.
    return QDir(folder).entryList(
        {QStringLiteral(".vedolan-*"), QStringLiteral("*.tmp"), restoreJournalName()},
        QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

TEST_P(Maintenance, AnArchiveThatIsNotOneRunIsRefusedUntouched)
{
    exec(db, QStringLiteral("DELETE FROM zakaz WHERE Zakaz_No = 100"));
    // The second archive is taken after order 100 is deleted, so its zakaz file differs from the
    // main archive's.
    const QString other = freshFolder(QStringLiteral("other"));
    ASSERT_TRUE(archiveDatabase(db, other, prompt).result);
    exec(db, QStringLiteral("DELETE FROM details"));
    const QStringList changed = dump(db);
    const QString manifest = archive + QLatin1Char('/') + manifestName();
    const std::map<QString, QByteArray> sound = filesOf(archive);
    const QByteArray described = sound.at(manifestName());
    auto describe = [&](const QByteArray &text) {
        // Writes directly under the manifest's file name, so putFiles below restores it with the
        // other files.
        writeFile(archive, "vedolan-archive.manifest", text);
    };
    struct Case
    {
        const char *what;
        std::function<void()> spoil;
        QString named;
        QString cause;
    };
    // Each case spoils one thing: a manifest marked unfinished, zakaz taken from the other run,
    // info's line dropped from the manifest, un_kat deleted, or a manifest cut down to three
    // lines. Each must be named by the error with its own cause.
    const Case cases[] = {
        {"a run that did not finish",
         [&] { describe(QByteArray(described).replace("state finished", "state unfinished")); },
         manifest, msg::archiveUnfinished()},
        {"a file of another run",
         [&] {
             // An ASSERT inside the lambda only returns from the lambda; the failure is still
             // recorded.
             ASSERT_TRUE(QFile::remove(datFile("zakaz")));
             ASSERT_TRUE(QFile::copy(other + QStringLiteral("/zakaz_db.dat"), datFile("zakaz")));
         },
         datFile("zakaz"), msg::archiveFileDisagrees()},
        {"a file the manifest does not list",
         [&] {
             QList<QByteArray> lines = described.split('\n');
             lines.removeIf([](const QByteArray &l) { return l.startsWith("file info_db.dat "); });
             describe(lines.join('\n'));
         },
         datFile("info"), msg::archiveFileNotListed()},
        {"a listed file missing", [&] { ASSERT_TRUE(QFile::remove(datFile("un_kat"))); },
         datFile("un_kat"), msg::archiveFileMissing()},
        {"a damaged manifest", [&] { describe("vedolan-archive 1\nstate finished\nfile x\n"); },
         manifest, msg::archiveManifestDamaged()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.spoil();
        prompt.messages.clear();
        const DbResult<int> restored = restore(db, archive, prompt);
        ASSERT_TRUE(restored.failed());
        EXPECT_EQ(restored.error().where, c.named);
        EXPECT_EQ(restored.error().cause, c.cause);
        ASSERT_EQ(prompt.messages.size(), 1);
        EXPECT_TRUE(prompt.messages[0].text.contains(c.named));
        ASSERT_TRUE(db.isOpen());
        EXPECT_EQ(dump(db), changed);
        // The sound archive files are put back after every case, so each case starts from the
        // whole archive.
        putFiles(archive, sound);
    }
    // After all refusals the untouched archive still restores to the data from before.
    ASSERT_TRUE(restore(db, archive, prompt));
    EXPECT_EQ(dump(db), before);
}

// A small stream that unpacks to far more than its manifest records stops at the first block
// past the recorded size, naming the archive file; nothing unpacked stays.
TEST_P(Maintenance, AnArchiveFileIsNotUnpackedPastItsRecordedSize)
{
    // Four MiB of zeros compress to fewer than 8192 bytes.
    const QByteArray bomb = qCompress(QByteArray(4 << 20, '\0')).mid(4);
    ASSERT_LT(bomb.size(), 8192);
    writeFile(archive, "addoth_db.dat", bomb);
    DbResult<std::optional<ArchiveManifest>> manifest = readManifest(archive);
    ASSERT_TRUE(manifest && manifest->has_value());
    for (ArchiveManifest::File &f : manifest.value()->files) {
        if (f.name == QLatin1String("addoth_db.dat"))
            f = describeFile(datFile("addoth"), 8192).value();
    }
    ASSERT_TRUE(writeManifest(archive, **manifest));
    exec(db, QStringLiteral("DELETE FROM details"));
    const QStringList changed = dump(db);

    const DbResult<int> restored = restore(db, archive, prompt);
    ASSERT_TRUE(restored.failed());
    EXPECT_EQ(restored.error().where, datFile("addoth"));
    EXPECT_EQ(restored.error().cause, msg::unpackedPastRecordedSize(8192));
    ASSERT_TRUE(db.isOpen());
    EXPECT_EQ(dump(db), changed);
    // Leftovers are checked only for a folder database.
    if (!onServer()) {
        EXPECT_EQ(leftovers(db.folder()), QStringList());
    }
}

VEDOLAN_ON_BOTH_KINDS(Maintenance);

// Questions and messages in the order the user meets them.
class SequencePrompt : public ScriptedPrompt
{
public:
    QStringList seen;
    // Records questions and messages in one list with "ask: " and "tell: " prefixes, then forwards
    // to ScriptedPrompt so answers are still used up and messages still kept.
    Answer ask(const QString &text, const QString &caption, Buttons buttons) override
    {
        seen.append(QStringLiteral("ask: ") + text);
        return ScriptedPrompt::ask(text, caption, buttons);
    }
    void tell(const QString &text, const QString &caption, Icon icon) override
    {
        seen.append(QStringLiteral("tell: ") + text);
        ScriptedPrompt::tell(text, caption, icon);
    }
};

// An archive of an older layout (an archive of an older version, without a manifest): the restore
// is told done before the opening asks to convert the tables.
TEST(MaintenanceRestore, TheRestoreIsToldBeforeTheQuestionOfAnOlderLayout)
{
    const QString old = freshFolder(QStringLiteral("old"));
    // Makes a database of the older layout and compresses each table's .db file under its archive
    // entry name, leaving out the manifest.
    createDatabaseBeforeX(old);
    const QString archive = freshFolder(QStringLiteral("archive"));
    for (const ArchiveEntry &e : archiveEntries())
        ASSERT_TRUE(CompressFile(old + QLatin1Char('/') + e.table + QStringLiteral(".db"),
                                 archive + QLatin1Char('/') + e.fileName()));

    SequencePrompt prompt;
    Database db(freshDatabase(DatabaseKind::Folder));
    ASSERT_TRUE(db.OpenDatabase(prompt));
    // The Yes answers the conversion question that the reopening asks.
    prompt.answers = {Answer::Yes};
    ASSERT_TRUE(restore(db, archive, prompt));
    EXPECT_EQ(prompt.seen, (QStringList{QStringLiteral("tell: ") + msg::restoreDone(),
                                        QStringLiteral("ask: ") + msg::upgradeQuestion()}));
    EXPECT_TRUE(db.isOpen());
}

// An archive of one kind restores onto the other, and back.
TEST(MaintenanceAcrossKinds, AFolderArchiveRestoresOntoAServerAndBack)
{
    // Skipped without a test server.
    if (!serverAvailable())
        GTEST_SKIP() << "no test server (VEDOLAN_TEST_PG)";
    ScriptedPrompt prompt;
    Database folder(freshDatabase(DatabaseKind::Folder));
    ASSERT_TRUE(folder.OpenDatabase(prompt));
    fill(folder, 4);
    const QStringList rows = dump(folder);
    const QString archive = freshFolder(QStringLiteral("archive"));
    ASSERT_TRUE(archiveDatabase(folder, archive, prompt).result);

    Database server(freshDatabase(DatabaseKind::Server));
    ASSERT_TRUE(server.OpenDatabase(prompt));
    ASSERT_TRUE(restore(server, archive, prompt));
    // Equal dumps rely on dump printing each value by its column type.
    EXPECT_EQ(dump(server), rows);

    const QString back = freshFolder(QStringLiteral("back"));
    ASSERT_TRUE(archiveDatabase(server, back, prompt).result);
    Database second(freshDatabase(DatabaseKind::Folder));
    ASSERT_TRUE(restore(second, back, prompt));
    EXPECT_EQ(dump(second), rows);
}

TEST(MaintenanceCompressor, AnArchiveFileIsOneZlibStreamOfTheWholeFile)
{
    const QString folder = freshFolder(QStringLiteral("zlib"));
    // Sizes cover an empty file, one byte, both sides of 4096, and a large file.
    for (const int size : {0, 1, 4096, 4097, 300000}) {
        SCOPED_TRACE(size);
        QByteArray data(size, '\0');
        for (int i = 0; i < size; ++i)
            data[i] = char((qint64(i) * 7919) % 251);
        QFile in(folder + QStringLiteral("/in"));
        ASSERT_TRUE(in.open(QIODevice::WriteOnly | QIODevice::Truncate));
        in.write(data);
        in.close();
        ASSERT_TRUE(CompressFile(in.fileName(), folder + QStringLiteral("/a.dat")));
        QFile dat(folder + QStringLiteral("/a.dat"));
        ASSERT_TRUE(dat.open(QIODevice::ReadOnly));
        const QByteArray stream = dat.readAll();
        EXPECT_EQ(stream.left(2), QByteArray("\x78\x01", 2));
        // qUncompress reads a plain zlib stream behind four bytes of the expected size.
        QByteArray sized(4, '\0');
        sized[0] = char((size >> 24) & 0xff);
        sized[1] = char((size >> 16) & 0xff);
        sized[2] = char((size >> 8) & 0xff);
        sized[3] = char(size & 0xff);
        EXPECT_EQ(qUncompress(sized + stream), data);
        ASSERT_TRUE(DecompressFile(dat.fileName(), folder + QStringLiteral("/out")));
        QFile out(folder + QStringLiteral("/out"));
        ASSERT_TRUE(out.open(QIODevice::ReadOnly));
        EXPECT_EQ(out.readAll(), data);
    }
}

// Garbage written over the root page of an order index: the repair recovers the file, keeps the
// damaged one beside it and gives back every row.
TEST(MaintenanceRepair, AFileWithADamagedIndexPageComesBackWithItsRows)
{
    ScriptedPrompt prompt;
    const QString folder = freshDatabase(DatabaseKind::Folder);
    QStringList rows;
    {
        Database db(folder);
        ASSERT_TRUE(db.OpenDatabase(prompt));
        fill(db, 200);
        rows = dump(db);
    }
    const QString file = folder + QStringLiteral("/zakaz.db");
    // Looks up the root page of index Zakaz$Name and the page size in zakaz.db.
    const QList<QVariantList> pages = rowsOf(
        file, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'Zakaz$Name'"));
    const QList<QVariantList> pageSize = rowsOf(file, QStringLiteral("PRAGMA page_size"));
    ASSERT_EQ(pages.size(), 1);
    const qint64 size = pageSize.value(0).value(0).toLongLong();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Page numbers count from 1, so page p starts at (p-1)*page size. Root page 3 with 4096-byte
    // pages starts at byte 8192.
    ASSERT_TRUE(f.seek((pages[0][0].toLongLong() - 1) * size));
    f.write(QByteArray(int(size), char(0x5a)));
    f.close();

    Database db(folder);
    RecordingProgress progress;
    const DbResult<> repaired = repair(db, prompt, &progress);
    ASSERT_TRUE(repaired) << repaired.error().text().toStdString();
    ASSERT_GE(prompt.messages.size(), 2);
    // The first message reports the 200 recovered rows, and the damaged file is kept beside the
    // new one with ".damaged" appended.
    EXPECT_TRUE(prompt.messages[0].text.contains(QStringLiteral("строк восстановлено 200")))
        << prompt.messages[0].text.toStdString();
    EXPECT_EQ(prompt.messages.back().text, msg::repairDone());
    EXPECT_TRUE(QFileInfo::exists(file + QStringLiteral(".damaged")));
    EXPECT_EQ(progress.steps, 23);
    ASSERT_TRUE(db.isOpen());
    EXPECT_EQ(dump(db), rows);
    QSqlQuery q = sql::query(db);
    // The rebuilt file must pass SQLite's integrity check.
    ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA main.integrity_check")) && q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("ok"));
}

TEST(MaintenanceRelocation, TheLocationIsWrittenOnlyForADatabase)
{
    const QString database = freshDatabase(DatabaseKind::Folder);
    {
        ScriptedPrompt prompt;
        Database db(database);
        ASSERT_TRUE(db.OpenDatabase(prompt));
    }
    const QString empty = freshFolder(QStringLiteral("empty"));
    const QString uri = QStringLiteral("postgresql://cutter@server:5432/workshop");
    struct Case
    {
        QString location;
        ConfigScope scope;
        bool accepted;
        QString message;
    };
    // A folder without a database is refused with noDatabaseInFolder. A database folder and a
    // postgresql URI are accepted with restartNeeded, in both scopes.
    const Case cases[] = {
        {empty, ConfigScope::User, false, msg::noDatabaseInFolder()},
        {database, ConfigScope::User, true, msg::restartNeeded()},
        {uri, ConfigScope::User, true, msg::restartNeeded()},
        {empty, ConfigScope::Machine, false, msg::noDatabaseInFolder()},
        {database, ConfigScope::Machine, true, msg::restartNeeded()},
    };
    // "expected" follows the last accepted location, so after a refusal the location must still be
    // the one accepted before.
    QString expected = paths::databaseLocation();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        const Reported<QString> done = relocateDatabase(c.location, c.scope);
        EXPECT_EQ(done.result.ok(), c.accepted);
        ASSERT_FALSE(done.notices.empty());
        EXPECT_EQ(done.notices.back().text, c.message);
        if (c.accepted)
            expected = c.location;
        EXPECT_EQ(paths::databaseLocation(), expected);
    }
    // The machine-wide value took the user's own one away: it is what the next start reads.
    EXPECT_FALSE(QSettings(paths::userConfigFile(), QSettings::IniFormat)
                     .contains(QStringLiteral("DBLocation")));
}

TEST(MaintenanceRelocation, AMachineFileThatCannotBeWrittenFallsBackOrIsTold)
{
    const QString database = freshDatabase(DatabaseKind::Folder);
    {
        ScriptedPrompt prompt;
        Database db(database);
        ASSERT_TRUE(db.OpenDatabase(prompt));
    }
    // A file where the machine-wide folder would be: no user can write there.
    const QByteArray dirs = qgetenv("XDG_CONFIG_DIRS");
    const QString blocker = freshFolder(QStringLiteral("etc")) + QStringLiteral("/file");
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // XDG_CONFIG_DIRS now names a path below a regular file, so the machine-wide file cannot be
    // created.
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(blocker));
    const Reported<QString> refused = relocateDatabase(database, ConfigScope::Machine);
    EXPECT_TRUE(refused.result.failed());
    ASSERT_EQ(refused.notices.size(), 1u);
    EXPECT_EQ(refused.notices[0].text, msg::configWriteFailed());
    EXPECT_EQ(refused.notices[0].caption, msg::programCaption());
    // MachineOrUser writes the user's file instead, returns its path, and the new location takes
    // effect.
    const Reported<QString> fellBack = relocateDatabase(database, ConfigScope::MachineOrUser);
    EXPECT_EQ(fellBack.result.value(), paths::userConfigFile());
    EXPECT_EQ(paths::databaseLocation(), database);
    qputenv("XDG_CONFIG_DIRS", dirs);
}

// The command line runs the same sequences; a restore asks for --yes.
TEST(MaintenanceCli, ArchiveAndRestoreFromTheCommandLine)
{
    const QString database = freshDatabase(DatabaseKind::Folder);
    {
        ScriptedPrompt prompt;
        Database db(database);
        ASSERT_TRUE(db.OpenDatabase(prompt));
        fill(db, 2);
    }
    const QString archive = freshFolder(QStringLiteral("cli"));
    // Runs the command-line program on the database. It returns the exit code with stdout and
    // stderr joined, and waits up to 60 seconds.
    auto run = [&](const QStringList &args) {
        QProcess p;
        p.start(QStringLiteral(VEDOLAN_CLI), QStringList{QStringLiteral("--db"), database} + args);
        EXPECT_TRUE(p.waitForFinished(60000));
        return std::make_pair(
            p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()));
    };
    const auto archived = run({QStringLiteral("db"), QStringLiteral("archive"), archive});
    EXPECT_EQ(archived.first, 0) << archived.second.toStdString();
    EXPECT_TRUE(archived.second.contains(msg::archiveDone()));
    const auto unconfirmed = run({QStringLiteral("db"), QStringLiteral("restore"), archive});
    // Without --yes, restore exits with code 2.
    EXPECT_EQ(unconfirmed.first, 2);
    const auto restored =
        run({QStringLiteral("db"), QStringLiteral("restore"), archive, QStringLiteral("--yes")});
    EXPECT_EQ(restored.first, 0) << restored.second.toStdString();
    EXPECT_TRUE(restored.second.contains(QStringLiteral("Восстановлено таблиц: 9")));
    const auto repaired = run({QStringLiteral("db"), QStringLiteral("repair")});
    EXPECT_EQ(repaired.first, 0) << repaired.second.toStdString();
    // The archive folder holds no database, so relocation exits with code 2; only the first 20
    // characters of the message are compared.
    const auto refused = run({QStringLiteral("db"), QStringLiteral("relocate"), archive});
    EXPECT_EQ(refused.first, 2);
    EXPECT_TRUE(refused.second.contains(msg::noDatabaseInFolder().left(20)));
}

TEST(MaintenanceCompressor, UnpackingStopsAtTheRecordedSizeOrTheRoomOnTheDisk)
{
    const QString folder = freshFolder(QStringLiteral("limits"));
    // The source is a raw zlib stream of 1 MiB of zeros.
    const QString source =
        writeFile(folder, "zeros.dat", qCompress(QByteArray(1 << 20, '\0')).mid(4));
    const QString target = folder + QStringLiteral("/zeros");
    struct Case
    {
        qint64 recorded;
        qint64 room;
        QString cause; // empty: unpacked
    };
    // A value of -1 sets no limit. 1000 bytes recorded stops early. A record one byte above the
    // real size also fails, because the output comes out shorter than recorded. 64 KiB of room is
    // too little. No limits, or exactly 1 MiB recorded with 2 MiB of room, succeed.
    const Case cases[] = {
        {1000, -1, msg::unpackedPastRecordedSize(1000)},
        {(1 << 20) + 1, -1, msg::unpackedPastRecordedSize((1 << 20) + 1)}, // shorter than said
        {-1, 64 * 1024, msg::unpackNoRoom()},
        {-1, -1, {}},
        {1 << 20, 2 << 20, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.recorded);
        SCOPED_TRACE(c.room);
        const DbResult<> done = DecompressFile(source, target, UnpackLimits{c.recorded, c.room});
        if (c.cause.isEmpty()) {
            ASSERT_TRUE(done) << done.error().text().toStdString();
            EXPECT_EQ(QFileInfo(target).size(), 1 << 20);
            ASSERT_TRUE(QFile::remove(target));
            continue;
        }
        ASSERT_TRUE(done.failed());
        EXPECT_EQ(done.error().where, source);
        EXPECT_EQ(done.error().cause, c.cause);
        // Nothing of the partial output stays.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("zeros.dat")});
    }
}

// Work folders of runs that are over go; those of live runs, and every one while a restore
// journal waits for its work folder, stay.
TEST(MaintenanceStaging, OnlyTheWorkFoldersOfEndedRunsAreRemoved)
{
    const QString folder = freshFolder(QStringLiteral("sweep"));
    DbError error;
    std::unique_ptr<StagingFolder> live = StagingFolder::create(folder, &error);
    ASSERT_TRUE(live) << error.text().toStdString();
    EXPECT_TRUE(live->name().startsWith(QLatin1String(".vedolan-")));
    // A run that ended without removing its folder: the lock file is there, nobody holds it.
    QDir(folder).mkdir(QStringLiteral(".vedolan-ended"));
    // The lock file is there but no process holds it, so the folder counts as ended.
    writeFile(folder + QStringLiteral("/.vedolan-ended"), "owner.lck", {});
    writeFile(folder + QStringLiteral("/.vedolan-ended"), "zakaz.db", "rows");
    // A folder without a lock file: an older version's.
    QDir(folder).mkdir(QStringLiteral(".vedolan-old"));
    QDir(folder).mkdir(QStringLiteral("other"));

    // While a restore journal is present, the sweep removes no work folder at all.
    writeFile(folder, "vedolan.restore", "vedolan-restore 1\n");
    EXPECT_EQ(sweepStagingFolders(folder), QStringList());
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/vedolan.restore")));
    // The sweep returns the full paths of what it removed; "other" does not match the prefix and
    // the live folder is held.
    QStringList removed = sweepStagingFolders(folder);
    removed.sort();
    EXPECT_EQ(removed, (QStringList{folder + QStringLiteral("/.vedolan-ended"),
                                    folder + QStringLiteral("/.vedolan-old")}));
    QStringList kept{live->name(), QStringLiteral("other")};
    kept.sort();
    EXPECT_EQ(QDir(folder).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), kept);
    const QString livePath = live->path();
    // Destroying the live StagingFolder removes its folder.
    live.reset();
    EXPECT_FALSE(QFileInfo::exists(livePath));
}

// A restore stopped after any number of its moves is finished by the next start when every
// restored file is there, and rolled back when one of them is not; either way exactly one set of
// files is in place and the work folder is gone.
TEST(MaintenanceJournal, AnInterruptedRestoreIsFinishedOrRolledBackAfterEveryMove)
{
    const QStringList oldNames =
        QStringLiteral("zakaz.db zakaz.db-journal details.db info.db").split(QLatin1Char(' '));
    const QStringList newNames =
        QStringLiteral("zakaz.db details.db addoth.db").split(QLatin1Char(' '));
    // The moves of a restore in order: the old files aside, then the restored ones in.
    QList<std::pair<QString, QString>> moves;
    // Seven moves in order: four old files into the work folder's old/, then three restored files
    // into place. k goes from 0 to 7, so every point of interruption is tried.
    for (const QString &n : oldNames)
        moves.append({n, QStringLiteral("old/") + n});
    for (const QString &n : newNames)
        moves.append({QStringLiteral("new:") + n, n});
    for (int k = 0; k <= moves.size(); ++k) {
        for (const bool damagedNew : {false, true}) {
            SCOPED_TRACE(k);
            SCOPED_TRACE(damagedNew);
            const QString folder = freshFolder(QStringLiteral("journal"));
            const QString staging = folder + QStringLiteral("/.vedolan-run");
            QDir().mkpath(staging + QStringLiteral("/old"));
            RestoreJournal journal{QStringLiteral(".vedolan-run"), oldNames, {}};
            for (const QString &n : oldNames)
                writeFile(folder, n.toUtf8().constData(), "old " + n.toUtf8());
            for (const QString &n : newNames) {
                writeFile(staging, n.toUtf8().constData(), "new " + n.toUtf8());
                // The recorded size is the file's length: "new " plus the name, so "zakaz.db"
                // gives 12.
                journal.fresh.emplace_back(n, 4 + n.size());
            }
            // The journal as the restore writes it, then k of its moves.
            ASSERT_TRUE(writeRestoreJournal(folder, journal));
            for (int m = 0; m < k; ++m) {
                const QString from = moves[m].first.startsWith(QLatin1String("new:"))
                                         ? staging + QLatin1Char('/') + moves[m].first.mid(4)
                                         : folder + QLatin1Char('/') + moves[m].first;
                const QString to = moves[m].second.startsWith(QLatin1String("old/"))
                                       ? staging + QLatin1Char('/') + moves[m].second
                                       : folder + QLatin1Char('/') + moves[m].second;
                ASSERT_TRUE(QFile::rename(from, to));
            }
            // A restored file still in the work folder that is not whole: only a rollback is
            // possible.
            const QString unmoved = staging + QStringLiteral("/addoth.db");
            // Once addoth.db has been moved (k = 7), there is nothing in the work folder to
            // damage, and the damaged pass is skipped.
            const bool rollBack = damagedNew && QFileInfo::exists(unmoved);
            if (damagedNew && !rollBack)
                continue;
            if (rollBack)
                writeFile(staging, "addoth.db", "cut");

            const DbResult<RestoreRecovery> recovered = recoverRestore(folder);
            ASSERT_TRUE(recovered) << recovered.error().text().toStdString();
            EXPECT_EQ(*recovered,
                      rollBack ? RestoreRecovery::RolledBack : RestoreRecovery::Finished);
            std::map<QString, QByteArray> expected;
            // The folder ends with exactly one set: the old names with old contents after a
            // rollback, or the new ones otherwise. Even at k = 0 the whole restored set is
            // finished.
            for (const QString &n : rollBack ? oldNames : newNames)
                expected[n] = (rollBack ? "old " : "new ") + n.toUtf8();
            EXPECT_EQ(filesOf(folder), expected);
            EXPECT_EQ(leftovers(folder), QStringList());
            // A second recovery finds no journal left.
            EXPECT_EQ(recoverRestore(folder).value(), RestoreRecovery::Nothing);
        }
    }
}

// The command-line program killed by strace at its k-th rename; whether it ran to its end.
bool runKilledAtRename(int k, const QStringList &args)
{
    QProcess p;
    // The leak checker of a sanitizer build cannot run under a tracer.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Appends detect_leaks=0 to whatever ASAN_OPTIONS already holds.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    p.setProcessEnvironment(env);
    // strace follows child processes (-f) and kills the program at its k-th rename. Once k passes
    // the program's last rename, the run ends normally with exit code 0, which is what the callers
    // loop until.
    p.start(QStringLiteral("strace"),
            QStringList{QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"),
                        QStringLiteral("/dev/null"), QStringLiteral("-e"),
                        QStringLiteral("trace=rename"), QStringLiteral("-e"),
                        QStringLiteral("inject=rename:signal=KILL:when=%1").arg(k),
                        QStringLiteral(VEDOLAN_CLI)} +
                args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool straceWorks()
{
    // Tells whether strace is installed and allowed to trace; the tests that need it are skipped
    // otherwise.
    QProcess p;
    p.start(QStringLiteral("strace"),
            {QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("true")});
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A folder database with orders, archived; then one order less in the database.
class KilledRuns : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!straceWorks())
            GTEST_SKIP() << "strace cannot trace here";
        {
            ScriptedPrompt prompt;
            Database db(database);
            ASSERT_TRUE(db.OpenDatabase(prompt));
            fill(db, 3);
        }
        // The order list taken before archiving is what a finished restore must show.
        archivedOrders = orders(database);
        ASSERT_EQ(cli({QStringLiteral("--db"), database, QStringLiteral("db"),
                       QStringLiteral("archive"), archive})
                      .code,
                  0);
        {
            ScriptedPrompt prompt;
            Database db(database);
            ASSERT_TRUE(db.OpenDatabase(prompt));
            exec(db, QStringLiteral("DELETE FROM zakaz WHERE Zakaz_No = 100"));
        }
        currentOrders = orders(database);
        ASSERT_NE(currentOrders, archivedOrders);
        // A byte copy of the database folder after the deletion, laid into a fresh folder before
        // every run.
        tables = filesOf(database);
    }

    static QString orders(const QString &folder)
    {
        // Lists orders with the command-line program; its output is the state that the tests
        // compare.
        const CliRun listed =
            cli({QStringLiteral("--db"), folder, QStringLiteral("order"), QStringLiteral("list")});
        EXPECT_EQ(listed.code, 0) << listed.err.toStdString();
        return listed.out;
    }

    QString database = freshDatabase(DatabaseKind::Folder);
    QString archive = freshFolder(QStringLiteral("archive"));
    QString archivedOrders;
    QString currentOrders;
    std::map<QString, QByteArray> tables;
};

// Killed at every one of its renames, a restore leaves the database, at the next command, with
// exactly the orders it had or exactly those of the archive, and no work folder or journal.
TEST_F(KilledRuns, ARestoreKilledAtAnyRenameLeavesTheOldOrTheRestoredOrders)
{
    int old = 0;
    int finished = 0;
    int told = 0;
    for (int k = 1;; ++k) {
        SCOPED_TRACE(k);
        ASSERT_LT(k, 100);
        const QString folder = freshFolder(QStringLiteral("k%1").arg(k));
        putFiles(folder, tables);
        const bool ended =
            runKilledAtRename(k, {QStringLiteral("--db"), folder, QStringLiteral("db"),
                                  QStringLiteral("restore"), archive, QStringLiteral("--yes")});
        // The next command runs any pending recovery. Its order list must be either the current or
        // the archived one, with no work folder or journal left behind.
        const CliRun next =
            cli({QStringLiteral("--db"), folder, QStringLiteral("order"), QStringLiteral("list")});
        EXPECT_EQ(next.code, 0) << next.err.toStdString();
        EXPECT_EQ(leftovers(folder), QStringList());
        if (next.out == currentOrders) {
            ++old;
        } else {
            EXPECT_EQ(next.out, archivedOrders) << next.err.toStdString();
            ++finished;
        }
        // A journal that was found says so; what it found was the restored set, whole.
        if (next.err.contains(msg::interruptedRestore(true, folder))) {
            EXPECT_EQ(next.out, archivedOrders);
            ++told;
        }
        if (ended)
            break;
    }
    EXPECT_GT(old, 0);
    // More than one finished run is required: the run that ended by itself plus at least one
    // recovered one.
    EXPECT_GT(finished, 1);
    EXPECT_GT(told, 0);
}

// Killed at every one of its renames over an older archive of other orders, an archive is
// refused by a restore, or restores exactly one run's orders; the next archive removes the
// work folder that the killed one left.
TEST_F(KilledRuns, AnArchiveKilledOverAnOlderOneIsRefusedOrRestoresOneRun)
{
    int refused = 0;
    for (int k = 1;; ++k) {
        SCOPED_TRACE(k);
        ASSERT_LT(k, 100);
        const QString target = freshFolder(QStringLiteral("a%1").arg(k));
        // Fills the target with an older sound archive before the killed run writes over it.
        putFiles(target, filesOf(archive));
        const bool ended =
            runKilledAtRename(k, {QStringLiteral("--db"), database, QStringLiteral("db"),
                                  QStringLiteral("archive"), target});
        const QString folder = freshFolder(QStringLiteral("r%1").arg(k));
        putFiles(folder, tables);
        const CliRun restored = cli({QStringLiteral("--db"), folder, QStringLiteral("db"),
                                     QStringLiteral("restore"), target, QStringLiteral("--yes")});
        const QString now = orders(folder);
        // A refused restore leaves the current orders; an accepted one gives either the current or
        // the archived orders, never a mix.
        if (restored.code != 0) {
            ++refused;
            EXPECT_EQ(now, currentOrders);
        } else {
            EXPECT_TRUE(now == currentOrders || now == archivedOrders) << now.toStdString();
        }
        // A complete archive over what the killed run left must succeed and clear its work folder.
        EXPECT_EQ(cli({QStringLiteral("--db"), database, QStringLiteral("db"),
                       QStringLiteral("archive"), target})
                      .code,
                  0);
        EXPECT_EQ(leftovers(target), QStringList());
        if (ended)
            break;
    }
    EXPECT_GT(refused, 0);
}

} // namespace

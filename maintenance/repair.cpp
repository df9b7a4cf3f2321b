#include "repair.h"

#include "maintenancemessages.h"
#include "tablefiles.h"

#include "core/database.h"
#include "core/messages.h"
#include "core/offcutstorage.h"
#include "core/prompt.h"
#include "core/tablelayout.h"

#include "thirdparty/sqlite/salvage.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <set>

namespace vedolan {

namespace {

struct PrimaryKey
{
    const char16_t *table;
    int keyColumns;
};
constexpr PrimaryKey kPrimaryKeys[] = {
    {u"Zakaz.DB", 1},      {u"Details.DB", 2}, {u"DopList.DB", 2},
    {u"Matherials.DB", 1}, {u"AddOth.DB", 2},  {u"Un_Dtls.DB", 2},
    {u"Un_Kat.DB", 1},     {u"Un_List.DB", 1}, {u"Info.DB", 1},
};

struct SecondaryIndex
{
    const char16_t *name;
    const char16_t *table;
    const char16_t *columns;
};
constexpr SecondaryIndex kSecondaryIndexes[] = {
    {u"Zakaz$Date", u"Zakaz.DB", u"Zakaz_Date"},
    {u"Zakaz$Number", u"Zakaz.DB", u"Zakaz_Number"},
    {u"Zakaz$Name", u"Zakaz.DB", u"Zakaz_Name, Zakaz_Number, Zakaz_Date"},
    {u"onHeight", u"AddOth.DB", u"Add_Height, Add_Width"},
    {u"onWidth", u"AddOth.DB", u"Add_Width, Add_Height"},
};

constexpr const char16_t *kPackOrder[] = {
    u"Zakaz.DB",   u"Details.DB", u"DopList.DB", u"AddOth.DB", u"Matherials.DB",
    u"Un_Dtls.DB", u"Un_Kat.DB",  u"Un_List.DB", u"Info.DB",
};

QString text(const char16_t *s)
{
    return QString::fromUtf16(s);
}

// A name beside the file that nothing uses yet: "<file>.damaged", then ".damaged.1", ...
QString freeName(const QString &base)
{
    QString name = base;
    for (int n = 1; QFileInfo::exists(name); ++n)
        name = base + QLatin1Char('.') + QString::number(n);
    return name;
}

// Whether the file begins as every SQLite database does.
bool hasDatabaseHeader(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(16) == QByteArray("SQLite format 3", 16);
}

// Recovers every damaged table file of the folder; the folder is held alone meanwhile. A message
// for each file recovered.
Reported<> recoverDamagedFiles(Database &db)
{
    Notices recoveredFiles;
    for (const TableDef &t : finalLayout()) {
        const QString path = db.folder() + QLatin1Char('/') + t.fileName();
        if (!QFileInfo(path).isFile())
            continue;
        // Only a damaged database is recovered; a foreign one is refused by the opening as it is.
        const DbResult<> sound = checkFileIntegrity(path, path, CheckDepth::Full);
        if (sound)
            continue;
        // A file whose first page was lost no longer reads as a database at all (its header is
        // gone): it is taken for a damaged table file only when SQLite's recovery finds rows of
        // the table in it, and else refused by the opening as it is.
        const bool unreadable =
            sound.error().fault == DbFault::NotADatabase && !hasDatabaseHeader(path);
        if (!unreadable && sound.error().fault != DbFault::Damaged)
            continue;
        const DbResult<RecoveredTable> recovered =
            recoverTableFile(path, t.name, unreadable ? 1 : 0);
        if (!recovered && unreadable)
            continue;
        if (!recovered)
            return {recovered.error(), recoveredFiles};
        recoveredFiles.push_back({msg::tableRecovered(t.name, recovered->rows, recovered->lost,
                                                      recovered->lostAtLeast, recovered->damaged),
                                  msg::tableRecoveredCaption(), Icon::Information});
    }
    return {{}, recoveredFiles};
}

// The table of the recovered file that holds the rows of pages no table reaches.
constexpr char kLostTable[] = "vedolan_lost_rows";

// SQLite's recovery of the damaged file into the new one.
DbResult<> salvage(const QString &damaged, const QString &fresh)
{
    char said[512];
    if (vedolan_salvage_database(QFile::encodeName(damaged).constData(),
                                 QFile::encodeName(fresh).constData(), kLostTable, said,
                                 sizeof said) != 0)
        return DbError{DbFault::Damaged, damaged, QStringLiteral("Не удалось спасти данные файла"),
                       QString::fromUtf8(said)};
    return {};
}

} // namespace

DbResult<RecoveredTable> recoverTableFile(const QString &path, const QString &table, int leastRows)
{
    const QString fresh = freeName(path + QStringLiteral(".recovered"));
    auto failed = [&](DbError error) -> DbResult<RecoveredTable> {
        QFile::remove(fresh);
        return error;
    };
    const std::optional<int> held = rowsHeld(path, table);
    if (const DbResult<> saved = salvage(path, fresh); !saved)
        return failed(saved.error());
    const DbResult<int> unplaced =
        placeLostRows(fresh, path, table, QString::fromLatin1(kLostTable));
    if (!unplaced)
        return failed(unplaced.error());
    if (const DbResult<> sound = checkTableFile(fresh, table, path); !sound)
        return failed(sound.error());
    const DbResult<int> rows = countRows(fresh, table);
    if (!rows)
        return failed(rows.error());
    if (*rows < leastRows)
        return failed(DbError{DbFault::NotADatabase,
                              path,
                              QStringLiteral("В файле не найдено строк таблицы %1").arg(table),
                              {}});

    // The new file is shared as the damaged one was.
    QFile::setPermissions(fresh, QFile::permissions(path));

    RecoveredTable result;
    result.rows = *rows;
    if (held)
        result.lost = std::max(0, *held - *rows);
    result.lostAtLeast = *unplaced;
    result.damaged = freeName(path + QStringLiteral(".damaged"));
    if (const DbResult<> kept = renameFile(path, result.damaged); !kept)
        return failed(kept.error());
    // A journal left beside the damaged file belongs to it, not to the new one.
    const QString journal = path + QStringLiteral("-journal");
    if (QFileInfo::exists(journal))
        renameFile(journal, result.damaged + QStringLiteral("-journal"));
    if (const DbResult<> placed = renameFile(fresh, path); !placed) {
        renameFile(result.damaged, path);
        return failed(placed.error());
    }
    return result;
}

std::vector<DbError> damagedTableFiles(const Database &db)
{
    std::vector<DbError> damaged;
    if (!db.location() || db.location()->isServer())
        return damaged;
    for (const TableDef &t : finalLayout()) {
        const QString path = db.folder() + QLatin1Char('/') + t.fileName();
        if (!QFileInfo(path).isFile())
            continue;
        const DbResult<> sound = checkFileIntegrity(path, path, CheckDepth::Quick);
        if (!sound && sound.error().fault == DbFault::Damaged)
            damaged.push_back(sound.error());
    }
    return damaged;
}

Reported<> recoverDamagedTables(Database &db)
{
    if (!db.location())
        return {db.location().error(),
                {{db.location().error().text(), msg::errorCaption(), Icon::Warning}}};
    if (db.location()->isServer())
        return {};
    // Without the folder to itself the repair goes on to the table steps, which refuse with
    // their own messages.
    db.close();
    FileLock alone;
    if (alone.lockExclusive(db.lockPath(), 0) != LockWait::Taken)
        return {};
    Reported<> recovered = recoverDamagedFiles(db);
    if (!recovered)
        recovered.notices.push_back(
            {recovered.result.error().text(), msg::errorCaption(), Icon::Warning});
    return recovered;
}

Notices releaseExpiredReservations(Database &db, QuestionAsker &asker, int days,
                                   const QDateTime &now)
{
    // A limit below a day would release what a calculation has just reserved.
    days = std::max(days, 1);
    const auto released = OffcutStorage(db, asker).releaseOlderThan(now.addDays(-days));
    if (!released)
        return {noticeOf(released.error())};
    if (released->empty())
        return {};
    std::set<int> keys;
    for (const OffcutReservation &r : *released)
        keys.insert(r.zakazNo);
    QStringList orders;
    for (int key : keys)
        orders.append(QString::number(key));
    return {{msg::reservationsReleased(days, int(released->size()), orders),
             msg::reservationsCaption(), Icon::Information}};
}

Reported<> rebuildTables(Database &db, const DbResult<> &recovered, QuestionAsker &asker,
                         ProgressSink *progress, int days, const QDateTime &now)
{
    if (!db.location())
        return {recovered, {}};
    Reported<> opened = db.OpenDatabase(asker);
    if (!recovered)
        return {recovered, std::move(opened.notices)};
    if (!opened)
        return opened;

    DbResult<> done;
    {
        const ProgressRun run(progress, msg::repairProgress(), 23);
        for (const PrimaryKey &k : kPrimaryKeys) {
            if (Reported<> rebuilt = db.RebuildPrimaryIndex(text(k.table), k.keyColumns, progress);
                !rebuilt)
                return rebuilt;
        }
        done = db.beginWrite();
        for (const SecondaryIndex &index : kSecondaryIndexes) {
            if (!done)
                break;
            done = db.DropIndexStatement(text(index.table), text(index.name));
            if (done)
                done = db.CreateIndexStatement(text(index.table), text(index.name),
                                               text(index.columns));
            if (done)
                run.step();
        }
        if (done)
            done = db.commit();
        if (!done) {
            db.rollback();
            return {done, {{done.error().text(), msg::errorCaption(), Icon::Warning}}};
        }
        for (const char16_t *table : kPackOrder) {
            if (Reported<> packed = db.PackTable(text(table)); !packed)
                return packed;
            run.step();
        }
    }
    Notices notices = releaseExpiredReservations(db, asker, days, now);
    notices.push_back({msg::repairDone(), msg::repairDoneCaption(), Icon::Information});
    return {{}, std::move(notices)};
}

} // namespace vedolan

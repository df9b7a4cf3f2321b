#include "repair.h"

#include "maintenancemessages.h"
#include "tablefiles.h"

#include "core/database.h"
#include "core/messages.h"
#include "core/prompt.h"
#include "core/tablelayout.h"

#include "thirdparty/sqlite/salvage.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlRecord>

#include <algorithm>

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

// Recovers every damaged table file of the folder; the folder is held alone meanwhile.
DbResult<> recoverDamagedFiles(Database &db, UserPrompt &prompt)
{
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
            return recovered.error();
        prompt.tell(msg::tableRecovered(t.name, recovered->rows, recovered->lost,
                                        recovered->lostAtLeast, recovered->damaged),
                    msg::tableRecoveredCaption(), Icon::Information);
    }
    return {};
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

// How many rows the damaged file held, when it still tells: its table read to the end past the
// indexes, or else an index of the table read to the end, which holds one entry for each row.
std::optional<int> rowsHeld(const QString &damaged, const QString &table)
{
    std::optional<int> rows;
    onFile(damaged, damaged, FileAccess::ReadOnly, [&](QSqlQuery &q) -> DbResult<> {
        // A file cut short is read up to its end (SQLite refuses it as a whole otherwise).
        q.exec(QStringLiteral("PRAGMA writable_schema = ON"));
        // The table name comes from the program's own list; index names from the file are
        // quoted. count(1) reads the index it is given (count(*) would take the smallest one).
        QStringList sources{table + QStringLiteral(" NOT INDEXED")};
        q.prepare(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND "
                           "lower(tbl_name) = ? AND (sql IS NULL OR sql NOT LIKE '%WHERE%')"));
        q.addBindValue(table);
        if (q.exec()) {
            while (q.next())
                sources.append(table + QStringLiteral(" INDEXED BY ") +
                               quoted(q.value(0).toString()));
        }
        for (const QString &source : sources) {
            if (q.exec(QStringLiteral("SELECT count(1) FROM ") + source) && q.next()) {
                rows = q.value(0).toInt();
                break;
            }
        }
        return {};
    });
    return rows;
}

// The table's own statement for a file of its own (the table named plainly).
QString createStatement(const TableDef &t)
{
    QString create = t.createSql(DatabaseKind::Folder);
    create.replace(QStringLiteral("CREATE TABLE ") + t.qualified(),
                   QStringLiteral("CREATE TABLE ") + t.name);
    return create;
}

// Puts the rows of the lost-and-found table that fit back into the table, and drops it. A row
// fits when it is a table row (it has a row id) of no more fields than the table has columns and
// its keys are free; in a table with a counted key the key field is stored empty, which tells its
// rows from those of SQLite's key counter. Returns how many rows of the table could not go back.
// The table itself is made by its own statement when the file's schema was lost.
DbResult<int> placeLostRows(const QString &fresh, const QString &damaged, const QString &table)
{
    int unplaced = 0;
    const DbResult<> placed =
        onFile(fresh, damaged, FileAccess::ReadWrite, [&](QSqlQuery &q) -> DbResult<> {
            auto failed = [&] {
                return DbError{DbFault::Failed, damaged,
                               QStringLiteral("Не удалось записать спасенные строки"),
                               q.lastError().databaseText()};
            };
            const TableDef &def = tableDef(table);
            q.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
                                     "lower(name) = ?"));
            q.addBindValue(table);
            if (!q.exec() || !q.next())
                return failed();
            const bool hasTable = q.value(0).toInt() > 0;
            q.finish();
            if (!hasTable && !q.exec(createStatement(def)))
                return failed();
            if (!q.exec(QStringLiteral("PRAGMA table_info(") + table + QLatin1Char(')')))
                return failed();
            QStringList columns;
            while (q.next())
                columns.append(q.value(1).toString());
            const int counted =
                def.autoIncrement ? int(columns.indexOf(def.primaryKey.value(0))) : -1;

            q.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = ?"));
            q.addBindValue(QLatin1String(kLostTable));
            if (!q.exec() || !q.next())
                return failed();
            const bool hasLost = q.value(0).toInt() > 0;
            q.finish();
            if (!hasLost)
                return {};

            // Its columns: rootpgno, pgno, nfield, id, c0, c1, ...
            if (!q.exec(QStringLiteral("SELECT * FROM ") + QLatin1String(kLostTable) +
                        QStringLiteral(" WHERE id IS NOT NULL ORDER BY id")))
                return failed();
            std::vector<QVariantList> lost;
            while (q.next()) {
                QVariantList row;
                for (int i = 2; i < q.record().count(); ++i)
                    row.append(q.value(i));
                lost.push_back(row);
            }
            q.finish();
            if (!q.exec(QStringLiteral("BEGIN")))
                return failed();
            for (const QVariantList &row : lost) {
                const int fields = row[0].toInt();
                const QVariant id = row[1];
                const QVariantList values = row.mid(2, fields);
                if (counted >= 0 && !values.value(counted).isNull())
                    continue; // a row of the key counter, not of the table
                if (fields < 1 || fields > columns.size() || values.size() != fields) {
                    ++unplaced;
                    continue;
                }
                QStringList names;
                QStringList marks;
                if (counted < 0) {
                    names.append(QStringLiteral("rowid"));
                    marks.append(QStringLiteral("?"));
                }
                for (int i = 0; i < fields; ++i) {
                    names.append(quoted(columns[i]));
                    marks.append(QStringLiteral("?"));
                }
                q.prepare(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") +
                          names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                          marks.join(QStringLiteral(", ")) + QLatin1Char(')'));
                if (counted < 0)
                    q.addBindValue(id);
                for (int i = 0; i < fields; ++i)
                    q.addBindValue(i == counted ? id : values[i]);
                // A taken key refuses the row: it stays lost.
                if (!q.exec())
                    ++unplaced;
            }
            if (!q.exec(QStringLiteral("DROP TABLE ") + QLatin1String(kLostTable)) ||
                !q.exec(QStringLiteral("COMMIT")))
                return failed();
            return {};
        });
    if (!placed)
        return placed.error();
    return unplaced;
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
    const DbResult<int> unplaced = placeLostRows(fresh, path, table);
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

DbResult<> repairDatabase(Database &db, UserPrompt &prompt, ProgressSink *progress)
{
    if (!db.location()) {
        prompt.tell(db.location().error().text(), msg::errorCaption(), Icon::Warning);
        return db.location().error();
    }
    if (!db.location()->isServer()) {
        // Without the folder to itself the repair goes on to the table steps, which refuse with
        // their own messages.
        db.close();
        FileLock alone;
        if (alone.lockExclusive(db.lockPath(), 0) == LockWait::Taken) {
            const DbResult<> recovered = recoverDamagedFiles(db, prompt);
            alone.unlock();
            if (!recovered) {
                prompt.tell(recovered.error().text(), msg::errorCaption(), Icon::Warning);
                db.OpenDatabase(prompt);
                return recovered;
            }
        }
    }
    if (const DbResult<> opened = db.OpenDatabase(prompt); !opened)
        return opened;

    DbResult<> done;
    {
        const ProgressRun run(progress, msg::repairProgress(), 23);
        for (const PrimaryKey &k : kPrimaryKeys) {
            if (done = db.RebuildPrimaryIndex(text(k.table), k.keyColumns, prompt, progress); !done)
                return done;
        }
        done = db.beginWrite();
        for (const SecondaryIndex &index : kSecondaryIndexes) {
            if (!done)
                break;
            const TableDef *t = findTable(text(index.table));
            const QString prefix =
                db.location()->isServer() ? QString() : t->schema() + QLatin1Char('.');
            QSqlQuery q = db.query();
            if (!q.exec(QStringLiteral("DROP INDEX IF EXISTS ") + prefix +
                        quoted(text(index.name))))
                done = db.failure(q.lastError());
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
            prompt.tell(done.error().text(), msg::errorCaption(), Icon::Warning);
            return done;
        }
        for (const char16_t *table : kPackOrder) {
            if (done = db.PackTable(text(table), prompt); !done)
                return done;
            run.step();
        }
    }
    prompt.tell(msg::repairDone(), msg::repairDoneCaption(), Icon::Information);
    return {};
}

} // namespace vedolan

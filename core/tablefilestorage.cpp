/*
 * Works on single-table SQLite files: it checks their integrity, counts their rows, counts what a
 * damaged file still holds, moves recovered rows into a fresh file, and writes a table file from
 * given content. Each operation opens its own uniquely named QSQLITE connection to the one file
 * and removes it afterwards. Most go through onFile, which turns a file that cannot be opened into
 * a NotADatabase error and otherwise hands a query to the work. Connection names come from atomic
 * counters, so calls from several threads never share a name.
 */
#include "tablefilestorage.h"

#include "messages.h"
#include "tablelayout.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <sqlite3.h>

#include <atomic>

namespace vedolan {

namespace {

// ReadOnly opens the file with QSQLITE_OPEN_READONLY; ReadWrite lets SQLite create the file when
// it is missing.
enum class FileAccess { ReadOnly, ReadWrite };

// Runs work on a connection of its own to one file (created when writing) and removes the
// connection afterwards. A file that cannot be opened is named by named.
DbResult<> onFile(const QString &path, const QString &named, FileAccess access,
                  const std::function<DbResult<>(QSqlQuery &)> &work)
{
    static std::atomic<int> counter{0};
    const QString name = QStringLiteral("vedolan-file-%1").arg(++counter);
    DbResult<> result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (access == FileAccess::ReadOnly)
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            result =
                DbError{DbFault::NotADatabase, named,
                        QStringLiteral("Файл не является базой данных"), db.lastError().text()};
        } else {
            QSqlQuery q(db);
            // The work's result is returned only after the connection has been closed and removed,
            // whether the work succeeded or not.
            result = work(q);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

// The check's query: the file's findings, or why it could not be read.
DbResult<> integrityOf(QSqlQuery &q, const QString &named, CheckDepth depth)
{
    // quick_check skips some of integrity_check's tests, such as comparing index contents with the
    // table, and so runs faster.
    if (!q.exec(depth == CheckDepth::Quick ? QStringLiteral("PRAGMA quick_check")
                                           : QStringLiteral("PRAGMA integrity_check"))) {
        // A page the check cannot read at all (zeroed, cut off) stops it with SQLite's
        // "malformed" code: the file is a damaged database, not a foreign file.
        if ((q.lastError().nativeErrorCode().toInt() & 0xff) == SQLITE_CORRUPT)
            return DbError{DbFault::Damaged, named, msg::damagedDatabase(),
                           q.lastError().databaseText()};
        // Any other failure of the check, such as a file that is not SQLite at all, reads as not a
        // sound database.
        return DbError{DbFault::NotADatabase, named,
                       QStringLiteral("Файл не является исправной базой данных"),
                       q.lastError().databaseText()};
    }
    QStringList problems;
    while (q.next())
        problems.append(q.value(0).toString());
    // A sound file yields exactly one row, ok. Anything else, even no rows, counts as damage, and
    // at most the first three problems are kept as the detail.
    if (problems != QStringList{QStringLiteral("ok")})
        return DbError{DbFault::Damaged, named, msg::damagedDatabase(),
                       problems.mid(0, 3).join(QStringLiteral("; "))};
    return {};
}

// The table's own statement for a file of its own (the table named plainly).
QString createStatement(const TableDef &t)
{
    // The layout's statement names the table by its qualified name; the file holds the table in
    // its own main schema, so the qualified name is replaced by the plain one.
    QString create = t.createSql(DatabaseKind::Folder);
    create.replace(QStringLiteral("CREATE TABLE ") + t.qualified(),
                   QStringLiteral("CREATE TABLE ") + t.name);
    return create;
}

// A single key column marked autoInc gets an inline PRIMARY KEY AUTOINCREMENT, the only place
// SQLite accepts that keyword. Otherwise the first keyColumns columns form a table-level key; for
// example, keyColumns 2 over a, b, c ends with PRIMARY KEY (a, b), and keyColumns 0 gives no key.
QString columnDefinitions(const TableFileContent &t)
{
    QStringList defs;
    const bool autoKey = t.keyColumns == 1 && t.columns.front().autoInc;
    QStringList key;
    for (std::size_t i = 0; i < t.columns.size(); ++i) {
        const TableFileColumn &c = t.columns[i];
        QString def = quoted(c.name) + QLatin1Char(' ') + c.type;
        if (i == 0 && autoKey)
            def += QStringLiteral(" PRIMARY KEY AUTOINCREMENT");
        else if (int(i) < t.keyColumns)
            key.append(quoted(c.name));
        defs.append(def);
    }
    if (!key.isEmpty())
        defs.append(QStringLiteral("PRIMARY KEY (") + key.join(QStringLiteral(", ")) +
                    QLatin1Char(')'));
    return defs.join(QStringLiteral(", "));
}

} // namespace

// Opens the file read-only, so a check never changes it or creates it; a missing file fails to
// open and reads as not a database.
DbResult<> checkFileIntegrity(const QString &path, const QString &named, CheckDepth depth)
{
    return onFile(path, named, FileAccess::ReadOnly,
                  [&](QSqlQuery &q) { return integrityOf(q, named, depth); });
}

// The full check runs first. Only a sound file is then asked whether it holds the table, with the
// stored name compared in lower case, and a file without the table is a foreign file.
DbResult<> checkTableFile(const QString &path, const QString &table, const QString &named)
{
    return onFile(path, named, FileAccess::ReadOnly, [&](QSqlQuery &q) -> DbResult<> {
        if (const DbResult<> sound = integrityOf(q, named, CheckDepth::Full); !sound)
            return sound;
        q.prepare(QStringLiteral(
            "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND lower(name) = ?"));
        q.addBindValue(table);
        if (!q.exec() || !q.next() || q.value(0).toInt() == 0)
            return DbError{DbFault::ForeignFile,
                           named,
                           QStringLiteral("В файле нет таблицы %1").arg(table),
                           {}};
        return {};
    });
}

// The path itself names the file in errors. A file that cannot be opened gives NotADatabase; a
// missing table or unreadable data gives Failed.
DbResult<int> countRows(const QString &path, const QString &table)
{
    int rows = 0;
    const DbResult<> counted =
        onFile(path, path, FileAccess::ReadOnly, [&](QSqlQuery &q) -> DbResult<> {
            // The table name comes from the program's own list of tables, never from outside.
            if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table) || !q.next())
                return DbError{DbFault::Failed, path,
                               QStringLiteral("Не удалось прочитать таблицу"),
                               q.lastError().databaseText()};
            rows = q.value(0).toInt();
            return {};
        });
    if (!counted)
        return counted.error();
    return rows;
}

// Counts the rows a damaged file still yields by trying the table itself first and then each of
// its indexes in turn; the first source that answers gives the count. When nothing answers,
// including when the file cannot be opened, the result is empty, and no error is reported.
std::optional<int> rowsHeld(const QString &damaged, const QString &table)
{
    std::optional<int> rows;
    onFile(damaged, damaged, FileAccess::ReadOnly, [&](QSqlQuery &q) -> DbResult<> {
        // A file cut short is read up to its end (SQLite refuses it as a whole otherwise).
        q.exec(QStringLiteral("PRAGMA writable_schema = ON"));
        // The table name comes from the program's own list; index names from the file are
        // quoted. count(1) reads the index it is given (count(*) would take the smallest one).
        QStringList sources{table + QStringLiteral(" NOT INDEXED")};
        // Partial indexes, whose statement holds WHERE, are skipped because they hold only some of
        // the rows. Indexes with no statement, which SQLite makes for keys and unique columns, are
        // kept.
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

// Opens the fresh file for writing and creates the table from its definition when missing. It then
// moves each row of lostTable into it inside one transaction and returns how many rows could not
// be placed; when lostTable is missing, nothing is placed and the result is 0.
DbResult<int> placeLostRows(const QString &fresh, const QString &damaged, const QString &table,
                            const QString &lostTable)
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
            // finish releases the read statement before the file's schema is changed.
            q.finish();
            if (!hasTable && !q.exec(createStatement(def)))
                return failed();
            if (!q.exec(QStringLiteral("PRAGMA table_info(") + table + QLatin1Char(')')))
                return failed();
            QStringList columns;
            while (q.next())
                columns.append(q.value(1).toString());
            // For a table with an autoincrement key, counted is that key column's position among
            // the file's columns. It is -1 for other tables, or when the key is not among the
            // file's columns.
            const int counted =
                def.autoIncrement ? int(columns.indexOf(def.primaryKey.value(0))) : -1;

            q.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = ?"));
            q.addBindValue(lostTable);
            if (!q.exec() || !q.next())
                return failed();
            const bool hasLost = q.value(0).toInt() > 0;
            q.finish();
            if (!hasLost)
                return {};

            // Its columns: rootpgno, pgno, nfield, id, c0, c1, ...
            if (!q.exec(QStringLiteral("SELECT * FROM ") + lostTable +
                        QStringLiteral(" WHERE id IS NOT NULL ORDER BY id")))
                return failed();
            std::vector<QVariantList> lost;
            while (q.next()) {
                QVariantList row;
                // Columns from index 2 on are kept, so row[0] is nfield, row[1] is id and the
                // values start at row[2].
                for (int i = 2; i < q.record().count(); ++i)
                    row.append(q.value(i));
                lost.push_back(row);
            }
            q.finish();
            if (!q.exec(QStringLiteral("BEGIN")))
                return failed();
            for (const QVariantList &row : lost) {
                // For example, nfield 3 takes the three values after id. A row with nfield 0, more
                // fields than the table has, or fewer values than it claims is counted as
                // unplaced.
                const int fields = row[0].toInt();
                const QVariant id = row[1];
                const QVariantList values = row.mid(2, fields);
                // In a table whose key is the rowid, a real row stores null in the key's position
                // and carries its key in id, so a value in that position marks a row that belongs
                // elsewhere.
                if (counted >= 0 && !values.value(counted).isNull())
                    continue; // a row of the key counter, not of the table
                if (fields < 1 || fields > columns.size() || values.size() != fields) {
                    ++unplaced;
                    continue;
                }
                QStringList names;
                QStringList marks;
                // Without a rowid key column, id is written to rowid so the row keeps its old row
                // number. With one, id is bound in the key column's place instead.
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
            // lostTable is dropped in the same transaction as the inserts, so after the commit no
            // row is left to be placed a second time.
            if (!q.exec(QStringLiteral("DROP TABLE ") + lostTable) ||
                !q.exec(QStringLiteral("COMMIT")))
                return failed();
            return {};
        });
    if (!placed)
        return placed.error();
    return unplaced;
}

// Writes a whole table file on a connection of its own: it creates the table, then inserts every
// row through one prepared statement inside a transaction. The lambda is called at once so that it
// can return early on failure while the connection is still closed and removed afterwards.
DbResult<> writeTableFile(const QString &path, const TableFileContent &content,
                          const QString &named)
{
    static std::atomic<int> counter{0};
    const QString connection = QStringLiteral("vedolan-tablefile-%1").arg(++counter);
    DbResult<> result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        // A failure during a row gets its record number in front of the cause; for example, cause
        // X at record 5 becomes запись 5: X, while 0 adds nothing.
        auto failed = [&](const QSqlError &error, int record) {
            DbError e = sqlFailure(db, error, named, {});
            if (record > 0)
                e.cause = QStringLiteral("запись %1: %2").arg(record).arg(e.cause);
            return e;
        };
        [&] {
            if (!db.open()) {
                result = failed(db.lastError(), 0);
                return;
            }
            QSqlQuery q(db);
            // A file that already holds a table of that name makes this CREATE fail, and then
            // nothing is written.
            if (!q.exec(QStringLiteral("CREATE TABLE ") + quoted(content.table) +
                        QStringLiteral(" (") + columnDefinitions(content) + QLatin1Char(')'))) {
                result = failed(q.lastError(), 0);
                return;
            }
            QStringList names;
            QStringList marks;
            for (const TableFileColumn &c : content.columns) {
                names.append(quoted(c.name));
                marks.append(QStringLiteral("?"));
            }
            if (!db.transaction() ||
                !q.prepare(QStringLiteral("INSERT INTO ") + quoted(content.table) +
                           QStringLiteral(" (") + names.join(QStringLiteral(", ")) +
                           QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) +
                           QLatin1Char(')'))) {
                result = failed(q.lastError(), 0);
                return;
            }
            for (std::size_t row = 0; row < content.rows; ++row) {
                for (std::size_t i = 0; i < content.columns.size(); ++i)
                    q.bindValue(int(i), content.value(row, i));
                if (!q.exec()) {
                    result = failed(q.lastError(), content.record(row));
                    return;
                }
            }
            if (!db.commit())
                result = failed(db.lastError(), 0);
        }();
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return result;
}

} // namespace vedolan

#include "repair.h"

#include "maintenancemessages.h"
#include "tablefiles.h"

#include "core/database.h"
#include "core/messages.h"
#include "core/prompt.h"
#include "core/tablelayout.h"

#include <QFileInfo>
#include <QProcess>
#include <QSqlError>
#include <QStandardPaths>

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

QString recoveryCaption()
{
    return QStringLiteral("Восстановление базы данных");
}

QString recoveredText(const QString &table, const RecoveredTable &r)
{
    return QStringLiteral("Файл таблицы \"%1\" был поврежден и восстановлен: строк восстановлено "
                          "%2.\rПоврежденный файл сохранен как %3")
        .arg(table)
        .arg(r.rows)
        .arg(r.damaged);
}

// A name beside the file that nothing uses yet: "<file>.damaged", then ".damaged.1", ...
QString freeName(const QString &base)
{
    QString name = base;
    for (int n = 1; QFileInfo::exists(name); ++n)
        name = base + QLatin1Char('.') + QString::number(n);
    return name;
}

// Recovers every damaged table file of the folder; the folder is held alone meanwhile.
DbResult<> recoverDamagedFiles(Database &db, UserPrompt &prompt)
{
    for (const TableDef &t : finalLayout()) {
        const QString path = db.folder() + QLatin1Char('/') + t.fileName();
        if (!QFileInfo(path).isFile())
            continue;
        // Only a damaged database is recovered; a file that is no database at all, or a foreign
        // one, is refused by the opening as it is.
        const DbResult<> sound = checkTableFile(path, t.name, path);
        if (sound || sound.error().fault != DbFault::Damaged)
            continue;
        const DbResult<RecoveredTable> recovered = recoverTableFile(path, t.name);
        if (!recovered)
            return recovered.error();
        prompt.tell(recoveredText(t.name, *recovered), recoveryCaption(), Icon::Information);
    }
    return {};
}

// Reads the rows of the table past its indexes into a new file: enough when only index pages
// are damaged. The table is made by its own statement in the damaged file.
DbResult<> copyReadableRows(const QString &damaged, const QString &fresh, const QString &table)
{
    return onFile(fresh, fresh, FileAccess::ReadWrite, [&](QSqlQuery &q) -> DbResult<> {
        auto failed = [&] {
            return DbError{DbFault::Damaged, damaged, QStringLiteral("Строки таблицы не читаются"),
                           q.lastError().databaseText()};
        };
        q.prepare(QStringLiteral("ATTACH DATABASE ? AS damaged"));
        q.addBindValue(damaged);
        if (!q.exec())
            return failed();
        q.prepare(QStringLiteral("SELECT sql FROM damaged.sqlite_master WHERE type = 'table' AND "
                                 "lower(name) = ?"));
        q.addBindValue(table);
        if (!q.exec() || !q.next())
            return failed();
        const QString create = q.value(0).toString();
        q.finish();
        if (!create.startsWith(QLatin1String("CREATE TABLE"), Qt::CaseInsensitive))
            return failed();
        // The name comes from the program's own list of tables.
        if (!q.exec(create) ||
            !q.exec(QStringLiteral("INSERT INTO main.%1 SELECT * FROM damaged.%1 NOT INDEXED")
                        .arg(table)))
            return failed();
        q.exec(QStringLiteral("DETACH DATABASE damaged"));
        return {};
    });
}

// The sqlite3 program's recovery, which also reads what is left of damaged table pages.
DbResult<> recoverWithProgram(const QString &damaged, const QString &fresh, int limitMs)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (program.isEmpty())
        return DbError{DbFault::Failed,
                       damaged,
                       QStringLiteral("Не найдена программа sqlite3, которая спасает данные "
                                      "поврежденного файла"),
                       {}};
    QProcess reader;
    QProcess writer;
    reader.setStandardOutputProcess(&writer);
    reader.start(program, {damaged, QStringLiteral(".recover")});
    writer.start(program, {fresh});
    if (!reader.waitForFinished(limitMs) || !writer.waitForFinished(limitMs)) {
        reader.kill();
        writer.kill();
        reader.waitForFinished(1000);
        writer.waitForFinished(1000);
        return DbError{DbFault::Failed,
                       damaged,
                       QStringLiteral("Спасение данных не завершилось за %1 с").arg(limitMs / 1000),
                       {}};
    }
    if (writer.exitStatus() != QProcess::NormalExit || writer.exitCode() != 0)
        return DbError{DbFault::Failed, damaged, QStringLiteral("Не удалось спасти данные файла"),
                       QString::fromLocal8Bit(writer.readAllStandardError()).trimmed()};
    return {};
}

} // namespace

DbResult<RecoveredTable> recoverTableFile(const QString &path, const QString &table, int limitMs)
{
    const QString fresh = freeName(path + QStringLiteral(".recovered"));
    auto failed = [&](DbError error) -> DbResult<RecoveredTable> {
        QFile::remove(fresh);
        return error;
    };
    if (const DbResult<> copied = copyReadableRows(path, fresh, table); !copied) {
        QFile::remove(fresh);
        if (const DbResult<> saved = recoverWithProgram(path, fresh, limitMs); !saved)
            return failed(saved.error());
    }
    if (const DbResult<> sound = checkTableFile(fresh, table, path); !sound)
        return failed(sound.error());
    const DbResult<int> rows = countRows(fresh, table);
    if (!rows)
        return failed(rows.error());

    RecoveredTable result{*rows, freeName(path + QStringLiteral(".damaged"))};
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

// The upgrade of old table layouts. Probing looks at the columns of each table file (reading
// only, so that declining the upgrade leaves every file as it was) and sets one flag per
// lettered step; the steps then run in letter order, each in a transaction of its own, so a
// failure leaves the database as the previous step left it. The steps are the historical
// restructurings of the tables, written in SQLite's dialect: a column is added only when it is
// not there yet, and a table a step "creates" is dropped first, as the old table files were
// deleted.
#include "upgrade.h"

#include "filelock.h"
#include "messages.h"
#include "offcutstorage.h"
#include "orderfields.h"
#include "prompt.h"
#include "settings/codepage.h"
#include "tablelayout.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>
#include <utility>

namespace vedolan {

namespace {

// stepLetter indexes this array by the step's value, so the entries follow the steps' order; there
// is no letter M, and N follows L.
constexpr const char *kLetters[kUpgradeStepCount] = {"A", "B", "C", "D", "E", "F", "G", "H", "I",
                                                     "J", "K", "L", "N", "O", "P", "Q", "R", "S",
                                                     "T", "U", "V", "W", "X", "Y", "Z", "AA"};
// Progress ticks each step may spend, indexed the same way; whatever a step leaves unspent is
// spent after its commit, so a successful step moves the gauge by its weight. Example: A weighs 5
// and runs five statement groups, one tick each.
constexpr int kWeights[kUpgradeStepCount] = {5, 2, 2, 5, 4, 1, 12, 5, 2, 7, 5, 2, 4,
                                             4, 1, 1, 1, 2, 2, 1,  2, 4, 2, 1, 1, 2};

// The tables the steps restructure, and the column types they add.
const QString kZakaz = QStringLiteral("zakaz");
const QString kDetails = QStringLiteral("details");
const QString kDoplist = QStringLiteral("doplist");
const QString kMat = QStringLiteral("matherials");
const QString kAddoth = QStringLiteral("addoth");
const QString kInfo = QStringLiteral("info");
const QString kUnkat = QStringLiteral("un_kat");
const QString kUndtls = QStringLiteral("un_dtls");
const QString kInt = QStringLiteral("INTEGER");
const QString kBool = QStringLiteral("BOOLEAN");
const QString kReal = QStringLiteral("REAL");
// The offcut table's columns without the article; G and H append a key clause and H adds the
// article when the old table had it.
const QString kAddothDefinition =
    QStringLiteral("Add_ID INTEGER, Add_Matherial INTEGER, Add_Height INTEGER, Add_Width INTEGER, "
                   "Add_Count INTEGER");
// The schema stands in the index name, so both indexes land in addoth.db; IF NOT EXISTS lets G and
// H issue them on the same file.
const QStringList kAddothIndexes = {
    QStringLiteral("CREATE INDEX IF NOT EXISTS addoth.onHeight ON addoth (Add_Height, Add_Width)"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS addoth.onWidth ON addoth (Add_Width, Add_Height)")};

QString chr(int n)
{
    return QStringLiteral("CHAR(%1)").arg(n);
}

// The orders' table as a statement names it.
QString zakazTable()
{
    // In a folder this is main.zakaz, as the order table's file is the connection's main database.
    return tableDef(kZakaz).qualified();
}

using S = UpgradeStep;

// The columns of one table file, as the probe saw them.
struct FileProbe
{
    bool exists = false; // a regular file is there
    bool hasTable = false;
    int otherTables = 0; // tables of other names in the file
    QStringList otherNames;
    DbError error;
    QHash<QString, QString> types; // lower-case column name -> declared type
    // The table's CREATE statement as sqlite_master stores it; only the offcut table's is looked
    // at, for its counted Add_ID key.
    QString createSql;

    // The lookup lowers the name, as the probe lowered the keys when it filled them.
    bool has(const char *column) const
    {
        return types.contains(QString::fromLatin1(column).toLower());
    }
    // Reads the width out of a declared type such as CHAR(40) or char ( 10 ); a missing column or
    // one of another type gives 0.
    int charWidth(const char *column) const
    {
        static const QRegularExpression re(QStringLiteral(R"(CHAR\s*\(\s*(\d+))"),
                                           QRegularExpression::CaseInsensitiveOption);
        const auto m = re.match(types.value(QString::fromLatin1(column).toLower()));
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    }
};

// Table details in a folder gives the path folder/details.db.
QString tablePath(const QString &folder, const QString &table)
{
    return folder + QLatin1Char('/') + table + QStringLiteral(".db");
}

// Never creates a file: a missing path returns a probe with every flag off and no error, while a
// path that is something other than a file returns an error.
FileProbe probeFile(const QString &folder, const QString &table, bool readOnly,
                    const DatabaseWaits &waits)
{
    FileProbe result;
    const QString path = tablePath(folder, table);
    const QFileInfo info(path);
    if (!info.exists())
        return result;
    if (!info.isFile()) {
        result.error = notAFileFailure(path);
        return result;
    }
    result.exists = true;
    static std::atomic<int> counter{0};
    // The counter makes every probe's connection name unique within the process, so two probes
    // never share a Qt connection.
    const QString name = QStringLiteral("vedolan-probe-%1").arg(++counter);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // Opened for writing, SQLite rolls back what a killed writer left in the journal before
        // anything is read; a read-only look cannot.
        db.setConnectOptions((readOnly ? QStringLiteral("QSQLITE_OPEN_READONLY;") : QString()) +
                             QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(waits.busyMs));
        QSqlQuery q(db);
        // Records the error and makes look() return false; the result of look() itself is not
        // used, the error field carries the outcome.
        auto failed = [&](const QSqlError &e) {
            result.error = sqlFailure(db, e, path, waits);
            return false;
        };
        auto look = [&] {
            if (!db.open())
                return failed(db.lastError());
            // One pass over every table of the file: the wanted one is matched without case, the
            // others are counted by their lowered names.
            if (!q.exec(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'table'")))
                return failed(q.lastError());
            while (q.next()) {
                const QString found = q.value(0).toString();
                if (found.compare(table, Qt::CaseInsensitive) == 0) {
                    result.hasTable = true;
                    result.createSql = q.value(1).toString();
                } else if (!found.startsWith(QLatin1String("sqlite_"))) {
                    ++result.otherTables;
                    result.otherNames.append(found.toLower());
                }
            }
            // next() also stops on a failed read, so the query's error tells a broken list from
            // its end.
            if (q.lastError().isValid())
                return failed(q.lastError());
            if (!result.hasTable)
                return true;
            if (!q.exec(QStringLiteral("PRAGMA table_info(") + quoted(table) + QLatin1Char(')')))
                return failed(q.lastError());
            while (q.next())
                result.types.insert(q.value(1).toString().toLower(), q.value(2).toString());
            return true;
        };
        look();
        // The query and db must release the connection before removeDatabase, as Qt requires;
        // resetting q and leaving the block do that.
        q = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

// Writable for this user and not marked read-only (the administrator may be the user).
bool writable(const QFileInfo &info)
{
    // Both the user's access and at least one write permission bit must be present.
    constexpr auto anyWrite = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    return info.isWritable() && (info.permissions() & anyWrite);
}

} // namespace

QString stepLetter(UpgradeStep step)
{
    return QLatin1String(kLetters[int(step)]);
}

int stepWeight(UpgradeStep step)
{
    return kWeights[int(step)];
}

int ProbeResult::gaugeMaximum() const
{
    // Starts at 1, so the maximum is 1 with no step pending; each pending step adds its weight.
    int sum = 1;
    for (int i = 0; i < kUpgradeStepCount; ++i) {
        if (steps.test(std::size_t(i)))
            sum += kWeights[i];
    }
    return sum;
}

QString ProbeResult::pendingLetters() const
{
    QString letters;
    for (int i = 0; i < kUpgradeStepCount; ++i) {
        if (steps.test(std::size_t(i)))
            letters += QLatin1String(kLetters[i]);
    }
    return letters;
}

// The folder is checked first, then each design table file that exists; the first blocker found is
// returned, and a missing file blocks nothing.
std::optional<DbError> writeBlocker(const QString &folder)
{
    const QFileInfo dir(folder);
    if (!dir.isDir() || !writable(dir))
        return DbError{
            DbFault::ReadOnly, folder, QStringLiteral("Папка недоступна для записи"), {}};
    for (const TableDef &t : finalLayout()) {
        const QFileInfo file(tablePath(folder, t.name));
        if (file.isFile() && !writable(file))
            return DbError{DbFault::ReadOnly,
                           file.filePath(),
                           QStringLiteral("Файл недоступен для записи"),
                           {}};
    }
    return std::nullopt;
}

ProbeResult probeDatabase(const QString &folder, bool takeLock, const DatabaseWaits &waits)
{
    ProbeResult r;
    // Every step starts pending and is cleared only by evidence that the database already has its
    // result; H alone starts cleared and is set only by the counted Add_ID key.
    r.steps.set();
    r.set(S::H, false);
    // Returns a copy of r with ok cleared and the error set, so the flags gathered so far come
    // back with it.
    auto refuse = [&r](DbError error) {
        r.ok = false;
        r.error = std::move(error);
        return r;
    };

    const QFileInfo dir(folder);
    if (dir.exists() && !dir.isDir())
        return refuse(notAFolderFailure(folder));
    // A folder not there yet is not read-only; a blocked folder makes every probe open its file
    // read-only.
    r.readOnly = dir.exists() && writeBlocker(folder).has_value();
    FileLock lock;
    const QString lockPath = folder + QStringLiteral("/vedolan.lck");
    // The shared lock is taken only when takeLock is set; waiting past lockMs refuses the probe.
    if (takeLock && lock.lockSharedForReading(lockPath, waits.lockMs) == LockWait::TimedOut)
        return refuse(lockedFailure(lockPath, waits.lockMs));

    QHash<QString, FileProbe> files;
    for (const TableDef &t : finalLayout()) {
        FileProbe f = probeFile(folder, t.name, r.readOnly, waits);
        if (f.error.isError())
            return refuse(f.error);
        // A file under a table's name that holds other tables but not this one is refused as
        // foreign rather than counted as missing.
        if (!f.hasTable && f.otherTables > 0)
            return refuse(
                {DbFault::ForeignFile,
                 tablePath(folder, t.name),
                 QStringLiteral("В файле нет таблицы %1, в нем другие таблицы: это чужой файл")
                     .arg(t.name),
                 {}});
        // A missing file and one without the table both count as missing.
        if (!f.hasTable)
            r.missingTables.append(t.name);
        files.insert(t.name, f);
    }
    // incomplete is set when any present table lacks a column of the final layout, whatever steps
    // stay pending.
    for (const TableDef &t : finalLayout()) {
        const FileProbe &f = files[t.name];
        for (const ColumnDef &c : t.columns) {
            if (f.hasTable && !f.types.contains(c.name.toLower()))
                r.incomplete = true;
        }
    }

    // The order table is the database: beside other tables, an empty or missing order table
    // file is a loss to report, not a new database and not an old version.
    const FileProbe &zakaz = files[QStringLiteral("zakaz")];
    // missingTables includes zakaz, so fewer than nine means some other table exists. Only
    // details.db present gives 8 and a refusal; an empty folder gives 9 and goes on as a new
    // database.
    if (!zakaz.hasTable && r.missingTables.size() < qsizetype(finalLayout().size())) {
        const QString path = tablePath(folder, QStringLiteral("zakaz"));
        return refuse(zakaz.exists
                          ? DbError{DbFault::EmptyFile,
                                    path,
                                    QStringLiteral("Пустой файл таблицы заказов, а другие таблицы "
                                                   "базы данных в папке есть"),
                                    {}}
                          : DbError{DbFault::NoOrderTable,
                                    path,
                                    QStringLiteral("Нет файла таблицы заказов, а другие таблицы "
                                                   "базы данных в папке есть"),
                                    {}});
    }

    // Without an order table the folder is a new database: every missing table is created in
    // its final layout, so only the tables that exist can need steps.
    const bool fresh = !zakaz.hasTable;
    // In a new database a step is cleared when its table is absent, which the order table always
    // is; otherwise when the column the step adds is already there. An order table with
    // Zakaz_MaxRez but without Zakaz_DopuskZagot clears B and leaves C pending.
    auto clearIf = [&](const FileProbe &f, const char *column, S step) {
        if (fresh ? !f.hasTable : f.has(column))
            r.set(step, false);
    };

    clearIf(zakaz, "Zakaz_OthodTexture", S::A);
    clearIf(zakaz, "Zakaz_MaxRez", S::B);
    clearIf(zakaz, "Zakaz_DopuskZagot", S::C);
    clearIf(zakaz, "Zakaz_DopuskList", S::E);
    clearIf(zakaz, "Zakaz_MatherialID", S::G);
    // Once Zakaz_MatherialID exists, F is cleared further down whether or not Zakaz_Matherial is
    // there.
    clearIf(zakaz, "Zakaz_Matherial", S::F);
    clearIf(zakaz, "Zakaz_ListArticul", S::J);
    clearIf(zakaz, "Zakaz_Border2", S::K);
    clearIf(zakaz, "Zakaz_Oper", S::P);
    clearIf(zakaz, "Zakaz_OthodS", S::Q);
    clearIf(zakaz, "Zakaz_MTemplate", S::W);
    clearIf(zakaz, "Zakaz_AddB1", S::X);
    clearIf(zakaz, "Zakaz_Revision", S::Y);

    const FileProbe &addoth = files[QStringLiteral("addoth")];
    // Z is done when addoth.db already holds the reservation table.
    if (fresh || addoth.otherNames.contains(QLatin1String(kReservationTable)))
        r.set(S::Z, false);
    // AA is done only when both the identity column and the identity table are there; either one
    // missing keeps it pending.
    if (fresh ||
        (addoth.has("Add_Ident") && addoth.otherNames.contains(QLatin1String(kOffcutIdentTable))))
        r.set(S::AA, false);
    if (addoth.hasTable) {
        static const QRegularExpression autoinc(
            QStringLiteral(R"("?Add_ID"?\s+INTEGER\s+PRIMARY\s+KEY\s+AUTOINCREMENT)"),
            QRegularExpression::CaseInsensitiveOption);
        // Matches Add_ID INTEGER PRIMARY KEY AUTOINCREMENT with or without quotes around the name
        // and in any spacing or case; only this single counted key asks for H.
        if (autoinc.match(addoth.createSql).hasMatch())
            r.set(S::H);
    }

    const FileProbe &info = files[QStringLiteral("info")];
    if (info.hasTable) {
        r.noteM = info.has("L_Kromk2");
        r.set(S::I, false);
    } else if (fresh) {
        r.noteM = true;
        r.set(S::I, false);
    }

    // F is pending only together with G.
    if (!r.has(S::G))
        r.set(S::F, false);

    // Every version had the details table: without its file (or with an empty one) it is made
    // in its final layout, which no step needs to change.
    const FileProbe &details = files[QStringLiteral("details")];
    // D and O widen to 40; a width of 39 or more counts as done, and without a details table
    // neither step is needed.
    if (!details.hasTable || details.charWidth("Detail_Name") >= 39)
        r.set(S::D, false);
    if (!details.hasTable || details.charWidth("Detail_Articul") >= 39)
        r.set(S::O, false);
    if (!details.hasTable || details.has("Detail_DontUse"))
        r.set(S::S, false);
    if (!details.hasTable || details.has("Detail_Dopusk"))
        r.set(S::V, false);

    const FileProbe &mat = files[QStringLiteral("matherials")];
    clearIf(mat, "ML_Height", S::L);
    clearIf(mat, "ML_MaxRez", S::R);
    clearIf(mat, "ML_OthSq", S::U);
    // L is made pending with K even when the materials table has ML_Height; addColumns then adds
    // only the columns still missing.
    if (r.has(S::K))
        r.set(S::L);

    const FileProbe &unkat = files[QStringLiteral("un_kat")];
    // N makes the product tables, so it is needed only when an older database lacks un_kat.
    if (unkat.hasTable || fresh)
        r.set(S::N, false);
    clearIf(unkat, "unkat_parent", S::T);
    return r;
}

// ---------------------------------------------------------------------------------------------

void DatabaseUpgrade::advance()
{
    // Counts every statement group; a tick is spent only while the current step's budget lasts, so
    // a step never moves the gauge past its weight.
    ++m_statements;
    if (m_progress && m_stepBudget > 0) {
        --m_stepBudget;
        m_progress->step();
    }
}

bool DatabaseUpgrade::failed(const QSqlError &error)
{
    // Only the first failure is kept, so a later one, such as that of the ROLLBACK, cannot replace
    // it; the path given is the folder of the connection's database file.
    if (!m_failure.isError())
        m_failure = sqlFailure(m_db, error, QFileInfo(m_db.databaseName()).path(), m_waits);
    return false;
}

DbResult<> DatabaseUpgrade::result()
{
    // Takes the failure out and clears it, so the next call starts without it.
    DbError failure = std::exchange(m_failure, DbError{});
    if (failure.isError())
        return failure;
    return {};
}

bool DatabaseUpgrade::exec(const QString &sql)
{
    QSqlQuery q(m_db);
    // True on success; otherwise the error is recorded and the result is false.
    return q.exec(sql) || failed(q.lastError());
}

// Runs the statements in order, stops at the first failure, and spends one tick for the whole
// group, even when the list is empty.
bool DatabaseUpgrade::RunUpgradeStatement(const QStringList &statements)
{
    for (const QString &sql : statements) {
        if (!exec(sql))
            return false;
    }
    advance();
    return true;
}

// SQLite answers table_info of an absent table with no rows, so an empty list means the table is
// missing; only a failed statement gives nothing.
std::optional<QStringList> DatabaseUpgrade::columns(const QString &table)
{
    QSqlQuery q(m_db);
    // Schema-qualified: main for the order table, addoth for the program's own tables, the table's
    // own name otherwise.
    if (!q.exec(QStringLiteral("PRAGMA ") + tableDef(table).schema() +
                QStringLiteral(".table_info(") + quoted(table) + QLatin1Char(')'))) {
        failed(q.lastError());
        return std::nullopt;
    }
    QStringList result;
    while (q.next())
        result.append(q.value(1).toString());
    return result;
}

bool DatabaseUpgrade::addColumns(const QString &table, const QList<QPair<QString, QString>> &cols)
{
    const auto existing = columns(table);
    if (!existing)
        return false;
    QStringList statements;
    for (const auto &c : cols) {
        // Existing columns are matched without case, so each pair is added at most once; when all
        // exist the step still spends one tick on an empty group.
        if (!existing->contains(c.first, Qt::CaseInsensitive))
            statements.append(QStringLiteral("ALTER TABLE ") + tableDef(table).qualified() +
                              QStringLiteral(" ADD COLUMN ") + quoted(c.first) + QLatin1Char(' ') +
                              c.second);
    }
    return RunUpgradeStatement(statements);
}

// Drops the table with its rows and indexes, then creates it from the definition in the table's
// own schema.
bool DatabaseUpgrade::recreate(const QString &table, const QString &definition)
{
    const QString name = tableDef(table).qualified();
    return RunUpgradeStatement({QStringLiteral("DROP TABLE IF EXISTS ") + name,
                                QStringLiteral("CREATE TABLE ") + name + QStringLiteral(" (") +
                                    definition + QLatin1Char(')')});
}

// Widens a text column through a copy column, as the old restructuring did.
bool DatabaseUpgrade::widen(const QString &table, const QString &column, int width)
{
    const QString t = tableDef(table).qualified();
    const QString copy = column + QLatin1Char('1');
    const QString type = QStringLiteral("CHAR(%1)").arg(width);
    // Five groups, each stopping the chain on failure: add the copy, as Detail_Name1 CHAR(40);
    // copy the values into it; drop and re-add the column at the new width; copy back; drop the
    // copy. The column ends up last in the table's column order.
    return addColumns(table, {{copy, type}}) &&
           RunUpgradeStatement({QStringLiteral("UPDATE %1 SET %2 = %3").arg(t, copy, column)}) &&
           RunUpgradeStatement(
               {QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(t, column),
                QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(t, column, type)}) &&
           RunUpgradeStatement({QStringLiteral("UPDATE %1 SET %2 = %3").arg(t, column, copy)}) &&
           RunUpgradeStatement({QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(t, copy)});
}

// Text typed under DOS was stored in code page 866 and read as 1251: turn it back.
bool DatabaseUpgrade::convertDosText(const QString &table, const QStringList &textColumns)
{
    const QString t = tableDef(table).qualified();
    QSqlQuery select(m_db);
    // Every row is read with its rowid before any update runs, and the select is finished before
    // the updates start on the same connection.
    if (!select.exec(QStringLiteral("SELECT rowid, ") + textColumns.join(QStringLiteral(", ")) +
                     QStringLiteral(" FROM ") + t))
        return failed(select.lastError());
    struct Row
    {
        qint64 rowid;
        QStringList values;
    };
    QList<Row> rows;
    while (select.next()) {
        Row row{select.value(0).toLongLong(), {}};
        for (int i = 0; i < textColumns.size(); ++i) {
            const QVariant v = select.value(i + 1);
            // A value handed over as bytes is taken as it is; text is turned back into the 1251
            // bytes it was read from, and those bytes are decoded as 866.
            const QByteArray bytes = v.typeId() == QMetaType::QByteArray
                                         ? v.toByteArray()
                                         : encode(v.toString(), CodePage::Cp1251);
            // A NULL stays a null string instead of an empty decoded one.
            row.values.append(v.isNull() ? QString() : decode(bytes, CodePage::Cp866));
        }
        rows.append(row);
    }
    select.finish();
    QStringList sets;
    for (const QString &c : textColumns)
        sets.append(c + QStringLiteral(" = ?"));
    QSqlQuery update(m_db);
    // The rowid binds after the text columns: with three columns it goes to position 3.
    update.prepare(QStringLiteral("UPDATE ") + t + QStringLiteral(" SET ") +
                   sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE rowid = ?"));
    for (const Row &row : rows) {
        for (int i = 0; i < row.values.size(); ++i)
            update.bindValue(i, row.values[i]);
        update.bindValue(int(row.values.size()), row.rowid);
        if (!update.exec())
            return failed(update.lastError());
    }
    // One tick covers the conversion of the whole table.
    advance();
    return true;
}

// Steps run in their order, each in its own transaction; a finished step is cleared in the probe,
// so calling run again with the same probe starts at the step that failed.
DbResult<> DatabaseUpgrade::run(ProbeResult &probe)
{
    m_failure = {};
    for (int i = 0; i < kUpgradeStepCount; ++i) {
        const auto step = UpgradeStep(i);
        if (!probe.has(step))
            continue;
        // G's weight counts the rebuild of the offcut table, which runs as H.
        m_stepBudget = step == S::G ? stepWeight(S::G) - stepWeight(S::H) : stepWeight(step);
        // BEGIN IMMEDIATE takes SQLite's write lock before the step's first statement, so a step
        // does not start and then find another writer holding the database.
        if (!exec(QStringLiteral("BEGIN IMMEDIATE")) || !runStep(step, probe) ||
            !exec(QStringLiteral("COMMIT"))) {
            // The rollback's own result is ignored; the error already recorded stays the one
            // reported.
            QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
            // A step can fail without any SQL error, as when runStep reaches a default branch; a
            // general failure naming the folder is made then.
            if (!m_failure.isError())
                m_failure = {DbFault::Failed,
                             QFileInfo(m_db.databaseName()).path(),
                             msg::errorCaption(),
                             {}};
            // The cause is prefixed with the failed step's letter.
            m_failure.cause =
                QStringLiteral("Шаг обновления %1: %2").arg(stepLetter(step), m_failure.cause);
            return result();
        }
        // Cleared only after COMMIT, so a failed step stays pending.
        probe.set(step, false);
        // Spends the ticks the step left unused, so the gauge moves by the whole budget.
        while (m_progress && m_stepBudget > 0) {
            --m_stepBudget;
            m_progress->step();
        }
    }
    return result();
}

// H runs as its own pending step, whether the probe set it or G did; default covers O to AA.
bool DatabaseUpgrade::runStep(UpgradeStep step, ProbeResult &probe)
{
    switch (step) {
    case S::A:
    case S::B:
    case S::C:
    case S::D:
    case S::E:
    case S::F:
        return runFirstSteps(step);
    case S::G:
        return createMaterials(probe);
    case S::H:
        return rekeyOffcuts();
    case S::I:
    case S::J:
    case S::K:
    case S::L:
        return runMiddleSteps(step, probe);
    case S::N:
        return createProducts();
    default:
        return runLastSteps(step);
    }
}

bool DatabaseUpgrade::statement(const QString &sql)
{
    return RunUpgradeStatement({sql});
}

// A to F: the first columns of the orders, the details and the extra sheets.
bool DatabaseUpgrade::runFirstSteps(UpgradeStep step)
{
    switch (step) {
    case S::A:
        // Orders get an offcut texture of 0 and a count of 1; doplist is rebuilt with its
        // two-column key and loses the rows it had.
        return addColumns(kZakaz, {{QStringLiteral("Zakaz_OthodTexture"), kInt},
                                   {QStringLiteral("Zakaz_ComplNum"), kInt}}) &&
               statement(QStringLiteral("UPDATE %1 SET Zakaz_OthodTexture = 0, Zakaz_ComplNum = 1")
                             .arg(zakazTable())) &&
               addColumns(kDetails, {{QStringLiteral("Detail_Name"), chr(10)},
                                     {QStringLiteral("Detail_Union"), kBool}}) &&
               statement(QStringLiteral(
                   "UPDATE details.details SET Detail_Name = '', Detail_Union = 0")) &&
               recreate(
                   kDoplist,
                   QStringLiteral(
                       "Zakaz_No INTEGER, ListNo INTEGER, ListWidth INTEGER, "
                       "ListHeight INTEGER, ListNumber INTEGER, PRIMARY KEY (Zakaz_No, ListNo)"));
    case S::B:
        // Each order's new maximum cut starts equal to its sheet height.
        return addColumns(kZakaz, {{QStringLiteral("Zakaz_DopuskLine"), kInt},
                                   {QStringLiteral("Zakaz_MaxRez"), kInt}}) &&
               statement(QStringLiteral(
                             "UPDATE %1 SET Zakaz_DopuskLine = 0, Zakaz_MaxRez = Zakaz_ListHeight")
                             .arg(zakazTable()));
    case S::C:
        return addColumns(kZakaz, {{QStringLiteral("Zakaz_DopuskZagot"), kInt}}) &&
               statement(QStringLiteral("UPDATE %1 SET Zakaz_DopuskZagot = 0").arg(zakazTable()));
    case S::D:
        // Detail_Name, added at width 10 by A, is widened to 40.
        return widen(kDetails, QStringLiteral("Detail_Name"), 40);
    case S::E:
        return addColumns(kZakaz, {{QStringLiteral("Zakaz_DopuskList"), kInt}}) &&
               statement(QStringLiteral("UPDATE %1 SET Zakaz_DopuskList = 0").arg(zakazTable())) &&
               addColumns(kDoplist, {{QStringLiteral("ListName"), chr(20)}}) &&
               statement(QStringLiteral("UPDATE doplist.doplist SET ListName = ''"));
    case S::F:
        // Only adds the two text columns; no value is set, so they stay NULL.
        return addColumns(kZakaz, {{QStringLiteral("Zakaz_Matherial"), chr(30)},
                                   {QStringLiteral("Zakaz_Border"), chr(30)}});
    default:
        return false;
    }
}

// G: material names of the orders become rows of a materials table.
bool DatabaseUpgrade::createMaterials(ProbeResult &probe)
{
    // Materials are rebuilt with a counted key and offcuts with Add_ID alone as key; each distinct
    // material name of the orders becomes a row, and each order's Zakaz_MatherialID takes the
    // lowest ID of a row with its name. An order without a material name gets NULL, as the
    // subquery finds no row.
    if (!(recreate(
              kMat,
              QStringLiteral(
                  "Matherial_ID INTEGER PRIMARY KEY AUTOINCREMENT, Matherial_Name CHAR(50)")) &&
          recreate(kAddoth, kAddothDefinition + QStringLiteral(", PRIMARY KEY (Add_ID)")) &&
          RunUpgradeStatement({kAddothIndexes[0]}) && RunUpgradeStatement({kAddothIndexes[1]}) &&
          statement(
              QStringLiteral("INSERT INTO matherials.matherials (Matherial_Name) SELECT DISTINCT "
                             "Zakaz_Matherial FROM %1 WHERE Zakaz_Matherial IS NOT NULL")
                  .arg(zakazTable())) &&
          addColumns(kZakaz, {{QStringLiteral("Zakaz_MatherialID"), kInt}}) &&
          statement(
              QStringLiteral("UPDATE %1 SET Zakaz_MatherialID = (SELECT m.Matherial_ID FROM "
                             "matherials.matherials m WHERE m.Matherial_Name = Zakaz_Matherial "
                             "ORDER BY m.Matherial_ID LIMIT 1)")
                  .arg(zakazTable())) &&
          statement(
              QStringLiteral("ALTER TABLE %1 DROP COLUMN Zakaz_Matherial").arg(zakazTable()))))
        return false;
    // H comes after G in the loop, so setting it here makes the same run rekey the offcut table
    // just rebuilt.
    probe.set(S::H);
    return true;
}

// H: the offcut table gets the two-column key; every row, and every column both layouts know, is
// carried over.
bool DatabaseUpgrade::rekeyOffcuts()
{
    const auto old = columns(kAddoth);
    if (!old)
        return false;
    QString definition = kAddothDefinition;
    QStringList kept = {QStringLiteral("Add_ID"), QStringLiteral("Add_Matherial"),
                        QStringLiteral("Add_Height"), QStringLiteral("Add_Width"),
                        QStringLiteral("Add_Count")};
    // The article column is kept only when the old table had it; otherwise J adds it later.
    if (old->contains(QStringLiteral("Add_Articul"), Qt::CaseInsensitive)) {
        definition += QStringLiteral(", Add_Articul CHAR(15)");
        kept.append(QStringLiteral("Add_Articul"));
    }
    QStringList select;
    // A kept column the old table lacks is copied as NULL, so the temp table holds the kept
    // columns in order and SELECT * lines up with the insert's column list.
    for (const QString &c : kept)
        select.append(old->contains(c, Qt::CaseInsensitive) ? c : QStringLiteral("NULL"));
    // Rows go to a temp table, the offcut table is dropped and made again with the key (Add_ID,
    // Add_Matherial), its indexes are rebuilt and the rows come back. Two old rows that share both
    // key values make the insert fail, and the whole step rolls back.
    return RunUpgradeStatement(
               {QStringLiteral("DROP TABLE IF EXISTS temp.addoth_rows"),
                QStringLiteral("CREATE TEMP TABLE addoth_rows AS SELECT %1 FROM addoth.addoth")
                    .arg(select.join(QStringLiteral(", ")))}) &&
           RunUpgradeStatement({QStringLiteral("DROP TABLE addoth.addoth")}) &&
           RunUpgradeStatement({QStringLiteral("CREATE TABLE addoth.addoth (") + definition +
                                QStringLiteral(", PRIMARY KEY (Add_ID, Add_Matherial))")}) &&
           RunUpgradeStatement({kAddothIndexes[0]}) && RunUpgradeStatement({kAddothIndexes[1]}) &&
           RunUpgradeStatement(
               {QStringLiteral("INSERT INTO addoth.addoth (%1) SELECT * FROM temp.addoth_rows")
                    .arg(kept.join(QStringLiteral(", "))),
                QStringLiteral("DROP TABLE temp.addoth_rows")});
}

// I to L: the statistics table, the articles, the second edge band and the materials' sheet
// defaults.
bool DatabaseUpgrade::runMiddleSteps(UpgradeStep step, ProbeResult &probe)
{
    switch (step) {
    case S::I:
        // info is rebuilt empty and its statistics columns are added as REAL; L_Kromk2 is left to
        // K.
        return recreate(kInfo, QStringLiteral("ID INTEGER PRIMARY KEY AUTOINCREMENT, Zakaz_ID "
                                              "INTEGER, Matherial_ID INTEGER")) &&
               addColumns(kInfo, {{QStringLiteral("S_Math"), kReal},
                                  {QStringLiteral("S_Details"), kReal},
                                  {QStringLiteral("S_DelOth"), kReal},
                                  {QStringLiteral("S_Oth"), kReal},
                                  {QStringLiteral("P_Details"), kReal},
                                  {QStringLiteral("L_Rez"), kReal},
                                  {QStringLiteral("L_RezBounds"), kReal},
                                  {QStringLiteral("L_Kromk"), kReal}});
    // The new article columns stay empty; the conversion touches only the names, numbers and edge
    // band of older rows.
    case S::J:
        // The language driver of the old tables has no counterpart: SQLite text is Unicode.
        return addColumns(kAddoth, {{QStringLiteral("Add_Articul"), chr(15)}}) &&
               addColumns(kDetails, {{QStringLiteral("Detail_Articul"), chr(15)}}) &&
               addColumns(kDoplist, {{QStringLiteral("ListArticul"), chr(15)}}) &&
               addColumns(kZakaz, {{QStringLiteral("Zakaz_ListArticul"), chr(15)}}) &&
               convertDosText(kDetails, {QStringLiteral("Detail_Name")}) &&
               convertDosText(kDoplist, {QStringLiteral("ListName")}) &&
               convertDosText(kZakaz, {QStringLiteral("Zakaz_Number"), QStringLiteral("Zakaz_Name"),
                                       QStringLiteral("Zakaz_Border")});
    case S::K:
        if (!(addColumns(kZakaz, {{QStringLiteral("Zakaz_DopuskLine2"), kInt},
                                  {QStringLiteral("Zakaz_Border2"), chr(30)}}) &&
              addColumns(kDetails, {{QStringLiteral("Detail_BTop2"), kBool},
                                    {QStringLiteral("Detail_BBottom2"), kBool},
                                    {QStringLiteral("Detail_BLeft2"), kBool},
                                    {QStringLiteral("Detail_BRight2"), kBool}}) &&
              statement(QStringLiteral(
                  "UPDATE details.details SET Detail_BTop2 = 0, Detail_BBottom2 = 0, "
                  "Detail_BLeft2 = 0, Detail_BRight2 = 0"))))
            return false;
        // noteM means info already had L_Kromk2 or is new, so both the column and the UPDATE that
        // zeroes it are skipped.
        if (probe.noteM)
            return true;
        return addColumns(kInfo, {{QStringLiteral("L_Kromk2"), kReal}}) &&
               statement(QStringLiteral("UPDATE info.info SET L_Kromk2 = 0"));
    case S::L:
        return addColumns(kMat, {{QStringLiteral("ML_Overwrite"), kInt},
                                 {QStringLiteral("ML_Height"), kInt},
                                 {QStringLiteral("ML_Width"), kInt},
                                 {QStringLiteral("ML_Textute"), kInt},
                                 {QStringLiteral("ML_Border"), kInt},
                                 {QStringLiteral("ML_Line"), kInt},
                                 {QStringLiteral("ML_Dopusk"), kInt}}) &&
               addColumns(kMat, {{QStringLiteral("ML_OthHeight"), kInt},
                                 {QStringLiteral("ML_OthWidth"), kInt},
                                 {QStringLiteral("ML_OthTexture"), kInt}});
    default:
        return false;
    }
}

// N: the products and their categories.
bool DatabaseUpgrade::createProducts()
{
    // The three product tables are rebuilt empty, and the product details' edge flags follow as
    // added columns.
    return recreate(kUnkat, QStringLiteral(
                                "unkat_id INTEGER PRIMARY KEY AUTOINCREMENT, kat_name CHAR(40)")) &&
           recreate(QStringLiteral("un_list"),
                    QStringLiteral("unlist_id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                   "unkat INTEGER, unlist_name CHAR(40)")) &&
           recreate(kUndtls,
                    QStringLiteral(
                        "unlist INTEGER, dtl_No INTEGER, dtl_Name CHAR(40), "
                        "dtl_Articul CHAR(15), dtl_Width INTEGER, dtl_Height INTEGER, "
                        "dtl_Num INTEGER, dtl_Texture INTEGER, PRIMARY KEY (unlist, dtl_No)")) &&
           addColumns(kUndtls, {{QStringLiteral("dtl_BTop"), kBool},
                                {QStringLiteral("dtl_BBottom"), kBool},
                                {QStringLiteral("dtl_BLeft"), kBool},
                                {QStringLiteral("dtl_BRight"), kBool},
                                {QStringLiteral("dtl_BTop2"), kBool},
                                {QStringLiteral("dtl_BBottom2"), kBool},
                                {QStringLiteral("dtl_BLeft2"), kBool},
                                {QStringLiteral("dtl_BRight2"), kBool}});
}

// O to X: later columns of the details, orders, materials and products; Y: the orders' save
// counter and who saved them when, which stay empty until the next save of each order; Z: the
// table of the offcuts reserved for orders, empty; AA: every offcut row gets an identity, in the
// order of material and number, each recorded in the table of identities.
bool DatabaseUpgrade::runLastSteps(UpgradeStep step)
{
    switch (step) {
    case S::O:
        // Detail_Articul, added at width 15 by J, is widened to 40.
        return widen(kDetails, QStringLiteral("Detail_Articul"), 40);
    case S::P:
        return addColumns(kZakaz, {{QStringLiteral("Zakaz_Oper"), chr(15)}});
    case S::Q:
        return addColumns(kZakaz, {{QStringLiteral("Zakaz_OthodS"), kReal}});
    case S::R:
        return addColumns(kMat, {{QStringLiteral("ML_MaxRez"), kInt},
                                 {QStringLiteral("ML_Border1"), chr(30)},
                                 {QStringLiteral("ML_Border2"), chr(30)}});
    case S::S:
        return addColumns(kDetails, {{QStringLiteral("Detail_DontUse"), kBool}}) &&
               addColumns(kUndtls, {{QStringLiteral("dtl_DontUse"), kBool}});
    case S::T:
        return addColumns(kUnkat, {{QStringLiteral("unkat_level"), kInt},
                                   {QStringLiteral("unkat_parent"), kInt}}) &&
               statement(QStringLiteral("UPDATE un_kat.un_kat SET unkat_level = 0"));
    case S::U:
        return addColumns(kMat, {{QStringLiteral("ML_OthSq"), kReal}});
    case S::V:
        return addColumns(kDetails, {{QStringLiteral("Detail_Dopusk"), kInt}}) &&
               addColumns(kUndtls, {{QStringLiteral("dtl_Dopusk"), kInt}});
    case S::W:
        // The order's new template and edge tolerance start as copies of its material ID and sheet
        // tolerance, and a material's edge starts as its border.
        return addColumns(kZakaz, {{QStringLiteral("Zakaz_MTemplate"), kInt},
                                   {QStringLiteral("Zakaz_DopuskEdge"), kInt}}) &&
               statement(QStringLiteral("UPDATE %1 SET Zakaz_MTemplate = Zakaz_MatherialID, "
                                        "Zakaz_DopuskEdge = Zakaz_DopuskList")
                             .arg(zakazTable())) &&
               addColumns(kMat, {{QStringLiteral("ML_Edge"), kInt}}) &&
               statement(QStringLiteral("UPDATE matherials.matherials SET ML_Edge = ML_Border"));
    case S::X:
        return addColumns(kZakaz, {{QStringLiteral("Zakaz_AddB1"), kInt},
                                   {QStringLiteral("Zakaz_AddB2"), kInt}}) &&
               statement(QStringLiteral("UPDATE %1 SET Zakaz_AddB1 = 0, Zakaz_AddB2 = 0")
                             .arg(zakazTable()));
    case S::Y: {
        // Types come from the final layout, so the columns match a new database's; no UPDATE
        // follows, so they stay NULL.
        QList<QPair<QString, QString>> added;
        for (const QString &name :
             {QStringLiteral("Zakaz_Revision"), QString::fromUtf16(kSavedByColumn),
              QString::fromUtf16(kSavedAtColumn)})
            added.append({name, tableDef(kZakaz).column(name)->type});
        return addColumns(kZakaz, added);
    }
    // Creates only those of the program's tables that addoth.db lacks; one tick counts it.
    case S::Z:
        if (!createOwnTables())
            return false;
        advance();
        return true;
    case S::AA: {
        // The identity column and the identity table are both in place before identities are
        // assigned.
        if (!addColumns(kAddoth, {{QStringLiteral("Add_Ident"), kInt}}) || !createOwnTables())
            return false;
        QSqlQuery q(m_db);
        // A failure inside is read from the query passed in, whose last error is recorded.
        if (!assignOffcutIdents(q))
            return failed(q.lastError());
        advance();
        return true;
    }
    default:
        return false;
    }
}

// Creates the missing design tables, adds every missing column of the final layout, creates every
// index and then the program's own tables.
DbResult<> DatabaseUpgrade::completeLayout()
{
    m_failure = {};
    // complete's result is not used: each failing call records its error, which result() returns.
    complete(true);
    return result();
}

// Only creates the missing design tables; columns, indexes and the program's own tables are left
// alone.
DbResult<> DatabaseUpgrade::createMissingTables()
{
    m_failure = {};
    complete(false);
    return result();
}

bool DatabaseUpgrade::createOwnTables()
{
    for (const TableDef &t : ownTables()) {
        const auto existing = columns(t.name);
        if (!existing)
            return false;
        // A table whose schema reports no columns is created; an existing one is left as it is.
        if (existing->isEmpty() && !exec(t.createSql()))
            return false;
    }
    return true;
}

bool DatabaseUpgrade::complete(bool columnsAndIndexes)
{
    for (const TableDef &t : finalLayout()) {
        const auto existing = columns(t.name);
        if (!existing)
            return false;
        // A missing table is created in its final layout, which has every column already, so only
        // existing tables get columns added.
        if (existing->isEmpty()) {
            if (!exec(t.createSql()))
                return false;
        } else if (columnsAndIndexes) {
            for (const ColumnDef &c : t.columns) {
                if (!existing->contains(c.name, Qt::CaseInsensitive) &&
                    !exec(t.addColumnSql(c, DatabaseKind::Folder)))
                    return false;
            }
        }
        // Indexes are issued for every table, new or old, but only when columnsAndIndexes is set;
        // IF NOT EXISTS skips those already there.
        for (const QString &sql : columnsAndIndexes ? t.createIndexSql() : QStringList()) {
            if (!exec(sql))
                return false;
        }
    }
    // The program's own tables come last, once the offcut table whose file they share exists.
    return !columnsAndIndexes || createOwnTables();
}

} // namespace vedolan

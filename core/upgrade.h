#pragma once

#include "dberror.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <bitset>
#include <optional>

namespace vedolan {

class ProgressSink;

// The lettered upgrade steps that bring a database of an earlier version to the final layout,
// in the order they run. M is not a step: it notes that info already has L_Kromk2. Y is the
// program's own: the orders' save counter and who saved them when, after every earlier column;
// so is Z: the table of the offcuts reserved for orders, beside the offcut base; and AA: the
// identity of every offcut row and the table of the identities given.
// clang-format off
enum class UpgradeStep { A, B, C, D, E, F, G, H, I, J, K, L, N, O, P, Q, R, S, T, U, V, W, X, Y, Z, AA };
// clang-format on
inline constexpr int kUpgradeStepCount = 26;

QString stepLetter(UpgradeStep step);
int stepWeight(UpgradeStep step);

// What probing the table files found.
struct ProbeResult
{
    bool ok = true;        // false: the tables cannot be used as they are (error tells why)
    DbError error;         // with the file name
    bool readOnly = false; // the folder cannot be written: the files were opened read-only
    std::bitset<kUpgradeStepCount> steps;
    bool noteM = false;        // info already has L_Kromk2
    QStringList missingTables; // tables without a file (or without the table in its file)
    bool incomplete = false;   // a table lacks a column of the final layout that no step adds

    bool needsUpgrade() const { return steps.any(); }
    bool has(UpgradeStep s) const { return steps.test(std::size_t(s)); }
    void set(UpgradeStep s, bool on = true) { steps.set(std::size_t(s), on); }
    // The gauge maximum of the upgrade: 1 plus the weights of the set steps.
    int gaugeMaximum() const;
    QString pendingLetters() const;
};

// Looks at the columns of every table file of the folder. Each file is opened for writing when
// the folder can be written, so that SQLite first rolls back a write that a killed copy left
// half done; nothing else is changed. A folder that cannot be written is looked at read-only.
// Unless the caller already holds the folder's lock, the look waits (waits.lockMs at most) for
// another copy that is restructuring the tables, so it never sees them half made; when that
// wait runs out, nothing is looked at and the result says so.
//
// Only a real old layout asks for steps. An empty order table file or a missing one beside the
// other tables, a SQLite file that holds other tables, a folder where a table file should be,
// and a file SQLite cannot read are refused (ok false) with their cause.
ProbeResult probeDatabase(const QString &folder, bool takeLock = true,
                          const DatabaseWaits &waits = {});

// Why the database folder cannot be written (the folder or one of its table files), or nothing.
std::optional<DbError> writeBlocker(const QString &folder);

// Runs the set steps A to Z on an open connection (every table attached), each step in one
// transaction: a failed step is rolled back and the run stops there.
class DatabaseUpgrade
{
public:
    DatabaseUpgrade(const QSqlDatabase &db, ProgressSink *progress, const DatabaseWaits &waits = {})
        : m_db(db), m_progress(progress), m_waits(waits)
    {
    }

    DbResult<> run(ProbeResult &probe);
    int statementsRun() const { return m_statements; }

    // One statement of the design, which may take several SQLite statements; then one step of
    // the gauge.
    bool RunUpgradeStatement(const QStringList &statements);

    // Creates every missing table in its final layout, adds every missing column of the final
    // layout and the secondary indexes. Used by the final opening (and before the steps, so
    // that no step meets a missing table).
    DbResult<> completeLayout();
    // Creates the missing tables only.
    DbResult<> createMissingTables();

private:
    bool runStep(UpgradeStep step, ProbeResult &probe);
    bool runFirstSteps(UpgradeStep step);
    bool createMaterials(ProbeResult &probe);
    bool rekeyOffcuts();
    bool runMiddleSteps(UpgradeStep step, ProbeResult &probe);
    bool createProducts();
    bool runLastSteps(UpgradeStep step);
    bool createOwnTables();
    bool statement(const QString &sql);
    bool complete(bool columnsAndIndexes);
    bool exec(const QString &sql);
    bool failed(const QSqlError &error);
    DbResult<> result();
    std::optional<QStringList> columns(const QString &table);
    bool addColumns(const QString &table, const QList<QPair<QString, QString>> &cols);
    bool recreate(const QString &table, const QString &definition);
    bool widen(const QString &table, const QString &column, int width);
    bool convertDosText(const QString &table, const QStringList &textColumns);
    void advance();

    const QSqlDatabase &m_db;
    ProgressSink *m_progress = nullptr;
    // The first failure of the call that is running; every public call starts it afresh and
    // returns it.
    DbError m_failure;
    DatabaseWaits m_waits;
    int m_statements = 0;
    int m_stepBudget = 0; // gauge steps the running step may still take
};

} // namespace vedolan

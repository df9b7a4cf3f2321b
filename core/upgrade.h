#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <bitset>
#include <optional>

namespace vedolan {

class ProgressSink;

// The lettered upgrade steps that bring a database of an earlier version to the final layout,
// in the order they run. M is not a step: it notes that info already has L_Kromk2.
enum class UpgradeStep { A, B, C, D, E, F, G, H, I, J, K, L, N, O, P, Q, R, S, T, U, V, W, X };
inline constexpr int kUpgradeStepCount = 23;

QChar stepLetter(UpgradeStep step);
int stepWeight(UpgradeStep step);

// What probing the table files found.
struct ProbeResult
{
    bool ok = true;     // false: a table file could not be read
    QString error;      // why, with the file name
    std::bitset<kUpgradeStepCount> steps;
    bool noteM = false; // info already has L_Kromk2
    QStringList missingTables; // tables without a file (or without the table in its file)
    bool incomplete = false;   // a table lacks a column of the final layout that no step adds

    bool needsUpgrade() const { return steps.any(); }
    bool has(UpgradeStep s) const { return steps.test(std::size_t(s)); }
    void set(UpgradeStep s, bool on = true) { steps.set(std::size_t(s), on); }
    // The gauge maximum of the upgrade: 1 plus the weights of the set steps.
    int gaugeMaximum() const;
    QString pendingLetters() const;
};

// Looks at the columns of every table file of the folder without changing anything: each file is
// opened read-only. Unless the caller already holds the folder's lock, the look waits (a few
// seconds at most) for another copy that is restructuring the tables, so it never sees them
// half made.
ProbeResult probeDatabase(const QString &folder, bool takeLock = true);

// Runs the set steps A to X on an open connection (every table attached), each step in one
// transaction: a failed step is rolled back and the run stops there.
class DatabaseUpgrade
{
public:
    DatabaseUpgrade(const QSqlDatabase &db, ProgressSink *progress) : m_db(db), m_progress(progress) {}

    bool run(ProbeResult &probe);
    const QString &error() const { return m_error; }
    int statementsRun() const { return m_statements; }

    // One statement of the design, which may take several SQLite statements; then one step of
    // the gauge.
    bool RunUpgradeStatement(const QStringList &statements);

    // Creates every missing table in its final layout, adds every missing column of the final
    // layout and the secondary indexes. Used by the final opening (and before the steps, so
    // that no step meets a missing table).
    bool completeLayout();
    // Creates the missing tables only.
    bool createMissingTables();

private:
    bool runStep(UpgradeStep step, ProbeResult &probe);
    bool complete(bool columnsAndIndexes);
    bool exec(const QString &sql);
    std::optional<QStringList> columns(const QString &table);
    bool addColumns(const QString &table, const QList<QPair<QString, QString>> &cols);
    bool recreate(const QString &table, const QString &definition);
    bool widen(const QString &table, const QString &column, int width);
    bool convertDosText(const QString &table, const QStringList &textColumns);
    void advance();

    const QSqlDatabase &m_db;
    ProgressSink *m_progress = nullptr;
    QString m_error;
    int m_statements = 0;
    int m_stepBudget = 0; // gauge steps the running step may still take
};

} // namespace vedolan

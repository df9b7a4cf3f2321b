#pragma once

#include "piececodes.h"
#include "referencestorage.h"
#include "zakaz.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QString>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace vedolan {

class OrderStorage;
class UserPrompt;

// A record of the offcut ledger of the last complete calculation: a base offcut consumed
// (source = its Add_ID, size = the row's size plus two kerfs per side, count = the pieces cut
// from it) or a group of identical obtained offcuts (source 0, the size of the rectangle with the
// kerf on every edge).
struct LedgerEntry
{
    int height = 0;
    int width = 0;
    int count = 0;
    int source = 0;
};

// The ledger entries of any list of records with those four fields (the calculation's own).
template <typename Records> std::vector<LedgerEntry> ledgerEntries(const Records &records)
{
    std::vector<LedgerEntry> entries;
    for (const auto &r : records)
        entries.push_back({int(r.height), int(r.width), int(r.count), int(r.source)});
    return entries;
}

// The two commands that apply a ledger to the base: "Удалить из базы использованные деловые
// остатки" takes out what the calculation used; "Пересчет деловых остатков" also puts in what
// it produced.
enum class LedgerMode { Consume, Recalculate };

// How the offcut base dialog orders its rows.
enum class OffcutOrder { ByHeight, ByWidth, ByNumber };

// The fields of the offcut dialog and what is wrong with one of them.
enum class OffcutField { Length, Width, Count };
struct OffcutFault
{
    OffcutField field;
    QString text;
    QString caption;
};
// The checks of the offcut dialog's OK: length and width whole numbers from 1 to 32000, the count
// a whole number up to 9999 (its field takes four digits).
std::optional<OffcutFault> checkOffcut(const QString &length, const QString &width,
                                       const QString &count);

// The material id of the offcut rows of no known material.
inline constexpr int kNoMaterial = -1;

// Merges and renumbers the offcut rows of one material inside the caller's transaction: rows of
// equal article, length and width become one row with the summed count, sums of 0 are dropped,
// and the rows are numbered 1, 2, ... in the order of article, length and width. A merged row
// keeps the oldest (smallest) identity of its rows; the identities of the others name it from
// then on. A row without an identity gets a new one.
DbResult<> mergeOffcutRows(Database &db, int materialId);

// Gives every offcut row without an identity (of one material, or of all) a new one, in the
// order of material and number, inside the caller's transaction. Identities come from a counter
// that never gives a number twice: one above every identity ever given. False with the error in
// the query.
bool assignOffcutIdents(QSqlQuery &q, std::optional<int> materialId = std::nullopt);

// A row of the offcut list: an offcut of the base with the name of its material.
struct OffcutListRow
{
    QString material;
    QString articul;
    int height = 0;
    int width = 0;
    int count = 0;
};

// Every offcut of the base whose material is known, ordered by the material's name.
DbResult<std::vector<OffcutListRow>> offcutListRows(Database &db);

// An offcut of the base as a reservation names it: its article and size within its material (the
// merge renumbers the rows, so their Add_ID is no identity), and a count of pieces.
struct OffcutPiece
{
    QString articul;
    int height = 0;
    int width = 0;
    int count = 0;
};

// Pieces of the base reserved for a stored order by the calculation of a workstation.
struct OffcutReservation
{
    int zakazNo = 0;
    int materialId = kNoMaterial;
    OffcutPiece piece;
    QDateTime time; // UTC
    QString by;     // user@host
};

// A row of the offcut base with what stored orders reserved of it.
struct OffcutStock
{
    OffcutBaseRow row;
    int reserved = 0;
    std::vector<int> orders; // the keys of the orders that reserved pieces of it, ascending

    int free() const { return std::max(row.count - reserved, 0); }
};

// How reserving the offcuts of a plan ended: every piece reserved for the order (its earlier
// reservation replaced), or nothing changed because another order reserved one of them first.
enum class ReserveEnd { Reserved, Taken };

// What a calculation whose offcut base comes from the tables does with them: reads the base the
// order may use (the free rows) and reserves what its plan lays out. Each returns nothing when it
// failed, after telling why.
struct BaseReservation
{
    std::function<std::optional<std::vector<OffcutBaseRow>>()> freeBase;
    // Empty: the plan reserves nothing (an order not stored).
    std::function<std::optional<ReserveEnd>(const std::vector<OffcutPiece> &)> reserve;
};

// The free base of the order's material in the tables of db and, for a stored order, the
// reservation of what its plan lays out; failures are told through prompt.
BaseReservation tablesReservation(Database &db, UserPrompt &prompt, const TZakaz &order);

// The offcut base: the stock of usable leftover pieces of each material. Every change of rows
// runs in one transaction with the merge that follows it, so a failure leaves the base as it
// was. Failures come back with the results.
class OffcutStorage : public ReferenceStorage
{
public:
    using ReferenceStorage::ReferenceStorage;

    // The id of the material of exactly this name, or kNoMaterial.
    DbResult<int> materialId(const QString &name);
    DbResult<std::vector<OffcutBaseRow>> rows(int materialId,
                                              OffcutOrder order = OffcutOrder::ByHeight);
    // Stores a row of the material (a new one when row.id is 0, else the row of that Add_ID),
    // then merges the material's rows.
    DbResult<> store(int materialId, const OffcutBaseRow &row);
    DbResult<> remove(int materialId, int addId);
    DbResult<> MergeOffcuts(int materialId);
    // The merge of every material, then of the rows of no material (after the base dialog).
    DbResult<> mergeAll();

    // The rows of the material with what stored orders reserved of each.
    DbResult<std::vector<OffcutStock>> stock(int materialId,
                                             OffcutOrder order = OffcutOrder::ByHeight);
    // The base of the material of this name (kNoMaterial when there is none) as a calculation of
    // the order zakazNo (0: an order not stored) may use it, in Add_ID order: each row less what
    // other orders reserved of it; a row nothing is left of is left out. Without reservations
    // the rows are those of the base as they are.
    DbResult<std::vector<OffcutBaseRow>> freeRows(const QString &material, int zakazNo);
    // Reserves the pieces for the stored order zakazNo in one write transaction: only what the
    // base has and other orders have not reserved may be taken. Its earlier reservations go.
    DbResult<ReserveEnd> reserve(int zakazNo, const QString &material,
                                 const std::vector<OffcutPiece> &pieces);
    // The identities of the offcuts a calculation of the stored order zakazNo obtained (net
    // sizes, of the material of this name): the one the ledger stored or will store for each
    // size, reserved now when there is none yet. The ledger of that order gives its obtained
    // rows these identities. Empty for an order not stored (no identity can be kept for it).
    DbResult<std::vector<int>> obtainedIdents(int zakazNo, const QString &material,
                                              const std::vector<std::pair<int, int>> &sizes);

    // The offcut an identity names: the row of the base it names now, or the obtained offcut
    // not stored yet; nothing when it names nothing (any more).
    DbResult<std::optional<ScannedPiece>> findOffcut(int ident);

    // Every reservation, by order key, material and piece.
    DbResult<std::vector<OffcutReservation>> reservations();
    // Releases what the order reserved; the rows released.
    DbResult<int> release(int zakazNo);
    // When the stored order holds reserved offcuts: asks whether to release them (the order is
    // deleted or closed without its ledger) and releases them on Yes. Done also when there was
    // nothing to ask or the answer was No.
    DbResult<> offerRelease(int zakazNo);
    static QString releaseQuestion(int zakazNo, int pieces);
    static QString releaseCaption() { return QStringLiteral("Резерв деловых остатков"); }
    // Releases the reservations made before the time; the rows released.
    DbResult<std::vector<OffcutReservation>> releaseOlderThan(const QDateTime &before);

    // Applies the ledger to the base of the material of this name (kNoMaterial when there is
    // none), with the kerf per side of the order it was computed for, in one transaction.
    // Consumed rows whose size no longer matches are left alone; a count that would fall below
    // 0 is taken as 0 (the row goes), and the message that names those rows comes back; so
    // does the message of a failure. What the stored order zakazNo (0: none) reserved of the
    // rows consumed is consumed with them.
    Reported<> applyLedger(const QString &material, int kerf,
                           const std::vector<LedgerEntry> &ledger, LedgerMode mode,
                           int zakazNo = 0);
    // The command of the main window: the question about an unsaved order (saving it through
    // the order storage), the question of the mode, then applyLedger. Declined when a question
    // was answered No or Cancel; a failed save comes back with its message.
    Reported<> runLedgerCommand(TZakaz &order, OrderStorage &orders,
                                const std::vector<LedgerEntry> &ledger, LedgerMode mode);

    static QString ledgerCaption() { return QStringLiteral("Пересчет остатков"); }
    static QString ledgerQuestion(LedgerMode mode);
};

} // namespace vedolan

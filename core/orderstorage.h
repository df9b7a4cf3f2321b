#pragma once

#include "dberror.h"
#include "prompt.h"
#include "zakaz.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QSqlQuery;

namespace vedolan {

class CategoryChooser;
class Database;
class SettingsStore;

// One stored order as the order list shows it, with the save counter it had when listed.
struct OrderSummary
{
    int zakazNo = 0;
    QString number;
    QDate date;
    QString name;
    QString material;
    QString oper;
    int revision = 0;
};

// The save counter of a stored order, and who saved it last ("user@host") and when; an order no
// save of this program has written yet counts 0 and names nobody.
struct SavedStamp
{
    int revision = 0;
    QString by;
    QDateTime at;
};

// What a save or a delete that compares save counters does when the stored record was saved by
// another workstation since the order was read: refuse (nothing is written, the stamp comes back)
// or write all the same.
enum class OnConflict { Refuse, Overwrite };

// The outcome of a save or a delete that went through: written, or refused because the stored
// record was saved meanwhile (then nothing was written, and conflict says by whom and when).
struct WriteOutcome
{
    std::optional<SavedStamp> conflict;
    bool written() const { return !conflict; }
};

// The default sheet parameters a material carries (the ML_ columns of the materials table).
struct MaterialDefaults
{
    int Height = 0;
    int Width = 0;
    bool Texture = false;
    int Border = 0; // trim per side
    bool Line = false;
    int Dopusk = 0;
    int OthHeight = 0;
    int OthWidth = 0;
    double OthSq = 0;
    int MaxRez = 0;
    bool OthTexture = false;
    QString Border1;
    QString Border2;
};

// The workstation a save or a reservation names: the user and the host.
QString workstation();

// Moves the current order between memory and the order tables: loading, saving with the
// questions that protect other stored orders, adding the details of a stored order or of a
// product, storing the detail list as a product, and proposing the next order number. Questions
// go through the asker; nothing here shows a window or tells a message. Every call returns its own
// outcome: done, declined by the user (a question answered No or Cancel, nothing to do), or
// failed with its cause, which the window or the command line tells. Nothing of a call stays
// behind for the next one.
class OrderStorage
{
public:
    OrderStorage(Database &db, const SettingsStore &settings, QuestionAsker &asker);

    // Empties the order and applies the defaults; asks first whether to store unsaved changes.
    // Declined when the user cancels (the order is then unchanged).
    DbResult<> NewOrder(TZakaz &order);
    // Reads the stored order zakazNo (the record chosen in the order list) into the order.
    DbResult<> Load(TZakaz &order, int zakazNo);
    // Stores the order. Done when something was written. The look for a stored order of the same
    // identity and the writing of the order record, its details and its sheets are one immediate
    // transaction, so two copies saving the same order at once store it once. A stored record
    // saved by another workstation since the order was read (its counter above the order's
    // Revision) is not overwritten: the save is refused with the message that says by whom.
    DbResult<> Save(TZakaz &order);
    // The same save, with the choice of what a newer stored record does: refused, the outcome
    // carries its stamp and nothing is written; or overwritten. The record written takes the
    // next counter of the records it replaces, and the order takes that counter.
    DbResult<WriteOutcome> SaveOrder(TZakaz &order, OnConflict rule);
    // The stamp of the stored order zakazNo (NotFound when it is gone). One row, read by key.
    DbResult<SavedStamp> savedStamp(int zakazNo);
    // Stores the order's detail list as a catalogue product, in the category the chooser gives;
    // declined when the choice is cancelled. Written as Save writes.
    DbResult<> SaveAsProduct(TZakaz &order, CategoryChooser &categories);
    // The details of a stored order or of a catalogue product added to the order; the message
    // that they were added comes back with the result.
    Reported<> AddOrderDetails(TZakaz &order, int zakazNo);
    Reported<> AddProductDetails(TZakaz &order, int unlistId, int sets);
    // The number proposed for a new order: the greatest stored number plus one when automatic
    // numbering is on, else an empty text.
    QString NextOrderNumber();

    DbResult<std::vector<OrderSummary>> listOrders();
    // Deletes the stored order zakazNo with its details and extra sheets in one transaction. When
    // it is the stored record of the current order, that order becomes new and changed, so that
    // it is not lost: saving it appends it again. The record is compared with the counter the
    // current order read it with (when it is that order's record), else with seenRevision (the
    // list's, -1: nothing to compare): one saved since by another workstation is deleted only
    // when the rule says overwrite; else nothing is deleted and the outcome tells the stamp.
    DbResult<WriteOutcome> deleteOrder(int zakazNo, TZakaz &current,
                                       OnConflict rule = OnConflict::Refuse, int seenRevision = -1);
    // The offcut base of the material of this name (the rows stored without a material when the
    // name is unknown).
    DbResult<std::vector<OffcutBaseRow>> offcutBase(const QString &material);
    // The choices of the order dialog, all empty while the tables are closed: the distinct
    // non-empty band names of band 1 or 2 used in stored orders, the material names (only those
    // whose defaults apply when withDefaultsOnly), in name order.
    DbResult<QStringList> bandNames(int band);
    DbResult<QStringList> materialNames(bool withDefaultsOnly);
    // The sheet defaults of the material of this name (compared without case), when its defaults
    // apply; nothing otherwise.
    DbResult<std::optional<MaterialDefaults>> materialDefaults(const QString &name);
    // Writes (or rewrites) the statistics row of a stored order.
    DbResult<> writeStatistics(int zakazNo, const QString &material, const StatisticsRow &row);

    // The text after a decimal number ("9" gives "10"); empty unless the text is digits only.
    static QString incrementDecimal(const QString &digits);

private:
    using Found = DbResult<std::optional<int>>;
    // The greatest stored number plus one (empty when none can be proposed).
    DbResult<QString> nextNumber();
    // Inside the save's transaction: a proposed number that is taken meanwhile is replaced by
    // the next free one.
    DbResult<> keepNumberFree(TZakaz &order);
    // The check and the write of a save in one immediate transaction. find looks for the stored
    // record the save would replace; a record the user has not agreed to replace ends the
    // transaction, and agree asks about it without holding the write lock; then the look runs
    // again in a new transaction, since another copy may have changed the tables meanwhile.
    DbResult<> saveChecked(const std::function<Found()> &find,
                           const std::function<bool(int)> &agree,
                           const std::function<DbResult<>(std::optional<int>)> &write);
    DbResult<> WriteRecords(TZakaz &order, bool isNew, std::optional<int> replaceNo, int revision);
    // Inside a write's transaction: the stamp of a stored record, nothing when it is gone.
    DbResult<std::optional<SavedStamp>> stampOf(int zakazNo);
    DbResult<> writeProductRecords(const TZakaz &order, int categoryId,
                                   std::optional<int> unlistId);
    Found materialId(const QString &name, bool append);
    Reported<> appendDetails(TZakaz &order, std::vector<TDetailInfo> added, int addedSets,
                             const QString &message);
    // Whether the tables are open; the failure that says why not.
    DbResult<> checkOpen();
    // Rolls back the transaction and returns the failure.
    DbError fail(const DbError &error);
    DbError fail(const QSqlQuery &query);

    Database &m_db;
    const SettingsStore &m_settings;
    QuestionAsker &m_asker;
};

} // namespace vedolan

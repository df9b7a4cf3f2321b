/*
 * Carries the program's single current order through loading, saving, replacing and closing by way
 * of OrderStorage, and keeps beside it what the last calculation left: report, ledger and saw
 * plan. Almost every operation that touches the order ends in notifyOrder, so observers hear of
 * each change, while replacing the order also drops its maps. Leaving a stored order for another
 * offers to release what it reserved of the offcut base. The save that takes a resolver turns a
 * conflict with another workstation into one of three paths: overwrite, keep the own version in a
 * file and open the stored one, or cancel.
 */
#include "ordersession.h"

#include "core/messages.h"
#include "core/orderjson.h"
#include "settings/fileio.h"
#include "settings/paths.h"

#include <QDateTime>
#include <QDir>

namespace vedolan {

OrderSession::OrderSession(Database &db, const SettingsStore &settings, QuestionAsker &asker,
                           QObject *parent)
    : QObject(parent), m_storage(db, settings, asker), m_offcuts(db, asker)
{
}

void OrderSession::notifyOrder()
{
    emit orderChanged();
    // m_modified is the mark last announced, so modifiedChanged fires once per flip: the first
    // edit sends true, and later edits send nothing until a save clears the mark.
    if (m_order.Modified != m_modified) {
        m_modified = m_order.Modified;
        emit modifiedChanged(m_modified);
    }
}

void OrderSession::dropMapsOfOldOrder()
{
    emit mapsDiscarded();
    setMapsAvailable(false);
}

void OrderSession::begin()
{
    // A second show of the main window must not replace whatever order is open by then.
    if (m_begun)
        return;
    m_begun = true;
    m_storage.NewOrder(m_order);
    notifyOrder();
    setMapsAvailable(false);
}

DbResult<> OrderSession::open(int zakazNo)
{
    // The key is taken before Load overwrites m_order, which afterwards holds the order just
    // opened.
    const int leaving = m_order.ZakazNo;
    DbResult<> loaded = m_storage.Load(m_order, zakazNo);
    // A declined question about the unsaved order leaves everything as it was: nothing is
    // announced and the maps stay.
    if (loaded.isDeclined())
        return loaded;
    notifyOrder();
    dropMapsOfOldOrder();
    // Release is offered only after a successful load of a different order; reopening order 12
    // while on 12 asks nothing. The answer's outcome replaces the load's.
    if (loaded && leaving != zakazNo)
        loaded = offerRelease(leaving);
    return loaded;
}

DbResult<> OrderSession::offerRelease(int zakazNo)
{
    return m_offcuts.offerRelease(zakazNo);
}

DbResult<> OrderSession::save()
{
    DbResult<> saved = m_storage.Save(m_order);
    notifyOrder();
    return saved;
}

Reported<> OrderSession::save(ConflictResolver &resolver)
{
    // A conflict is not a failure here: the result succeeds and carries the stamp of the other
    // save, which feeds the question.
    DbResult<WriteOutcome> saved = m_storage.SaveOrder(m_order, OnConflict::Refuse);
    if (saved.ok() && saved->conflict) {
        const SavedStamp &stored = *saved->conflict;
        switch (resolver.resolveConflict(msg::orderChangedElsewhere(stored.by, stored.at),
                                         msg::orderChangedCaption())) {
        case ConflictChoice::Cancel:
            return DbResult<>::declined();
        case ConflictChoice::OpenStored:
            return openStoredKeepingOwn();
        case ConflictChoice::Overwrite:
            // Only Overwrite tries again; its outcome then goes through the same ending as a save
            // without conflict.
            saved = m_storage.SaveOrder(m_order, OnConflict::Overwrite);
            break;
        }
    }
    notifyOrder();
    // A failure passes on its error, while a declined save becomes a refusal carrying the message,
    // so the command shows it to the user.
    if (saved.failed())
        return saved.error();
    if (saved.isDeclined())
        return DbResult<>::refused(saved.error());
    return {};
}

QString OrderSession::keptVersionsFolder()
{
    return paths::settingsFolder() + QStringLiteral("/Версии заказов");
}

Reported<> OrderSession::openStoredKeepingOwn()
{
    // The file's name holds no text of the order: the key and the time only.
    const QString folder = keptVersionsFolder();
    // The time has a resolution of seconds, for example "заказ-57-<yyyyMMdd-HHmmss>.json".
    const QString path =
        folder + QStringLiteral("/заказ-%1-%2.json")
                     .arg(m_order.ZakazNo)
                     .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    QString error;
    // mkpath reports no text of its own, so when it fails the error stays empty and the fixed text
    // is used.
    if (!QDir().mkpath(folder) ||
        !writeFileAtomically(path, orderToJsonText(m_order, RevisionKey::Written), &error))
        return DbError{DbFault::Failed, path,
                       error.isEmpty() ? QStringLiteral("Папка не создана") : error};
    // The own version is safe in its file: the load asks nothing about it. A load that fails
    // before it empties the order leaves the order changed, as it was.
    const int zakazNo = m_order.ZakazNo;
    // With the mark cleared, the load treats the order as saved and asks no question about it.
    m_order.Modified = false;
    const DbResult<> loaded = open(zakazNo);
    if (!loaded) {
        // The mark is restored only while m_order still holds this order with the cleared mark; an
        // order the load already emptied is left alone.
        if (m_order.ZakazNo == zakazNo && !m_order.Modified) {
            m_order.Modified = true;
            notifyOrder();
        }
        return loaded;
    }
    // On success the outcome carries a notice that names the file holding the own version.
    return {loaded,
            {Notice{msg::ownVersionKept(path), msg::orderChangedCaption(), Icon::Information}}};
}

DbResult<> OrderSession::saveAsProduct(CategoryChooser &categories)
{
    DbResult<> saved = m_storage.SaveAsProduct(m_order, categories);
    notifyOrder();
    return saved;
}

DbResult<> OrderSession::newOrder()
{
    const int leaving = m_order.ZakazNo;
    DbResult<> made = m_storage.NewOrder(m_order);
    if (made) {
        notifyOrder();
        dropMapsOfOldOrder();
        // Release is offered only when the new order was made, and its outcome replaces that of
        // NewOrder.
        made = offerRelease(leaving);
    }
    return made;
}

DbResult<> OrderSession::close()
{
    const int leaving = m_order.ZakazNo;
    // The same as newOrder but without dropping the maps, since the program is ending.
    DbResult<> closed = m_storage.NewOrder(m_order);
    if (closed) {
        notifyOrder();
        closed = offerRelease(leaving);
    }
    return closed;
}

Reported<> OrderSession::addOrderDetails(int zakazNo)
{
    Reported<> added = m_storage.AddOrderDetails(m_order, zakazNo);
    // Only a successful addition announces the change and makes the maps unavailable.
    if (added)
        orderEdited();
    return added;
}

Reported<> OrderSession::addProductDetails(int unlistId, int sets)
{
    Reported<> added = m_storage.AddProductDetails(m_order, unlistId, sets);
    if (added)
        orderEdited();
    return added;
}

void OrderSession::orderEdited()
{
    notifyOrder();
    setMapsAvailable(false);
}

void OrderSession::orderRecordDeleted()
{
    notifyOrder();
}

void OrderSession::setMapsAvailable(bool available)
{
    m_mapsAvailable = available;
    // The signal is emitted even when the value does not change.
    emit mapsAvailableChanged(available);
}

void OrderSession::discardMaps()
{
    setMapsAvailable(false);
    // The report is left as it is; setReport or clearReport deal with it once the calculation
    // starts.
    m_ledger.clear();
    m_saw.reset();
    emit resultChanged();
    emit mapsDiscarded();
}

void OrderSession::setReport(CuttingReport report)
{
    m_report = std::move(report);
    emit resultChanged();
}

void OrderSession::clearReport()
{
    m_report.reset();
    emit resultChanged();
}

void OrderSession::setLedger(std::vector<LedgerRecord> ledger)
{
    m_ledger = std::move(ledger);
    emit resultChanged();
}

void OrderSession::applyResult(CalculationResult result)
{
    // The pages go out first, by non-const reference, so the page view can take them out of result
    // before it goes out of scope.
    emit pagesArrived(result.pages);
    m_report = std::move(result.report);
    m_ledger = std::move(result.ledger);
    m_saw = std::move(result.saw);
    emit resultChanged();
    notifyOrder(); // the placed counts of the details
    setMapsAvailable(true);
}

Reported<> OrderSession::applyLedger(OffcutStorage &offcuts, LedgerMode mode)
{
    Reported<> applied =
        offcuts.runLedgerCommand(m_order, m_storage, ledgerEntries(m_ledger), mode);
    // The order is announced whether or not the command succeeded.
    notifyOrder(); // the order may have been saved on the way
    if (!applied)
        return applied;
    // The ledger is emptied only on success, so after a failure the same ledger can be applied
    // again.
    m_ledger.clear();
    emit resultChanged();
    emit ledgerApplied();
    return applied;
}

} // namespace vedolan

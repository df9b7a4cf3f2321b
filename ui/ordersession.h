#pragma once

#include "core/offcutstorage.h"
#include "core/orderstorage.h"
#include "core/zakaz.h"
#include "engine/calculationrun.h"
#include "engine/report.h"
#include "maps/mapcanvas.h"
#include "sawplan.h"

#include <QObject>

#include <optional>
#include <vector>

namespace vedolan {

class CategoryChooser;
class ConflictResolver;
class Database;
class SettingsStore;
class QuestionAsker;

// What a complete calculation leaves: the map pictures in page order, the cutting report and the
// offcut ledger.
struct CalculationResult
{
    std::vector<MapCanvas> pages;
    CuttingReport report;
    std::vector<LedgerRecord> ledger;
    SawPlan saw; // the patterns for the saw view
};

// The one current order of the program with what its last calculation left: the cutting report,
// whether its maps are available, and the offcut ledger. The windows observe it through its
// signals; the commands change it through its operations, which return their outcome: a failure
// or a refusal comes back with what the user is to read, and the command tells it. The map
// pictures themselves belong to the page view, which takes them from pagesArrived() and drops
// them at mapsDiscarded().
class OrderSession : public QObject
{
    Q_OBJECT
public:
    OrderSession(Database &db, const SettingsStore &settings, QuestionAsker &asker,
                 QObject *parent = nullptr);

    const TZakaz &order() const { return m_order; }
    // The order for the dialogs and imports that edit it in place; orderEdited() then tells the
    // change.
    TZakaz &order() { return m_order; }
    OrderStorage &storage() { return m_storage; }
    const std::vector<LedgerRecord> &ledger() const { return m_ledger; }
    // The report of the last complete calculation; null when there is none.
    const CuttingReport *report() const { return m_report ? &*m_report : nullptr; }
    // The map commands and pages are available.
    bool mapsAvailable() const { return m_mapsAvailable; }
    // The patterns of the result the maps show, for the saw; null while no maps are available.
    const SawPlan *sawPlan() const { return m_mapsAvailable && m_saw ? &*m_saw : nullptr; }

    // A fresh order, once, when the program's window first shows: nothing to ask, nothing to
    // store, no maps.
    void begin();
    // The stored order `zakazNo` replaces the current one; unless the question about the unsaved
    // one was declined, the old maps go (also when the load failed after the order was emptied).
    DbResult<> open(int zakazNo);
    // Stores the order. One saved meanwhile by another workstation is not overwritten: the save
    // is refused with the message that says by whom and when.
    DbResult<> save();
    // Stores the order; when another workstation saved it meanwhile, the resolver answers:
    // overwrite it with this order; open the stored order, this order's own version kept first in
    // a file of the user's data folder, which the message that comes back names; or cancel, and
    // nothing changes.
    Reported<> save(ConflictResolver &resolver);
    // Where the own version of an order goes when the stored one is opened in its place.
    static QString keptVersionsFolder();
    // Stores a copy of the order's detail list as a product, in the category chosen there.
    DbResult<> saveAsProduct(CategoryChooser &categories);
    // An empty order in place of the current one (after the question about saving it); the old
    // maps go.
    DbResult<> newOrder();
    // The question about saving the order as the program ends; neither the order nor the maps
    // change.
    DbResult<> close();
    // The details of a stored order or of a product are added; the maps are no longer available.
    Reported<> addOrderDetails(int zakazNo);
    Reported<> addProductDetails(int unlistId, int sets);
    // The order was changed in place (the order dialog confirmed, an import finished): its maps
    // are no longer available.
    void orderEdited();
    // The question whether to release what the stored order reserved of the offcut base (an
    // order deleted, or closed without its ledger); released on Yes.
    DbResult<> offerRelease(int zakazNo);
    // The stored record of the order was deleted under it (from the order list): the order,
    // new and changed now, is told; its maps stay.
    void orderRecordDeleted();

    void setMapsAvailable(bool available);
    // Before a calculation: the maps become unavailable, their pages and the ledger go; the
    // report stays until the calculation really starts.
    void discardMaps();
    void setReport(CuttingReport report);
    void clearReport();
    void setLedger(std::vector<LedgerRecord> ledger);
    // A complete calculation: its pages go to the page view, its report and ledger are kept and
    // the maps become available.
    void applyResult(CalculationResult result);
    // Brings the ledger into the offcut base (after the questions of the storage); a ledger goes
    // there once, so it is emptied when that succeeded.
    Reported<> applyLedger(OffcutStorage &offcuts, LedgerMode mode);

signals:
    // The order was replaced or changed.
    void orderChanged();
    // The order's "modified" mark changed.
    void modifiedChanged(bool modified);
    // The report or the ledger changed.
    void resultChanged();
    // The map commands and pages were made available or unavailable.
    void mapsAvailableChanged(bool available);
    // The pages of the last result are gone.
    void mapsDiscarded();
    // The pages of a complete calculation, in order: the page view takes them.
    void pagesArrived(std::vector<MapCanvas> &pages);
    // The ledger went into the offcut base: both ledger commands wait for the next calculation.
    void ledgerApplied();

private:
    // Emits orderChanged and, when the mark changed, modifiedChanged.
    void notifyOrder();
    // The order was replaced: its maps go and are no longer available.
    void dropMapsOfOldOrder();
    // The stored order in place of the current one, whose own version is kept in a file first.
    Reported<> openStoredKeepingOwn();

    OrderStorage m_storage;
    OffcutStorage m_offcuts;
    TZakaz m_order;
    bool m_begun = false;
    bool m_modified = false;
    std::vector<LedgerRecord> m_ledger;
    std::optional<CuttingReport> m_report;
    std::optional<SawPlan> m_saw;
    bool m_mapsAvailable = false;
};

} // namespace vedolan

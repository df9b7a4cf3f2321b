#pragma once

#include <QObject>
#include <QStyle>

#include <array>
#include <span>

class QAction;
class QWidget;

namespace vedolan {

// Every command of the main window, its drop-downs and the map pop-up menu. An id ending in
// "Drop" is the entry of a toolbar drop-down that stands for another command under a caption of
// its own; it triggers that command and follows its enabled state. An id ending in "Menu" is a
// submenu.
enum class ActionId {
    // orders
    WrkNew,
    NewEmptyDrop,
    NewImportMenu,
    WrkOpen,
    WrkSave,
    SaveOrderDrop,
    SaveProduct,
    SaveProductDrop,
    SaveDetailList,
    SaveDetailListDrop,
    SavePageDrop,
    SaveMapDrop,
    WrkEdit,
    WrkAdd,
    AddOrder,
    AddProduct,
    // imports
    ImportMenu,
    ImportKomandor,
    ImportFormattedText,
    ImportTextList,
    ImportBazis,
    ImportBcad,
    ImportSolidEdge,
    Import3DConstructor,
    ImportBatch,
    ImportSheet,
    // calculation and its documents
    WrkCalculate,
    WrkPrint,
    PrintMapsDrop,
    LabelsMenu,
    LabelsDetails,
    LabelsOffcuts,
    LabelsDropMenu,
    LabelsDetailsDrop,
    LabelsOffcutsDrop,
    SpecMenu,
    SpecPrint,
    SpecExcel,
    SpecPrintDrop,
    ProductionTask,
    ReportMenu,
    ReportSave,
    ReportPrint,
    // reference data
    MaterialMenu,
    Materials,
    MaterialsExcel,
    OffcutBase,
    OffcutsRemoveUsed,
    OffcutsRecalc,
    ProductsMenu,
    ProductCatalogue,
    ProductAddToOrder,
    // service
    ServiceMenu,
    ArchiveMenu,
    ArchiveSave,
    ArchiveRestore,
    DbLocation,
    DbRepair,
    DbImportOld,
    Settings,
    // help and end
    HelpButton,
    HelpContents,
    DayTip,
    About,
    Exit,
    // the map pop-up menu
    FirstPage,
    LastPage,
    NextPage,
    PreviousPage,
    PrintPage,
    SavePage,
    SaveMap,
    // the saw view
    SawView,
    Count
};

inline constexpr int kActionCount = int(ActionId::Count);

// One row of the command table: caption (with its "&" mnemonic), hint, short-cut, picture, and
// for a drop-down entry the command it stands for.
struct ActionRow
{
    ActionId id;
    const char16_t *caption;
    const char16_t *hint;
    const char *keys = nullptr; // portable text of the short-cut ("Ctrl+N")
    int icon = -1;              // a QStyle::StandardPixmap
    ActionId standsFor = ActionId::Count;
};

// The actions of the main window, each made once from its row; menus, toolbars and pop-up menus
// pick them by id. The table belongs to the main window.
class ActionTable : public QObject
{
    Q_OBJECT
public:
    explicit ActionTable(QWidget *owner);

    QAction *action(ActionId id) const { return m_actions[std::size_t(id)]; }
    QList<QAction *> all() const;
    // The command an action stands for (itself unless it is a drop-down entry).
    static ActionId command(ActionId id);
    static std::span<const ActionRow> rows();

private:
    std::array<QAction *, kActionCount> m_actions{};
};

} // namespace vedolan

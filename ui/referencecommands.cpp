/*
 * Wires the reference-data commands of the main window to storages and dialogs that the
 * constructor makes once and keeps for the object's life. Most handlers first call tablesReady,
 * which may check the database and then reopens the tables; a failure is reported through the
 * prompt and stops the command. A handler then fills its dialog from the order session's storage,
 * runs it modally and reports what the storage calls return. The menu commands reach these
 * handlers only after install().
 */
#include "referencecommands.h"

#include "catalogdialogs.h"
#include "dbprogresswindow.h"
#include "mainwindow.h"
#include "materialdialogs.h"
#include "offcutdialogs.h"
#include "ordersession.h"

#include "core/database.h"
#include "core/messages.h"

#include <QAction>

namespace vedolan {

// Members are built in their header order, so the storages exist before the dialogs, and each
// dialog taken by reference exists before the dialog that takes it; every dialog has the main
// window as its parent.
ReferenceCommands::ReferenceCommands(TMainForm &main, OrderSession &session, Database &db,
                                     UserPrompt &prompt)
    : QObject(&main), m_main(main), m_session(session), m_db(db), m_prompt(prompt),
      m_materials(db, prompt), m_offcuts(db, prompt), m_catalog(db, prompt),
      m_progress(new TFormDBConvertProcess(&main)), m_names(new TFormMathEdit(&main)),
      m_defaults(new TDefListMath_Form(prompt, &main)),
      m_materialList(
          new TFormMathList(m_materials, prompt, *m_names, *m_defaults, m_progress, &main)),
      m_offcut(new TFormOthod(prompt, &main)),
      m_offcutBase(new TFormOthodBase(m_offcuts, prompt, *m_offcut, &main)),
      m_products(new TForm_UnListSetup(m_catalog, prompt, *m_names, &main)),
      m_catalogue(new TForm_UnSetup(m_catalog, prompt, *m_names, *m_products, m_progress, &main)),
      m_categoryChoice(new TForm_UnKatSelect(m_catalog, prompt, &main)),
      m_productChoice(new TForm_UnListSelect(m_catalog, prompt, &main))
{
    // The products dialog's mover is answered by the same category-choice dialog that
    // chooseCategory uses.
    m_products->setMover([this](const QString &name) { return m_categoryChoice->choose(name); });
}

ReferenceCommands::~ReferenceCommands() = default;

void ReferenceCommands::install()
{
    m_main.setCommand(ActionId::Materials, [this] { showMaterials(); });
    m_main.setCommand(ActionId::OffcutBase, [this] { editOffcutBase(); });
    m_main.setCommand(ActionId::OffcutsRemoveUsed, [this] { applyLedger(LedgerMode::Consume); });
    m_main.setCommand(ActionId::OffcutsRecalc, [this] { applyLedger(LedgerMode::Recalculate); });
    m_main.setCommand(ActionId::ProductCatalogue, [this] { showCatalogue(); });
    m_main.setCommand(ActionId::AddProduct, [this] { addProduct(); });
}

bool ReferenceCommands::tablesReady(bool check)
{
    // With check set, a failed checkOpen is reported by tellOutcome and stops the command before
    // any reopen.
    if (check && !tellOutcome(m_prompt, m_db.checkOpen()))
        return false;
    // The tables are reopened on every call, whether or not check is set; a failure is shown as a
    // warning and the call returns false.
    const DbResult<> reopened = m_db.ReopenTables();
    if (!reopened)
        m_prompt.tell(reopened.error().text(), msg::errorCaption(), Icon::Warning);
    return reopened.ok();
}

std::optional<CategoryChoice> ReferenceCommands::chooseCategory(const QString &productName)
{
    return m_categoryChoice->choose(productName);
}

void ReferenceCommands::showMaterials()
{
    if (!tablesReady(true))
        return;
    OrderStorage &orders = m_session.storage();
    // A failed listing is reported, and the command still goes on with listed.value().
    auto names = [this](const DbResult<QStringList> &listed) {
        tellFailure(m_prompt, listed);
        return listed.value();
    };
    const QStringList band1 = names(orders.bandNames(1));
    m_defaults->setBandNames(band1, names(orders.bandNames(2)));
    m_materialList->exec();
}

void ReferenceCommands::editOffcutBase()
{
    if (!tablesReady(true))
        return;
    const DbResult<QStringList> names = m_session.storage().materialNames(false);
    tellFailure(m_prompt, names);
    // The dialog gets every material name and starts from the current order's material.
    m_offcutBase->prepare(names.value(), m_session.order().Matherial);
    m_offcutBase->exec();
    // After the dialog closes, the offcuts are merged, and any failure is reported.
    tellFailure(m_prompt, m_offcuts.mergeAll());
}

void ReferenceCommands::applyLedger(LedgerMode mode)
{
    if (!tablesReady(true))
        return;
    tellOutcome(m_prompt, m_session.applyLedger(m_offcuts, mode));
}

void ReferenceCommands::showCatalogue()
{
    // The catalogue opens without tablesReady.
    m_catalogue->exec();
}

void ReferenceCommands::addProduct()
{
    // Reopens the tables without the checkOpen step.
    if (!tablesReady(false))
        return;
    const std::optional<ProductChoice> chosen = m_productChoice->choose();
    // A cancelled choice (an empty optional) adds nothing.
    if (chosen)
        tellOutcome(m_prompt, m_session.addProductDetails(chosen->id, chosen->sets));
}

} // namespace vedolan

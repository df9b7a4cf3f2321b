#pragma once

#include "core/catalogstorage.h"
#include "core/materialstorage.h"
#include "core/offcutstorage.h"
#include "core/prompt.h"

#include <QObject>

#include <optional>

namespace vedolan {

class Database;
class TDefListMath_Form;
class TFormDBConvertProcess;
class TFormMathEdit;
class TFormMathList;
class TFormOthod;
class TFormOthodBase;
class TForm_UnKatSelect;
class TForm_UnListSelect;
class TForm_UnListSetup;
class TForm_UnSetup;
class OrderSession;
class TMainForm;

// The commands of the menus "Материал" and "Изделия" and "Добавить" → "Изделие...": the
// materials list, the offcut base, the two ledger commands, the product catalogue and the choice
// of a product for the order. Its dialogs are made once, as children of the main window; the
// category choice of "Сохранить как изделие..." is its dialog too (chooseCategory).
class ReferenceCommands : public QObject, public CategoryChooser
{
    Q_OBJECT
public:
    ReferenceCommands(TMainForm &main, OrderSession &session, Database &db, UserPrompt &prompt);
    ~ReferenceCommands() override;

    // Gives the commands their handlers.
    void install();
    std::optional<CategoryChoice> chooseCategory(const QString &productName) override;

    TFormMathList *materialList() const { return m_materialList; }
    TDefListMath_Form *defaultsDialog() const { return m_defaults; }
    TFormMathEdit *nameDialog() const { return m_names; }
    TFormOthodBase *offcutBase() const { return m_offcutBase; }
    TForm_UnSetup *catalogue() const { return m_catalogue; }
    TForm_UnListSelect *productChoice() const { return m_productChoice; }

    void showMaterials();
    void editOffcutBase();
    void applyLedger(LedgerMode mode);
    void showCatalogue();
    void addProduct();

private:
    // The check of the database commands and the re-reading of the tables.
    bool tablesReady(bool check);

    TMainForm &m_main;
    OrderSession &m_session;
    Database &m_db;
    UserPrompt &m_prompt;
    MaterialStorage m_materials;
    OffcutStorage m_offcuts;
    CatalogStorage m_catalog;
    TFormDBConvertProcess *m_progress;
    TFormMathEdit *m_names;
    TDefListMath_Form *m_defaults;
    TFormMathList *m_materialList;
    TFormOthod *m_offcut;
    TFormOthodBase *m_offcutBase;
    TForm_UnListSetup *m_products;
    TForm_UnSetup *m_catalogue;
    TForm_UnKatSelect *m_categoryChoice;
    TForm_UnListSelect *m_productChoice;
};

} // namespace vedolan

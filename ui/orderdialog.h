#pragma once

#include "dialogsupport.h"

#include "core/orderrules.h"
#include "core/zakaz.h"

#include <QStringList>

#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QUndoStack;

namespace vedolan {

class OrderStorage;
class SettingsStore;
class TDetailForm;
class TDopList_Form;
class TFormMessageBox;
class UserPrompt;
struct MaterialDefaults;

// The order dialog: the identity of the current order, its material and bands, the sheet and
// offcut parameters, the extra sheets and the details. It works on copies of the order's lists;
// the edit command copies everything back only after OK.
class TZakazForm : public HelpTopicDialog
{
    Q_OBJECT
public:
    enum Page { PageOrder, PageMaterial, PageSheets, PageExtraSheets, PageDetails };
    using SortKey = DetailSortKey;

    TZakazForm(OrderStorage &storage, const SettingsStore &settings, UserPrompt &prompt,
               QWidget *parent = nullptr);

    // The edit command: shows the order, and after OK copies the dialog back into it. True when
    // the order was changed.
    bool editOrder(TZakaz &order);
    // Fills the dialog from the order as it is shown (the lists are copied).
    void loadOrder(const TZakaz &order);
    // Copies the fields and the lists (without merged-away details and sheets of no count) back.
    void copyBackTo(TZakaz &order) const;
    // The imports ask for the template to be applied when the dialog is next shown.
    void setApplyTemplate(bool on) { m_applyTemplate = on; }

    const std::vector<TDetailInfo> &details() const { return m_details; }
    const std::vector<TDopListInfo> &sheets() const { return m_sheets; }
    QTabWidget *pages() const { return m_pages; }
    QTreeWidget *detailList() const { return m_detailList; }
    QTreeWidget *sheetList() const { return m_sheetList; }
    // The edits of the two lists since the dialog was shown (Ctrl+Z, Ctrl+Y).
    QUndoStack *listEdits() const { return m_undo; }
    TDetailForm *detailDialog() const { return m_detailForm; }
    TDopList_Form *sheetDialog() const { return m_sheetForm; }
    TFormMessageBox *mergeBox() const { return m_mergeBox; }

    // The texts of the messages of OK.
    static QString nameMessage();
    static QString sheetTooBigMessage();
    static QString textureWarning();
    static QString orderCaption() { return QStringLiteral("Заказ"); }
    static QString deleteDetailsQuestion()
    {
        return QStringLiteral("Вы действительно желаете удалить выделенные детали?");
    }
    static QString deleteSheetsQuestion()
    {
        return QStringLiteral("Вы действительно желаете удалить выделенные листы?");
    }

    static QString pasteCaption() { return QStringLiteral("Вставка деталей"); }

public slots:
    void tryAccept() override;
    // Ctrl+V on the details page: the rows of the clipboard after their preview.
    void pasteDetails();
    void addDetail();
    void changeDetail();
    void deleteDetails();
    void rotateDetails();
    void moveDetail(int step);
    void sortDetails(SortKey key);
    void addSheet();
    void changeSheet();
    void deleteSheets();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using Lists = std::pair<std::vector<TDetailInfo>, std::vector<TDopListInfo>>;
    // After every edit of the lists: one step to undo when they changed.
    void recordEdit();
    void restoreLists(const Lists &lists);
    void updateDefaultButton();
    // The next (step 1) or previous (step -1) page, the focus on its first field.
    void turnPage(int step);
    QWidget *buildOrderPage();
    QWidget *buildMaterialPage();
    QWidget *buildSheetsPage();
    QWidget *buildExtraSheetsPage();
    QWidget *buildDetailsPage();
    void fillChoices(const TZakaz &order);
    void applyDefaults(const MaterialDefaults &m);
    void applyTemplate(const QString &name);
    void applyMainMaterial(const QString &name);
    void updateOffcutGroups();
    void updateButtons();
    void setStrip(bool on);
    void fillDetailRow(QTreeWidgetItem *item, const TDetailInfo &d, int number);
    void redrawDetails();
    void fillSheetRow(QTreeWidgetItem *item, const TDopListInfo &s);
    QList<int> selectedRows(QTreeWidget *list) const;
    void showContextMenu(const QPoint &at);
    void setTexture(const QList<int> &rows, bool on);
    void setUsed(const QList<int> &rows, bool on);
    bool fieldHidden(QWidget *field) const;
    bool checkInteger(QLineEdit *field, int minimum, const QString &parameter);
    bool checkArea();
    // The rules of the order for a confirmed detail list, the merge question in between.
    void settleDetails();

    OrderStorage &m_storage;
    const SettingsStore &m_settings;
    UserPrompt &m_prompt;
    std::vector<TDetailInfo> m_details;
    std::vector<TDopListInfo> m_sheets;
    bool m_applyTemplate = false;
    bool m_loading = false;
    int m_orderListHeight = 0;
    QUndoStack *m_undo = nullptr;
    Lists m_recorded; // the lists as the last recorded edit left them
    bool m_manyRows = false;

    TDetailForm *m_detailForm = nullptr;
    TDopList_Form *m_sheetForm = nullptr;
    TFormMessageBox *m_mergeBox = nullptr;
    QTabWidget *m_pages = nullptr;
    QPushButton *m_okButton = nullptr;
    // "Заказ"
    QLineEdit *NumEdit = nullptr;
    QDateEdit *DataEdit = nullptr;
    QLineEdit *NameEdit = nullptr;
    QLineEdit *Edit1 = nullptr;
    QLineEdit *Edit4 = nullptr;
    // "Материал"
    QComboBox *ComboBox1 = nullptr;
    QComboBox *ComboBox4 = nullptr;
    QLineEdit *EditArt = nullptr;
    QComboBox *ComboBox2 = nullptr;
    QCheckBox *CBAddB1 = nullptr;
    QLineEdit *EditAddB1 = nullptr;
    QLabel *m_addB1Unit = nullptr;
    QComboBox *ComboBox3 = nullptr;
    QCheckBox *CBAddB2 = nullptr;
    QLineEdit *EditAddB2 = nullptr;
    QLabel *m_addB2Unit = nullptr;
    // "Стандартные листы"
    QLineEdit *ListHeightEdit = nullptr;
    QLabel *m_listHeightLabel = nullptr;
    QLineEdit *ListWidthEdit = nullptr;
    QLineEdit *Edit3 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QCheckBox *CheckBox3 = nullptr;
    QLineEdit *ListDopuskEdit = nullptr;
    QLineEdit *EditDopuskLine = nullptr;
    QLineEdit *EditDopuskLine2 = nullptr;
    QLineEdit *EditMaxRez = nullptr;
    QCheckBox *CheckBox4 = nullptr;
    QWidget *m_sizeGroup = nullptr;
    QLineEdit *OthodHEdit = nullptr;
    QLineEdit *OthodWEdit = nullptr;
    QCheckBox *CheckBox2 = nullptr;
    QCheckBox *CheckBox6 = nullptr;
    QWidget *m_areaGroup = nullptr;
    QLineEdit *OthodSEdit = nullptr;
    // "Дополнительные листы"
    QTreeWidget *m_sheetList = nullptr;
    QPushButton *m_sheetChange = nullptr;
    QPushButton *m_sheetDelete = nullptr;
    // "Детали"
    QTreeWidget *m_detailList = nullptr;
    QPushButton *m_detailChange = nullptr;
    QPushButton *m_detailRotate = nullptr;
    QPushButton *m_detailDelete = nullptr;
    QLineEdit *Edit2 = nullptr;
};

} // namespace vedolan

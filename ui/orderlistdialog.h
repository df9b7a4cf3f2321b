#pragma once

#include "core/orderstorage.h"
#include "dialogsupport.h"

#include <QList>

#include <vector>

class QAction;
class QActionGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;

namespace vedolan {

// The question about an order another workstation saved meanwhile, as a message box with the
// buttons "Перезаписать своими данными", "Открыть сохраненный" and "Отмена" (Escape), each with
// its Alt letter.
class ConflictMessageBox : public ConflictResolver
{
public:
    explicit ConflictMessageBox(QWidget *parent) : m_parent(parent) {}
    ConflictChoice resolveConflict(const QString &text, const QString &caption) override;

private:
    QWidget *m_parent;
};

class OptionStore;
class TZakaz;
class UserPrompt;

// The order list ("Выбор заказа"): the stored orders in a grid, sorted by number, date or name,
// narrowed as the user types into the search field (number or name), with a choice of columns
// and the deletion of stored orders. The columns fit their contents and the last one stretches
// until the user sets a width by hand; such widths are kept. OK (or a double-click) picks the
// order under the cursor: selectedOrder(). The sort and the columns are kept in the section
// "OpenDialog" of the store; storedOptionsChanged says when they were written there. While the
// list is shown it looks every few seconds whether another workstation has saved the open order
// since it was read, and says so above the grid.
class TProjectListForm : public HelpTopicDialog
{
    Q_OBJECT
public:
    // The sort items, in the order of the menu; the list shows the order of dates while none is
    // checked.
    enum class Sort { Number, Date, Name };
    // The grid columns, in order.
    enum Column { ColNumber, ColDate, ColName, ColMatherial, ColOper, ColumnCount };

    TProjectListForm(OrderStorage &storage, OptionStore &store, UserPrompt &prompt,
                     QWidget *parent = nullptr);

    // The order in memory: deleting its stored record makes it new and changed.
    void setCurrentOrder(TZakaz *order) { m_current = order; }
    // Where the question about deleting an order saved meanwhile elsewhere is answered (a message
    // box of the list's own until set).
    void setConflictResolver(ConflictResolver &resolver) { m_conflicts = &resolver; }
    // How often the open order's stored counter is looked at while the list is shown.
    static constexpr int kPollMs = 3000;
    // Looks at once (the timer does it every kPollMs); the line above the grid shows the outcome.
    void pollOpenOrder();
    // The line about the open order saved elsewhere; hidden while there is nothing to say.
    const QLabel *changedLine() const { return ChangedLabel; }
    // Zakaz_No of the order under the cursor; -1 when the list is empty.
    int selectedOrder() const;
    void selectOrder(int zakazNo);
    const std::vector<OrderSummary> &orders() const { return m_orders; }

    void setSort(Sort sort);
    // Deletes the order under the cursor after asking.
    void deleteSelected();

    static QString section() { return QStringLiteral("OpenDialog"); }
    static QString deleteQuestion(const OrderSummary &order);
    // The orders whose number or name holds `text` (case aside) stay in the grid.
    void setFilter(const QString &text);
    static bool matches(const OrderSummary &order, const QString &text);

signals:
    // The stored record zakazNo is gone (the current order may have become new and changed).
    void orderDeleted(int zakazNo);
    // The sort and the column choice were written into the store.
    void storedOptionsChanged();

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void reload(int keepZakazNo);
    void fillGrid(int keepZakazNo);
    void updateButtons();
    Sort currentSort() const;
    void showColumn(int column, bool shown);
    void fitColumns();
    void applyFilter();
    void restoreOptions();
    void saveOptions();

    OrderStorage &m_storage;
    OptionStore &m_store;
    UserPrompt &m_prompt;
    TZakaz *m_current = nullptr;
    ConflictMessageBox m_ownConflicts{this};
    ConflictResolver *m_conflicts = &m_ownConflicts;
    QTimer *m_poll = nullptr;
    QLabel *ChangedLabel = nullptr;
    bool m_userWidths = false;          // the column widths were set by the user (or stored)
    bool m_headerPressed = false;       // a mouse button is down on the column titles
    std::vector<OrderSummary> m_orders; // in the order shown

    QTableWidget *DBGrid1 = nullptr;
    QLineEdit *SearchEdit = nullptr;
    QPushButton *BtnOK = nullptr;
    QAction *m_delete = nullptr;
    QList<QAction *> m_sortItems;   // by Sort
    QList<QAction *> m_columnItems; // by Column
};

} // namespace vedolan

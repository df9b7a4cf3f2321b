/*
 * Lists the saved orders in a grid so the user can pick one, search it, sort it, choose its
 * columns and delete orders, and shows a notice when the currently open order has been saved
 * elsewhere. The dialog reloads the list from storage each time it is shown, polls the open
 * order's stored revision on a timer while visible, and reads and writes its sort, column and
 * width options to the option store. Grid rows always mirror m_orders in sorted order, so a row
 * index doubles as an index into m_orders. The search filter only hides rows and never removes
 * them. Deletion goes through a revision check and a three-way conflict box before the list is
 * reloaded.
 */
#include "orderlistdialog.h"

#include "core/messages.h"
#include "core/prompt.h"
#include "core/zakaz.h"
#include "settings/formstorage.h"
#include "settings/optionstore.h"

#include <QAction>
#include <QActionGroup>
#include <QCollator>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace vedolan {

namespace {

// Object names of the sort items, indexed by Sort. They are also the prefixes of the "_Checked"
// option keys.
const char *const kSortNames[] = {"SortNumber", "SortDate", "SortName"};
// Object names of the column-menu items, in column order. They also prefix the items' "_Checked"
// option keys.
const char *const kColumnNames[] = {"ColNumber", "ColDate", "ColName", "ColMatherial", "ColOper"};
// The widths of the grid's columns, comma-separated, in column order.
QString widthsKey()
{
    return QStringLiteral("DBGrid1_ColumnWidths");
}

QString dateText(const QDate &date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

// The order of the three indexes of the order table; equal keys in the order of the records.
void sortOrders(std::vector<OrderSummary> &orders, TProjectListForm::Sort sort)
{
    // Text keys compare with a Russian collator without numeric mode, so numbers sort as text:
    // "10" comes before "9".
    QCollator collator{QLocale(QLocale::Russian)};
    auto text = [&collator](const QString &a, const QString &b) { return collator.compare(a, b); };
    auto date = [](const QDate &a, const QDate &b) { return a < b ? -1 : b < a ? 1 : 0; };
    std::sort(orders.begin(), orders.end(), [&](const OrderSummary &a, const OrderSummary &b) {
        int c = 0;
        switch (sort) {
        case TProjectListForm::Sort::Number:
            c = text(a.number, b.number);
            break;
        case TProjectListForm::Sort::Date:
            c = date(a.date, b.date);
            break;
        case TProjectListForm::Sort::Name:
            c = text(a.name, b.name);
            if (c == 0)
                c = text(a.number, b.number);
            if (c == 0)
                c = date(a.date, b.date);
            break;
        }
        // The final tie-break on zakazNo makes the order strict. The unstable std::sort therefore
        // gives the same row order on every fill.
        return c != 0 ? c < 0 : a.zakazNo < b.zakazNo;
    });
}

} // namespace

TProjectListForm::TProjectListForm(OrderStorage &storage, OptionStore &store, UserPrompt &prompt,
                                   QWidget *parent)
    : HelpTopicDialog(QStringLiteral("zak_read.htm"), parent), m_storage(storage), m_store(store),
      m_prompt(prompt)
{
    setObjectName(QStringLiteral("ProjectListForm"));
    setWindowTitle(QStringLiteral("Выбор заказа"));

    // Columns follow the column enum; indexes up to ColName are also the three Sort values, in
    // that order.
    DBGrid1 = new QTableWidget(0, ColumnCount);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setToolTip(QStringLiteral("Список сохраненных заказов"));
    DBGrid1->setHorizontalHeaderLabels({QStringLiteral("Номер"), QStringLiteral("Дата"),
                                        QStringLiteral("Наименование"), QStringLiteral("Материал"),
                                        QStringLiteral("Оператор")});
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setShowGrid(true);
    DBGrid1->setTabKeyNavigation(false);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 6);
    DBGrid1->horizontalHeader()->setSectionsClickable(true);
    DBGrid1->horizontalHeader()->setHighlightSections(false);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    // A width the user drags (or fits by a double-click on the edge) is his from then on.
    DBGrid1->horizontalHeader()->viewport()->installEventFilter(this);
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        if (m_headerPressed)
            m_userWidths = true;
    });
    DBGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(DBGrid1, &QTableWidget::cellDoubleClicked, this, [this] {
        if (!m_orders.empty())
            accept();
    });
    // The titles of number, date and name sort as the menu items do.
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        // Only columns 0 to 2 have sort items. Triggering the item, rather than calling setSort,
        // keeps the menu's check mark in step.
        if (column <= ColName)
            m_sortItems[column]->trigger();
    });

    // The grid's pop-up menu.
    auto *sortMenu = new QMenu(QStringLiteral("Сортировать"), this);
    // A QActionGroup is exclusive by default, so checking one sort item unchecks the other two.
    auto *sortGroup = new QActionGroup(this);
    const QStringList sortCaptions = {QStringLiteral("по номерам"), QStringLiteral("по датам"),
                                      QStringLiteral("по наименованию")};
    for (int i = 0; i < sortCaptions.size(); ++i) {
        QAction *item = sortMenu->addAction(sortCaptions[i]);
        item->setObjectName(QLatin1String(kSortNames[i]));
        item->setCheckable(true);
        sortGroup->addAction(item);
        m_sortItems.append(item);
        connect(item, &QAction::triggered, this, [this, i] { setSort(Sort(i)); });
    }
    m_delete = new QAction(QStringLiteral("&Удалить заказ..."), this);
    m_delete->setObjectName(QStringLiteral("DeleteOrder"));
    m_delete->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    m_delete->setShortcutContext(Qt::WindowShortcut);
    connect(m_delete, &QAction::triggered, this, &TProjectListForm::deleteSelected);
    auto *columnMenu = new QMenu(QStringLiteral("Выбор столбцов"), this);
    for (int column = 0; column < ColumnCount; ++column) {
        QAction *item = columnMenu->addAction(DBGrid1->horizontalHeaderItem(column)->text());
        item->setObjectName(QLatin1String(kColumnNames[column]));
        item->setCheckable(true);
        // By default only number, date and name are shown. restoreOptions may override this.
        item->setChecked(column <= ColName);
        item->setData(column + 1); // the item's tag
        m_columnItems.append(item);
        // Toggling a column both shows or hides it and saves at once. restoreOptions blocks this
        // signal while it loads the stored states.
        connect(item, &QAction::toggled, this, [this, column](bool on) {
            showColumn(column, on);
            saveOptions();
        });
    }
    auto *separator = new QAction(this);
    separator->setSeparator(true);
    auto *separator2 = new QAction(this);
    separator2->setSeparator(true);
    DBGrid1->addActions(
        {sortMenu->menuAction(), separator, m_delete, separator2, columnMenu->menuAction()});
    // As a window-context shortcut on the dialog, Ctrl+Del also works while the search field has
    // focus.
    addAction(m_delete); // Ctrl+Del from anywhere in the dialog

    SearchEdit = new QLineEdit;
    SearchEdit->setObjectName(QStringLiteral("SearchEdit"));
    SearchEdit->setToolTip(QStringLiteral("Показать только заказы, номер или наименование "
                                          "которых содержат этот текст"));
    SearchEdit->setClearButtonEnabled(true);
    // Typing filters live. Each change hides and shows rows without reloading from storage.
    connect(SearchEdit, &QLineEdit::textChanged, this, &TProjectListForm::setFilter);
    QLabel *searchLabel = buddyLabel(QStringLiteral("&Найти:"), SearchEdit);
    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(searchLabel);
    searchRow->addWidget(SearchEdit, 1);

    ChangedLabel = new QLabel;
    ChangedLabel->setObjectName(QStringLiteral("ChangedLabel"));
    ChangedLabel->setAccessibleName(QStringLiteral("Открытый заказ изменен"));
    ChangedLabel->setWordWrap(true);
    ChangedLabel->setStyleSheet(QStringLiteral("color: #a00000;"));
    ChangedLabel->hide();
    m_poll = new QTimer(this);
    m_poll->setInterval(kPollMs);
    connect(m_poll, &QTimer::timeout, this, &TProjectListForm::pollOpenOrder);

    QLabel *gridLabel = buddyLabel(QStringLiteral("&Сохраненные заказы:"), DBGrid1);
    QHBoxLayout *buttons =
        makeButtonRow({"BtnOK", QStringLiteral("Выбрать заказ для дальнейшей работы"), "BtnCancel",
                       QStringLiteral("Отказ от выбора заказа"), "BtnHelp"});
    // The OK button exists only by its object name from makeButtonRow. The lookup must come after
    // that call.
    BtnOK = findChild<QPushButton *>(QStringLiteral("BtnOK"));

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(searchRow);
    layout->addWidget(ChangedLabel);
    layout->addWidget(gridLabel);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(buttons);
    resize(560, 380);

    restoreOptions();
    // The grid is still empty here, so OK and Delete start disabled until showEvent loads the
    // list.
    updateButtons();
}

int TProjectListForm::selectedOrder() const
{
    // A row hidden by the filter counts as no selection, which yields -1.
    const int row = DBGrid1->currentRow();
    return row >= 0 && row < int(m_orders.size()) && !DBGrid1->isRowHidden(row)
               ? m_orders[std::size_t(row)].zakazNo
               : -1;
}

void TProjectListForm::selectOrder(int zakazNo)
{
    for (std::size_t row = 0; row < m_orders.size(); ++row) {
        if (m_orders[row].zakazNo == zakazNo && !DBGrid1->isRowHidden(int(row))) {
            DBGrid1->selectRow(int(row));
            return;
        }
    }
    for (int row = 0; row < int(m_orders.size()); ++row) {
        if (!DBGrid1->isRowHidden(row)) {
            DBGrid1->selectRow(row);
            return;
        }
    }
    DBGrid1->setCurrentCell(-1, -1);
}

QString TProjectListForm::deleteQuestion(const OrderSummary &order)
{
    return QStringLiteral("Вы действительно желаете удалить заказ № %1 «%2» от %3?")
        .arg(order.number, order.name, dateText(order.date));
}

bool TProjectListForm::matches(const OrderSummary &order, const QString &text)
{
    // The wanted text is trimmed before matching. An empty or all-blank search matches every
    // order, because QString::contains of an empty string is true.
    const QString wanted = text.trimmed();
    return order.number.contains(wanted, Qt::CaseInsensitive) ||
           order.name.contains(wanted, Qt::CaseInsensitive);
}

void TProjectListForm::setFilter(const QString &text)
{
    // When the text differs, setText re-enters setFilter through textChanged. The second call
    // finds the texts equal and filters, so filtering runs once.
    if (SearchEdit->text() != text)
        SearchEdit->setText(text); // comes back here through textChanged
    else
        applyFilter();
}

void TProjectListForm::applyFilter()
{
    // The selection is kept by order key, not by row. If the selected order gets hidden,
    // selectOrder falls back to the first visible row.
    const int keep = selectedOrder();
    for (std::size_t row = 0; row < m_orders.size(); ++row)
        DBGrid1->setRowHidden(int(row), !matches(m_orders[row], SearchEdit->text()));
    selectOrder(keep);
    updateButtons();
}

void TProjectListForm::fitColumns()
{
    // Once the user has dragged or restored widths, refits stop for the rest of the dialog's life.
    if (m_userWidths)
        return;
    // The last shown column takes the rest of the grid (the header stretches it).
    QHeaderView *header = DBGrid1->horizontalHeader();
    int last = -1;
    // The search walks visual positions from the right. The rightmost shown section may differ
    // from the highest logical column if sections were moved.
    for (int visual = header->count() - 1; visual >= 0 && last < 0; --visual) {
        if (!header->isSectionHidden(header->logicalIndex(visual)))
            last = header->logicalIndex(visual);
    }
    for (int column = 0; column < ColumnCount; ++column) {
        if (column != last && !DBGrid1->isColumnHidden(column))
            DBGrid1->resizeColumnToContents(column);
    }
}

bool TProjectListForm::eventFilter(QObject *watched, QEvent *event)
{
    // The filter is installed only on the header's viewport, so only presses on the header set the
    // flag. The event is always passed on.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
        m_headerPressed = true;
    else if (event->type() == QEvent::MouseButtonRelease)
        m_headerPressed = false;
    return HelpTopicDialog::eventFilter(watched, event);
}

TProjectListForm::Sort TProjectListForm::currentSort() const
{
    for (int i = 0; i < m_sortItems.size(); ++i) {
        if (m_sortItems[i]->isChecked())
            return Sort(i);
    }
    // No sort item is checked until restoreOptions or a user choice checks one, so a fresh dialog
    // sorts by date.
    return Sort::Date;
}

void TProjectListForm::setSort(Sort sort)
{
    // Checking the item also unchecks the others through the group. The grid is then refilled
    // around the same order and the choice is saved.
    m_sortItems[int(sort)]->setChecked(true);
    fillGrid(selectedOrder());
    saveOptions();
}

void TProjectListForm::showEvent(QShowEvent *event)
{
    // Other copies of the program may have changed the table since the last time.
    reload(selectedOrder());
    // The open order is polled once right away, so a stale notice is not left up until the first
    // timer tick.
    pollOpenOrder();
    m_poll->start();
    HelpTopicDialog::showEvent(event);
    // Focus is set after the base showEvent so it lands on the grid, not on the dialog's default
    // focus widget.
    DBGrid1->setFocus(Qt::OtherFocusReason);
}

void TProjectListForm::hideEvent(QHideEvent *event)
{
    // Polling runs only while the dialog is visible.
    m_poll->stop();
    HelpTopicDialog::hideEvent(event);
}

void TProjectListForm::pollOpenOrder()
{
    // One row by its key; a failed look says nothing (the next one may succeed, and the list's
    // own reading tells a database that is gone).
    QString line;
    // Only a saved order (not new) with a known revision can be compared. A stored revision
    // greater than the open one means someone saved it since it was opened.
    if (m_current && !m_current->IsNew && m_current->Revision >= 0) {
        const DbResult<SavedStamp> stored = m_storage.savedStamp(m_current->ZakazNo);
        if (stored && stored->revision > m_current->Revision)
            line =
                msg::openOrderChangedElsewhere(msg::orderChangedElsewhere(stored->by, stored->at));
    }
    ChangedLabel->setText(line);
    ChangedLabel->setVisible(!line.isEmpty());
}

ConflictChoice ConflictMessageBox::resolveConflict(const QString &text, const QString &caption)
{
    QMessageBox box(QMessageBox::Warning, caption,
                    QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')),
                    QMessageBox::NoButton, m_parent);
    QAbstractButton *overwrite = box.addButton(msg::overwriteWithMine(), QMessageBox::AcceptRole);
    QAbstractButton *open = box.addButton(msg::openStoredOrder(), QMessageBox::ActionRole);
    QAbstractButton *cancel = box.addButton(msg::cancelButton(), QMessageBox::RejectRole);
    overwrite->setObjectName(QStringLiteral("BtnOverwrite"));
    open->setObjectName(QStringLiteral("BtnOpenStored"));
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    // Nothing is overwritten by a stray Enter: the safe answer is the default.
    box.setDefaultButton(qobject_cast<QPushButton *>(cancel));
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == overwrite)
        return ConflictChoice::Overwrite;
    if (box.clickedButton() == open)
        return ConflictChoice::OpenStored;
    // Closing the box without a button also ends here, as Cancel.
    return ConflictChoice::Cancel;
}

void TProjectListForm::reload(int keepZakazNo)
{
    DbResult<std::vector<OrderSummary>> listed = m_storage.listOrders();
    // A failed listing leaves an empty grid rather than the previous rows, once tellFailure has
    // had its say.
    m_orders =
        tellFailure(m_prompt, listed) ? std::move(listed.value()) : std::vector<OrderSummary>();
    fillGrid(keepZakazNo);
}

void TProjectListForm::fillGrid(int keepZakazNo)
{
    // Sorting happens on every fill, so setSort needs no reload. Sorting m_orders in place keeps
    // the row indexes aligned with it.
    sortOrders(m_orders, currentSort());
    DBGrid1->setRowCount(int(m_orders.size()));
    for (std::size_t row = 0; row < m_orders.size(); ++row) {
        const OrderSummary &o = m_orders[row];
        const QStringList cells = {o.number, dateText(o.date), o.name, o.material, o.oper};
        for (int column = 0; column < ColumnCount; ++column)
            DBGrid1->setItem(int(row), column, new QTableWidgetItem(cells[column]));
        DBGrid1->setRowHidden(int(row), !matches(o, SearchEdit->text()));
    }
    fitColumns();
    selectOrder(keepZakazNo);
    updateButtons();
}

void TProjectListForm::updateButtons()
{
    // Both OK and Delete depend only on a visible current row.
    const bool any = selectedOrder() >= 0;
    BtnOK->setEnabled(any);
    m_delete->setEnabled(any);
}

void TProjectListForm::deleteSelected()
{
    const int zakazNo = selectedOrder();
    if (zakazNo < 0)
        return;
    const auto doomed =
        std::find_if(m_orders.begin(), m_orders.end(),
                     [zakazNo](const OrderSummary &o) { return o.zakazNo == zakazNo; });
    if (doomed == m_orders.end())
        return;
    if (m_prompt.ask(deleteQuestion(*doomed), dlgmsg::confirmCaption(), Buttons::YesNo) !=
        Answer::Yes)
        return;
    // With no open order, an empty TZakaz stands in, so deleteOrder always gets a reference.
    TZakaz none;
    TZakaz &current = m_current ? *m_current : none;
    DbResult<WriteOutcome> deleted =
        m_storage.deleteOrder(zakazNo, current, OnConflict::Refuse, doomed->revision);
    if (deleted.ok() && deleted->conflict) {
        const SavedStamp &stored = *deleted->conflict;
        switch (m_conflicts->resolveConflict(msg::orderChangedElsewhere(stored.by, stored.at),
                                             msg::orderChangedCaption())) {
        case ConflictChoice::Overwrite:
            // Overwrite retries without the listed revision, which deletes regardless of the newer
            // save.
            deleted = m_storage.deleteOrder(zakazNo, current, OnConflict::Overwrite);
            break;
        case ConflictChoice::OpenStored: // the list shows the stored order as it is now
            reload(zakazNo);
            return;
        case ConflictChoice::Cancel:
            return;
        }
    }
    // A failure from either attempt is reported here and ends the deletion with the list
    // unchanged.
    if (!tellFailure(m_prompt, deleted))
        return;
    // The cursor moves to the next record, as after deleting a record of a table.
    const int row = DBGrid1->currentRow();
    reload(-1);
    // The loop chooses the row that now sits where the deleted one was, or the nearest visible row
    // above it. Example: deleting row 4 of 5 leaves 4 rows, so min(4, 3) = 3 selects the new last
    // row. If every row is hidden, nothing is selected.
    for (int next = std::min(row, int(m_orders.size()) - 1); next >= 0; --next) {
        if (!DBGrid1->isRowHidden(next)) {
            DBGrid1->selectRow(next);
            break;
        }
    }
    updateButtons();
    emit orderDeleted(zakazNo);
}

void TProjectListForm::done(int result)
{
    // done runs for OK, Cancel and closing alike, so options are saved on every close.
    saveOptions(); // the column widths as the user left them
    HelpTopicDialog::done(result);
}

void TProjectListForm::showColumn(int column, bool shown)
{
    DBGrid1->setColumnHidden(column, !shown);
    // Showing or hiding a column changes which column stretches last, so unfixed widths are fitted
    // again.
    fitColumns();
}

void TProjectListForm::restoreOptions()
{
    const QString s = section();
    for (QAction *item : std::as_const(m_sortItems)) {
        if (auto v = m_store.read(s, item->objectName() + QStringLiteral("_Checked")))
            item->setChecked(v->compare(QLatin1String("True"), Qt::CaseInsensitive) == 0);
    }
    const QStringList widths =
        m_store.read(s, widthsKey()).value_or(QString()).split(QLatin1Char(','));
    // Widths apply only if exactly one value is stored per column. Each value is checked
    // separately: one out of 1..2000 (a hidden column's 0, say) is skipped while the others still
    // apply.
    for (int column = 0; column < ColumnCount && widths.size() == ColumnCount; ++column) {
        bool ok = false;
        const int width = widths[column].trimmed().toInt(&ok);
        if (ok && width > 0 && width <= 2000) {
            DBGrid1->setColumnWidth(column, width);
            m_userWidths = true;
        }
    }
    for (int column = 0; column < ColumnCount; ++column) {
        QAction *item = m_columnItems[column];
        if (auto v = m_store.read(s, item->objectName() + QStringLiteral("_Checked"))) {
            const QSignalBlocker quiet(item);
            item->setChecked(v->compare(QLatin1String("True"), Qt::CaseInsensitive) == 0);
        }
        // Called explicitly because the blocked toggle did not show or hide the column.
        showColumn(column, item->isChecked());
    }
}

void TProjectListForm::saveOptions()
{
    const QString s = section();
    for (QAction *item : m_sortItems + m_columnItems)
        m_store.write(s, item->objectName() + QStringLiteral("_Checked"),
                      FormStorage::checkedText(item->isChecked()));
    // Widths are stored only after the user has set or restored them. Fitted widths are not saved
    // and are fitted again next time.
    if (m_userWidths) {     // widths fitted to the contents are fitted again next time
        QStringList widths; // a hidden column keeps 0: its width is not restored
        for (int column = 0; column < ColumnCount; ++column)
            widths.append(QString::number(DBGrid1->columnWidth(column)));
        m_store.write(s, widthsKey(), widths.join(QLatin1Char(',')));
    }
    // The signal fires after every save, including the one on close.
    emit storedOptionsChanged();
}

} // namespace vedolan

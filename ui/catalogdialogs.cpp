/*
 * Dialogs for a catalogue of product categories and the products filed under them. One dialog
 * edits the category tree, one lists and edits a category's products, and two pickers return a
 * chosen category, or a product with a count of sets. Every dialog reads and changes data through
 * CatalogStorage and reports failures through UserPrompt. A view is rebuilt only when the storage
 * call succeeded. Each tree item keeps its category id under Qt::UserRole in column 0, and
 * selection, lookup and moving all read it back from there. One shared name dialog serves both
 * categories and products: the product list retitles it while it is open and sets it back to
 * category texts afterwards.
 */
#include "catalogdialogs.h"

#include "buttoncolumn.h"
#include "materialdialogs.h"

#include "core/zakaz.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vedolan {

namespace {

// The catalogue has no help page of its own yet: its dialogs open the contents.
const QString kHelpTopic = QStringLiteral("index.htm");
const QString kNoData = QStringLiteral("Недостаточно данных");

// Builds the items depth-first. A null parent puts a node at the top level of tree, and any other
// parent puts it under that item. Each item stores its category id for selectedId and find.
void addNodes(QTreeWidgetItem *parent, QTreeWidget *tree, const std::vector<CategoryNode> &nodes)
{
    for (const CategoryNode &n : nodes) {
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, n.category.name);
        item->setData(0, Qt::UserRole, n.category.id);
        addNodes(item, tree, n.children);
    }
}

QTableWidget *productGrid(const QString &title)
{
    // The grid only shows names and is read-only with single-row selection. The products vector
    // kept beside it maps the current row back to a Product.
    auto *grid = new QTableWidget(0, 1);
    grid->setObjectName(QStringLiteral("DBGrid1"));
    grid->setHorizontalHeaderLabels({title});
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->verticalHeader()->hide();
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    return grid;
}

void fillGrid(QTableWidget *grid, const std::vector<Product> &products, int selectId)
{
    grid->setRowCount(int(products.size()));
    for (int i = 0; i < int(products.size()); ++i) {
        grid->setItem(i, 0, new QTableWidgetItem(products[std::size_t(i)].name));
        // Selects the row whose product has selectId, or the first row when selectId is 0. For
        // products with ids [7, 9], selectId 9 selects row 1 and selectId 0 selects row 0. An id
        // not in the list selects no row here.
        if (products[std::size_t(i)].id == selectId || (selectId == 0 && i == 0))
            grid->selectRow(i);
    }
}

// The name dialog as the catalogue uses it.
void nameCategories(TFormMathEdit &names)
{
    names.setTexts(QStringLiteral("Изменение категории изделия"),
                   QStringLiteral("Наименование категории"), limits::kNameLength);
}

// A push button that drops down a menu. Each pair becomes an action whose trigger runs its
// callable with owner as the connection context.
QPushButton *menuButton(QWidget *owner, const char *name, const QString &caption,
                        std::initializer_list<std::pair<QString, std::function<void()>>> items)
{
    QPushButton *button = makeButton(name, caption, QString(), owner);
    auto *menu = new QMenu(button);
    for (const auto &[text, run] : items)
        QObject::connect(menu->addAction(text), &QAction::triggered, owner, run);
    button->setMenu(menu);
    return button;
}

} // namespace

QTreeWidget *CategoryTree::make(QWidget *parent)
{
    auto *tree = new QTreeWidget(parent);
    tree->setObjectName(QStringLiteral("TreeView1"));
    tree->setHeaderHidden(true);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setAllColumnsShowFocus(true);
    // The inactive highlight colours are copied from the active ones, so the selected category
    // stays visible while focus is on a button or a message box.
    QPalette palette = tree->palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    tree->setPalette(palette);
    tree->setMinimumSize(280, 260);
    return tree;
}

bool CategoryTree::fill(QTreeWidget *tree, CatalogStorage &catalog, UserPrompt &prompt)
{
    // The tree is cleared before the read, so a failed read leaves it empty, the failure is told
    // and the caller gets false.
    tree->clear();
    const auto nodes = catalog.tree();
    if (!tellFailure(prompt, nodes))
        return false;
    addNodes(nullptr, tree, *nodes);
    return true;
}

std::optional<int> CategoryTree::selectedId(const QTreeWidget *tree)
{
    const QTreeWidgetItem *item = tree->currentItem();
    // Only an item that is both current and selected counts as a choice; otherwise there is no
    // selected id.
    if (!item || !item->isSelected())
        return std::nullopt;
    return item->data(0, Qt::UserRole).toInt();
}

QTreeWidgetItem *CategoryTree::find(QTreeWidget *tree, int id)
{
    // Walks every item at every depth and returns the first one whose stored id matches, or null
    // when no item matches.
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toInt() == id)
            return *it;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------

TForm_UnListSetup::TForm_UnListSetup(CatalogStorage &catalog, UserPrompt &prompt,
                                     TFormMathEdit &names, QWidget *parent)
    : HelpTopicDialog(kHelpTopic, parent), m_catalog(catalog), m_prompt(prompt), m_names(names),
      DBGrid1(productGrid(QStringLiteral("Наименование изделия")))
{
    setObjectName(QStringLiteral("Form_UnListSetup"));
    setWindowTitle(QStringLiteral("Настройка изделий"));
    DBGrid1->setMinimumSize(320, 240);
    auto *buttons = new ButtonColumn(this);
    // Wraps each lambda in std::function so that all product commands go through one helper with
    // no hint text.
    auto button = [&](const char *name, const QString &caption, std::function<void()> run) {
        buttons->add(name, caption, QString(), std::move(run));
    };
    button("ButtonRename", QStringLiteral("&Переименовать"), [this] {
        const auto p = selected();
        if (!p)
            return;
        const std::optional<QString> name = m_names.edit(p->name);
        if (name && tellFailure(m_prompt, m_catalog.renameProduct(p->id, *name)))
            refresh(p->id);
    });
    button("ButtonEdit", QStringLiteral("&Изменить"), [this] {
        m_prompt.tell(
            QStringLiteral("Для изменения деталей в изделии создайте новый проект, добавьте "
                           "детали из изделия, измените проект и сохраните его как "
                           "изделие.\rИзменение не произведено"),
            QStringLiteral("Изменение изделия"), Icon::Information);
    });
    button("ButtonDelete", QStringLiteral("&Удалить"), [this] {
        const auto p = selected();
        if (p && tellFailure(m_prompt, m_catalog.deleteProduct(p->id)))
            refresh();
    });
    button("ButtonMove", QStringLiteral("Переместить"), [this] {
        const auto p = selected();
        // Without a category chooser set, Move does nothing.
        if (!p || !m_chooseCategory)
            return;
        const std::optional<CategoryChoice> to = m_chooseCategory(p->name);
        if (to && tellFailure(m_prompt, m_catalog.moveProduct(p->id, to->id)))
            refresh();
    });
    // OK ends the dialog with accept and is the default button.
    buttons->close("BtnOK", dlgmsg::okCaption(), QString(), true);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(buttons);
}

void TForm_UnListSetup::showCategory(int category)
{
    // m_category has to be set before refresh, because refresh lists the products of that
    // category.
    m_category = category;
    m_names.setTexts(QStringLiteral("Изменение ниаменования изделия"),
                     QStringLiteral("Наименование изделия"), limits::kNameLength);
    refresh();
    // Runs modally; the name dialog keeps the product texts only until this returns.
    exec();
    // The name dialog serves the catalogue again.
    nameCategories(m_names);
}

void TForm_UnListSetup::refresh(int selectId)
{
    const auto products = m_catalog.products(m_category);
    // A failed read is told and leaves the list empty, so selected() then finds no row.
    tellFailure(m_prompt, products);
    m_products = products ? *products : std::vector<Product>();
    fillGrid(DBGrid1, m_products, selectId);
}

std::optional<Product> TForm_UnListSetup::selected() const
{
    // Rows match m_products one to one, so a row of -1 or past the end gives no product.
    const int row = DBGrid1->currentRow();
    if (row < 0 || row >= int(m_products.size()))
        return std::nullopt;
    return m_products[std::size_t(row)];
}

// ---------------------------------------------------------------------------------------------

TForm_UnSetup::TForm_UnSetup(CatalogStorage &catalog, UserPrompt &prompt, TFormMathEdit &names,
                             TForm_UnListSetup &products, ProgressSink *progress, QWidget *parent)
    : HelpTopicDialog(kHelpTopic, parent), m_catalog(catalog), m_prompt(prompt), m_names(names),
      m_products(products), m_progress(progress), TreeView1(CategoryTree::make(this))
{
    setObjectName(QStringLiteral("Form_UnSetup"));
    setWindowTitle(QStringLiteral("Каталог изделий"));
    auto *buttons = new ButtonColumn(this);
    buttons->addWidget(
        menuButton(this, "ButtonAdd", QStringLiteral("&Добавить"),
                   {{QStringLiteral("Добавить группу"), [this] { addCategory(false); }},
                    {QStringLiteral("Добавить подгруппу"), [this] { addCategory(true); }}}));
    auto button = [&](const char *name, const QString &caption, void (TForm_UnSetup::*run)()) {
        buttons->add(name, caption, QString(), run);
    };
    button("ButtonRename", QStringLiteral("Переименовать"), &TForm_UnSetup::renameCategory);
    button("ButtonDelete", QStringLiteral("&Удалить"), &TForm_UnSetup::deleteCategory);
    buttons->addWidget(
        menuButton(this, "ButtonMove", QStringLiteral("&Переместить"),
                   {{QStringLiteral("Переместить в группу"), [this] { startMove(); }},
                    {QStringLiteral("Переместить на верхний уровень"), [this] { moveToTop(); }}}));
    button("ButtonProducts", QStringLiteral("&Изделия"), &TForm_UnSetup::showProducts);
    buttons->close("BtnOK", dlgmsg::okCaption(), QString(), true);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(TreeView1, 1);
    layout->addLayout(buttons);

    // While a move waits for its target, a double click must not open the product list; the click
    // that ends the move arrives through itemClicked.
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (!m_moving)
            showProducts();
    });
    connect(TreeView1, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) { finishMove(item); });
}

void TForm_UnSetup::showEvent(QShowEvent *event)
{
    // Each showing sets the name dialog back to category texts and reloads the tree from storage,
    // because hiding empties it.
    nameCategories(m_names);
    rebuild();
    HelpTopicDialog::showEvent(event);
}

void TForm_UnSetup::hideEvent(QHideEvent *event)
{
    // Hiding drops a pending move and its cursor, so the next showing never treats a click as a
    // move target.
    m_moving.reset();
    TreeView1->unsetCursor();
    TreeView1->clear();
    HelpTopicDialog::hideEvent(event);
}

void TForm_UnSetup::rebuild(std::optional<int> select)
{
    // With no id given, the selection from before the rebuild is used. After refilling, the item
    // with that id is made current again. An id that is gone, as after a delete, leaves no item
    // current.
    if (!select)
        select = CategoryTree::selectedId(TreeView1);
    CategoryTree::fill(TreeView1, m_catalog, m_prompt);
    if (QTreeWidgetItem *item = select ? CategoryTree::find(TreeView1, *select) : nullptr) {
        TreeView1->setCurrentItem(item);
        TreeView1->scrollToItem(item);
    }
}

void TForm_UnSetup::addCategory(bool sub)
{
    const std::optional<int> parent = CategoryTree::selectedId(TreeView1);
    // A subgroup needs a selected parent. A top-level group ignores any selection and is added
    // with no parent.
    if (sub && !parent)
        return;
    const std::optional<QString> name = m_names.edit(QString());
    if (!name)
        return;
    const DbResult<int> id = m_catalog.addCategory(*name, sub ? parent : std::nullopt);
    // On success the new category becomes the current item and is scrolled into view.
    if (tellFailure(m_prompt, id))
        rebuild(*id);
}

void TForm_UnSetup::renameCategory()
{
    // item is only used after selectedId has returned a value, which requires a current item, so
    // it is non-null there.
    QTreeWidgetItem *item = TreeView1->currentItem();
    const std::optional<int> id = CategoryTree::selectedId(TreeView1);
    if (!id)
        return;
    const std::optional<QString> name = m_names.edit(item->text(0));
    if (name && tellFailure(m_prompt, m_catalog.renameCategory(*id, *name)))
        rebuild(*id);
}

void TForm_UnSetup::deleteCategory()
{
    const std::optional<int> id = CategoryTree::selectedId(TreeView1);
    if (id && tellFailure(m_prompt, m_catalog.deleteCategory(*id, m_progress)))
        rebuild();
}

void TForm_UnSetup::startMove()
{
    const std::optional<int> id = CategoryTree::selectedId(TreeView1);
    if (!id)
        return;
    // Only the confirmation is asked here; the target is chosen by a later click in the tree,
    // which reaches finishMove.
    if (QMessageBox::information(this, QString(),
                                 QStringLiteral("Укажите группу, в которое перемещается текущая."),
                                 QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    // m_moving holds the id of the category being moved until the next click on an item or a hide.
    m_moving = id;
    TreeView1->setCursor(Qt::DragMoveCursor);
}

void TForm_UnSetup::finishMove(QTreeWidgetItem *clicked)
{
    if (!m_moving || !clicked)
        return;
    const int moving = *m_moving;
    // The move state is cleared first, so any click ends the move. Clicking the moving category
    // itself ends it without a storage call.
    m_moving.reset();
    TreeView1->unsetCursor();
    const int target = clicked->data(0, Qt::UserRole).toInt();
    if (target != moving && tellOutcome(m_prompt, m_catalog.moveCategory(moving, target)))
        rebuild(moving);
}

void TForm_UnSetup::moveToTop()
{
    const std::optional<int> id = CategoryTree::selectedId(TreeView1);
    // A null parent moves the selected category to the top level.
    if (id && tellOutcome(m_prompt, m_catalog.moveCategory(*id, std::nullopt)))
        rebuild(*id);
}

void TForm_UnSetup::showProducts()
{
    // Product setup opens only for a selected category.
    if (const std::optional<int> id = CategoryTree::selectedId(TreeView1))
        m_products.showCategory(*id);
}

// ---------------------------------------------------------------------------------------------

TForm_UnKatSelect::TForm_UnKatSelect(CatalogStorage &catalog, UserPrompt &prompt, QWidget *parent)
    : HelpTopicDialog(kHelpTopic, parent), m_catalog(catalog), m_prompt(prompt),
      LabelName(new QLabel), TreeView1(CategoryTree::make(this))
{
    setObjectName(QStringLiteral("Form_UnKatSelect"));
    setWindowTitle(QStringLiteral("Сохранение изделия"));
    QFont bold = LabelName->font();
    bold.setBold(true);
    LabelName->setFont(bold);
    auto *name = new QHBoxLayout;
    name->addWidget(new QLabel(QStringLiteral("Сохраняется изделие: ")));
    name->addWidget(LabelName, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(name);
    layout->addWidget(buddyLabel(QStringLiteral("Укажите категорию для сохранения:"), TreeView1));
    layout->addWidget(TreeView1, 1);
    layout->addLayout(makeButtonRow({"BtnOK", QString(), "BtnCancel", QString(), "BtnHelp"}));
}

std::optional<CategoryChoice> TForm_UnKatSelect::choose(const QString &productName)
{
    LabelName->setText(productName);
    // The result is reset on every call and set only by tryAccept just before accept, so any other
    // way of closing returns no choice.
    m_result.reset();
    CategoryTree::fill(TreeView1, m_catalog, m_prompt);
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return m_result;
}

void TForm_UnKatSelect::tryAccept()
{
    const std::optional<int> id = CategoryTree::selectedId(TreeView1);
    if (!id) {
        m_prompt.tell(QStringLiteral("Укажите категорию для сохранения"), kNoData, Icon::Warning);
        return;
    }
    // currentItem is non-null here, because selectedId found a selected current item.
    m_result = CategoryChoice{*id, TreeView1->currentItem()->text(0)};
    accept();
}

void TForm_UnKatSelect::hideEvent(QHideEvent *event)
{
    // The tree is emptied on hide; choose refills it on the next call.
    TreeView1->clear();
    HelpTopicDialog::hideEvent(event);
}

// ---------------------------------------------------------------------------------------------

TForm_UnListSelect::TForm_UnListSelect(CatalogStorage &catalog, UserPrompt &prompt, QWidget *parent)
    : HelpTopicDialog(kHelpTopic, parent), m_catalog(catalog), m_prompt(prompt),
      TreeView1(CategoryTree::make(this)), DBGrid1(productGrid(QStringLiteral("Изделие"))),
      EditCount(new QLineEdit)
{
    setObjectName(QStringLiteral("Form_UnListSelect"));
    setWindowTitle(QStringLiteral("Добавить изделие в заказ"));
    QFont bold = DBGrid1->horizontalHeader()->font();
    bold.setBold(true);
    DBGrid1->horizontalHeader()->setFont(bold);
    DBGrid1->setMinimumSize(260, 260);
    EditCount->setObjectName(QStringLiteral("EditCount"));
    // Limits the count of sets to five characters before checkSets validates it.
    EditCount->setMaxLength(5);
    EditCount->setMaximumWidth(80);

    auto *left = new QVBoxLayout;
    left->addWidget(
        buddyLabel(QStringLiteral("Укажите категорию изделия для добавления:"), TreeView1));
    left->addWidget(TreeView1, 1);
    auto *right = new QVBoxLayout;
    right->addWidget(buddyLabel(QStringLiteral("Укажите изделие для добавления:"), DBGrid1));
    right->addWidget(DBGrid1, 1);
    auto *lists = new QHBoxLayout;
    lists->addLayout(left, 1);
    lists->addLayout(right, 1);
    auto *count = new QHBoxLayout;
    count->addWidget(
        buddyLabel(QStringLiteral("Укажите количество комплектов для добавления:"), EditCount));
    count->addWidget(EditCount);
    count->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addLayout(count);
    layout->addLayout(makeButtonRow({"BtnOK", QString(), "BtnCancel", QString(), "BtnHelp"}));
    // The product grid follows the current category of the tree.
    connect(TreeView1, &QTreeWidget::currentItemChanged, this, &TForm_UnListSelect::showProducts);
}

std::optional<ProductChoice> TForm_UnListSelect::choose()
{
    m_result.reset();
    CategoryTree::fill(TreeView1, m_catalog, m_prompt);
    // Called directly, because filling the tree need not change the current item. With no selected
    // category the grid is emptied.
    showProducts();
    EditCount->setText(QStringLiteral("1"));
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return m_result;
}

void TForm_UnListSelect::showProducts()
{
    m_products.clear();
    // The list is cleared first, so with no category or a failed read the grid shows no rows.
    // Passing 0 selects the first product.
    if (const std::optional<int> id = CategoryTree::selectedId(TreeView1)) {
        const auto products = m_catalog.products(*id);
        if (tellFailure(m_prompt, products))
            m_products = *products;
    }
    fillGrid(DBGrid1, m_products, 0);
}

void TForm_UnListSelect::tryAccept()
{
    // The checks run in order (category, then product row, then count), and the first one that
    // fails is told and keeps the dialog open.
    if (!CategoryTree::selectedId(TreeView1)) {
        m_prompt.tell(QStringLiteral("Укажите категорию изделия для добавления"), kNoData,
                      Icon::Warning);
        return;
    }
    const int row = DBGrid1->currentRow();
    if (row < 0 || row >= int(m_products.size())) {
        m_prompt.tell(QStringLiteral("Укажите изделия для добавления"), kNoData, Icon::Warning);
        return;
    }
    const SetsCheck sets = checkSets(EditCount->text());
    if (!sets.ok()) {
        // An invalid count is reported against EditCount, and the dialog stays open for another
        // try.
        rejectField(m_prompt, EditCount, sets.message, sets.caption);
        return;
    }
    const Product &p = m_products[std::size_t(row)];
    m_result = ProductChoice{p.id, p.name, sets.sets};
    accept();
}

void TForm_UnListSelect::hideEvent(QHideEvent *event)
{
    // Emptied on hide, like the save picker; choose refills it.
    TreeView1->clear();
    HelpTopicDialog::hideEvent(event);
}

} // namespace vedolan

#pragma once

#include "dialogsupport.h"

#include "core/catalogstorage.h"
#include "core/prompt.h"

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace vedolan {

class ProgressSink;
class TFormMathEdit;

// The category tree of the catalogue dialogs: read-only, whole rows highlighted, the selection
// kept visible without the focus; each node carries its category's id.
class CategoryTree
{
public:
    static QTreeWidget *make(QWidget *parent);
    // Rebuilds the tree from the catalogue; false when it could not be read (told through the
    // prompt).
    static bool fill(QTreeWidget *tree, CatalogStorage &catalog, UserPrompt &prompt);
    static std::optional<int> selectedId(const QTreeWidget *tree);
    static QTreeWidgetItem *find(QTreeWidget *tree, int id);
};

// The products of one category ("Настройка изделий"). The catalogue dialogs tell through their
// prompt what the storage returns.
class TForm_UnListSetup : public HelpTopicDialog
{
    Q_OBJECT
public:
    TForm_UnListSetup(CatalogStorage &catalog, UserPrompt &prompt, TFormMathEdit &names,
                      QWidget *parent = nullptr);
    void setMover(std::function<std::optional<CategoryChoice>(const QString &)> choose)
    {
        m_chooseCategory = std::move(choose);
    }
    void showCategory(int category);

private:
    void refresh(int selectId = 0);
    std::optional<Product> selected() const;

    CatalogStorage &m_catalog;
    UserPrompt &m_prompt;
    TFormMathEdit &m_names;
    std::function<std::optional<CategoryChoice>(const QString &)> m_chooseCategory;
    QTableWidget *DBGrid1;
    std::vector<Product> m_products;
    int m_category = 0;
};

// The catalogue ("Каталог изделий"): groups and sub-groups, renaming, deleting, moving, and the
// products of a group.
class TForm_UnSetup : public HelpTopicDialog
{
    Q_OBJECT
public:
    TForm_UnSetup(CatalogStorage &catalog, UserPrompt &prompt, TFormMathEdit &names,
                  TForm_UnListSetup &products, ProgressSink *progress, QWidget *parent = nullptr);
    QTreeWidget *tree() const { return TreeView1; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void rebuild(std::optional<int> select = std::nullopt);
    void addCategory(bool sub);
    void renameCategory();
    void deleteCategory();
    void startMove();
    void finishMove(QTreeWidgetItem *clicked);
    void moveToTop();
    void showProducts();

    CatalogStorage &m_catalog;
    UserPrompt &m_prompt;
    TFormMathEdit &m_names;
    TForm_UnListSetup &m_products;
    ProgressSink *m_progress;
    QTreeWidget *TreeView1;
    std::optional<int> m_moving;
};

// The choice of a category for a product being saved ("Сохранение изделия").
class TForm_UnKatSelect : public HelpTopicDialog
{
    Q_OBJECT
public:
    TForm_UnKatSelect(CatalogStorage &catalog, UserPrompt &prompt, QWidget *parent = nullptr);
    std::optional<CategoryChoice> choose(const QString &productName);
    QTreeWidget *tree() const { return TreeView1; }

public slots:
    void tryAccept() override;

protected:
    void hideEvent(QHideEvent *event) override;

private:
    CatalogStorage &m_catalog;
    UserPrompt &m_prompt;
    QLabel *LabelName;
    QTreeWidget *TreeView1;
    std::optional<CategoryChoice> m_result;
};

// A product chosen to be added to the order with its number of sets.
struct ProductChoice
{
    int id = 0;
    QString name;
    int sets = 1;
};

// The choice of a product and the number of its sets to add to the order.
class TForm_UnListSelect : public HelpTopicDialog
{
    Q_OBJECT
public:
    TForm_UnListSelect(CatalogStorage &catalog, UserPrompt &prompt, QWidget *parent = nullptr);
    std::optional<ProductChoice> choose();
    QTreeWidget *tree() const { return TreeView1; }

public slots:
    void tryAccept() override;

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void showProducts();

    CatalogStorage &m_catalog;
    UserPrompt &m_prompt;
    QTreeWidget *TreeView1;
    QTableWidget *DBGrid1;
    QLineEdit *EditCount;
    std::vector<Product> m_products;
    std::optional<ProductChoice> m_result;
};

} // namespace vedolan

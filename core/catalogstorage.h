#pragma once

#include "referencestorage.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vedolan {

class ProgressSink;

// A product category: a node of the category tree.
struct Category
{
    int id = 0;
    QString name;
    int level = 0;             // depth in the tree, 0 at the top
    std::optional<int> parent; // none at the top
};

// A category with its sub-categories, in name order.
struct CategoryNode
{
    Category category;
    std::vector<CategoryNode> children;
};

// A product of the catalogue: a stored detail list of one category.
struct Product
{
    int id = 0;
    int category = 0;
    QString name;
};

// Builds the category tree: the rows by level, each placed under the node of its parent when the
// tree has it, else at the top; the nodes of each level in name order.
std::vector<CategoryNode> buildCategoryTree(std::vector<Category> rows);
// The node of a category in the tree; nullptr when it is not there.
const CategoryNode *findCategory(const std::vector<CategoryNode> &tree, int id);
// The category of a path of names ("Кухни/Нижние"), compared without letter case.
const CategoryNode *findCategoryPath(const std::vector<CategoryNode> &tree, const QString &path);

// The number of sets typed in the product selection dialog; the message and caption when it is
// no positive whole number.
struct SetsCheck
{
    int sets = 0;
    QString message;
    QString caption;
    bool ok() const { return message.isEmpty(); }
};
SetsCheck checkSets(const QString &text);

// The product catalogue: the category tree and the products of each category. Questions go to
// the asker, refusals come back with their messages; deleting a category with its products and
// moving a category with its descendants each run in one transaction.
class CatalogStorage : public ReferenceStorage
{
public:
    using ReferenceStorage::ReferenceStorage;

    DbResult<std::vector<CategoryNode>> tree();
    // A new category under the parent (at the top without one); its id.
    DbResult<int> addCategory(const QString &name, std::optional<int> parent);
    DbResult<> renameCategory(int id, const QString &name);
    // Asks, refuses a category with sub-categories, then removes the category with its products
    // and their details.
    DbResult<> deleteCategory(int id, ProgressSink *progress = nullptr);
    // Moves the category under another (to the top without one) and rewrites the levels of its
    // descendants; a move into its own subtree is refused, a move onto itself does nothing. The
    // refusal, a failure and the success come back as messages.
    Reported<> moveCategory(int id, std::optional<int> newParent);

    // The products of a category in name order.
    DbResult<std::vector<Product>> products(int category);
    // Renames a product; refused when another product of its category has that name in any
    // letter case.
    DbResult<> renameProduct(int id, const QString &name);
    // Asks, then removes the product with its details.
    DbResult<> deleteProduct(int id);
    DbResult<> moveProduct(int id, int category);

    static QString categoryDeleteCaption() { return QStringLiteral("Удаление категории изделий"); }
};

} // namespace vedolan

/*
 * Stores the product catalogue: a tree of categories in un_kat, and products in un_list with their
 * details in un_dtls. tree() reads every category row, and buildCategoryTree nests the rows and
 * sorts them by name. The other methods look up, add, rename, move and delete categories and
 * products. Each public method works on an open database and runs its writes inside inWrite.
 * Deletions ask the prompt before writing, and moveCategory reports its outcome as notices.
 * findCategoryPath and checkSets serve the paths and counts of sets typed on the command line.
 */
#include "catalogstorage.h"

#include "database.h"
#include "messages.h"
#include "prompt.h"
#include "sqlsupport.h"
#include "zakaz.h"

#include <QRegularExpression>
#include <QSqlQuery>

#include <algorithm>

namespace vedolan {

namespace {

bool nameBefore(const QString &a, const QString &b)
{
    // Names compare ignoring case first; names equal that way fall back to a case-sensitive
    // comparison, so the order is total. For example, "apple" comes before "Banana", and "Apple"
    // before "apple".
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

void sortTree(std::vector<CategoryNode> &nodes)
{
    // stable_sort keeps the incoming order of names that compare equal, and each level of children
    // is sorted the same way.
    std::stable_sort(nodes.begin(), nodes.end(), [](const CategoryNode &a, const CategoryNode &b) {
        return nameBefore(a.category.name, b.category.name);
    });
    for (CategoryNode &n : nodes)
        sortTree(n.children);
}

CategoryNode *findNode(std::vector<CategoryNode> &nodes, int id)
{
    // Depth-first, a node is checked before its descendants; the first node with the id is
    // returned, or nullptr when none has it.
    for (CategoryNode &n : nodes) {
        if (n.category.id == id)
            return &n;
        if (CategoryNode *found = findNode(n.children, id))
            return found;
    }
    return nullptr;
}

// Every category of the subtree with its depth below the root (0 for the root itself).
void collect(const CategoryNode &node, int depth, std::vector<std::pair<int, int>> &out)
{
    // For a root with one child that has one child, out gets (root, 0), (child, 1), (grandchild,
    // 2).
    out.emplace_back(node.category.id, depth);
    for (const CategoryNode &c : node.children)
        collect(c, depth + 1, out);
}

QString quotedName(const QString &name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

DbError notFound(const QString &what)
{
    return {DbFault::NotFound, {}, what, {}};
}

} // namespace

std::vector<CategoryNode> buildCategoryTree(std::vector<Category> rows)
{
    // By level, then parent: a parent is always placed before its children.
    std::stable_sort(rows.begin(), rows.end(), [](const Category &a, const Category &b) {
        if (a.level != b.level)
            return a.level < b.level;
        // Top-level rows have no parent and sort as -1; the parent-first rule rests on each stored
        // level being greater than its parent's.
        return a.parent.value_or(-1) < b.parent.value_or(-1);
    });
    std::vector<CategoryNode> tree;
    for (const Category &row : rows) {
        // A row whose parent is not among the nodes built so far is placed at the top level.
        CategoryNode *parent = row.parent ? findNode(tree, *row.parent) : nullptr;
        (parent ? parent->children : tree).push_back({row, {}});
    }
    sortTree(tree);
    return tree;
}

const CategoryNode *findCategory(const std::vector<CategoryNode> &tree, int id)
{
    // The const_cast only lets both lookups share one search; findNode changes no node.
    return findNode(const_cast<std::vector<CategoryNode> &>(tree), id);
}

const CategoryNode *findCategoryPath(const std::vector<CategoryNode> &tree, const QString &path)
{
    const std::vector<CategoryNode> *level = &tree;
    const CategoryNode *found = nullptr;
    // Empty parts are skipped, so "A//B/" is read as A then B; an empty path matches nothing and
    // gives nullptr.
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const auto it = std::find_if(level->begin(), level->end(), [&](const CategoryNode &n) {
            return n.category.name.trimmed().compare(part.trimmed(), Qt::CaseInsensitive) == 0;
        });
        if (it == level->end())
            return nullptr;
        found = &*it;
        level = &it->children;
    }
    return found;
}

SetsCheck checkSets(const QString &text)
{
    // Only digits may appear, so a sign, a space or any other character fails here with a number
    // error.
    static const QRegularExpression digits(QStringLiteral("^[0-9]*$"));
    const QString caption = msg::numberCaption();
    if (!digits.match(text).hasMatch())
        return {0, msg::badNumber(text), caption};
    // An empty number is no number of sets, like 0; a number past the counts is refused too.
    const int sets = text.size() <= 5 ? text.toInt() : 0;
    if (sets <= 0 || sets > limits::kMaxSmallInt)
        return {0,
                QStringLiteral("Недопустимое количество комплектов \"") + text + QLatin1Char('"'),
                caption};
    return {sets, {}, {}};
}

DbResult<std::vector<CategoryNode>> CatalogStorage::tree()
{
    if (const DbResult<> open = checkOpen(); !open)
        return open.error();
    QSqlQuery q = sql::query(m_db);
    if (!sql::run(
            q, QStringLiteral("SELECT unkat_id, kat_name, unkat_level, unkat_parent FROM un_kat")))
        return fail(q);
    std::vector<Category> rows;
    while (q.next()) {
        // A NULL unkat_parent leaves parent empty, which marks a top-level category.
        Category c{q.value(0).toInt(), q.value(1).toString(), q.value(2).toInt(), std::nullopt};
        if (!q.value(3).isNull())
            c.parent = q.value(3).toInt();
        rows.push_back(c);
    }
    if (!sql::stepped(q))
        return fail(q);
    return buildCategoryTree(std::move(rows));
}

DbResult<int> CatalogStorage::addCategory(const QString &name, std::optional<int> parent)
{
    if (const DbResult<> open = checkOpen(); !open)
        return open.error();
    // id is written inside the write and is returned only when the write succeeded.
    int id = 0;
    const DbResult<> done = inWrite([&]() -> DbResult<> {
        QSqlQuery q = sql::query(m_db);
        // A top-level category gets level 0, and a child gets its parent's level plus 1.
        int level = 0;
        if (parent) {
            if (!sql::run(q, QStringLiteral("SELECT unkat_level FROM un_kat WHERE unkat_id = ?"),
                          {*parent}))
                return failure(q);
            // An absent parent gives NotFound when sql::stepped accepts the query, otherwise the
            // query's failure.
            if (!q.next())
                return sql::stepped(q) ? notFound(QStringLiteral("Категория изделий не найдена."))
                                       : failure(q);
            level = q.value(0).toInt() + 1;
            // The select is finished before the same query object runs the insert.
            q.finish();
        }
        // The name is trimmed and cut to kNameLength; no parent is stored as an Int-typed null.
        const std::optional<int> key = sql::insertKey(
            q,
            QStringLiteral("INSERT INTO un_kat (kat_name, unkat_level, unkat_parent) VALUES (?, "
                           "?, ?) RETURNING unkat_id"),
            {name.trimmed().left(limits::kNameLength), level,
             parent ? QVariant(*parent) : QVariant(QMetaType(QMetaType::Int))});
        if (!key)
            return failure(q);
        id = *key;
        return {};
    });
    if (!done)
        return done.error();
    return id;
}

DbResult<> CatalogStorage::renameCategory(int id, const QString &name)
{
    if (const DbResult<> open = checkOpen(); !open)
        return open.error();
    return inWrite([&]() -> DbResult<> {
        QSqlQuery q = sql::query(m_db);
        // The new name is trimmed and cut the same way as when a category is added.
        if (!sql::run(q, QStringLiteral("UPDATE un_kat SET kat_name = ? WHERE unkat_id = ?"),
                      {name.trimmed().left(limits::kNameLength), id}))
            return failure(q);
        return {};
    });
}

DbResult<> CatalogStorage::deleteCategory(int id, ProgressSink *progress)
{
    // The tree is read first to find the category, its name and its children before anything is
    // asked.
    const auto categories = tree();
    if (!categories)
        return categories.error();
    const CategoryNode *node = findCategory(*categories, id);
    if (!node)
        return fail(notFound(QStringLiteral("Категория изделий не найдена.")));
    const QString name = node->category.name;
    // The question comes before the children check, so a category with subcategories is refused
    // only after a Yes.
    if (m_asker.ask(QStringLiteral("Удалить категорию изделий ") + quotedName(name) +
                        QStringLiteral(" и все изделия этой категории?"),
                    categoryDeleteCaption(), Buttons::YesNo) != Answer::Yes)
        return DbResult<>::declined();
    if (!node->children.empty())
        return DbResult<>::refused(
            refusal(QStringLiteral("Категория изделий ") + quotedName(name) +
                        QStringLiteral(" содержит подруппы изделий, удалите сначала все "
                                       "вложенные категории."),
                    categoryDeleteCaption(), Icon::Warning));
    // The products are listed before the write so that each one's details can be deleted with a
    // progress step.
    const auto listed = products(id);
    if (!listed)
        return listed.error();

    return inWrite(
        [&]() -> DbResult<> {
            QSqlQuery q = sql::query(m_db);
            for (const Product &p : *listed) {
                // Each product's details are deleted before the product row itself.
                if (!sql::run(q, QStringLiteral("DELETE FROM un_dtls WHERE unlist = ?"), {p.id}))
                    return failure(q);
                if (DbResult<> done =
                        runStep(q, QStringLiteral("DELETE FROM un_list WHERE unlist_id = ?"),
                                {p.id}, progress);
                    !done)
                    return done;
            }
            // Products stored under the category meanwhile by another copy go with it too.
            if (!sql::run(q,
                          QStringLiteral("DELETE FROM un_dtls WHERE unlist IN (SELECT unlist_id "
                                         "FROM un_list WHERE unkat = ?)"),
                          {id}) ||
                !sql::run(q, QStringLiteral("DELETE FROM un_list WHERE unkat = ?"), {id}))
                return failure(q);
            // The category row goes last, after every product that referred to it.
            return runStep(q, QStringLiteral("DELETE FROM un_kat WHERE unkat_id = ?"), {id},
                           progress);
        },
        progress, QStringLiteral("Идет обновление списка изделий..."), int(listed->size()) + 2);
}

Reported<> CatalogStorage::moveCategory(int id, std::optional<int> newParent)
{
    // Moving a category under itself is declined, with no notices.
    if (newParent && *newParent == id)
        return {DbResult<>::declined(), {}};
    const auto categories = tree();
    if (!categories)
        return withItsNotice(DbResult<>(categories.error()));
    const CategoryNode *node = findCategory(*categories, id);
    if (!node || (newParent && !findCategory(*categories, *newParent)))
        return withItsNotice(
            DbResult<>(fail(notFound(QStringLiteral("Категория изделий не найдена.")))));
    // Moving a category under one of its own descendants is declined with a warning notice.
    if (newParent && findCategory(node->children, *newParent))
        return {DbResult<>::declined(),
                {Notice{QStringLiteral("Нельзя переместить группу в во вложенную групу."),
                        msg::errorCaption(), Icon::Warning}}};
    // A new parent at level 1 gives base 2, so the moved category gets level 2 and its
    // grandchildren level 4.
    const int base = newParent ? findCategory(*categories, *newParent)->category.level + 1 : 0;
    std::vector<std::pair<int, int>> moved;
    collect(*node, 0, moved);

    const DbResult<> done = inWrite([&]() -> DbResult<> {
        QSqlQuery q = sql::query(m_db);
        // Only the moved category's parent changes; its descendants keep their parents and need
        // only new levels.
        if (!sql::run(q, QStringLiteral("UPDATE un_kat SET unkat_parent = ? WHERE unkat_id = ?"),
                      {newParent ? QVariant(*newParent) : QVariant(QMetaType(QMetaType::Int)), id}))
            return failure(q);
        // Each descendant one level below its parent, counted from the new place.
        for (const auto &[category, depth] : moved) {
            if (!sql::run(q, QStringLiteral("UPDATE un_kat SET unkat_level = ? WHERE unkat_id = ?"),
                          {base + depth, category}))
                return failure(q);
        }
        return {};
    });
    if (!done)
        return withItsNotice(done);
    return {done,
            {Notice{QStringLiteral("Категория была успешно перемещена."),
                    QStringLiteral("Выполнено"), Icon::Information}}};
}

DbResult<std::vector<Product>> CatalogStorage::products(int category)
{
    if (const DbResult<> open = checkOpen(); !open)
        return open.error();
    QSqlQuery q = sql::query(m_db);
    if (!sql::run(
            q, QStringLiteral("SELECT unlist_id, unkat, unlist_name FROM un_list WHERE unkat = ?"),
            {category}))
        return fail(q);
    std::vector<Product> result;
    while (q.next())
        result.push_back({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString()});
    if (!sql::stepped(q))
        return fail(q);
    // Products are returned sorted by nameBefore, not in the order the rows came back.
    std::stable_sort(result.begin(), result.end(),
                     [](const Product &a, const Product &b) { return nameBefore(a.name, b.name); });
    return result;
}

DbResult<> CatalogStorage::renameProduct(int id, const QString &typed)
{
    if (const DbResult<> open = checkOpen(); !open)
        return open.error();
    // The name is trimmed and cut before the comparison, so the check uses what would be stored.
    const QString name = typed.trimmed().left(limits::kNameLength);
    bool taken = false;
    const DbResult<> done = inWrite([&]() -> DbResult<> {
        QSqlQuery q = sql::query(m_db);
        // The products sharing the renamed one's category are read; any other product with the
        // same trimmed name, ignoring case, is a clash.
        if (!sql::run(q,
                      QStringLiteral("SELECT unlist_id, unlist_name FROM un_list WHERE unkat = "
                                     "(SELECT unkat FROM un_list WHERE unlist_id = ?)"),
                      {id}))
            return failure(q);
        while (!taken && q.next())
            taken = q.value(0).toInt() != id &&
                    q.value(1).toString().trimmed().compare(name, Qt::CaseInsensitive) == 0;
        if (!sql::stepped(q))
            return failure(q);
        // A clash leaves the write declined, and after it the clash is returned as a refusal with
        // its message.
        if (taken)
            return DbResult<>::declined();
        if (!sql::run(q, QStringLiteral("UPDATE un_list SET unlist_name = ? WHERE unlist_id = ?"),
                      {name, id}))
            return failure(q);
        return {};
    });
    if (taken)
        return DbResult<>::refused(refusal(QStringLiteral("Изделие ") + quotedName(name) +
                                               QStringLiteral(" уже введено.\rИзменение не "
                                                              "произведено"),
                                           QStringLiteral("Изделие существует")));
    return done;
}

DbResult<> CatalogStorage::deleteProduct(int id)
{
    if (const DbResult<> open = checkOpen(); !open)
        return open.error();
    QSqlQuery q = sql::query(m_db);
    if (!sql::run(q, QStringLiteral("SELECT unlist_name FROM un_list WHERE unlist_id = ?"), {id}))
        return fail(q);
    // A missing product gives NotFound before any question is asked.
    if (!q.next())
        return sql::stepped(q) ? fail(notFound(QStringLiteral("Изделие не найдено в каталоге.")))
                               : fail(q);
    const QString name = q.value(0).toString();
    // The select is finished so that the same query object can run the deletes inside the write.
    q.finish();
    if (m_asker.ask(QStringLiteral("Удалить изделие ") + quotedName(name) + QLatin1Char('?'),
                    QStringLiteral("Удаление изделия"), Buttons::YesNo) != Answer::Yes)
        return DbResult<>::declined();
    return inWrite([&]() -> DbResult<> {
        // Details are deleted before the product row, and the first failing statement stops the
        // write.
        if (!sql::run(q, QStringLiteral("DELETE FROM un_dtls WHERE unlist = ?"), {id}) ||
            !sql::run(q, QStringLiteral("DELETE FROM un_list WHERE unlist_id = ?"), {id}))
            return failure(q);
        return {};
    });
}

DbResult<> CatalogStorage::moveProduct(int id, int category)
{
    if (const DbResult<> open = checkOpen(); !open)
        return open.error();
    return inWrite([&]() -> DbResult<> {
        QSqlQuery q = sql::query(m_db);
        // The product keeps its id and details; only the category it belongs to changes.
        if (!sql::run(q, QStringLiteral("UPDATE un_list SET unkat = ? WHERE unlist_id = ?"),
                      {category, id}))
            return failure(q);
        return {};
    });
}

} // namespace vedolan

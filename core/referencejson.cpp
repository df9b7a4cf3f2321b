/*
 * Converts reference data to and from JSON. It writes materials as objects keyed by their ML_
 * columns, reads a defaults object into the text fields the dialog checks, and writes the category
 * tree with each category's products. catalogJson reads the tree, then categoriesJson walks it
 * depth first, querying each category's products and collecting the first failure and every
 * message as it goes.
 */
#include "referencejson.h"

#include "messages.h"

#include <optional>
#include <utility>

namespace vedolan {

namespace {

QJsonObject materialJson(const MaterialRecord &m)
{
    // The ML_ keys here use the same spellings that readMaterialDefaults matches, except ML_Edge,
    // which it does not list.
    return {{QStringLiteral("ID"), m.id},
            {QStringLiteral("name"), m.name},
            {QStringLiteral("ML_Overwrite"), m.Overwrite},
            {QStringLiteral("ML_Height"), m.Height},
            {QStringLiteral("ML_Width"), m.Width},
            {QStringLiteral("ML_Textute"), m.Textute},
            {QStringLiteral("ML_Border"), m.Border},
            {QStringLiteral("ML_Line"), m.Line},
            {QStringLiteral("ML_Dopusk"), m.Dopusk},
            {QStringLiteral("ML_OthHeight"), m.OthHeight},
            {QStringLiteral("ML_OthWidth"), m.OthWidth},
            {QStringLiteral("ML_OthTexture"), m.OthTexture},
            {QStringLiteral("ML_OthSq"), m.OthSq},
            {QStringLiteral("ML_MaxRez"), m.MaxRez},
            {QStringLiteral("ML_Border1"), m.Border1},
            {QStringLiteral("ML_Border2"), m.Border2},
            {QStringLiteral("ML_Edge"), m.Edge}};
}

// The nodes as JSON; a failed read of products leaves that list empty, its message added to the
// others and the first failure kept.
QJsonArray categoriesJson(CatalogStorage &catalog, const std::vector<CategoryNode> &nodes,
                          std::optional<DbError> &failure, Notices &notices)
{
    QJsonArray list;
    for (const CategoryNode &n : nodes) {
        const auto products = catalog.products(n.category.id);
        if (products.failed()) {
            // A parent is visited before its children, so "first" means first in that depth-first
            // order. Later failures only add their notices.
            if (!failure)
                failure = products.error();
            notices.push_back(noticeOf(products.error()));
        }
        QJsonArray productList;
        for (const Product &p : products.value())
            productList.append(
                QJsonObject{{QStringLiteral("id"), p.id}, {QStringLiteral("name"), p.name}});
        list.append(QJsonObject{
            {QStringLiteral("id"), n.category.id},
            {QStringLiteral("name"), n.category.name},
            {QStringLiteral("level"), n.category.level},
            {QStringLiteral("products"), productList},
            {QStringLiteral("children"), categoriesJson(catalog, n.children, failure, notices)}});
    }
    return list;
}

} // namespace

QJsonArray materialListJson(const std::vector<MaterialRecord> &rows)
{
    QJsonArray list;
    for (const MaterialRecord &m : rows)
        list.append(materialJson(m));
    return list;
}

bool readMaterialDefaults(const QJsonObject &o, MaterialDefaultsText &t, QString *error)
{
    // Each accepted key maps to a member of t through a member pointer. Every key is checked
    // against both tables.
    const std::pair<const char *, bool MaterialDefaultsText::*> switches[] = {
        {"ML_Overwrite", &MaterialDefaultsText::overwrite},
        {"ML_Line", &MaterialDefaultsText::strip},
        {"ML_Textute", &MaterialDefaultsText::texture},
        {"ML_OthTexture", &MaterialDefaultsText::othTexture}};
    const std::pair<const char *, QString MaterialDefaultsText::*> texts[] = {
        {"ML_Height", &MaterialDefaultsText::height},
        {"ML_Width", &MaterialDefaultsText::width},
        {"ML_Border", &MaterialDefaultsText::border},
        {"ML_Dopusk", &MaterialDefaultsText::dopusk},
        {"ML_OthHeight", &MaterialDefaultsText::othHeight},
        {"ML_OthWidth", &MaterialDefaultsText::othWidth},
        {"ML_OthSq", &MaterialDefaultsText::othSq},
        {"ML_MaxRez", &MaterialDefaultsText::maxRez},
        {"ML_Border1", &MaterialDefaultsText::border1},
        {"ML_Border2", &MaterialDefaultsText::border2}};
    // Keys come in the order QJsonObject iterates them, which is sorted. A refused key stops the
    // loop, and t keeps the values of the keys already read.
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QJsonValue v = it.value();
        bool known = false;
        for (const auto &[key, field] : switches) {
            if (it.key() != QLatin1String(key))
                continue;
            known = true;
            // A switch accepts a boolean or a number exactly 0 or 1: 1.0 gives true, while 0.5 or
            // the string "1" is refused.
            if (v.isBool() || (v.isDouble() && (v.toDouble() == 0 || v.toDouble() == 1)))
                t.*field = v.isBool() ? v.toBool() : v.toDouble() == 1;
            else {
                *error = msg::jsonKeyError(QLatin1String(key),
                                           QStringLiteral("ожидается true, false, 0 или 1."));
                return false;
            }
        }
        for (const auto &[key, field] : texts) {
            if (it.key() != QLatin1String(key))
                continue;
            known = true;
            if (v.isString())
                t.*field = v.toString();
            else if (v.isDouble())
                t.*field = QString::number(v.toDouble(), 'g', 15);
            else {
                *error = msg::jsonKeyError(QLatin1String(key),
                                           QStringLiteral("ожидается число или строка."));
                return false;
            }
        }
        // Keys such as ID and name from materialListJson are refused here as unknown.
        if (!known) {
            *error = msg::jsonKeyError(it.key(), msg::unknownKey());
            return false;
        }
    }
    return true;
}

Reported<QJsonArray> catalogJson(CatalogStorage &catalog)
{
    const auto tree = catalog.tree();
    if (!tree)
        return withItsNotice(DbResult<QJsonArray>(tree.error()));
    std::optional<DbError> failure;
    Notices notices;
    QJsonArray list = categoriesJson(catalog, *tree, failure, notices);
    // On failure the list built so far is dropped; the first failure comes back with every
    // message.
    if (failure)
        return {*failure, std::move(notices)};
    return DbResult<QJsonArray>(std::move(list));
}

} // namespace vedolan

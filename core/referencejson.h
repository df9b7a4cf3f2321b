#pragma once

#include "catalogstorage.h"
#include "dberror.h"
#include "materialstorage.h"
#include "prompt.h"

#include <QJsonArray>
#include <QJsonObject>

#include <vector>

namespace vedolan {

// The materials as JSON: each row by its name and its ML_ columns.
QJsonArray materialListJson(const std::vector<MaterialRecord> &rows);

// A defaults file: ML_ columns by name over the texts the defaults already hold. A switch takes
// true, false, 0 or 1; a number or a text is kept as typed for the dialog's checks. An unknown
// key or a value of the wrong kind is refused naming the key.
bool readMaterialDefaults(const QJsonObject &o, MaterialDefaultsText &t, QString *error);

// The category tree with the products of each category: {id, name, level, products: [{id,
// name}], children: [...]} a node. A failed query of products leaves the rest still read; the
// first failure is the result, with the messages of every one in their order.
Reported<QJsonArray> catalogJson(CatalogStorage &catalog);

} // namespace vedolan

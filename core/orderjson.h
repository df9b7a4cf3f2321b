#pragma once

#include "zakaz.h"

#include <QByteArray>
#include <QJsonObject>

namespace vedolan {

// The order as JSON: the fields by their names, "Date" as "YYYY-MM-DD", "Details" and "DopLists"
// as arrays of objects. The command-line program exchanges orders in this form.
QJsonObject orderToJson(const TZakaz &order);
QByteArray orderToJsonText(const TZakaz &order);

// Reads an order from JSON over the values the order already holds (what NewOrder gave): a
// missing key keeps its value, keys the order does not have are ignored. Bad JSON or a value
// outside its range is refused with a message naming the key, and the order is left untouched.
bool orderFromJson(const QByteArray &json, TZakaz &order, QString *error);

} // namespace vedolan

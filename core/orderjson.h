#pragma once

#include "zakaz.h"

#include <QByteArray>
#include <QJsonObject>

namespace vedolan {

// The order as JSON: the fields by their names, "Date" as "YYYY-MM-DD", "Details" and "DopLists"
// as arrays of objects. The command-line program exchanges orders in this form.
QJsonObject orderToJson(const TZakaz &order);
// Appends one detail as compact JSON, the same text as the document of its object in the
// order's "Details" gives.
void appendDetailJson(QByteArray &json, const TDetailInfo &detail);
// The key of the stored record's save counter, which only an exported order carries.
inline const QString kRevisionKey = QStringLiteral("Revision");
enum class RevisionKey { Left, Written };
// The order as indented JSON text; an exported order read from the tables also carries its save
// counter under "Revision", which an import of the file compares with the stored one.
QByteArray orderToJsonText(const TZakaz &order, RevisionKey revision = RevisionKey::Left);

// Reads an order from JSON over the values the order already holds (what NewOrder gave): a
// missing key keeps its value, except "Details" and the sizes and counts of a detail or an extra
// sheet, which are required. The result of a detail-list import is read as its "order" (a failed
// import is refused), whose "SourceFile" is passed over. Input that is not a JSON object, an
// unknown key (the calculation's "method" and "offcut_base" excepted: the calc command reads
// them), a value of the wrong type or
// outside its range, and a text with control characters or broken Unicode are refused with a
// message naming the key ("Details[3].Height"), and the order is left untouched.
bool orderFromJson(const QByteArray &json, TZakaz &order, QString *error);

} // namespace vedolan

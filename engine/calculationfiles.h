#pragma once

#include "core/zakaz.h"
#include "options.h"

#include <QJsonObject>
#include <QJsonValue>

#include <vector>

namespace vedolan {

class CalculationJob;
struct JobResult;
struct OrderCheck;

// The "method" of an order file (absent: `options` stays as it is).
bool readOrderMethod(const QJsonObject &root, CuttingOptions &options, QString *error);
// A method file: a "method" object on its own, or an order file's key "method"; its faults are
// refused naming the file.
bool readMethodFile(const QString &file, CuttingOptions &options, QString *error);

// The "offcut_base" of an order file: rows by the column names of the offcut base ("Add_Height"
// ...); a bad row or value is refused naming it ("offcut_base[2].Add_Width").
bool readOffcutBase(const QJsonValue &value, std::vector<OffcutBaseRow> &rows, QString *error);

// The result of a calculation as the command line writes it: the refusal of the checks, or the
// patterns, obtained offcuts and totals of a run (with the figures of the search for fewer
// sheets when it ran).
QJsonObject refusedResultJson(const OrderCheck &check);
QJsonObject resultJson(const CalculationJob &job);
// Why a run stopped, as the result names it; null when it did not stop.
QJsonValue stopJson(const JobResult &result);

} // namespace vedolan

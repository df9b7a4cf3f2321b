#pragma once

#include "detaillistexport.h"
#include "importframe.h"
#include "sheetimport.h"

#include <QJsonObject>
#include <QStringList>

namespace vedolan {

class SettingsStore;

// An import or a detail-list export run without a window, as the command line runs it: the JSON
// object that reports it, and whether it failed.
struct UnattendedRun
{
    QJsonObject result;
    bool failed = false;
    // The details of an imported order, kept out of `result`, whose "order" has an empty
    // "Details" in their place: a list of many thousands is written out detail by detail instead
    // of held whole as JSON.
    std::vector<TDetailInfo> details;
};

// Imports the file with the settings given. The formats of a configured file (formatted text,
// Komandor) take this file in place of the one of the settings. Each choice dialog is answered by
// the next of `picks` (none left: the import is cancelled there; a pick that names no entry: an
// error) and recorded. The object: "result" ("ok", "cancelled", "error"), "message" and
// "caption" (null when empty), "dialogs" ({prompt, entries, buttons} each), "template", and
// "order": the order JSON without the fields no import fills, with its "SourceFile" (its details
// in `details`).
UnattendedRun importFile(ImportFormat format, const QString &file, SettingsStore settings,
                         QStringList picks);

// Imports the details of a spreadsheet with the settings given, into a new order; the object of
// importFile with "skipped": [{"row", "reason"}] for the rows left out. Failed when no detail
// could be read.
UnattendedRun importSheetFile(const QString &file, const SheetImportOptions &options,
                              const SettingsStore &settings);

// Writes the detail list of an order file, or of the "order" of an import result, in the
// layout. The order is read leniently: a missing or mistyped field is empty, 0 or false. The
// object: "result" ("ok", "error"), "message" and "caption" (null when empty).
UnattendedRun exportOrderFile(DetailListLayout layout, const QString &orderFile,
                              const QString &target);

} // namespace vedolan

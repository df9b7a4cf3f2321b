#pragma once

#include <QStringList>
#include <QTextStream>

namespace vedolan::cli {

// "import FORMAT FILE [--choose TEXT]... [--set NAME=VALUE]...": the import of one file with the
// default settings (changed by --set) and the choice dialogs answered by --choose in order;
// prints one JSON object with the result, the dialogs shown and the order. 0 when the import
// succeeded or was cancelled, 1 when it failed ("result": "error"), 2 for a usage error.
// "import sheet FILE [--sheet NAME] [--header-row N] [--map FIELD=COLUMN,...] [--units U]
// [--encoding NAME]": the details of a spreadsheet; the same object with "skipped" rows. 0 when a
// detail was imported, 1 when none could be, 2 for a usage error.
int importCommand(const QStringList &args, QTextStream &out, QTextStream &err);

// "export tab|komandor ORDER.json OUT": writes the detail list of the order (or of the "order" of
// an import result) in the layout; prints {"result", "message", "caption"}. 1 when the list was
// not written.
int exportCommand(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace vedolan::cli

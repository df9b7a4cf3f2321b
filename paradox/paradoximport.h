#pragma once

#include "core/dbcopy.h"
#include "core/dberror.h"
#include "core/prompt.h"

#include <QString>
#include <QStringList>

namespace vedolan {

class Database;
class ProgressSink;
struct ParadoxTable;

// What bringing over an old database did.
struct ParadoxImportResult
{
    int tables = 0;  // table files read
    int records = 0; // records read
    int skipped = 0; // damaged records left out, as the user agreed
    CopyCount copied;
};

namespace paradoxmsg {
QString caption();      // of every question and message of the import
QString progressText(); // the progress window while the old tables are read
QString skipQuestion(); // "Пропустить повреждённые записи?"
QString notEmpty(int rows);
QString noOrderTable(const QString &folder);
// The damaged records of one old table by number: "Zakaz.DB: записи 101–150 не читаются; запись 3
// повторяет ключ записи 2".
QString damagedRecords(const QString &fileName, const ParadoxTable &table);
// The question before damaged records are left out: their number, per file and by record.
QString damagedQuestion(int skipped, const QStringList &perFile, const QStringList &records);
} // namespace paradoxmsg

// Brings the tables of an earlier version (Paradox files named like the nine tables, in any
// letter case, in oldFolder) into the target database, which must hold no data. The old tables
// are written in their own layout into a temporary folder, whose opening asks the usual
// conversion question and runs the lettered upgrade there; only then are all tables copied into
// the target in one transaction (a target that is not open yet is opened, or made, at that
// point). Any failure leaves the target as it was and removes the temporary folder. Records that
// cannot be read, and records that repeat the key of an earlier one, are counted, and the import
// goes on without them only when the user agrees.
// A refusal or failure comes back with its message, a failed opening of a database with the
// opening's messages. Declined when the user answered No to a question.
Reported<ParadoxImportResult> importParadoxDatabase(const QString &oldFolder, Database &target,
                                                    QuestionAsker &asker,
                                                    ProgressSink *progress = nullptr);

} // namespace vedolan

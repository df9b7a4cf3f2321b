#pragma once

// The import formats, one unit each, behind the Importer interface.

#include "importframe.h"

namespace vedolan::importing {

std::unique_ptr<Importer> textFileImporter();
std::unique_ptr<Importer> formattedTextImporter();
std::unique_ptr<Importer> komandorImporter();
std::unique_ptr<Importer> bazisImporter();
std::unique_ptr<Importer> bcadImporter();
std::unique_ptr<Importer> solidEdgeImporter();
std::unique_ptr<Importer> reportFileImporter();
std::unique_ptr<Importer> transferFileImporter();
std::unique_ptr<Importer> batchFileImporter();

// The start of the imports of a configured file: refused with `notSet` when no file is named,
// with the message of a missing file when it does not exist, cancelled when NewOrder is; nothing
// when the import goes on.
std::optional<ImportOutcome> startConfigured(const QString &path, const QString &notSet,
                                             TZakaz &order, ImportEnv &env);

// Applies the header keys of a text file ("Наименование заказа") or of a Komandor file ("ФИО
// заказчика"), with "Дата проектирования" and "Номер заказа"; false when the line holds none.
bool applyHeaderKeys(const QString &line, qsizetype lineNo, TZakaz &order, bool customerName);

} // namespace vedolan::importing

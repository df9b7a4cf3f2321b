#pragma once

#include <QStringList>
#include <QTextStream>

namespace vedolan {
class Database;
}

namespace vedolan::cli {

// "spec", "task" and "labels": the documents of an order file.
bool isDocumentVerb(const QString &verb);
// Runs "spec|task|labels ..." (args from the verb on); a stored order ("labels --order KEY")
// comes from the database (empty: the configured one).
int documentCommand(const QStringList &args, const QString &database, QTextStream &out,
                    QTextStream &err);
// "offcut export OUT.xlsx": the offcut list of the opened database.
int exportOffcutList(Database &db, const QString &path, QTextStream &out, QTextStream &err);

} // namespace vedolan::cli

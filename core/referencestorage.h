#pragma once

#include "dberror.h"
#include "prompt.h"

#include <QString>
#include <QVariantList>

#include <functional>

class QSqlQuery;

namespace vedolan {

class Database;

// What the storages of materials, offcuts and the product catalogue share: the database, the
// prompt that tells their failures, and writes of several rows in one transaction.
class ReferenceStorage
{
public:
    ReferenceStorage(Database &db, UserPrompt &prompt) : m_db(db), m_prompt(prompt) {}

    UserPrompt &prompt() const { return m_prompt; }

protected:
    // The check of every call: the tables must be open (the prompt has been told otherwise).
    bool open() const;
    // The failure of the tables not being open.
    static DbError notOpen();
    // Rolls back an open transaction, tells the failure and returns it.
    DbError fail(const DbError &error) const;
    DbError fail(const QSqlQuery &query) const;
    DbError failure(const QSqlQuery &query) const;
    // Runs work in one write transaction: committed when it succeeds, rolled back (and the
    // failure told) when it fails; a declined work is rolled back quietly.
    DbResult<> inWrite(const std::function<DbResult<>()> &work) const;
    // The same behind the progress window: started with the text and the number of steps,
    // closed on every path out.
    DbResult<> inWrite(const std::function<DbResult<>()> &work, ProgressSink *progress,
                       const QString &text, int steps) const;
    // A statement of a write behind the progress window: run, then one step on.
    DbResult<> runStep(QSqlQuery &q, const QString &sql, const QVariantList &values,
                       ProgressSink *progress) const;
    // A refusal the user can correct: told with its caption, nothing changed.
    DbResult<> refuse(const QString &text, const QString &caption,
                      Icon icon = Icon::Information) const;

    Database &m_db;
    UserPrompt &m_prompt;
};

} // namespace vedolan

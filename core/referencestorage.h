#pragma once

#include "dberror.h"
#include "prompt.h"

#include <QString>
#include <QVariantList>

#include <functional>

class QSqlQuery;

namespace vedolan {

class Database;

// A result with the message of its failure or refusal, when it has one, for the window or the
// command line to tell.
template <typename T> Reported<T> withItsNotice(DbResult<T> result)
{
    Notices notices;
    if (!result.ok() && result.error().isError())
        notices.push_back(noticeOf(result.error()));
    return {std::move(result), std::move(notices)};
}

// What the storages of materials, offcuts and the product catalogue share: the database, the
// asker of their questions, and writes of several rows in one transaction. Their failures and
// refusals come back with their results; the window and the command line tell them.
class ReferenceStorage
{
public:
    ReferenceStorage(Database &db, QuestionAsker &asker) : m_db(db), m_asker(asker) {}

protected:
    // The check of every call: the tables must be open, else the failure in the words the check
    // gives the user.
    DbResult<> checkOpen() const;
    // Rolls back an open transaction and returns the failure.
    DbError fail(const DbError &error) const;
    DbError fail(const QSqlQuery &query) const;
    DbError failure(const QSqlQuery &query) const;
    // Runs work in one write transaction: committed when it succeeds, rolled back when it fails
    // or is declined.
    DbResult<> inWrite(const std::function<DbResult<>()> &work) const;
    // The same behind the progress window: started with the text and the number of steps,
    // closed on every path out.
    DbResult<> inWrite(const std::function<DbResult<>()> &work, ProgressSink *progress,
                       const QString &text, int steps) const;
    // A statement of a write behind the progress window: run, then one step on.
    DbResult<> runStep(QSqlQuery &q, const QString &sql, const QVariantList &values,
                       ProgressSink *progress) const;
    // A refusal the user can correct, told with its caption and icon; nothing changed.
    static DbError refusal(const QString &text, const QString &caption,
                           Icon icon = Icon::Information);

    Database &m_db;
    QuestionAsker &m_asker;
};

} // namespace vedolan

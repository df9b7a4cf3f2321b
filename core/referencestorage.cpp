/*
 * Gives the reference storages one way to run writes. inWrite opens a write transaction, runs the
 * work, and commits it, rolling back when the work fails or is declined. fail rolls back before
 * passing an error on, and runStep runs one statement and moves the progress window one step.
 */
#include "referencestorage.h"

#include "database.h"
#include "prompt.h"
#include "sqlsupport.h"

#include <QSqlError>
#include <QSqlQuery>

namespace vedolan {

DbResult<> ReferenceStorage::checkOpen() const
{
    return m_db.checkTables();
}

DbError ReferenceStorage::fail(const DbError &error) const
{
    m_db.rollback();
    return error;
}

DbError ReferenceStorage::fail(const QSqlQuery &query) const
{
    return fail(failure(query));
}

DbError ReferenceStorage::failure(const QSqlQuery &query) const
{
    return m_db.failure(query.lastError());
}

DbResult<> ReferenceStorage::inWrite(const std::function<DbResult<>()> &work) const
{
    if (const DbResult<> begun = m_db.beginWrite(); !begun)
        return fail(begun.error());
    DbResult<> done = work();
    // A declined result is rolled back and returned as it is, bypassing fail.
    if (done.isDeclined()) {
        m_db.rollback();
        return done;
    }
    // A failed commit becomes the result, and fail then rolls it back.
    if (done)
        done = m_db.commit();
    if (!done)
        return fail(done.error());
    return done;
}

DbResult<> ReferenceStorage::inWrite(const std::function<DbResult<>()> &work,
                                     ProgressSink *progress, const QString &text, int steps) const
{
    if (progress)
        progress->start(text, steps);
    const DbResult<> done = inWrite(work);
    if (progress)
        progress->finish();
    return done;
}

DbResult<> ReferenceStorage::runStep(QSqlQuery &q, const QString &statement,
                                     const QVariantList &values, ProgressSink *progress) const
{
    // This path uses failure, not fail, so there is no rollback here; the enclosing inWrite rolls
    // back when work returns the error. The progress moves only after a statement succeeds.
    if (!sql::run(q, statement, values))
        return failure(q);
    if (progress)
        progress->step();
    return {};
}

DbError ReferenceStorage::refusal(const QString &text, const QString &caption, Icon icon)
{
    return {DbFault::Refused, {}, text, {}, caption, icon};
}

} // namespace vedolan

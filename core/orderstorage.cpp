/*
 * Reads and writes orders, product templates, order statistics and the lists the windows offer,
 * all through the SQL tables of one Database. Every order or product write goes through
 * saveChecked. saveChecked opens a write transaction, looks for a stored record the write would
 * replace, and asks the user about it only after rolling back. It then runs the write, which
 * commits by itself, and runs the whole cycle again when the server ends it for a concurrent one.
 * Each stored order carries a save counter and a stamp of who saved it and when. The counter is
 * compared with the one the order was read with, so a save does not overwrite changes saved
 * elsewhere. Header fields move between TZakaz and the zakaz table through the kHeaderColumns
 * table, in one fixed column order.
 */
#include "orderstorage.h"

#include "database.h"
#include "messages.h"
#include "orderfields.h"
#include "prompt.h"
#include "settings/settingsstore.h"
#include "sqlsupport.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QVariant>

#include <algorithm>
#include <new>
#include <pwd.h>
#include <type_traits>
#include <unistd.h>

namespace vedolan {

namespace {

// Dates are stored as text in this form. dateOf reads only the first ten characters, so a stored
// value that carries a time after the date still parses.
constexpr const char *kDateFormat = "yyyy-MM-dd";
// How often a write that a server ended for a concurrent one is run again.
constexpr int kConflictRetries = 5;

QString dateText(const QDate &d)
{
    // An invalid date is stored as empty text, and dateOf reads empty text back as an invalid
    // QDate.
    return d.isValid() ? d.toString(QLatin1String(kDateFormat)) : QString();
}

QDate dateOf(const QVariant &v)
{
    return QDate::fromString(v.toString().left(10), QLatin1String(kDateFormat));
}

// Text as a Char(n) column holds it.
QString fit(const QString &text, int width)
{
    // The text is cut by UTF-16 units and never padded.
    return text.left(width);
}

// The header columns, each followed by suffix, separated by commas.
QString headerColumns(const QString &suffix)
{
    QStringList columns;
    // Only Field columns are listed, in table order. storedValue, loadValue and the UPDATE in
    // WriteRecords walk the same list, so the placeholders line up with the values. With suffix "
    // = ?" the result is "A = ?, B = ?".
    for (const HeaderColumn &c : kHeaderColumns) {
        if (c.role == HeaderRole::Field)
            columns.append(QString::fromUtf16(c.column) + suffix);
    }
    return columns.join(QStringLiteral(", "));
}

// The save counter and who saved the order when, as a statement names them.
const QString kStampColumns =
    QStringLiteral("Zakaz_Revision, %1, %2")
        .arg(QString::fromUtf16(kSavedByColumn), QString::fromUtf16(kSavedAtColumn));

// The stamp from three columns read as kStampColumns names them, from the first given.
SavedStamp stampFrom(const QSqlQuery &q, int first)
{
    // The columns follow kStampColumns: counter, saved by, saved at. A time that does not parse as
    // ISO gives an invalid QDateTime.
    return {q.value(first).toInt(), q.value(first + 1).toString(),
            QDateTime::fromString(q.value(first + 2).toString(), Qt::ISODate)};
}

// Whether the stored record was saved since the order read it with the counter seen (-1: nothing
// to compare).
bool savedSince(const SavedStamp &stored, int seen)
{
    // With a stored counter of 5, an order read at 4 was saved since and one read at 5 was not. A
    // seen value of -1 never counts as saved since.
    return seen >= 0 && stored.revision > seen;
}

} // namespace

QString workstation()
{
    // The user name comes from USER, then LOGNAME, then the password entry of the real user ID.
    // When getpwuid gives nothing, the name stays empty and the result is "@host". The text is cut
    // to the width of the saved-by column.
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("LOGNAME");
    if (const passwd *account = user.isEmpty() ? ::getpwuid(::getuid()) : nullptr)
        user = QString::fromLocal8Bit(account->pw_name);
    return fit(user + QLatin1Char('@') + QSysInfo::machineHostName(), kSavedByLength);
}

namespace {

// The refusal of a save that would overwrite an order saved since: the message for the user.
DbError changedElsewhere(const SavedStamp &stored)
{
    // A Refused fault whose message names who saved the stored record and when, under its own
    // caption.
    return {DbFault::Refused,
            {},
            msg::orderChangedElsewhere(stored.by, stored.at),
            {},
            msg::orderChangedCaption()};
}

// The stored value of one header field: text cut to its column, the date as text, the sheet
// height of strip cutting as none.
QVariant storedValue(const TZakaz &order, const HeaderColumn &c)
{
    // ListHeight is not written from the member; order.sheetHeight() gives the stored value
    // instead. Load reads the column back into ListHeight and derives Strip from a -1 there.
    if (std::holds_alternative<std::int32_t TZakaz::*>(c.member) &&
        std::get<std::int32_t TZakaz::*>(c.member) == &TZakaz::ListHeight)
        return order.sheetHeight();
    // The member pointer variant picks the conversion: text is cut to its column width, a date
    // becomes its text form, and any other value is passed as it is.
    return std::visit(
        [&](auto member) -> QVariant {
            using Value = std::decay_t<decltype(order.*member)>;
            if constexpr (std::is_same_v<Value, QString>)
                return fit(order.*member, c.width);
            else if constexpr (std::is_same_v<Value, QDate>)
                return dateText(order.*member);
            else
                return order.*member;
        },
        c.member);
}

// Reads one header field from the column of its name.
void loadValue(TZakaz &order, const HeaderColumn &c, const QVariant &v)
{
    // Each member is read by its own type; a null column gives 0 for numbers, empty text and an
    // invalid date.
    std::visit(
        [&](auto member) {
            using Value = std::decay_t<decltype(order.*member)>;
            if constexpr (std::is_same_v<Value, QString>)
                order.*member = v.toString();
            else if constexpr (std::is_same_v<Value, QDate>)
                order.*member = dateOf(v);
            else if constexpr (std::is_same_v<Value, double>)
                order.*member = v.toDouble();
            else
                order.*member = v.toInt();
        },
        c.member);
}

// The column order fixes the indices detailFromRow reads, 0 to 16.
const char *kDetailColumns =
    "Detail_Name, Detail_Articul, Detail_Number, Detail_Width, Detail_Height, Detail_Texture, "
    "Detail_BTop, Detail_BLeft, Detail_BRight, Detail_BBottom, Detail_BTop2, Detail_BLeft2, "
    "Detail_BRight2, Detail_BBottom2, Detail_Union, Detail_DontUse, Detail_Dopusk";

// The literal 0 in Union's place keeps the indices of kDetailColumns, so detailFromRow reads
// product details too; their Union is always false.
const char *kProductDetailColumns =
    "dtl_Name, dtl_Articul, dtl_Num, dtl_Width, dtl_Height, dtl_Texture, dtl_BTop, dtl_BLeft, "
    "dtl_BRight, dtl_BBottom, dtl_BTop2, dtl_BLeft2, dtl_BRight2, dtl_BBottom2, 0, dtl_DontUse, "
    "dtl_Dopusk";

// A detail from a row selected with the columns above.
TDetailInfo detailFromRow(const QSqlQuery &q)
{
    TDetailInfo d;
    d.Name = q.value(0).toString();
    d.Articul = q.value(1).toString();
    d.Number = std::int16_t(q.value(2).toInt());
    d.Width = q.value(3).toInt();
    d.Height = q.value(4).toInt();
    d.Texture = std::uint8_t(q.value(5).toInt());
    d.BTop = q.value(6).toBool();
    d.BLeft = q.value(7).toBool();
    d.BRight = q.value(8).toBool();
    d.BBottom = q.value(9).toBool();
    d.BTop2 = q.value(10).toBool();
    d.BLeft2 = q.value(11).toBool();
    d.BRight2 = q.value(12).toBool();
    d.BBottom2 = q.value(13).toBool();
    d.Union = q.value(14).toBool();
    d.DontUse = q.value(15).toBool();
    d.Dopusk = q.value(16).toInt();
    return d;
}

// Prepares a statement, binds the values in order and runs it.
bool runBound(QSqlQuery &q, const QString &sql, const QVariantList &values)
{
    // Values are bound by position, so the list must follow the statement's placeholders in order.
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    return q.exec();
}

// Runs a statement that a loop runs many times: prepared once, then only its values bound.
bool runRepeated(QSqlQuery &q, const QString &sql, const QVariantList &values)
{
    // The statement is prepared again only when its text differs from the query's last one, so the
    // first pass of a loop prepares it after the preceding DELETE and later passes only bind.
    // Values are bound by index, so every call must pass exactly as many values as there are
    // placeholders.
    if (q.lastQuery() != sql && !q.prepare(sql))
        return false;
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i]);
    return q.exec();
}

// Runs an INSERT ... RETURNING of one new key and gives that key (both kinds of database return
// the row; neither driver's last-insert id serves both).
std::optional<int> insertReturning(QSqlQuery &q, const QString &sql, const QVariantList &values)
{
    // The key is the first column of the first row. finish releases the result so the same query
    // object can run the next statement.
    if (!runBound(q, sql, values) || !q.next())
        return std::nullopt;
    const int key = q.value(0).toInt();
    q.finish();
    return key;
}

// Deletes a stored order: its details, its extra sheets, then its record.
bool deleteRecords(QSqlQuery &q, int zakazNo)
{
    // Child rows go before the order record. The first failure stops the loop and leaves the open
    // transaction for the caller to roll back. The table names come from this fixed list, so they
    // are the only text placed directly into the SQL.
    for (const char *table : {"details", "doplist", "zakaz"}) {
        if (!runBound(q,
                      QStringLiteral("DELETE FROM %1 WHERE Zakaz_No = ?").arg(QLatin1String(table)),
                      {zakazNo}))
            return false;
    }
    return true;
}

// The stored identity of an order. SaveOrder compares it with the order's own to notice a change
// of name, number or date.
struct Identity
{
    QDate date;
    QString name;
    QString number;
};

// The tables are not open; checkOpen has told so.
// A failed addition of details, with the message the window or the command line tells.
Reported<> reported(const DbError &error)
{
    // The error together with the notice built from it, so the caller shows the same text as every
    // other failure.
    return {error, {noticeOf(error)}};
}

DbError notFound(const QString &text)
{
    return {DbFault::NotFound, {}, text, {}};
}

// A query that has run through its rows: a failure while stepping (a damaged page) ends the rows
// early and must not pass for their end.
bool stepped(const QSqlQuery &q)
{
    // next() returns false both at the end of the rows and on an error. Only lastError tells the
    // two apart.
    return !q.lastError().isValid();
}

} // namespace

OrderStorage::OrderStorage(Database &db, const SettingsStore &settings, QuestionAsker &asker)
    : m_db(db), m_settings(settings), m_asker(asker)
{
}

DbResult<> OrderStorage::checkOpen()
{
    return m_db.checkTables();
}

DbError OrderStorage::fail(const DbError &error)
{
    // Each failure path passes through here, so whatever the Database has open is rolled back
    // before the error is returned.
    m_db.rollback();
    return error;
}

DbError OrderStorage::fail(const QSqlQuery &query)
{
    return fail(m_db.failure(query.lastError()));
}

DbResult<> OrderStorage::NewOrder(TZakaz &order)
{
    // The question is asked only when the tables are open and the order has unsaved changes. Yes
    // saves first, and a failed or declined save returns before anything is reset. No discards the
    // changes; Cancel declines.
    if (m_db.isOpen() && order.Modified) {
        const Answer a = m_asker.ask(QStringLiteral("Проект не записан.\rЗаписать?"),
                                     QStringLiteral("Проект не записан"), Buttons::YesNoCancel);
        if (a == Answer::Cancel)
            return DbResult<>::declined();
        if (a == Answer::Yes) {
            if (DbResult<> saved = Save(order); !saved)
                return saved;
        }
    }
    // NextOrderNumber gives empty text when automatic numbering is off or the tables cannot
    // answer.
    order.applyNewOrderDefaults(m_settings, NextOrderNumber());
    return {};
}

DbResult<> OrderStorage::Load(TZakaz &order, int zakazNo)
{
    if (const DbResult<> open = checkOpen(); !open)
        return open.error();
    {
        // The record is checked before NewOrder runs, so a key that names no order neither asks
        // about saving nor resets the current order.
        QSqlQuery exists = sql::query(m_db);
        if (!runBound(exists, QStringLiteral("SELECT 1 FROM zakaz WHERE Zakaz_No = ?"), {zakazNo}))
            return fail(exists);
        // No row is either the end of the result (the order does not exist) or a failure while
        // stepping.
        if (!exists.next())
            return stepped(exists)
                       ? fail(notFound(QStringLiteral("Заказ не найден в базе данных.")))
                       : fail(exists);
    }
    if (DbResult<> fresh = NewOrder(order); !fresh)
        return fresh;

    // NewOrder has already reset the order. After a bad_alloc the lists are cleared, and the order
    // keeps its defaults with no details or extra sheets.
    try {
        QSqlQuery q = sql::query(m_db);
        if (!runBound(q,
                      QStringLiteral("SELECT ") + QLatin1String(kDetailColumns) +
                          QStringLiteral(" FROM details WHERE Zakaz_No = ? ORDER BY Detail_No"),
                      {zakazNo}))
            return fail(q);
        // Rows come in Detail_No order, which is the order WriteRecords numbered them in.
        while (q.next())
            order.Details.push_back(detailFromRow(q));
        if (!stepped(q))
            return fail(q);

        if (!runBound(
                q,
                QStringLiteral("SELECT ListHeight, ListWidth, ListNumber, ListName, ListArticul "
                               "FROM doplist WHERE Zakaz_No = ? ORDER BY ListNo"),
                {zakazNo}))
            return fail(q);
        while (q.next()) {
            order.DopLists.push_back(TDopListInfo{q.value(0).toInt(), q.value(1).toInt(),
                                                  std::int16_t(q.value(2).toInt()),
                                                  q.value(3).toString(), q.value(4).toString()});
        }
        if (!stepped(q))
            return fail(q);
    } catch (const std::bad_alloc &) {
        order.clearLists();
        return DbError{DbFault::Failed, {}, msg::noMemory(), {}, msg::noMemoryCaption()};
    }

    // A material ID that names no material gives an empty name.
    QSqlQuery h = sql::query(m_db);
    // The subselects give NULL for an ID that names no material, and NULL reads back as an empty
    // name.
    h.prepare(QStringLiteral("SELECT ") + headerColumns({}) +
              QStringLiteral(", Zakaz_No, Zakaz_Revision, "
                             "(SELECT Matherial_Name FROM matherials WHERE Matherial_ID = "
                             "Zakaz_MatherialID) AS material_name, "
                             "(SELECT Matherial_Name FROM matherials WHERE Matherial_ID = "
                             "Zakaz_MTemplate) AS template_name "
                             "FROM zakaz WHERE Zakaz_No = ?"));
    h.addBindValue(zakazNo);
    // Failing to execute, or finding no row because the record was deleted after the existence
    // check, both end through fail.
    if (!h.exec() || !h.next())
        return fail(h);
    for (const HeaderColumn &c : kHeaderColumns) {
        if (c.role == HeaderRole::Field)
            loadValue(order, c, h.value(QString::fromUtf16(c.column)));
    }
    order.ZakazNo = h.value(QStringLiteral("Zakaz_No")).toInt();
    order.Revision = h.value(QStringLiteral("Zakaz_Revision")).toInt();
    order.Matherial = h.value(QStringLiteral("material_name")).toString();
    order.MTemplate = h.value(QStringLiteral("template_name")).toString();
    // The order is marked as stored and unmodified, so a later NewOrder does not ask to save it.
    order.Strip = order.ListHeight == -1;
    order.IsNew = false;
    order.Modified = false;
    return {};
}

// find runs inside the write transaction. When it names a stored record not yet agreed to, the
// transaction is rolled back before agree asks, and the cycle starts over, because the stored data
// may change while the user answers. A record the user has already agreed to is written over
// without asking again. When find names nothing, write gets an empty key.
DbResult<> OrderStorage::saveChecked(const std::function<Found()> &find,
                                     const std::function<bool(int)> &agree,
                                     const std::function<DbResult<>(std::optional<int>)> &write)
{
    std::optional<int> agreed;
    int conflicts = 0;
    // Each pass starts a fresh transaction. A beginWrite failure is handled like a failed write:
    // retried on Conflict, otherwise returned.
    for (;;) {
        DbResult<> done = m_db.beginWrite();
        if (done) {
            const Found found = find();
            if (found.failed()) {
                done = found.error();
            } else if (*found && *found != agreed) {
                // No question is asked while this copy holds the write lock.
                m_db.rollback();
                // Declining leaves nothing open: the rollback above has already ended the
                // transaction.
                if (!agree(**found))
                    return DbResult<>::declined();
                agreed = *found;
                continue;
            } else {
                done = write(*found);
            }
        }
        // A successful write has already committed.
        if (done)
            return done;
        if (done.isDeclined()) { // the write found reason to store nothing
            m_db.rollback();
            return done;
        }
        // A server may end a transaction for a concurrent one: it runs again from the start.
        if (done.error().fault == DbFault::Conflict && ++conflicts < kConflictRetries) {
            m_db.rollback();
            continue;
        }
        return fail(done.error());
    }
}

DbResult<> OrderStorage::Save(TZakaz &order)
{
    // Refuse makes a record saved since the order was read come back as a conflict instead of
    // being overwritten.
    const DbResult<WriteOutcome> saved = SaveOrder(order, OnConflict::Refuse);
    if (saved.failed())
        return saved.error();
    if (saved.isDeclined())
        return DbResult<>::declined();
    // The conflict becomes a Refused error whose message names who saved the record and when.
    if (saved->conflict)
        return DbResult<>::refused(changedElsewhere(*saved->conflict));
    return {};
}

DbResult<SavedStamp> OrderStorage::savedStamp(int zakazNo)
{
    if (const DbResult<> open = checkOpen(); !open)
        return open.error();
    // The stamp is read without a write transaction. A failure still passes through fail.
    const DbResult<std::optional<SavedStamp>> stamp = stampOf(zakazNo);
    if (stamp.failed())
        return fail(stamp.error());
    if (!*stamp)
        return notFound(QStringLiteral("Заказ не найден в базе данных."));
    return **stamp;
}

DbResult<std::optional<SavedStamp>> OrderStorage::stampOf(int zakazNo)
{
    QSqlQuery q = sql::query(m_db);
    if (!runBound(q,
                  QStringLiteral("SELECT ") + kStampColumns +
                      QStringLiteral(" FROM zakaz WHERE Zakaz_No = ? LIMIT 1"),
                  {zakazNo}))
        return m_db.failure(q.lastError());
    // An empty optional means the record does not exist, which is kept apart from a failed read.
    if (!q.next()) {
        if (!stepped(q))
            return m_db.failure(q.lastError());
        return std::optional<SavedStamp>();
    }
    return std::optional<SavedStamp>(stampFrom(q, 0));
}

DbResult<WriteOutcome> OrderStorage::SaveOrder(TZakaz &order, OnConflict rule)
{
    // An unmodified order has nothing to store and is declined without touching the tables.
    if (!order.Modified)
        return DbResult<WriteOutcome>::declined();
    if (const DbResult<> open = checkOpen(); !open)
        return open.error();
    // Only Refuse compares counters. Any other rule overwrites a record saved since.
    const bool refuseNewer = rule == OnConflict::Refuse;

    bool isNew = order.IsNew;
    // For a stored order, its record's identity and stamp are read first, outside any transaction,
    // so the conflict and the identity change are known before the user is asked anything.
    if (!isNew) {
        QSqlQuery q = sql::query(m_db);
        if (!runBound(q,
                      QStringLiteral("SELECT Zakaz_Date, Zakaz_Name, Zakaz_Number, ") +
                          kStampColumns + QStringLiteral(" FROM zakaz WHERE Zakaz_No = ?"),
                      {order.ZakazNo}))
            return fail(q);
        if (!q.next()) {
            if (!stepped(q))
                return fail(q);
            isNew = true; // another copy deleted the stored record: store the order anew
        } else if (const SavedStamp stored = stampFrom(q, 3);
                   refuseNewer && savedSince(stored, order.Revision)) {
            // Told before any other question; the write below looks again.
            return WriteOutcome{stored};
        } else {
            const Identity own{dateOf(q.value(0)), q.value(1).toString(), q.value(2).toString()};
            // A statement left open would hold the table's read lock while the user answers, and
            // no other workstation could save meanwhile.
            q.finish();
            // A changed name, number or date asks whether to replace the stored record. Yes keeps
            // updating it. No stores the order as a new record and leaves the old one. Cancel
            // declines.
            if (own.date != order.Date || own.name != order.Name || own.number != order.Number) {
                const Answer a = m_asker.ask(QStringLiteral("Заказ \"") + order.Name +
                                                 QStringLiteral("\" изменен.\rЗаменить заказ?"),
                                             QStringLiteral("Заказ изменен"), Buttons::YesNoCancel);
                if (a == Answer::Cancel)
                    return DbResult<WriteOutcome>::declined();
                if (a == Answer::No)
                    isNew = true;
            }
        }
    }

    // Another stored order of the same identity (name, number, date). A new order whose number
    // is still the proposed one first takes the next free number, when another copy stored an
    // order under it meanwhile: two workstations never store two orders of one number.
    auto find = [&]() -> Found {
        // keepNumberFree may give a new order the next free number before the search, so the
        // identity is searched with the number that will be stored.
        if (isNew) {
            if (const DbResult<> free = keepNumberFree(order); !free)
                return free.error();
        }
        QSqlQuery q = sql::query(m_db);
        // Name and number are cut to their column widths so they compare as stored. The order's
        // own key is excluded, so its own record is never offered for replacement. When several
        // records match, the lowest key is taken.
        if (!runBound(q,
                      QStringLiteral(
                          "SELECT Zakaz_No FROM zakaz WHERE Zakaz_Name = ? AND Zakaz_Number = ? "
                          "AND Zakaz_Date = ? AND Zakaz_No <> ? ORDER BY Zakaz_No LIMIT 1"),
                      {fit(order.Name, limits::kNameLength),
                       fit(order.Number, limits::kNumberLength), dateText(order.Date),
                       order.ZakazNo}))
            return m_db.failure(q.lastError());
        if (q.next())
            return std::optional<int>(q.value(0).toInt());
        if (!stepped(q))
            return m_db.failure(q.lastError());
        return std::optional<int>();
    };
    auto agree = [&](int) {
        return m_asker.ask(QStringLiteral("Заказ \"") + order.Name +
                               QStringLiteral("\" уже существует.\rЗаменить?"),
                           QStringLiteral("Заказ уже существует"), Buttons::YesNo) == Answer::Yes;
    };
    // The record this order overwrites is compared with the counter the order read it with: its
    // own record, or for a new order (an order file) the one of the same identity it replaces.
    // The record written counts on from every record it replaces.
    std::optional<SavedStamp> conflict;
    auto write = [&](std::optional<int> replaceNo) -> DbResult<> {
        // The counter is checked against the order's own record, or for a new order against the
        // record it replaces.
        const std::optional<int> compared = isNew ? replaceNo : std::optional<int>(order.ZakazNo);
        int next = 1;
        // The next counter is one past the highest among the records this write replaces, starting
        // from 1. With its own record at 4 and a replaced record at 7, the record is written with
        // 8. A record that has disappeared is skipped.
        for (const std::optional<int> no : {isNew ? std::nullopt : compared, replaceNo}) {
            if (!no)
                continue;
            const DbResult<std::optional<SavedStamp>> stored = stampOf(*no);
            if (stored.failed())
                return stored.error();
            if (!*stored)
                continue;
            if (no == compared && refuseNewer && savedSince(**stored, order.Revision)) {
                conflict = **stored;
                // Declining makes saveChecked roll back without writing. conflict keeps the stamp
                // so SaveOrder can report it.
                return DbResult<>::declined();
            }
            next = std::max(next, (*stored)->revision + 1);
        }
        return WriteRecords(order, isNew, replaceNo, next);
    };
    const DbResult<> written = saveChecked(find, agree, write);
    // The conflict is checked first, because in that case written only says declined.
    if (conflict)
        return WriteOutcome{conflict};
    if (written.failed())
        return written.error();
    if (written.isDeclined())
        return DbResult<WriteOutcome>::declined();
    return WriteOutcome{};
}

OrderStorage::Found OrderStorage::materialId(const QString &name, bool append)
{
    // The lookup matches the name cut to the column width and takes the lowest ID among equal
    // names.
    QSqlQuery q = sql::query(m_db);
    if (!runBound(q,
                  QStringLiteral("SELECT Matherial_ID FROM matherials WHERE Matherial_Name = ? "
                                 "ORDER BY Matherial_ID LIMIT 1"),
                  {fit(name, limits::kMaterialLength)}))
        return m_db.failure(q.lastError());
    if (q.next())
        return std::optional<int>(q.value(0).toInt());
    if (!stepped(q))
        return m_db.failure(q.lastError());
    // Without append, an unknown name gives an empty optional rather than an error.
    if (!append)
        return std::optional<int>();
    // A material made here has only its name; its default sheet parameters stay empty.
    const std::optional<int> id = insertReturning(
        q,
        QStringLiteral("INSERT INTO matherials (Matherial_Name) VALUES (?) RETURNING Matherial_ID"),
        {fit(name, limits::kMaterialLength)});
    if (!id)
        return m_db.failure(q.lastError());
    return id;
}

DbResult<> OrderStorage::WriteRecords(TZakaz &order, bool isNew, std::optional<int> replaceNo,
                                      int revision)
{
    // WriteRecords runs inside saveChecked's transaction. Every early return leaves it open for
    // saveChecked to roll back, and only the final commit ends it.
    QSqlQuery q = sql::query(m_db);
    auto run = [&q](const QString &sql, const QVariantList &values) {
        return runBound(q, sql, values);
    };

    // find never returns the order's own key, so this delete never removes the record about to be
    // updated.
    if (replaceNo && !deleteRecords(q, *replaceNo))
        return m_db.failure(q.lastError());

    // The own record may have been deleted by another copy since it was compared: the order is
    // then stored anew.
    if (!isNew) {
        if (!run(QStringLiteral("SELECT 1 FROM zakaz WHERE Zakaz_No = ?"), {order.ZakazNo}))
            return m_db.failure(q.lastError());
        // A record that has vanished is stored under a new key instead of updating no row.
        isNew = !q.next();
        if (!stepped(q))
            return m_db.failure(q.lastError());
    }

    int target = order.ZakazNo;
    if (isNew) {
        // The new row is inserted empty and then filled by the UPDATE below, so new and existing
        // records share one statement.
        const std::optional<int> key = insertReturning(
            q, QStringLiteral("INSERT INTO zakaz DEFAULT VALUES RETURNING Zakaz_No"), {});
        if (!key)
            return m_db.failure(q.lastError());
        target = *key;
    }
    // The offcuts reserved for the record this order replaces are this order's still.
    if (replaceNo && *replaceNo != target &&
        !run(QStringLiteral("UPDATE offres SET Res_Zakaz = ? WHERE Res_Zakaz = ?"),
             {target, *replaceNo}))
        return m_db.failure(q.lastError());

    // A material name that is not stored yet is added. A template name is never added; when it
    // names no material, the template column takes the material's ID.
    const Found material = materialId(order.Matherial.trimmed(), true);
    if (material.failed())
        return material.error();
    Found templ = materialId(order.MTemplate.trimmed(), false);
    if (templ.failed())
        return templ.error();
    if (!*templ)
        templ = material;

    // The value order must follow the SET list: the Field columns, the material, the template,
    // then counter, saved by and saved at, and last the key for WHERE. Splitting kStampColumns on
    // ", " and joining with " = ?, " turns it into "Zakaz_Revision = ?, <saved by> = ?, <saved at>
    // = ?".
    QVariantList values;
    for (const HeaderColumn &c : kHeaderColumns) {
        if (c.role == HeaderRole::Field)
            values.append(storedValue(order, c));
    }
    // With append set, materialId gives either a key or a failure, so material always holds a key
    // here.
    values << **material << **templ << revision << workstation()
           << QDateTime::currentDateTimeUtc().toString(Qt::ISODate) << target;
    const bool updated =
        run(QStringLiteral("UPDATE zakaz SET ") + headerColumns(QStringLiteral(" = ?")) +
                QStringLiteral(", Zakaz_MatherialID = ?, Zakaz_MTemplate = ?, ") +
                kStampColumns.split(QStringLiteral(", ")).join(QStringLiteral(" = ?, ")) +
                QStringLiteral(" = ? WHERE Zakaz_No = ?"),
            values);
    if (!updated)
        return m_db.failure(q.lastError());
    // No updated row means the record is gone; the error sends saveChecked to roll back the whole
    // write.
    if (q.numRowsAffected() != 1)
        return notFound(QStringLiteral("Запись заказа не найдена."));

    // The details are replaced as a whole and numbered from 1 in list order. Load restores that
    // order through Detail_No.
    if (!run(QStringLiteral("DELETE FROM details WHERE Zakaz_No = ?"), {target}))
        return m_db.failure(q.lastError());
    int position = 0;
    for (const TDetailInfo &d : order.Details) {
        if (!runRepeated(
                q,
                QStringLiteral(
                    "INSERT INTO details (Zakaz_No, Detail_No, Detail_Name, "
                    "Detail_Articul, "
                    "Detail_Height, Detail_Width, Detail_Number, Detail_Texture, Detail_BTop, "
                    "Detail_BLeft, "
                    "Detail_BRight, Detail_BBottom, Detail_BTop2, Detail_BLeft2, Detail_BRight2, "
                    "Detail_BBottom2, Detail_Union, Detail_DontUse, Detail_Dopusk) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {target, ++position, fit(d.Name, limits::kNameLength),
                 fit(d.Articul, limits::kDetailArticulLength), d.Height, d.Width, int(d.Number),
                 int(d.Texture), d.BTop, d.BLeft, d.BRight, d.BBottom, d.BTop2, d.BLeft2, d.BRight2,
                 d.BBottom2, d.Union, d.DontUse, d.Dopusk}))
            return m_db.failure(q.lastError());
    }

    // The extra sheets are replaced the same way, with their own numbering starting again at 1.
    if (!run(QStringLiteral("DELETE FROM doplist WHERE Zakaz_No = ?"), {target}))
        return m_db.failure(q.lastError());
    position = 0;
    for (const TDopListInfo &s : order.DopLists) {
        if (!runRepeated(
                q,
                QStringLiteral("INSERT INTO doplist (Zakaz_No, ListNo, ListHeight, ListWidth, "
                               "ListNumber, ListName, ListArticul) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                {target, ++position, s.ListHeight, s.ListWidth, int(s.ListNumber),
                 fit(s.ListName, limits::kListNameLength),
                 fit(s.ListArticul, limits::kArticulLength)}))
            return m_db.failure(q.lastError());
    }

    // A commit that fails with Conflict is run again by saveChecked.
    if (const DbResult<> committed = m_db.commit(); !committed)
        return committed;
    // The order takes its new key and counter only after the commit, so a failed write leaves them
    // as they were.
    order.ZakazNo = target;
    order.Revision = revision;
    order.IsNew = false;
    order.Modified = false;
    return {};
}

DbResult<> OrderStorage::SaveAsProduct(TZakaz &order, CategoryChooser &categories)
{
    if (const DbResult<> open = checkOpen(); !open)
        return open.error();
    // The category choice gets the order's name. No choice declines before the tables are touched.
    const std::optional<CategoryChoice> category = categories.chooseCategory(order.Name);
    if (!category)
        return DbResult<>::declined();

    // A product of the same name, in any case, in the chosen category.
    auto find = [&]() -> Found {
        // Names are compared here, case-insensitively, over every product of the category. The
        // first match by unlist_id is returned.
        QSqlQuery q = sql::query(m_db);
        if (!runBound(q,
                      QStringLiteral("SELECT unlist_id, unlist_name FROM un_list WHERE "
                                     "unkat = ? ORDER BY unlist_id"),
                      {category->id}))
            return m_db.failure(q.lastError());
        while (q.next()) {
            if (q.value(1).toString().compare(order.Name, Qt::CaseInsensitive) == 0)
                return std::optional<int>(q.value(0).toInt());
        }
        if (!stepped(q))
            return m_db.failure(q.lastError());
        return std::optional<int>();
    };
    auto agree = [&](int) {
        return m_asker.ask(QStringLiteral("Категория ") + category->name +
                               QStringLiteral(" уже содержит изделие \"") + order.Name +
                               QStringLiteral("\"\rЗаменить шаблон изделия?"),
                           QStringLiteral("Изделие существует"), Buttons::YesNo) == Answer::Yes;
    };
    return saveChecked(find, agree, [&](std::optional<int> existing) {
        return writeProductRecords(order, category->id, existing);
    });
}

DbResult<> OrderStorage::writeProductRecords(const TZakaz &order, int categoryId,
                                             std::optional<int> unlistId)
{
    QSqlQuery q = sql::query(m_db);
    int id = 0;
    const QString name = fit(order.Name, limits::kNameLength);
    // A replaced product keeps its ID: its details are deleted, and its name and category are
    // rewritten.
    if (unlistId) {
        id = *unlistId;
        if (!runBound(q, QStringLiteral("DELETE FROM un_dtls WHERE unlist = ?"), {id}) ||
            !runBound(
                q,
                QStringLiteral("UPDATE un_list SET unlist_name = ?, unkat = ? WHERE unlist_id = ?"),
                {name, categoryId, id}))
            return m_db.failure(q.lastError());
    } else {
        const std::optional<int> key = insertReturning(
            q,
            QStringLiteral(
                "INSERT INTO un_list (unlist_name, unkat) VALUES (?, ?) RETURNING unlist_id"),
            {name, categoryId});
        if (!key)
            return m_db.failure(q.lastError());
        id = *key;
    }

    int position = 0;
    for (const TDetailInfo &d : order.Details) {
        // Details are numbered from 1 in list order. Union is not stored for products, and the
        // article is cut to the product column's width.
        if (!runRepeated(
                q,
                QStringLiteral("INSERT INTO un_dtls (unlist, dtl_No, dtl_Name, "
                               "dtl_Articul, dtl_Height, dtl_Width, "
                               "dtl_Num, dtl_Texture, dtl_BTop, dtl_BLeft, dtl_BRight, "
                               "dtl_BBottom, dtl_BTop2, dtl_BLeft2, "
                               "dtl_BRight2, dtl_BBottom2, dtl_DontUse, dtl_Dopusk) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {id, ++position, fit(d.Name, limits::kNameLength),
                 fit(d.Articul, limits::kProductArticulLength), d.Height, d.Width, int(d.Number),
                 int(d.Texture), d.BTop, d.BLeft, d.BRight, d.BBottom, d.BTop2, d.BLeft2, d.BRight2,
                 d.BBottom2, d.DontUse, d.Dopusk}))
            return m_db.failure(q.lastError());
    }
    if (const DbResult<> committed = m_db.commit(); !committed)
        return committed;
    return {};
}

Reported<> OrderStorage::appendDetails(TZakaz &order, std::vector<TDetailInfo> added, int addedSets,
                                       const QString &message)
{
    // A set count below 1 is read as 1. When the sets differ from the order's ComplNum, the order
    // is flattened to one set. With ComplNum 3 and 2 added sets, a stored count of 4 becomes 12,
    // an added count of 5 becomes 10, and ComplNum becomes 1. With equal set counts, the added
    // counts are kept as they are.
    addedSets = std::max(addedSets, 1);
    const bool flatten = addedSets != order.ComplNum;
    const int newComplNum = flatten ? 1 : order.ComplNum;
    const int factor = addedSets == newComplNum ? 1 : addedSets;

    // Counts live in 16-bit columns: an addition that would overflow one is refused whole.
    auto tooMany = [](long long count) { return count > limits::kMaxSmallInt; };
    auto refuse = [this](const TDetailInfo &d) {
        return reported(fail(
            DbError{DbFault::Refused,
                    {},
                    QStringLiteral("Количество деталей \"%1\" превышает %2.\rДетали не добавлены.")
                        .arg(d.Name)
                        .arg(limits::kMaxSmallInt),
                    {}}));
    };
    // Every count is checked before anything changes, and products are formed in long long, so a
    // refused addition leaves the order exactly as it was.
    for (const TDetailInfo &d : order.Details) {
        if (flatten && tooMany(static_cast<long long>(d.Number) * order.ComplNum))
            return refuse(d);
    }
    for (const TDetailInfo &d : added) {
        if (tooMany(static_cast<long long>(d.Number) * factor))
            return refuse(d);
    }

    // The order counts as modified from here on, even if the copying below fails.
    order.Modified = true;
    if (flatten) {
        for (TDetailInfo &d : order.Details)
            d.Number = std::int16_t(d.Number * order.ComplNum);
        order.ComplNum = 1;
    }
    try {
        for (TDetailInfo &d : added) {
            d.Number = std::int16_t(d.Number * factor);
            order.Details.push_back(std::move(d));
        }
    } catch (const std::bad_alloc &) {
        // After a bad_alloc, Details is emptied rather than restored.
        order.Details.clear();
        return reported(DbError{DbFault::Failed, {}, msg::noMemory(), {}, msg::noMemoryCaption()});
    }
    return {DbResult<>(), {Notice{message, QStringLiteral("Детали добавлены"), Icon::Information}}};
}

Reported<> OrderStorage::AddOrderDetails(TZakaz &order, int zakazNo)
{
    if (const DbResult<> open = checkOpen(); !open)
        return reported(open.error());
    QSqlQuery q = sql::query(m_db);
    if (!runBound(q,
                  QStringLiteral("SELECT Zakaz_ComplNum, Zakaz_Name FROM zakaz WHERE Zakaz_No = ?"),
                  {zakazNo}))
        return reported(fail(q));
    if (!q.next())
        return reported(stepped(q)
                            ? fail(notFound(QStringLiteral("Заказ не найден в базе данных.")))
                            : fail(q));
    // The stored order's set count decides, through appendDetails, how the counts are scaled.
    const int sets = q.value(0).toInt();
    const QString name = q.value(1).toString();

    std::vector<TDetailInfo> added;
    if (!runBound(q,
                  QStringLiteral("SELECT ") + QLatin1String(kDetailColumns) +
                      QStringLiteral(" FROM details WHERE Zakaz_No = ? ORDER BY Detail_No"),
                  {zakazNo}))
        return reported(fail(q));
    while (q.next())
        added.push_back(detailFromRow(q));
    if (!stepped(q))
        return reported(fail(q));
    return appendDetails(order, std::move(added), sets,
                         QStringLiteral("Детали заказа \"") + name +
                             QStringLiteral("\" добавлены в текущий заказ"));
}

Reported<> OrderStorage::AddProductDetails(TZakaz &order, int unlistId, int sets)
{
    if (const DbResult<> open = checkOpen(); !open)
        return reported(open.error());
    QSqlQuery q = sql::query(m_db);
    if (!runBound(q, QStringLiteral("SELECT unlist_name FROM un_list WHERE unlist_id = ?"),
                  {unlistId}))
        return reported(fail(q));
    if (!q.next())
        return reported(stepped(q)
                            ? fail(notFound(QStringLiteral("Изделие не найдено в каталоге.")))
                            : fail(q));
    // Product details carry Union false, because their query selects 0 in its place.
    const QString name = q.value(0).toString();

    std::vector<TDetailInfo> added;
    if (!runBound(q,
                  QStringLiteral("SELECT ") + QLatin1String(kProductDetailColumns) +
                      QStringLiteral(" FROM un_dtls WHERE unlist = ? ORDER BY dtl_No"),
                  {unlistId}))
        return reported(fail(q));
    while (q.next())
        added.push_back(detailFromRow(q));
    if (!stepped(q))
        return reported(fail(q));
    return appendDetails(order, std::move(added), sets,
                         QStringLiteral("Детали изделия \"") + name +
                             QStringLiteral("\" добавлены в текущий заказ"));
}

QString OrderStorage::incrementDecimal(const QString &digits)
{
    if (digits.isEmpty())
        return {};
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return {};
    }
    // The digits are incremented as text, so a number of any length cannot overflow. "199" becomes
    // "200", and "999" carries to "000" and gains a leading "1", giving "1000". "0099" becomes
    // "0100" and then "100".
    QString result = digits;
    int i = int(result.size()) - 1;
    for (; i >= 0; --i) {
        if (result[i] == QLatin1Char('9')) {
            result[i] = QLatin1Char('0');
        } else {
            result[i] = QChar(result[i].unicode() + 1);
            break;
        }
    }
    if (i < 0)
        result.prepend(QLatin1Char('1'));
    // The decimal text of the value: no leading zeros.
    while (result.size() > 1 && result.startsWith(QLatin1Char('0')))
        result.remove(0, 1);
    return result;
}

DbResult<QString> OrderStorage::nextNumber()
{
    QSqlQuery q = sql::query(m_db);
    if (!q.exec(QStringLiteral("SELECT DISTINCT Zakaz_Number FROM zakaz")))
        return m_db.failure(q.lastError());
    // The longest number wins, then the greater text among equal lengths: of "12", "9" and "103",
    // "103" is taken and "104" is proposed. With no stored numbers, or a best that is not all
    // digits, nothing is proposed.
    QString best;
    while (q.next()) {
        const QString n = q.value(0).toString().trimmed();
        if (n.size() > best.size() || (n.size() == best.size() && n > best))
            best = n;
    }
    if (!stepped(q))
        return m_db.failure(q.lastError());
    const QString next = incrementDecimal(best);
    // A number the column cannot hold is not proposed.
    return next.size() > limits::kNumberLength ? QString() : next;
}

QString OrderStorage::NextOrderNumber()
{
    // Nothing is proposed while the tables are closed or while the CB_OrderZNum setting is
    // unchecked. A failed read also gives empty text.
    if (!m_db.isOpen() || !m_settings.checked(setting::CB_OrderZNum))
        return {};
    const DbResult<QString> next = nextNumber();
    return next ? *next : QString();
}

DbResult<> OrderStorage::keepNumberFree(TZakaz &order)
{
    // Only a number that is still the proposed one is moved. A number the user typed is kept even
    // when it is taken.
    if (order.ProposedNumber.isEmpty() || order.Number != order.ProposedNumber ||
        !m_settings.checked(setting::CB_OrderZNum))
        return {};
    QSqlQuery q = sql::query(m_db);
    if (!runBound(q, QStringLiteral("SELECT 1 FROM zakaz WHERE Zakaz_Number = ? LIMIT 1"),
                  {fit(order.Number, limits::kNumberLength)}))
        return m_db.failure(q.lastError());
    const bool taken = q.next();
    if (!stepped(q))
        return m_db.failure(q.lastError());
    // The read is released before nextNumber runs its own query.
    q.finish();
    if (!taken)
        return {};
    const DbResult<QString> next = nextNumber();
    if (!next)
        return next.error();
    // When no next number can be given, the taken number stays.
    if (!next->isEmpty())
        order.Number = order.ProposedNumber = *next;
    return {};
}

DbResult<std::vector<OrderSummary>> OrderStorage::listOrders()
{
    if (const DbResult<> open = checkOpen(); !open)
        return open.error();
    std::vector<OrderSummary> result;
    QSqlQuery q = sql::query(m_db);
    if (!q.exec(QStringLiteral("SELECT Zakaz_No, Zakaz_Number, Zakaz_Date, Zakaz_Name, "
                               "(SELECT Matherial_Name FROM matherials WHERE "
                               "Matherial_ID = Zakaz_MatherialID), Zakaz_Oper, Zakaz_Revision "
                               "FROM zakaz ORDER BY Zakaz_No")))
        return fail(q);
    // The material name is empty when the ID names no material.
    while (q.next())
        result.push_back({q.value(0).toInt(), q.value(1).toString(), dateOf(q.value(2)),
                          q.value(3).toString(), q.value(4).toString(), q.value(5).toString(),
                          q.value(6).toInt()});
    if (!stepped(q))
        return fail(q);
    return result;
}

DbResult<WriteOutcome> OrderStorage::deleteOrder(int zakazNo, TZakaz &current, OnConflict rule,
                                                 int seenRevision)
{
    if (const DbResult<> open = checkOpen(); !open)
        return open.error();
    // For the current stored order, its own counter is compared; otherwise the caller's
    // seenRevision is. A value of -1 skips the check. With a current counter of 3 and a stored
    // counter of 4, nothing is deleted, and the stamp comes back.
    const int seen = current.ZakazNo == zakazNo && !current.IsNew ? current.Revision : seenRevision;
    if (const DbResult<> begun = m_db.beginWrite(); !begun)
        return fail(begun.error());
    if (rule == OnConflict::Refuse && seen >= 0) {
        const DbResult<std::optional<SavedStamp>> stored = stampOf(zakazNo);
        if (stored.failed())
            return fail(stored.error());
        if (*stored && savedSince(**stored, seen)) {
            m_db.rollback();
            return WriteOutcome{*stored};
        }
    }
    QSqlQuery q = sql::query(m_db);
    if (!deleteRecords(q, zakazNo))
        return fail(q);
    if (const DbResult<> committed = m_db.commit(); !committed)
        return fail(committed.error());
    // A current order whose record was deleted becomes new and modified, so its next save stores
    // it again.
    if (current.ZakazNo == zakazNo) {
        current.IsNew = true;
        current.Modified = true;
    }
    return WriteOutcome{};
}

DbResult<std::vector<OffcutBaseRow>> OrderStorage::offcutBase(const QString &material)
{
    if (const DbResult<> open = checkOpen(); !open)
        return open.error();
    const Found materialNo = materialId(material, false);
    if (materialNo.failed())
        return fail(materialNo.error());
    std::vector<OffcutBaseRow> rows;
    QSqlQuery q = sql::query(m_db);
    // An unknown material binds -1 in place of a key.
    if (!runBound(q,
                  QStringLiteral(
                      "SELECT Add_ID, Add_Height, Add_Width, Add_Count, Add_Articul FROM addoth "
                      "WHERE Add_Matherial = ? ORDER BY Add_ID"),
                  {materialNo->value_or(-1)}))
        return fail(q);
    while (q.next())
        rows.push_back({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(),
                        q.value(3).toInt(), q.value(4).toString()});
    if (!stepped(q))
        return fail(q);
    return rows;
}

namespace {

// The first column of every row of the statement, in code-point order: both kinds of database
// then give the same order, whatever the server's collation.
bool firstColumn(QSqlQuery &q, const QString &sql, QStringList *names)
{
    if (!runBound(q, sql, {}))
        return false;
    while (q.next())
        names->append(q.value(0).toString());
    names->sort(Qt::CaseSensitive);
    return stepped(q);
}

} // namespace

DbResult<QStringList> OrderStorage::bandNames(int band)
{
    // Closed tables give an empty list, not an error. Band 2 reads Zakaz_Border2; any other value
    // reads Zakaz_Border.
    if (!m_db.isOpen())
        return QStringList();
    const QString column =
        band == 2 ? QStringLiteral("Zakaz_Border2") : QStringLiteral("Zakaz_Border");
    QSqlQuery q = sql::query(m_db);
    QStringList names;
    if (!firstColumn(q, QStringLiteral("SELECT DISTINCT %1 FROM zakaz WHERE %1 <> ''").arg(column),
                     &names))
        return fail(q);
    return names;
}

DbResult<QStringList> OrderStorage::materialNames(bool withDefaultsOnly)
{
    if (!m_db.isOpen())
        return QStringList();
    QSqlQuery q = sql::query(m_db);
    QStringList names;
    // With withDefaultsOnly, only materials marked ML_Overwrite = 1 are listed.
    if (!firstColumn(
            q,
            QStringLiteral("SELECT DISTINCT Matherial_Name FROM matherials %1")
                .arg(withDefaultsOnly ? QStringLiteral("WHERE ML_Overwrite = 1 ") : QString()),
            &names))
        return fail(q);
    return names;
}

DbResult<std::optional<MaterialDefaults>> OrderStorage::materialDefaults(const QString &name)
{
    if (!m_db.isOpen())
        return std::optional<MaterialDefaults>();
    QSqlQuery q = sql::query(m_db);
    if (!runBound(q,
                  QStringLiteral(
                      "SELECT ML_Height, ML_Width, ML_Textute, ML_Border, ML_Line, ML_Dopusk, "
                      "ML_OthHeight, ML_OthWidth, ML_OthSq, ML_MaxRez, ML_OthTexture, ML_Border1, "
                      "ML_Border2, ML_Overwrite, Matherial_Name FROM matherials "
                      "ORDER BY Matherial_ID"),
                  {}))
        return fail(q);
    // Compared here: the databases' lower() folds only Latin letters.
    const QString wanted = name.trimmed();
    bool found = false;
    // The first material in ID order whose name matches the trimmed name, ignoring case, is taken.
    while (!found && q.next())
        found = q.value(14).toString().compare(wanted, Qt::CaseInsensitive) == 0;
    if (!found) {
        if (!stepped(q))
            return fail(q);
        return std::optional<MaterialDefaults>();
    }
    // A material without ML_Overwrite = 1 gives the same empty result as one not found, so the
    // caller applies no defaults.
    if (q.value(13).toInt() != 1)
        return std::optional<MaterialDefaults>();
    MaterialDefaults m;
    m.Height = q.value(0).toInt();
    m.Width = q.value(1).toInt();
    // Texture, Line and OthTexture are true only for a stored 1.
    m.Texture = q.value(2).toInt() == 1;
    m.Border = q.value(3).toInt();
    m.Line = q.value(4).toInt() == 1;
    m.Dopusk = q.value(5).toInt();
    m.OthHeight = q.value(6).toInt();
    m.OthWidth = q.value(7).toInt();
    m.OthSq = q.value(8).toDouble();
    m.MaxRez = q.value(9).toInt();
    m.OthTexture = q.value(10).toInt() == 1;
    m.Border1 = q.value(11).toString();
    m.Border2 = q.value(12).toString();
    return std::optional<MaterialDefaults>(m);
}

DbResult<> OrderStorage::writeStatistics(int zakazNo, const QString &material,
                                         const StatisticsRow &row)
{
    // The statistics are written in their own transaction, apart from any order save.
    if (const DbResult<> begun = m_db.beginWrite(); !begun)
        return fail(begun.error());
    QSqlQuery q = sql::query(m_db);
    if (!runBound(q, QStringLiteral("SELECT ID FROM info WHERE Zakaz_ID = ? ORDER BY ID LIMIT 1"),
                  {zakazNo}))
        return fail(q);
    std::optional<int> id;
    if (q.next())
        id = q.value(0).toInt();
    else if (!stepped(q))
        return fail(q);
    // The read is released before the same query object inserts a row.
    q.finish();
    // Without a row for the order, one is added, and the UPDATE below fills it; an existing row is
    // overwritten in place.
    if (!id) {
        id = insertReturning(
            q, QStringLiteral("INSERT INTO info (Zakaz_ID) VALUES (?) RETURNING ID"), {zakazNo});
        if (!id)
            return fail(q);
    }
    // The material column keeps its value when the name is not a stored material.
    const Found materialNo = materialId(material, false);
    if (materialNo.failed())
        return fail(materialNo.error());
    // When the material is unknown, NULL is bound, and COALESCE keeps the stored material ID.
    if (!runBound(
            q,
            QStringLiteral(
                "UPDATE info SET Zakaz_ID = ?, Matherial_ID = COALESCE(?, Matherial_ID), "
                "S_Math = ?, S_Details = ?, S_DelOth = ?, S_Oth = ?, P_Details = ?, L_Rez = ?, "
                "L_RezBounds = ?, L_Kromk = ?, L_Kromk2 = ? WHERE ID = ?"),
            {zakazNo, *materialNo ? QVariant(**materialNo) : QVariant(), row.material, row.details,
             row.offcuts, row.waste, row.perimeter, row.cutLength, row.trimLength, row.band1,
             row.band2, *id}))
        return fail(q);
    if (const DbResult<> committed = m_db.commit(); !committed)
        return fail(committed.error());
    return {};
}

} // namespace vedolan

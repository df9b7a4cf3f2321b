/*
 * Keeps a stock of reusable offcuts per material in the addoth table, the holds that orders place
 * on them in offres, and a counter of label identities in offident. Writes run through inWrite and
 * end with mergeOffcutRows. That merge folds rows of one article and size into one, numbers them
 * again from 1 and gives each row an identity, so a row number is not stable across a write.
 * Reservations are keyed by material, trimmed article and size, and free or reservable counts are
 * the stock minus what other orders hold. applyLedger takes off what a cutting calculation used
 * and can add what it obtained, while tablesReservation wraps freeRows and reserve as callbacks
 * that report failures through the prompt.
 */
#include "offcutstorage.h"

#include "database.h"
#include "messages.h"
#include "orderstorage.h"
#include "prompt.h"
#include "sqlsupport.h"

#include <QRegularExpression>
#include <QSqlQuery>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace vedolan {

namespace {

// The rows are read and grouped here rather than by GROUP BY: an empty and a missing article
// are one article, and the new numbering follows the same order on both kinds of database.
struct GroupKey
{
    QString articul;
    int height = 0;
    int width = 0;
    // Compares the article text first, then height, then width; the merge walks its map in this
    // order, so the new row numbers follow it.
    bool operator<(const GroupKey &o) const
    {
        return std::tie(articul, height, width) < std::tie(o.articul, o.height, o.width);
    }
};

// An article as reservations store and compare it: trimmed, empty and never null (a null text
// would be bound as NULL, which equals nothing).
QString articulOf(const QString &text)
{
    // For example "  A1 " becomes "A1", and a null or all-blank text becomes an empty string that
    // is not null.
    const QString trimmed = text.trimmed();
    return trimmed.isNull() ? QStringLiteral("") : trimmed;
}

// An offcut of a material as a reservation names it.
using PieceKey = std::tuple<QString, int, int>;
// Both overloads pass the article through articulOf, so a stock row read with trailing blanks and
// a reservation stored trimmed give equal keys.
PieceKey keyOf(const QString &articul, int height, int width)
{
    return {articulOf(articul), height, width};
}
PieceKey keyOf(const OffcutPiece &p)
{
    return keyOf(p.articul, p.height, p.width);
}

// The reservations a condition on the table picks, in the order of their key.
DbResult<std::vector<OffcutReservation>> selectReservations(Database &db, const QString &where,
                                                            const QVariantList &values)
{
    // The condition must be empty or start with a space (" WHERE ..."), and values are bound in
    // order to its placeholders. The ORDER BY covers the whole reservation key, so results come
    // grouped by order, then material.
    QSqlQuery q = sql::query(db);
    if (!sql::run(q,
                  QStringLiteral("SELECT Res_Zakaz, Res_Matherial, Res_Articul, Res_Height, "
                                 "Res_Width, Res_Count, Res_Time, Res_By FROM offres") +
                      where +
                      QStringLiteral(" ORDER BY Res_Zakaz, Res_Matherial, Res_Articul, "
                                     "Res_Height, Res_Width"),
                  values))
        return db.failure(q.lastError());
    std::vector<OffcutReservation> result;
    while (q.next()) {
        // Written in UTC with its "Z", read back as UTC.
        const QDateTime time = QDateTime::fromString(q.value(6).toString(), Qt::ISODate);
        // An unreadable time gives an invalid QDateTime, which releaseOlderThan treats as older
        // than any bound.
        result.push_back({q.value(0).toInt(),
                          q.value(1).toInt(),
                          {articulOf(q.value(2).toString()), q.value(3).toInt(), q.value(4).toInt(),
                           q.value(5).toInt()},
                          time,
                          q.value(7).toString().trimmed()});
    }
    // stepped is checked after the loop so that an error part-way through the rows is told apart
    // from the normal end of the result.
    if (!sql::stepped(q))
        return db.failure(q.lastError());
    return result;
}

// What the orders other than zakazNo reserved of each piece of the material.
DbResult<std::map<PieceKey, int>> reservedByOthers(Database &db, int materialId, int zakazNo)
{
    // Reads every reservation of the material and sums only those of other orders. If orders 7 and
    // 9 hold 2 and 1 of ("A1", 600, 400), the result for that key is 3 when zakazNo is 8 and 1
    // when it is 7.
    const auto found =
        selectReservations(db, QStringLiteral(" WHERE Res_Matherial = ?"), {materialId});
    if (!found)
        return found.error();
    std::map<PieceKey, int> reserved;
    for (const OffcutReservation &r : *found) {
        if (r.zakazNo != zakazNo)
            reserved[keyOf(r.piece)] += r.piece.count;
    }
    return reserved;
}

} // namespace

// Lists every stored offcut with its material's name, sorted by name and then by row number. The
// inner join leaves out rows whose material number matches no row of matherials, and names and
// articles come back trimmed.
DbResult<std::vector<OffcutListRow>> offcutListRows(Database &db)
{
    QSqlQuery q = sql::query(db);
    if (!sql::run(q, QStringLiteral("SELECT m.Matherial_Name, a.Add_Articul, a.Add_Height, "
                                    "a.Add_Width, a.Add_Count FROM addoth a "
                                    "INNER JOIN matherials m ON m.Matherial_ID = a.Add_Matherial "
                                    "ORDER BY m.Matherial_Name, a.Add_ID")))
        return db.failure(q.lastError());
    std::vector<OffcutListRow> rows;
    while (q.next())
        rows.push_back({q.value(0).toString().trimmed(), q.value(1).toString().trimmed(),
                        q.value(2).toInt(), q.value(3).toInt(), q.value(4).toInt()});
    if (!sql::stepped(q))
        return db.failure(q.lastError());
    return rows;
}

namespace {

// One above every identity ever given (the counter) and every one a row carries.
std::optional<int> nextIdent(QSqlQuery &q)
{
    // Fails when the statement fails or gives no row. With MAX(Oid_No) 12 and MAX(Add_Ident) 15
    // the result is 16, and on two empty tables it is 1.
    if (!sql::run(q, QStringLiteral("SELECT COALESCE(MAX(Oid_No), 0), (SELECT COALESCE(MAX("
                                    "Add_Ident), 0) FROM addoth) FROM offident")) ||
        !q.next())
        return std::nullopt;
    const int next = std::max(q.value(0).toInt(), q.value(1).toInt()) + 1;
    // finish releases the result so the same query object can run the INSERT in newIdent.
    q.finish();
    return next;
}

// Records a new identity: it names the row that carries it, or, for an obtained offcut not
// stored yet, no row; the order whose calculation obtained it (0: none), the material and size.
std::optional<int> newIdent(QSqlQuery &q, bool stored, int zakazNo, int materialId, int height,
                            int width)
{
    const std::optional<int> next = nextIdent(q);
    if (!next)
        return std::nullopt;
    // Oid_Row holds the identity itself for a stored row and NULL for one not stored yet;
    // mergeOffcutRows and applyLedger rewrite it later.
    if (!sql::run(q,
                  QStringLiteral("INSERT INTO offident (Oid_No, Oid_Row, Oid_Zakaz, "
                                 "Oid_Matherial, Oid_Height, Oid_Width) VALUES (?, ?, ?, ?, ?, ?)"),
                  {*next, stored ? QVariant(*next) : QVariant(QMetaType(QMetaType::Int)), zakazNo,
                   materialId, height, width}))
        return std::nullopt;
    return next;
}

} // namespace

// Gives a new stored identity with order 0 to each addoth row whose Add_Ident is NULL, either in
// one material or, when materialId is empty, in all of them. It returns false at the first failed
// statement and leaves that statement's error in q for the caller.
bool assignOffcutIdents(QSqlQuery &q, std::optional<int> materialId)
{
    struct Bare
    {
        int material, id, height, width;
    };
    QString select = QStringLiteral("SELECT Add_Matherial, Add_ID, Add_Height, Add_Width FROM "
                                    "addoth WHERE Add_Ident IS NULL");
    QVariantList values;
    if (materialId) {
        select += QStringLiteral(" AND Add_Matherial = ?");
        values.append(*materialId);
    }
    if (!sql::run(q, select + QStringLiteral(" ORDER BY Add_Matherial, Add_ID"), values))
        return false;
    // All rows are read before any write, because q is reused for the INSERT and UPDATE
    // statements, which would drop the open result.
    std::vector<Bare> bare;
    while (q.next())
        bare.push_back(
            {q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt()});
    if (!sql::stepped(q))
        return false;
    // Rows get their identities in row order, so within a material a lower row number gets a lower
    // identity.
    for (const Bare &b : bare) {
        const std::optional<int> ident = newIdent(q, true, 0, b.material, b.height, b.width);
        if (!ident || !sql::run(q,
                                QStringLiteral("UPDATE addoth SET Add_Ident = ? WHERE "
                                               "Add_Matherial = ? AND Add_ID = ?"),
                                {*ident, b.material, b.id}))
            return false;
    }
    return true;
}

// Reads the material's rows into groups, deletes them all and writes them back as one row per
// article and size, numbered 1, 2, ... in GroupKey order. Every caller in this file runs it inside
// inWrite, so the delete and the re-inserts land together.
DbResult<> mergeOffcutRows(Database &db, int materialId)
{
    QSqlQuery q = sql::query(db);
    if (!sql::run(q,
                  QStringLiteral("SELECT Add_Articul, Add_Height, Add_Width, Add_Count, Add_Ident "
                                 "FROM addoth WHERE Add_Matherial = ?"),
                  {materialId}))
        return db.failure(q.lastError());
    // sum is long long, so adding many int counts does not overflow before the clamp below.
    struct Group
    {
        long long sum = 0;
        std::set<int> idents;
    };
    std::map<GroupKey, Group> groups;
    while (q.next()) {
        // A NULL article reads as a null QString, which compares equal to an empty one, so both
        // fall into the same group.
        Group &g = groups[GroupKey{q.value(0).toString(), q.value(1).toInt(), q.value(2).toInt()}];
        g.sum += q.value(3).toLongLong();
        // Identities of zero or below are not kept, so a group holding only such identities is
        // written with NULL and numbered afresh below.
        if (!q.value(4).isNull() && q.value(4).toInt() > 0)
            g.idents.insert(q.value(4).toInt());
    }
    if (!sql::stepped(q))
        return db.failure(q.lastError());
    if (!sql::run(q, QStringLiteral("DELETE FROM addoth WHERE Add_Matherial = ?"), {materialId}))
        return db.failure(q.lastError());
    int id = 0;
    for (const auto &[key, group] : groups) {
        // A size whose rows add up to 0, such as a row that applyLedger left at 0, gets no row
        // back.
        if (group.sum == 0)
            continue;
        // The sum is clamped to the range from -limits::kMaxSmallInt to limits::kMaxSmallInt
        // before it is written.
        const int count =
            int(std::clamp<long long>(group.sum, -limits::kMaxSmallInt, limits::kMaxSmallInt));
        // The group's lowest identity is kept; a group with none is written with NULL and numbered
        // by assignOffcutIdents at the end.
        const QVariant kept = group.idents.empty() ? QVariant(QMetaType(QMetaType::Int))
                                                   : QVariant(*group.idents.begin());
        if (!sql::run(q,
                      QStringLiteral("INSERT INTO addoth (Add_ID, Add_Matherial, Add_Height, "
                                     "Add_Width, Add_Count, Add_Articul, Add_Ident) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                      {++id, materialId, key.height, key.width, count, key.articul, kept}))
            return db.failure(q.lastError());
        // Every other identity of the group is pointed at the kept one in offident. When rows
        // carrying 5 and 9 merge, offident rows that named 9 then name the row that carries 5.
        for (const int other : group.idents) {
            if (other != kept.toInt() &&
                !sql::run(q, QStringLiteral("UPDATE offident SET Oid_Row = ? WHERE Oid_Row = ?"),
                          {kept, other}))
                return db.failure(q.lastError());
        }
    }
    // Passing materialId limits the numbering to this material, whose rows were all just
    // rewritten.
    if (!assignOffcutIdents(q, materialId))
        return db.failure(q.lastError());
    return {};
}

// Checks the form's texts in a fixed order. Length and then width must be 1 to 9 digits and at
// least 1, and the count must be 1 to 9 digits and at most 9999, so 0 passes. Only after that are
// length and width compared with limits::kMaxSize, and the first fault is returned with its field.
std::optional<OffcutFault> checkOffcut(const QString &length, const QString &width,
                                       const QString &count)
{
    // Nine digits are at most 999999999, which fits an int, so toInt cannot overflow on a text
    // that matches.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    const std::pair<OffcutField, const QString *> sizes[] = {{OffcutField::Length, &length},
                                                             {OffcutField::Width, &width}};
    for (const auto &[field, text] : sizes) {
        if (!digits.match(*text).hasMatch() || text->toInt() < 1)
            return OffcutFault{field, msg::badNumber(*text), msg::numberCaption()};
    }
    if (!digits.match(count).hasMatch() || count.toInt() > 9999)
        return OffcutFault{OffcutField::Count, msg::badNumber(count), msg::numberCaption()};
    for (const auto &[field, text] : sizes) {
        if (text->toInt() > limits::kMaxSize)
            return OffcutFault{field, msg::sheetTooBig(), msg::errorCaption()};
    }
    return std::nullopt;
}

// Gives the lowest Matherial_ID with exactly this name, or kNoMaterial when no row has it. An
// unopened database or a failed query gives an error.
DbResult<int> OffcutStorage::materialId(const QString &name)
{
    if (const DbResult<> open = checkOpen(); !open)
        return open.error();
    QSqlQuery q = sql::query(m_db);
    if (!sql::run(q,
                  QStringLiteral("SELECT Matherial_ID FROM matherials WHERE Matherial_Name = ? "
                                 "ORDER BY Matherial_ID LIMIT 1"),
                  {name}))
        return fail(q);
    if (q.next())
        return q.value(0).toInt();
    if (!sql::stepped(q))
        return fail(q);
    return kNoMaterial;
}

// ByWidth and ByHeight sort by one side and then the other, and any other order sorts by row
// number; Add_ID breaks the ties. A NULL identity reads as 0.
DbResult<std::vector<OffcutBaseRow>> OffcutStorage::rows(int materialId, OffcutOrder order)
{
    if (const DbResult<> open = checkOpen(); !open)
        return open.error();
    const QString sorted =
        order == OffcutOrder::ByWidth    ? QStringLiteral("Add_Width, Add_Height, Add_ID")
        : order == OffcutOrder::ByHeight ? QStringLiteral("Add_Height, Add_Width, Add_ID")
                                         : QStringLiteral("Add_ID");
    QSqlQuery q = sql::query(m_db);
    if (!sql::run(q,
                  QStringLiteral("SELECT Add_ID, Add_Height, Add_Width, Add_Count, Add_Articul, "
                                 "Add_Ident FROM addoth WHERE Add_Matherial = ? ORDER BY ") +
                      sorted,
                  {materialId}))
        return fail(q);
    std::vector<OffcutBaseRow> result;
    while (q.next())
        result.push_back({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(),
                          q.value(3).toInt(), q.value(4).toString(), q.value(5).toInt()});
    if (!sql::stepped(q))
        return fail(q);
    return result;
}

// A positive row.id updates that row in place, and any other id adds a new row. Both end in a
// merge, which may fold the row into another of the same article and size and renumbers the
// material, so row.id cannot be used to find it afterwards.
DbResult<> OffcutStorage::store(int materialId, const OffcutBaseRow &row)
{
    if (const DbResult<> open = checkOpen(); !open)
        return open.error();
    return inWrite([&]() -> DbResult<> {
        QSqlQuery q = sql::query(m_db);
        // The article is trimmed and cut to limits::kArticulLength characters before either
        // statement.
        const QString articul = row.articul.trimmed().left(limits::kArticulLength);
        bool done = false;
        if (row.id > 0) {
            done = sql::run(q,
                            QStringLiteral("UPDATE addoth SET Add_Height = ?, Add_Width = ?, "
                                           "Add_Count = ?, Add_Articul = ? "
                                           "WHERE Add_Matherial = ? AND Add_ID = ?"),
                            {row.height, row.width, row.count, articul, materialId, row.id});
        } else {
            // A number after every other of the material; the merge renumbers them all.
            if (!sql::run(q,
                          QStringLiteral("SELECT COALESCE(MAX(Add_ID), 0) FROM addoth "
                                         "WHERE Add_Matherial = ?"),
                          {materialId}) ||
                !q.next())
                return failure(q);
            // finish frees the result so q can run the INSERT.
            const int id = q.value(0).toInt() + 1;
            q.finish();
            done = sql::run(q,
                            QStringLiteral("INSERT INTO addoth (Add_ID, Add_Matherial, Add_Height, "
                                           "Add_Width, Add_Count, Add_Articul) "
                                           "VALUES (?, ?, ?, ?, ?, ?)"),
                            {id, materialId, row.height, row.width, row.count, articul});
        }
        if (!done)
            return failure(q);
        return mergeOffcutRows(m_db, materialId);
    });
}

// Deletes one row without a merge, so the material's numbering keeps a gap until a later write
// merges it. Reservations in offres stay as they are.
DbResult<> OffcutStorage::remove(int materialId, int addId)
{
    if (const DbResult<> open = checkOpen(); !open)
        return open.error();
    return inWrite([&]() -> DbResult<> {
        QSqlQuery q = sql::query(m_db);
        if (!sql::run(q,
                      QStringLiteral("DELETE FROM addoth WHERE Add_Matherial = ? AND Add_ID = ?"),
                      {materialId, addId}))
            return failure(q);
        return {};
    });
}

DbResult<> OffcutStorage::MergeOffcuts(int materialId)
{
    if (const DbResult<> open = checkOpen(); !open)
        return open.error();
    return inWrite([&] { return mergeOffcutRows(m_db, materialId); });
}

// Merges every selected material and then kNoMaterial, all in one write. The first material that
// fails ends the write, and its error is returned.
DbResult<> OffcutStorage::mergeAll()
{
    if (const DbResult<> open = checkOpen(); !open)
        return open.error();
    return inWrite([&]() -> DbResult<> {
        QSqlQuery q = sql::query(m_db);
        if (!sql::run(q, QStringLiteral("SELECT Matherial_ID FROM matherials")))
            return failure(q);
        std::vector<int> ids;
        while (q.next())
            ids.push_back(q.value(0).toInt());
        if (!sql::stepped(q))
            return failure(q);
        // kNoMaterial goes after the selected ids so that rows stored under it are merged too.
        ids.push_back(kNoMaterial);
        for (int id : ids) {
            if (DbResult<> merged = mergeOffcutRows(m_db, id); !merged)
                return merged;
        }
        return {};
    });
}

// Pairs each stock row with the total that every order reserved of the same article and size, and
// with the order numbers behind that total, one entry per matching reservation. Unlike freeRows,
// it also counts the reservations of the order that asks.
DbResult<std::vector<OffcutStock>> OffcutStorage::stock(int materialId, OffcutOrder order)
{
    const auto base = rows(materialId, order);
    if (!base)
        return base.error();
    const auto found =
        selectReservations(m_db, QStringLiteral(" WHERE Res_Matherial = ?"), {materialId});
    if (!found)
        return fail(found.error());
    std::vector<OffcutStock> result;
    for (const OffcutBaseRow &row : *base) {
        OffcutStock s{row, 0, {}};
        for (const OffcutReservation &r : *found) {
            if (keyOf(r.piece) == keyOf(row.articul, row.height, row.width)) {
                s.reserved += r.piece.count;
                s.orders.push_back(r.zakazNo);
            }
        }
        result.push_back(std::move(s));
    }
    return result;
}

// Gives the material's rows less what other orders reserve. A row of 5 with 3 reserved elsewhere
// comes back with 2, and a row of 2 with 3 reserved is left out; the asking order's own
// reservations stay available to it.
DbResult<std::vector<OffcutBaseRow>> OffcutStorage::freeRows(const QString &material, int zakazNo)
{
    // The name as the order table holds it, as the calculation's base has always been found.
    const DbResult<int> m = materialId(material.left(limits::kMaterialLength));
    if (!m)
        return m.error();
    auto base = rows(*m, OffcutOrder::ByNumber);
    if (!base)
        return base;
    const auto reserved = reservedByOthers(m_db, *m, zakazNo);
    if (!reserved)
        return fail(reserved.error());
    std::vector<OffcutBaseRow> result;
    for (OffcutBaseRow row : *base) {
        const auto taken = reserved->find(keyOf(row.articul, row.height, row.width));
        if (taken != reserved->end()) {
            row.count -= taken->second;
            if (row.count <= 0)
                continue;
        }
        result.push_back(std::move(row));
    }
    return result;
}

// Replaces the order's reservations with pieces. It gives Taken without writing when any size
// wants more than stock minus other orders' holds, and Reserved after the write succeeds.
DbResult<ReserveEnd> OffcutStorage::reserve(int zakazNo, const QString &material,
                                            const std::vector<OffcutPiece> &pieces)
{
    // The name as the order table holds it, as the calculation's base has always been found.
    const DbResult<int> m = materialId(material.left(limits::kMaterialLength));
    if (!m)
        return m.error();
    // Counts of zero or less are dropped and equal keys are summed: pieces ("A1 ", 600, 400) ×1
    // and ("A1", 600, 400) ×2 become one want of 3.
    std::map<PieceKey, int> wanted;
    for (const OffcutPiece &p : pieces) {
        if (p.count > 0)
            wanted[keyOf(p)] += p.count;
    }
    bool taken = false;
    const DbResult<> done = inWrite([&]() -> DbResult<> {
        // Read inside the write: a reservation of another workstation is either committed
        // before this one begins or waits until it ends.
        const auto others = reservedByOthers(m_db, *m, zakazNo);
        if (!others)
            return others.error();
        // Stock is summed per key, so two rows of one size count together.
        std::map<PieceKey, long long> inStock;
        QSqlQuery q = sql::query(m_db);
        if (!sql::run(q,
                      QStringLiteral("SELECT Add_Articul, Add_Height, Add_Width, Add_Count "
                                     "FROM addoth WHERE Add_Matherial = ?"),
                      {*m}))
            return failure(q);
        while (q.next())
            inStock[keyOf(q.value(0).toString(), q.value(1).toInt(), q.value(2).toInt())] +=
                q.value(3).toLongLong();
        if (!sql::stepped(q))
            return failure(q);
        for (const auto &[key, count] : wanted) {
            const auto reserved = others->find(key);
            // A key missing from stock counts as 0 there. With 5 in stock and 3 held by others, 2
            // are left, so asking for 3 ends as Taken.
            const long long left =
                inStock[key] - (reserved == others->end() ? 0 : reserved->second);
            if (count > left) {
                taken = true;
                // taken is checked first after the write, which tells this outcome apart from a
                // database failure.
                return DbResult<>::declined();
            }
        }
        // This deletes the order's reservations on every material, not only this one, before the
        // new ones are inserted.
        if (!sql::run(q, QStringLiteral("DELETE FROM offres WHERE Res_Zakaz = ?"), {zakazNo}))
            return failure(q);
        // All rows of this call share one UTC time and the workstation name; selectReservations
        // reads them back and releaseOlderThan compares the time.
        const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
        const QString by = workstation();
        for (const auto &[key, count] : wanted) {
            const auto &[articul, height, width] = key;
            if (!sql::run(q,
                          QStringLiteral("INSERT INTO offres (Res_Zakaz, Res_Matherial, "
                                         "Res_Articul, Res_Height, Res_Width, Res_Count, "
                                         "Res_Time, Res_By) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                          {zakazNo, *m, articul, height, width, count, now, by}))
                return failure(q);
        }
        return {};
    });
    if (taken)
        return ReserveEnd::Taken;
    if (!done)
        return done.error();
    return ReserveEnd::Reserved;
}

// Gives one identity per (height, width) in sizes, in the same order, for offcuts that the
// calculation of zakazNo obtains from the material. An order number below 1 gives an empty list
// without touching the database. A size listed twice, or asked for again, gets the same unstored
// identity.
DbResult<std::vector<int>>
OffcutStorage::obtainedIdents(int zakazNo, const QString &material,
                              const std::vector<std::pair<int, int>> &sizes)
{
    if (zakazNo < 1)
        return std::vector<int>{};
    const DbResult<int> m = materialId(material.trimmed());
    if (!m)
        return m.error();
    std::vector<int> idents;
    const DbResult<> done = inWrite([&]() -> DbResult<> {
        QSqlQuery q = sql::query(m_db);
        for (const auto &[height, width] : sizes) {
            // One not stored yet first (the next ledger stores it), else the newest stored.
            if (!sql::run(q,
                          QStringLiteral("SELECT Oid_No FROM offident WHERE Oid_Zakaz = ? AND "
                                         "Oid_Matherial = ? AND Oid_Height = ? AND Oid_Width = ? "
                                         "ORDER BY CASE WHEN Oid_Row IS NULL THEN 0 ELSE 1 END, "
                                         "Oid_No DESC"),
                          {zakazNo, *m, height, width}))
                return failure(q);
            std::optional<int> ident;
            if (q.next())
                ident = q.value(0).toInt();
            else if (!sql::stepped(q))
                return failure(q);
            // finish frees q before newIdent runs its own statements on it.
            q.finish();
            if (!ident)
                ident = newIdent(q, false, zakazNo, *m, height, width);
            if (!ident)
                return failure(q);
            idents.push_back(*ident);
        }
        return {};
    });
    if (!done)
        return done.error();
    return idents;
}

// Looks up a piece by an offcut identity through findPiece, with the identity as the last value of
// the code; a failure goes through fail.
DbResult<std::optional<ScannedPiece>> OffcutStorage::findOffcut(int ident)
{
    if (const DbResult<> open = checkOpen(); !open)
        return open.error();
    auto found = findPiece(m_db, {CodeKind::Offcut, 0, 0, ident});
    if (!found)
        return fail(found.error());
    return found;
}

// Every reservation of every order, sorted by order, material, article and size.
DbResult<std::vector<OffcutReservation>> OffcutStorage::reservations()
{
    if (const DbResult<> open = checkOpen(); !open)
        return open.error();
    auto found = selectReservations(m_db, {}, {});
    if (!found)
        return fail(found.error());
    return found;
}

// Returns the number of reservation rows deleted, one per material, article and size held, not the
// number of pieces.
DbResult<int> OffcutStorage::release(int zakazNo)
{
    if (const DbResult<> open = checkOpen(); !open)
        return open.error();
    int released = 0;
    const DbResult<> done = inWrite([&]() -> DbResult<> {
        QSqlQuery q = sql::query(m_db);
        if (!sql::run(q, QStringLiteral("DELETE FROM offres WHERE Res_Zakaz = ?"), {zakazNo}))
            return failure(q);
        released = q.numRowsAffected();
        return {};
    });
    if (!done)
        return done.error();
    return released;
}

QString OffcutStorage::releaseQuestion(int zakazNo, int pieces)
{
    return QStringLiteral("Для заказа %1 зарезервировано деловых остатков: %2. Остатки не "
                          "списаны в расход.\rСнять резерв, чтобы их могли использовать другие "
                          "заказы?")
        .arg(zakazNo)
        .arg(pieces);
}

// Asks only for an order numbered 1 or above that holds at least one piece. A No answer, or no
// reservation at all, ends in success with nothing changed.
DbResult<> OffcutStorage::offerRelease(int zakazNo)
{
    if (zakazNo < 1)
        return {};
    const auto held = selectReservations(m_db, QStringLiteral(" WHERE Res_Zakaz = ?"), {zakazNo});
    if (!held)
        return fail(held.error());
    int pieces = 0;
    for (const OffcutReservation &r : *held)
        pieces += r.piece.count;
    if (pieces == 0 || m_asker.ask(releaseQuestion(zakazNo, pieces), releaseCaption(),
                                   Buttons::YesNo) != Answer::Yes)
        return {};
    const DbResult<int> released = release(zakazNo);
    if (!released)
        return released.error();
    return {};
}

// Deletes each reservation whose time is before the bound or cannot be read, and returns the
// deleted ones. With a bound of 10:00 UTC, one written at 09:59 goes and one written at 10:00
// stays.
DbResult<std::vector<OffcutReservation>> OffcutStorage::releaseOlderThan(const QDateTime &before)
{
    if (const DbResult<> open = checkOpen(); !open)
        return open.error();
    std::vector<OffcutReservation> released;
    const DbResult<> done = inWrite([&]() -> DbResult<> {
        const auto found = selectReservations(m_db, {}, {});
        if (!found)
            return found.error();
        QSqlQuery q = sql::query(m_db);
        for (const OffcutReservation &r : *found) {
            // A time that cannot be read is as old as can be.
            if (r.time.isValid() && r.time >= before)
                continue;
            if (!sql::run(
                    q,
                    QStringLiteral("DELETE FROM offres WHERE Res_Zakaz = ? AND "
                                   "Res_Matherial = ? AND Res_Articul = ? AND "
                                   "Res_Height = ? AND Res_Width = ?"),
                    {r.zakazNo, r.materialId, r.piece.articul, r.piece.height, r.piece.width}))
                return failure(q);
            released.push_back(r);
        }
        return {};
    });
    if (!done)
        return done.error();
    return released;
}

// Consume only takes off the used sheets, while the other mode also adds the obtained ones, so the
// warnings differ.
QString OffcutStorage::ledgerQuestion(LedgerMode mode)
{
    return mode == LedgerMode::Consume
               ? QStringLiteral(
                     "При пересчете остатков из базы данных остатков будут удалены все "
                     "использованные в раскрое листы, добавление полученных при раскрое остатков "
                     "должно быть осуществлено вручную.\rОтмена операции будет "
                     "невозможна.\rПересчитать остатки?")
               : QStringLiteral(
                     "При пересчете остатков из базы остатков будут удалены все использованные и "
                     "добавлены полученные при расчете карты листы, которые могут не совпадать с "
                     "реально полученными при раскрое.\rОтмена операции будет "
                     "невозможна.\rПересчитать остатки?");
}

// Works in two passes inside one write and then merges the material. The first pass takes each
// entry with a positive source off that row. The second pass, only in Recalculate mode, adds each
// obtained piece whose source is 0. Sheets used beyond the stock are counted down to 0 and listed
// in a notice.
Reported<> OffcutStorage::applyLedger(const QString &material, int kerf,
                                      const std::vector<LedgerEntry> &ledger, LedgerMode mode,
                                      int zakazNo)
{
    const DbResult<int> found = materialId(material);
    if (!found)
        return withItsNotice(DbResult<>(found.error()));
    const int m = *found;
    QStringList clamped;
    const DbResult<> done = inWrite([&]() -> DbResult<> {
        QSqlQuery q = sql::query(m_db);
        QSqlQuery change = sql::query(m_db);
        for (const LedgerEntry &e : ledger) {
            // A source of 0 or less names no stored row; source 0 marks an obtained piece, which
            // the second pass handles.
            if (e.source <= 0)
                continue;
            if (!sql::run(q,
                          QStringLiteral("SELECT Add_Height, Add_Width, Add_Count, Add_Articul "
                                         "FROM addoth WHERE Add_Matherial = ? AND Add_ID = ?"),
                          {m, e.source}))
                return failure(q);
            // A row deleted since the calculation is skipped.
            if (!q.next()) {
                if (!sql::stepped(q))
                    return failure(q);
                continue;
            }
            // Ledger sizes carry the kerf on each edge, so with kerf 3 a stored 600x400 row
            // matches only an entry of 606x406.
            const int height = q.value(0).toInt();
            const int width = q.value(1).toInt();
            const int stock = q.value(2).toInt();
            const QString articul = articulOf(q.value(3).toString());
            q.finish();
            // A row resized since the calculation is another piece now.
            if (height + 2 * kerf != e.height || width + 2 * kerf != e.width)
                continue;
            // For example, stock 2 with 4 used gives -2, which is set to 0 and named in the
            // notice; the merge then drops the row for its zero count.
            int left = stock - e.count;
            if (left < 0) {
                clamped.append(QStringLiteral("%1x%2: в базе %3, использовано %4")
                                   .arg(height)
                                   .arg(width)
                                   .arg(stock)
                                   .arg(e.count));
                left = 0;
            }
            if (!sql::run(change,
                          QStringLiteral("UPDATE addoth SET Add_Count = ? WHERE Add_Matherial = ? "
                                         "AND Add_ID = ?"),
                          {left, m, e.source}))
                return failure(change);
            // What the order reserved of the row is consumed now; the rest stays reserved.
            if (zakazNo > 0 &&
                (!sql::run(change,
                           QStringLiteral("UPDATE offres SET Res_Count = Res_Count - ? WHERE "
                                          "Res_Zakaz = ? AND Res_Matherial = ? AND Res_Articul = "
                                          "? AND Res_Height = ? AND Res_Width = ?"),
                           {e.count, zakazNo, m, articul, height, width}) ||
                 !sql::run(change,
                           QStringLiteral("DELETE FROM offres WHERE Res_Zakaz = ? AND "
                                          "Res_Count <= 0"),
                           {zakazNo})))
                return failure(change);
        }
        // Only Recalculate adds obtained pieces; in Consume mode the user enters them by hand.
        if (mode == LedgerMode::Recalculate) {
            for (std::size_t i = 0; i < ledger.size(); ++i) {
                const LedgerEntry &e = ledger[i];
                // The net size: the rectangle carries the kerf on each of its edges.
                const int height = e.height - 2 * kerf;
                const int width = e.width - 2 * kerf;
                // Skips used entries, empty counts and pieces that the kerf leaves with no area:
                // with kerf 3, an entry 6 wide nets 0 and is skipped.
                if (e.source != 0 || e.count <= 0 || height < 1 || width < 1)
                    continue;
                // The identity its labels were printed with, when they were; else a new one.
                std::optional<int> ident;
                if (zakazNo > 0) {
                    // MIN picks the oldest unstored identity that obtainedIdents recorded for this
                    // order and size. An aggregate always returns one row, which is NULL when
                    // nothing matches.
                    if (!sql::run(q,
                                  QStringLiteral("SELECT MIN(Oid_No) FROM offident WHERE "
                                                 "Oid_Row IS NULL AND Oid_Zakaz = ? AND "
                                                 "Oid_Matherial = ? AND Oid_Height = ? AND "
                                                 "Oid_Width = ?"),
                                  {zakazNo, m, height, width}) ||
                        !q.next())
                        return failure(q);
                    if (!q.value(0).isNull())
                        ident = q.value(0).toInt();
                    q.finish();
                }
                // Setting Oid_Row to the identity marks it as stored, so the next obtainedIdents
                // call for that size prefers any identity still unstored over it.
                if (ident && !sql::run(change,
                                       QStringLiteral(
                                           "UPDATE offident SET Oid_Row = Oid_No WHERE Oid_No = ?"),
                                       {*ident}))
                    return failure(change);
                // With no order or no printed identity, a new stored identity is made that records
                // the order number as given.
                if (!ident)
                    ident = newIdent(change, true, zakazNo, m, height, width);
                if (!ident)
                    return failure(change);
                // Numbers far above the stored ones keep the new rows apart until the merge.
                if (!sql::run(change,
                              QStringLiteral("INSERT INTO addoth (Add_ID, Add_Matherial, "
                                             "Add_Height, Add_Width, Add_Count, Add_Articul, "
                                             "Add_Ident) VALUES (?, ?, ?, ?, ?, '', ?)"),
                              {999999 - int(i), m, height, width, e.count, *ident}))
                    return failure(change);
            }
        }
        // The merge folds the new rows into stored ones of the same article and size, numbers them
        // again from 1 and keeps the lowest identity. Entry i was written as row 999999 - i, so
        // the third entry was row 999997.
        return mergeOffcutRows(m_db, m);
    });
    // A failure, or a run with nothing clamped, gives the write's own notice; otherwise the
    // clamped sizes are added as an information notice.
    if (!done || clamped.isEmpty())
        return withItsNotice(done);
    return {done,
            {Notice{QStringLiteral("В базе остатков было меньше листов, чем использовано в "
                                   "раскрое; их количество принято равным 0, листы удалены из "
                                   "базы:\r") +
                        clamped.join(QLatin1Char('\r')),
                    ledgerCaption(), Icon::Information}}};
}

// An unsaved order is offered for saving first. Cancel declines, Yes saves and stops if the save
// fails, and No goes on without saving. After that, the mode's warning must be answered Yes.
Reported<> OffcutStorage::runLedgerCommand(TZakaz &order, OrderStorage &orders,
                                           const std::vector<LedgerEntry> &ledger, LedgerMode mode)
{
    if (order.Modified) {
        const Answer a = m_asker.ask(
            QStringLiteral("Проект не записан, пересчет остатков невозможен.\rЗаписать?"),
            QStringLiteral("Проект не записан"), Buttons::YesNoCancel);
        if (a == Answer::Cancel)
            return DbResult<>::declined();
        if (a == Answer::Yes) {
            if (const DbResult<> saved = orders.Save(order); !saved)
                return {saved, saved.failed() ? Notices{noticeOf(saved.error())} : Notices{}};
        }
    }
    if (m_asker.ask(ledgerQuestion(mode), ledgerCaption(), Buttons::YesNo) != Answer::Yes)
        return DbResult<>::declined();
    // ListDopusk is used as the kerf. An order number below 0 becomes 0, which leaves every
    // order's reservations untouched.
    return applyLedger(order.Matherial.trimmed(), order.ListDopusk, ledger, mode,
                       std::max(order.ZakazNo, 0));
}

// Builds the calculation's callbacks over the tables, copying the material and the order number.
// Both callbacks capture db and prompt by reference, so those objects must outlive them. Reserving
// is offered only for an order numbered 1 or above.
BaseReservation tablesReservation(Database &db, UserPrompt &prompt, const TZakaz &order)
{
    BaseReservation r;
    const QString material = order.Matherial.trimmed();
    const int zakazNo = order.ZakazNo;
    r.freeBase = [&db, &prompt, material, zakazNo]() -> std::optional<std::vector<OffcutBaseRow>> {
        auto free = OffcutStorage(db, prompt).freeRows(material, std::max(zakazNo, 0));
        // When tellFailure returns false, the callback gives an empty optional instead of a list.
        if (!tellFailure(prompt, free))
            return std::nullopt;
        return std::move(free.value());
    };
    if (zakazNo >= 1)
        r.reserve = [&db, &prompt, material,
                     zakazNo](const std::vector<OffcutPiece> &pieces) -> std::optional<ReserveEnd> {
            const DbResult<ReserveEnd> end =
                OffcutStorage(db, prompt).reserve(zakazNo, material, pieces);
            if (!tellFailure(prompt, end))
                return std::nullopt;
            return *end;
        };
    return r;
}

} // namespace vedolan

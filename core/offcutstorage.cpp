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
    bool operator<(const GroupKey &o) const
    {
        return std::tie(articul, height, width) < std::tie(o.articul, o.height, o.width);
    }
};

} // namespace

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

DbResult<> mergeOffcutRows(Database &db, int materialId)
{
    QSqlQuery q = sql::query(db);
    if (!sql::run(q,
                  QStringLiteral("SELECT Add_Articul, Add_Height, Add_Width, Add_Count FROM addoth "
                                 "WHERE Add_Matherial = ?"),
                  {materialId}))
        return db.failure(q.lastError());
    std::map<GroupKey, long long> sums;
    while (q.next()) {
        const GroupKey key{q.value(0).toString(), q.value(1).toInt(), q.value(2).toInt()};
        sums[key] += q.value(3).toLongLong();
    }
    if (!sql::stepped(q))
        return db.failure(q.lastError());
    if (!sql::run(q, QStringLiteral("DELETE FROM addoth WHERE Add_Matherial = ?"), {materialId}))
        return db.failure(q.lastError());
    int id = 0;
    for (const auto &[key, sum] : sums) {
        if (sum == 0)
            continue;
        const int count =
            int(std::clamp<long long>(sum, -limits::kMaxSmallInt, limits::kMaxSmallInt));
        if (!sql::run(
                q,
                QStringLiteral("INSERT INTO addoth (Add_ID, Add_Matherial, Add_Height, "
                               "Add_Width, Add_Count, Add_Articul) VALUES (?, ?, ?, ?, ?, ?)"),
                {++id, materialId, key.height, key.width, count, key.articul}))
            return db.failure(q.lastError());
    }
    return {};
}

std::optional<OffcutFault> checkOffcut(const QString &length, const QString &width,
                                       const QString &count)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    const std::pair<OffcutField, const QString *> sizes[] = {{OffcutField::Length, &length},
                                                             {OffcutField::Width, &width}};
    for (const auto &[field, text] : sizes) {
        if (!digits.match(*text).hasMatch() || text->toInt() < 1)
            return OffcutFault{field,
                               QStringLiteral("Недопустимое число \"") + *text + QLatin1Char('"'),
                               msg::numberCaption()};
    }
    if (!digits.match(count).hasMatch() || count.toInt() > 9999)
        return OffcutFault{OffcutField::Count,
                           QStringLiteral("Недопустимое число \"") + count + QLatin1Char('"'),
                           msg::numberCaption()};
    for (const auto &[field, text] : sizes) {
        if (text->toInt() > limits::kMaxSize)
            return OffcutFault{field,
                               QStringLiteral("Размер листа не может быть больше 32000x32000 мм"),
                               msg::errorCaption()};
    }
    return std::nullopt;
}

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
                  QStringLiteral("SELECT Add_ID, Add_Height, Add_Width, Add_Count, Add_Articul "
                                 "FROM addoth WHERE Add_Matherial = ? ORDER BY ") +
                      sorted,
                  {materialId}))
        return fail(q);
    std::vector<OffcutBaseRow> result;
    while (q.next())
        result.push_back({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(),
                          q.value(3).toInt(), q.value(4).toString()});
    if (!sql::stepped(q))
        return fail(q);
    return result;
}

DbResult<> OffcutStorage::store(int materialId, const OffcutBaseRow &row)
{
    if (const DbResult<> open = checkOpen(); !open)
        return open.error();
    return inWrite([&]() -> DbResult<> {
        QSqlQuery q = sql::query(m_db);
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
        ids.push_back(kNoMaterial);
        for (int id : ids) {
            if (DbResult<> merged = mergeOffcutRows(m_db, id); !merged)
                return merged;
        }
        return {};
    });
}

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

Reported<> OffcutStorage::applyLedger(const QString &material, int kerf,
                                      const std::vector<LedgerEntry> &ledger, LedgerMode mode)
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
            if (e.source <= 0)
                continue;
            if (!sql::run(q,
                          QStringLiteral("SELECT Add_Height, Add_Width, Add_Count FROM addoth "
                                         "WHERE Add_Matherial = ? AND Add_ID = ?"),
                          {m, e.source}))
                return failure(q);
            if (!q.next()) {
                if (!sql::stepped(q))
                    return failure(q);
                continue;
            }
            const int height = q.value(0).toInt();
            const int width = q.value(1).toInt();
            const int stock = q.value(2).toInt();
            q.finish();
            // A row resized since the calculation is another piece now.
            if (height + 2 * kerf != e.height || width + 2 * kerf != e.width)
                continue;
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
        }
        if (mode == LedgerMode::Recalculate) {
            for (std::size_t i = 0; i < ledger.size(); ++i) {
                const LedgerEntry &e = ledger[i];
                // The net size: the rectangle carries the kerf on each of its edges.
                const int height = e.height - 2 * kerf;
                const int width = e.width - 2 * kerf;
                if (e.source != 0 || e.count <= 0 || height < 1 || width < 1)
                    continue;
                // Numbers far above the stored ones keep the new rows apart until the merge.
                if (!sql::run(change,
                              QStringLiteral("INSERT INTO addoth (Add_ID, Add_Matherial, "
                                             "Add_Height, Add_Width, Add_Count, Add_Articul) "
                                             "VALUES (?, ?, ?, ?, ?, '')"),
                              {999999 - int(i), m, height, width, e.count}))
                    return failure(change);
            }
        }
        return mergeOffcutRows(m_db, m);
    });
    if (!done || clamped.isEmpty())
        return withItsNotice(done);
    return {done,
            {Notice{QStringLiteral("В базе остатков было меньше листов, чем использовано в "
                                   "раскрое; их количество принято равным 0, листы удалены из "
                                   "базы:\r") +
                        clamped.join(QLatin1Char('\r')),
                    ledgerCaption(), Icon::Information}}};
}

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
    return applyLedger(order.Matherial.trimmed(), order.ListDopusk, ledger, mode);
}

} // namespace vedolan

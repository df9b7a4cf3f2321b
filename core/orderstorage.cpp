#include "orderstorage.h"

#include "database.h"
#include "messages.h"
#include "prompt.h"
#include "settings/settingsstore.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <new>

namespace vedolan {

namespace {

constexpr const char *kDateFormat = "yyyy-MM-dd";

QString dateText(const QDate &d)
{
    return d.isValid() ? d.toString(QLatin1String(kDateFormat)) : QString();
}

QDate dateOf(const QVariant &v)
{
    return QDate::fromString(v.toString().left(10), QLatin1String(kDateFormat));
}

// Text as a Char(n) column holds it.
QString fit(const QString &text, int width)
{
    return text.left(width);
}

const char *kDetailColumns =
    "Detail_Name, Detail_Articul, Detail_Number, Detail_Width, Detail_Height, Detail_Texture, "
    "Detail_BTop, Detail_BLeft, Detail_BRight, Detail_BBottom, Detail_BTop2, Detail_BLeft2, "
    "Detail_BRight2, Detail_BBottom2, Detail_Union, Detail_DontUse, Detail_Dopusk";

const char *kProductDetailColumns =
    "dtl_Name, dtl_Articul, dtl_Num, dtl_Width, dtl_Height, dtl_Texture, dtl_BTop, dtl_BLeft, "
    "dtl_BRight, dtl_BBottom, dtl_BTop2, dtl_BLeft2, dtl_BRight2, dtl_BBottom2, 0, dtl_DontUse, dtl_Dopusk";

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
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    return q.exec();
}

struct Identity
{
    QDate date;
    QString name;
    QString number;
};

} // namespace

OrderStorage::OrderStorage(Database &db, const SettingsStore &settings, UserPrompt &prompt)
    : m_db(db), m_settings(settings), m_prompt(prompt)
{
}

bool OrderStorage::fail(const QString &error)
{
    m_error = error;
    m_db.rollback();
    m_prompt.tell(error, msg::errorCaption(), Icon::Warning);
    return false;
}

bool OrderStorage::NewOrder(TZakaz &order)
{
    if (m_db.isOpen() && order.Modified) {
        const Answer a = m_prompt.ask(QStringLiteral("Проект не записан.\rЗаписать?"),
                                      QStringLiteral("Проект не записан"), Buttons::YesNoCancel);
        if (a == Answer::Cancel)
            return false;
        if (a == Answer::Yes && !Save(order))
            return false;
    }
    order.applyNewOrderDefaults(m_settings, NextOrderNumber());
    return true;
}

bool OrderStorage::Load(TZakaz &order, int zakazNo)
{
    if (!m_db.checkOpen(m_prompt))
        return false;
    {
        QSqlQuery exists = m_db.query();
        exists.prepare(QStringLiteral("SELECT 1 FROM main.zakaz WHERE Zakaz_No = ?"));
        exists.addBindValue(zakazNo);
        if (!exists.exec())
            return fail(exists.lastError().text());
        if (!exists.next()) {
            m_error = QStringLiteral("Заказ не найден в базе данных.");
            m_prompt.tell(m_error, msg::errorCaption(), Icon::Warning);
            return false;
        }
    }
    if (!NewOrder(order))
        return false;

    try {
        QSqlQuery q = m_db.query();
        q.prepare(QStringLiteral("SELECT ") + QLatin1String(kDetailColumns)
                  + QStringLiteral(" FROM details.details WHERE Zakaz_No = ? ORDER BY Detail_No"));
        q.addBindValue(zakazNo);
        if (!q.exec())
            return fail(q.lastError().text());
        while (q.next())
            order.Details.push_back(detailFromRow(q));

        q.prepare(QStringLiteral("SELECT ListHeight, ListWidth, ListNumber, ListName, ListArticul "
                                 "FROM doplist.doplist WHERE Zakaz_No = ? ORDER BY ListNo"));
        q.addBindValue(zakazNo);
        if (!q.exec())
            return fail(q.lastError().text());
        while (q.next()) {
            order.DopLists.push_back(TDopListInfo{q.value(0).toInt(), q.value(1).toInt(),
                                                  std::int16_t(q.value(2).toInt()),
                                                  q.value(3).toString(), q.value(4).toString()});
        }
    } catch (const std::bad_alloc &) {
        order.clearLists();
        m_prompt.tell(msg::noMemory(), msg::noMemoryCaption(), Icon::Warning);
        return false;
    }

    // A material ID that names no material gives an empty name.
    QSqlQuery h = m_db.query();
    h.prepare(QStringLiteral(
        "SELECT Zakaz_Name, Zakaz_ListArticul, Zakaz_Number, Zakaz_Date, Zakaz_ListHeight, "
        "Zakaz_ListWidth, Zakaz_ListDopusk, Zakaz_OthodS, Zakaz_OthodW, Zakaz_OthodH, "
        "Zakaz_ListTexture, Zakaz_OthodTexture, Zakaz_ComplNum, Zakaz_DopuskLine, Zakaz_DopuskLine2, "
        "Zakaz_MaxRez, Zakaz_DopuskZagot, Zakaz_DopuskList, Zakaz_DopuskEdge, Zakaz_Border, "
        "Zakaz_Border2, Zakaz_No, Zakaz_Oper, Zakaz_AddB1, Zakaz_AddB2, "
        "(SELECT Matherial_Name FROM matherials.matherials WHERE Matherial_ID = Zakaz_MatherialID), "
        "(SELECT Matherial_Name FROM matherials.matherials WHERE Matherial_ID = Zakaz_MTemplate) "
        "FROM main.zakaz WHERE Zakaz_No = ?"));
    h.addBindValue(zakazNo);
    if (!h.exec() || !h.next())
        return fail(h.lastError().text());
    order.Name = h.value(0).toString();
    order.ListArticul = h.value(1).toString();
    order.Number = h.value(2).toString();
    order.Date = dateOf(h.value(3));
    order.ListHeight = h.value(4).toInt();
    order.ListWidth = h.value(5).toInt();
    order.ListDopusk = h.value(6).toInt();
    order.OthodS = h.value(7).toDouble();
    order.OthodW = h.value(8).toInt();
    order.OthodH = h.value(9).toInt();
    order.ListTexture = h.value(10).toInt();
    order.OthodTexture = h.value(11).toInt();
    order.ComplNum = h.value(12).toInt();
    order.DopuskLine = h.value(13).toInt();
    order.DopuskLine2 = h.value(14).toInt();
    order.MaxRez = h.value(15).toInt();
    order.DopuskZagot = h.value(16).toInt();
    order.DopuskList = h.value(17).toInt();
    order.DopuskEdge = h.value(18).toInt();
    order.Border = h.value(19).toString();
    order.Border2 = h.value(20).toString();
    order.ZakazNo = h.value(21).toInt();
    order.Oper = h.value(22).toString();
    order.AddB1 = h.value(23).toInt();
    order.AddB2 = h.value(24).toInt();
    order.Matherial = h.value(25).toString();
    order.MTemplate = h.value(26).toString();
    order.Strip = order.ListHeight == -1;
    order.IsNew = false;
    order.Modified = false;
    return true;
}

bool OrderStorage::Save(TZakaz &order, bool asProduct)
{
    return asProduct ? saveProduct(order) : saveOrder(order);
}

bool OrderStorage::saveOrder(TZakaz &order)
{
    if (!order.Modified)
        return false;
    if (!m_db.checkOpen(m_prompt))
        return false;

    bool isNew = order.IsNew;
    if (!isNew) {
        QSqlQuery q = m_db.query();
        q.prepare(QStringLiteral("SELECT Zakaz_Date, Zakaz_Name, Zakaz_Number FROM main.zakaz WHERE Zakaz_No = ?"));
        q.addBindValue(order.ZakazNo);
        if (!q.exec())
            return fail(q.lastError().text());
        if (!q.next()) {
            isNew = true; // another copy deleted the stored record: store the order anew
        } else {
            const Identity own{dateOf(q.value(0)), q.value(1).toString(), q.value(2).toString()};
            if (own.date != order.Date || own.name != order.Name || own.number != order.Number) {
                const Answer a = m_prompt.ask(QStringLiteral("Заказ \"") + order.Name
                                                  + QStringLiteral("\" изменен.\rЗаменить заказ?"),
                                              QStringLiteral("Заказ изменен"), Buttons::YesNoCancel);
                if (a == Answer::Cancel)
                    return false;
                if (a == Answer::No)
                    isNew = true;
            }
        }
    }

    std::optional<int> replaceNo;
    {
        QSqlQuery q = m_db.query();
        q.prepare(QStringLiteral("SELECT Zakaz_No FROM main.zakaz WHERE Zakaz_Name = ? AND Zakaz_Number = ? "
                                 "AND Zakaz_Date = ? AND Zakaz_No <> ? ORDER BY Zakaz_No LIMIT 1"));
        q.addBindValue(fit(order.Name, limits::kNameLength));
        q.addBindValue(fit(order.Number, limits::kNumberLength));
        q.addBindValue(dateText(order.Date));
        q.addBindValue(order.ZakazNo);
        if (!q.exec())
            return fail(q.lastError().text());
        if (q.next()) {
            const int found = q.value(0).toInt();
            q.finish();
            const Answer a = m_prompt.ask(QStringLiteral("Заказ \"") + order.Name
                                              + QStringLiteral("\" уже существует.\rЗаменить?"),
                                          QStringLiteral("Заказ уже существует"), Buttons::YesNo);
            if (a != Answer::Yes)
                return false;
            replaceNo = found;
        }
    }
    return WriteRecords(order, isNew, replaceNo);
}

std::optional<int> OrderStorage::materialId(const QString &name, bool append)
{
    QSqlQuery q = m_db.query();
    q.prepare(QStringLiteral("SELECT Matherial_ID FROM matherials.matherials WHERE Matherial_Name = ? "
                             "ORDER BY Matherial_ID LIMIT 1"));
    q.addBindValue(fit(name, limits::kMaterialLength));
    if (!q.exec()) {
        m_error = q.lastError().text();
        return std::nullopt;
    }
    if (q.next())
        return q.value(0).toInt();
    if (!append)
        return std::nullopt;
    // A material made here has only its name; its default sheet parameters stay empty.
    q.prepare(QStringLiteral("INSERT INTO matherials.matherials (Matherial_Name) VALUES (?)"));
    q.addBindValue(fit(name, limits::kMaterialLength));
    if (!q.exec()) {
        m_error = q.lastError().text();
        return std::nullopt;
    }
    return q.lastInsertId().toInt();
}

bool OrderStorage::WriteRecords(TZakaz &order, bool isNew, std::optional<int> replaceNo)
{
    if (!m_db.beginWrite())
        return fail(m_db.lastError());
    QSqlQuery q = m_db.query();
    auto run = [&q](const QString &sql, const QVariantList &values) { return runBound(q, sql, values); };

    if (replaceNo) {
        for (const char *table : {"details.details", "doplist.doplist", "main.zakaz"}) {
            if (!run(QStringLiteral("DELETE FROM %1 WHERE Zakaz_No = ?").arg(QLatin1String(table)), {*replaceNo}))
                return fail(q.lastError().text());
        }
    }

    int target = order.ZakazNo;
    if (isNew) {
        if (!run(QStringLiteral("INSERT INTO main.zakaz DEFAULT VALUES"), {}))
            return fail(q.lastError().text());
        target = q.lastInsertId().toInt();
    }

    const std::optional<int> material = materialId(order.Matherial.trimmed(), true);
    if (!material)
        return fail(m_error);
    std::optional<int> templ = materialId(order.MTemplate.trimmed(), false);
    if (!templ && !m_error.isEmpty())
        return fail(m_error);
    if (!templ)
        templ = material;

    const bool updated = run(
        QStringLiteral(
            "UPDATE main.zakaz SET Zakaz_Name = ?, Zakaz_ListArticul = ?, Zakaz_Number = ?, "
            "Zakaz_Date = ?, Zakaz_ListHeight = ?, Zakaz_ListWidth = ?, Zakaz_OthodW = ?, "
            "Zakaz_OthodH = ?, Zakaz_OthodS = ?, Zakaz_ListDopusk = ?, Zakaz_ListTexture = ?, "
            "Zakaz_OthodTexture = ?, Zakaz_ComplNum = ?, Zakaz_DopuskLine = ?, Zakaz_DopuskLine2 = ?, "
            "Zakaz_MaxRez = ?, Zakaz_DopuskZagot = ?, Zakaz_DopuskList = ?, Zakaz_DopuskEdge = ?, "
            "Zakaz_AddB1 = ?, Zakaz_AddB2 = ?, Zakaz_MatherialID = ?, Zakaz_MTemplate = ?, "
            "Zakaz_Border = ?, Zakaz_Border2 = ?, Zakaz_Oper = ? WHERE Zakaz_No = ?"),
        {fit(order.Name, limits::kNameLength), fit(order.ListArticul, limits::kArticulLength),
         fit(order.Number, limits::kNumberLength), dateText(order.Date),
         order.Strip ? -1 : order.ListHeight, order.ListWidth, order.OthodW, order.OthodH,
         order.OthodS, order.ListDopusk, order.ListTexture, order.OthodTexture, order.ComplNum,
         order.DopuskLine, order.DopuskLine2, order.MaxRez, order.DopuskZagot, order.DopuskList,
         order.DopuskEdge, order.AddB1, order.AddB2, *material, *templ,
         fit(order.Border, limits::kBorderLength), fit(order.Border2, limits::kBorderLength),
         fit(order.Oper, limits::kOperLength), target});
    if (!updated)
        return fail(q.lastError().text());
    if (q.numRowsAffected() != 1)
        return fail(QStringLiteral("Запись заказа не найдена."));

    if (!run(QStringLiteral("DELETE FROM details.details WHERE Zakaz_No = ?"), {target}))
        return fail(q.lastError().text());
    int position = 0;
    for (const TDetailInfo &d : order.Details) {
        if (!run(QStringLiteral(
                     "INSERT INTO details.details (Zakaz_No, Detail_No, Detail_Name, Detail_Articul, "
                     "Detail_Height, Detail_Width, Detail_Number, Detail_Texture, Detail_BTop, Detail_BLeft, "
                     "Detail_BRight, Detail_BBottom, Detail_BTop2, Detail_BLeft2, Detail_BRight2, "
                     "Detail_BBottom2, Detail_Union, Detail_DontUse, Detail_Dopusk) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {target, ++position, fit(d.Name, limits::kNameLength),
                  fit(d.Articul, limits::kDetailArticulLength), d.Height, d.Width, int(d.Number),
                  int(d.Texture), d.BTop, d.BLeft, d.BRight, d.BBottom, d.BTop2, d.BLeft2, d.BRight2,
                  d.BBottom2, d.Union, d.DontUse, d.Dopusk}))
            return fail(q.lastError().text());
    }

    if (!run(QStringLiteral("DELETE FROM doplist.doplist WHERE Zakaz_No = ?"), {target}))
        return fail(q.lastError().text());
    position = 0;
    for (const TDopListInfo &s : order.DopLists) {
        if (!run(QStringLiteral("INSERT INTO doplist.doplist (Zakaz_No, ListNo, ListHeight, ListWidth, "
                                "ListNumber, ListName, ListArticul) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                 {target, ++position, s.ListHeight, s.ListWidth, int(s.ListNumber),
                  fit(s.ListName, limits::kListNameLength), fit(s.ListArticul, limits::kArticulLength)}))
            return fail(q.lastError().text());
    }

    if (!m_db.commit())
        return fail(m_db.lastError());
    order.ZakazNo = target;
    order.IsNew = false;
    order.Modified = false;
    return true;
}

bool OrderStorage::saveProduct(TZakaz &order)
{
    if (!m_db.checkOpen(m_prompt))
        return false;
    const std::optional<CategoryChoice> category = m_prompt.chooseCategory(order.Name);
    if (!category)
        return false;

    std::optional<int> existing;
    QSqlQuery q = m_db.query();
    q.prepare(QStringLiteral("SELECT unlist_id, unlist_name FROM un_list.un_list WHERE unkat = ? ORDER BY unlist_id"));
    q.addBindValue(category->id);
    if (!q.exec())
        return fail(q.lastError().text());
    while (q.next()) {
        if (q.value(1).toString().compare(order.Name, Qt::CaseInsensitive) == 0) {
            existing = q.value(0).toInt();
            break;
        }
    }
    q.finish();
    if (existing) {
        const Answer a = m_prompt.ask(QStringLiteral("Категория ") + category->name
                                          + QStringLiteral(" уже содержит изделие \"") + order.Name
                                          + QStringLiteral("\"\rЗаменить шаблон изделия?"),
                                      QStringLiteral("Изделие существует"), Buttons::YesNo);
        if (a != Answer::Yes)
            return false;
    }
    return writeProductRecords(order, category->id, existing);
}

bool OrderStorage::writeProductRecords(const TZakaz &order, int categoryId, std::optional<int> unlistId)
{
    if (!m_db.beginWrite())
        return fail(m_db.lastError());
    QSqlQuery q = m_db.query();
    int id = 0;
    const QString name = fit(order.Name, limits::kNameLength);
    if (unlistId) {
        id = *unlistId;
        if (!runBound(q, QStringLiteral("DELETE FROM un_dtls.un_dtls WHERE unlist = ?"), {id})
            || !runBound(q, QStringLiteral("UPDATE un_list.un_list SET unlist_name = ?, unkat = ? WHERE unlist_id = ?"),
                         {name, categoryId, id}))
            return fail(q.lastError().text());
    } else {
        if (!runBound(q, QStringLiteral("INSERT INTO un_list.un_list (unlist_name, unkat) VALUES (?, ?)"),
                      {name, categoryId}))
            return fail(q.lastError().text());
        id = q.lastInsertId().toInt();
    }

    int position = 0;
    for (const TDetailInfo &d : order.Details) {
        if (!runBound(q, QStringLiteral(
                             "INSERT INTO un_dtls.un_dtls (unlist, dtl_No, dtl_Name, dtl_Articul, dtl_Height, dtl_Width, "
                             "dtl_Num, dtl_Texture, dtl_BTop, dtl_BLeft, dtl_BRight, dtl_BBottom, dtl_BTop2, dtl_BLeft2, "
                             "dtl_BRight2, dtl_BBottom2, dtl_DontUse, dtl_Dopusk) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      {id, ++position, fit(d.Name, limits::kNameLength),
                       fit(d.Articul, limits::kProductArticulLength), d.Height, d.Width, int(d.Number),
                       int(d.Texture), d.BTop, d.BLeft, d.BRight, d.BBottom, d.BTop2, d.BLeft2, d.BRight2,
                       d.BBottom2, d.DontUse, d.Dopusk}))
            return fail(q.lastError().text());
    }
    if (!m_db.commit())
        return fail(m_db.lastError());
    return true;
}

bool OrderStorage::appendDetails(TZakaz &order, std::vector<TDetailInfo> added, int addedSets,
                                 const QString &message)
{
    addedSets = std::max(addedSets, 1);
    const bool flatten = addedSets != order.ComplNum;
    const int newComplNum = flatten ? 1 : order.ComplNum;
    const int factor = addedSets == newComplNum ? 1 : addedSets;

    // Counts live in 16-bit columns: an addition that would overflow one is refused whole.
    auto tooMany = [](long long count) { return count > limits::kMaxSmallInt; };
    for (const TDetailInfo &d : order.Details) {
        if (flatten && tooMany(static_cast<long long>(d.Number) * order.ComplNum))
            return fail(QStringLiteral("Количество деталей \"%1\" превышает %2.\rДетали не добавлены.")
                            .arg(d.Name).arg(limits::kMaxSmallInt));
    }
    for (const TDetailInfo &d : added) {
        if (tooMany(static_cast<long long>(d.Number) * factor))
            return fail(QStringLiteral("Количество деталей \"%1\" превышает %2.\rДетали не добавлены.")
                            .arg(d.Name).arg(limits::kMaxSmallInt));
    }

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
        order.Details.clear();
        m_prompt.tell(msg::noMemory(), msg::noMemoryCaption(), Icon::Warning);
        return false;
    }
    m_prompt.tell(message, QStringLiteral("Детали добавлены"), Icon::Information);
    return true;
}

bool OrderStorage::AddOrderDetails(TZakaz &order, int zakazNo)
{
    if (!m_db.checkOpen(m_prompt))
        return false;
    QSqlQuery q = m_db.query();
    q.prepare(QStringLiteral("SELECT Zakaz_ComplNum, Zakaz_Name FROM main.zakaz WHERE Zakaz_No = ?"));
    q.addBindValue(zakazNo);
    if (!q.exec())
        return fail(q.lastError().text());
    if (!q.next())
        return fail(QStringLiteral("Заказ не найден в базе данных."));
    const int sets = q.value(0).toInt();
    const QString name = q.value(1).toString();

    std::vector<TDetailInfo> added;
    q.prepare(QStringLiteral("SELECT ") + QLatin1String(kDetailColumns)
              + QStringLiteral(" FROM details.details WHERE Zakaz_No = ? ORDER BY Detail_No"));
    q.addBindValue(zakazNo);
    if (!q.exec())
        return fail(q.lastError().text());
    while (q.next())
        added.push_back(detailFromRow(q));
    return appendDetails(order, std::move(added), sets,
                         QStringLiteral("Детали заказа \"") + name + QStringLiteral("\" добавлены в текущий заказ"));
}

bool OrderStorage::AddProductDetails(TZakaz &order, int unlistId, int sets)
{
    if (!m_db.checkOpen(m_prompt))
        return false;
    QSqlQuery q = m_db.query();
    q.prepare(QStringLiteral("SELECT unlist_name FROM un_list.un_list WHERE unlist_id = ?"));
    q.addBindValue(unlistId);
    if (!q.exec())
        return fail(q.lastError().text());
    if (!q.next())
        return fail(QStringLiteral("Изделие не найдено в каталоге."));
    const QString name = q.value(0).toString();

    std::vector<TDetailInfo> added;
    q.prepare(QStringLiteral("SELECT ") + QLatin1String(kProductDetailColumns)
              + QStringLiteral(" FROM un_dtls.un_dtls WHERE unlist = ? ORDER BY dtl_No"));
    q.addBindValue(unlistId);
    if (!q.exec())
        return fail(q.lastError().text());
    while (q.next())
        added.push_back(detailFromRow(q));
    return appendDetails(order, std::move(added), sets,
                         QStringLiteral("Детали изделия \"") + name + QStringLiteral("\" добавлены в текущий заказ"));
}

QString OrderStorage::incrementDecimal(const QString &digits)
{
    if (digits.isEmpty())
        return {};
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return {};
    }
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

QString OrderStorage::NextOrderNumber()
{
    if (!m_db.isOpen() || !m_settings.checked(setting::CB_OrderZNum))
        return {};
    QSqlQuery q = m_db.query();
    if (!q.exec(QStringLiteral("SELECT DISTINCT Zakaz_Number FROM main.zakaz ORDER BY Zakaz_Number")))
        return {};
    QString best;
    while (q.next()) {
        const QString n = q.value(0).toString().trimmed();
        if (n.size() > best.size() || (n.size() == best.size() && n > best))
            best = n;
    }
    const QString next = incrementDecimal(best);
    // A number the column cannot hold is not proposed.
    return next.size() > limits::kNumberLength ? QString() : next;
}

std::vector<OrderSummary> OrderStorage::listOrders()
{
    std::vector<OrderSummary> result;
    QSqlQuery q = m_db.query();
    if (!q.exec(QStringLiteral("SELECT Zakaz_No, Zakaz_Number, Zakaz_Date, Zakaz_Name, "
                               "(SELECT Matherial_Name FROM matherials.matherials WHERE Matherial_ID = Zakaz_MatherialID) "
                               "FROM main.zakaz ORDER BY Zakaz_No"))) {
        m_error = q.lastError().text();
        return result;
    }
    while (q.next())
        result.push_back({q.value(0).toInt(), q.value(1).toString(), dateOf(q.value(2)),
                          q.value(3).toString(), q.value(4).toString()});
    return result;
}

std::vector<OffcutBaseRow> OrderStorage::offcutBase(const QString &material)
{
    std::vector<OffcutBaseRow> rows;
    const int materialNo = materialId(material, false).value_or(-1);
    QSqlQuery q = m_db.query();
    q.prepare(QStringLiteral("SELECT Add_ID, Add_Height, Add_Width, Add_Count, Add_Articul FROM addoth.addoth "
                             "WHERE Add_Matherial = ? ORDER BY Add_ID"));
    q.addBindValue(materialNo);
    if (!q.exec()) {
        m_error = q.lastError().text();
        return rows;
    }
    while (q.next())
        rows.push_back({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt(),
                        q.value(4).toString()});
    return rows;
}

bool OrderStorage::writeStatistics(int zakazNo, const QString &material, const StatisticsRow &row)
{
    if (!m_db.beginWrite())
        return fail(m_db.lastError());
    QSqlQuery q = m_db.query();
    q.prepare(QStringLiteral("SELECT ID FROM info.info WHERE Zakaz_ID = ? ORDER BY ID LIMIT 1"));
    q.addBindValue(zakazNo);
    if (!q.exec())
        return fail(q.lastError().text());
    std::optional<int> id;
    if (q.next())
        id = q.value(0).toInt();
    q.finish();
    if (!id) {
        q.prepare(QStringLiteral("INSERT INTO info.info (Zakaz_ID) VALUES (?)"));
        q.addBindValue(zakazNo);
        if (!q.exec())
            return fail(q.lastError().text());
        id = q.lastInsertId().toInt();
    }
    // The material column keeps its value when the name is not a stored material.
    const std::optional<int> materialNo = materialId(material, false);
    if (!runBound(q, QStringLiteral("UPDATE info.info SET Zakaz_ID = ?, Matherial_ID = COALESCE(?, Matherial_ID), "
                                    "S_Math = ?, S_Details = ?, S_DelOth = ?, S_Oth = ?, P_Details = ?, L_Rez = ?, "
                                    "L_RezBounds = ?, L_Kromk = ?, L_Kromk2 = ? WHERE ID = ?"),
                  {zakazNo, materialNo ? QVariant(*materialNo) : QVariant(), row.material, row.details, row.offcuts,
                   row.waste, row.perimeter, row.cutLength, row.trimLength, row.band1, row.band2, *id}))
        return fail(q.lastError().text());
    if (!m_db.commit())
        return fail(m_db.lastError());
    return true;
}

} // namespace vedolan

/*
 * Reads and changes the matherials table, and checks and converts the texts of the material
 * defaults dialog. The free functions form the dialog's pipeline: MaterialDefaultsText::of fills
 * the fields from a row, checkDefaults validates them while the defaults are switched on, and
 * withDefaults turns them into the row that writeDefaults stores. The MaterialStorage methods
 * check that the database is open, read through list or byId, and make every change inside an
 * inWrite call whose lambda returns a DbResult; rename and remove also change the addoth offcut
 * rows and the zakaz orders in that same call. Names are compared trimmed and without case.
 */
#include "materialstorage.h"

#include "database.h"
#include "messages.h"
#include "offcutstorage.h"
#include "prompt.h"
#include "sqlsupport.h"
#include "zakaz.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSqlQuery>

#include <algorithm>
#include <limits>

namespace vedolan {

namespace {

// The column order here is the index order recordOf reads, so adding or moving a column means
// changing both.
const char *kColumns = "Matherial_ID, Matherial_Name, ML_Overwrite, ML_Height, ML_Width, "
                       "ML_Textute, ML_Border, ML_Line, ML_Dopusk, ML_OthHeight, ML_OthWidth, "
                       "ML_OthTexture, ML_OthSq, ML_MaxRez, ML_Border1, ML_Border2, ML_Edge";

// A NULL column converts to 0 or an empty string, which is how an empty column reads.
MaterialRecord recordOf(const QSqlQuery &q)
{
    MaterialRecord r;
    r.id = q.value(0).toInt();
    r.name = q.value(1).toString();
    r.Overwrite = q.value(2).toInt();
    r.Height = q.value(3).toInt();
    r.Width = q.value(4).toInt();
    r.Textute = q.value(5).toInt();
    r.Border = q.value(6).toInt();
    r.Line = q.value(7).toInt();
    r.Dopusk = q.value(8).toInt();
    r.OthHeight = q.value(9).toInt();
    r.OthWidth = q.value(10).toInt();
    r.OthTexture = q.value(11).toInt();
    r.OthSq = q.value(12).toDouble();
    r.MaxRez = q.value(13).toInt();
    r.Border1 = q.value(14).toString();
    r.Border2 = q.value(15).toString();
    r.Edge = q.value(16).toInt();
    return r;
}

// Surrounding spaces and letter case are ignored, so " Oak " and "oak" are the same name.
bool sameName(const QString &a, const QString &b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

QString quotedName(const QString &name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// A number as the dialog's first check takes it: trimmed, digits only, however many (a number
// too large to hold counts as the largest).
std::optional<qint64> digitsValue(const QString &text)
{
    // Only ASCII digits after trimming; a sign, a separator or an inner space makes the text no
    // number.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    const QString t = text.trimmed();
    if (!digits.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = t.toLongLong(&ok);
    // With digits only, toLongLong fails just on overflow, e.g. twenty nines, which then counts as
    // qint64's maximum and so exceeds any smaller maximum.
    return ok ? value : std::numeric_limits<qint64>::max();
}

// A whole number as the dialog stores it: digits only, at most what a SmallInt column holds.
std::optional<int> whole(const QString &text)
{
    const std::optional<qint64> value = digitsValue(text);
    // A value above limits::kMaxSmallInt is no whole number here, so withDefaults stores 0 for it.
    if (!value || *value > limits::kMaxSmallInt)
        return std::nullopt;
    return int(*value);
}

// A decimal with "." or "," as its separator.
std::optional<double> decimal(const QString &text)
{
    // Accepts "12", "12.", "12,5" and ",5", but not "." alone, a sign or an exponent.
    static const QRegularExpression number(QStringLiteral("^([0-9]+[.,]?[0-9]*|[.,][0-9]+)$"));
    QString t = text.trimmed();
    if (!number.match(t).hasMatch())
        return std::nullopt;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return t.toDouble();
}

} // namespace

MaterialDefaultsText MaterialDefaultsText::of(const MaterialRecord &row)
{
    MaterialDefaultsText t;
    // Flags are on only when stored as 1; any other stored value reads as off.
    t.overwrite = row.Overwrite == 1;
    // A length of 0 or less, as strip mode stores, shows an empty field.
    t.height = row.Height > 0 ? QString::number(row.Height) : QString();
    t.width = QString::number(row.Width);
    t.texture = row.Textute == 1;
    // Negative stored values show as 0 here, while width and dopusk show as stored.
    t.border = QString::number(std::max(row.Border, 0));
    t.strip = row.Line == 1;
    t.dopusk = QString::number(row.Dopusk);
    t.othHeight = QString::number(std::max(row.OthHeight, 0));
    // The area is shown in the user's locale with up to 10 significant digits, e.g. 0.25 as "0,25"
    // where the locale uses a decimal comma; decimal() reads either separator back.
    t.othSq = row.OthSq > 0 ? QLocale().toString(row.OthSq, 'g', 10) : QStringLiteral("0");
    t.othWidth = QString::number(std::max(row.OthWidth, 0));
    t.othTexture = row.OthTexture == 1;
    t.maxRez = QString::number(std::max(row.MaxRez, 0));
    t.border1 = row.Border1;
    t.border2 = row.Border2;
    return t;
}

std::optional<DefaultsFault> checkDefaults(const MaterialDefaultsText &t)
{
    // With the defaults switched off nothing is checked, and withDefaults turns texts that are no
    // numbers into 0.
    if (!t.overwrite)
        return std::nullopt;
    struct Whole
    {
        DefaultsField field;
        const QString *text;
        qint64 min;
        qint64 max;
        const char16_t *name;
    };
    // The sheet's size is any number here: the size check below names one too large.
    constexpr qint64 kSizeChecked = std::numeric_limits<qint64>::max();
    // Each entry names the field, its text, its allowed range and its name in the message; the
    // array order is the check order and so decides which fault is reported first.
    const Whole wholes[] = {
        {DefaultsField::Height, &t.height, 1, kSizeChecked, u"длина листа"},
        {DefaultsField::Width, &t.width, 1, kSizeChecked, u"ширина листа"},
        {DefaultsField::Dopusk, &t.dopusk, 0, 9999, u"ширина реза"},
        {DefaultsField::Border, &t.border, 0, 9999, u"отступ по периметру листа"},
        {DefaultsField::OthWidth, &t.othWidth, 0, limits::kMaxSmallInt, u"ширина делового остатка"},
        {DefaultsField::OthHeight, &t.othHeight, 0, limits::kMaxSmallInt,
         u"длина делового остатка"},
        {DefaultsField::MaxRez, &t.maxRez, 0, limits::kMaxSmallInt, u"максимальная длина реза"},
    };
    const QString badNumber = msg::numberCaption();
    for (const Whole &w : wholes) {
        // In strip mode the length field is hidden, so its text is not checked and is stored as 0.
        if (w.field == DefaultsField::Height && t.strip)
            continue;
        const std::optional<qint64> value = digitsValue(*w.text);
        // E.g. a dopusk of "10000" fails as more than 9999, and "-1" as not digits only.
        if (!value || *value < w.min || *value > w.max)
            return DefaultsFault{w.field,
                                 msg::badNumber(*w.text) + QStringLiteral(" в параметре ") +
                                     QString::fromUtf16(w.name),
                                 badNumber};
    }
    // The area is the only decimal field; an empty text fails the pattern and so is refused.
    const std::optional<double> area = decimal(t.othSq);
    if (!area || *area > limits::kMaxOffcutArea)
        return DefaultsFault{DefaultsField::OthSq,
                             msg::badNumber(t.othSq) +
                                 QStringLiteral(" в параметре минимальная площадь остатка."),
                             badNumber};
    const QString tooLarge = QStringLiteral("Размер листа не может быть больше 32000x32000мм");
    // Both texts passed the loop, so digitsValue has a value here; a size above limits::kMaxSize
    // passes the loop, whose maximum for it is unbounded, and is refused only here with the size
    // message.
    if (!t.strip && *digitsValue(t.height) > limits::kMaxSize)
        return DefaultsFault{DefaultsField::Height, tooLarge, QStringLiteral("Заказ")};
    if (*digitsValue(t.width) > limits::kMaxSize)
        return DefaultsFault{DefaultsField::Width, tooLarge, QStringLiteral("Заказ")};
    return std::nullopt;
}

MaterialRecord withDefaults(MaterialRecord row, const MaterialDefaultsText &t)
{
    // A text that is not a whole number within limits::kMaxSmallInt becomes 0.
    auto number = [](const QString &text) { return whole(text).value_or(0); };
    // Only the defaults are replaced; id, name and Edge keep the values of the row passed in.
    row.Overwrite = t.overwrite ? 1 : 0;
    // Strip mode stores the length as 0 whatever its field holds.
    row.Height = t.strip ? 0 : number(t.height);
    row.Width = number(t.width);
    row.Border = number(t.border);
    row.Dopusk = number(t.dopusk);
    row.OthHeight = number(t.othHeight);
    row.OthWidth = number(t.othWidth);
    row.MaxRez = number(t.maxRez);
    row.OthSq = decimal(t.othSq).value_or(0);
    row.Textute = t.texture ? 1 : 0;
    row.OthTexture = t.othTexture ? 1 : 0;
    row.Line = t.strip ? 1 : 0;
    // Border texts are trimmed and cut to limits::kBorderLength characters.
    row.Border1 = t.border1.trimmed().left(limits::kBorderLength);
    row.Border2 = t.border2.trimmed().left(limits::kBorderLength);
    return row;
}

DbResult<std::vector<MaterialRecord>> MaterialStorage::list()
{
    // A closed database returns its error before any query runs.
    if (const DbResult<> open = checkOpen(); !open)
        return open.error();
    QSqlQuery q = sql::query(m_db);
    if (!sql::run(q, QStringLiteral("SELECT ") + QLatin1String(kColumns) +
                         QStringLiteral(" FROM matherials")))
        return fail(q);
    std::vector<MaterialRecord> rows;
    while (q.next())
        rows.push_back(recordOf(q));
    // The loop also ends when stepping fails; this check returns that as a failure instead of a
    // shortened list.
    if (!sql::stepped(q))
        return fail(q);
    // Sorted here: the server's collation orders text differently from a folder's tables.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const MaterialRecord &a, const MaterialRecord &b) {
                         // Case-insensitive order first; names differing only in case fall back to
                         // a case-sensitive comparison, so "Oak" always comes before "oak", and
                         // stable_sort keeps exact duplicates in the order they were read.
                         const int c = a.name.compare(b.name, Qt::CaseInsensitive);
                         return c != 0 ? c < 0 : a.name < b.name;
                     });
    return rows;
}

DbResult<std::optional<MaterialRecord>> MaterialStorage::find(const QString &name)
{
    const auto rows = list();
    if (!rows)
        return rows.error();
    // An exact match wins even if a match differing in case comes earlier in name order; otherwise
    // the first case-insensitive match is returned, or nullopt when there is none.
    std::optional<MaterialRecord> similar;
    for (const MaterialRecord &r : *rows) {
        if (r.name == name)
            return std::optional<MaterialRecord>(r);
        if (!similar && sameName(r.name, name))
            similar = r;
    }
    return similar;
}

DbResult<std::optional<MaterialRecord>> MaterialStorage::byId(int id)
{
    // No open check here: every caller, including the write inside rename, has checked it already.
    QSqlQuery q = sql::query(m_db);
    if (!sql::run(q,
                  QStringLiteral("SELECT ") + QLatin1String(kColumns) +
                      QStringLiteral(" FROM matherials WHERE Matherial_ID = ?"),
                  {id}))
        return failure(q);
    // Only the first row is read, Matherial_ID being taken as identifying one material.
    if (q.next())
        return std::optional<MaterialRecord>(recordOf(q));
    if (!sql::stepped(q))
        return failure(q);
    return std::optional<MaterialRecord>();
}

DbResult<int> MaterialStorage::add(const QString &typed)
{
    if (const DbResult<> open = checkOpen(); !open)
        return open.error();
    // The name is trimmed and cut to limits::kMaterialLength before both the duplicate check and
    // the insert, so the stored name is the one compared.
    const QString name = typed.trimmed().left(limits::kMaterialLength);
    int id = 0;
    bool exists = false;
    // The duplicate scan and the insert run inside one inWrite call, so no other write comes
    // between them.
    const DbResult<> done = inWrite([&]() -> DbResult<> {
        QSqlQuery q = sql::query(m_db);
        if (!sql::run(q, QStringLiteral("SELECT Matherial_Name FROM matherials")))
            return failure(q);
        // The scan stops at the first case-insensitive match; these rows are not sorted.
        while (!exists && q.next())
            exists = sameName(q.value(0).toString(), name);
        if (!sql::stepped(q))
            return failure(q);
        if (exists)
            return DbResult<>::declined();
        const std::optional<int> key = sql::insertKey(
            q,
            QStringLiteral(
                "INSERT INTO matherials (Matherial_Name) VALUES (?) RETURNING Matherial_ID"),
            {name});
        if (!key)
            return failure(q);
        id = *key;
        return {};
    });
    // exists is tested before done, because done then holds the declined result, not an error.
    if (exists)
        return DbResult<int>::refused(refusal(QStringLiteral("Материал ") + quotedName(name) +
                                                  QStringLiteral(" уже введен.\rДобавление не "
                                                                 "осуществлено."),
                                              existsCaption()));
    if (!done)
        return done.error();
    return id;
}

DbResult<> MaterialStorage::rename(int id, const QString &typed, ProgressSink *progress)
{
    if (const DbResult<> open = checkOpen(); !open)
        return open.error();
    const QString name = typed.trimmed().left(limits::kMaterialLength);
    const auto rows = list();
    if (!rows)
        return rows.error();
    // self and other are looked up in the same list that was read once.
    const auto self = std::find_if(rows->begin(), rows->end(),
                                   [id](const MaterialRecord &r) { return r.id == id; });
    if (self == rows->end())
        return fail(DbError{DbFault::NotFound, {}, QStringLiteral("Материал не найден."), {}});
    const auto other = std::find_if(rows->begin(), rows->end(), [&](const MaterialRecord &r) {
        return r.id != id && sameName(r.name, name);
    });

    // No other material has the name, which includes renaming a material to another letter case of
    // its own name, since the search skips its own id; that is a plain update.
    if (other == rows->end()) {
        return inWrite([&]() -> DbResult<> {
            QSqlQuery q = sql::query(m_db);
            if (!sql::run(q,
                          QStringLiteral(
                              "UPDATE matherials SET Matherial_Name = ? WHERE Matherial_ID = ?"),
                          {name, id}))
                return failure(q);
            return {};
        });
    }

    // Merging needs the user's Yes; any other answer declines with nothing changed.
    if (m_asker.ask(QStringLiteral("Материал ") + quotedName(name) +
                        QStringLiteral(" уже введен.\rЗаменить материал ") +
                        quotedName(self->name) + QStringLiteral(" на материал ") +
                        quotedName(name) + QStringLiteral("?"),
                    existsCaption(), Buttons::YesNo) != Answer::Yes)
        return DbResult<>::declined();

    const int target = other->id;
    return inWrite(
        [&]() -> DbResult<> {
            // The other material may have gone while the question was open.
            const auto still = byId(target);
            if (!still)
                return still.error();
            if (!*still)
                return DbError{DbFault::NotFound,
                               {},
                               QStringLiteral("Материал ") + quotedName(name) +
                                   QStringLiteral(" не найден."),
                               {}};
            QSqlQuery q = sql::query(m_db);
            // The moved offcuts take numbers that cannot meet those of the other material until
            // the merge renumbers them.
            DbResult<> done = runStep(q,
                                      QStringLiteral("UPDATE addoth SET Add_Matherial = ?, Add_ID "
                                                     "= 999999 - Add_ID WHERE Add_Matherial = ?"),
                                      {target, id}, progress);
            // Each later step runs only while done holds success, so the first failing step is
            // what inWrite gets back.
            if (done)
                done = mergeOffcutRows(m_db, target);
            // The orders move after the offcuts, and the material row is deleted last, once
            // nothing is moved under it any more.
            if (done)
                done = runStep(q,
                               QStringLiteral("UPDATE zakaz SET Zakaz_MatherialID = ? WHERE "
                                              "Zakaz_MatherialID = ?"),
                               {target, id}, progress);
            if (done)
                done = runStep(q, QStringLiteral("DELETE FROM matherials WHERE Matherial_ID = ?"),
                               {id}, progress);
            return done;
        },
        progress, progressText(), 4);
}

DbResult<> MaterialStorage::remove(int id, ProgressSink *progress)
{
    if (const DbResult<> open = checkOpen(); !open)
        return open.error();
    QSqlQuery q = sql::query(m_db);
    // The row is read again by id, so a material removed meanwhile is reported as not found.
    const auto row = byId(id);
    if (!row)
        return fail(row.error());
    if (!*row)
        return fail(DbError{DbFault::NotFound, {}, QStringLiteral("Материал не найден."), {}});
    // The empty-named material stands for the settings' standard sheet and is refused before any
    // question.
    if ((*row)->isDefault())
        return refuseDefaultRemoval();
    if (m_asker.ask(QStringLiteral("Удалить материал ") + quotedName((*row)->name) +
                        QStringLiteral(" и все дополнительные деловые остатки по материалу?"),
                    deleteCaption(), Buttons::YesNo) != Answer::Yes)
        return DbResult<>::declined();

    return inWrite(
        [&]() -> DbResult<> {
            // Offcuts are deleted first, orders are pointed at material 0, and the material row
            // goes last; the loop stops at the first failing statement.
            for (const char *statement :
                 {"DELETE FROM addoth WHERE Add_Matherial = ?",
                  "UPDATE zakaz SET Zakaz_MatherialID = 0 WHERE Zakaz_MatherialID = ?",
                  "DELETE FROM matherials WHERE Matherial_ID = ?"}) {
                if (DbResult<> done = runStep(q, QLatin1String(statement), {id}, progress); !done)
                    return done;
            }
            return {};
        },
        progress, progressText(), 3);
}

DbResult<MaterialRecord> MaterialStorage::forConfiguring(int id)
{
    if (const DbResult<> open = checkOpen(); !open)
        return open.error();
    const auto row = byId(id);
    if (!row)
        return fail(row.error());
    if (!*row)
        return fail(DbError{DbFault::NotFound, {}, QStringLiteral("Материал не найден."), {}});
    // The default material's parameters are set in the settings, so it is refused here with the
    // message saying where.
    if ((*row)->isDefault())
        return DbResult<MaterialRecord>::refused(refuseDefaultConfiguring().error());
    return **row;
}

DbResult<> MaterialStorage::refuseDefaultRemoval()
{
    return DbResult<>::refused(
        refusal(QStringLiteral("Материал по умолчанию не может быть удален"), deleteCaption()));
}

DbResult<> MaterialStorage::refuseDefaultConfiguring()
{
    return DbResult<>::refused(
        refusal(QStringLiteral("Изменение параметров материала по умолчанию осуществляется в "
                               "настройках листа по умолчанию из меню \"Настройка\""),
                QStringLiteral("Изменение материала")));
}

DbResult<> MaterialStorage::writeDefaults(const MaterialRecord &r)
{
    if (const DbResult<> open = checkOpen(); !open)
        return open.error();
    // Every ML_ column except ML_Edge is written from r, in the order of the placeholders;
    // Matherial_Name stays as it is.
    return inWrite([&]() -> DbResult<> {
        QSqlQuery q = sql::query(m_db);
        if (!sql::run(q,
                      QStringLiteral(
                          "UPDATE matherials SET ML_Overwrite = ?, ML_Height = ?, ML_Width = ?, "
                          "ML_Textute = ?, ML_Border = ?, ML_Line = ?, ML_Dopusk = ?, "
                          "ML_OthHeight = ?, ML_OthWidth = ?, ML_OthTexture = ?, ML_OthSq = ?, "
                          "ML_MaxRez = ?, ML_Border1 = ?, ML_Border2 = ? WHERE Matherial_ID = ?"),
                      {r.Overwrite, r.Height, r.Width, r.Textute, r.Border, r.Line, r.Dopusk,
                       r.OthHeight, r.OthWidth, r.OthTexture, r.OthSq, r.MaxRez, r.Border1,
                       r.Border2, r.id}))
            return failure(q);
        return {};
    });
}

} // namespace vedolan

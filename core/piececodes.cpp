/*
 * Builds the barcode texts of order details and offcuts, reads a scanned text back into a code,
 * and looks up in the database what that code names. detailCode and offcutCode write the two forms
 * that parsePieceCode accepts, so a printed label reads back to the same keys. findPiece first
 * checks that the database is open, then passes the code to the detail lookup or the offcut lookup
 * by its kind. The message functions turn each outcome of a scan into the text the window or the
 * command line shows.
 */
#include "piececodes.h"

#include "database.h"
#include "sqlsupport.h"

#include <QRegularExpression>

namespace vedolan {

// A key or position below 1 gives an empty code. The position is padded to at least two digits, so
// (1234, 7) gives "D-1234-07", while (1234, 123) gives "D-1234-123".
QString detailCode(int zakazNo, int position)
{
    if (zakazNo < 1 || position < 1)
        return {};
    return QStringLiteral("D-%1-%2").arg(zakazNo).arg(position, 2, 10, QLatin1Char('0'));
}

QString offcutCode(int ident)
{
    // For example, 17 gives "O-17", and 0 or a negative identity gives an empty string.
    return ident < 1 ? QString() : QStringLiteral("O-%1").arg(ident);
}

std::optional<PieceCode> parsePieceCode(const QString &text)
{
    // Nine digits at most: every number fits a 32-bit key.
    static const QRegularExpression detail(QStringLiteral("^D-([0-9]{1,9})-([0-9]{1,9})$"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression offcut(QStringLiteral("^O-([0-9]{1,9})$"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QString code = text.trimmed();
    // Leading zeros read back as the same number, so "D-1234-07" gives position 7 and round-trips
    // with detailCode. A match with a zero, such as "D-0-01", is not tried as an offcut and ends
    // as nothing.
    if (const auto m = detail.match(code); m.hasMatch()) {
        PieceCode c{CodeKind::Detail, m.captured(1).toInt(), m.captured(2).toInt(), 0};
        if (c.zakazNo >= 1 && c.position >= 1)
            return c;
    } else if (const auto o = offcut.match(code); o.hasMatch()) {
        PieceCode c{CodeKind::Offcut, 0, 0, o.captured(1).toInt()};
        // "O-0" matches the pattern but is refused here.
        if (c.ident >= 1)
            return c;
    }
    return std::nullopt;
}

namespace {

// Joins the order to its details by the order key and takes the detail whose Detail_No equals the
// position. An empty result is nothing only when sql::stepped reports it; otherwise the query's
// error is returned.
DbResult<std::optional<ScannedPiece>> findDetail(Database &db, const PieceCode &code)
{
    QSqlQuery q = sql::query(db);
    if (!sql::run(
            q,
            QStringLiteral("SELECT z.Zakaz_Number, z.Zakaz_Name, d.Detail_Name, "
                           "d.Detail_Articul, d.Detail_Height, d.Detail_Width, "
                           "d.Detail_Number FROM zakaz z INNER JOIN details d ON "
                           "d.Zakaz_No = z.Zakaz_No WHERE z.Zakaz_No = ? AND d.Detail_No = ?"),
            {code.zakazNo, code.position}))
        return db.failure(q.lastError());
    if (!q.next())
        return sql::stepped(q) ? DbResult<std::optional<ScannedPiece>>(std::nullopt)
                               : DbResult<std::optional<ScannedPiece>>(db.failure(q.lastError()));
    // The values are read by their column index in the SELECT list, so any change to that list
    // must change these indexes too.
    ScannedPiece p;
    p.code = code;
    p.number = q.value(0).toString().trimmed();
    p.orderName = q.value(1).toString().trimmed();
    p.name = q.value(2).toString().trimmed();
    p.articul = q.value(3).toString().trimmed();
    p.height = q.value(4).toInt();
    p.width = q.value(5).toInt();
    p.count = q.value(6).toInt();
    return std::optional<ScannedPiece>(std::move(p));
}

// Works in two steps: it looks up the identity in offident, then the stock row in addoth. A null
// Oid_Row stops after the first step.
DbResult<std::optional<ScannedPiece>> findOffcut(Database &db, const PieceCode &code)
{
    using Found = DbResult<std::optional<ScannedPiece>>;
    QSqlQuery q = sql::query(db);
    if (!sql::run(q,
                  QStringLiteral("SELECT o.Oid_Row, o.Oid_Zakaz, o.Oid_Matherial, o.Oid_Height, "
                                 "o.Oid_Width, m.Matherial_Name FROM offident o LEFT JOIN "
                                 "matherials m ON m.Matherial_ID = o.Oid_Matherial "
                                 "WHERE o.Oid_No = ?"),
                  {code.ident}))
        return db.failure(q.lastError());
    // A row whose identity the table of identities lost (a repaired file) is still found by it.
    const bool listed = q.next();
    // With no offident row and no error, the order and the material stay empty, and the code's own
    // identity serves as the addoth identity below.
    if (!listed && !sql::stepped(q))
        return db.failure(q.lastError());
    ScannedPiece p;
    p.code = code;
    if (listed) {
        // Overwrites the order of the scanned code with the order whose calculation produced the
        // offcut; offcutNotStoredMessage reports this number.
        p.code.zakazNo = q.value(1).toInt();
        p.materialId = q.value(2).toInt();
        p.material = q.value(5).toString().trimmed();
    }
    // In this case there is no addoth query, so addId and count stay 0 and the size comes from
    // offident.
    if (listed && q.value(0).isNull()) {
        // Obtained by a calculation, labelled, not stored by a ledger yet.
        p.inBase = false;
        p.height = q.value(3).toInt();
        p.width = q.value(4).toInt();
        return std::optional<ScannedPiece>(std::move(p));
    }
    // For example, "O-17" with Oid_Row 42 looks up Add_Ident = 42 in addoth.
    const int row = listed ? q.value(0).toInt() : code.ident;
    // Releases the first result before q is reused for the second statement.
    q.finish();
    if (!sql::run(q,
                  QStringLiteral("SELECT a.Add_ID, a.Add_Matherial, a.Add_Articul, a.Add_Height, "
                                 "a.Add_Width, a.Add_Count, m.Matherial_Name FROM addoth a "
                                 "LEFT JOIN matherials m ON m.Matherial_ID = a.Add_Matherial "
                                 "WHERE a.Add_Ident = ?"),
                  {row}))
        return db.failure(q.lastError());
    // With no addoth row, the offcut is no longer in the base, so the result is nothing.
    if (!q.next())
        return sql::stepped(q) ? Found(std::nullopt) : Found(db.failure(q.lastError()));
    p.addId = q.value(0).toInt();
    // The material from addoth replaces the one read from offident. Through the LEFT JOIN, a
    // material missing from matherials gives an empty name.
    p.materialId = q.value(1).toInt();
    p.articul = q.value(2).toString().trimmed();
    p.height = q.value(3).toInt();
    p.width = q.value(4).toInt();
    p.count = q.value(5).toInt();
    p.material = q.value(6).toString().trimmed();
    return std::optional<ScannedPiece>(std::move(p));
}

} // namespace

DbResult<std::optional<ScannedPiece>> findPiece(Database &db, const PieceCode &code)
{
    if (const Reported<> open = db.checkOpen(); !open.result)
        return open.result.error();
    // Every kind other than Detail goes to the offcut lookup.
    return code.kind == CodeKind::Detail ? findDetail(db, code) : findOffcut(db, code);
}

QString barcodeCaption()
{
    return QStringLiteral("Штрихкод");
}

QString notAnOffcutMessage(const QString &text)
{
    return QStringLiteral("Штрихкод «%1» — марка детали заказа, а не делового остатка.")
        .arg(text.trimmed());
}

QString offcutMaterialNotListedMessage(const ScannedPiece &piece)
{
    // The code is rebuilt from the identity, so it is empty when the identity is below 1.
    return QStringLiteral("Материал \"%1\" остатка %2 не найден в списке материалов.")
        .arg(piece.material, offcutCode(piece.code.ident));
}

QString offcutNotStoredMessage(const ScannedPiece &piece)
{
    // For example, "O-17", 600x300, from order 1234. The order number is the one findOffcut took
    // from offident.
    return QStringLiteral("Остаток %1 (%2x%3) получен расчетом заказа %4 и еще не внесен в базу "
                          "остатков.")
        .arg(offcutCode(piece.code.ident))
        .arg(piece.height)
        .arg(piece.width)
        .arg(piece.code.zakazNo);
}

QString badCodeMessage(const QString &text)
{
    // The echoed text is cut to 40 characters, so an unreadable long scan does not flood the
    // message.
    return QStringLiteral("Штрихкод «%1» не распознан: ожидается D-КЛЮЧ-ПОЗИЦИЯ (деталь заказа) "
                          "или O-НОМЕР (деловой остаток).")
        .arg(text.trimmed().left(40));
}

QString pieceNotFoundMessage(const QString &text)
{
    return QStringLiteral("Штрихкод «%1»: в базе данных нет такой детали или такого остатка "
                          "(заказ удален или остаток израсходован).")
        .arg(text.trimmed());
}

} // namespace vedolan

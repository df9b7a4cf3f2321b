#include "offcutlist.h"

#include "core/database.h"
#include "core/sqlsupport.h"

namespace vedolan {

DbResult<std::vector<OffcutListRow>> offcutListRows(Database &db)
{
    QSqlQuery q = db.query();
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

Sheet offcutListSheet(const std::vector<OffcutListRow> &rows)
{
    Sheet sheet;
    sheet.setText(1, 1, QStringLiteral("Материал"));
    sheet.setText(1, 2, QStringLiteral("Артикул"));
    sheet.setText(1, 3, QStringLiteral("Размер (в мм.)"));
    sheet.setText(1, 5, QStringLiteral("Кол-во"));
    sheet.setText(2, 3, QStringLiteral("Длина"));
    sheet.setText(2, 4, QStringLiteral("Ширина"));
    sheet.setBold(1, 1, 2, 5);
    int r = 3;
    for (const OffcutListRow &row : rows) {
        sheet.setText(r, 1, row.material);
        sheet.setText(r, 2, row.articul);
        sheet.setNumber(r, 3, row.height);
        sheet.setNumber(r, 4, row.width);
        sheet.setNumber(r, 5, row.count);
        ++r;
    }
    sheet.fitColumns();
    return sheet;
}

} // namespace vedolan

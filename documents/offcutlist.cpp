/*
 * Builds the offcut list spreadsheet from the given rows, in their order, from row 3 on, under a
 * bold two-row header whose size caption sits above the length and width columns.
 */
#include "offcutlist.h"

namespace vedolan {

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
    // Rows 1 and 2 hold the header, so offcuts start at row 3.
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

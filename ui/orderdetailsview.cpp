/*
 * Shows the details of an order as a read-only table, one row per detail numbered from 1, with the
 * two band columns built by bandSides and a "+" for grain; showOrder rebuilds every cell each time
 * it is called.
 */
#include "orderdetailsview.h"

#include "core/orderrules.h"
#include "core/zakaz.h"

#include <QHeaderView>

namespace vedolan {

OrderDetailsView::OrderDetailsView(QWidget *parent) : QTableWidget(0, ColumnCount, parent)
{
    setObjectName(QStringLiteral("OrderDetailsView"));
    setAccessibleName(QStringLiteral("Детали заказа"));
    setToolTip(QStringLiteral("Детали заказа до расчета. Кромка: В — сверху, Н — снизу, "
                              "Л — слева, П — справа"));
    setHorizontalHeaderLabels(
        {QStringLiteral("№"), QStringLiteral("Наименование"), QStringLiteral("Артикул"),
         QStringLiteral("Длина"), QStringLiteral("Ширина"), QStringLiteral("Кол-во"),
         QStringLiteral("Кромка 1"), QStringLiteral("Кромка 2"), QStringLiteral("Текстура")});
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
}

// The row count is set first, so a shorter order drops the surplus rows before the cells are
// refilled.
void OrderDetailsView::showOrder(const TZakaz &order)
{
    setRowCount(int(order.Details.size()));
    // Number, length, width and count are right-aligned; the text columns keep the default
    // alignment.
    const int aside = Qt::AlignRight | Qt::AlignVCenter;
    for (int row = 0; row < rowCount(); ++row) {
        const TDetailInfo &d = order.Details[std::size_t(row)];
        const QStringList cells = {QString::number(row + 1),
                                   d.Name,
                                   d.Articul,
                                   QString::number(d.Height),
                                   QString::number(d.Width),
                                   QString::number(d.Number),
                                   bandSides(d, 1),
                                   bandSides(d, 2),
                                   d.Texture == 1 ? QStringLiteral("+") : QString()};
        for (int column = 0; column < ColumnCount; ++column) {
            auto *item = new QTableWidgetItem(cells[column]);
            if (column == ColNumber || (column >= ColLength && column <= ColCount))
                item->setTextAlignment(aside);
            // A detail with DontUse set is drawn in the palette's disabled text colour in every
            // column.
            if (d.DontUse)
                item->setForeground(palette().brush(QPalette::Disabled, QPalette::Text));
            setItem(row, column, item);
        }
    }
    // The last column takes the rest of the width (the header stretches it).
    for (int column = 0; column < ColumnCount - 1; ++column)
        resizeColumnToContents(column);
}

} // namespace vedolan

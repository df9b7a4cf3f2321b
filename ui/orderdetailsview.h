#pragma once

#include <QTableWidget>

namespace vedolan {

struct TZakaz;

// The details of the open order as a read-only table (sizes, counts, bands and grain): what the
// main window shows until the order is calculated. A detail left out of the cutting is greyed.
class OrderDetailsView : public QTableWidget
{
    Q_OBJECT
public:
    enum Column {
        ColNumber,
        ColName,
        ColArticul,
        ColLength,
        ColWidth,
        ColCount,
        ColBand1,
        ColBand2,
        ColGrain,
        ColumnCount
    };

    explicit OrderDetailsView(QWidget *parent = nullptr);

    void showOrder(const TZakaz &order);
};

} // namespace vedolan

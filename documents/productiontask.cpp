/*
 * Builds the production task sheet for an order. Header captions and values fill rows 1 to 9, with
 * the price row last. A three-row table title follows, then one row per detail with formulas for
 * area, band lengths and sum, and a total row. Signature blocks and the acceptance act come below
 * it. Each computed cell stores its A1 formula together with the value worked out here by the same
 * arithmetic. Borders are only ever raised, so a later pass never thins a line set earlier.
 */
#include "productiontask.h"

#include "specification.h"

#include "core/zakaz.h"

namespace vedolan {

namespace {

// Column numbers count from 1, so A is 1 and M is 13, matching the sheet's numbering.
enum Column { A = 1, B, C, D, E, F, G, H, I, J, K, L, M };

// Gives a single letter only, so it holds for columns A to Z: 13 gives M.
QString letter(int column)
{
    return QString(QChar(u'A' + column - 1));
}

// A1-style reference: at(E, 15) gives "E15".
QString at(int column, int row)
{
    return letter(column) + QString::number(row);
}

// Relies on the enum order None < Thin < Medium; a lighter border never replaces a heavier one.
void raise(Border &border, Border to)
{
    if (int(to) > int(border))
        border = to;
}

// Puts the two party captions in columns B and G and underlines columns C to E and H to J on this
// row and the next. Each party gets two lines to sign on.
void signatureLines(Sheet &sheet, int row)
{
    sheet.setText(row, B, QStringLiteral("Поставщик"));
    sheet.setText(row, G, QStringLiteral("Заказчик"));
    for (const int r : {row, row + 1})
        for (const int c : {C, D, E, H, I, J})
            raise(sheet.format(r, c).borderBottom, Border::Thin);
}

} // namespace

Sheet productionTaskSheet(const TZakaz &order, const TaskPrices &prices)
{
    Sheet sheet;
    sheet.setText(1, A, QStringLiteral("Производственное задание"));
    // Captions for rows 2 to 9, each merged over columns A and B. Rows 4 and 5 get no value in
    // column C, and row 9 is the price row.
    const std::pair<int, const char16_t *> captions[] = {
        {2, u"Номер заказа:"}, {3, u"Наименование заказа:"},
        {4, u"Заказчик:"},     {5, u"Адрес заказчика:"},
        {6, u"Материал:"},     {7, u"Кромка 1:"},
        {8, u"Кромка 2:"},     {9, u"Стоимость материала"}};
    for (const auto &[row, caption] : captions) {
        sheet.setText(row, A, QString::fromUtf16(caption));
        sheet.merge(row, A, row, B);
    }
    sheet.setText(2, C, orderNumberAndDate(order));
    sheet.setText(3, C, QLatin1Char('"') + order.Name + QLatin1Char('"'));
    sheet.setText(6, C, order.Matherial);
    sheet.setText(7, C, order.Border);
    sheet.setText(8, C, order.Border2);
    for (int row = 2; row <= 8; ++row)
        sheet.format(row, C).bold = true;
    // The price row holds the material price in C and the band prices in E and G, labelled in D
    // and F. The detail formulas refer to these cells as $C$9, $E$9 and $G$9, so they depend on
    // kTaskPriceRow being 9.
    sheet.setText(kTaskPriceRow, D, QStringLiteral("Кромка 1"));
    sheet.setText(kTaskPriceRow, F, QStringLiteral("Кромка 2"));
    for (const int c : {A, D, F})
        sheet.format(kTaskPriceRow, c).bold = true;
    const std::pair<int, std::optional<double>> priceCells[] = {
        {C, prices.material}, {E, prices.band1}, {G, prices.band2}};
    // An empty price leaves its cell blank, which the spreadsheet reads as zero, as the
    // value_or(0) below does for the stored values.
    for (const auto &[c, price] : priceCells)
        if (price)
            sheet.setNumber(kTaskPriceRow, c, *price);

    const char16_t *titles[] = {u"№ пп",
                                u"Название\nдетали",
                                u"Длина",
                                u"Ширина",
                                u"Кол-во",
                                u"Кол-во\nкромка1\n(длина)",
                                u"Кол-во\nкромка1\n(ширина)",
                                u"Кол-во\nкромка2\n(длина)",
                                u"Кол-во\nкромка2\n(ширина)",
                                u"Площадь\nматериала",
                                u"Длина\nкромка1",
                                u"Длина\nкромка2",
                                u"Сумма"};
    // Each of the 13 titles fills rows 12 to 14 of its column as one merged cell, centred,
    // top-aligned and wrapping; titles[c - 1] relies on A being 1.
    for (int c = A; c <= M; ++c) {
        sheet.setText(12, c, QString::fromUtf16(titles[c - 1]));
        CellFormat &f = sheet.format(12, c);
        f.align = HAlign::Centre;
        f.top = true;
        f.wrap = true;
        sheet.merge(12, c, 14, c);
    }

    const int n = int(order.Details.size());
    // T is the total row: three details take rows 15 to 17, and T is 18.
    const int T = n + kTaskFirstDetailRow;
    const double materialPrice = prices.material.value_or(0);
    const double band1Price = prices.band1.value_or(0);
    const double band2Price = prices.band2.value_or(0);
    double totals[M + 1] = {};
    for (int i = 0; i < n; ++i) {
        const TDetailInfo &d = order.Details[std::size_t(i)];
        const int r = kTaskFirstDetailRow + i;
        const QString row = QString::number(r);
        const double length = d.Height, width = d.Width;
        // Pieces are the detail's count times the number of sets: 4 per set and 3 sets give 12.
        const double number = double(d.Number) * order.ComplNum;
        // Banded sides per band: f and h count the banded long sides (left and right), g and k the
        // banded short sides (top and bottom), each from 0 to 2.
        const double f = int(d.BLeft) + int(d.BRight), g = int(d.BTop) + int(d.BBottom);
        const double h = int(d.BLeft2) + int(d.BRight2), k = int(d.BTop2) + int(d.BBottom2);
        sheet.setNumber(r, A, i + 1);
        sheet.setText(r, B, d.Name);
        sheet.setNumber(r, C, length);
        sheet.setNumber(r, D, width);
        sheet.setNumber(r, E, number);
        sheet.setNumber(r, F, f);
        sheet.setNumber(r, G, g);
        sheet.setNumber(r, H, h);
        sheet.setNumber(r, I, k);
        // Area is in square metres and band lengths in metres, from millimetres. For 600×400 mm, 2
        // pieces and band 1 on both long sides, the area is 0.48 and band 1 is (600·2 +
        // 400·0)·2/1000 = 2.4.
        const double area = length * width * number / 1000000;
        const double band1 = (length * f + width * g) * number / 1000;
        const double band2 = (length * h + width * k) * number / 1000;
        const double sum = area * materialPrice + band1 * band1Price + band2 * band2Price;
        // The formulas repeat the arithmetic above with the row's own cell references, so the
        // stored value and the recalculated one agree.
        sheet.setFormula(r, J, QStringLiteral("=C%1*D%1*E%1/1000000").arg(row), area);
        sheet.setFormula(r, K, QStringLiteral("=(C%1*F%1+D%1*G%1)*E%1/1000").arg(row), band1);
        sheet.setFormula(r, L, QStringLiteral("=(C%1*H%1+D%1*I%1)*E%1/1000").arg(row), band2);
        sheet.setFormula(r, M, QStringLiteral("=J%1*$C$9+K%1*$E$9+L%1*$G$9").arg(row), sum);
        // Only the count, area, band length and sum columns are totalled; the other entries of
        // totals stay zero.
        totals[E] += number;
        totals[J] += area;
        totals[K] += band1;
        totals[L] += band2;
        totals[M] += sum;
    }
    sheet.setText(T, A, QStringLiteral("Итого"));
    // With details present, each total sums the detail rows from 15 to T − 1, for example
    // =SUM(J15:J17) for three details, and the running total is stored as its value.
    for (const int c : {E, J, K, L, M}) {
        // Without details the sum would take in the total cell itself.
        if (n > 0)
            sheet.setFormula(
                T, c, QStringLiteral("=SUM(%1:%2)").arg(at(c, kTaskFirstDetailRow), at(c, T - 1)),
                totals[c]);
        else
            sheet.setNumber(T, c, 0);
    }

    // Thin lines inside the table, medium ones round the title with the details and round the
    // details with the total row, and over the total row.
    for (int r = 12; r <= T; ++r) {
        for (int c = A; c <= M; ++c) {
            CellFormat &f = sheet.format(r, c);
            raise(f.borderTop, Border::Thin);
            raise(f.borderBottom, Border::Thin);
            raise(f.borderLeft, Border::Thin);
            raise(f.borderRight, Border::Thin);
            // Medium tops go on row 12 (top of the title), on the first detail row (under the
            // merged title) and on the total row.
            if (r == 12 || r == kTaskFirstDetailRow || r == T)
                raise(f.borderTop, Border::Medium);
            if (r == T)
                raise(f.borderBottom, Border::Medium);
            if (c == A)
                raise(f.borderLeft, Border::Medium);
            if (c == M)
                raise(f.borderRight, Border::Medium);
        }
    }

    // The first signatures sit three blank rows below the total. The acceptance act starts at T +
    // 10, with its own signature lines at T + 17.
    signatureLines(sheet, T + 4);
    sheet.setText(T + 10, C, QStringLiteral("АКТ ПРИЕМА - ПЕРЕДАЧИ ГОТОВОЙ ПРОДУКЦИИ"));
    sheet.setText(
        T + 13, B,
        QStringLiteral("Продукция передана Заказчику в соответствии с Производственным заданием."));
    sheet.setText(
        T + 14, B,
        QStringLiteral("Претензий к качеству , комплектации и размерам Заказчик не имеет."));
    signatureLines(sheet, T + 17);

    // Only column B, which holds the detail names, gets a width of its own; fitColumns is not
    // called for this sheet.
    sheet.setColumnWidth(B, 15);
    sheet.setLandscapeFitToWidth();
    return sheet;
}

} // namespace vedolan

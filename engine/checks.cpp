/*
 * Checks an order before a calculation and checks the typed strip fill percentage. checkOrder
 * walks the details in order and stops at the first one that fits neither the sheet nor the
 * maximum cut. It sums the pieces of the details still in use, then refuses an empty order and a
 * maximum cut shorter than both sheet sides.
 */
#include "checks.h"

#include "core/zakaz.h"
#include "settings/settingsstore.h"

#include <QStringList>

#include <algorithm>
#include <limits>

namespace vedolan {

OrderCheck checkOrder(const TZakaz &order)
{
    OrderCheck result;
    const bool strip = order.stripCutting();
    const int allowance = order.DopuskZagot;
    // The allowance counts on both sides of a detail. For example, DopuskList 5 and DopuskZagot 2
    // give 14, so a 2800-wide sheet takes details up to 2786 wide.
    const int sheetMargin = 2 * (order.DopuskList + allowance);
    const int cutMargin = 2 * (order.ListDopusk + allowance);
    bool textured = false;
    std::int64_t total = 0; // an order of many details can count more pieces than an int holds
    for (std::size_t i = 0; i < order.Details.size(); ++i) {
        const TDetailInfo &d = order.Details[i];
        // A detail may be turned unless both the detail and the sheet have texture.
        const bool mayTurn = !(d.Texture != 0 && order.ListTexture != 0);
        auto refuse = [&](OrderCheck::Refusal why, const char *tail) {
            result.refusal = why;
            result.detail = int(i) + 1;
            QString text = QStringLiteral("Деталь %1x%2").arg(d.Height).arg(d.Width);
            if (allowance > 0)
                text +=
                    QStringLiteral(" с учетом допуска на сторону заготовки %1мм").arg(allowance);
            result.message =
                text + QString::fromUtf8(tail) + QStringLiteral("\rПостроение карты невозможно.");
        };
        // In strip cutting only the width is checked against the strip width, or the height when
        // the detail may turn.
        const bool fitsSheet = strip ? (d.Width + sheetMargin <= order.ListWidth ||
                                        (mayTurn && d.Height + sheetMargin <= order.ListWidth))
                                     : ((d.Height + sheetMargin <= order.ListHeight &&
                                         d.Width + sheetMargin <= order.ListWidth) ||
                                        (mayTurn && d.Width + sheetMargin <= order.ListHeight &&
                                         d.Height + sheetMargin <= order.ListWidth));
        // Details marked DontUse are never refused and are not counted.
        if (!fitsSheet && !d.DontUse) {
            refuse(OrderCheck::Refusal::Sheet, " больше используемого листа.");
            return result;
        }
        const bool fitsCut =
            strip ? (d.Width + cutMargin <= order.MaxRez ||
                     (mayTurn && d.Height + cutMargin <= order.MaxRez))
                  : (d.Height + cutMargin <= order.MaxRez && d.Width + cutMargin <= order.MaxRez);
        if (!fitsCut && !d.DontUse) {
            refuse(OrderCheck::Refusal::MaxRez, " больше максимального реза.");
            return result;
        }
        if (!d.DontUse)
            total += d.Number;
        if (d.Texture == 1)
            textured = true;
    }
    // The total is clamped to the largest int so the field cannot wrap.
    result.total = int(std::min<std::int64_t>(total, std::numeric_limits<int>::max()));
    if (result.total == 0) {
        result.refusal = OrderCheck::Refusal::NoDetails;
        result.message =
            QStringLiteral("В заказе не указано ни одной детали.\rПостроение карты невозможно.");
        return result;
    }
    result.textureQuestion = textured && order.ListTexture == 0;
    // With -1 as the height, a MaxRez of -1 or more never triggers the refusal below in strip
    // cutting.
    const int listHeight = strip ? -1 : order.ListHeight;
    if (order.MaxRez < listHeight && order.MaxRez < order.ListWidth) {
        result.refusal = OrderCheck::Refusal::MaxRezSheet;
        result.message = QStringLiteral(
            "Максимальная длина реза меньше размеров листа.\rПостроение карты невозможно.");
    }
    return result;
}

QStringList checkFillPercent(const QString &text, double *value)
{
    QStringList messages;
    bool ok = false;
    double number = SettingsStore::parseDecimal(text, &ok);
    if (!ok) {
        messages.append(QStringLiteral(
            "Недопустимое числовое значение в параметре: процент заполнения полосы"));
        number = 0;
    }
    // A value that failed to parse becomes 0, so both messages are shown. The negated test also
    // rejects NaN.
    if (!(number / 100.0 > 0))
        messages.append(
            QStringLiteral("Недопустимое нулевое значение в параметре процент заполнения полосы"));
    // The value is stored even when it is rejected.
    if (value)
        *value = number;
    return messages;
}

} // namespace vedolan

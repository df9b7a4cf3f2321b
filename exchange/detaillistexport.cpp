/*
 * Builds the saved detail list one line per detail, in the TAB layout or the Komandor layout, with
 * four header lines first in the Komandor layout. Each line is encoded separately and ended before
 * the bytes go to writeFileAtomically. No check for an empty order is made here: an empty TAB list
 * gives no bytes, and an empty Komandor list gives only its header.
 */
#include "detaillistexport.h"

#include "settings/codepage.h"
#include "settings/fileio.h"

namespace vedolan {

namespace {

// "/" for each band 1 of the pair of sides, then "\" for each band 2.
QString edgeCode(bool first, bool second, bool first2, bool second2)
{
    // Example: bands 1 on both sides and band 2 on the first side give "//\".
    return QString(int(first) + int(second), u'/') + QString(int(first2) + int(second2), u'\\');
}

// Pieces over all complete sets; wide enough for any count times any number of sets.
qint64 pieces(const TDetailInfo &d, const TZakaz &order)
{
    // Example: 30000 pieces in 100000 sets is 3 000 000 000, past 32 bits but within 64.
    return qint64(d.Number) * order.ComplNum;
}

// One "?" for each character outside the code page, a pair of surrogates counted once.
QByteArray toCp1251(const QString &text)
{
    QString single;
    single.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A lone surrogate is passed on unchanged, and encode decides how it is written.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            single += u'?';
            ++i;
        } else {
            single += text[i];
        }
    }
    return encode(single, CodePage::Cp1251);
}

} // namespace

QByteArray detailListText(const TZakaz &order, DetailListLayout layout)
{
    QStringList lines;
    if (layout == DetailListLayout::Komandor) {
        lines << QStringLiteral("ФИО заказчика : ") + order.Name
              << QStringLiteral("Дата проектирования : ") +
                     order.Date.toString(QStringLiteral("dd.MM.yyyy"))
              << QStringLiteral("Номер заказа : ") + order.Number << QStringLiteral("Система:");
    }
    for (const TDetailInfo &d : order.Details) {
        if (layout == DetailListLayout::Tab) {
            // Eleven fields, in order: name, height, length-side edge code, width, width-side edge
            // code, "*" for texture, pieces, material, list articul, band 1 and band 2. The last
            // four fields repeat on every line.
            lines << QStringList{d.Name,
                                 QString::number(d.Height),
                                 edgeCode(d.BLeft, d.BRight, d.BLeft2, d.BRight2),
                                 QString::number(d.Width),
                                 edgeCode(d.BTop, d.BBottom, d.BTop2, d.BBottom2),
                                 d.Texture ? QStringLiteral("*") : QString(),
                                 QString::number(pieces(d, order)),
                                 order.Matherial,
                                 order.ListArticul,
                                 order.Border,
                                 order.Border2}
                         .join(u'\t');
        } else {
            // Joined, not formatted, so that a "%" in the name stays as it is.
            auto n = [](qint64 v) { return QString::number(v); };
            // The Komandor layout writes fixed texts between the values. The band counts come as
            // band 1 on the length sides, then on the width sides, then the same two counts for
            // band 2.
            lines << d.Name + QStringLiteral(", ДСП 17 мм, пленка, ") + n(d.Height) +
                         QStringLiteral(", ") + n(d.Width) + QStringLiteral(", 16, ") +
                         n(pieces(d, order)) + QStringLiteral(", мкр-1, ") +
                         n(int(d.BLeft) + int(d.BRight)) + QStringLiteral(", ") +
                         n(int(d.BTop) + int(d.BBottom)) + QStringLiteral(", пхв, ") +
                         n(int(d.BLeft2) + int(d.BRight2)) + QStringLiteral(", ") +
                         n(int(d.BTop2) + int(d.BBottom2));
        }
    }
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += toCp1251(line) + "\r\n";
    return bytes;
}

QString noDetailsToSaveMessage()
{
    return QStringLiteral("В заказе не указано ни одной детали.\rСохранение невозможно.");
}

QString noDetailsToSaveCaption()
{
    return QStringLiteral("Сохранение невозможно");
}

bool saveDetailList(const TZakaz &order, DetailListLayout layout, const QString &path,
                    QString *error)
{
    return writeFileAtomically(path, detailListText(order, layout), error);
}

} // namespace vedolan

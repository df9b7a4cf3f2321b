/*
 * Holds the rules applied to an order's detail list before it is shown or stored. It sorts details
 * by exchanging pairs, folds details of one shape into one count after their bands are normalised,
 * lists the sides that carry a band as letters, and turns tab-separated pasted text into details.
 * Each function stands alone, except that settleDetails decides which pairs can merge through
 * sameShape, and readPastedDetails reports each refused line through unreadLine.
 */
#include "orderrules.h"

#include "core/typednumbers.h"

#include <algorithm>
#include <utility>

namespace vedolan {

void sortDetails(std::vector<TDetailInfo> &details, DetailSortKey key)
{
    // Name and Articul are compared as QByteArray, so their UTF-8 bytes decide. The false after
    // the switch covers a key value that names no enumerator.
    auto less = [key](const TDetailInfo &a, const TDetailInfo &b) {
        switch (key) {
        case DetailSortKey::Height:
            return a.Height < b.Height;
        case DetailSortKey::Width:
            return a.Width < b.Width;
        case DetailSortKey::Name:
            return a.Name.toUtf8() < b.Name.toUtf8();
        case DetailSortKey::Articul:
            return a.Articul.toUtf8() < b.Articul.toUtf8();
        }
        return false;
    };
    // After the inner loop, position i holds a least element of the rest. With heights [3,1,2]: at
    // i=0, 1 comes to the front, giving [1,3,2]; at i=1, 2 and 3 swap, giving [1,2,3]. Equal keys
    // can change places: [A2,B2,C1] becomes [C1,B2,A2], so B now comes before A.
    for (std::size_t i = 0; i < details.size(); ++i)
        for (std::size_t j = i + 1; j < details.size(); ++j)
            if (less(details[j], details[i]))
                std::swap(details[i], details[j]);
}

bool sameShape(const TDetailInfo &a, const TDetailInfo &b)
{
    // Name, article, count and the Union, DontUse and Dopusk flags are not compared, so details
    // that differ only in these can still merge.
    return a.Height == b.Height && a.Width == b.Width && a.Texture == b.Texture &&
           a.BTop == b.BTop && a.BLeft == b.BLeft && a.BRight == b.BRight &&
           a.BBottom == b.BBottom && a.BTop2 == b.BTop2 && a.BLeft2 == b.BLeft2 &&
           a.BRight2 == b.BRight2 && a.BBottom2 == b.BBottom2;
}

void settleDetails(std::vector<TDetailInfo> &details, const MergeQuestion &merge)
{
    // The bands are normalised for the whole list before any pair is compared, so sameShape sees
    // every detail in its normalised form.
    for (TDetailInfo &d : details)
        d.normaliseBands();
    for (std::size_t i = 0; i < details.size(); ++i) {
        TDetailInfo &a = details[i];
        for (std::size_t j = i + 1; j < details.size(); ++j) {
            TDetailInfo &b = details[j];
            // The trim happens inside the inner loop, so only a detail that has a later detail
            // gets it; the last detail keeps its name untrimmed.
            a.Name = a.Name.trimmed();
            // A detail already merged away keeps its shape with a count of 0, so it is still
            // compared and offered to merge against the details after it.
            if (!sameShape(a, b) || !merge(a, b))
                continue;
            // The sum is formed in int, so two 16-bit counts cannot wrap before they are clamped
            // to kMaxSmallInt. The later detail stays in the list with a count of 0; it is not
            // removed.
            a.Number = std::int16_t(std::min(int(a.Number) + b.Number, limits::kMaxSmallInt));
            b.Number = 0;
        }
    }
}

QString bandSides(const TDetailInfo &detail, int band)
{
    // Any band other than 2 (1, 0 or 3) reads the band-1 flags.
    const bool second = band == 2;
    // The array's order fixes the letter order: a detail banded on top and left gives "ВЛ".
    const std::pair<bool, char16_t> marks[] = {{second ? detail.BTop2 : detail.BTop, u'В'},
                                               {second ? detail.BBottom2 : detail.BBottom, u'Н'},
                                               {second ? detail.BLeft2 : detail.BLeft, u'Л'},
                                               {second ? detail.BRight2 : detail.BRight, u'П'}};
    QString sides;
    for (const auto &[on, letter] : marks)
        if (on)
            sides += QChar(letter);
    return sides;
}

QString unreadLine(int line, const QString &reason)
{
    return QStringLiteral("Строка %1: %2").arg(line).arg(reason);
}

PastedDetails readPastedDetails(const QString &text, bool grainByDefault)
{
    PastedDetails pasted;
    // Only '\n' splits the text, so the '\r' of a CRLF line stays on the line. It is removed by
    // the trim of the whole line and by the trim of the last cell.
    const QStringList lines = text.split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        // A blank line is skipped but still counted, because number comes from the index; the
        // numbers in the messages therefore match the lines of the pasted text.
        if (line.isEmpty())
            continue;
        const int number = i + 1;
        // The untrimmed line is split, so a row that starts with a tab keeps an empty name in cell
        // 0 and its numbers stay in cells 1 to 3.
        QStringList cells = lines[i].split(u'\t');
        for (QString &cell : cells)
            cell = cell.trimmed();
        if (cells.size() < 4) {
            pasted.unread.append(unreadLine(
                number, QStringLiteral("нужны наименование, длина, ширина и количество")));
            continue;
        }
        // Cells 1 to 3 are length, width and count. Each must parse as a whole number from 1 to
        // its limit. The loop stops at the first bad cell, so each line reports only one problem.
        const std::pair<const char *, int> numbers[] = {{"длина", limits::kMaxSize},
                                                        {"ширина", limits::kMaxSize},
                                                        {"количество", limits::kMaxSmallInt}};
        int values[3] = {};
        QString bad;
        for (int n = 0; n < 3 && bad.isEmpty(); ++n) {
            const auto value = parseWhole(cells[n + 1]);
            if (!value || *value < 1 || *value > numbers[n].second)
                bad = QStringLiteral("недопустимое значение \"%1\" (%2)")
                          .arg(cells[n + 1], QString::fromUtf8(numbers[n].first));
            else
                values[n] = int(*value);
        }
        // Only a sixth cell overrides the default. An empty sixth cell is read as "no grain" even
        // when grainByDefault is true, and any cells after the sixth are ignored.
        int grain = grainByDefault ? 1 : 0;
        if (bad.isEmpty() && cells.size() > 5) {
            static const QStringList yes = {QStringLiteral("+"), QStringLiteral("1"),
                                            QStringLiteral("да")};
            static const QStringList no = {QString(), QStringLiteral("-"), QStringLiteral("0"),
                                           QStringLiteral("нет")};
            // The mark is lower-cased first, so "ДА" and "Да" are accepted as well.
            const QString mark = cells[5].toLower();
            if (yes.contains(mark))
                grain = 1;
            else if (no.contains(mark))
                grain = 0;
            else
                bad = QStringLiteral("недопустимое значение \"%1\" (текстура)").arg(cells[5]);
        }
        if (!bad.isEmpty()) {
            pasted.unread.append(unreadLine(number, bad));
            continue;
        }
        TDetailInfo d;
        // The name and the article are cut to their column widths. An empty fifth cell gives an
        // empty article.
        d.Name = cells[0].left(limits::kNameLength);
        d.Height = values[0];
        d.Width = values[1];
        d.Number = std::int16_t(values[2]);
        if (cells.size() > 4)
            d.Articul = cells[4].left(limits::kDetailArticulLength);
        d.Texture = std::uint8_t(grain);
        pasted.details.push_back(d);
    }
    return pasted;
}

} // namespace vedolan

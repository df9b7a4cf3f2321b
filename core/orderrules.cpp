#include "orderrules.h"

#include <algorithm>
#include <utility>

namespace vedolan {

void sortDetails(std::vector<TDetailInfo> &details, DetailSortKey key)
{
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
    for (std::size_t i = 0; i < details.size(); ++i)
        for (std::size_t j = i + 1; j < details.size(); ++j)
            if (less(details[j], details[i]))
                std::swap(details[i], details[j]);
}

bool sameShape(const TDetailInfo &a, const TDetailInfo &b)
{
    return a.Height == b.Height && a.Width == b.Width && a.Texture == b.Texture &&
           a.BTop == b.BTop && a.BLeft == b.BLeft && a.BRight == b.BRight &&
           a.BBottom == b.BBottom && a.BTop2 == b.BTop2 && a.BLeft2 == b.BLeft2 &&
           a.BRight2 == b.BRight2 && a.BBottom2 == b.BBottom2;
}

void settleDetails(std::vector<TDetailInfo> &details, const MergeQuestion &merge)
{
    for (TDetailInfo &d : details)
        d.normaliseBands();
    for (std::size_t i = 0; i < details.size(); ++i) {
        TDetailInfo &a = details[i];
        for (std::size_t j = i + 1; j < details.size(); ++j) {
            TDetailInfo &b = details[j];
            a.Name = a.Name.trimmed();
            if (!sameShape(a, b) || !merge(a, b))
                continue;
            a.Number = std::int16_t(std::min(int(a.Number) + b.Number, limits::kMaxSmallInt));
            b.Number = 0;
        }
    }
}

QString bandSides(const TDetailInfo &detail, int band)
{
    const bool second = band == 2;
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

} // namespace vedolan

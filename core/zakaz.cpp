/*
 * Starts a new order and reworks a detail's sizes and band flags in place. applyNewOrderDefaults
 * empties the detail and extra-sheet lists. It then walks the header column table and visits each
 * column's member pointer, so applyNewValue sets that field from a fixed value, a setting, today's
 * date or the proposed number. Each branch of applyNewValue compiles only for the field types it
 * fits. After the loop the order takes the strip flag from the material type setting and is marked
 * new and unmodified.
 */
#include "zakaz.h"

#include "orderfields.h"
#include "settings/settingsstore.h"

#include <type_traits>
#include <utility>

namespace vedolan {

namespace {

// Five entries are reserved up front, and clearLists restores the same reserve after it releases
// the old storage.
constexpr std::size_t kInitialCapacity = 5;

// The value a new order gives one header field (see NewValue).
template <typename Value>
void applyNewValue(Value &field, const NewValue &v, const SettingsStore &settings,
                   const QString &number)
{
    // A source acts only on the field types named in its branch; for any other type its case
    // compiles to nothing and the field keeps its value, just as with Kept.
    switch (v.source) {
    case NewValue::Fixed:
        // A fixed value is used only by numeric fields; a text field whose source is Fixed is
        // emptied instead.
        if constexpr (std::is_same_v<Value, QString>)
            field.clear();
        else if constexpr (std::is_arithmetic_v<Value>)
            field = Value(v.fixed);
        break;
    case NewValue::Setting:
        // Text settings are trimmed. An integral field backed by a Checked setting becomes 1 or 0,
        // and any other integral field takes the setting's integer.
        if constexpr (std::is_same_v<Value, QString>)
            field = settings.text(*v.setting).trimmed();
        else if constexpr (std::is_same_v<Value, double>)
            field = settings.decimalValue(*v.setting);
        else if constexpr (std::is_integral_v<Value>)
            field = v.setting->kind == SettingKind::Checked ? (settings.checked(*v.setting) ? 1 : 0)
                                                            : settings.intValue(*v.setting);
        break;
    case NewValue::Today:
        if constexpr (std::is_same_v<Value, QDate>)
            field = QDate::currentDate();
        break;
    case NewValue::Proposed:
        if constexpr (std::is_same_v<Value, QString>)
            field = number;
        break;
    case NewValue::Kept:
        break;
    }
}

} // namespace

TZakaz::TZakaz()
{
    Details.reserve(kInitialCapacity);
    DopLists.reserve(kInitialCapacity);
}

TZakaz::~TZakaz() = default;

void TZakaz::clearLists()
{
    // Swapping with a fresh vector frees the old storage, which clear alone would keep.
    std::vector<TDetailInfo>().swap(Details);
    std::vector<TDopListInfo>().swap(DopLists);
    Details.reserve(kInitialCapacity);
    DopLists.reserve(kInitialCapacity);
}

void TZakaz::applyNewOrderDefaults(const SettingsStore &settings, const QString &number)
{
    clearLists();
    // The lambda receives a pointer-to-member of whichever type the variant holds, so
    // applyNewValue is instantiated once per field type.
    for (const HeaderColumn &c : kHeaderColumns)
        std::visit([&](auto member) { applyNewValue(this->*member, c.newValue, settings, number); },
                   c.member);
    // This is set after the loop, so ProposedNumber equals the number passed in whatever the
    // columns wrote.
    ProposedNumber = number;
    Strip = settings.itemIndex(setting::ListCB_Type) == setting::kRollMaterialType;
    IsNew = true;
    Modified = false;
    SourceFile.clear();
}

void TDetailInfo::rotate()
{
    std::swap(Height, Width);
    auto turn = [](bool &top, bool &left, bool &right, bool &bottom) {
        // The old values are saved first because each assignment overwrites a flag that a later
        // one reads. For example, 600 by 400 with a band on the left becomes 400 by 600 with that
        // band on top.
        const bool oldTop = top, oldLeft = left, oldRight = right, oldBottom = bottom;
        top = oldLeft;
        right = oldTop;
        bottom = oldRight;
        left = oldBottom;
    };
    turn(BTop, BLeft, BRight, BBottom);
    turn(BTop2, BLeft2, BRight2, BBottom2);
}

void TDetailInfo::normaliseBands()
{
    auto pair = [](bool &first1, bool &second1, bool &first2, bool &second2) {
        // Only three patterns change, and any other combination stays as it is. A lone band 1 on
        // the second side, or a lone band 2 on the second side, moves to the first side. Band 2 on
        // the first side with band 1 on the second becomes band 1 first and band 2 second.
        if (second1 && !first1 && !first2 && !second2) {
            second1 = false;
            first1 = true;
        } else if (second2 && !first1 && !first2 && !second1) {
            second2 = false;
            first2 = true;
        } else if (first2 && second1 && !first1 && !second2) {
            first2 = false;
            second1 = false;
            first1 = true;
            second2 = true;
        }
    };
    // Left/right and top/bottom are normalised independently of each other.
    pair(BLeft, BRight, BLeft2, BRight2);
    pair(BTop, BBottom, BTop2, BBottom2);
}

} // namespace vedolan

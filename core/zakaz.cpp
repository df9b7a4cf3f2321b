#include "zakaz.h"

#include <utility>

#include "settings/settingsstore.h"

namespace vedolan {

namespace {
constexpr std::size_t kInitialCapacity = 5;
}

TZakaz::TZakaz()
{
    Details.reserve(kInitialCapacity);
    DopLists.reserve(kInitialCapacity);
}

TZakaz::~TZakaz() = default;

void TZakaz::clearLists()
{
    std::vector<TDetailInfo>().swap(Details);
    std::vector<TDopListInfo>().swap(DopLists);
    Details.reserve(kInitialCapacity);
    DopLists.reserve(kInitialCapacity);
}

void TZakaz::applyNewOrderDefaults(const SettingsStore &settings, const QString &number)
{
    using namespace setting;
    clearLists();
    Name.clear();
    ListArticul.clear();
    Number = number;
    ProposedNumber = number;

    ListHeight = settings.intValue(ListEdit_Height);
    ListWidth = settings.intValue(ListEdit_Width);
    OthodW = settings.intValue(ListEdit_OthodW);
    OthodH = settings.intValue(ListEdit_OthodH);
    OthodS = settings.decimalValue(ListEdit_OthodS);
    ListDopusk = settings.intValue(ListEdit_Dopusk);
    ListTexture = settings.checked(ListCB_Texture) ? 1 : 0;
    OthodTexture = settings.checked(ListCB_OstSizeTexture) ? 1 : 0;
    DopuskLine = settings.intValue(ListEdit_Border1);
    DopuskLine2 = settings.intValue(ListEdit_Border2);
    DopuskList = settings.intValue(ListEdit_Otstup);
    MaxRez = settings.intValue(ListEdit_MaxRez);
    Strip = settings.itemIndex(ListCB_Type) == kRollMaterialType;

    AddB1 = 0;
    AddB2 = 0;
    DopuskZagot = 0;
    Matherial.clear();
    MTemplate.clear();
    Border.clear();
    Border2.clear();
    Date = QDate::currentDate();
    Oper = settings.text(EditOperator).trimmed();
    ComplNum = 1;
    ZakazNo = -1;
    IsNew = true;
    Modified = false;
    SourceFile.clear();
    // DopuskEdge keeps its value.
}

void TDetailInfo::rotate()
{
    std::swap(Height, Width);
    auto turn = [](bool &top, bool &left, bool &right, bool &bottom) {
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
    pair(BLeft, BRight, BLeft2, BRight2);
    pair(BTop, BBottom, BTop2, BBottom2);
}

} // namespace vedolan

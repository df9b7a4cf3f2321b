#include "zakaz.h"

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

} // namespace vedolan

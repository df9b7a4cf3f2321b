#pragma once

#include "zakaz.h"

#include "settings/settingkeys.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <type_traits>
#include <variant>

namespace vedolan {

// Where a new order takes a header field's value from: a fixed number (or an empty text), a
// setting of the default sheet (a check box gives 1 when checked; a text is taken trimmed), today,
// the number the storage proposes, or the value the field had.
struct NewValue
{
    enum Source { Fixed, Setting, Today, Proposed, Kept };
    Source source = Fixed;
    int fixed = 0;
    const SettingDef *setting = nullptr;
};
constexpr NewValue fixedValue(int value)
{
    return {NewValue::Fixed, value};
}
constexpr NewValue fromSetting(const SettingDef &def)
{
    return {NewValue::Setting, 0, &def};
}

// The columns of the zakaz table, in the table's order, as the order's header holds them: the
// column, the key in the order's JSON, the order's member, the longest text it takes (for a text
// kept as it is, the width of its Char(n) column), the bounds of a number, and the value of a new
// order. Most are fields kept as they are; the key (Zakaz_No) and the two materials (stored by
// their IDs, named in the order) are written apart, and so is strip cutting (a sheet height of
// -1). The save counter is the program's own column after all of these: the save writes it, and
// an order file carries it only when exported.
enum class HeaderRole { Field, Key, Material, Template, Revision };
using HeaderMember =
    std::variant<QString TZakaz::*, std::int32_t TZakaz::*, double TZakaz::*, QDate TZakaz::*>;
struct HeaderColumn
{
    const char16_t *column;
    const char16_t *key;
    HeaderMember member;
    int width = 0;
    HeaderRole role = HeaderRole::Field;
    double min = 0;
    double max = limits::kMaxSmallInt;
    NewValue newValue = {};
};
// clang-format off
inline const HeaderColumn kHeaderColumns[] = {
    {u"Zakaz_No", nullptr, &TZakaz::ZakazNo, 0, HeaderRole::Key, 0, 0, fixedValue(-1)},
    {u"Zakaz_Number", u"Number", &TZakaz::Number, limits::kNumberLength, HeaderRole::Field, 0, 0, {NewValue::Proposed}},
    {u"Zakaz_Date", u"Date", &TZakaz::Date, 0, HeaderRole::Field, 0, 0, {NewValue::Today}},
    {u"Zakaz_Name", u"Name", &TZakaz::Name, limits::kNameLength},
    {u"Zakaz_ListHeight", u"ListHeight", &TZakaz::ListHeight, 0, HeaderRole::Field, 1, limits::kMaxSize, fromSetting(setting::ListEdit_Height)},
    {u"Zakaz_ListWidth", u"ListWidth", &TZakaz::ListWidth, 0, HeaderRole::Field, 1, limits::kMaxSize, fromSetting(setting::ListEdit_Width)},
    {u"Zakaz_ListTexture", u"ListTexture", &TZakaz::ListTexture, 0, HeaderRole::Field, 0, 1, fromSetting(setting::ListCB_Texture)},
    {u"Zakaz_ListDopusk", u"ListDopusk", &TZakaz::ListDopusk, 0, HeaderRole::Field, 0, limits::kMaxSmallInt, fromSetting(setting::ListEdit_Dopusk)},
    {u"Zakaz_OthodW", u"OthodW", &TZakaz::OthodW, 0, HeaderRole::Field, 0, limits::kMaxSmallInt, fromSetting(setting::ListEdit_OthodW)},
    {u"Zakaz_OthodH", u"OthodH", &TZakaz::OthodH, 0, HeaderRole::Field, 0, limits::kMaxSmallInt, fromSetting(setting::ListEdit_OthodH)},
    {u"Zakaz_OthodTexture", u"OthodTexture", &TZakaz::OthodTexture, 0, HeaderRole::Field, 0, 1, fromSetting(setting::ListCB_OstSizeTexture)},
    {u"Zakaz_ComplNum", u"ComplNum", &TZakaz::ComplNum, 0, HeaderRole::Field, 1, limits::kMaxSmallInt, fixedValue(1)},
    {u"Zakaz_DopuskLine", u"DopuskLine", &TZakaz::DopuskLine, 0, HeaderRole::Field, 0, limits::kMaxSmallInt, fromSetting(setting::ListEdit_Border1)},
    {u"Zakaz_MaxRez", u"MaxRez", &TZakaz::MaxRez, 0, HeaderRole::Field, 0, limits::kMaxSmallInt, fromSetting(setting::ListEdit_MaxRez)},
    {u"Zakaz_DopuskZagot", u"DopuskZagot", &TZakaz::DopuskZagot},
    {u"Zakaz_DopuskList", u"DopuskList", &TZakaz::DopuskList, 0, HeaderRole::Field, 0, limits::kMaxSmallInt, fromSetting(setting::ListEdit_Otstup)},
    {u"Zakaz_Border", u"Border", &TZakaz::Border, limits::kBorderLength},
    {u"Zakaz_MatherialID", u"Matherial", &TZakaz::Matherial, limits::kMaterialLength, HeaderRole::Material},
    {u"Zakaz_ListArticul", u"ListArticul", &TZakaz::ListArticul, limits::kArticulLength},
    {u"Zakaz_DopuskLine2", u"DopuskLine2", &TZakaz::DopuskLine2, 0, HeaderRole::Field, 0, limits::kMaxSmallInt, fromSetting(setting::ListEdit_Border2)},
    {u"Zakaz_Border2", u"Border2", &TZakaz::Border2, limits::kBorderLength},
    {u"Zakaz_Oper", u"Oper", &TZakaz::Oper, limits::kOperLength, HeaderRole::Field, 0, 0, fromSetting(setting::EditOperator)},
    {u"Zakaz_OthodS", u"OthodS", &TZakaz::OthodS, 0, HeaderRole::Field, 0, limits::kMaxOffcutArea, fromSetting(setting::ListEdit_OthodS)},
    {u"Zakaz_MTemplate", u"MTemplate", &TZakaz::MTemplate, limits::kMaterialLength, HeaderRole::Template},
    // The second trim keeps its value in a new order.
    {u"Zakaz_DopuskEdge", u"DopuskEdge", &TZakaz::DopuskEdge, 0, HeaderRole::Field, -limits::kMaxSmallInt - 1, limits::kMaxSmallInt, {NewValue::Kept}},
    {u"Zakaz_AddB1", u"AddB1", &TZakaz::AddB1},
    {u"Zakaz_AddB2", u"AddB2", &TZakaz::AddB2},
    {u"Zakaz_Revision", nullptr, &TZakaz::Revision, 0, HeaderRole::Revision, 0, 0, fixedValue(-1)},
};
// clang-format on

// Who saved the stored order last and when (the program's own columns after the save counter, not
// fields of the order): "user@host" and the UTC time as "yyyy-MM-ddTHH:mm:ssZ".
inline constexpr const char16_t *kSavedByColumn = u"Zakaz_SavedBy";
inline constexpr int kSavedByLength = 100;
inline constexpr const char16_t *kSavedAtColumn = u"Zakaz_SavedAt";

// The column's declared type in the table: a number or a material's ID INTEGER, text CHAR(n), a
// date TEXT, a fraction REAL.
inline QString declaredType(const HeaderColumn &c)
{
    if (c.role != HeaderRole::Field)
        return QStringLiteral("INTEGER");
    return std::visit(
        [&](auto member) {
            using Value = std::decay_t<decltype(TZakaz{}.*member)>;
            if constexpr (std::is_same_v<Value, QString>)
                return QStringLiteral("CHAR(%1)").arg(c.width);
            else if constexpr (std::is_same_v<Value, QDate>)
                return QStringLiteral("TEXT");
            else if constexpr (std::is_same_v<Value, double>)
                return QStringLiteral("REAL");
            else
                return QStringLiteral("INTEGER");
        },
        c.member);
}

} // namespace vedolan

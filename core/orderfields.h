#pragma once

#include "zakaz.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <type_traits>
#include <variant>

namespace vedolan {

// The columns of the zakaz table, in the table's order, as the order's header holds them: the
// column, the key in the order's JSON, the order's member and, for text, the width of its Char(n)
// column. Most are fields kept as they are; the key (Zakaz_No) and the two materials (stored by
// their IDs, named in the order) are written apart, and so is strip cutting (a sheet height of
// -1).
enum class HeaderRole { Field, Key, Material, Template };
using HeaderMember =
    std::variant<QString TZakaz::*, std::int32_t TZakaz::*, double TZakaz::*, QDate TZakaz::*>;
struct HeaderColumn
{
    const char16_t *column;
    const char16_t *key;
    HeaderMember member;
    int width = 0;
    HeaderRole role = HeaderRole::Field;
};
inline const HeaderColumn kHeaderColumns[] = {
    {u"Zakaz_No", nullptr, &TZakaz::ZakazNo, 0, HeaderRole::Key},
    {u"Zakaz_Number", u"Number", &TZakaz::Number, limits::kNumberLength},
    {u"Zakaz_Date", u"Date", &TZakaz::Date},
    {u"Zakaz_Name", u"Name", &TZakaz::Name, limits::kNameLength},
    {u"Zakaz_ListHeight", u"ListHeight", &TZakaz::ListHeight},
    {u"Zakaz_ListWidth", u"ListWidth", &TZakaz::ListWidth},
    {u"Zakaz_ListTexture", u"ListTexture", &TZakaz::ListTexture},
    {u"Zakaz_ListDopusk", u"ListDopusk", &TZakaz::ListDopusk},
    {u"Zakaz_OthodW", u"OthodW", &TZakaz::OthodW},
    {u"Zakaz_OthodH", u"OthodH", &TZakaz::OthodH},
    {u"Zakaz_OthodTexture", u"OthodTexture", &TZakaz::OthodTexture},
    {u"Zakaz_ComplNum", u"ComplNum", &TZakaz::ComplNum},
    {u"Zakaz_DopuskLine", u"DopuskLine", &TZakaz::DopuskLine},
    {u"Zakaz_MaxRez", u"MaxRez", &TZakaz::MaxRez},
    {u"Zakaz_DopuskZagot", u"DopuskZagot", &TZakaz::DopuskZagot},
    {u"Zakaz_DopuskList", u"DopuskList", &TZakaz::DopuskList},
    {u"Zakaz_Border", u"Border", &TZakaz::Border, limits::kBorderLength},
    {u"Zakaz_MatherialID", u"Matherial", &TZakaz::Matherial, 0, HeaderRole::Material},
    {u"Zakaz_ListArticul", u"ListArticul", &TZakaz::ListArticul, limits::kArticulLength},
    {u"Zakaz_DopuskLine2", u"DopuskLine2", &TZakaz::DopuskLine2},
    {u"Zakaz_Border2", u"Border2", &TZakaz::Border2, limits::kBorderLength},
    {u"Zakaz_Oper", u"Oper", &TZakaz::Oper, limits::kOperLength},
    {u"Zakaz_OthodS", u"OthodS", &TZakaz::OthodS},
    {u"Zakaz_MTemplate", u"MTemplate", &TZakaz::MTemplate, 0, HeaderRole::Template},
    {u"Zakaz_DopuskEdge", u"DopuskEdge", &TZakaz::DopuskEdge},
    {u"Zakaz_AddB1", u"AddB1", &TZakaz::AddB1},
    {u"Zakaz_AddB2", u"AddB2", &TZakaz::AddB2},
};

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

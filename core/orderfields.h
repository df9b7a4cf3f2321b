#pragma once

#include "zakaz.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <variant>

namespace vedolan {

// The fields of the order's header that the zakaz table holds as they are: the column, the key in
// the order's JSON, the order's member and, for text, the width of its Char(n) column. The key
// (Zakaz_No), the two materials (stored by their IDs) and strip cutting (a sheet height of -1)
// are written apart.
using HeaderMember =
    std::variant<QString TZakaz::*, std::int32_t TZakaz::*, double TZakaz::*, QDate TZakaz::*>;
struct HeaderColumn
{
    const char16_t *column;
    const char16_t *key;
    HeaderMember member;
    int width = 0;
};
inline const HeaderColumn kHeaderColumns[] = {
    {u"Zakaz_Name", u"Name", &TZakaz::Name, limits::kNameLength},
    {u"Zakaz_ListArticul", u"ListArticul", &TZakaz::ListArticul, limits::kArticulLength},
    {u"Zakaz_Number", u"Number", &TZakaz::Number, limits::kNumberLength},
    {u"Zakaz_Date", u"Date", &TZakaz::Date},
    {u"Zakaz_ListHeight", u"ListHeight", &TZakaz::ListHeight},
    {u"Zakaz_ListWidth", u"ListWidth", &TZakaz::ListWidth},
    {u"Zakaz_OthodW", u"OthodW", &TZakaz::OthodW},
    {u"Zakaz_OthodH", u"OthodH", &TZakaz::OthodH},
    {u"Zakaz_OthodS", u"OthodS", &TZakaz::OthodS},
    {u"Zakaz_ListDopusk", u"ListDopusk", &TZakaz::ListDopusk},
    {u"Zakaz_ListTexture", u"ListTexture", &TZakaz::ListTexture},
    {u"Zakaz_OthodTexture", u"OthodTexture", &TZakaz::OthodTexture},
    {u"Zakaz_ComplNum", u"ComplNum", &TZakaz::ComplNum},
    {u"Zakaz_DopuskLine", u"DopuskLine", &TZakaz::DopuskLine},
    {u"Zakaz_DopuskLine2", u"DopuskLine2", &TZakaz::DopuskLine2},
    {u"Zakaz_MaxRez", u"MaxRez", &TZakaz::MaxRez},
    {u"Zakaz_DopuskZagot", u"DopuskZagot", &TZakaz::DopuskZagot},
    {u"Zakaz_DopuskList", u"DopuskList", &TZakaz::DopuskList},
    {u"Zakaz_DopuskEdge", u"DopuskEdge", &TZakaz::DopuskEdge},
    {u"Zakaz_AddB1", u"AddB1", &TZakaz::AddB1},
    {u"Zakaz_AddB2", u"AddB2", &TZakaz::AddB2},
    {u"Zakaz_Border", u"Border", &TZakaz::Border, limits::kBorderLength},
    {u"Zakaz_Border2", u"Border2", &TZakaz::Border2, limits::kBorderLength},
    {u"Zakaz_Oper", u"Oper", &TZakaz::Oper, limits::kOperLength},
};

} // namespace vedolan

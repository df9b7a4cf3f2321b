/*
 * Lists every setting of the settings file as a compile-time record: its section, its control
 * name, the kind of value it holds and its default text. key() builds the same "name_Property" key
 * that FormStorage writes for a control with that object name. The lists `all` and `sections` let
 * code loop over the settings or their sections, for example to write defaults or to check which
 * sections exist.
 */
#pragma once

#include <QString>

#include <array>

namespace vedolan {

// The order of these values indexes the suffix table in key(), so a new kind must be added in both
// places in the same position.
enum class SettingKind { Text, Checked, ItemIndex };

// One setting of the settings file: its section, the name of the control that edits it, the
// form of its value and its default (as the text the file would hold).
struct SettingDef
{
    // A section name as it appears between brackets in the file.
    const char *section;
    // The object name of the control that edits the setting, which is also the first part of the
    // key.
    const char *name;
    // Decides the key suffix and how the default text is to be read.
    SettingKind kind;
    // The default text, never null; "" means an empty text value.
    const char *defaultValue;

    // The key in the file: the control name, an underscore and the property
    // ("ListEdit_Height_Text").
    QString key() const
    {
        // Indexed by int(kind): Text is 0 and gives "_Text", Checked is 1 and gives "_Checked",
        // ItemIndex is 2 and gives "_ItemIndex".
        static constexpr const char *props[] = {"_Text", "_Checked", "_ItemIndex"};
        // For MarkPrintType, an ItemIndex, this gives "MarkPrintType_ItemIndex".
        return QLatin1String(name) + QLatin1String(props[int(kind)]);
    }
    // Converts the Latin-1 section literal to a QString for the option store calls.
    QString sectionName() const { return QLatin1String(section); }
};

namespace setting {
using K = SettingKind;
// clang-format off
// "Defaults"
inline constexpr SettingDef EditOperator{"Defaults", "EditOperator", K::Text, ""};
// Checked defaults use the same "True"/"False" spelling that FormStorage::checkedText writes.
inline constexpr SettingDef CB_OrderZNum{"Defaults", "CB_OrderZNum", K::Checked, "False"};
inline constexpr SettingDef CB_ShowHints{"Defaults", "CB_ShowHints", K::Checked, "True"};
inline constexpr SettingDef CB_ShowTip{"Defaults", "CB_ShowTip", K::Checked, "True"};
// "Specification"
inline constexpr SettingDef CB_SpecMarkBorder{"Specification", "CB_SpecMarkBorder", K::Checked, "False"};
inline constexpr SettingDef CB_SpecShowTitle{"Specification", "CB_SpecShowTitle", K::Checked, "True"};
inline constexpr SettingDef CB_SpecShowArticul{"Specification", "CB_SpecShowArticul", K::Checked, "True"};
inline constexpr SettingDef CB_AutoSaveSpec{"Specification", "CB_AutoSaveSpec", K::Checked, "False"};
inline constexpr SettingDef DirEdit_SaveSpec{"Specification", "DirEdit_SaveSpec", K::Text, ""};
// ItemIndex defaults are decimal text, which FormStorage::restore turns into an integer.
inline constexpr SettingDef CB_AutoSaveSpecFormat{"Specification", "CB_AutoSaveSpecFormat", K::ItemIndex, "0"};
inline constexpr SettingDef CB_AutoSaveSpecName{"Specification", "CB_AutoSaveSpecName", K::ItemIndex, "0"};
// "DefaultList": the default sheet of a new order
inline constexpr SettingDef ListCB_Type{"DefaultList", "ListCB_Type", K::ItemIndex, "0"};
// Numeric fields of Text kind keep their default as text, exactly as the file would hold it.
inline constexpr SettingDef ListEdit_Height{"DefaultList", "ListEdit_Height", K::Text, "2480"};
inline constexpr SettingDef ListEdit_Width{"DefaultList", "ListEdit_Width", K::Text, "1730"};
inline constexpr SettingDef ListCB_Texture{"DefaultList", "ListCB_Texture", K::Checked, "True"};
inline constexpr SettingDef ListEdit_Otstup{"DefaultList", "ListEdit_Otstup", K::Text, "0"};
inline constexpr SettingDef ListEdit_Dopusk{"DefaultList", "ListEdit_Dopusk", K::Text, "0"};
inline constexpr SettingDef ListEdit_Border1{"DefaultList", "ListEdit_Border1", K::Text, "0"};
inline constexpr SettingDef ListEdit_Border2{"DefaultList", "ListEdit_Border2", K::Text, "0"};
inline constexpr SettingDef ListEdit_MaxRez{"DefaultList", "ListEdit_MaxRez", K::Text, "3000"};
inline constexpr SettingDef ListCB_OstSize{"DefaultList", "ListCB_OstSize", K::Checked, "False"};
inline constexpr SettingDef ListEdit_OthodH{"DefaultList", "ListEdit_OthodH", K::Text, "0"};
inline constexpr SettingDef ListEdit_OthodW{"DefaultList", "ListEdit_OthodW", K::Text, "0"};
inline constexpr SettingDef ListCB_OstSizeTexture{"DefaultList", "ListCB_OstSizeTexture", K::Checked, "False"};
inline constexpr SettingDef ListCB_OstSpace{"DefaultList", "ListCB_OstSpace", K::Checked, "False"};
inline constexpr SettingDef ListEdit_OthodS{"DefaultList", "ListEdit_OthodS", K::Text, "0"};
// "Detail"
inline constexpr SettingDef DtlCount_CB{"Detail", "DtlCount_CB", K::ItemIndex, "1"};
inline constexpr SettingDef DtlCount_Edit{"Detail", "DtlCount_Edit", K::Text, "1"};
inline constexpr SettingDef Dtl_Texture{"Detail", "Dtl_Texture", K::Checked, "False"};
inline constexpr SettingDef Dtl_TabOrder{"Detail", "Dtl_TabOrder", K::ItemIndex, "0"};
inline constexpr SettingDef Dtl_MarkBorder{"Detail", "Dtl_MarkBorder", K::ItemIndex, "0"};
// "Import"
inline constexpr SettingDef Import_3DCFile{"Import", "Import_3DCFile", K::Text, ""};
inline constexpr SettingDef Import_KomandorFile{"Import", "Import_KomandorFile", K::Text, ""};
inline constexpr SettingDef Import_KomandorSaveKPV{"Import", "Import_KomandorSaveKPV", K::Checked, "False"};
inline constexpr SettingDef Import_KomandorFileKPV{"Import", "Import_KomandorFileKPV", K::Text, ""};
inline constexpr SettingDef Import_KomandorSaveKPL{"Import", "Import_KomandorSaveKPL", K::Checked, "False"};
inline constexpr SettingDef Import_KomandorFileKPL{"Import", "Import_KomandorFileKPL", K::Text, ""};
inline constexpr SettingDef Import_KomandorSaveDOS{"Import", "Import_KomandorSaveDOS", K::Checked, "False"};
inline constexpr SettingDef Import_FormatTextFile{"Import", "Import_FormatTextFile", K::Text, ""};
inline constexpr SettingDef Import_TXTCB{"Import", "Import_TXTCB", K::ItemIndex, "0"};
inline constexpr SettingDef Import_TXTFile{"Import", "Import_TXTFile", K::Text, ""};
inline constexpr SettingDef Import_TxtCBUseArt{"Import", "Import_TxtCBUseArt", K::Checked, "False"};
inline constexpr SettingDef Import_TxtCBCopyArt{"Import", "Import_TxtCBCopyArt", K::Checked, "False"};
// "Marks": the label sheet
inline constexpr SettingDef MarkCountV_Edit{"Marks", "MarkCountV_Edit", K::Text, "13"};
inline constexpr SettingDef MarkCountH_Edit{"Marks", "MarkCountH_Edit", K::Text, "5"};
// The comma before the fraction is part of the stored text and is kept as written.
inline constexpr SettingDef MarkSizeH_Edit{"Marks", "MarkSizeH_Edit", K::Text, "21,2"};
inline constexpr SettingDef MarkSizeW_Edit{"Marks", "MarkSizeW_Edit", K::Text, "38,1"};
inline constexpr SettingDef MarkMarginTop_Edit{"Marks", "MarkMarginTop_Edit", K::Text, "10"};
inline constexpr SettingDef MarkMarginLeft_Edit{"Marks", "MarkMarginLeft_Edit", K::Text, "5"};
inline constexpr SettingDef MarkMarginStepH_Edit{"Marks", "MarkMarginStepH_Edit", K::Text, "22"};
inline constexpr SettingDef MarkMarginStepW_Edit{"Marks", "MarkMarginStepW_Edit", K::Text, "40"};
inline constexpr SettingDef MarkPrintType{"Marks", "MarkPrintType", K::ItemIndex, "0"};
// The program's own: the printer that prints a label as the saw finishes a detail (empty: none)
inline constexpr SettingDef MarkPrinter_Edit{"Marks", "MarkPrinter_Edit", K::Text, ""};
// clang-format on

// The days an offcut reservation holds until the repair of the tables releases it. Not one of
// the settings window's, so it is written to the file only where someone put it there.
inline constexpr SettingDef ReserveEdit_Days{"Offcuts", "ReserveEdit_Days", K::Text, "14"};

// Pointers to the definitions above, in file order. Because the definitions are inline constexpr,
// each pointer names the single object shared by every translation unit. ReserveEdit_Days is not
// listed, so a loop over this array never writes that setting.
inline constexpr std::array all = {
    &EditOperator,
    &CB_OrderZNum,
    &CB_ShowHints,
    &CB_ShowTip,
    &CB_SpecMarkBorder,
    &CB_SpecShowTitle,
    &CB_SpecShowArticul,
    &CB_AutoSaveSpec,
    &DirEdit_SaveSpec,
    &CB_AutoSaveSpecFormat,
    &CB_AutoSaveSpecName,
    &ListCB_Type,
    &ListEdit_Height,
    &ListEdit_Width,
    &ListCB_Texture,
    &ListEdit_Otstup,
    &ListEdit_Dopusk,
    &ListEdit_Border1,
    &ListEdit_Border2,
    &ListEdit_MaxRez,
    &ListCB_OstSize,
    &ListEdit_OthodH,
    &ListEdit_OthodW,
    &ListCB_OstSizeTexture,
    &ListCB_OstSpace,
    &ListEdit_OthodS,
    &DtlCount_CB,
    &DtlCount_Edit,
    &Dtl_Texture,
    &Dtl_TabOrder,
    &Dtl_MarkBorder,
    &Import_3DCFile,
    &Import_KomandorFile,
    &Import_KomandorSaveKPV,
    &Import_KomandorFileKPV,
    &Import_KomandorSaveKPL,
    &Import_KomandorFileKPL,
    &Import_KomandorSaveDOS,
    &Import_FormatTextFile,
    &Import_TXTCB,
    &Import_TXTFile,
    &Import_TxtCBUseArt,
    &Import_TxtCBCopyArt,
    &MarkCountV_Edit,
    &MarkCountH_Edit,
    &MarkSizeH_Edit,
    &MarkSizeW_Edit,
    &MarkMarginTop_Edit,
    &MarkMarginLeft_Edit,
    &MarkMarginStepH_Edit,
    &MarkMarginStepW_Edit,
    &MarkPrintType,
    &MarkPrinter_Edit,
};

// The section names used by `all`, in the order they first appear. "Offcuts" is not included.
inline constexpr std::array sections = {"Defaults", "Specification", "DefaultList",
                                        "Detail",   "Import",        "Marks"};

// The material base of the 3D-Constructor import when none is set.
inline constexpr const char *kDefault3DCFile =
    "C:\\Program Files\\Elecran\\3D-Constructor\\INBASE\\listmat.ini";

// "ListCB_Type" entry of roll material.
inline constexpr int kRollMaterialType = 1;

} // namespace setting
} // namespace vedolan

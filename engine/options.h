#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QJsonObject;

namespace vedolan {

class OptionStore;

// The map's size: 900 x 650 pixels, printed two to a sheet, or 1300 x 900, one to a sheet.
enum class MapSize { Small = 0, Large = 1 };
// The detail list on the map: the small font in three columns or the large one in two.
enum class ListFont { SmallThreeColumns = 0, LargeTwoColumns = 1 };
// What a blank is labelled with besides its number (the items of the labels' radio group).
enum class BlankLabels { None = -1, Number = 0, Sizes = 1, Article = 2, All = 3 };

// The order in which the saw takes the cuts of a piece.
enum class CutOrder {
    // A strip is cut off and then cut completely (its second-stage cuts, then the third...)
    // before the next strip is cut off: the usual order at a panel saw.
    StripByStrip = 0,
    // Every cut of a piece first (all first-stage cuts across the sheet), then each of the
    // strips they give, in the same way.
    StageByStage = 1,
};

// The cutting method as the user confirmed it before a calculation. The field names are those of
// the controls of the cutting-method dialog that hold them; everything below the windows reads
// them through the named accessors.
struct CuttingOptions
{
    bool CheckBox1 = false; // "Крупные детали сначала"
    bool CheckBox2 = false; // "Выбрать максимальный деловой остаток"
    double Edit1 = 95.0;    // minimum significant strip fill, percent
    bool RadioButton1 = true;  // merge kinds when length and width coincide
    bool RadioButton2 = false; // merge kinds when length or width coincides
    bool CBAddFirst = false; // "Приоритетное использование дополнительных листов"
    bool CBUseOthodBase = false; // "Использовать базу деловых остатков"
    int CBox_Size = 0;           // map size: 0 small, 1 large
    int CBox_DtlList = 0;        // detail list on the map: 0 small font in 3 columns, 1 large in 2
    int RG_Show = -1;            // what blanks are labelled with; -1 none selected
    bool CheckBox5 = true;       // "Длина реза"
    bool CheckBox4 = true;       // "Количество резов"
    bool CheckBox6 = true;       // "Периметр деталей"
    bool CheckBox3 = true;       // "Подпись заказчика"
    bool CheckBox7 = true;       // "Текстуру деталей"
    bool CBOptimize = false;     // "Минимум листов"
    int EOptimizeTime = 10;      // its time limit, seconds
    bool CBCutNumbers = false; // "Номера резов на картах"
    int CBox_CutOrder = 0;     // "Порядок резов": 0 strip by strip, 1 stage by stage

    bool largeFirst() const { return CheckBox1; }
    bool maxOffcut() const { return CheckBox2; }
    double fillPercent() const { return Edit1; }
    double fillMin() const { return Edit1 / 100.0; }
    bool mergeOnEither() const { return RadioButton2 && !RadioButton1; }
    bool addFirst() const { return CBAddFirst; }
    bool useOffcutBase() const { return CBUseOthodBase; }
    bool minimumSheets() const { return CBOptimize; }
    int minimumSheetsSeconds() const { return EOptimizeTime; }
    // The map's look: its size, the detail list's font and the labels of the blanks.
    MapSize mapSize() const { return CBox_Size == 1 ? MapSize::Large : MapSize::Small; }
    ListFont listFont() const
    {
        return CBox_DtlList == 1 ? ListFont::LargeTwoColumns : ListFont::SmallThreeColumns;
    }
    BlankLabels blankLabels() const
    {
        return RG_Show >= 0 && RG_Show <= 3 ? BlankLabels(RG_Show) : BlankLabels::None;
    }
    // What the summary and the patterns show beside the layout.
    bool showCutLength() const { return CheckBox5; }
    bool showCutCount() const { return CheckBox4; }
    bool showPerimeter() const { return CheckBox6; }
    bool showSignature() const { return CheckBox3; }
    bool showTexture() const { return CheckBox7; }
    // The maps number every cut at its line and show its stage by the line's weight.
    bool cutNumbers() const { return CBCutNumbers; }
    // The order of the cuts on the maps, in the cutting lists and in the result file.
    CutOrder cutOrder() const
    {
        return CBox_CutOrder == 1 ? CutOrder::StageByStage : CutOrder::StripByStrip;
    }

    bool operator==(const CuttingOptions &) const = default;

    // Any strip fill above 100 % is allowed (then only a kind's own best variant passes); the
    // limit only keeps absurd numbers out of an order file.
    static constexpr double kMaxFillPercent = 1000.0;
    static constexpr int kMinOptimizeSeconds = 1;
    static constexpr int kMaxOptimizeSeconds = 3600;

    // The stored form: the section "Method" of the per-user store, one key per control
    // ("<control>_Checked" as True/False, the fill percentage and the time limit as text, the
    // combo boxes' indexes as "<control>_Tag", the labels as "RG_Show_ItemIndex"). Reading keeps
    // the default of a key that is missing or holds what the dialog could not have stored. The
    // cut numbers and the cut order are written once they leave their defaults (and from then on),
    // so that a store that never had them keeps the keys it always had.
    static QString storeSection() { return QStringLiteral("Method"); }
    static CuttingOptions fromStore(const OptionStore &store);
    void toStore(OptionStore &store) const;
    // The map's size, the detail list's font and the labels the user confirmed last (the section
    // "MethodLastChoice", by the controls' names): the next dialog starts from them although
    // they were not stored as the defaults. Reading changes only what names a choice on offer.
    static QString lastChoiceSection() { return QStringLiteral("MethodLastChoice"); }
    void readLastChoice(const OptionStore &store);
    void storeLastChoice(OptionStore &store) const;

    // The "method" object of an order file. Reading starts from `options` and changes what the
    // object names; a bad value or an unknown key is refused naming its key ("method.<key>").
    // The cut numbers ("cut_numbers") and the cut order ("cut_order") are written only when they
    // are not the defaults.
    static bool fromJson(const QJsonObject &method, CuttingOptions &options, QString *error);
    QJsonObject toJson() const;
};

// A method option chosen from a list of words: its key in the "method" object, the field that
// takes the index of the word and the words.
struct MethodChoice
{
    const char *key;
    int CuttingOptions::*field;
    QStringList values;
    // Written into the "method" object only when it is not the first word.
    bool omittedAtFirst = false;
};
const QList<MethodChoice> &methodChoices();

} // namespace vedolan

#pragma once

#include <QDate>
#include <QString>

#include <cstdint>
#include <vector>

namespace vedolan {

class SettingsStore;

// Whole millimetres along a sheet or a detail.
using Millimetres = std::int32_t;

// Limits of the fields as the order tables and the dialogs hold them.
namespace limits {
inline constexpr int kMaxSize = 32000;     // a side of a sheet or a detail
inline constexpr int kMaxSmallInt = 32767; // a count or an allowance kept in a SmallInt column
inline constexpr int kNameLength = 40;
inline constexpr int kNumberLength = 10;
inline constexpr int kMaterialLength = 50;
inline constexpr int kBorderLength = 30;
inline constexpr int kArticulLength = 15;
inline constexpr int kOperLength = 15;
inline constexpr int kDetailArticulLength = 40;
inline constexpr int kProductArticulLength = 15;
inline constexpr int kListNameLength = 20;
// The smallest usable offcut's area cannot exceed the largest sheet (m²).
inline constexpr double kMaxOffcutArea = double(kMaxSize) * kMaxSize / 1e6;
} // namespace limits

// One detail of the order. Its 1-based position in the order's list is its number everywhere.
struct TDetailInfo
{
    QString Name;
    QString Articul;
    Millimetres Height = 0; // along the sheet's length and grain
    Millimetres Width = 0;
    Millimetres Dopusk = 0;  // allowance of this detail per side
    std::int16_t Number = 0; // per complete set
    std::uint8_t Texture = 0;
    bool BTop = false;
    bool BLeft = false;
    bool BRight = false;
    bool BBottom = false;
    bool BTop2 = false;
    bool BLeft2 = false;
    bool BRight2 = false;
    bool BBottom2 = false;
    bool Union = false;
    bool DontUse = false;
    std::uint32_t PlacedStraight = 0; // working counters of a calculation
    std::uint32_t PlacedRotated = 0;

    // Turned by a quarter: length and width change places, and every band moves to the next side
    // clockwise (left to top, top to right, right to bottom, bottom to left).
    void rotate();
    // A band on the second side of a pair only (right, bottom) moves to the first (left, top); a
    // band 2 on the first side with a band 1 on the second changes places with it.
    void normaliseBands();

    bool operator==(const TDetailInfo &) const = default;
};

// An extra sheet of another size offered to the calculation.
struct TDopListInfo
{
    Millimetres ListHeight = 0;
    Millimetres ListWidth = 0;
    std::int16_t ListNumber = 0; // not multiplied by the number of complete sets
    QString ListName;
    QString ListArticul;

    bool operator==(const TDopListInfo &) const = default;
};

// The order: its header, its details and its extra sheets. One object lives for the whole run of
// the program; it is emptied and refilled, never replaced. The storage operations live in
// OrderStorage; readers take the fields directly.
class TZakaz
{
public:
    TZakaz();
    TZakaz(const TZakaz &) = default;
    TZakaz &operator=(const TZakaz &) = default;
    virtual ~TZakaz();

    std::int32_t ZakazNo = -1; // key of the stored record; -1 while never stored
    // The save counter of the stored record this order was read from (or that an order file
    // names); a save that finds the record saved since by another workstation does not
    // overwrite it unasked. -1: nothing to compare, as for a new order.
    std::int32_t Revision = -1;
    QString SourceFile; // the batch file the order was imported from; not stored
    QString Oper;
    std::vector<TDetailInfo> Details;
    std::vector<TDopListInfo> DopLists;
    QString Name;
    QString Number;
    // The number the program proposed for this new order; while Number is still that one, a
    // save that finds it taken by an order another copy stored meanwhile takes the next one.
    QString ProposedNumber;
    QString Matherial;
    QString MTemplate;
    QString Border;
    QString Border2;
    QString ListArticul;
    Millimetres ListHeight = 0; // -1 in strip mode when loaded from a strip order
    Millimetres ListWidth = 0;
    Millimetres ListDopusk = 0; // kerf per side
    std::int32_t OthodTexture = 0;
    std::int32_t ListTexture = 0;
    Millimetres AddB1 = 0;
    Millimetres AddB2 = 0;
    Millimetres OthodW = 0;
    Millimetres OthodH = 0;
    double OthodS = 0.0; // square metres
    Millimetres DopuskLine = 0;
    Millimetres DopuskLine2 = 0;
    Millimetres DopuskZagot = 0;
    Millimetres DopuskEdge = 0;
    Millimetres DopuskList = 0; // trim per side
    Millimetres MaxRez = 0;
    std::int32_t ComplNum = 1;
    bool Strip = false;
    QDate Date;
    bool Modified = false;
    bool IsNew = true;

    // The sheet height the order is stored and calculated with: strip cutting has none (-1).
    Millimetres sheetHeight() const { return Strip ? -1 : ListHeight; }
    // Whether the order is cut from a strip: ticked, or a sheet height of -1 (how a strip order
    // is stored and written to JSON).
    bool stripCutting() const { return Strip || ListHeight == -1; }

    // Empties both lists and gives them back their initial capacity.
    void clearLists();
    // Steps 2 to 5 of starting a new order: empties it and applies the defaults of the settings
    // (the question about unsaved changes and the number are the storage's part).
    void applyNewOrderDefaults(const SettingsStore &settings, const QString &number);
};

// A row of the offcut base of a material.
struct OffcutBaseRow
{
    int id = 0;
    int height = 0;
    int width = 0;
    int count = 0;
    QString articul;
    int ident = 0; // the identity its labels carry; 0 while it has none
};

// The figures of a finished calculation kept in the statistics table (m², m).
struct StatisticsRow
{
    double material = 0;
    double details = 0;
    double offcuts = 0;
    double waste = 0;
    double perimeter = 0;
    double cutLength = 0;
    double trimLength = 0;
    double band1 = 0;
    double band2 = 0;
};

} // namespace vedolan

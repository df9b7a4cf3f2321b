#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace vedolan {

class TZakaz;
struct CuttingOptions;

// A rectangle in millimetres with inclusive bounds; y grows downward.
struct Rect
{
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;

    bool isEmpty() const { return Left >= Right || Top >= Bottom; }
    std::int64_t width() const { return std::int64_t(Right) - Left + 1; }
    std::int64_t height() const { return std::int64_t(Bottom) - Top + 1; }
    std::int64_t area() const { return width() * height(); }
    bool operator==(const Rect &) const = default;
};

// One usable detail of the order: its blank (the detail grown by kerf and allowances) and how
// many pieces are still to place.
struct DetailKind
{
    std::uint16_t number = 0; // 1-based position in the order's detail list
    int detailIndex = 0;      // 0-based index in the order's detail list
    std::int32_t blankHeight = 0;
    std::int32_t blankWidth = 0;
    bool rotationLocked = false;
    std::uint16_t total = 0;
    std::uint16_t remaining = 0;
    // What one placed piece brings to a pattern's figures.
    std::int32_t height = 0; // finished sizes
    std::int32_t width = 0;
    std::int32_t band1 = 0; // band-1 length of one piece, overhangs included
    std::int32_t band2 = 0;
};

// A kind of sheet that patterns may be cut from (grown sizes).
// Where a sheet candidate comes from; a positive source is the Add_ID of a base offcut.
enum CandidateSource : std::int32_t {
    StandardSheet = 0,
    ExtraSheet = -1,
    StripPiece = -2,
};

struct SheetCandidate
{
    QString name;
    std::int32_t height = 0;
    std::int32_t width = 0;
    std::int32_t used = 0;
    std::int32_t available = 0;
    std::int32_t source = StandardSheet; // a CandidateSource or the Add_ID of a base offcut
};

// The order values and options the search reads, fixed for a run.
struct EngineParams
{
    std::int32_t K = 0;    // kerf per side
    std::int32_t M = 0;    // milling allowance per side
    std::int32_t trim = 0; // perimeter trim per side
    std::int32_t maxRez = 0;
    std::int32_t listWidth = 0;
    std::int32_t listHeight = 0;
    std::int32_t growX = 0;
    std::int32_t growY = 0;
    std::int32_t othodW = 0;
    std::int32_t othodH = 0;
    double othodS = 0.0;
    bool othodTexture = false;
    bool strip = false;
    bool largeFirst = false;
    bool maxOffcut = false;
    double fillMin = 0.95;
    bool mergeOnEither = false;
    std::int64_t nodeBudget = 5'000'000; // nodes per sheet before the search is bounded

    static EngineParams from(const TZakaz &order, const CuttingOptions &options);
    bool usable(const Rect &r) const;
    bool hasOffcutRule() const { return (othodW > 0 && othodH > 0) || othodS > 0; }
};

// The totals of a calculation run (areas in mm², lengths in mm).
struct RunTotals
{
    std::int64_t sheets = 0;
    std::int64_t materialArea = 0;
    std::int64_t detailArea = 0;
    std::int64_t wasteArea = 0;
    std::int64_t offcutArea = 0;
    std::int64_t band1Length = 0;
    std::int64_t band2Length = 0;
    std::int64_t cutLength = 0;
    std::int64_t trimLength = 0;
    std::int64_t cutCount = 0;
    std::int64_t trimCutCount = 0;
    std::int64_t stripLength = 0;
    std::int64_t perimeterSum = 0;
    std::int64_t placed = 0;
};

// One placement of the chosen path, from level 1 down.
struct PlacedBlank
{
    int kind = 0; // kind number
    int variant = 0;
    Rect blank;
};

// The per-sheet figures of a laid-out pattern.
struct Pattern
{
    int sheet = 0; // 1-based candidate position, set by the driver
    int repetitions = 0;
    std::int32_t cuts = 0;
    std::int64_t band1Length = 0;
    std::int64_t band2Length = 0;
    std::int64_t cutLength = 0;
    std::int64_t trimLength = 0;
    std::int64_t detailArea = 0;
    std::int64_t wasteArea = 0;
    double fillRatio = 0.0;
    bool bounded = false;
    // Per kind position in DetailKinds: pieces upright (variants 1, 4) and turned (2, 3), times
    // the repetitions.
    std::vector<std::uint32_t> straight;
    std::vector<std::uint32_t> rotated;
    std::vector<PlacedBlank> path;
    std::vector<Rect> offcuts;        // usable offcuts of one sheet, each once
    std::vector<Rect> patternOffcuts; // one copy per sheet cut

    bool isEmpty() const { return path.empty(); }
};

} // namespace vedolan

#pragma once

#include "calculationrun.h"
#include "workdata.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace vedolan {

enum class CutKind {
    Trim, // a cut of the base corner, made before the layout's cuts
    Cut,
};

// What a rectangle that a cut gives becomes.
enum class PieceKind {
    Part,   // it is cut further
    Blank,  // a blank of the pattern, finished
    Offcut, // a usable offcut
    Waste,
};

// One guillotine cut. Rectangles are in the coordinates of the pattern's blanks: the grown sheet
// is (1, 1, W, H), every blank carries its kerf allowance, so that two pieces a cut separates
// touch along the cut's line.
struct SawCut
{
    int number = 0; // 1-based, in the order the saw takes them
    int stage = 0;  // 1: across the whole sheet, 2: across a strip of it, ...
    CutKind kind = CutKind::Cut;
    bool vertical = false; // the line runs along y (the sheet's height)
    // The edge the cut runs along: for a vertical cut the pieces are x <= at and x > at, for a
    // horizontal one y <= at and y > at.
    std::int32_t at = 0;
    Rect piece; // the rectangle the cut splits
    // The two rectangles it gives: first the one on the base corner's side (left of a vertical
    // cut, below a horizontal one), which comes off; then the rest. A trim piece thinner than the
    // kerf lies wholly in the saw's path: its rectangle is then zero wide (Right = Left - 1).
    Rect pieces[2];
    PieceKind kinds[2] = {PieceKind::Part, PieceKind::Part};
    int blanks[2] = {-1, -1}; // the finished blank's position in the pattern's path, else -1

    // The cut's line between its two pieces, in edge coordinates: a rectangle's left edge lies
    // at Left - 1 and its right edge at Right (likewise top and bottom), so the line of a
    // vertical cut is (at, piece.Top - 1, at, piece.Bottom).
    Rect line() const;
    // The cut's length along the piece.
    std::int64_t length() const;
};

struct CutSequence
{
    // The rectangle the cuts start from: the grown sheet, widened by the trim that lies beyond
    // the kerf of the outermost blanks when the sheet is trimmed.
    Rect sheet;
    std::vector<SawCut> cuts;
    // False when the blanks cannot be separated by guillotine cuts (then `cuts` is empty); a
    // pattern of the engine always can.
    bool separable = true;
};

// The cuts that separate every blank of a pattern laid out on a grown sheet of W x H. With a
// perimeter trim the two trim cuts of the base corner (its left and bottom edges) come first;
// the right and top edges are cut where a blank reaches them, as the layout's own cuts.
CutSequence cutSequence(const Pattern &pattern, const EngineParams &params, std::int32_t W,
                        std::int32_t H, CutOrder order = CutOrder::StripByStrip);
// The same for a pattern the run chose (its sheet's sizes are the real ones).
CutSequence cutSequence(const ChosenPattern &chosen, const EngineParams &params,
                        CutOrder order = CutOrder::StripByStrip);

// The real size of a piece in millimetres: its rectangle less the kerf allowance at each cut
// edge (the saw took it) and, at each edge still the sheet's own, the allowance that lies outside
// the sheet.
struct PieceSize
{
    std::int64_t height = 0;
    std::int64_t width = 0;
};

// One line of a cutting list: a cut as the operator at the saw reads it.
struct CutListRow
{
    int pattern = 0; // "Лист N"
    SawCut cut;
    // The cut runs along the sheet's height (its length, the way its grain runs): "вдоль";
    // across it: "поперек".
    bool along = false;
    // From the fence to the blade: the real width of what comes off, across the cut.
    std::int64_t fence = 0;
    PieceSize pieces[2]; // real sizes of what comes off and of the rest
    // The detail numbers of the blanks the cut finishes, in the order of the pieces.
    std::vector<int> details;
};

// The cutting list of one pattern from its cuts.
std::vector<CutListRow> cutList(const ChosenPattern &chosen, const CutSequence &cuts,
                                const EngineParams &params);
// The cutting list of every pattern of a run, pattern by pattern in the order the saw takes the
// cuts.
std::vector<CutListRow> cutList(const CalculationRun &run, CutOrder order = CutOrder::StripByStrip);
// The list as CSV: UTF-8, a header row, values separated by ";", CR LF line ends.
QByteArray cutListCsv(const std::vector<CutListRow> &rows);

// The words and sizes of a cutting list: "вдоль" or "поперек"; what a piece becomes ("деталь",
// "деловой остаток", "отход", "распиливается дальше"); a piece's size "HxW".
QString cutDirectionName(bool along);
QString pieceKindText(PieceKind kind);
QString pieceSizeText(const PieceSize &size);

} // namespace vedolan

#pragma once

// The import of a detail list from a spreadsheet: the meaning of each column (found by the header
// row's names or given), the rows turned into details, the rows that cannot be read listed with
// their reasons.

#include "importframe.h"
#include "sheetreader.h"

#include <map>

namespace vedolan {

// What a column of the sheet holds.
enum class SheetField {
    Name,
    Length,
    Width,
    Count,
    Article,
    Grain,
    Band1,       // the name of band 1 of the order
    Band2,       // the name of band 2
    BandLength1, // per side: "1", "2", or a band's name
    BandLength2,
    BandWidth1,
    BandWidth2,
    Note,
};

inline constexpr int kSheetFieldCount = int(SheetField::Note) + 1;

// The key of a field on the command line ("name", "length", ...), and back.
QString sheetFieldKey(SheetField field);
// The field as the window names it ("Длина", "Кромка Д1").
QString sheetFieldCaption(SheetField field);
std::optional<SheetField> sheetFieldOfKey(const QString &key);
// The field a header cell names ("Кол-во", "Length, мм", "Кромка Д1"); nothing for another text.
std::optional<SheetField> sheetFieldOfHeader(const QString &header);

enum class SizeUnit { Millimetre, Centimetre, Metre };
std::optional<SizeUnit> sizeUnitNamed(const QString &name);
// The unit's name on the command line and in a stored profile: "mm", "cm", "m".
QString sizeUnitKey(SizeUnit unit);

struct SheetMapping
{
    int headerRow = 0;                 // 1-based; 0: found by the names
    int firstRow = 0;                  // 1-based first row of details; 0: the one after the header
    std::map<SheetField, int> columns; // 0-based; given columns win over the header's
    bool onlyGiven = false;            // the given columns are the whole mapping
    SizeUnit units = SizeUnit::Millimetre;
};

// A row that was not imported, 1-based as the sheet shows it.
struct SkippedRow
{
    qint64 row = 0;
    QString reason;
};

// The details of the sheet, and the rows that could not be read.
struct SheetDetails
{
    std::vector<TDetailInfo> details;
    std::vector<SkippedRow> skipped;
    QString band1, band2;              // the band names the sheet gives
    std::map<SheetField, int> columns; // the mapping applied
    int headerRow = 0;                 // 1-based; 0: none
    int firstRow = 0;                  // 1-based: the first row read for details
};

// The first row (0-based) where at least two cells name different known fields; -1 when none.
int findHeaderRow(const Sheet &sheet);

// Turns the rows below the header into details. A sheet without columns for the length and the
// width is refused (importing::FormatError naming the file).
SheetDetails sheetDetails(const Sheet &sheet, const SheetMapping &mapping, const QString &path);

struct SheetImportOptions
{
    SheetReadOptions read;
    SheetMapping mapping;
    bool append = false; // the details go after those of the current order, which is kept
};

// The import through the frame: a new order (or the current one when appending) that receives the
// details of the sheet; an error when no detail could be read. `skipped` receives the rows left
// out either way.
ImportOutcome runSheetImport(const QString &path, const SheetImportOptions &options, TZakaz &order,
                             ImportEnv &env, std::vector<SkippedRow> *skipped);

} // namespace vedolan

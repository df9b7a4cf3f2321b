#pragma once

#include <QString>

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace vedolan {

enum class Border { None, Thin, Medium };
enum class HAlign { General, Centre };

struct CellFormat
{
    bool bold = false;
    HAlign align = HAlign::General;
    bool top = false; // aligned to the top of the cell
    bool wrap = false;
    Border borderTop = Border::None;
    Border borderBottom = Border::None;
    Border borderLeft = Border::None;
    Border borderRight = Border::None;
    bool operator==(const CellFormat &) const = default;
    auto operator<=>(const CellFormat &) const = default;
};

// A cell as the sheet holds it: a text, a number, or a formula (A1 notation, with the value it
// gives, so that a viewer that does not recalculate still shows the number). A cell with none of
// the three carries only its format.
struct Cell
{
    std::optional<QString> text;
    std::optional<double> number;
    QString formula;
    CellFormat format;
    bool isEmpty() const { return !text && !number && formula.isEmpty(); }
};

// A merged range, rows and columns from 1.
struct Merge
{
    int firstRow = 0;
    int firstColumn = 0;
    int lastRow = 0;
    int lastColumn = 0;
    bool operator==(const Merge &) const = default;
};

// The first sheet of a workbook, rows and columns from 1 as the office programs count them.
// The documents are built here and then written to a file, so that what was built can be read
// back cell by cell.
class Sheet
{
public:
    void setText(int row, int column, const QString &text);
    void setNumber(int row, int column, double value);
    // "=C15*D15*E15/1000000" with its computed value.
    void setFormula(int row, int column, const QString &formula, double value);
    CellFormat &format(int row, int column) { return m_cells[{row, column}].format; }
    void setBold(int firstRow, int firstColumn, int lastRow, int lastColumn);
    void merge(int firstRow, int firstColumn, int lastRow, int lastColumn);
    // Column width in characters of the default font.
    void setColumnWidth(int column, double width) { m_widths[column] = width; }
    // Every column without a width of its own gets one that shows its longest text or number
    // (merged cells left out).
    void fitColumns();
    void setLandscapeFitToWidth() { m_landscape = true; }

    const Cell *cell(int row, int column) const;
    // The text of a cell as a viewer shows it ("" for an empty cell, a number as "%g").
    QString shown(int row, int column) const;
    const std::map<std::pair<int, int>, Cell> &cells() const { return m_cells; }
    const std::vector<Merge> &merges() const { return m_merges; }
    const std::map<int, double> &columnWidths() const { return m_widths; }
    bool landscape() const { return m_landscape; }
    int rowCount() const;
    int columnCount() const;

private:
    std::map<std::pair<int, int>, Cell> m_cells;
    std::vector<Merge> m_merges;
    std::map<int, double> m_widths;
    bool m_landscape = false;
};

bool inMerge(const Sheet &sheet, int row, int column);

// Writes the sheet as an .xlsx workbook (one sheet). Returns an empty text, or what went wrong,
// naming the file.
QString writeXlsx(const Sheet &sheet, const QString &path);
// Writes the sheet as CSV in code page 1251 with CR LF line ends: values separated by ";",
// as a spreadsheet program with Russian regional settings reads it; a formula gives its value.
QString writeCsv(const Sheet &sheet, const QString &path);

} // namespace vedolan

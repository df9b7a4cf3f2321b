/*
 * Keeps a sparse sheet of cells keyed by (row, column) from 1, with its merges, column widths and
 * a landscape flag. It writes the sheet as an .xlsx workbook through libxlsxwriter or as
 * semicolon-separated CSV. The setters replace a cell's content but keep its format. format()
 * creates a cell on demand, so cells can exist with a format alone. The workbook is written in a
 * scratch folder and the CSV text is built in memory, and each then reaches the target path
 * through writeFileAtomically.
 */
#include "sheet.h"

#include "settings/codepage.h"
#include "settings/fileio.h"

#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>

namespace vedolan {

// Each setter clears the other two kinds of content, so a cell holds one at a time; its format is
// kept.
void Sheet::setText(int row, int column, const QString &text)
{
    Cell &c = m_cells[{row, column}];
    c.text = text;
    c.number.reset();
    c.formula.clear();
}

void Sheet::setNumber(int row, int column, double value)
{
    Cell &c = m_cells[{row, column}];
    c.text.reset();
    c.number = value;
    c.formula.clear();
}

// The computed value goes into number, so shown() and the CSV give it, and the xlsx file stores it
// as the formula's cached result.
void Sheet::setFormula(int row, int column, const QString &formula, double value)
{
    Cell &c = m_cells[{row, column}];
    c.text.reset();
    c.number = value;
    c.formula = formula;
}

void Sheet::setBold(int firstRow, int firstColumn, int lastRow, int lastColumn)
{
    for (int r = firstRow; r <= lastRow; ++r)
        for (int c = firstColumn; c <= lastColumn; ++c)
            format(r, c).bold = true;
}

// Merges are only recorded and not checked for overlap; the written range takes the text of its
// first cell.
void Sheet::merge(int firstRow, int firstColumn, int lastRow, int lastColumn)
{
    m_merges.push_back({firstRow, firstColumn, lastRow, lastColumn});
}

const Cell *Sheet::cell(int row, int column) const
{
    const auto it = m_cells.find({row, column});
    return it == m_cells.end() ? nullptr : &it->second;
}

// Text comes before number, so a formula cell shows its stored value and a format-only cell shows
// nothing. Fifteen significant digits print 0.48 as "0.48" and 2 as "2".
QString Sheet::shown(int row, int column) const
{
    const Cell *c = cell(row, column);
    if (!c)
        return {};
    if (c->text)
        return *c->text;
    if (c->number)
        return QString::number(*c->number, 'g', 15);
    return {};
}

// The highest row of any cell, format-only cells included; 0 for an empty sheet.
int Sheet::rowCount() const
{
    int rows = 0;
    for (const auto &[at, c] : m_cells)
        rows = std::max(rows, at.first);
    return rows;
}

int Sheet::columnCount() const
{
    int columns = 0;
    for (const auto &[at, c] : m_cells)
        columns = std::max(columns, at.second);
    return columns;
}

// Searches every merge in turn; the first cell of a range counts as inside it.
bool inMerge(const Sheet &sheet, int row, int column)
{
    return std::any_of(sheet.merges().begin(), sheet.merges().end(), [&](const Merge &m) {
        return row >= m.firstRow && row <= m.lastRow && column >= m.firstColumn &&
               column <= m.lastColumn;
    });
}

// A column's width comes from the longest line shown in its cells: 1.1 per character plus 2, and
// at least 4. A 10-character text gives 13. Cells in merges are skipped, and widths set earlier
// are kept.
void Sheet::fitColumns()
{
    std::map<int, qsizetype> longest;
    for (const auto &[at, c] : m_cells) {
        if (inMerge(*this, at.first, at.second))
            continue;
        qsizetype length = 0;
        // A multi-line text counts by its longest line, as a wrapped cell would show it.
        for (const QString &line : shown(at.first, at.second).split(QLatin1Char('\n')))
            length = std::max(length, line.size());
        longest[at.second] = std::max(longest[at.second], length);
    }
    for (const auto &[column, length] : longest)
        if (!m_widths.count(column))
            m_widths[column] = std::max<double>(4, double(length) * 1.1 + 2);
}

namespace {

// None, and any value not listed, gives no border.
uint8_t borderStyle(Border b)
{
    switch (b) {
    case Border::Thin:
        return LXW_BORDER_THIN;
    case Border::Medium:
        return LXW_BORDER_MEDIUM;
    case Border::None:
        break;
    }
    return LXW_BORDER_NONE;
}

// One workbook format for every distinct cell format.
class Formats
{
public:
    explicit Formats(lxw_workbook *book) : m_book(book) {}
    // The default format gives nullptr, which libxlsxwriter takes as no format. Equal formats
    // share one workbook format, found through the map's ordering by operator<=>.
    lxw_format *of(const CellFormat &f)
    {
        if (f == CellFormat{})
            return nullptr;
        const auto it = m_formats.find(f);
        if (it != m_formats.end())
            return it->second;
        lxw_format *x = workbook_add_format(m_book);
        if (f.bold)
            format_set_bold(x);
        if (f.align == HAlign::Centre)
            format_set_align(x, LXW_ALIGN_CENTER);
        // The vertical alignment is set beside the horizontal one; a cell can have both centre and
        // top.
        if (f.top)
            format_set_align(x, LXW_ALIGN_VERTICAL_TOP);
        if (f.wrap)
            format_set_text_wrap(x);
        format_set_top(x, borderStyle(f.borderTop));
        format_set_bottom(x, borderStyle(f.borderBottom));
        format_set_left(x, borderStyle(f.borderLeft));
        format_set_right(x, borderStyle(f.borderRight));
        m_formats.emplace(f, x);
        return x;
    }

private:
    lxw_workbook *m_book;
    std::map<CellFormat, lxw_format *> m_formats;
};

QString xlsxError(const QString &path, lxw_error error)
{
    return writeFailedMessage(path, QString::fromUtf8(lxw_strerror(error)));
}

} // namespace

QString writeXlsx(const Sheet &sheet, const QString &path)
{
    // The workbook is made in a folder of its own and then put in place in one step, so that a
    // failure never leaves half a file where an earlier one was.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return writeFailedMessage(path, scratch.errorString());
    // The path goes to the C library in the file-system encoding, since the library opens the file
    // itself.
    const QByteArray made = QFile::encodeName(scratch.filePath(QStringLiteral("book.xlsx")));
    lxw_workbook *book = workbook_new(made.constData());
    if (!book)
        return writeFailedMessage(path, QStringLiteral("рабочая книга не создана"));
    lxw_worksheet *ws = workbook_add_worksheet(book, nullptr);
    Formats formats(book);
    lxw_error error = LXW_NO_ERROR;
    // Only the first error is kept, so the message names what failed first; the later calls still
    // run.
    const auto keep = [&error](lxw_error e) {
        if (error == LXW_NO_ERROR)
            error = e;
    };
    // The sheet counts columns and rows from 1 and libxlsxwriter from 0, hence the − 1 throughout.
    for (const auto &[column, width] : sheet.columnWidths())
        keep(
            worksheet_set_column(ws, lxw_col_t(column - 1), lxw_col_t(column - 1), width, nullptr));
    for (const Merge &m : sheet.merges()) {
        const Cell *first = sheet.cell(m.firstRow, m.firstColumn);
        // Only a text in the first cell is carried into the range; with no first cell, or one
        // without text, the range is written empty in that cell's format or the default.
        const QByteArray text = first && first->text ? first->text->toUtf8() : QByteArray();
        keep(worksheet_merge_range(ws, lxw_row_t(m.firstRow - 1), lxw_col_t(m.firstColumn - 1),
                                   lxw_row_t(m.lastRow - 1), lxw_col_t(m.lastColumn - 1),
                                   text.constData(),
                                   formats.of(first ? first->format : CellFormat{})));
    }
    for (const auto &[at, c] : sheet.cells()) {
        // A merged range has been written with the text and format of its first cell.
        if (inMerge(sheet, at.first, at.second))
            continue;
        const lxw_row_t r = lxw_row_t(at.first - 1);
        const lxw_col_t k = lxw_col_t(at.second - 1);
        lxw_format *f = formats.of(c.format);
        // A formula comes first, so its stored value becomes the cached result. A format-only cell
        // is written blank so that its borders show. A cell with neither content nor format is
        // skipped.
        if (!c.formula.isEmpty()) {
            keep(worksheet_write_formula_num(ws, r, k, c.formula.toUtf8().constData(), f,
                                             c.number.value_or(0)));
        } else if (c.text) {
            keep(worksheet_write_string(ws, r, k, c.text->toUtf8().constData(), f));
        } else if (c.number) {
            keep(worksheet_write_number(ws, r, k, *c.number, f));
        } else if (f) {
            keep(worksheet_write_blank(ws, r, k, f));
        }
    }
    if (sheet.landscape()) {
        worksheet_set_landscape(ws);
        // One page wide and as many pages tall as needed.
        worksheet_fit_to_pages(ws, 1, 0);
    }
    // Closing writes the file; its error is kept like the others, and nothing is read back unless
    // every call succeeded.
    keep(workbook_close(book));
    if (error != LXW_NO_ERROR)
        return xlsxError(path, error);
    QString failure;
    // The finished workbook replaces the target in one step; the scratch folder and its file are
    // removed when scratch goes out of scope.
    const std::optional<QByteArray> bytes =
        readWholeFile(scratch.filePath(QStringLiteral("book.xlsx")), &failure);
    if (!bytes || !writeFileAtomically(path, *bytes, &failure))
        return failure;
    return {};
}

QString writeCsv(const Sheet &sheet, const QString &path)
{
    // Cells that carry only a format (bold titles past the last column) add no empty values.
    int rows = 0, columns = 0;
    // The bounds come only from cells with content, so trailing format-only cells add no empty
    // rows or columns.
    for (const auto &[at, c] : sheet.cells()) {
        if (c.isEmpty())
            continue;
        rows = std::max(rows, at.first);
        columns = std::max(columns, at.second);
    }
    QString text;
    for (int r = 1; r <= rows; ++r) {
        QStringList values;
        for (int c = 1; c <= columns; ++c) {
            // A value holding the separator, a quote or a line break is quoted and its inner
            // quotes doubled: a"b becomes "a""b".
            QString v = sheet.shown(r, c);
            if (v.contains(QLatin1Char(';')) || v.contains(QLatin1Char('"')) ||
                v.contains(QLatin1Char('\n')) || v.contains(QLatin1Char('\r'))) {
                v.replace(QLatin1String("\""), QLatin1String("\"\""));
                v = QLatin1Char('"') + v + QLatin1Char('"');
            }
            values.append(v);
        }
        // Every row up to the last one with content ends in CR LF; an empty row in between comes
        // out as separators alone.
        text += values.join(QLatin1Char(';')) + QLatin1String("\r\n");
    }
    QString failure;
    if (!writeFileAtomically(path, encode(text, CodePage::Cp1251), &failure))
        return failure;
    return {};
}

} // namespace vedolan

#pragma once

// Spreadsheets of other programs read as rows of cell texts: CSV and TSV text, .xlsx and .ods
// archives, .xls books. Every reader works within fixed limits and refuses a file past them, naming
// it, before its memory grows past them.

#include "settings/codepage.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vedolan {

// The encodings a text sheet can be read in; Auto: UTF-8 (with or without its mark) when the
// bytes are valid UTF-8, else code page 1251.
enum class SheetEncoding { Auto, Utf8, Cp1251, Cp866, Koi8r };

// The encoding of a name given by the user ("utf-8", "cp1251", "windows-1251", "cp866", "koi8-r";
// any letter case); nothing for an unknown name.
std::optional<SheetEncoding> sheetEncodingNamed(const QString &name);

// One sheet: its name and its rows, each a list of cell texts (a row may be shorter than
// another; a missing cell is empty). A number is written with "." and without exponent where it
// allows; a merged area reads its top-left value in every cell.
struct Sheet
{
    QString name;
    std::vector<QStringList> rows;

    QString cell(qsizetype row, qsizetype column) const
    {
        return row < qsizetype(rows.size()) ? rows[std::size_t(row)].value(column) : QString();
    }
};

struct SheetReadOptions
{
    QString sheetName; // empty: the first sheet that holds anything
    SheetEncoding encoding = SheetEncoding::Auto;
};

// The fixed bounds of the work on one file.
namespace sheetlimits {
inline constexpr qint64 kMaxPartBytes = 64 * 1024 * 1024;      // one unpacked part of an archive
inline constexpr qint64 kMaxUnpackedBytes = 160 * 1024 * 1024; // all parts read from one archive
inline constexpr int kMaxRows = 200'000;
inline constexpr int kMaxColumns = 1'024;
inline constexpr qint64 kMaxCells = 4'000'000;
inline constexpr qint64 kMaxSharedStrings = 2'000'000;
inline constexpr int kMaxXmlDepth = 64;
inline constexpr int kMaxSheets = 256;
} // namespace sheetlimits

// Reads the sheet of the file: the kind is told by the contents (a zip archive with a workbook or
// a spreadsheet document, else text). A file that cannot be read, is damaged, exceeds a limit or
// has no such sheet is refused with importing::FormatError naming it.
Sheet readSheetFile(const QString &path, const SheetReadOptions &options);
// The same over bytes already read; `path` names the file in the messages.
Sheet readSheetBytes(const QByteArray &bytes, const QString &path, const SheetReadOptions &options);

// The names of the sheets of a book, in their order; empty for a text sheet. Refused as
// readSheetFile refuses.
QStringList readSheetNames(const QString &path);

// The parts of the readers, open to the tests.
namespace sheetreading {
// A text sheet: the separator (TAB, ";" or ",") told by the first lines, quoted fields with
// separators, doubled quotes and line breaks.
Sheet readCsv(const QByteArray &bytes, const QString &path, SheetEncoding encoding);
QString decodeSheetText(const QByteArray &bytes, SheetEncoding encoding);
QChar detectSeparator(const QString &text);
// A cell reference "B12" as a 0-based column and row; nothing when it is none.
std::optional<std::pair<int, int>> cellReference(QStringView ref);
// The 0-based column of the letters "A", "Z", "AA"; -1 when they are none.
int columnOfLetters(QStringView letters);
// A number of a cell as the sheet shows it in its text: "1200", "396.5".
QString numberText(double value);
// The cell text of a number as the file writes it ("716", "3.96E2"): numberText of its value, a
// plain whole number of up to 15 digits taken as it stands; nothing when it is no number.
std::optional<QString> writtenNumberText(QStringView written);
} // namespace sheetreading

} // namespace vedolan

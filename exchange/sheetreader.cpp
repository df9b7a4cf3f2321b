/*
 * Turns the bytes of a file into a Sheet of cell texts. readSheetBytes tells the kind from the
 * contents: a compound file goes to the .xls reader, and bytes without the zip signature are read
 * as delimited text. A zip goes to the .xlsx or .ods reader according to the part it holds, and
 * readSheetNames makes the same split for sheet names. The text path decodes in the chosen
 * encoding, picks a separator from the first lines and splits quoted and plain fields, while
 * CsvLimits counts rows and cells. Every refusal goes through refuse(), which throws a FormatError
 * naming the file.
 */
#include "sheetreader.h"

#include "importframe.h"
#include "sheetmessages.h"
#include "sheetparts.h"
#include "xlsreader.h"

#include <QFile>

#include <array>
#include <cmath>
#include <limits>

namespace vedolan {

namespace sheetreading {

namespace {

// The upper half of KOI8-R.
constexpr std::array<char16_t, 128> kKoi8r = {
    u'─', u'│', u'┌', u'┐', u'└', u'┘', u'├', u'┤', u'┬', u'┴', u'┼', u'▀',      u'▄', u'█', u'▌',
    u'▐', u'░', u'▒', u'▓', u'⌠', u'■', u'∙', u'√', u'≈', u'≤', u'≥', u'\u00A0', u'⌡', u'°', u'²',
    u'·', u'÷', u'═', u'║', u'╒', u'ё', u'╓', u'╔', u'╕', u'╖', u'╗', u'╘',      u'╙', u'╚', u'╛',
    u'╜', u'╝', u'╞', u'╟', u'╠', u'╡', u'Ё', u'╢', u'╣', u'╤', u'╥', u'╦',      u'╧', u'╨', u'╩',
    u'╪', u'╫', u'╬', u'©', u'ю', u'а', u'б', u'ц', u'д', u'е', u'ф', u'г',      u'х', u'и', u'й',
    u'к', u'л', u'м', u'н', u'о', u'п', u'я', u'р', u'с', u'т', u'у', u'ж',      u'в', u'ь', u'ы',
    u'з', u'ш', u'э', u'щ', u'ч', u'ъ', u'Ю', u'А', u'Б', u'Ц', u'Д', u'Е',      u'Ф', u'Г', u'Х',
    u'И', u'Й', u'К', u'Л', u'М', u'Н', u'О', u'П', u'Я', u'Р', u'С', u'Т',      u'У', u'Ж', u'В',
    u'Ь', u'Ы', u'З', u'Ш', u'Э', u'Щ', u'Ч', u'Ъ',
};

// Each byte becomes exactly one character, so the string is sized once up front. Bytes below 0x80
// are taken as ASCII, and the rest are looked up in the table at index c - 0x80.
QString decodeKoi8r(const QByteArray &bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar c = uchar(bytes[i]);
        text[i] = c < 0x80 ? QChar(char16_t(c)) : QChar(kKoi8r[c - 0x80]);
    }
    return text;
}

// Counts a new row and cell against the limits of a text sheet.
class CsvLimits
{
public:
    explicit CsvLimits(const QString &path) : m_path(path) {}
    void row(qsizetype rows)
    {
        // Called after a row is pushed, with the new row count, so with kMaxRows 200,000 the
        // 200,001st row is refused.
        if (rows > sheetlimits::kMaxRows)
            refuse(m_path, sheetmsg::tooManyRows(sheetlimits::kMaxRows));
    }
    void cell(qsizetype columns)
    {
        if (columns > sheetlimits::kMaxColumns)
            refuse(m_path, sheetmsg::tooManyColumns(sheetlimits::kMaxColumns));
        // m_cells counts the cells of the whole file, not of one row. A file of 4,000 rows by
        // 1,001 columns is refused at its 4,000,001st cell, although every row is within
        // kMaxColumns.
        if (++m_cells > sheetlimits::kMaxCells)
            refuse(m_path, sheetmsg::tooManyCells(sheetlimits::kMaxCells));
    }

private:
    QString m_path;
    qint64 m_cells = 0;
};

} // namespace

void refuse(const QString &path, const QString &reason)
{
    throw importing::FormatError{sheetmsg::refused(path, reason), sheetmsg::caption(), false};
}

void refuseSheetName(const QString &path, const QString &wanted, const QStringList &names)
{
    refuse(path, sheetmsg::noSuchSheet(wanted, names.join(QStringLiteral(", "))));
}

QString decodeSheetText(const QByteArray &bytes, SheetEncoding encoding)
{
    switch (encoding) {
    case SheetEncoding::Auto:
        // Auto hands the choice to importing::decodeText, with code page 1251 given as its code
        // page.
        return importing::decodeText(bytes, CodePage::Cp1251);
    case SheetEncoding::Utf8: {
        QString text = QString::fromUtf8(bytes);
        // A leading byte order mark would otherwise stay at the start of the first cell and spoil
        // a header match.
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return text;
    }
    case SheetEncoding::Cp1251:
        return decode(bytes, CodePage::Cp1251);
    case SheetEncoding::Cp866:
        return decode(bytes, CodePage::Cp866);
    case SheetEncoding::Koi8r:
        return decodeKoi8r(bytes);
    }
    // Reached only for a value outside the enumerators; gives an empty text.
    return {};
}

QChar detectSeparator(const QString &text)
{
    // The candidate met on most of the first lines, outside quotes; then the one met most often.
    constexpr std::array<char16_t, 3> candidates = {u'\t', u';', u','};
    constexpr int kSampleLines = 50;
    std::array<int, 3> lines{}, total{};
    std::array<bool, 3> onLine{};
    // Quote state carries across line breaks, so a break inside a quoted field neither ends a
    // sampled line nor counts as one.
    bool quoted = false;
    int lineCount = 0;
    for (qsizetype i = 0; i < text.size() && lineCount < kSampleLines; ++i) {
        const QChar c = text[i];
        if (c == u'"') {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        if (c == u'\n') {
            for (std::size_t k = 0; k < candidates.size(); ++k)
                lines[k] += onLine[k] ? 1 : 0;
            onLine = {};
            ++lineCount;
            continue;
        }
        for (std::size_t k = 0; k < candidates.size(); ++k) {
            if (c == candidates[k]) {
                onLine[k] = true;
                ++total[k];
            }
        }
    }
    // The last line may have no LF, so its flags are counted here. A line already counted at its
    // LF had its flags reset, so nothing is counted twice.
    for (std::size_t k = 0; k < candidates.size(); ++k)
        lines[k] += onLine[k] ? 1 : 0;
    std::size_t best = 0;
    for (std::size_t k = 1; k < candidates.size(); ++k) {
        // Pairs compare lines first, then totals, and only a strictly greater pair wins. For
        // "a;b,c\n1;2,3", ";" and "," both score (2,2), so ";" wins by its earlier position. With
        // no candidate anywhere, TAB is returned.
        if (std::pair(lines[k], total[k]) > std::pair(lines[best], total[best]))
            best = k;
    }
    return QChar(candidates[best]);
}

Sheet readCsv(const QByteArray &bytes, const QString &path, SheetEncoding encoding)
{
    const QString text = decodeSheetText(bytes, encoding);
    const QChar separator = detectSeparator(text);
    CsvLimits limits(path);
    Sheet sheet;
    QStringList row;
    QString field;
    bool quoted = false;    // inside quotes
    bool fieldStart = true; // nothing of the field read yet
    // Each cell gets a string of its own size; the one being read keeps its room for the next.
    auto endField = [&] {
        row.append(QString(field.constData(), field.size()));
        // The check runs after the cell is appended, so the 1,025th cell of a row is refused.
        limits.cell(row.size());
        field.truncate(0);
        fieldStart = true;
    };
    auto endRow = [&] {
        endField();
        // A row of one empty field is an empty line.
        if (row.size() == 1 && row.first().isEmpty())
            row.clear();
        sheet.rows.push_back(std::move(row));
        // The moved-from list is replaced by a fresh one rather than relying on its state after
        // the move.
        row = QStringList();
        limits.row(qsizetype(sheet.rows.size()));
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // A line break within the field is kept as one LF.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                continue;
            if (c != u'"') {
                field.append(c);
            } else if (i + 1 < text.size() && text[i + 1] == u'"') {
                field.append(c);
                ++i;
            } else {
                // A closing quote ends quoting but not the field, so the characters after it up to
                // the separator are added as plain text: "ab"c reads as abc.
                quoted = false;
            }
            continue;
        }
        // A quote opens quoting only at the start of a field; one in the middle of an unquoted
        // field is kept as a character.
        if (c == u'"' && fieldStart) {
            quoted = true;
            fieldStart = false;
        } else if (c == separator) {
            endField();
        } else if (c == u'\r' || c == u'\n') {
            // CR LF ends one row; a lone CR or a lone LF also ends a row.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            endRow();
        } else {
            field.append(c);
            fieldStart = false;
        }
    }
    // A last line without a line break still gives a row. A text ending in "\n" adds no extra
    // empty row, while "a;" at the end gives a row ["a",""].
    if (!fieldStart || !row.isEmpty())
        endRow();
    return sheet;
}

std::optional<std::pair<int, int>> cellReference(QStringView ref)
{
    qsizetype letters = 0;
    while (letters < ref.size() && ref[letters].isLetter())
        ++letters;
    // Gives -1 when there are no letters, more than three, or any outside A-Z, which refuses the
    // reference. "B12" gives column 1 and row 11; "12" gives nothing.
    const int column = columnOfLetters(ref.left(letters));
    bool ok = false;
    const int row = ref.mid(letters).toInt(&ok);
    if (column < 0 || !ok || row < 1)
        return std::nullopt;
    return std::pair{column, row - 1};
}

int columnOfLetters(QStringView letters)
{
    if (letters.isEmpty() || letters.size() > 3)
        return -1;
    int column = 0;
    for (const QChar c : letters) {
        const char16_t u = c.toUpper().unicode();
        if (u < u'A' || u > u'Z')
            return -1;
        // Letters count from 1 in base 26: "AA" is 1*26+1 = 27, stored as 26, and "ZZZ" is 18278,
        // stored as 18277.
        column = column * 26 + (u - u'A' + 1);
    }
    return column - 1;
}

QString numberText(double value)
{
    // NaN and the infinities go to QString::number as they are.
    if (!std::isfinite(value))
        return QString::number(value);
    // Whole numbers without a fraction; others with the digits a sheet keeps (15).
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', 15);
}

namespace {

// A decimal fraction that numberText() writes back as it is: no sign, no exponent, no needless
// zero at either end, at most 15 significant digits and not below 0.0001 (written with an
// exponent).
bool isPlainFraction(QStringView t)
{
    const qsizetype point = t.indexOf(u'.');
    // This rejects no point, a point at the start or end, and a trailing zero, so "12.50" and ".5"
    // fail.
    if (point < 1 || point == t.size() - 1 || t.back() == u'0')
        return false;
    const QStringView whole = t.left(point);
    const QStringView fraction = t.mid(point + 1);
    auto digits = [](QStringView d) {
        return std::all_of(d.begin(), d.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    };
    if (!digits(whole) || !digits(fraction))
        return false;
    if (whole != u"0")
        return whole.front() != u'0' && whole.size() + fraction.size() <= 15;
    const qsizetype zeros =
        std::find_if(fraction.begin(), fraction.end(), [](QChar c) { return c != u'0'; }) -
        fraction.begin();
    // At most three zeros may lead the fraction: "0.00012" passes, while "0.00005" fails and is
    // rewritten through numberText.
    return zeros <= 3 && fraction.size() - zeros <= 15;
}

} // namespace

std::optional<QString> writtenNumberText(QStringView written)
{
    const QStringView t = written.trimmed();
    // A plain whole number has 1 to 15 digits and no leading zero unless it is "0" itself. "0716"
    // fails here, is parsed as 716 and comes back as "716".
    const bool plain =
        !t.isEmpty() && t.size() <= 15 && (t.size() == 1 || t.front() != u'0') &&
        std::all_of(t.begin(), t.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    // Text already in numberText's form is returned as written, with no round trip through double.
    if (plain || isPlainFraction(t))
        return t.toString();
    bool ok = false;
    const double value = t.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return numberText(value);
}

} // namespace sheetreading

std::optional<SheetEncoding> sheetEncodingNamed(const QString &name)
{
    // Letter case, "-" and "_" are removed first, so "Windows-1251", "KOI8_R" and "UTF-8" reduce
    // to the keys below.
    const QString n = name.trimmed().toLower().remove(u'-').remove(u'_');
    if (n == u"utf8")
        return SheetEncoding::Utf8;
    if (n == u"cp1251" || n == u"windows1251" || n == u"1251")
        return SheetEncoding::Cp1251;
    if (n == u"cp866" || n == u"ibm866" || n == u"866" || n == u"dos")
        return SheetEncoding::Cp866;
    if (n == u"koi8r" || n == u"koi8")
        return SheetEncoding::Koi8r;
    if (n == u"auto")
        return SheetEncoding::Auto;
    return std::nullopt;
}

Sheet readSheetBytes(const QByteArray &bytes, const QString &path, const SheetReadOptions &options)
{
    using namespace sheetreading;
    // The compound-file check comes first because an .xls book is not a zip archive.
    if (isCompoundFile(bytes))
        return readXls(bytes, path, options.sheetName);
    // A text sheet has a single sheet: a sheet name asked for does not apply to it.
    if (!bytes.startsWith("PK\x03\x04"))
        return readCsv(bytes, path, options.encoding);
    ZipArchive zip(bytes, path);
    if (zip.contains(QStringLiteral("xl/workbook.xml")))
        return readXlsx(zip, path, options.sheetName);
    if (zip.contains(QStringLiteral("content.xml")))
        return readOds(zip, path, options.sheetName);
    // refuse() throws, so a zip holding neither workbook part never yields a sheet.
    refuse(path, sheetmsg::notASpreadsheet());
}

QStringList readSheetNames(const QString &path)
{
    using namespace sheetreading;
    const QByteArray bytes = importing::readInputFile(path);
    if (isCompoundFile(bytes))
        return xlsSheetNames(bytes, path);
    // A text sheet has no named sheets, so its list is empty.
    if (!bytes.startsWith("PK\x03\x04"))
        return {};
    ZipArchive zip(bytes, path);
    if (zip.contains(QStringLiteral("xl/workbook.xml")))
        return xlsxSheetNames(zip, path);
    if (zip.contains(QStringLiteral("content.xml")))
        return odsSheetNames(zip, path);
    refuse(path, sheetmsg::notASpreadsheet());
}

Sheet readSheetFile(const QString &path, const SheetReadOptions &options)
{
    return readSheetBytes(importing::readInputFile(path), path, options);
}

} // namespace vedolan

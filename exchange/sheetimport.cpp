/*
 * Maps the columns of a spreadsheet to detail fields and turns its rows into the details of an
 * order. A fixed table ties each field to a command-line key, a window caption and the header
 * spellings that name it; header cells are normalised and matched against those spellings, which
 * also locates the header row when none is given. sheetDetails settles the column map (header row,
 * a possible second header row, then the given columns), collects the band names, and reads each
 * row through RowReader, whose failures are thrown as RowError and caught per row. runSheetImport
 * reads the file and builds the details before it touches the order.
 */
#include "sheetimport.h"

#include "core/messages.h"
#include "sheetmessages.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

namespace vedolan {

namespace {

// The header spellings must already be in normalised form: sheetFieldOfHeader compares them to
// normalisedHeader's output as they stand.
struct FieldNames
{
    SheetField field;
    const char *key;
    const char16_t *caption;
    std::initializer_list<const char16_t *> headers; // normalised: lower case, "е" for "ё"
};

// sheetFieldOfHeader walks these rows in order, so a spelling listed under two fields would go to
// the earlier row.
const FieldNames kFields[] = {
    {SheetField::Name,
     "name",
     u"Наименование",
     {u"наименование", u"название", u"деталь", u"name", u"наименование детали"}},
    {SheetField::Length, "length", u"Длина", {u"длина", u"l", u"length", u"высота"}},
    {SheetField::Width, "width", u"Ширина", {u"ширина", u"w", u"width"}},
    {SheetField::Count, "count", u"Количество", {u"кол-во", u"количество", u"qty", u"шт", u"кол"}},
    {SheetField::Article, "article", u"Артикул", {u"артикул", u"article"}},
    {SheetField::Grain, "grain", u"Текстура", {u"текстура", u"волокно", u"grain", u"направление"}},
    {SheetField::Band1, "band1", u"Кромка 1 (название)", {u"кромка", u"кромка 1"}},
    {SheetField::Band2, "band2", u"Кромка 2 (название)", {u"кромка 2"}},
    {SheetField::BandLength1, "bandL1", u"Кромка Д1", {u"кромка д1", u"д1"}},
    {SheetField::BandLength2, "bandL2", u"Кромка Д2", {u"кромка д2", u"д2"}},
    {SheetField::BandWidth1, "bandW1", u"Кромка Ш1", {u"кромка ш1", u"ш1"}},
    {SheetField::BandWidth2, "bandW2", u"Кромка Ш2", {u"кромка ш2", u"ш2"}},
    {SheetField::Note, "note", u"Примечание", {u"примечание", u"note"}},
};
// Adding a SheetField without a row here stops the build; only the count is checked, not which
// fields the rows name.
static_assert(std::size(kFields) == kSheetFieldCount, "a row for every field");

// A header as it is compared: lower case, "ё" as "е", without what follows "," or "(" (the unit),
// without a closing "." or ":", inner blanks as one space.
QString normalisedHeader(const QString &header)
{
    // Lower-casing comes first so that a capital "Ё" is also turned into "е".
    QString h = header.toLower().replace(u'ё', u'е');
    // Cuts at the first "," or "("; with neither, find_if yields cend and the cut equals the
    // length. Example: "Кромка 1 (название)" becomes "кромка 1 " and then "кромка 1".
    const qsizetype cut =
        std::find_if(h.cbegin(), h.cend(), [](QChar c) { return c == u',' || c == u'('; }) -
        h.cbegin();
    h.truncate(cut);
    h = h.simplified();
    // Repeated, so "Кол-во.:" ends as "кол-во"; the final trim removes a blank left before a
    // chopped dot, as in "шт .".
    while (h.endsWith(u'.') || h.endsWith(u':'))
        h.chop(1);
    return h.trimmed();
}

// The fields named in a row, one column each; the first column that names a field keeps it.
std::map<SheetField, int> fieldsOfRow(const QStringList &cells)
{
    // emplace never overwrites, so a later column naming the same field is ignored; the map's size
    // is the number of distinct fields named.
    std::map<SheetField, int> fields;
    for (qsizetype c = 0; c < cells.size(); ++c) {
        if (const auto f = sheetFieldOfHeader(cells[c]))
            fields.emplace(*f, int(c));
    }
    return fields;
}

// The common cell, digits with at most one "," or "." between them and 15 digits at most, read
// without the pattern: the digits as a whole number divided by a power of ten, exact in a double
// and rounded once, the same value as the text conversion gives; nothing for another text.
std::optional<double> plainNumber(QStringView text)
{
    // Text with a sign, a leading or trailing separator or blanks, such as "-3", ",5" or "1,", is
    // left to the pattern.
    if (text.isEmpty() || !text.front().isDigit() || !text.back().isDigit())
        return std::nullopt;
    qint64 digits = 0;
    int count = 0;
    int fraction = -1; // digits after the separator; -1: none met
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9') {
            // Staying within 15 digits keeps the integer below 2^53, where a double holds it
            // exactly.
            if (++count > 15)
                return std::nullopt;
            // Example: "12,5" gives digits 125 and, after the separator, fraction 1.
            digits = digits * 10 + (c.unicode() - u'0');
            if (fraction >= 0)
                ++fraction;
        } else if ((c == u',' || c == u'.') && fraction < 0) {
            // A second separator reaches the last branch and rejects the text, so "1.234,5" gets
            // nothing here.
            fraction = 0;
        } else {
            return std::nullopt;
        }
    }
    // The scale is 10^fraction, exact in a double; 125 / 10 gives 12.5 with a single rounding.
    double scale = 1;
    for (int i = 0; i < fraction; ++i)
        scale *= 10;
    return double(digits) / scale;
}

// A number as a cell may write it: blanks between digit groups, "," or "." before the fraction.
std::optional<double> cellNumber(const QString &text)
{
    // The digit-only form is read without the regular expression, which handles only the other
    // forms.
    if (const auto plain = plainNumber(text))
        return plain;
    // Compiled once; it accepts an optional sign, "5.", ".5" and an exponent, but no blanks or
    // commas.
    static const QRegularExpression pattern(
        QStringLiteral("^[+-]?([0-9]+([.][0-9]*)?|[.][0-9]+)([eE][+-]?[0-9]+)?$"));
    QString t = text;
    // After this "1 234,5" reads as "1234.5"; a text with both separators, such as "1.234,5",
    // becomes "1.234.5" and fails the pattern.
    t.remove(u' ').remove(QChar(0x00A0)).remove(QChar(0x202F)).replace(u',', u'.');
    if (!pattern.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = t.toDouble(&ok);
    // An exponent too large, such as "1e400", is turned away by the flag or by the finite check.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The factor that turns a size in the unit into millimetres; Millimetre and any other value give
// 1.
double unitFactor(SizeUnit unit)
{
    switch (unit) {
    case SizeUnit::Centimetre:
        return 10;
    case SizeUnit::Metre:
        return 1000;
    case SizeUnit::Millimetre:
        break;
    }
    return 1;
}

// Whether a text means yes or no: "да"/"нет", "yes"/"no", "+"/"-", "1"/"0"; nothing for another.
std::optional<bool> yesNo(const QString &text)
{
    // Trimmed and lower-cased, so "  ДА " counts as yes.
    const QString t = text.trimmed().toLower();
    for (const char16_t *yes : {u"да", u"yes", u"y", u"+", u"1", u"true", u"истина", u"д"}) {
        if (t == QStringView(yes))
            return true;
    }
    // Three dash characters all mean no.
    for (const char16_t *no :
         {u"нет", u"no", u"n", u"-", u"−", u"–", u"0", u"false", u"ложь", u"н"}) {
        if (t == QStringView(no))
            return false;
    }
    return std::nullopt;
}

// A row that cannot be read: its reason.
struct RowError
{
    QString reason;
};

// Lower-case field words set into the middle of a row's reason; the captions in kFields are
// capitalised.
QString lengthField()
{
    return QStringLiteral("длина");
}
QString widthField()
{
    return QStringLiteral("ширина");
}
QString countField()
{
    return QStringLiteral("количество");
}

// Reads the rows below the header into details.
class RowReader
{
public:
    // Keeps a reference to the column map, so the map must outlive the reader; sheetDetails passes
    // its result's map.
    RowReader(const std::map<SheetField, int> &columns, SizeUnit units)
        : m_columns(columns), m_factor(unitFactor(units))
    {
    }

    QString value(const QStringList &cells, SheetField field) const
    {
        const auto at = m_columns.find(field);
        // A field without a column, or a row shorter than the column, gives an empty text.
        return at == m_columns.end() ? QString() : cells.value(at->second).trimmed();
    }

    bool maps(SheetField field) const { return m_columns.count(field) > 0; }

    // The size in whole millimetres.
    qint32 size(const QStringList &cells, SheetField field, const QString &caption) const
    {
        const QString text = value(cells, field);
        if (text.isEmpty())
            throw RowError{sheetmsg::missingValue(caption)};
        const auto number = cellNumber(text);
        if (!number)
            throw RowError{sheetmsg::notANumber(caption, text)};
        const double mm = std::floor(*number * m_factor + 0.5 + 1e-9);
        // The range is checked after rounding, so "0,4" mm rounds to 0 and is refused.
        if (mm < 1 || mm > limits::kMaxSize)
            throw RowError{sheetmsg::outOfRange(caption, text, 1, limits::kMaxSize)};
        return qint32(mm);
    }

    std::int16_t count(const QStringList &cells) const
    {
        const QString text = value(cells, SheetField::Count);
        // A missing count is not an error, unlike a missing size.
        if (text.isEmpty())
            return 1; // a list without counts has one of each
        const auto number = cellNumber(text);
        if (!number)
            throw RowError{sheetmsg::notANumber(countField(), text)};
        // "3,0" passes as 3, while "2,5" is refused as not whole before the range is looked at.
        if (*number != std::trunc(*number))
            throw RowError{sheetmsg::notAWholeNumber(countField(), text)};
        if (*number < 1 || *number > limits::kMaxSmallInt)
            throw RowError{sheetmsg::outOfRange(countField(), text, 1, limits::kMaxSmallInt)};
        // The cast comes only after the range check, so the value fits.
        return std::int16_t(*number);
    }

    // Which band a side carries: 0 none, 1 or 2; a band's name is looked up among the two.
    int band(const QString &text, QString &band1, QString &band2) const
    {
        if (text.isEmpty())
            return 0;
        if (text == u"1" || text == u"2")
            return text == u"1" ? 1 : 2;
        if (const auto yes = yesNo(text))
            return *yes ? 1 : 0;
        for (auto [name, number] : {std::pair{&band1, 1}, std::pair{&band2, 2}}) {
            if (!name->isEmpty() && name->compare(text, Qt::CaseInsensitive) == 0)
                return number;
        }
        // A name not met before becomes the first band the order does not name yet.
        for (auto [name, number] : {std::pair{&band1, 1}, std::pair{&band2, 2}}) {
            if (name->isEmpty()) {
                *name = text;
                return number;
            }
        }
        // Reached when both slots hold other names, as with a third distinct band.
        throw RowError{sheetmsg::unknownBand(text)};
    }

private:
    const std::map<SheetField, int> &m_columns;
    double m_factor;
};

} // namespace

QString sheetFieldKey(SheetField field)
{
    // Linear searches over the table; a value without a row gives an empty text.
    for (const FieldNames &f : kFields) {
        if (f.field == field)
            return QLatin1String(f.key);
    }
    return {};
}

QString sheetFieldCaption(SheetField field)
{
    for (const FieldNames &f : kFields) {
        if (f.field == field)
            return QString::fromUtf16(f.caption);
    }
    return {};
}

std::optional<SheetField> sheetFieldOfKey(const QString &key)
{
    for (const FieldNames &f : kFields) {
        // Case-insensitive, so "bandl1" names BandLength1.
        if (key.compare(QLatin1String(f.key), Qt::CaseInsensitive) == 0)
            return f.field;
    }
    return std::nullopt;
}

std::optional<SheetField> sheetFieldOfHeader(const QString &header)
{
    const QString h = normalisedHeader(header);
    // A header that normalises to nothing, such as "(мм)", names no field.
    if (h.isEmpty())
        return std::nullopt;
    for (const FieldNames &f : kFields) {
        for (const char16_t *name : f.headers) {
            if (h == QStringView(name))
                return f.field;
        }
    }
    return std::nullopt;
}

std::optional<SizeUnit> sizeUnitNamed(const QString &name)
{
    const QString n = name.trimmed().toLower();
    // Latin and Cyrillic spellings are both accepted.
    if (n == u"mm" || n == u"мм")
        return SizeUnit::Millimetre;
    if (n == u"cm" || n == u"см")
        return SizeUnit::Centimetre;
    if (n == u"m" || n == u"м")
        return SizeUnit::Metre;
    return std::nullopt;
}

QString sizeUnitKey(SizeUnit unit)
{
    switch (unit) {
    case SizeUnit::Centimetre:
        return QStringLiteral("cm");
    case SizeUnit::Metre:
        return QStringLiteral("m");
    case SizeUnit::Millimetre:
        break;
    }
    return QStringLiteral("mm");
}

int findHeaderRow(const Sheet &sheet)
{
    for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
        // Two distinct fields are needed, so a title row with one known word is passed over:
        // "Длина" alone is not a header, "Наименование | Длина" is.
        if (fieldsOfRow(sheet.rows[r]).size() >= 2)
            return int(r);
    }
    return -1;
}

SheetDetails sheetDetails(const Sheet &sheet, const SheetMapping &mapping, const QString &path)
{
    auto refuse = [&path](const QString &reason) {
        throw importing::FormatError{sheetmsg::refused(path, reason), sheetmsg::caption(), false};
    };
    SheetDetails result;
    int header = -1;
    // The given row is 1-based; past the last row it is refused, otherwise stored 0-based. With no
    // header found, header is -1 and reading starts at the top row.
    if (mapping.headerRow > 0) {
        if (mapping.headerRow > qint64(sheet.rows.size()))
            refuse(sheetmsg::headerRowOutside(mapping.headerRow));
        header = mapping.headerRow - 1;
    } else {
        header = findHeaderRow(sheet);
    }
    std::size_t first = std::size_t(header + 1);
    // With onlyGiven the header row's names are not read; the header still decides the first
    // detail row.
    if (header >= 0 && !mapping.onlyGiven) {
        result.columns = fieldsOfRow(sheet.rows[std::size_t(header)]);
        // A header of two rows ("Размер" over "Длина" and "Ширина"): the sizes from the next row.
        const bool sized =
            result.columns.count(SheetField::Length) && result.columns.count(SheetField::Width);
        // Example: row "Наименование | Размер | | Кол-во" over row " | Длина | Ширина |" adds
        // Length at column 1 and Width at 2, taking only columns the first row left free, and
        // details start a row later.
        if (!sized && first < sheet.rows.size()) {
            const std::map<SheetField, int> more = fieldsOfRow(sheet.rows[first]);
            if (more.count(SheetField::Length) || more.count(SheetField::Width)) {
                for (const auto &[field, column] : more) {
                    if (std::none_of(result.columns.begin(), result.columns.end(),
                                     [column](const auto &fc) { return fc.second == column; }))
                        result.columns.emplace(field, column);
                }
                ++first;
            }
        }
    }
    // A column given takes its field from the header's reading of it.
    for (const auto &[field, column] : mapping.columns) {
        // A column holds one field: any field the header gave it is dropped, and the given field
        // leaves its header column. Example: header Count at 3, given Note at 3, so Count is gone.
        std::erase_if(result.columns, [column](const auto &fc) { return fc.second == column; });
        result.columns[field] = column;
    }
    // Checked after the given columns are merged, so they can supply the sizes.
    if (!result.columns.count(SheetField::Length) || !result.columns.count(SheetField::Width))
        refuse(sheetmsg::noSizeColumns());
    result.headerRow = header + 1;
    // A given first row also overrides the skip past a second header row.
    if (mapping.firstRow > 0)
        first = std::size_t(mapping.firstRow - 1);
    result.firstRow = int(first) + 1;

    const RowReader reader(result.columns, mapping.units);
    // The band names first, so that a side may name a band given further down.
    for (std::size_t r = first; r < sheet.rows.size(); ++r) {
        if (result.band1.isEmpty())
            result.band1 = reader.value(sheet.rows[r], SheetField::Band1);
        if (result.band2.isEmpty())
            result.band2 = reader.value(sheet.rows[r], SheetField::Band2);
    }
    for (std::size_t r = first; r < sheet.rows.size(); ++r) {
        const QStringList &cells = sheet.rows[r];
        const QString name = reader.value(cells, SheetField::Name);
        // Empty rows, subtotals (no name, no sizes) and a header repeated on the next page are
        // passed over without a word.
        if (name.isEmpty() && reader.value(cells, SheetField::Length).isEmpty() &&
            reader.value(cells, SheetField::Width).isEmpty())
            continue;
        try {
            // Fields the sheet does not give keep newDetail's values, including the grain when its
            // cell is empty; the length goes to Height.
            TDetailInfo d = importing::newDetail();
            d.Name = name;
            d.Articul = reader.value(cells, SheetField::Article);
            d.Height = reader.size(cells, SheetField::Length, lengthField());
            d.Width = reader.size(cells, SheetField::Width, widthField());
            d.Number = reader.count(cells);
            const QString grain = reader.value(cells, SheetField::Grain);
            if (!grain.isEmpty()) {
                const auto yes = yesNo(grain);
                if (!yes)
                    throw RowError{sheetmsg::unknownGrain(grain)};
                d.Texture = *yes ? 1 : 0;
            }
            // Length sides set the left and right flags, width sides the top and bottom; the
            // member pointers pick the flag of band 1 or band 2.
            const struct
            {
                SheetField field;
                bool TDetailInfo::*band1;
                bool TDetailInfo::*band2;
            } sides[] = {
                {SheetField::BandLength1, &TDetailInfo::BLeft, &TDetailInfo::BLeft2},
                {SheetField::BandLength2, &TDetailInfo::BRight, &TDetailInfo::BRight2},
                {SheetField::BandWidth1, &TDetailInfo::BTop, &TDetailInfo::BTop2},
                {SheetField::BandWidth2, &TDetailInfo::BBottom, &TDetailInfo::BBottom2},
            };
            for (const auto &side : sides) {
                const int band =
                    reader.band(reader.value(cells, side.field), result.band1, result.band2);
                if (band == 1)
                    d.*side.band1 = true;
                else if (band == 2)
                    d.*side.band2 = true;
            }
            // Only a row read to the end becomes a detail.
            result.details.push_back(std::move(d));
        } catch (const RowError &e) {
            // A failing row that names two or more fields is a repeated header and is dropped
            // silently; any other is listed with its 1-based row.
            if (fieldsOfRow(cells).size() < 2)
                result.skipped.push_back({qint64(r) + 1, e.reason});
        }
    }
    return result;
}

ImportOutcome runSheetImport(const QString &path, const SheetImportOptions &options, TZakaz &order,
                             ImportEnv &env, std::vector<SkippedRow> *skipped)
{
    // The file is read whole before the order is touched: a refused file leaves it as it was.
    try {
        const Sheet sheet = readSheetFile(path, options.read);
        SheetDetails found = sheetDetails(sheet, options.mapping, path);
        // Filled before the empty check, so the caller gets the reasons even when nothing was
        // imported.
        if (skipped)
            *skipped = found.skipped;
        if (found.details.empty())
            return ImportOutcome::error(sheetmsg::nothingImported(path), sheetmsg::caption());
        bool reset = false;
        if (!options.append) {
            // A false answer returns cancelled before the details are added.
            if (!env.newOrder(order))
                return ImportOutcome::cancelled();
            reset = true;
            if (order.Name.isEmpty())
                order.Name = QFileInfo(path).completeBaseName();
        }
        // Only empty band names are filled, so an order being appended to keeps its own.
        if (order.Border.isEmpty())
            order.Border = found.band1;
        if (order.Border2.isEmpty())
            order.Border2 = found.band2;
        order.Details.insert(order.Details.end(), std::make_move_iterator(found.details.begin()),
                             std::make_move_iterator(found.details.end()));
        ImportOutcome outcome = ImportOutcome::ok(false);
        outcome.orderReset = reset;
        return outcome;
    } catch (const importing::FormatError &e) {
        return ImportOutcome::error(e.message, e.caption);
    } catch (const std::bad_alloc &) {
        return ImportOutcome::error(msg::noMemory(), msg::noMemoryCaption());
    }
}

} // namespace vedolan

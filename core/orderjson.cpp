/*
 * Converts orders to and from JSON text. Writing walks the header column table for the header
 * keys, then adds Strip, Details and DopLists; a detail can also be written by hand in compact
 * form. Reading first refuses empty input and NUL bytes, marks broken surrogate escapes and
 * parses, then opens an import result if there is one. A Reader then checks each key against its
 * field's type and bounds, stops at the first fault, and names the key path in its message. The
 * order passed in changes only when the whole read succeeds, and keys missing from the file leave
 * the order's current values as they are.
 */
#include "orderjson.h"

#include "messages.h"
#include "orderfields.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>
#include <variant>

namespace vedolan {

namespace {

using namespace limits;

// The keys an order file may carry besides the order's own: the calculation reads them.
const QStringList kCalculationKeys = {QStringLiteral("method"), QStringLiteral("offcut_base")};
// The file the import read the order from: the import's result names it; it is no part of the
// stored order.
const QStringList kImportKeys = {QStringLiteral("SourceFile")};

// Stands in for a \u escape of half a surrogate pair: a noncharacter, refused like any other.
constexpr char16_t kBrokenEscape = 0xFDD0;

// Formats with up to 15 significant digits, so bounds such as 32000 print as whole numbers and
// fractions are not cut to 6 digits; for example, value 2 with bounds 0 and 1 gives "значение 2
// вне допустимых пределов (от 0 до 1).".
QString outOfRange(double value, double min, double max)
{
    return QStringLiteral("значение %1 вне допустимых пределов (от %2 до %3).")
        .arg(QString::number(value, 'g', 15), QString::number(min, 'g', 15),
             QString::number(max, 'g', 15));
}

// Covers the C0 range below U+0020, DEL and the C1 range U+007F to U+009F, plus the line and
// paragraph separators U+2028 and U+2029.
bool isControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// Matches U+FDD0 to U+FDEF and the last two code points of every plane; for example, 0x1FFFF &
// 0xFFFE gives 0xFFFE.
bool isNonCharacter(char32_t c)
{
    return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
}

// Why a text cannot be kept: a control character (terminal escapes and line breaks included), half
// of a surrogate pair or a noncharacter. Empty when the text is sound.
QString textProblem(const QString &text)
{
    // Walks UTF-16 units and joins a well-formed pair into one code point; after the pair, i
    // points at its low unit, so reported positions count UTF-16 units.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        char32_t code = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, text[i + 1]);
            ++i;
        } else if (c.isSurrogate()) {
            // A lone surrogate becomes a noncharacter, so it is reported as invalid Unicode rather
            // than as a control character.
            code = kBrokenEscape;
        }
        // The code is printed in at least four lowercase hex digits; an escape character (27)
        // shows as U+001b.
        if (isControl(code))
            return QStringLiteral("текст содержит управляющий символ U+%1 (символ %2).")
                .arg(qulonglong(code), 4, 16, QLatin1Char('0'))
                .arg(i + 1);
        if (isNonCharacter(code))
            return QStringLiteral("текст не является допустимым Юникодом (символ %1).").arg(i + 1);
    }
    return {};
}

// A key as it may be shown in a message: what cannot be printed is written as \uXXXX.
QString printable(const QString &key)
{
    // When nothing is wrong, the key comes back unchanged; otherwise each bad UTF-16 unit is
    // escaped on its own, and that includes both halves of a valid pair.
    if (textProblem(key).isEmpty())
        return key;
    QString shown;
    for (QChar c : key) {
        if (isControl(c.unicode()) || isNonCharacter(c.unicode()) || c.isSurrogate())
            shown += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

// Returns -1 for any byte that is not a hex digit, and unicodeEscape stops on it.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The value of a \uXXXX escape starting at i, or -1.
int unicodeEscape(const QByteArray &json, qsizetype i)
{
    if (i + 6 > json.size() || json[i] != '\\' || json[i + 1] != 'u')
        return -1;
    int value = 0;
    for (qsizetype k = i + 2; k < i + 6; ++k) {
        const int d = hexDigit(json[k]);
        if (d < 0)
            return -1;
        value = value * 16 + d;
    }
    return value;
}

// Replaces every \u escape of half a surrogate pair inside a string by the escape of a noncharacter
// of the same length, so that the text check refuses it and names its key. The JSON reader would
// otherwise keep or drop it depending on its version, and a text written out later loses the
// letter that follows it.
QByteArray markBrokenEscapes(QByteArray json)
{
    // Outside a string only a quote matters, so escapes are looked for only inside string
    // literals.
    bool inString = false;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (!inString) {
            inString = c == '"';
            continue;
        }
        if (c == '"') {
            inString = false;
            continue;
        }
        if (c != '\\')
            continue;
        const int code = unicodeEscape(json, i);
        if (code < 0) {
            ++i; // an escape of one character
            continue;
        }
        // Four hex digits give at most 0xFFFF, so the value fits one UTF-16 unit.
        const QChar unit(char16_t(code), 0);
        if (unit.isHighSurrogate()) {
            const int next = unicodeEscape(json, i + 6);
            // A high surrogate escape followed at once by a low one is a valid pair; i += 11 and
            // the loop's ++i move past both 6-byte escapes.
            if (next >= 0 && QChar(char16_t(next)).isLowSurrogate()) {
                i += 11;
                continue;
            }
        }
        // The replacement has the same six bytes, so the parser's error offsets still point at the
        // same place in the raw input; i += 5 plus the loop's step moves past it.
        if (unit.isSurrogate())
            json.replace(i, 6, QByteArrayLiteral("\\ufdd0"));
        i += 5;
    }
    return json;
}

QString parseErrorText(QJsonParseError::ParseError error)
{
    // Each of Qt's parse error codes gets its own message; NoError and any code not listed fall
    // through to the general text.
    switch (error) {
    case QJsonParseError::UnterminatedObject:
        return QStringLiteral("объект не закрыт.");
    case QJsonParseError::MissingNameSeparator:
        return QStringLiteral("после ключа нет двоеточия.");
    case QJsonParseError::UnterminatedArray:
        return QStringLiteral("массив не закрыт.");
    case QJsonParseError::MissingValueSeparator:
        return QStringLiteral("между значениями нет запятой.");
    case QJsonParseError::IllegalValue:
        return QStringLiteral("недопустимое значение.");
    case QJsonParseError::TerminationByNumber:
        return QStringLiteral("текст оборван на числе.");
    case QJsonParseError::IllegalNumber:
        return QStringLiteral("недопустимое число.");
    case QJsonParseError::IllegalEscapeSequence:
        return QStringLiteral("недопустимая escape-последовательность.");
    case QJsonParseError::IllegalUTF8String:
        return QStringLiteral("текст не в кодировке UTF-8.");
    case QJsonParseError::UnterminatedString:
        return QStringLiteral("строка не закрыта.");
    case QJsonParseError::MissingObject:
        return QStringLiteral("после запятой нет следующего элемента.");
    case QJsonParseError::DeepNesting:
        return QStringLiteral("слишком глубокая вложенность.");
    case QJsonParseError::DocumentTooLarge:
        return QStringLiteral("документ слишком велик.");
    case QJsonParseError::GarbageAtEnd:
        return QStringLiteral("лишние данные после конца объекта.");
    case QJsonParseError::NoError:
        break;
    }
    return QStringLiteral("ошибка разбора.");
}

// "Ошибка в JSON (строка L, столбец C): ..." for a fault at a byte offset.
QString jsonError(const QByteArray &json, qsizetype offset, const QString &what)
{
    offset = std::clamp<qsizetype>(offset, 0, json.size());
    const QByteArrayView before(json.constData(), offset);
    const qsizetype lineStart = before.lastIndexOf('\n') + 1;
    return QStringLiteral("Ошибка в JSON (строка %1, столбец %2): %3")
        .arg(before.count('\n') + 1)
        .arg(offset - lineStart + 1)
        .arg(what);
}

using DetailMember =
    std::variant<QString TDetailInfo::*, Millimetres TDetailInfo::*, std::int16_t TDetailInfo::*,
                 std::uint8_t TDetailInfo::*, bool TDetailInfo::*>;

// The fields of a detail by their keys, in the order a JSON object keeps its keys.
const std::pair<const char *, DetailMember> kDetailKeys[] = {
    {"Articul", &TDetailInfo::Articul},   {"BBottom", &TDetailInfo::BBottom},
    {"BBottom2", &TDetailInfo::BBottom2}, {"BLeft", &TDetailInfo::BLeft},
    {"BLeft2", &TDetailInfo::BLeft2},     {"BRight", &TDetailInfo::BRight},
    {"BRight2", &TDetailInfo::BRight2},   {"BTop", &TDetailInfo::BTop},
    {"BTop2", &TDetailInfo::BTop2},       {"DontUse", &TDetailInfo::DontUse},
    {"Dopusk", &TDetailInfo::Dopusk},     {"Height", &TDetailInfo::Height},
    {"Name", &TDetailInfo::Name},         {"Number", &TDetailInfo::Number},
    {"Texture", &TDetailInfo::Texture},   {"Union", &TDetailInfo::Union},
    {"Width", &TDetailInfo::Width},
};

QJsonObject detailJson(const TDetailInfo &d)
{
    // Also serves readDetail: the keys of an empty detail's object are exactly the keys a detail
    // may carry.
    QJsonObject o;
    for (const auto &[key, member] : kDetailKeys)
        std::visit([&](auto m) { o.insert(QLatin1String(key), d.*m); }, member);
    return o;
}

// A text as compact JSON writes it when none of its characters needs an escape (a quote, a
// backslash, a control character, half of a surrogate pair); false otherwise.
bool appendPlainText(QByteArray &json, const QString &text)
{
    // Returns before appending anything, so on false json is as it was.
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == u'"' || c == u'\\' || c.isSurrogate())
            return false;
    }
    json += '"';
    json += text.toUtf8();
    json += '"';
    return true;
}

QJsonObject sheetJson(const TDopListInfo &s)
{
    // Also the source of the known keys of readSheet, so reading and writing share one key set.
    return QJsonObject{{QStringLiteral("ListHeight"), s.ListHeight},
                       {QStringLiteral("ListWidth"), s.ListWidth},
                       {QStringLiteral("ListNumber"), s.ListNumber},
                       {QStringLiteral("ListName"), s.ListName},
                       {QStringLiteral("ListArticul"), s.ListArticul}};
}

// Reads the keys of one JSON object into fields, stopping at the first bad value. Keys the object
// has but nothing reads are refused by checkKeys, so a misspelt key is never passed over.
class Reader
{
public:
    // error may be null; then failures only clear ok. The prefix goes before each key in messages,
    // for example "Details[3]." gives "Details[3].Height".
    Reader(const QJsonObject &object, QString prefix, QString *error)
        : m_object(object), m_prefix(std::move(prefix)), m_error(error)
    {
    }

    // False after the first refusal; from then on every read returns without touching its field.
    bool ok() const { return m_ok; }

    // Refuses a key of the object that is not among `known`.
    void knownKeys(const QStringList &known)
    {
        // Keys come in QJsonObject's sorted order, so of several unknown keys the alphabetically
        // first is reported.
        for (const QString &key : m_object.keys()) {
            if (m_ok && !known.contains(key))
                refuse(printable(key), msg::unknownKey());
        }
    }

    // Refuses a required key that is missing.
    void required(const QStringList &keys)
    {
        // Called after the reads, so a bad value of a present key is reported before a missing
        // key.
        for (const QString &key : keys) {
            if (m_ok && !m_object.contains(key))
                refuse(key, QStringLiteral("обязательный ключ не указан."));
        }
    }

    template <typename T> void integer(QStringView key, T &field, long long min, long long max)
    {
        const QJsonValue v = value(key);
        if (v.isUndefined() || !m_ok)
            return;
        // A non-number becomes NaN, and floor(NaN) never equals NaN; isDouble is checked as well.
        // 2.5 is refused because floor gives 2, and 3.0 is taken.
        const double d = v.toDouble(std::numeric_limits<double>::quiet_NaN());
        if (!v.isDouble() || std::floor(d) != d)
            return refuse(key, QStringLiteral("ожидается целое число."));
        // The range check comes before the cast, so T(d) always gets a value inside min..max.
        if (d < double(min) || d > double(max))
            return refuse(key, outOfRange(d, double(min), double(max)));
        field = T(d);
    }

    void decimal(QStringView key, double &field, double min, double max)
    {
        const QJsonValue v = value(key);
        if (v.isUndefined() || !m_ok)
            return;
        if (!v.isDouble())
            return refuse(key, QStringLiteral("ожидается число."));
        const double d = v.toDouble();
        // The negated form also refuses any value for which both comparisons fail, such as NaN.
        if (!(d >= min && d <= max))
            return refuse(key, outOfRange(d, min, max));
        field = d;
    }

    void text(QStringView key, QString &field, int maxLength)
    {
        const QJsonValue v = value(key);
        if (v.isUndefined() || !m_ok)
            return;
        if (!v.isString())
            return refuse(key, QStringLiteral("ожидается текст."));
        const QString t = v.toString();
        // The character check runs before the length check, and the length counts UTF-16 units.
        if (const QString problem = textProblem(t); !problem.isEmpty())
            return refuse(key, problem);
        if (t.size() > maxLength)
            return refuse(key, QStringLiteral("текст длиннее %1 символов.").arg(maxLength));
        field = t;
    }

    void boolean(QStringView key, bool &field)
    {
        const QJsonValue v = value(key);
        if (v.isUndefined() || !m_ok)
            return;
        if (!v.isBool())
            return refuse(key, QStringLiteral("ожидается true или false."));
        field = v.toBool();
    }

    void date(QStringView key, QDate &field)
    {
        const QJsonValue v = value(key);
        if (v.isUndefined() || !m_ok)
            return;
        // A value that is not a string converts to an empty text and an invalid date; isString is
        // still tested so the message stays the same either way.
        const QDate d = QDate::fromString(v.toString(), QStringLiteral("yyyy-MM-dd"));
        if (!v.isString() || !d.isValid())
            return refuse(key, QStringLiteral("ожидается дата в виде ГГГГ-ММ-ДД."));
        field = d;
    }

    // The array under key, or nothing when it is missing; refuses anything but an array of objects.
    std::optional<QJsonArray> objects(QStringView key)
    {
        const QJsonValue v = value(key);
        if (v.isUndefined() || !m_ok)
            return std::nullopt;
        if (!v.isArray()) {
            refuse(key, QStringLiteral("ожидается массив."));
            return std::nullopt;
        }
        const QJsonArray a = v.toArray();
        // The first element that is not an object is named with a 1-based index, for example
        // "Details[2]".
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (!a[i].isObject()) {
                refuse(QStringLiteral("%1[%2]").arg(key).arg(i + 1), msg::expectedObject());
                return std::nullopt;
            }
        }
        return a;
    }

    void refuse(QStringView key, const QString &what)
    {
        // Only the first refusal writes its message; later calls just keep ok false.
        if (m_ok && m_error)
            *m_error = msg::jsonKeyError(m_prefix + key.toString(), what);
        m_ok = false;
    }

private:
    QJsonValue value(QStringView key) const { return m_object.value(key); }

    QJsonObject m_object;
    QString m_prefix;
    QString *m_error;
    bool m_ok = true;
};

bool readDetail(const QJsonObject &o, const QString &prefix, TDetailInfo &d, QString *error)
{
    Reader r(o, prefix, error);
    // Fields missing from the object keep the values of d; Height, Width and Number must be
    // present.
    r.knownKeys(detailJson(TDetailInfo{}).keys());
    r.text(u"Name", d.Name, kNameLength);
    r.text(u"Articul", d.Articul, kDetailArticulLength);
    r.integer(u"Height", d.Height, 1, kMaxSize);
    r.integer(u"Width", d.Width, 1, kMaxSize);
    r.integer(u"Number", d.Number, 1, kMaxSmallInt);
    r.integer(u"Dopusk", d.Dopusk, 0, kMaxSmallInt);
    r.integer(u"Texture", d.Texture, 0, 1);
    r.boolean(u"BTop", d.BTop);
    r.boolean(u"BLeft", d.BLeft);
    r.boolean(u"BRight", d.BRight);
    r.boolean(u"BBottom", d.BBottom);
    r.boolean(u"BTop2", d.BTop2);
    r.boolean(u"BLeft2", d.BLeft2);
    r.boolean(u"BRight2", d.BRight2);
    r.boolean(u"BBottom2", d.BBottom2);
    r.boolean(u"Union", d.Union);
    r.boolean(u"DontUse", d.DontUse);
    r.required({QStringLiteral("Height"), QStringLiteral("Width"), QStringLiteral("Number")});
    return r.ok();
}

bool readSheet(const QJsonObject &o, const QString &prefix, TDopListInfo &s, QString *error)
{
    Reader r(o, prefix, error);
    // Known keys come from an empty sheet's JSON, so they always match what sheetJson writes;
    // ListHeight, ListWidth and ListNumber are required.
    r.knownKeys(sheetJson(TDopListInfo{}).keys());
    r.integer(u"ListHeight", s.ListHeight, 1, kMaxSize);
    r.integer(u"ListWidth", s.ListWidth, 1, kMaxSize);
    r.integer(u"ListNumber", s.ListNumber, 1, kMaxSmallInt);
    r.text(u"ListName", s.ListName, kListNameLength);
    r.text(u"ListArticul", s.ListArticul, kArticulLength);
    r.required(
        {QStringLiteral("ListHeight"), QStringLiteral("ListWidth"), QStringLiteral("ListNumber")});
    return r.ok();
}

// Reads one header key within the limits of its field; a strip order keeps -1 as its sheet length.
void readHeaderField(Reader &r, const HeaderColumn &c, TZakaz &z)
{
    const QStringView key(c.key);
    // For a strip order the lower bound of ListHeight becomes -1, so its stored -1 passes. This
    // depends on Strip being read before the header fields.
    const bool stripLength = z.Strip && c.member == HeaderMember(&TZakaz::ListHeight);
    std::visit(
        [&](auto member) {
            auto &field = z.*member;
            using Value = std::decay_t<decltype(field)>;
            if constexpr (std::is_same_v<Value, QString>)
                r.text(key, field, c.width);
            else if constexpr (std::is_same_v<Value, QDate>)
                r.date(key, field);
            else if constexpr (std::is_same_v<Value, double>)
                r.decimal(key, field, c.min, c.max);
            else
                r.integer(key, field, stripLength ? -1 : static_cast<long long>(c.min),
                          static_cast<long long>(c.max));
        },
        c.member);
}

} // namespace

void appendDetailJson(QByteArray &json, const TDetailInfo &detail)
{
    // Writes the fields in kDetailKeys order straight into the buffer; every number, Millimetres
    // included, is written as an int.
    const qsizetype start = json.size();
    json += '{';
    bool plain = true;
    for (const auto &[key, member] : kDetailKeys) {
        // Right after the opening brace only start + 1 bytes are written, so the first key gets no
        // comma.
        if (json.size() > start + 1)
            json += ',';
        json += '"';
        json += key;
        json += "\":";
        std::visit(
            [&](auto m) {
                using Value = std::decay_t<decltype(detail.*m)>;
                if constexpr (std::is_same_v<Value, QString>)
                    plain = plain && appendPlainText(json, detail.*m);
                else if constexpr (std::is_same_v<Value, bool>)
                    json += detail.*m ? "true" : "false";
                else
                    json += QByteArray::number(int(detail.*m));
            },
            member);
    }
    json += '}';
    // If any text needed an escape, everything written since start is dropped and Qt's compact
    // form of the same detail is appended instead.
    if (!plain) {
        json.truncate(start);
        json += QJsonDocument(detailJson(detail)).toJson(QJsonDocument::Compact);
    }
}

QJsonObject orderToJson(const TZakaz &z)
{
    QJsonArray details;
    for (const TDetailInfo &d : z.Details)
        details.append(detailJson(d));
    QJsonArray sheets;
    for (const TDopListInfo &s : z.DopLists)
        sheets.append(sheetJson(s));
    QJsonObject o;
    for (const HeaderColumn &c : kHeaderColumns) {
        // Columns without a key (the order key and the save counter) are not written into the
        // order's JSON.
        if (!c.key)
            continue;
        const QString key = QString::fromUtf16(c.key);
        std::visit(
            [&](auto member) {
                // Dates are written as yyyy-MM-dd, the one form Reader::date accepts.
                if constexpr (std::is_same_v<std::decay_t<decltype(z.*member)>, QDate>)
                    o.insert(key, (z.*member).toString(QStringLiteral("yyyy-MM-dd")));
                else
                    o.insert(key, z.*member);
            },
            c.member);
    }
    o.insert(QStringLiteral("Strip"), z.Strip);
    o.insert(QStringLiteral("Details"), details);
    o.insert(QStringLiteral("DopLists"), sheets);
    return o;
}

QByteArray orderToJsonText(const TZakaz &order, RevisionKey revision)
{
    QJsonObject o = orderToJson(order);
    // The counter goes in only on request and when not negative, so an order with -1 (a new order)
    // never carries it.
    if (revision == RevisionKey::Written && order.Revision >= 0)
        o.insert(kRevisionKey, order.Revision);
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

bool orderFromJson(const QByteArray &raw, TZakaz &order, QString *error)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    // Input that is only whitespace gets its own message before parsing.
    if (raw.trimmed().isEmpty())
        return fail(QStringLiteral("Нет данных: ожидается заказ в JSON."));
    // A NUL byte is reported with its line and column through jsonError.
    if (const qsizetype nul = raw.indexOf('\0'); nul >= 0)
        return fail(jsonError(raw, nul, QStringLiteral("нулевой байт, это не текст JSON.")));
    // The marked text is as long as the raw one, so the parser's offset fits both.
    const QByteArray json = markBrokenEscapes(raw);
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return fail(jsonError(json, parseError.offset, parseErrorText(parseError.error)));
    if (!doc.isObject())
        return fail(QStringLiteral("Ошибка в JSON: ожидается объект заказа."));
    QJsonObject o = doc.object();
    // The result of a detail-list import holds the order under "order" beside its outcome.
    if (o.contains(QLatin1String("result")) && o.value(QLatin1String("order")).isObject()) {
        const QString result = o.value(QLatin1String("result")).toString();
        if (result != QLatin1String("ok"))
            return fail(QStringLiteral("Результат импорта \"%1\": импорт не выполнен, заказа нет.")
                            .arg(printable(result)));
        o = o.value(QLatin1String("order")).toObject();
    }
    // Reads into a copy, so a failure partway through never reaches order.
    TZakaz z = order;

    Reader r(o, QString(), error);
    // The calculation and import keys are accepted here but not read.
    r.knownKeys(orderToJson(TZakaz{}).keys() + kCalculationKeys + kImportKeys +
                QStringList{kRevisionKey});
    // Read before the header fields because readHeaderField consults z.Strip; when the key is
    // missing, Strip keeps the order's value.
    r.boolean(u"Strip", z.Strip);
    for (const HeaderColumn &c : kHeaderColumns) {
        if (c.key)
            readHeaderField(r, c, z);
    }
    // A file without the save counter (an earlier export, a hand-written order) compares nothing.
    r.integer(kRevisionKey, z.Revision, 0, std::numeric_limits<std::int32_t>::max());
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    // The loop checks r.ok(), so only the first forbidden character is refused and reported.
    for (QChar c : z.Name) {
        if (r.ok() && forbidden.contains(c))
            r.refuse(u"Name",
                     QStringLiteral("имя заказа не может содержать символы \\ / : * ? \" < > |."));
    }
    // Stops before the lists, so a header fault is reported before any detail or sheet fault.
    if (!r.ok())
        return false;

    // Details are replaced as a whole only when the key is present; a failing detail has already
    // written its message through its own Reader.
    if (const auto details = r.objects(u"Details")) {
        z.Details.clear();
        for (qsizetype i = 0; i < details->size(); ++i) {
            TDetailInfo d;
            if (!readDetail((*details)[i].toObject(), QStringLiteral("Details[%1].").arg(i + 1), d,
                            error))
                return false;
            z.Details.push_back(d);
        }
    }
    // When DopLists is missing, the order keeps the sheets it had.
    if (const auto sheets = r.objects(u"DopLists")) {
        z.DopLists.clear();
        for (qsizetype i = 0; i < sheets->size(); ++i) {
            TDopListInfo s;
            if (!readSheet((*sheets)[i].toObject(), QStringLiteral("DopLists[%1].").arg(i + 1), s,
                           error))
                return false;
            z.DopLists.push_back(s);
        }
    }
    // Only the key's presence is required: an empty Details array passes.
    r.required({QStringLiteral("Details")});
    if (!r.ok())
        return false;
    // Reached only when every key was read without a fault; the order is replaced whole.
    order = z;
    return true;
}

} // namespace vedolan

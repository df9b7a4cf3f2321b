// The .xlsx reader: the workbook's sheets and their relations, the shared strings, the cells of
// one sheet (numbers, strings, inline strings, the cached values of formulas) and its merged
// areas.

#include "sheetmessages.h"
#include "sheetparts.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <array>

namespace vedolan::sheetreading {

namespace {

struct WorkbookSheet
{
    QString name;
    QString part; // the part of its cells in the archive
};

// The target of a relation, as a part name: relative to "xl/", or absolute from the root.
QString partOfTarget(const QString &target)
{
    if (target.startsWith(u'/'))
        return QDir::cleanPath(target.mid(1));
    return QDir::cleanPath(QStringLiteral("xl/") + target);
}

std::vector<WorkbookSheet> workbookSheets(ZipArchive &zip, const QString &path)
{
    QHash<QString, QString> targets;
    {
        const QString part = QStringLiteral("xl/_rels/workbook.xml.rels");
        PartReader r(zip.read(part), path, part);
        while (r.next()) {
            if (r.isStart() && r.name() == u"Relationship")
                targets.insert(r.attribute(u"Id").toString(),
                               partOfTarget(r.attribute(u"Target").toString()));
        }
    }
    std::vector<WorkbookSheet> sheets;
    const QString part = QStringLiteral("xl/workbook.xml");
    PartReader r(zip.read(part), path, part);
    while (r.next()) {
        if (!r.isStart() || r.name() != u"sheet")
            continue;
        if (sheets.size() >= std::size_t(sheetlimits::kMaxSheets))
            refuse(path, sheetmsg::tooManySheets(sheetlimits::kMaxSheets));
        QString target;
        for (const QXmlStreamAttribute &a : r.xml().attributes()) {
            if (a.name() == u"id")
                target = targets.value(a.value().toString());
        }
        sheets.push_back({r.attribute(u"name").toString(), target});
    }
    return sheets;
}

// A fast reader of the plain XML in which the parts of a book are written: elements, attributes and
// text with the predefined character references. A part that uses anything beyond that (a
// declaration, comment, CDATA, an encoding other than UTF-8, an unknown reference, a prefix not
// declared on the root, nesting past the limit or a fault of any kind) is not plain, and is read
// by PartReader instead, which gives its usual answer (a refusal or the same cells).
class PlainXmlReader
{
public:
    explicit PlainXmlReader(const QByteArray &xml)
    {
        QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        m_text = decode(xml);
        if (decode.hasError())
            return;
        m_plain = declarationIsPlain();
        const qsizetype start = m_pos;
        while (m_plain && step()) {
        }
        m_plain = m_plain && m_open.empty() && m_rootClosed;
        // Read again from the start, now that the whole part is known to be plain.
        m_pos = start;
        m_open.clear();
        m_rootClosed = false;
        m_pendingEnd = false;
    }

    bool isPlain() const { return m_plain; }
    bool next() { return step(); }
    bool isStart() const { return m_token == Token::Start; }
    bool isEnd() const { return m_token == Token::End; }
    QStringView name() const { return m_name; }
    QStringView attribute(QStringView qualifiedName) const
    {
        for (const auto &[name, value] : m_attributes) {
            if (name == qualifiedName)
                return value;
        }
        return {};
    }
    QString text()
    {
        QString text;
        const qsizetype depth = m_open.size();
        while (next()) {
            if (m_token == Token::Text)
                appendText(text, m_name);
            else if (isEnd() && qsizetype(m_open.size()) < depth)
                break;
        }
        return text;
    }

private:
    enum class Token { None, Start, End, Text };

    static bool isNameStart(QChar c)
    {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
    }
    static bool isNameChar(QChar c)
    {
        return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.' || c == u':';
    }
    static bool isSpace(QChar c) { return c == u' ' || c == u'\n' || c == u'\t'; }

    QChar at(qsizetype i) const { return i < m_text.size() ? m_text.at(i) : QChar(); }
    void skipSpace()
    {
        while (m_pos < m_text.size() && isSpace(m_text.at(m_pos)))
            ++m_pos;
    }
    QStringView readName()
    {
        const qsizetype from = m_pos;
        if (!isNameStart(at(m_pos)))
            return {};
        while (isNameChar(at(m_pos)))
            ++m_pos;
        return QStringView(m_text).mid(from, m_pos - from);
    }

    // The XML declaration, when there is one: version 1.0 and UTF-8 only.
    bool declarationIsPlain()
    {
        if (!QStringView(m_text).startsWith(u"<?xml"))
            return true;
        const qsizetype end = m_text.indexOf(u"?>");
        if (end < 0)
            return false;
        const QStringView decl = QStringView(m_text).mid(5, end - 5);
        static const QRegularExpression plainDeclaration(
            QStringLiteral(
                R"(^\s+version=(["'])1\.0\1(\s+encoding=(["'])utf-8\3)?(\s+standalone=(["'])(yes|no)\5)?\s*$)"),
            QRegularExpression::CaseInsensitiveOption);
        if (!plainDeclaration.match(decl).hasMatch())
            return false;
        m_pos = end + 2;
        return true;
    }

    // A text is plain when it holds no control character, no "]]>" and only the predefined
    // references; those are replaced when the text is appended.
    static bool textIsPlain(QStringView t)
    {
        for (qsizetype i = 0; i < t.size(); ++i) {
            const char16_t c = t[i].unicode();
            if ((c < 0x20 && c != u'\n' && c != u'\t') || c == 0xFFFE || c == 0xFFFF)
                return false;
            if (c == u'>' && i >= 2 && t[i - 1] == u']' && t[i - 2] == u']')
                return false;
            if (c == u'&' && reference(t.mid(i)).isEmpty())
                return false;
        }
        return true;
    }
    // The predefined reference at the start of `t` with its replacement; empty when there is none.
    static QStringView reference(QStringView t)
    {
        static constexpr std::array<std::pair<QStringView, QStringView>, 5> kReferences{
            {{u"&lt;", u"<"},
             {u"&gt;", u">"},
             {u"&amp;", u"&"},
             {u"&quot;", u"\""},
             {u"&apos;", u"'"}}};
        for (const auto &[written, meant] : kReferences) {
            if (t.startsWith(written))
                return written;
        }
        return {};
    }
    static void appendText(QString &text, QStringView t)
    {
        qsizetype amp = t.indexOf(u'&');
        while (amp >= 0) {
            text.append(t.left(amp));
            const QStringView written = reference(t.mid(amp));
            text.append(written == u"&lt;"     ? u'<'
                        : written == u"&gt;"   ? u'>'
                        : written == u"&amp;"  ? u'&'
                        : written == u"&quot;" ? u'"'
                                               : u'\'');
            t = t.mid(amp + written.size());
            amp = t.indexOf(u'&');
        }
        text.append(t);
    }

    bool prefixDeclared(QStringView name) const
    {
        const qsizetype colon = name.indexOf(u':');
        if (colon < 0)
            return true;
        // One prefix and a local name after it.
        if (name.count(u':') > 1 || colon == name.size() - 1)
            return false;
        const QStringView prefix = name.left(colon);
        return prefix == u"xml" || prefix == u"xmlns" ||
               std::find(m_prefixes.begin(), m_prefixes.end(), prefix) != m_prefixes.end();
    }

    // The next token; false at the end or, while checking, at the first thing that is not plain.
    bool step()
    {
        m_attributes.clear();
        if (m_pendingEnd) {
            m_pendingEnd = false;
            m_token = Token::End;
            m_name = m_open.back();
            m_open.pop_back();
            m_rootClosed = m_open.empty();
            return true;
        }
        if (m_pos >= m_text.size())
            return false;
        if (m_text.at(m_pos) != u'<') {
            qsizetype end = m_text.indexOf(u'<', m_pos);
            if (end < 0)
                end = m_text.size();
            m_name = QStringView(m_text).mid(m_pos, end - m_pos);
            m_pos = end;
            m_token = Token::Text;
            if (m_plain && !textIsPlain(m_name))
                return m_plain = false;
            // Outside the root only spaces may stand.
            if (m_open.empty() && !std::all_of(m_name.begin(), m_name.end(), isSpace))
                return m_plain = false;
            return true;
        }
        ++m_pos;
        if (at(m_pos) == u'/') {
            ++m_pos;
            m_name = readName();
            skipSpace();
            if (m_open.empty() || m_name != m_open.back() || at(m_pos) != u'>')
                return m_plain = false;
            ++m_pos;
            m_open.pop_back();
            m_rootClosed = m_open.empty();
            m_token = Token::End;
            return true;
        }
        m_name = readName();
        if (m_name.isEmpty() || m_name.contains(u':') || m_rootClosed ||
            qsizetype(m_open.size()) >= sheetlimits::kMaxXmlDepth)
            return m_plain = false;
        const bool root = m_open.empty();
        for (;;) {
            const qsizetype before = m_pos;
            skipSpace();
            const bool spaced = m_pos > before;
            if (at(m_pos) == u'>') {
                ++m_pos;
                break;
            }
            if (at(m_pos) == u'/' && at(m_pos + 1) == u'>') {
                m_pos += 2;
                m_pendingEnd = true;
                break;
            }
            const QStringView attr = readName();
            if (attr.isEmpty() || !spaced)
                return m_plain = false;
            skipSpace();
            if (at(m_pos) != u'=')
                return m_plain = false;
            ++m_pos;
            skipSpace();
            const QChar quote = at(m_pos);
            if (quote != u'"' && quote != u'\'')
                return m_plain = false;
            const qsizetype end = m_text.indexOf(quote, m_pos + 1);
            if (end < 0)
                return m_plain = false;
            const QStringView value = QStringView(m_text).mid(m_pos + 1, end - m_pos - 1);
            m_pos = end + 1;
            if (m_plain) {
                if (std::any_of(value.begin(), value.end(),
                                [](QChar c) { return c < u' ' || c == u'<' || c == u'&'; }))
                    return m_plain = false;
                if (attr.startsWith(u"xmlns:")) {
                    if (!root || value.isEmpty())
                        return m_plain = false;
                    m_prefixes.push_back(attr.mid(6));
                }
                const bool repeated = std::any_of(m_attributes.begin(), m_attributes.end(),
                                                  [&](const auto &a) { return a.first == attr; });
                if (repeated)
                    return m_plain = false;
            }
            m_attributes.emplace_back(attr, value);
        }
        // A prefix may be declared after its use on the same element.
        if (m_plain && !std::all_of(m_attributes.begin(), m_attributes.end(),
                                    [&](const auto &a) { return prefixDeclared(a.first); }))
            return m_plain = false;
        m_open.push_back(m_name);
        m_token = Token::Start;
        return true;
    }

    QString m_text;
    qsizetype m_pos = 0;
    bool m_plain = false;
    Token m_token = Token::None;
    QStringView m_name; // the element's name, or the text
    std::vector<std::pair<QStringView, QStringView>> m_attributes;
    std::vector<QStringView> m_open;
    std::vector<QStringView> m_prefixes;
    bool m_pendingEnd = false;
    bool m_rootClosed = false;
};

// Reads a part through the plain reader when the part is plain, through PartReader otherwise.
template <class Read>
auto readPart(const QByteArray &xml, const QString &path, const QString &part, Read read)
{
    {
        PlainXmlReader plain(xml);
        if (plain.isPlain())
            return read(plain);
    }
    PartReader r(xml, path, part);
    return read(r);
}

std::vector<QString> sharedStrings(ZipArchive &zip, const QString &path)
{
    const QString part = QStringLiteral("xl/sharedStrings.xml");
    // A book whose cells hold their own text has no list of shared strings.
    if (!zip.contains(part))
        return {};
    return readPart(zip.read(part), path, part, [&](auto &r) {
        std::vector<QString> strings;
        // The text of an item is that of its runs; phonetic hints are no part of it.
        while (r.next()) {
            if (!r.isStart())
                continue;
            if (r.name() == u"si") {
                if (qint64(strings.size()) >= sheetlimits::kMaxSharedStrings)
                    refuse(path, sheetmsg::tooManyStrings(sheetlimits::kMaxSharedStrings));
                strings.emplace_back();
            } else if (r.name() == u"t" && !strings.empty()) {
                strings.back().append(r.text());
            } else if (r.name() == u"rPh") {
                r.text();
            }
        }
        return strings;
    });
}

// Reads the cells of one sheet's part through either reader.
template <class Reader>
Sheet readCellsWith(Reader &r, const QString &path, const WorkbookSheet &ws,
                    const std::vector<QString> &strings)
{
    SheetBuilder sheet(path, ws.name);
    qint64 row = -1;
    qint64 column = -1;
    while (r.next()) {
        if (!r.isStart())
            continue;
        if (r.name() == u"row") {
            bool ok = false;
            const qint64 number = r.attribute(u"r").toLongLong(&ok);
            row = ok && number >= 1 ? number - 1 : row + 1;
            column = -1;
        } else if (r.name() == u"c") {
            const auto ref = cellReference(r.attribute(u"r"));
            if (ref) {
                column = ref->first;
                row = ref->second;
            } else {
                ++column;
            }
            const QString type = r.attribute(u"t").toString();
            QString value, inlineText;
            bool hasValue = false;
            const qint64 cellRow = std::max<qint64>(row, 0);
            // The children of the cell: its value, its formula, its inline string.
            while (r.next() && !(r.isEnd() && r.name() == u"c")) {
                if (!r.isStart())
                    continue;
                if (r.name() == u"v") {
                    value = r.text();
                    hasValue = true;
                } else if (r.name() == u"t") {
                    inlineText.append(r.text());
                } else if (r.name() == u"f" || r.name() == u"rPh") {
                    r.text();
                }
            }
            QString text;
            if (type == u"inlineStr") {
                text = inlineText;
            } else if (type == u"s") {
                bool ok = false;
                const qint64 index = value.trimmed().toLongLong(&ok);
                if (!ok || index < 0 || index >= qint64(strings.size()))
                    refuse(path, sheetmsg::badSharedString(value.trimmed().toLongLong()));
                text = strings[std::size_t(index)];
            } else if (type == u"b") {
                text = value.trimmed() == u"1" ? QStringLiteral("1") : QStringLiteral("0");
            } else if (type == u"str" || type == u"e") {
                text = value;
            } else if (hasValue) {
                text = writtenNumberText(value).value_or(value);
            }
            sheet.put(cellRow, std::max<qint64>(column, 0), text);
        } else if (r.name() == u"mergeCell") {
            const QString ref = r.attribute(u"ref").toString();
            const qsizetype colon = ref.indexOf(u':');
            const auto from = cellReference(QStringView(ref).left(colon));
            const auto to = colon > 0 ? cellReference(QStringView(ref).mid(colon + 1)) : from;
            if (from && to)
                sheet.merge(from->second, from->first, to->second, to->first);
        }
    }
    return sheet.take();
}

Sheet readCells(ZipArchive &zip, const QString &path, const WorkbookSheet &ws,
                const std::vector<QString> &strings)
{
    return readPart(zip.read(ws.part), path, ws.part,
                    [&](auto &r) { return readCellsWith(r, path, ws, strings); });
}

} // namespace

QStringList xlsxSheetNames(ZipArchive &zip, const QString &path)
{
    QStringList names;
    for (const WorkbookSheet &ws : workbookSheets(zip, path))
        names.append(ws.name);
    return names;
}

Sheet readXlsx(ZipArchive &zip, const QString &path, const QString &sheetName)
{
    const std::vector<WorkbookSheet> sheets = workbookSheets(zip, path);
    if (sheets.empty())
        refuse(path, sheetmsg::noSheets());
    const std::vector<QString> strings = sharedStrings(zip, path);
    if (!sheetName.isEmpty()) {
        QStringList names;
        for (const WorkbookSheet &ws : sheets) {
            if (ws.name == sheetName)
                return readCells(zip, path, ws, strings);
            names.append(ws.name);
        }
        refuseSheetName(path, sheetName, names);
    }
    // The first sheet that holds a cell; all empty: the first.
    for (const WorkbookSheet &ws : sheets) {
        Sheet sheet = readCells(zip, path, ws, strings);
        if (!sheet.rows.empty())
            return sheet;
    }
    return Sheet{sheets.front().name, {}};
}

} // namespace vedolan::sheetreading

/*
 * Parses INI text into a table of sections keyed by trimmed, case-folded names, each holding its
 * values by folded key and its keys in the order written. The queries fold their arguments the
 * same way, so "[Main]" and "main" find the same section. parse has to run before any query, and
 * each parse starts from an empty table.
 */
#include "inireader.h"

#include "importframe.h"

namespace vedolan {

namespace {
QString folded(const QString &name)
{
    return importing::trimBlanks(name).toCaseFolded();
}
} // namespace

void IniReader::parse(const QByteArray &bytes, CodePage fallback)
{
    m_sections.clear();
    // The name, not a pointer: a new section may move the others in the table.
    std::optional<QString> current;
    for (const QString &raw : importing::decodeLines(bytes, fallback)) {
        const QString line = importing::trimBlanks(raw);
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        // A "[" line without a "]" after the first character is not a header and falls through to
        // the key test below; "[]" makes a section with an empty name.
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            if (close > 0) {
                current = folded(line.mid(1, close - 1));
                (void)m_sections[*current]; // a section without keys exists too
                continue;
            }
        }
        const qsizetype eq = line.indexOf(u'=');
        // Lines before the first section header, and lines without "=", are dropped.
        if (!current || eq < 0)
            continue;
        const QString key = folded(line.left(eq));
        Section &section = m_sections[*current];
        // A repeated key keeps its first value and its first spelling, so for "a=1" then "A=2"
        // value() gives "1".
        if (section.values.contains(key))
            continue;
        section.values.insert(key, importing::trimBlanks(line.mid(eq + 1)));
        section.keys.append(importing::trimBlanks(line.left(eq)));
    }
}

std::optional<QString> IniReader::value(const QString &section, const QString &key) const
{
    const auto s = m_sections.constFind(folded(section));
    if (s == m_sections.constEnd())
        return std::nullopt;
    const auto v = s->values.constFind(folded(key));
    if (v == s->values.constEnd())
        return std::nullopt;
    return *v;
}

bool IniReader::hasSection(const QString &section) const
{
    return m_sections.contains(folded(section));
}

QStringList IniReader::keys(const QString &section) const
{
    // An unknown section yields a default Section, so the list is empty.
    return m_sections.value(folded(section)).keys;
}

} // namespace vedolan

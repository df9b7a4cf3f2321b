/*
 * Holds an INI document in memory as an ordered list of sections, each with an ordered list of
 * key/value pairs. load() and parse() build the list, read(), write() and keys() work on it, and
 * toText() and save() turn it back into text. Lookups ignore case, but names keep the spelling
 * they were first given. Nothing reaches the disk until save() is called.
 */
#include "inifile.h"

#include "codepage.h"

#include <QFile>
#include <QSaveFile>

namespace vedolan {

bool IniFile::load(const QString &path, QString *error)
{
    // Cleared first, so a file that cannot be opened leaves an empty document rather than the
    // previous one.
    m_sections.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // The bytes are decoded before parsing, so parse() only ever sees text.
    parse(decodeUtf8OrCp1251(file.readAll()));
    return true;
}

void IniFile::parse(const QString &text)
{
    m_sections.clear();
    Section *current = nullptr;
    // Splitting on '\n' alone still handles CRLF files, because trimmed() below removes the '\r'
    // at the end of each line.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        // "[ Marks ]" becomes the section "Marks".
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = line.mid(1, line.size() - 2).trimmed();
            // A section name that appears twice continues the first section, so its keys are
            // merged.
            current = const_cast<Section *>(findSection(name));
            if (!current) {
                m_sections.append(Section{name, {}});
                current = &m_sections.last();
            }
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // A line without '=', one that begins with '=' (an empty key), or any key line before the
        // first section header is dropped.
        if (eq <= 0 || !current)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        // A key repeated within a section keeps its first position and takes the later value:
        // "A=1" then "a=2" leaves "A=2".
        bool replaced = false;
        for (auto &entry : current->entries) {
            if (entry.first.compare(key, Qt::CaseInsensitive) == 0) {
                entry.second = value;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            current->entries.append({key, value});
    }
}

QString IniFile::toText() const
{
    QString text;
    for (const Section &section : m_sections) {
        // A blank line goes before every section except the first.
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += QLatin1Char('[') + section.name + QLatin1String("]\n");
        for (const auto &entry : section.entries)
            text += entry.first + QLatin1Char('=') + entry.second + QLatin1Char('\n');
    }
    return text;
}

bool IniFile::save(const QString &path, QString *error) const
{
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failure
    // at open, write or commit leaves the old file untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(toText().toUtf8()) < 0 || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

const IniFile::Section *IniFile::findSection(const QString &name) const
{
    for (const Section &section : m_sections) {
        if (section.name.compare(name, Qt::CaseInsensitive) == 0)
            return &section;
    }
    return nullptr;
}

std::optional<QString> IniFile::read(const QString &section, const QString &key) const
{
    const Section *s = findSection(section);
    if (!s)
        return std::nullopt;
    for (const auto &entry : s->entries) {
        if (entry.first.compare(key, Qt::CaseInsensitive) == 0)
            return entry.second;
    }
    return std::nullopt;
}

void IniFile::write(const QString &section, const QString &key, const QString &value)
{
    // Writing to a missing section creates it at the end, with the caller's spelling.
    auto *s = const_cast<Section *>(findSection(section));
    if (!s) {
        m_sections.append(Section{section, {}});
        s = &m_sections.last();
    }
    // A value is one line of the file: line breaks cannot be stored.
    QString single = value;
    // "a\r\nb" is stored as "a  b", with two spaces.
    single.replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
    for (auto &entry : s->entries) {
        if (entry.first.compare(key, Qt::CaseInsensitive) == 0) {
            entry.second = single;
            return;
        }
    }
    // A new key is appended after the existing keys of its section.
    s->entries.append({key, single});
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList result;
    if (const Section *s = findSection(section)) {
        for (const auto &entry : s->entries)
            result.append(entry.first);
    }
    return result;
}

QStringList IniFile::sections() const
{
    QStringList result;
    for (const Section &s : m_sections)
        result.append(s.name);
    return result;
}

} // namespace vedolan

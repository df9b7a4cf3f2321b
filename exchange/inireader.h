#pragma once

#include "settings/codepage.h"

#include <QHash>
#include <QString>

#include <optional>

namespace vedolan {

// An INI file written by another program, read once: "[Section]" lines and "key = value" lines,
// section and key names matched without regard to letter case, values without surrounding
// blanks. The first of repeated keys counts, as the system's reader finds it.
class IniReader
{
public:
    // The text is decoded as the text imports decode theirs.
    void parse(const QByteArray &bytes, CodePage fallback = CodePage::Cp1251);
    std::optional<QString> value(const QString &section, const QString &key) const;
    QString value(const QString &section, const QString &key, const QString &fallback) const
    {
        return value(section, key).value_or(fallback);
    }
    bool hasSection(const QString &section) const;
    // Every key of the section, as written.
    QStringList keys(const QString &section) const;

private:
    struct Section
    {
        QHash<QString, QString> values; // by folded key
        QStringList keys;
    };
    QHash<QString, Section> m_sections; // by folded name
};

} // namespace vedolan

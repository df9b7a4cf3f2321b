/*
 * Implements the per-user store on QSettings in INI format, opening a new QSettings on m_path for
 * each call. Each read therefore sees the file as it is at that moment, and each write is saved
 * when that QSettings is destroyed.
 */
#include "optionstore.h"

#include <QSettings>

namespace vedolan {

OptionStore::~OptionStore() = default;

UserOptionStore::UserOptionStore(QString path) : m_path(std::move(path)) {}

std::optional<QString> UserOptionStore::read(const QString &section, const QString &key) const
{
    QSettings s(m_path, QSettings::IniFormat);
    s.beginGroup(section);
    if (!s.contains(key))
        return std::nullopt;
    // Trimmed like IniFile values, so both stores return the same text.
    return s.value(key).toString().trimmed();
}

void UserOptionStore::write(const QString &section, const QString &key, const QString &value)
{
    QSettings s(m_path, QSettings::IniFormat);
    s.beginGroup(section);
    s.setValue(key, value);
}

QStringList UserOptionStore::keys(const QString &section) const
{
    QSettings s(m_path, QSettings::IniFormat);
    s.beginGroup(section);
    return s.childKeys();
}

} // namespace vedolan

#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vedolan {

// A store of text values in named sections: an INI file or the per-user configuration file.
class OptionStore
{
public:
    virtual ~OptionStore();
    virtual std::optional<QString> read(const QString &section, const QString &key) const = 0;
    virtual void write(const QString &section, const QString &key, const QString &value) = 0;
    virtual QStringList keys(const QString &section) const = 0;
    bool hasSection(const QString &section) const { return !keys(section).isEmpty(); }
};

// The per-user configuration file (~/.config/Bremvald/Vedolan.6.conf): it stands where the
// design keeps per-user registry keys; a section is a group of that file.
class UserOptionStore : public OptionStore
{
public:
    explicit UserOptionStore(QString path);
    std::optional<QString> read(const QString &section, const QString &key) const override;
    void write(const QString &section, const QString &key, const QString &value) override;
    QStringList keys(const QString &section) const override;
    const QString &path() const { return m_path; }

private:
    QString m_path;
};

} // namespace vedolan

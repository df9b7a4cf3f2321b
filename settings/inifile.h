#pragma once

#include "optionstore.h"

#include <QList>
#include <QPair>

namespace vedolan {

// An INI document as Windows programs write it: "[Section]" lines and "Key=Value" lines, names
// compared without regard to case, values trimmed when read. Saved as UTF-8; a file that is not
// valid UTF-8 is read as code page 1251 (files of earlier versions).
class IniFile : public OptionStore
{
public:
    // False when the file does not exist or cannot be read; the document is then empty.
    bool load(const QString &path, QString *error = nullptr);
    // Writes the whole document at once (a failed write leaves the old file as it was).
    bool save(const QString &path, QString *error = nullptr) const;

    std::optional<QString> read(const QString &section, const QString &key) const override;
    void write(const QString &section, const QString &key, const QString &value) override;
    QStringList keys(const QString &section) const override;
    QStringList sections() const;

    void parse(const QString &text);
    QString toText() const;

private:
    struct Section
    {
        QString name;
        QList<QPair<QString, QString>> entries;
    };
    const Section *findSection(const QString &name) const;
    QList<Section> m_sections;
};

} // namespace vedolan

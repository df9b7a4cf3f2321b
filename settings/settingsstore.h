#pragma once

#include "inifile.h"
#include "settingkeys.h"

#include <QHash>

namespace vedolan {

// The user's defaults and import parameters: the six sections of the settings file. Values are
// texts as the file holds them; the typed accessors convert them where the program needs a
// number, and a text that is not one gives the default of the setting, so a damaged file never
// stops the program.
class SettingsStore : public OptionStore
{
public:
    SettingsStore();

    QString text(const SettingDef &def) const;
    bool checked(const SettingDef &def) const;
    int itemIndex(const SettingDef &def) const;
    // The trimmed text as a whole number; the default when it is not one.
    int intValue(const SettingDef &def) const;
    // A decimal number with "." or "," as the separator; the default when it is not one.
    double decimalValue(const SettingDef &def) const;

    void setText(const SettingDef &def, const QString &value);
    void setChecked(const SettingDef &def, bool on);
    void setItemIndex(const SettingDef &def, int index);
    void resetToDefaults();

    // The start-up load: when the settings file does not exist, takes over the values of earlier
    // versions from the per-user store and writes the new file; then reads the file and applies
    // the default material base of the 3D-Constructor import.
    bool loadAtStartup(const QString &path, OptionStore *userStore, QString *error = nullptr);
    // Reads the six sections from the file (a missing key keeps its current value).
    bool load(const QString &path, QString *error = nullptr);
    // Writes the six sections into the file, keeping the other sections it holds.
    bool save(const QString &path, QString *error = nullptr) const;

    void readFrom(const OptionStore &store);
    void writeTo(OptionStore &store) const;
    // Copies the values of the old per-user keys ("Aplications", "Marks", "DefList", "Options").
    void migrateFrom(const OptionStore &oldKeys);
    void applyDefaultPaths();

    // OptionStore over the six sections, so that a window's form storage can read and write here.
    std::optional<QString> read(const QString &section, const QString &key) const override;
    void write(const QString &section, const QString &key, const QString &value) override;
    QStringList keys(const QString &section) const override;

    static double parseDecimal(const QString &text, bool *ok);

private:
    QHash<QString, QString> m_values; // by key
};

} // namespace vedolan

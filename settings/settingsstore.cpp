/*
 * Holds one text value for each defined setting in a single hash, filled with the defaults on
 * construction. It offers typed getters and setters, and also the section/key OptionStore
 * interface so a window's form storage can use the same values. Loading and saving go through an
 * IniFile: readFrom takes the values the file holds, and writeTo pushes every value back. At
 * start-up, when the file is missing, values from the older per-user store are converted through a
 * fixed rule table before the new file is written. Then the file is loaded and an empty 3DC import
 * path gets its built-in default.
 */
#include "settingsstore.h"

#include "formstorage.h"

#include <QDir>
#include <QFileInfo>

namespace vedolan {

namespace {

// Only the text True counts, in any letter case; a missing value, "1", "yes" or any other text is
// false.
bool isTrue(const std::optional<QString> &v)
{
    return v && v->compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

// Linear search over every defined setting, matching section and key without regard to case; the
// first match wins, and nullptr marks a pair that is not a setting.
const SettingDef *findByKey(const QString &section, const QString &key)
{
    for (const SettingDef *def : setting::all) {
        if (def->sectionName().compare(section, Qt::CaseInsensitive) == 0 &&
            def->key().compare(key, Qt::CaseInsensitive) == 0)
            return def;
    }
    return nullptr;
}

// How an old value becomes a setting.
enum class Rule { Text, OnWhenTrue, TrueGives0, TrueGives1, FalseGives1, WholeNumber };

// One row of the rule table: where the value lived in the old store, the setting it fills and how
// its text is converted; the target is a reference to the setting definition itself.
struct Migration
{
    const char *section;
    const char *key;
    const SettingDef &target;
    Rule rule;
};

using namespace setting;
// clang-format off
const Migration kMigrations[] = {
    {"Aplications", "FilenameEdit5_Text", Import_3DCFile, Rule::Text},
    {"Aplications", "FilenameEdit1_Text", Import_KomandorFile, Rule::Text},
    {"Aplications", "FilenameEdit2_Text", Import_KomandorFileKPV, Rule::Text},
    {"Aplications", "FilenameEdit3_Text", Import_KomandorFileKPL, Rule::Text},
    {"Aplications", "CheckBox1_Checked", Import_KomandorSaveKPV, Rule::OnWhenTrue},
    {"Aplications", "CheckBox3_Checked", Import_KomandorSaveKPL, Rule::OnWhenTrue},
    {"Aplications", "CheckBox2_Checked", Import_KomandorSaveDOS, Rule::OnWhenTrue},
    {"Aplications", "FilenameEdit4_Text", Import_FormatTextFile, Rule::Text},
    {"Aplications", "FilenameEdit6_Text", Import_TXTFile, Rule::Text},
    {"Aplications", "CheckBox4_Checked", Import_TxtCBCopyArt, Rule::OnWhenTrue},
    {"Aplications", "CheckBox5_Checked", Import_TxtCBUseArt, Rule::OnWhenTrue},
    {"Aplications", "RadioButton1_Checked", Import_TXTCB, Rule::TrueGives0},
    {"Marks", "Edit8_Text", MarkCountV_Edit, Rule::Text},
    {"Marks", "Edit9_Text", MarkCountH_Edit, Rule::Text},
    {"Marks", "Edit1_Text", MarkSizeH_Edit, Rule::Text},
    {"Marks", "Edit2_Text", MarkSizeW_Edit, Rule::Text},
    {"Marks", "Edit3_Text", MarkMarginTop_Edit, Rule::Text},
    {"Marks", "Edit4_Text", MarkMarginLeft_Edit, Rule::Text},
    {"Marks", "Edit5_Text", MarkMarginStepH_Edit, Rule::Text},
    {"Marks", "Edit6_Text", MarkMarginStepW_Edit, Rule::Text},
    {"Marks", "RadioButton1_Checked", MarkPrintType, Rule::FalseGives1},
    {"DefList", "EditHeight_Text", ListEdit_Height, Rule::Text},
    {"DefList", "EditWidth_Text", ListEdit_Width, Rule::Text},
    {"DefList", "Edit3_Text", ListEdit_Otstup, Rule::Text},
    {"DefList", "EditDopusk_Text", ListEdit_Dopusk, Rule::Text},
    {"DefList", "EditDopuskLine_Text", ListEdit_Border1, Rule::Text},
    {"DefList", "EditDopuskLine2_Text", ListEdit_Border2, Rule::Text},
    {"DefList", "EditMaxRez_Text", ListEdit_MaxRez, Rule::Text},
    {"DefList", "EditOthodH_Text", ListEdit_OthodH, Rule::Text},
    {"DefList", "EditOthodW_Text", ListEdit_OthodW, Rule::Text},
    {"DefList", "EditOthodS_Text", ListEdit_OthodS, Rule::Text},
    {"DefList", "CheckBox2_Checked", ListCB_Texture, Rule::OnWhenTrue},
    {"DefList", "CheckBox1_Checked", ListCB_OstSizeTexture, Rule::OnWhenTrue},
    {"DefList", "CheckBox3_Checked", ListCB_Type, Rule::TrueGives1},
    {"DefList", "Edit1_Text", DtlCount_Edit, Rule::Text},
    {"DefList", "CheckBox4_Checked", Dtl_Texture, Rule::OnWhenTrue},
    {"DefList", "RadioGroup1_ItemIndex", Dtl_TabOrder, Rule::WholeNumber},
    {"DefList", "RadioGroup2_ItemIndex", Dtl_MarkBorder, Rule::WholeNumber},
    {"DefList", "EditOperator_Text", EditOperator, Rule::Text},
    {"DefList", "CB_OrderZNum_Checked", CB_OrderZNum, Rule::OnWhenTrue},
    {"DefList", "CheckBox7_Checked", CB_SpecMarkBorder, Rule::OnWhenTrue},
    {"DefList", "CheckBox8_Checked", CB_AutoSaveSpec, Rule::OnWhenTrue},
    {"DefList", "CheckBox9_Checked", CB_SpecShowTitle, Rule::OnWhenTrue},
    {"DefList", "CheckBox10_Checked", CB_SpecShowArticul, Rule::OnWhenTrue},
    {"DefList", "DirectoryEdit1_Text", DirEdit_SaveSpec, Rule::Text},
    {"Options", "IDM_SetShowHint_Checked", CB_ShowHints, Rule::OnWhenTrue},
    {"Options", "N5_Checked", CB_ShowTip, Rule::OnWhenTrue},
};
// clang-format on

} // namespace

// Starting from the defaults gives every defined setting an entry before any file is read, so a
// later load only overwrites the keys the file holds.
SettingsStore::SettingsStore()
{
    resetToDefaults();
}

void SettingsStore::resetToDefaults()
{
    // Clearing first drops values written under keys that are not settings; then every defined
    // setting gets its default text back.
    m_values.clear();
    for (const SettingDef *def : setting::all)
        m_values.insert(def->key(), QString::fromUtf8(def->defaultValue));
}

QString SettingsStore::text(const SettingDef &def) const
{
    // A key with no entry gives an empty string.
    return m_values.value(def.key());
}

bool SettingsStore::checked(const SettingDef &def) const
{
    return isTrue(text(def));
}

int SettingsStore::itemIndex(const SettingDef &def) const
{
    // Item indexes are stored as plain whole numbers, so they share intValue's fallback to the
    // default.
    return intValue(def);
}

int SettingsStore::intValue(const SettingDef &def) const
{
    bool ok = false;
    // Example: " 12 " trims to 12, while "12.5" or an empty text fail toInt, so the default text
    // is converted instead; if that also fails, the result is 0.
    const int v = text(def).trimmed().toInt(&ok);
    return ok ? v : QString::fromUtf8(def.defaultValue).toInt();
}

double SettingsStore::parseDecimal(const QString &text, bool *ok)
{
    QString t = text.trimmed();
    // Rewriting a comma as a dot lets both separators work, so "12,5" gives 12.5; a text such as
    // "1.200,5" becomes "1.200.5" and fails.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return t.toDouble(ok);
}

double SettingsStore::decimalValue(const SettingDef &def) const
{
    bool ok = false;
    const double v = parseDecimal(text(def), &ok);
    return ok ? v : parseDecimal(QString::fromUtf8(def.defaultValue), &ok);
}

void SettingsStore::setText(const SettingDef &def, const QString &value)
{
    // insert replaces any earlier value under the same key, so the setters never create a second
    // entry.
    m_values.insert(def.key(), value);
}

void SettingsStore::setChecked(const SettingDef &def, bool on)
{
    setText(def, FormStorage::checkedText(on));
}

void SettingsStore::setItemIndex(const SettingDef &def, int index)
{
    setText(def, QString::number(index));
}

std::optional<QString> SettingsStore::read(const QString &section, const QString &key) const
{
    // Only the defined pairs answer; any other section or key gives nullopt, so a form storage
    // sees it as absent.
    if (const SettingDef *def = findByKey(section, key))
        return text(*def);
    return std::nullopt;
}

void SettingsStore::write(const QString &section, const QString &key, const QString &value)
{
    // A pair that is not a setting is dropped rather than stored.
    if (const SettingDef *def = findByKey(section, key))
        setText(*def, value);
}

QStringList SettingsStore::keys(const QString &section) const
{
    QStringList result;
    // Keys come in the order of setting::all and with the definitions' own spelling, not the
    // caller's.
    for (const SettingDef *def : setting::all) {
        if (def->sectionName().compare(section, Qt::CaseInsensitive) == 0)
            result.append(def->key());
    }
    return result;
}

void SettingsStore::readFrom(const OptionStore &store)
{
    for (const SettingDef *def : setting::all) {
        // Only keys the store holds are taken, trimmed; a missing key keeps its current value.
        if (auto v = store.read(def->sectionName(), def->key()))
            setText(*def, v->trimmed());
    }
}

void SettingsStore::writeTo(OptionStore &store) const
{
    // Every defined setting is written, including those still at their default.
    for (const SettingDef *def : setting::all)
        store.write(def->sectionName(), def->key(), text(*def));
}

void SettingsStore::migrateFrom(const OptionStore &oldKeys)
{
    // Rows are applied in table order, and a missing old key leaves its setting as it was, so a
    // partly filled old store migrates what it has.
    for (const Migration &m : kMigrations) {
        const std::optional<QString> v =
            oldKeys.read(QLatin1String(m.section), QLatin1String(m.key));
        if (!v)
            continue;
        switch (m.rule) {
        case Rule::Text:
            setText(m.target, *v);
            break;
        case Rule::OnWhenTrue:
            setChecked(m.target, isTrue(v));
            break;
        // TrueGives0 maps True to index 0 and anything else to 1; TrueGives1 below is the reverse.
        case Rule::TrueGives0:
            setItemIndex(m.target, isTrue(v) ? 0 : 1);
            break;
        case Rule::TrueGives1:
            setItemIndex(m.target, isTrue(v) ? 1 : 0);
            break;
        // Only a literal False, case ignored, gives 1; an empty or unexpected text gives 0.
        case Rule::FalseGives1:
            setItemIndex(m.target,
                         v->compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 ? 1 : 0);
            break;
        case Rule::WholeNumber: {
            bool ok = false;
            // A text that is not a whole number leaves the target untouched rather than writing 0.
            const int n = v->toInt(&ok);
            if (ok)
                setItemIndex(m.target, n);
            break;
        }
        }
    }
    // The detail count was three radio buttons: the one that is on gives the entry.
    const char *buttons[] = {"RadioButton1_Checked", "RadioButton2_Checked",
                             "RadioButton3_Checked"};
    // The first button found on wins and gives index 0, 1 or 2; if none is on, DtlCount_CB keeps
    // its value.
    for (int i = 0; i < 3; ++i) {
        if (isTrue(oldKeys.read(QStringLiteral("DefList"), QLatin1String(buttons[i])))) {
            setItemIndex(DtlCount_CB, i);
            break;
        }
    }
}

void SettingsStore::applyDefaultPaths()
{
    // This runs after load, so an empty path stored in the file is replaced as well as a missing
    // one.
    if (text(Import_3DCFile).isEmpty())
        setText(Import_3DCFile, QString::fromUtf8(setting::kDefault3DCFile));
}

bool SettingsStore::load(const QString &path, QString *error)
{
    IniFile file;
    // On failure the values stay as they were and the error text goes to the caller.
    if (!file.load(path, error))
        return false;
    readFrom(file);
    return true;
}

bool SettingsStore::save(const QString &path, QString *error) const
{
    IniFile file;
    file.load(path); // keeps the sections of other windows
    writeTo(file);
    // The folder is created before saving, so a first save into a new location can succeed.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return file.save(path, error);
}

bool SettingsStore::loadAtStartup(const QString &path, OptionStore *userStore, QString *error)
{
    // Only a missing file triggers migration; an existing file, even an empty one, is loaded as it
    // stands.
    if (!QFileInfo::exists(path)) {
        IniFile file;
        if (userStore) {
            migrateFrom(*userStore);
            // The order list kept its options in the per-user store until the settings file
            // existed; they move into the file with the rest.
            const QString openDialog = QStringLiteral("OpenDialog");
            // Each OpenDialog key of the user store is copied into the new file, an absent value
            // becoming an empty text.
            for (const QString &key : userStore->keys(openDialog))
                file.write(openDialog, key, userStore->read(openDialog, key).value_or(QString()));
        }
        // Migrated values, or the defaults when there is no user store, are written so the new
        // file holds every setting from the start.
        writeTo(file);
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!file.save(path, error))
            return false;
    }
    // The new file is read back through the normal path, so start-up ends in the same state
    // whether or not the file existed.
    if (!load(path, error))
        return false;
    applyDefaultPaths();
    return true;
}

} // namespace vedolan

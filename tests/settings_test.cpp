/*
 * Exercises the settings layer. SettingsStore loads and saves an INI file of typed values, writes
 * defaults on first start and takes over older per-user keys from a UserOptionStore. FormStorage
 * binds object properties to keys, and the file also covers the database folder lookup, code page
 * conversion and the startup password. Values sit in INI sections under keys ending '_Text',
 * '_Checked' (True or False) or '_ItemIndex', and the store converts a text only when a typed
 * value is asked for. Most tests work in their own folder from test::freshFolder; the Paths and
 * StartupPassword tests write the machine and user configuration files that paths names.
 */
#include "settings/codepage.h"
#include "settings/formstorage.h"
#include "settings/inifile.h"
#include "settings/password.h"
#include "settings/paths.h"
#include "settings/settingsstore.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QSettings>
#include <QVariant>

#include <gtest/gtest.h>

using namespace vedolan;
using namespace vedolan::setting;

namespace {

// Puts settings.ini in a fresh folder whose name holds Cyrillic letters and a space, creating the
// folder so the file can be written there.
QString settingsPath(const QString &name)
{
    const QString folder = test::freshFolder(name) + QStringLiteral("/Ведолан 6");
    QDir().mkpath(folder);
    return folder + QStringLiteral("/settings.ini");
}

// ASSERT_TRUE needs a void function; on failure it returns from this helper only, and the calling
// test goes on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The UserOptionStore points at a file that does not exist, so there are no old keys and only the
// defaults apply. Starting with no settings file writes one, in UTF-8, holding every key of every
// section in its value form. MarkSizeH_Edit keeps its default as the text '21,2' with a decimal
// comma.
TEST(SettingsStore, FirstStartWritesTheDefaultsAndAppliesTheMaterialBasePath)
{
    const QString path = settingsPath(QStringLiteral("first"));
    UserOptionStore none(test::freshFolder(QStringLiteral("noreg")) + QStringLiteral("/none.conf"));
    SettingsStore s;
    ASSERT_TRUE(s.loadAtStartup(path, &none));

    EXPECT_EQ(s.intValue(ListEdit_Height), 2480);
    EXPECT_EQ(s.intValue(ListEdit_Width), 1730);
    EXPECT_EQ(s.intValue(ListEdit_MaxRez), 3000);
    EXPECT_TRUE(s.checked(ListCB_Texture));
    EXPECT_FALSE(s.checked(CB_OrderZNum));
    EXPECT_EQ(s.itemIndex(DtlCount_CB), 1);
    EXPECT_EQ(s.text(MarkSizeH_Edit), QStringLiteral("21,2"));
    EXPECT_DOUBLE_EQ(s.decimalValue(MarkSizeW_Edit), 38.1);
    EXPECT_EQ(s.text(Import_3DCFile),
              QStringLiteral("C:\\Program Files\\Elecran\\3D-Constructor\\INBASE\\listmat.ini"));

    // The file holds every key of the six sections with the value forms of the store.
    IniFile file;
    ASSERT_TRUE(file.load(path));
    EXPECT_EQ(file.read(QStringLiteral("DefaultList"), QStringLiteral("ListEdit_Height_Text")),
              QStringLiteral("2480"));
    EXPECT_EQ(file.read(QStringLiteral("DefaultList"), QStringLiteral("ListCB_Texture_Checked")),
              QStringLiteral("True"));
    EXPECT_EQ(file.read(QStringLiteral("Detail"), QStringLiteral("DtlCount_CB_ItemIndex")),
              QStringLiteral("1"));
    // The key counts of all sections must add up to the number of settings.
    int keys = 0;
    for (const char *section : setting::sections)
        keys += int(file.keys(QLatin1String(section)).size());
    EXPECT_EQ(keys, int(setting::all.size()));
    EXPECT_TRUE(isValidUtf8(readBytes(path)));
}

// Texts are converted only when a typed value is asked for. Surrounding spaces are trimmed. A text
// that is no number still reads back as text, but intValue then gives the setting's default, 1730.
// Both ',' and '.' serve as the decimal separator, and an item index that is no number reads as 0.
// An empty value counts as present, so intValue gives 0 rather than the default; only a missing
// key gives the default.
TEST(SettingsStore, ValuesAreReadAsTextsAndConvertedSafely)
{
    const QString path = settingsPath(QStringLiteral("values"));
    writeBytes(path, "[DefaultList]\r\n"
                     "ListEdit_Height_Text = 2800 \r\n"
                     "ListEdit_Width_Text=abc\r\n"
                     "ListEdit_OthodS_Text=0,25\r\n"
                     "ListEdit_Otstup_Text=\r\n"
                     "ListCB_Type_ItemIndex=x\r\n"
                     "[Marks]\r\n"
                     "MarkSizeH_Edit_Text=21.5\r\n"
                     "[Import]\r\n"
                     "Import_3DCFile_Text=/opt/listmat.ini\r\n");
    SettingsStore s;
    // nullptr: there is no per-user store to take old keys from.
    ASSERT_TRUE(s.loadAtStartup(path, nullptr));
    EXPECT_EQ(s.intValue(ListEdit_Height), 2800);             // trimmed
    EXPECT_EQ(s.text(ListEdit_Width), QStringLiteral("abc")); // texts stay texts...
    EXPECT_EQ(s.intValue(ListEdit_Width), 1730);              // ...a number falls back
    EXPECT_DOUBLE_EQ(s.decimalValue(ListEdit_OthodS), 0.25);
    EXPECT_DOUBLE_EQ(s.decimalValue(MarkSizeH_Edit), 21.5);
    EXPECT_EQ(s.text(ListEdit_Otstup), QString()); // present but empty
    EXPECT_EQ(s.intValue(ListEdit_Otstup), 0);
    EXPECT_EQ(s.itemIndex(ListCB_Type), 0);
    EXPECT_EQ(s.intValue(ListEdit_MaxRez), 3000); // missing key: default
    EXPECT_EQ(s.text(Import_3DCFile), QStringLiteral("/opt/listmat.ini"));
}

// A file written in code page 1251 still yields its Cyrillic text.
TEST(SettingsStore, FileInCodePage1251IsStillRead)
{
    const QString path = settingsPath(QStringLiteral("cp1251"));
    writeBytes(path, QByteArray("[Defaults]\r\nEditOperator_Text=") +
                         encode(QStringLiteral("Иванов"), CodePage::Cp1251) + "\r\n");
    SettingsStore s;
    ASSERT_TRUE(s.load(path));
    EXPECT_EQ(s.text(EditOperator), QStringLiteral("Иванов"));

    // Saving writes UTF-8 and keeps sections of other windows.
    IniFile file;
    ASSERT_TRUE(file.load(path));
    // The OpenDialog section reaches the file after the store loaded it. It survives s.save, which
    // shows that saving merges into the file as it is on disk rather than rewriting what was
    // loaded.
    file.write(QStringLiteral("OpenDialog"), QStringLiteral("RadioGroup1_ItemIndex"),
               QStringLiteral("2"));
    ASSERT_TRUE(file.save(path));
    s.setText(EditOperator, QStringLiteral("Петров"));
    ASSERT_TRUE(s.save(path));
    ASSERT_TRUE(file.load(path));
    EXPECT_EQ(file.read(QStringLiteral("Defaults"), QStringLiteral("EditOperator_Text")),
              QStringLiteral("Петров"));
    EXPECT_EQ(file.read(QStringLiteral("OpenDialog"), QStringLiteral("RadioGroup1_ItemIndex")),
              QStringLiteral("2"));
    EXPECT_TRUE(isValidUtf8(readBytes(path)));
}

// Old keys are written into a UserOptionStore under their former sections and names. A first start
// without settings.ini takes them over into the new settings, some under other names and value
// forms, as the expectations list. A setting with no old value keeps its default. The OpenDialog
// section comes over into the new file with its value unchanged.
TEST(SettingsStore, OldPerUserKeysAreTakenOverOnce)
{
    const QString regPath =
        test::freshFolder(QStringLiteral("reg")) + QStringLiteral("/Vedolan.6.conf");
    UserOptionStore reg(regPath);
    const QList<std::tuple<const char *, const char *, const char *>> old = {
        {"Aplications", "FilenameEdit1_Text", "/home/k/komandor.txt"},
        {"Aplications", "CheckBox1_Checked", "True"},
        {"Aplications", "CheckBox2_Checked", "False"},
        {"Aplications", "RadioButton1_Checked", "False"},
        {"Marks", "Edit8_Text", "10"},
        {"Marks", "RadioButton1_Checked", "False"},
        {"DefList", "EditHeight_Text", "2800"},
        {"DefList", "Edit3_Text", "12"},
        {"DefList", "CheckBox2_Checked", "False"},
        {"DefList", "CheckBox3_Checked", "True"},
        {"DefList", "RadioButton1_Checked", "False"},
        {"DefList", "RadioButton3_Checked", "True"},
        {"DefList", "RadioGroup2_ItemIndex", "1"},
        {"DefList", "EditOperator_Text", "07"},
        {"DefList", "CB_OrderZNum_Checked", "True"},
        {"Options", "N5_Checked", "False"},
        {"OpenDialog", "RadioGroup1_ItemIndex", "2"},
    };
    for (const auto &[section, key, value] : old)
        reg.write(QLatin1String(section), QLatin1String(key), QLatin1String(value));

    const QString path = settingsPath(QStringLiteral("migrate"));
    SettingsStore s;
    ASSERT_TRUE(s.loadAtStartup(path, &reg));
    EXPECT_EQ(s.text(Import_KomandorFile), QStringLiteral("/home/k/komandor.txt"));
    EXPECT_TRUE(s.checked(Import_KomandorSaveKPV));
    EXPECT_FALSE(s.checked(Import_KomandorSaveDOS));
    EXPECT_EQ(s.itemIndex(Import_TXTCB), 1);
    EXPECT_EQ(s.text(MarkCountV_Edit), QStringLiteral("10"));
    EXPECT_EQ(s.itemIndex(MarkPrintType), 1);
    EXPECT_EQ(s.intValue(ListEdit_Height), 2800);
    EXPECT_EQ(s.intValue(ListEdit_Otstup), 12);
    EXPECT_FALSE(s.checked(ListCB_Texture));
    EXPECT_EQ(s.itemIndex(ListCB_Type), 1);
    EXPECT_EQ(s.itemIndex(DtlCount_CB), 2);
    EXPECT_EQ(s.itemIndex(Dtl_MarkBorder), 1);
    EXPECT_EQ(s.text(EditOperator), QStringLiteral("07"));
    EXPECT_TRUE(s.checked(CB_OrderZNum));
    EXPECT_FALSE(s.checked(CB_ShowTip));
    EXPECT_TRUE(s.checked(CB_ShowHints)); // a missing old value keeps the default
    EXPECT_EQ(s.intValue(ListEdit_Width), 1730);

    IniFile file;
    ASSERT_TRUE(file.load(path));
    EXPECT_EQ(file.read(QStringLiteral("OpenDialog"), QStringLiteral("RadioGroup1_ItemIndex")),
              QStringLiteral("2"));

    // Once the file exists the old keys are not read again.
    reg.write(QStringLiteral("DefList"), QStringLiteral("EditHeight_Text"), QStringLiteral("1000"));
    // With settings.ini present the changed old height is ignored, and the file's 2800 stays.
    SettingsStore again;
    ASSERT_TRUE(again.loadAtStartup(path, &reg));
    EXPECT_EQ(again.intValue(ListEdit_Height), 2800);
}

// FormStorage names each key '<objectName>_<suffix>' and maps the suffixes used here to the
// properties text, checked and currentIndex. restore reads an IniFile and leaves an object alone
// when its key is missing. save writes every registered object to the given store, including the
// one restore did not touch, in the True/False and number forms.
TEST(FormStorage, RestoresAndSavesListedPropertiesInTheirValueForms)
{
    QObject edit, box, combo, untouched;
    edit.setObjectName(QStringLiteral("EditMaxRez"));
    box.setObjectName(QStringLiteral("CBAddFirst"));
    combo.setObjectName(QStringLiteral("RadioGroup1"));
    untouched.setObjectName(QStringLiteral("EditOther"));
    edit.setProperty("text", QStringLiteral("3000"));
    box.setProperty("checked", false);
    combo.setProperty("currentIndex", 0);
    untouched.setProperty("text", QStringLiteral("keep"));

    FormStorage storage(QStringLiteral("Method"));
    storage.add(&edit, QStringLiteral("Text"));
    storage.add(&box, QStringLiteral("Checked"));
    storage.add(&combo, QStringLiteral("ItemIndex"));
    storage.add(&untouched, QStringLiteral("Text"));

    IniFile store;
    store.parse(QStringLiteral(
        "[Method]\nEditMaxRez_Text=2750\nCBAddFirst_Checked=True\nRadioGroup1_ItemIndex=2\n"));
    storage.restore(store);
    EXPECT_EQ(edit.property("text").toString(), QStringLiteral("2750"));
    EXPECT_TRUE(box.property("checked").toBool());
    EXPECT_EQ(combo.property("currentIndex").toInt(), 2);
    EXPECT_EQ(untouched.property("text").toString(), QStringLiteral("keep")); // key missing

    // Changed after restore, so save must read the live property and write False.
    box.setProperty("checked", false);
    UserOptionStore user(test::freshFolder(QStringLiteral("form")) +
                         QStringLiteral("/Vedolan.6.conf"));
    storage.save(user);
    EXPECT_EQ(user.read(QStringLiteral("Method"), QStringLiteral("CBAddFirst_Checked")),
              QStringLiteral("False"));
    EXPECT_EQ(user.read(QStringLiteral("Method"), QStringLiteral("RadioGroup1_ItemIndex")),
              QStringLiteral("2"));
    EXPECT_EQ(user.read(QStringLiteral("Method"), QStringLiteral("EditOther_Text")),
              QStringLiteral("keep"));
}

// The VEDOLAN_DB variable wins and loses its trailing slash. Without it, the user configuration's
// DBLocation comes before the machine's, and with neither the default folder is used. Each
// QSettings here is a temporary whose destructor writes the value out before the next lookup.
TEST(Paths, DatabaseFolderComesFromTheEnvironmentThenTheConfiguration)
{
    qputenv("VEDOLAN_DB", "/srv/vedolan/db/");
    EXPECT_EQ(paths::databaseLocation(), QStringLiteral("/srv/vedolan/db"));
    qunsetenv("VEDOLAN_DB");
    EXPECT_EQ(paths::databaseLocation(), paths::defaultDatabaseFolder());
    EXPECT_TRUE(paths::defaultDatabaseFolder().endsWith(QStringLiteral("/Bremvald/Vedolan.6/db")));

    QSettings(paths::systemConfigFile(), QSettings::IniFormat)
        .setValue(QStringLiteral("DBLocation"), QStringLiteral("/mnt/share/db"));
    EXPECT_EQ(paths::databaseLocation(), QStringLiteral("/mnt/share/db"));
    QSettings(paths::userConfigFile(), QSettings::IniFormat)
        .setValue(QStringLiteral("DBLocation"), QStringLiteral("/home/u/db"));
    EXPECT_EQ(paths::databaseLocation(), QStringLiteral("/home/u/db"));
}

// Encoding then decoding through either code page gives back the same text, ё, Ё and № included;
// each character a code page lacks becomes a single '?'.
TEST(CodePage, RoundTripsCyrillicAndMarksWhatItCannotHold)
{
    const QString text = QStringLiteral("Дверь ёЁ №1");
    EXPECT_EQ(decode(encode(text, CodePage::Cp1251), CodePage::Cp1251), text);
    EXPECT_EQ(decode(encode(text, CodePage::Cp866), CodePage::Cp866), text);
    EXPECT_EQ(encode(QStringLiteral("a€b✓"), CodePage::Cp866), QByteArray("a?b?"));
    EXPECT_EQ(encode(QStringLiteral("Д"), CodePage::Cp1251), QByteArray("\xC4"));
    EXPECT_EQ(encode(QStringLiteral("Д"), CodePage::Cp866), QByteArray("\x84"));
}

namespace {

// Makes the folder, then writes the Login key and syncs it, so the value is on disk before
// password::stored reads the file.
void writeLogin(const QString &file, const QString &value)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSettings s(file, QSettings::IniFormat);
    s.setValue(QStringLiteral("Login"), value);
    s.sync();
}

QByteArray fileText(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Each case starts with no configuration files and writes a Login line only where its field is
// non-null. A hash in the machine file wins over anything in the user's, and the user's value
// counts only where the machine has none. A plain value works as the password and is replaced by
// its hash in the file it was found in. Matching ignores letter case, as 'ADMIN', 'секрет' and
// 'ТАЙНА' show, while 'Секрет1' and 'тайн' are refused.
TEST(StartupPassword, TheMachinesPasswordWinsAndNoneIsKeptInTheClear)
{
    const QString machine = paths::systemConfigFile();
    const QString user = paths::userConfigFile();
    const QString adminHash = password::hash(QStringLiteral("admin"));
    const QString userHash = password::hash(QStringLiteral("mine"));
    struct Case
    {
        const char *what;
        QString inMachine, inUser; // null: no "Login" line
        const char *accepted;      // the password that opens the program; null: none is asked
        const char *refused;
    };
    const Case cases[] = {
        {"the user's empty line does not turn it off", adminHash, QStringLiteral(""), "admin",
         nullptr},
        {"the user's own hash does not replace it", adminHash, userHash, "ADMIN", "mine"},
        {"the user's plain value does not replace it", adminHash, QStringLiteral("mine"), "admin",
         "mine"},
        {"the user's own one where the machine has none", QString(), userHash, "mine", "admin"},
        {"a plain value of the machine", QStringLiteral("Секрет"), QString(), "секрет", "Секрет1"},
        {"a plain value of the user's", QString(), QStringLiteral("Тайна"), "ТАЙНА", "тайн"},
        {"nothing set", QString(), QStringLiteral(""), nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(machine);
        QFile::remove(user);
        // QStringLiteral("") is empty but not null, so it writes an empty Login line, unlike
        // QString(), which writes none.
        if (!c.inMachine.isNull())
            writeLogin(machine, c.inMachine);
        if (!c.inUser.isNull())
            writeLogin(user, c.inUser);
        const QString stored = password::stored();
        // With no password set, stored() is empty and there is nothing to match against.
        if (!c.accepted) {
            EXPECT_TRUE(stored.isEmpty()) << stored.toStdString();
            continue;
        }
        EXPECT_TRUE(password::isHash(stored)) << stored.toStdString();
        EXPECT_TRUE(password::matches(QString::fromUtf8(c.accepted), stored));
        if (c.refused)
            EXPECT_FALSE(password::matches(QString::fromUtf8(c.refused), stored));
        // A value in the clear was replaced by its hash in the file where it was found.
        for (const QString &file : {machine, user}) {
            const QString text = QString::fromUtf8(fileText(file));
            for (const char *plain : {"Секрет", "Тайна"})
                EXPECT_FALSE(text.contains(QString::fromUtf8(plain))) << text.toStdString();
        }
        // A second read gives the same string, so the file keeps the hash itself rather than a
        // value hashed afresh on each read.
        EXPECT_EQ(password::stored(), stored); // read again: the hash, unchanged
    }
    QFile::remove(machine);
    QFile::remove(user);
}

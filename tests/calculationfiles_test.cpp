// What a calculation reads and writes besides the order: the method options in their stored
// form and in an order file, the offcut base rows, the limits the programs take from their
// environment.
#include "engine/calculationfiles.h"
#include "engine/calculationrun.h"
#include "engine/options.h"
#include "settings/inifile.h"
#include "settings/optionstore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vedolan;

namespace {

// The defaults but for one field.
template <typename T, typename V> T with(V T::*field, V value)
{
    // Default construction keeps every other field at its default, so an expected value differs
    // from the defaults in exactly the named field.
    T t;
    t.*field = value;
    return t;
}

// Every option away from its default.
CuttingOptions unusualOptions()
{
    CuttingOptions o;
    o.CheckBox1 = o.CheckBox2 = o.CBAddFirst = o.CBUseOthodBase = o.CBOptimize = true;
    o.CheckBox3 = o.CheckBox4 = o.CheckBox5 = o.CheckBox6 = o.CheckBox7 = false;
    o.RadioButton1 = false;
    o.RadioButton2 = true;
    o.Edit1 = 12.5;
    o.EOptimizeTime = 25;
    o.CBox_Size = o.CBox_DtlList = 1;
    o.RG_Show = 3;
    o.CBCutNumbers = true;
    // Together with CBCutNumbers this is what the later test expects to give StageByStage and
    // cutNumbers() true.
    o.CBox_CutOrder = 1;
    return o;
}

} // namespace

TEST(MethodOptions, TheStoredFormIsReadBackWhereTheCommandLineReadsIt)
{
    // The temporary folder is removed with the test, so each run starts without a user.conf.
    QTemporaryDir dir;
    const CuttingOptions o = unusualOptions();
    {
        // The writing store lives only in this block, so the read below goes through a second
        // store opened on the same file.
        UserOptionStore store(dir.filePath(QStringLiteral("user.conf")));
        o.toStore(store);
    }
    EXPECT_EQ(CuttingOptions::fromStore(UserOptionStore(dir.filePath(QStringLiteral("user.conf")))),
              o);
    // A store with no keys at all must give exactly the defaults.
    EXPECT_EQ(CuttingOptions::fromStore(IniFile()), CuttingOptions());
}

TEST(MethodOptions, AStoredValueTheDialogCouldNotHaveWrittenKeepsItsDefault)
{
    struct Case
    {
        const char *key;
        const char *text;
        CuttingOptions expected;
    };
    const CuttingOptions defaults;
    // Each case writes one key into an otherwise empty store. A value out of range or not a number
    // must leave the whole result equal to the defaults: 3601 is above the 3600 accepted, and 0 is
    // refused as a fill. "12,5" with a comma is accepted as 12.5.
    const Case cases[] = {
        {"Edit1_Text", "12,5", with(&CuttingOptions::Edit1, 12.5)},
        {"Edit1_Text", "150", with(&CuttingOptions::Edit1, 150.0)},
        {"Edit1_Text", "0", defaults},
        {"Edit1_Text", "abc", defaults},
        {"EOptimizeTime_Text", "3600", with(&CuttingOptions::EOptimizeTime, 3600)},
        {"EOptimizeTime_Text", "3601", defaults},
        {"EOptimizeTime_Text", "0", defaults},
        {"CBox_Size_Tag", "1", with(&CuttingOptions::CBox_Size, 1)},
        {"CBox_Size_Tag", "2", defaults}, // the dialog offers two sizes
        {"CBox_DtlList_Tag", "-1", defaults},
        {"RG_Show_ItemIndex", "3", with(&CuttingOptions::RG_Show, 3)},
        {"RG_Show_ItemIndex", "4", defaults},
        {"CheckBox3_Checked", "false", with(&CuttingOptions::CheckBox3, false)},
        {"CheckBox1_Checked", "TRUE", with(&CuttingOptions::CheckBox1, true)},
        {"CBox_CutOrder_Tag", "1", with(&CuttingOptions::CBox_CutOrder, 1)},
        {"CBox_CutOrder_Tag", "2", defaults},
        {"CBCutNumbers_Checked", "True", with(&CuttingOptions::CBCutNumbers, true)},
    };
    // A fresh IniFile for each case keeps one case's key from reaching the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.text);
        IniFile store;
        store.write(CuttingOptions::storeSection(), QLatin1String(c.key), QLatin1String(c.text));
        EXPECT_EQ(CuttingOptions::fromStore(store), c.expected);
    }
}

TEST(MethodOptions, TheJsonFormIsReadBackAndRefusesNamingTheKey)
{
    const CuttingOptions o = unusualOptions();
    CuttingOptions read;
    QString error;
    // The round trip through JSON must give back exactly the options written.
    ASSERT_TRUE(CuttingOptions::fromJson(o.toJson(), read, &error)) << error.toStdString();
    EXPECT_EQ(read, o);

    struct Case
    {
        const char *method;
        const char *key;
    };
    // Each object holds one bad member: a wrong type, a number outside the accepted values, or a
    // word that is not one of the names.
    const Case refused[] = {
        {R"({"show": "nothing"})", "method.show"},
        {R"({"large_first": 1})", "method.large_first"},
        {R"({"fill_percent": 1000.5})", "method.fill_percent"},
        {R"({"optimize": 2.5})", "method.optimize"},
        {R"({"merge_rule": "xor"})", "method.merge_rule"},
        {R"({"colour": true})", "method.colour"},
        {R"({"cut_order": "diagonal"})", "method.cut_order"},
        {R"({"cut_numbers": "yes"})", "method.cut_numbers"},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.key);
        // A fresh target for each case keeps each refusal independent of the last.
        CuttingOptions untouched;
        EXPECT_FALSE(CuttingOptions::fromJson(QJsonDocument::fromJson(c.method).object(), untouched,
                                              &error));
        // The message must start with the refused member quoted under the method prefix, so the
        // user learns which one failed.
        EXPECT_TRUE(error.startsWith(QStringLiteral("Ключ \"%1\"").arg(QLatin1String(c.key))))
            << error.toStdString();
    }
}

// The cut numbers and the cut order appear in the stored form and in the "method" object only
// once they were chosen: a store or an order file that never had them stays as it always was,
// and one that had them on forgets them when they are turned off again.
TEST(MethodOptions, TheCutOptionsAreWrittenOnlyOnceChosen)
{
    const CuttingOptions defaults;
    IniFile plain;
    // Default options written to an empty file must leave out both cut keys.
    defaults.toStore(plain);
    const QStringList plainKeys = plain.keys(CuttingOptions::storeSection());
    EXPECT_FALSE(plainKeys.contains(QStringLiteral("CBCutNumbers_Checked")));
    EXPECT_FALSE(plainKeys.contains(QStringLiteral("CBox_CutOrder_Tag")));
    const QJsonObject json = defaults.toJson();
    EXPECT_FALSE(json.contains(QStringLiteral("cut_numbers")));
    EXPECT_FALSE(json.contains(QStringLiteral("cut_order")));

    IniFile store;
    // Writing the defaults over a store that had the cut options on keeps both keys, now with
    // their off values, and reads back as the defaults; hence two keys more than the plain store.
    unusualOptions().toStore(store);
    defaults.toStore(store);
    EXPECT_EQ(CuttingOptions::fromStore(store), defaults);
    EXPECT_EQ(store.keys(CuttingOptions::storeSection()).size(), plainKeys.size() + 2);

    const CuttingOptions on = unusualOptions();
    EXPECT_EQ(on.cutOrder(), CutOrder::StageByStage);
    EXPECT_TRUE(on.cutNumbers());
    EXPECT_EQ(defaults.cutOrder(), CutOrder::StripByStrip);
}

// The rows "offcut list" prints are what an order file's "offcut_base" takes.
TEST(OffcutBaseRows, TheListedRowsAreReadBackAsAnOrderFilesOffcutBase)
{
    // The second row carries extreme sizes, a zero count and an empty articul, which must survive
    // the round trip too.
    const std::vector<OffcutBaseRow> rows = {{7, 1200, 300, 2, QStringLiteral("ДСП-16")},
                                             {8, 32000, 1, 0, QString()}};
    std::vector<OffcutBaseRow> read;
    QString error;
    // The listing's output goes straight into the order-file reader, so the two formats must stay
    // in step.
    ASSERT_TRUE(readOffcutBase(offcutBaseJson(rows), read, &error)) << error.toStdString();
    ASSERT_EQ(read.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(read[i].id, rows[i].id);
        EXPECT_EQ(read[i].height, rows[i].height);
        EXPECT_EQ(read[i].width, rows[i].width);
        EXPECT_EQ(read[i].count, rows[i].count);
        EXPECT_EQ(read[i].articul, rows[i].articul);
    }
}

TEST(RunLimits, TheProgramsEnvironmentOverridesOnlyWithUsableValues)
{
    struct Case
    {
        const char *name;
        const char *value;
        RunSettings expected;
    };
    const RunSettings defaults;
    // The case for 0x10 expects 16, so a hex prefix is accepted. A negative thread count, zero
    // memory or a non-number keep the default, while seed 0 is taken as a real seed.
    // VEDOLAN_MEMORY_MB 2 becomes 2 << 20 = 2097152 bytes.
    const Case cases[] = {
        {"VEDOLAN_THREADS", "3", with(&RunSettings::threads, 3)},
        {"VEDOLAN_THREADS", "0x10", with(&RunSettings::threads, 16)},
        {"VEDOLAN_THREADS", "-2", defaults},
        {"VEDOLAN_NODE_BUDGET", "1000", with(&RunSettings::nodeBudget, std::int64_t(1000))},
        {"VEDOLAN_NODE_BUDGET", "many", defaults},
        {"VEDOLAN_MEMORY_MB", "2", with(&RunSettings::memoryBudget, std::int64_t(2) << 20)},
        {"VEDOLAN_MEMORY_MB", "0", defaults},
        {"VEDOLAN_SEED", "0", with(&RunSettings::seed, std::uint64_t(0))},
        {"VEDOLAN_RESTARTS", "5", with(&RunSettings::restarts, std::int64_t(5))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        // A fresh environment holding only the one variable, so the variables of the machine
        // running the test have no effect.
        QProcessEnvironment env;
        env.insert(QLatin1String(c.name), QLatin1String(c.value));
        const RunSettings s = RunSettings::fromEnvironment(env);
        // The five fields are compared as one tuple each, so a failure reports all of them
        // together.
        EXPECT_EQ(std::tuple(s.threads, s.nodeBudget, s.memoryBudget, s.seed, s.restarts),
                  std::tuple(c.expected.threads, c.expected.nodeBudget, c.expected.memoryBudget,
                             c.expected.seed, c.expected.restarts));
    }
}

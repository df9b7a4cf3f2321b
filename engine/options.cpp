/*
 * Converts CuttingOptions to and from two outside forms: the per-user OptionStore, with one text
 * key per dialog control, and the "method" object of an order file. The flags and indexes go
 * through member-pointer tables that both directions share, while the fill, the time limit, the
 * optimize switch and the merge rule are handled one by one. methodChoices supplies the words of
 * the list options and also limits which indexes readIndexes accepts from the store. Reading
 * starts from the options it is given and changes only what passes its checks.
 */
#include "options.h"

#include "core/messages.h"
#include "settings/formstorage.h"
#include "settings/optionstore.h"
#include "settings/settingsstore.h"

#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace vedolan {

namespace {

// The flags of the "method" object.
const QList<std::pair<const char *, bool CuttingOptions::*>> &methodFlags()
{
    // fromJson and toJson both walk this table, so an entry added here is at once accepted from
    // and written to the "method" object.
    static const QList<std::pair<const char *, bool CuttingOptions::*>> flags = {
        {"large_first", &CuttingOptions::CheckBox1},
        {"max_offcut", &CuttingOptions::CheckBox2},
        {"add_first", &CuttingOptions::CBAddFirst},
        {"use_offcut_base", &CuttingOptions::CBUseOthodBase},
        {"show_cut_length", &CuttingOptions::CheckBox5},
        {"show_cut_count", &CuttingOptions::CheckBox4},
        {"show_perimeter", &CuttingOptions::CheckBox6},
        {"show_signature", &CuttingOptions::CheckBox3},
        {"show_texture", &CuttingOptions::CheckBox7}};
    return flags;
}

// The flags of the program's own, written into the "method" object only when they are on.
const std::pair<const char *, bool CuttingOptions::*> kOwnFlags[] = {
    {"cut_numbers", &CuttingOptions::CBCutNumbers}};

// The check boxes and radio buttons of the dialog by their stored keys.
const std::pair<const char *, bool CuttingOptions::*> kStoredChecks[] = {
    {"CheckBox1_Checked", &CuttingOptions::CheckBox1},
    {"CheckBox2_Checked", &CuttingOptions::CheckBox2},
    {"CBAddFirst_Checked", &CuttingOptions::CBAddFirst},
    {"CBUseOthodBase_Checked", &CuttingOptions::CBUseOthodBase},
    {"CBOptimize_Checked", &CuttingOptions::CBOptimize},
    {"CheckBox5_Checked", &CuttingOptions::CheckBox5},
    {"CheckBox6_Checked", &CuttingOptions::CheckBox6},
    {"CheckBox3_Checked", &CuttingOptions::CheckBox3},
    {"CheckBox4_Checked", &CuttingOptions::CheckBox4},
    {"RadioButton1_Checked", &CuttingOptions::RadioButton1},
    {"RadioButton2_Checked", &CuttingOptions::RadioButton2},
    {"CheckBox7_Checked", &CuttingOptions::CheckBox7},
    {"CBCutNumbers_Checked", &CuttingOptions::CBCutNumbers}};

// The keys of the program's own options: written once their option leaves its default.
bool ownKey(const char *key)
{
    // Together with the atDefault test in toStore, a key listed here is skipped while its option
    // is at its default and the store does not hold it yet. Once written, the key keeps being
    // written, even after the option returns to its default.
    return qstrcmp(key, "CBCutNumbers_Checked") == 0 || qstrcmp(key, "CBox_CutOrder_Tag") == 0;
}

// The combo boxes keep their index as "_Tag"; the words of the "method" object give how many
// items each offers.
struct StoredIndex
{
    const char *key;
    int CuttingOptions::*field;
    int min;
};
const StoredIndex kStoredIndexes[] = {{"RG_Show_ItemIndex", &CuttingOptions::RG_Show, -1},
                                      {"CBox_DtlList_Tag", &CuttingOptions::CBox_DtlList, 0},
                                      {"CBox_Size_Tag", &CuttingOptions::CBox_Size, 0},
                                      {"CBox_CutOrder_Tag", &CuttingOptions::CBox_CutOrder, 0}};
// The map choices kept from one confirmed dialog to the next, by the controls' names.
const StoredIndex kLastChoices[] = {{"CBox_Size", &CuttingOptions::CBox_Size, 0},
                                    {"CBox_DtlList", &CuttingOptions::CBox_DtlList, 0},
                                    {"RG_Show", &CuttingOptions::RG_Show, -1}};

const char *kOptimizeTimeKey = "EOptimizeTime_Text";
const char *kFillKey = "Edit1_Text";

// Returns how many words the method choice for field offers, e.g. 4 for RG_Show and 2 for
// CBox_Size. It returns 0 for a field with no entry, which makes readIndexes reject every stored
// value for that field.
int choiceCount(int CuttingOptions::*field)
{
    for (const MethodChoice &c : methodChoices()) {
        if (c.field == field)
            return int(c.values.size());
    }
    return 0;
}

} // namespace

const QList<MethodChoice> &methodChoices()
{
    // The position of a word is the index kept in its int field. For CBox_Size that is 0 small and
    // 1 large. Reordering the words changes what stored indexes and order files mean; appending a
    // word keeps them.
    static const QList<MethodChoice> choices = {
        {"map_size",
         &CuttingOptions::CBox_Size,
         {QStringLiteral("small"), QStringLiteral("large")}},
        {"list_font",
         &CuttingOptions::CBox_DtlList,
         {QStringLiteral("small"), QStringLiteral("large")}},
        {"show",
         &CuttingOptions::RG_Show,
         {QStringLiteral("number"), QStringLiteral("sizes"), QStringLiteral("article"),
          QStringLiteral("all")}},
        {"cut_order",
         &CuttingOptions::CBox_CutOrder,
         {QStringLiteral("strips"), QStringLiteral("stages")},
         true},
    };
    return choices;
}

// Reads the stored indexes of a section into the options; an index that names no choice (a
// hand-edited file) leaves its option as it is.
void readIndexes(const OptionStore &store, const QString &section, const StoredIndex *begin,
                 const StoredIndex *end, CuttingOptions &o)
{
    // A missing key reads as an empty string, so toInt fails and the option stays. For RG_Show,
    // "-1" to "3" are taken, while "4" or "x" are ignored.
    for (const StoredIndex *index = begin; index != end; ++index) {
        bool ok = false;
        const int v = store.read(section, QLatin1String(index->key)).value_or(QString()).toInt(&ok);
        if (ok && v >= index->min && v < choiceCount(index->field))
            o.*index->field = v;
    }
}

CuttingOptions CuttingOptions::fromStore(const OptionStore &store)
{
    CuttingOptions o;
    auto read = [&](const char *key) { return store.read(storeSection(), QLatin1String(key)); };
    // A present key sets its flag true only for "True" in any letter case. Any other text, such as
    // "False" or "1", sets it false, and an absent key keeps the default.
    for (const auto &[key, field] : kStoredChecks) {
        if (const std::optional<QString> v = read(key))
            o.*field = v->compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
    }
    readIndexes(store, storeSection(), std::begin(kStoredIndexes), std::end(kStoredIndexes), o);
    // The dialog stores only a percentage it accepted: any number above 0.
    bool ok = false;
    const double fill = SettingsStore::parseDecimal(read(kFillKey).value_or(QString()), &ok);
    // Unlike the order file, the store has no upper limit on the percentage. Zero, negatives, NaN
    // and infinity keep the default of 95.
    if (ok && std::isfinite(fill) && fill > 0)
        o.Edit1 = fill;
    const int seconds = read(kOptimizeTimeKey).value_or(QString()).toInt(&ok);
    // Outside 1 to 3600 seconds, e.g. "0" or "7200", the default of 10 stays.
    if (ok && seconds >= kMinOptimizeSeconds && seconds <= kMaxOptimizeSeconds)
        o.EOptimizeTime = seconds;
    return o;
}

void CuttingOptions::toStore(OptionStore &store) const
{
    auto write = [&](const char *key, const QString &value, bool atDefault = false) {
        if (atDefault && ownKey(key) && !store.read(storeSection(), QLatin1String(key)))
            return;
        store.write(storeSection(), QLatin1String(key), value);
    };
    for (const auto &[key, field] : kStoredChecks)
        write(key, FormStorage::checkedText(this->*field), !(this->*field));
    write(kOptimizeTimeKey, QString::number(EOptimizeTime));
    write(kFillKey, QString::number(Edit1, 'g', 15));
    for (const StoredIndex &index : kStoredIndexes)
        write(index.key, QString::number(this->*index.field), this->*index.field == 0);
}

void CuttingOptions::readLastChoice(const OptionStore &store)
{
    readIndexes(store, lastChoiceSection(), std::begin(kLastChoices), std::end(kLastChoices),
                *this);
}

void CuttingOptions::storeLastChoice(OptionStore &store) const
{
    for (const StoredIndex &choice : kLastChoices)
        store.write(lastChoiceSection(), QLatin1String(choice.key),
                    QString::number(this->*choice.field));
}

bool CuttingOptions::fromJson(const QJsonObject &m, CuttingOptions &o, QString *error)
{
    // Each refusal stores its message through error and makes fromJson return false. Fields
    // changed in o before the refusal stay changed.
    auto refuse = [error](const QString &key, const QString &expected) {
        *error = msg::jsonKeyError(QStringLiteral("method.") + key, expected);
        return false;
    };
    // known collects each accepted key while the flags and choices are read, which is why the
    // unknown-key check has to come after those loops.
    QStringList known = {QStringLiteral("fill_percent"), QStringLiteral("merge_rule"),
                         QStringLiteral("optimize")};
    std::vector<std::pair<const char *, bool CuttingOptions::*>> flags(methodFlags().begin(),
                                                                       methodFlags().end());
    flags.insert(flags.end(), std::begin(kOwnFlags), std::end(kOwnFlags));
    for (const auto &[key, field] : flags) {
        known.append(QLatin1String(key));
        const QJsonValue v = m.value(QLatin1String(key));
        // An absent key leaves its field as it came in. A present one must be a JSON boolean, so 1
        // or "true" is refused.
        if (v.isUndefined())
            continue;
        if (!v.isBool())
            return refuse(QLatin1String(key), QStringLiteral("ожидается true или false."));
        o.*field = v.toBool();
    }
    for (const MethodChoice &c : methodChoices()) {
        known.append(QLatin1String(c.key));
        const QJsonValue v = m.value(QLatin1String(c.key));
        if (v.isUndefined())
            continue;
        // The word is matched exactly and case-sensitively. "show": "sizes" gives RG_Show 1, while
        // "Sizes" or the number 1 yields -1 and is refused with the list of words.
        const qsizetype i = v.isString() ? c.values.indexOf(v.toString()) : -1;
        if (i < 0)
            return refuse(
                QLatin1String(c.key),
                QStringLiteral("ожидается одно из: %1.").arg(c.values.join(QStringLiteral(", "))));
        o.*c.field = int(i);
    }
    for (auto it = m.begin(); it != m.end(); ++it) {
        if (!known.contains(it.key()))
            return refuse(it.key(), msg::unknownKey());
    }
    // A percentage: 0 itself is left to the check of the method, which names it a zero value.
    const QJsonValue fill = m.value(QStringLiteral("fill_percent"));
    if (!fill.isUndefined()) {
        if (!fill.isDouble() ||
            !(fill.toDouble() >= 0.0 && fill.toDouble() <= CuttingOptions::kMaxFillPercent))
            return refuse(
                QStringLiteral("fill_percent"),
                QStringLiteral("ожидается число от 0 до %1.").arg(CuttingOptions::kMaxFillPercent));
        o.Edit1 = fill.toDouble();
    }
    // "Минимум листов": false, true (the default time limit) or the time limit in seconds.
    const QJsonValue optimize = m.value(QStringLiteral("optimize"));
    // A boolean only switches the search on or off and keeps the time limit o already has. A whole
    // number from 1 to 3600, e.g. 30, switches it on with that limit, while 2.5, 0 or a string is
    // refused.
    if (optimize.isBool()) {
        o.CBOptimize = optimize.toBool();
    } else if (optimize.isDouble() && optimize.toDouble() == std::floor(optimize.toDouble()) &&
               optimize.toDouble() >= CuttingOptions::kMinOptimizeSeconds &&
               optimize.toDouble() <= CuttingOptions::kMaxOptimizeSeconds) {
        o.CBOptimize = true;
        o.EOptimizeTime = optimize.toInt();
    } else if (!optimize.isUndefined()) {
        return refuse(QStringLiteral("optimize"),
                      QStringLiteral("ожидается true, false или число секунд от %1 до %2.")
                          .arg(CuttingOptions::kMinOptimizeSeconds)
                          .arg(CuttingOptions::kMaxOptimizeSeconds));
    }
    const QJsonValue merge = m.value(QStringLiteral("merge_rule"));
    if (!merge.isUndefined()) {
        if (merge.toString() != QLatin1String("and") && merge.toString() != QLatin1String("or"))
            return refuse(QStringLiteral("merge_rule"),
                          QStringLiteral("ожидается \"and\" или \"or\"."));
        o.RadioButton1 = merge.toString() == QLatin1String("and");
        o.RadioButton2 = !o.RadioButton1;
    }
    return true;
}

QJsonObject CuttingOptions::toJson() const
{
    QJsonObject m;
    for (const auto &[key, field] : methodFlags())
        m.insert(QLatin1String(key), this->*field);
    for (const auto &[key, field] : kOwnFlags) {
        if (this->*field)
            m.insert(QLatin1String(key), true);
    }
    for (const MethodChoice &c : methodChoices()) {
        const int i = this->*c.field;
        // RG_Show at -1 names no word, so "show" is left out. cut_order is left out while it is
        // "strips", index 0.
        if (i >= 0 && i < c.values.size() && !(c.omittedAtFirst && i == 0))
            m.insert(QLatin1String(c.key), c.values[i]);
    }
    m.insert(QStringLiteral("fill_percent"), Edit1);
    // Any state other than RadioButton2 on alone, including both buttons on or both off, is
    // written as "and".
    m.insert(QStringLiteral("merge_rule"),
             mergeOnEither() ? QStringLiteral("or") : QStringLiteral("and"));
    // When the search is off, the time limit is not written, so reading the object back keeps
    // whatever limit the receiving options already had.
    m.insert(QStringLiteral("optimize"),
             CBOptimize ? QJsonValue(EOptimizeTime) : QJsonValue(false));
    return m;
}

} // namespace vedolan

/*
 * Checks the order's JSON exchange, the reset of a new order and the rules for detail lists.
 * orderToJson and orderToJsonText turn a TZakaz into an object or text. orderFromJson reads text
 * into an existing order; on bad input it returns false with a message naming the offending key,
 * and, as the bad-input loop checks, it leaves the order as it was. Every order starts from
 * freshOrder, the state applyNewOrderDefaults gives with default settings, so a test can tell a
 * value read from the text from one the reset put there. The last tests drive sortDetails,
 * settleDetails and readPastedDetails on small hand-made detail lists.
 */
#include "core/orderjson.h"
#include "core/orderrules.h"
#include "settings/settingsstore.h"
#include "testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace vedolan;

namespace {

// The proposed number "5" and the default settings reappear in the missing-keys test as Number,
// ListWidth, MaxRez and ComplNum when the text leaves those keys out.
TZakaz freshOrder()
{
    SettingsStore settings;
    TZakaz z;
    z.applyNewOrderDefaults(settings, QStringLiteral("5"));
    return z;
}

} // namespace

TEST(OrderJson, RoundTripKeepsEveryStoredField)
{
    TZakaz z = freshOrder();
    z.Name = QStringLiteral("Кухня");
    z.Number = QStringLiteral("A-17");
    z.Date = QDate(2025, 2, 3);
    z.Matherial = QStringLiteral("ЛДСП");
    z.MTemplate = QStringLiteral("ЛДСП шаблон");
    z.Border = QStringLiteral("ПВХ");
    z.Border2 = QStringLiteral("АБС");
    z.Oper = QStringLiteral("3");
    z.ListArticul = QStringLiteral("A1");
    z.ListHeight = 2800;
    z.ListWidth = 2070;
    z.ListDopusk = 2;
    z.DopuskList = 10;
    z.DopuskZagot = 1;
    z.DopuskEdge = 7;
    z.MaxRez = 2800;
    z.ListTexture = 1;
    z.OthodTexture = 1;
    z.OthodW = 100;
    z.OthodH = 300;
    z.OthodS = 0.15;
    z.AddB1 = 1;
    z.AddB2 = 2;
    z.DopuskLine = 3;
    z.DopuskLine2 = 4;
    z.ComplNum = 3;
    TDetailInfo d{QStringLiteral("Бок"), QStringLiteral("B"), 720, 560, 1, 2, 1};
    // Four flags are set to true after construction, so the round trip carries true flags as well
    // as the values given above.
    d.BLeft = d.BBottom2 = d.DontUse = d.Union = true;
    z.Details = {d};
    z.DopLists = {TDopListInfo{1000, 500, 3, QStringLiteral("Лист"), QStringLiteral("L")}};

    // The target is another fresh order rather than a copy of z, so matching values can only have
    // come from the text.
    TZakaz back = freshOrder();
    QString error;
    ASSERT_TRUE(orderFromJson(orderToJsonText(z), back, &error)) << error.toStdString();
    // Comparing the two orderToJson objects covers every header key at once, and the detail and
    // sheet lists are compared directly through their own equality.
    EXPECT_EQ(orderToJson(back), orderToJson(z));
    EXPECT_EQ(back.Details, z.Details);
    EXPECT_EQ(back.DopLists, z.DopLists);
    EXPECT_EQ(back.Revision, -1) << "a file without a save counter compares nothing";

    // Only the exported form carries the stored order's save counter.
    z.Revision = 7;
    // With the default argument neither the object nor the text holds the revision. Only
    // RevisionKey::Written puts it in, and reading that text sets Revision to 7 while every other
    // key still matches.
    EXPECT_FALSE(orderToJson(z).contains(kRevisionKey));
    EXPECT_FALSE(orderToJsonText(z).contains("Revision"));
    back = freshOrder();
    ASSERT_TRUE(orderFromJson(orderToJsonText(z, RevisionKey::Written), back, &error))
        << error.toStdString();
    EXPECT_EQ(back.Revision, 7);
    EXPECT_EQ(orderToJson(back), orderToJson(z));
}

TEST(OrderJson, MissingKeysKeepTheNewOrderValuesAndTheCalculationKeysAreAccepted)
{
    TZakaz z = freshOrder();
    QString error;
    // Besides order keys, the text carries "method" and "offcut_base", which the reader takes
    // without error. It also has ListHeight -1 next to Strip true, which is read as it stands,
    // although the same -1 on its own is refused in the bad-input cases.
    ASSERT_TRUE(orderFromJson(R"({"Name": "Шкаф", "Strip": true, "ListHeight": -1,
        "Details": [{"Height": 700, "Width": 400, "Number": 2}],
        "method": {"large_first": true}, "offcut_base": []})",
                              z, &error))
        << error.toStdString();
    EXPECT_EQ(z.Name, QStringLiteral("Шкаф"));
    // Number, ListWidth, MaxRez and ComplNum are absent from the text, so they keep what
    // freshOrder put there: the proposed number "5" and the values 1730, 3000 and 1.
    EXPECT_EQ(z.Number, QStringLiteral("5"));
    EXPECT_EQ(z.ListWidth, 1730);
    EXPECT_EQ(z.MaxRez, 3000);
    EXPECT_EQ(z.ComplNum, 1);
    EXPECT_TRUE(z.Strip);
    EXPECT_EQ(z.ListHeight, -1);
    ASSERT_EQ(z.Details.size(), 1u);
    EXPECT_EQ(z.Details[0].Number, 2);
    // The detail gave no Texture, so its Texture reads as 0.
    EXPECT_EQ(z.Details[0].Texture, 0);

    // The limits themselves and text outside the basic plane are accepted.
    ASSERT_TRUE(
        orderFromJson(R"({"Name": "Шкаф \ud83d\ude00 №2", "ListHeight": 32000, "OthodS": 1024,
        "ComplNum": 32767, "Details": [{"Name": "Бок\u00a0левый", "Height": 32000, "Width": 1, "Number": 32767}]})",
                      z, &error))
        << error.toStdString();
    EXPECT_EQ(z.Name, QStringLiteral("Шкаф \U0001F600 №2"));
    EXPECT_EQ(z.Details[0].Number, 32767);
}

TEST(OrderJson, BadInputIsRefusedNamingTheKeyAndTheOrderStaysAsItWas)
{
    // Each case pairs an input with a piece of the expected message; detail and sheet indices in
    // the messages count from 1. The later cases carry "Details": [], so the required Details key
    // is present and only the key under test is wrong, since "{}" shows that a missing Details is
    // itself refused.
    const QList<std::pair<QByteArray, const char *>> cases = {
        {R"({"Name": "Кухня")", "Ошибка в JSON"},
        {R"([1, 2])", "Ошибка в JSON"},
        {R"({"ListWidth": 0})", "\"ListWidth\""},
        {R"({"ListHeight": 32001})", "\"ListHeight\""},
        {R"({"ListHeight": -1})", "\"ListHeight\""},
        {R"({"ListWidth": "2070"})", "\"ListWidth\""},
        {R"({"ListWidth": 20.5})", "\"ListWidth\""},
        {R"({"ComplNum": 0})", "\"ComplNum\""},
        {R"({"OthodS": -0.5})", "\"OthodS\""},
        {R"({"Strip": 1})", "\"Strip\""},
        {R"({"Date": "03.02.2025"})", "\"Date\""},
        {R"({"Name": "a/b"})", "\"Name\""},
        {R"({"Number": "12345678901"})", "\"Number\""},
        {R"({"Details": {}})", "\"Details\""},
        {R"({"Details": [{"Height": 700, "Width": 400, "Number": -3}]})", "\"Details[1].Number\""},
        {R"({"Details": [{"Height": 700, "Width": 400, "Number": 1}, {"Height": 0, "Width": 400, "Number": 1}]})",
         "\"Details[2].Height\""},
        {R"({"Details": [{"Width": 400, "Number": 1}]})", "\"Details[1].Height\": обязательный"},
        {R"({"DopLists": [{"ListHeight": 1000, "ListWidth": 40000, "ListNumber": 1}]})",
         "\"DopLists[1].ListWidth\""},
        // Empty and garbage input, and a blank object.
        {"", "Нет данных"},
        {" \n ", "Нет данных"},
        {QByteArray(4, '\0'), "строка 1, столбец 1): нулевой байт"},
        {"{}", "\"Details\": обязательный ключ не указан."},
        {"{\n  \"Name\": \"\xff\xfe\"}", "строка 2, столбец"},
        {R"({"Details": [], "DopLists": [{"ListHeight": 1000, "ListWidth": 500}]})",
         "\"DopLists[1].ListNumber\""},
        // Misspelt keys at every level.
        {R"({"Detials": []})", "\"Detials\": неизвестный ключ."},
        {R"({"Details": [{"Height": 700, "Width": 400, "Number": 1, "Hieght": 700}]})",
         "\"Details[1].Hieght\""},
        {R"({"Details": [], "DopLists": [{"ListHeight": 1, "ListWidth": 1, "ListNumber": 1, "Count": 2}]})",
         "\"DopLists[1].Count\""},
        {R"({"Details": [], "x\u001b[2Jy": 1})", "\"x\\u001b[2Jy\": неизвестный ключ."},
        // Numbers out of their columns' ranges.
        {R"({"Details": [], "OthodS": 1e308})",
         "\"OthodS\": значение 1e+308 вне допустимых пределов (от 0 до 1024)."},
        {R"({"Details": [], "ComplNum": 40000})", "\"ComplNum\""},
        {R"({"Details": [], "MaxRez": -1})", "\"MaxRez\""},
        {R"({"Details": [], "Revision": -1})", "\"Revision\""},
        {R"({"Details": [], "Revision": "3"})", "\"Revision\": ожидается целое"},
        {R"({"Details": [{"Height": 1e308, "Width": 400, "Number": 1}]})", "\"Details[1].Height\""},
        {R"({"Details": [{"Height": 700, "Width": 400.5, "Number": 1}]})",
         "\"Details[1].Width\": ожидается целое"},
        {R"({"Details": [{"Height": 700, "Width": 400, "Number": 32768}]})",
         "\"Details[1].Number\""},
        {R"({"Details": [{"Height": 700, "Width": 400, "Number": 1, "Dopusk": -2}]})",
         "\"Details[1].Dopusk\""},
        {R"({"Details": [], "DopLists": [{"ListHeight": 1, "ListWidth": 1, "ListNumber": 1e10}]})",
         "\"DopLists[1].ListNumber\""},
        // Control characters and broken Unicode in texts.
        {R"({"Details": [], "Name": "Ванная\u001b[2J"})",
         "\"Name\": текст содержит управляющий символ U+001b"},
        {R"({"Details": [], "Number": "1\t2"})",
         "\"Number\": текст содержит управляющий символ U+0009"},
        {"{\"Details\": [], \"Oper\": \"a\x01"
         "b\"}",
         "\"Oper\": текст содержит управляющий символ U+0001"},
        {R"({"Details": [], "Border": "a\u2028b"})", "\"Border\""},
        {R"({"Details": [], "Name": "\ud800Ванная"})",
         "\"Name\": текст не является допустимым Юникодом"},
        {R"({"Details": [], "Name": "Ванная\udc00"})",
         "\"Name\": текст не является допустимым Юникодом"},
        {R"({"Details": [], "Name": "\ud800\u0041"})",
         "\"Name\": текст не является допустимым Юникодом"},
        {R"({"Details": [{"Name": "a\u0000b", "Height": 700, "Width": 400, "Number": 1}]})",
         "\"Details[1].Name\""},
        {R"({"Details": [], "DopLists": [{"ListHeight": 1, "ListWidth": 1, "ListNumber": 1, "ListName": "\ufffe"}]})",
         "\"DopLists[1].ListName\""},
    };
    // Each input is read into a new fresh order whose exported object is kept first. The last
    // check can then prove that a refused read changed nothing, not even a valid first detail that
    // preceded the bad second one.
    for (const auto &[json, key] : cases) {
        TZakaz z = freshOrder();
        const QJsonObject before = orderToJson(z);
        QString error;
        EXPECT_FALSE(orderFromJson(json, z, &error)) << json.constData();
        EXPECT_TRUE(error.contains(QString::fromUtf8(key)))
            << json.constData() << " -> " << error.toStdString();
        EXPECT_FALSE(error.contains(QChar(0x1B))) << json.constData();
        EXPECT_EQ(orderToJson(z), before) << json.constData();
    }
}

// A new order takes every header field from its own source: the settings' default sheet, a fixed
// value, today, the proposed number; the second trim keeps what it was.
TEST(OrderJson, NewOrderResetsEveryHeaderField)
{
    // Most header keys are first given values unlike the reset ones (DopuskEdge 7 and OthodTexture
    // 1 already match), so the comparison below shows which fields the reset overwrites.
    TZakaz z = freshOrder();
    ASSERT_TRUE(orderFromJson(R"({"Name": "Кухня", "Number": "A-17", "Date": "2025-02-03",
        "Matherial": "ЛДСП", "MTemplate": "Ш", "Border": "ПВХ", "Border2": "АБС", "Oper": "3",
        "ListArticul": "A1", "ListHeight": 2800, "ListWidth": 2070, "ListDopusk": 2,
        "DopuskList": 10, "DopuskZagot": 1, "DopuskEdge": 7, "MaxRez": 2800, "ListTexture": 0,
        "OthodTexture": 1, "OthodW": 100, "OthodH": 300, "OthodS": 0.15, "AddB1": 1, "AddB2": 2,
        "DopuskLine": 3, "DopuskLine2": 4, "ComplNum": 3, "Strip": true, "Details": []})",
                              z, nullptr));
    // The bookkeeping fields are put into a saved, edited state to check that the reset also turns
    // them back: ZakazNo to -1, IsNew on and Modified off.
    z.ZakazNo = 12;
    z.IsNew = false;
    z.Modified = true;
    SettingsStore settings;
    // The settings hold a padded operator name and a comma decimal. The expected object has
    // "Иванов" trimmed, OthodS 0.25 and OthodW 60 from the setting instead of the 100 read above.
    settings.setText(setting::EditOperator, QStringLiteral(" Иванов "));
    settings.setText(setting::ListEdit_OthodS, QStringLiteral("0,25"));
    settings.setText(setting::ListEdit_OthodW, QStringLiteral("60"));
    settings.setText(setting::ListEdit_Border1, QStringLiteral("2"));
    settings.setChecked(setting::ListCB_OstSizeTexture, true);
    z.applyNewOrderDefaults(settings, QStringLiteral("18"));

    QJsonObject expected = QJsonDocument::fromJson(R"({"Name": "", "Number": "18",
        "Matherial": "", "MTemplate": "", "Border": "", "Border2": "", "Oper": "Иванов",
        "ListArticul": "", "ListHeight": 2480, "ListWidth": 1730, "ListDopusk": 0,
        "DopuskList": 0, "DopuskZagot": 0, "DopuskEdge": 7, "MaxRez": 3000, "ListTexture": 1,
        "OthodTexture": 1, "OthodW": 60, "OthodH": 0, "OthodS": 0.25, "AddB1": 0, "AddB2": 0,
        "DopuskLine": 2, "DopuskLine2": 0, "ComplNum": 1, "Strip": false, "Details": [],
        "DopLists": []})")
                               .object();
    // Date is added separately since it is today's date, in the same yyyy-MM-dd form the JSON
    // uses.
    expected.insert(QStringLiteral("Date"),
                    QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    EXPECT_EQ(orderToJson(z), expected);
    EXPECT_EQ(z.ZakazNo, -1);
    EXPECT_EQ(z.ProposedNumber, QStringLiteral("18"));
    EXPECT_TRUE(z.IsNew);
    EXPECT_FALSE(z.Modified);
}

// Each header key takes the values at its limits and refuses the next one out, naming the limits.
TEST(OrderJson, HeaderKeysTakeTheirLimits)
{
    // Inclusive limits of one numeric header key, held as doubles so that OthodS can take a
    // fractional step.
    struct Range
    {
        const char *key;
        double min;
        double max;
    };
    const Range numbers[] = {
        {"ListHeight", 1, 32000},  {"ListWidth", 1, 32000},   {"ListDopusk", 0, 32767},
        {"DopuskList", 0, 32767},  {"DopuskZagot", 0, 32767}, {"DopuskEdge", -32768, 32767},
        {"MaxRez", 0, 32767},      {"ListTexture", 0, 1},     {"OthodTexture", 0, 1},
        {"OthodW", 0, 32767},      {"OthodH", 0, 32767},      {"OthodS", 0, 1024},
        {"AddB1", 0, 32767},       {"AddB2", 0, 32767},       {"DopuskLine", 0, 32767},
        {"DopuskLine2", 0, 32767}, {"ComplNum", 1, 32767},
    };
    // Builds an object holding an empty Details, which is required, plus the one key under test,
    // serialises it, reads the text into a fresh order and returns whether the read succeeded.
    auto read = [](const QString &key, const QJsonValue &value, QString *error) {
        TZakaz z = freshOrder();
        QJsonObject o{{QStringLiteral("Details"), QJsonArray()}};
        o.insert(key, value);
        return orderFromJson(QJsonDocument(o).toJson(), z, error);
    };
    for (const Range &r : numbers) {
        const QString key = QLatin1String(r.key);
        // Integer keys step by 1, so the value just outside is still whole and is refused for its
        // range, not for being fractional; OthodS takes reals and steps by 0.5.
        const double step = key == QLatin1String("OthodS") ? 0.5 : 1;
        QString error;
        EXPECT_TRUE(read(key, r.min, &error) && read(key, r.max, &error)) << error.toStdString();
        // For ListHeight this expects "значение 0 вне допустимых пределов (от 1 до 32000)."; for
        // OthodS, 0 less 0.5 gives -0.5.
        const QString refused = QStringLiteral("Ключ \"%1\": значение %2 вне допустимых пределов "
                                               "(от %3 до %4).")
                                    .arg(key, QString::number(r.min - step), QString::number(r.min),
                                         QString::number(r.max));
        EXPECT_FALSE(read(key, r.min - step, &error));
        EXPECT_EQ(error, refused);
        EXPECT_FALSE(read(key, r.max + step, &error));
        // Above the maximum only the echoed value is checked, not the whole sentence.
        EXPECT_TRUE(error.contains(QString::number(r.max + step))) << error.toStdString();
    }
    // Longest accepted text for each header key. The filler ж takes two bytes in UTF-8, so 40 of
    // them are 80 bytes; passing at the full length shows the limit counts characters.
    const std::pair<const char *, int> texts[] = {
        {"Name", 40},   {"Number", 10},  {"Matherial", 50},   {"MTemplate", 50},
        {"Border", 30}, {"Border2", 30}, {"ListArticul", 15}, {"Oper", 15},
    };
    for (const auto &[name, length] : texts) {
        const QString key = QLatin1String(name);
        QString error;
        EXPECT_TRUE(read(key, QString(length, u'ж'), &error)) << error.toStdString();
        EXPECT_FALSE(read(key, QString(length + 1, u'ж'), &error));
        EXPECT_EQ(error,
                  QStringLiteral("Ключ \"%1\": текст длиннее %2 символов.").arg(key).arg(length));
    }
}

namespace {

// A plain detail from the test support with the given height, width and count, renamed from UTF-8
// text.
TDetailInfo named(const char *name, int height, int width, int count = 1)
{
    TDetailInfo d = test::plainDetail(height, width, count);
    d.Name = QString::fromUtf8(name);
    return d;
}

QStringList namesOf(const std::vector<TDetailInfo> &details)
{
    QStringList names;
    for (const TDetailInfo &d : details)
        names.append(d.Name);
    return names;
}

} // namespace

TEST(DetailRules, SortKeepsTheExchangeOrderOfEqualKeysAndComparesNamesByCode)
{
    // A stable sort would give "б г а в"; the exchange of pairs leaves "а" after "в".
    std::vector<TDetailInfo> details = {named("а", 2, 9), named("б", 1, 8), named("в", 2, 7),
                                        named("г", 1, 6)};
    // Heights are 2, 1, 2, 1 for а, б, в, г. The two 1s come first, but в now precedes а even
    // though а stood first.
    sortDetails(details, DetailSortKey::Height);
    EXPECT_EQ(namesOf(details), QString::fromUtf8("б г в а").split(u' '));
    // In the order б г в а the widths are 8, 6, 7, 9, all different, so this sort gives plain
    // ascending widths 6, 7, 8, 9.
    sortDetails(details, DetailSortKey::Width);
    EXPECT_EQ(namesOf(details), QString::fromUtf8("г в б а").split(u' '));

    // Not by the alphabet: capitals come before small letters.
    details = {named("б", 1, 1), named("Я", 1, 1), named("а", 1, 1)};
    // "Я" is U+042F and "а" is U+0430, so comparing by code puts the capital first.
    sortDetails(details, DetailSortKey::Name);
    EXPECT_EQ(namesOf(details), QString::fromUtf8("Я а б").split(u' '));
    // Only "а" gets articul B and the others A, so an articul sort must move it to the end.
    for (TDetailInfo &d : details)
        d.Articul = d.Name == QString::fromUtf8("а") ? QStringLiteral("B") : QStringLiteral("A");
    sortDetails(details, DetailSortKey::Articul);
    EXPECT_EQ(namesOf(details).last(), QString::fromUtf8("а"));
}

TEST(DetailRules, SettlingAsksAboutDetailsOfOneShapeAfterTheBandsAndMergesTheYeses)
{
    // " Бок " and "Бок" differ only by spaces, and the asked list records the pair as "Бок+Бок",
    // so the names reach the callback trimmed.
    std::vector<TDetailInfo> details = {named(" Бок ", 700, 500, 2), named("Бок", 700, 500, 32767),
                                        named("Полка", 700, 500, 3), named("Дно", 700, 400, 1),
                                        named("Дно 2", 700, 400, 4)};
    // Another band: not the same shape. The band on the right only is one on the left.
    details[2].BTop = true;
    details[3].BRight = true;
    details[4].BLeft = true;
    QStringList asked;
    // The callback records each pair it is offered and answers yes unless the second detail is
    // "Дно 2".
    settleDetails(details, [&](const TDetailInfo &a, const TDetailInfo &b) {
        asked.append(a.Name + QLatin1Char('+') + b.Name);
        return b.Name != QString::fromUtf8("Дно 2");
    });
    EXPECT_EQ(asked, QString::fromUtf8("Бок+Бок|Дно+Дно 2").split(u'|'));
    // The counts add up to the SmallInt limit; a "no" keeps both counts.
    EXPECT_EQ(details[0].Number, 32767);
    EXPECT_EQ(details[1].Number, 0);
    EXPECT_EQ(details[2].Number, 3);
    // Дно was offered and refused, yet its band now sits on the left like Дно 2's, while its count
    // stays 1.
    EXPECT_TRUE(details[3].BLeft && !details[3].BRight);
    EXPECT_EQ(details[3].Number, 1);
    EXPECT_EQ(details[4].Number, 4);
}

TEST(DetailPaste, RowsOfASpreadsheetAreReadAndTheOthersNamedByTheirLines)
{
    // Row by row: the header has no numbers, and the blank line is passed over without a report.
    // Полка has spaces around 600, an articul and "+". Дно lacks a count, Цоколь says "нет" and
    // Фасад has count 0. Крышка is 33000 long, beyond the 32000 the JSON reader takes, and Стенка
    // has "вдоль". Only three rows are read.
    const QString text = QStringLiteral("Наименование\tДлина\tШирина\tКол-во\n"
                                        "Бок\t720\t560\t2\r\n"
                                        "\n"
                                        "Полка\t 600 \t540\t3\tП-01\t+\n"
                                        "Дно\t600\t540\n"
                                        "Цоколь\t2400\t104\t1\t\tнет\n"
                                        "Фасад\t716\t396\t0\n"
                                        "Крышка\t33000\t600\t1\n"
                                        "Стенка\t700\t500\t1\t\tвдоль\n");
    // Under this call Бок, which has no grain column, comes out with grain 1 like Полка's "+",
    // while "нет" gives 0.
    const auto pasted = readPastedDetails(text, true);
    ASSERT_EQ(pasted.details.size(), 3u);
    const struct
    {
        const char *name;
        int height, width, count;
        const char *articul;
        int grain;
    } expected[] = {{"Бок", 720, 560, 2, "", 1},
                    {"Полка", 600, 540, 3, "П-01", 1},
                    {"Цоколь", 2400, 104, 1, "", 0}};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const TDetailInfo &d = pasted.details[i];
        EXPECT_EQ(d.Name, QString::fromUtf8(expected[i].name));
        EXPECT_EQ(d.Height, expected[i].height);
        EXPECT_EQ(d.Width, expected[i].width);
        EXPECT_EQ(d.Number, expected[i].count);
        EXPECT_EQ(d.Articul, QString::fromUtf8(expected[i].articul));
        EXPECT_EQ(d.Texture, expected[i].grain) << i;
    }
    QStringList lines;
    for (const QString &unread : pasted.unread)
        lines.append(unread.section(u':', 0, 0));
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Строка 1"), QStringLiteral("Строка 5"),
                                  QStringLiteral("Строка 7"), QStringLiteral("Строка 8"),
                                  QStringLiteral("Строка 9")}))
        << pasted.unread.join(u'|').toStdString();
}

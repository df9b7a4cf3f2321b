// The batch file (".in") that another program prepares: a whole order as an INI file with
// Russian section and key names.

#include "formats.h"
#include "inireader.h"

#include "settings/settingsstore.h"

#include <QFileInfo>

#include <cmath>

namespace vedolan::importing {

namespace {

// Never returns: throws a FormatError whose message names the rejected value, its key in the
// "Параметры" section and the kind of value expected (`what`).
[[noreturn]] void badParameter(const QString &key, const QString &value, const char16_t *what)
{
    throw FormatError{QStringLiteral("Ошибка преобразования: значение \"%1\" ключа \"%2\" "
                                     "раздела \"Параметры\" не является %3.")
                          .arg(value, key, QString::fromUtf16(what)),
                      formatErrorCaption(), false};
}

// The numbers of a record value, each ended by "|"; `at` moves past them.
qint32 nextNumber(const QString &value, qsizetype &at, qsizetype record)
{
    // Each call reads up to the next "|". For "600|400|2|+ Door", successive calls give 600 (at
    // 4), 400 (at 8) and 2 (at 10). A missing bar or a non-number is reported against the record's
    // number.
    const qsizetype bar = value.indexOf(u'|', at);
    if (bar < 0)
        throw FormatError{formatErrorAtLine(record), formatErrorCaption()};
    const qint32 n = wholeAt(value.mid(at, bar - at), record);
    at = bar + 1;
    return n;
}

class BatchFileImporter : public Importer
{
public:
    ImportOutcome run(const QString &path, TZakaz &order, ImportEnv &env) const override
    {
        // When the environment declines a new order, nothing is read and the run ends as
        // cancelled.
        if (!env.newOrder(order))
            return ImportOutcome::cancelled();
        order.SourceFile = QFileInfo(path).absoluteFilePath();
        IniReader ini;
        ini.parse(readInputFile(path));

        const QString params = QStringLiteral("Параметры");
        // A key that is absent yields its fallback, so only a present but malformed value can
        // fail.
        auto text = [&](const char16_t *key, const char16_t *fallback = u"") {
            return ini.value(params, QString::fromUtf16(key), QString::fromUtf16(fallback));
        };
        // A missing number falls back to "0". A value that wholeNumber rejects throws through
        // badParameter with the key's name.
        auto whole = [&](const char16_t *key, const char16_t *fallback = u"0") {
            const QString value = text(key, fallback);
            const auto n = wholeNumber(value);
            if (!n)
                badParameter(QString::fromUtf16(key), value, u"целым числом");
            return *n;
        };
        // The date falls back to a fixed default when absent; a present value that shortDate
        // cannot read throws.
        const QString date = text(u"ЗаказДата", u"1.1.1990");
        const auto parsed = shortDate(date);
        if (!parsed)
            badParameter(QStringLiteral("ЗаказДата"), date, u"датой");
        order.Date = *parsed;
        order.Name = text(u"ЗаказчикКод");
        order.Number = text(u"ЗаказНомер");
        order.ListArticul = text(u"МатериалКод");
        order.Matherial = text(u"МатериалНаименование");
        order.ListHeight = whole(u"ЛистДлина");
        order.ListWidth = whole(u"ЛистШирина");
        order.ListTexture = whole(u"ЛистРисунок");
        order.DopuskList = whole(u"НеобрабатываемыйОбрез");
        // One key sets both allowances, so the edge allowance always equals the sheet allowance.
        order.DopuskEdge = order.DopuskList;
        order.ListDopusk = whole(u"ШиринаРеза");
        order.OthodH = whole(u"ДеловойОтходДлина");
        order.OthodW = whole(u"ДеловойОтходШирина");
        const QString area = text(u"ДеловойОтходПлощадь", u"0");
        bool areaOk = false;
        // Blanks are trimmed first; a value that parses but is not finite is rejected like one
        // that does not parse.
        order.OthodS = SettingsStore::parseDecimal(trimBlanks(area), &areaOk);
        if (!areaOk || !std::isfinite(order.OthodS))
            badParameter(QStringLiteral("ДеловойОтходПлощадь"), area, u"числом");
        order.ComplNum = whole(u"КоличествоКомплектов", u"1");
        // These two are fixed for every batch file and are not read from it.
        order.OthodTexture = 1;
        order.Strip = false;

        // Records under keys numbered from 1 without a gap, up to the first missing or empty one;
        // a record's errors name its number.
        auto records = [&ini](const QString &section, const QString &key, auto build) {
            for (qint64 n = 1;; ++n) {
                const QString value = ini.value(section, key + QString::number(n), {});
                if (value.isEmpty())
                    break;
                build(value, n);
            }
        };
        records(QStringLiteral("Детали"), QStringLiteral("деталь"),
                [&order](const QString &value, qint64 n) {
                    qsizetype at = 0;
                    TDetailInfo d = newDetail();
                    d.Height = nextNumber(value, at, n);
                    d.Width = nextNumber(value, at, n);
                    // The count goes back to text so that countAt handles it with the record's
                    // number for its errors.
                    d.Number = countAt(QString::number(nextNumber(value, at, n)), n);
                    // The mark right after the third bar sets the texture. In "600|400|2|+ Door",
                    // position 10 holds "+", so Texture is 1.
                    d.Texture = value.mid(at, 1) == QLatin1String("+") ? 1 : 0;
                    // The name starts two characters past the third bar, skipping the mark and one
                    // separator; above it is "Door".
                    d.Name = value.mid(at + 2);
                    order.Details.push_back(d);
                });
        records(QStringLiteral("Материал"), QStringLiteral("лист"),
                [&order](const QString &value, qint64 n) {
                    qsizetype at = 0;
                    TDopListInfo s;
                    s.ListHeight = nextNumber(value, at, n);
                    s.ListWidth = nextNumber(value, at, n);
                    s.ListNumber = countAt(QString::number(nextNumber(value, at, n)), n);
                    // Sheet records carry no mark: everything after the third bar is the name.
                    s.ListName = value.mid(at);
                    order.DopLists.push_back(s);
                });
        return ImportOutcome::ok(true);
    }
};

} // namespace

std::unique_ptr<Importer> batchFileImporter()
{
    // The importer holds no members, so every call gets an independent instance.
    return std::make_unique<BatchFileImporter>();
}

} // namespace vedolan::importing

// The detail list of the Komandor design system: one comma-separated line per detail.

#include "formats.h"

#include "settings/settingsstore.h"

#include <QHash>

namespace vedolan::importing {

namespace {

// The split keeps 12 fields and joins everything from the 13th comma-separated field on, so commas
// inside the last field stay in it.
constexpr qsizetype kFields = 13;   // the last field runs to the end of the line
constexpr int kMaxEdgesPerPair = 2; // band 1 and band 2 on the two sides of a length or width

// Field n (1-based) of a detail line, trimmed.
QString field(const QStringList &fields, qsizetype n)
{
    return column(fields, n - 1);
}

// An edge count: empty is none.
int edgeCount(const QString &text, qsizetype lineNo)
{
    // Text that is no whole number makes wholeAt refuse it as a format error of this line.
    return text.isEmpty() ? 0 : wholeAt(text, lineNo);
}

// What makes two lines one detail: the name, the sizes and the eight band flags.
QString mergeKey(const TDetailInfo &d)
{
    // The \x1f separator keeps the name's text from running into the sizes. For example, "Door"
    // 700x400 with only BTop and BLeft gives "Door\x1f700x400" + "11000000". The count is not part
    // of the key.
    QString key = d.Name + u'\x1f' + QString::number(d.Height) + u'x' + QString::number(d.Width);
    for (bool band :
         {d.BTop, d.BLeft, d.BRight, d.BBottom, d.BTop2, d.BLeft2, d.BRight2, d.BBottom2})
        key += band ? u'1' : u'0';
    return key;
}

class KomandorImporter : public Importer
{
public:
    ImportOutcome run(const QString &, TZakaz &order, ImportEnv &env) const override
    {
        // The path argument is ignored; the file named in the settings is read, and an outcome
        // from startConfigured ends the import.
        const QString path = env.settings.text(setting::Import_KomandorFile);
        if (const auto stop =
                startConfigured(path,
                                QStringLiteral("Не сделаны установки для импорта из системы "
                                               "\"Comandor\".\rУстановите нужные параметры из меню "
                                               "\"Настройка/Приложения\""),
                                order, env))
            return *stop;
        const CodePage page = env.settings.checked(setting::Import_KomandorSaveDOS)
                                  ? CodePage::Cp866
                                  : CodePage::Cp1251;
        const QStringList lines = decodeLines(readInputFile(path), page);
        QHash<QString, std::size_t> merged; // the detail each merge key went to
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const qsizetype lineNo = i + 1;
            QString line = trimBlanks(lines[i]);
            // Blank lines and a line that is just a quoted blank are skipped.
            if (line.isEmpty() || line == QLatin1String("\" \""))
                continue;
            if (line.endsWith(u'"'))
                line.chop(1);
            if (applyHeaderKeys(line, lineNo, order, true))
                continue;
            // A "Система" line with an empty value is no detail.
            if (const auto system = headerValue(line, QStringLiteral("Система"));
                system && system->isEmpty())
                continue;
            const QStringList fields =
                line.split(u',').mid(0, kFields - 1) + QStringList{line.section(u',', kFields - 1)};
            // Only lines whose second field contains "ДСП" become details.
            if (!field(fields, 2).contains(QStringLiteral("ДСП")))
                continue;
            TDetailInfo d = newDetail();
            d.Name = field(fields, 1);
            d.Height = wholeAt(field(fields, 4), lineNo);
            d.Width = wholeAt(field(fields, 5), lineNo);
            d.Number = countAt(field(fields, 7), lineNo);
            d.Texture = 1;
            // The fields give edge counts: 9 is length band 1, 10 is width band 1, 12 is length
            // band 2, 13 is width band 2. A count of 1 sets the first side and 2 sets both sides.
            const qint64 length1 = edgeCount(field(fields, 9), lineNo);
            const qint64 width1 = edgeCount(field(fields, 10), lineNo);
            const qint64 length2 = edgeCount(field(fields, 12), lineNo);
            const qint64 width2 = edgeCount(field(fields, 13), lineNo);
            d.BLeft = length1 >= 1;
            d.BRight = length1 >= 2;
            d.BTop = width1 >= 1;
            d.BBottom = width1 >= 2;
            d.BLeft2 = length2 >= 1;
            d.BRight2 = length2 >= 2;
            d.BTop2 = width2 >= 1;
            d.BBottom2 = width2 >= 2;
            // For example, length1 = 2 and length2 = 1 sum to 3 and are refused. Before the throw,
            // the order's name and article list are cleared and its number becomes "1"; the error
            // frees the details by its default.
            if (length1 + length2 > kMaxEdgesPerPair || width1 + width2 > kMaxEdgesPerPair) {
                order.Name.clear();
                order.ListArticul.clear();
                order.Number = QStringLiteral("1");
                throw FormatError{QStringLiteral("Ошибка во входном файле в строке %1.\r"
                                                 "Количество кромок по длине или ширине "
                                                 "превышает 2.")
                                      .arg(lineNo),
                                  formatErrorCaption()};
            }
            // A line matching an earlier detail's key adds its count to that detail instead of
            // adding a new one; counts 2 and 3 give one detail of 5.
            const QString key = mergeKey(d);
            const auto same = merged.constFind(key);
            if (same == merged.constEnd()) {
                merged.insert(key, order.Details.size());
                order.Details.push_back(d);
                continue;
            }
            // The sum must still fit the count.
            TDetailInfo &first = order.Details[*same];
            // The sum goes through countAt as text, so a total too large for the count is refused
            // as a format error at the later line.
            first.Number = countAt(QString::number(qint32(first.Number) + d.Number), lineNo);
        }
        // Names are cut only after merging, so two names that differ past the limit remain
        // separate details.
        for (TDetailInfo &d : order.Details)
            d.Name = d.Name.left(limits::kNameLength);
        return ImportOutcome::ok(true);
    }
};

} // namespace

std::unique_ptr<Importer> komandorImporter()
{
    return std::make_unique<KomandorImporter>();
}

} // namespace vedolan::importing

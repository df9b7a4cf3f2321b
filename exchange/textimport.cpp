// The two plain-text imports: the TAB-separated detail list and the formatted text.

#include "formats.h"

#include "settings/settingsstore.h"

#include <QFileInfo>

namespace vedolan::importing {

namespace {

// The header keys of a text file and of a Komandor file.
struct HeaderKey
{
    const char16_t *key;
    QString TZakaz::*field; // nullptr: the date
};

// Applies every header key the line holds; false when it holds none.
bool applyHeader(const QString &line, qsizetype lineNo, TZakaz &order,
                 std::initializer_list<HeaderKey> keys)
{
    // Every key is tried on the same line, so one line can set several fields; a later key
    // overwrites an earlier one.
    bool header = false;
    for (const HeaderKey &k : keys) {
        const auto value = headerValue(line, QString::fromUtf16(k.key));
        if (!value)
            continue;
        header = true;
        if (k.field)
            order.*(k.field) = *value;
        else
            order.Date = dateAt(*value, lineNo);
    }
    return header;
}

// The sides an edge code of the text file marks: the first character the first side, the
// second the other one; "1" or "/" band 1, "2" or "\" band 2.
void applyEdgeCode(const QString &code, bool &first, bool &first2, bool &second, bool &second2)
{
    // Characters other than "1", "2", "/" and "\" mark nothing. Flags are only ever set, never
    // cleared: "1\" marks band 1 on the first side and band 2 on the other.
    auto mark = [](QChar c, bool &band1, bool &band2) {
        if (c == u'1' || c == u'/')
            band1 = true;
        else if (c == u'2' || c == u'\\')
            band2 = true;
    };
    if (code.size() > 0)
        mark(code[0], first, first2);
    if (code.size() > 1)
        mark(code[1], second, second2);
}

class TextFileImporter : public Importer
{
public:
    ImportOutcome run(const QString &path, TZakaz &order, ImportEnv &env) const override
    {
        // A false from env.newOrder cancels before the file is read.
        if (!env.newOrder(order))
            return ImportOutcome::cancelled();
        const QStringList lines = decodeLines(readInputFile(path), CodePage::Cp1251);
        // With the articul column on, every column after the name moves right by one: material is
        // read at 8 instead of 7, and border2 at 11 instead of 10.
        const int art = env.settings.checked(setting::Import_TxtCBUseArt) ? 1 : 0;
        const bool copyArt = env.settings.checked(setting::Import_TxtCBCopyArt);
        const int height = 1 + art, edgeL = 2 + art, width = 3 + art, edgeW = 4 + art,
                  texture = 5 + art, count = 6 + art, material = 7 + art, listArt = 8 + art,
                  border = 9 + art, border2 = 10 + art;

        ChoiceList list;
        std::vector<bool> isHeader(std::size_t(lines.size()), false);
        // The first pass marks header lines and gathers the material of every detail line into the
        // choice list; blank lines are neither. A blank material is listed as blankEntry().
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (trimBlanks(lines[i]).isEmpty())
                continue;
            isHeader[std::size_t(i)] = applyHeaderKeys(lines[i], i + 1, order, false);
            if (isHeader[std::size_t(i)])
                continue;
            const QString m = column(importColumns(lines[i]), material);
            list.add(m.isEmpty() ? blankEntry() : m);
        }
        QString chosen;
        // Exactly one entry is taken without a dialog. Any other count goes to the dialog, and no
        // pick cancels the import.
        if (list.size() == 1) {
            chosen = list.entries().first();
        } else {
            const auto picked = choose(env, materialPrompt(), list, ChoiceButton::Ok);
            if (!picked)
                return ImportOutcome::cancelled();
            chosen = *picked;
        }
        // The pick is trimmed and upper-cased, and each line's material is upper-cased at the
        // comparison below, so letter case does not split one material into two.
        const QString chosenKey = trimBlanks(chosen).toUpper();

        QString sheetArticul, band1, band2;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (trimBlanks(lines[i]).isEmpty() || isHeader[std::size_t(i)])
                continue;
            const QStringList c = importColumns(lines[i]);
            const qsizetype lineNo = i + 1;
            TDetailInfo d = newDetail();
            d.Name = column(c, 0);
            if (art)
                d.Articul = column(c, 1);
            // This runs after the articul column is read, so copying the name overrides it.
            if (copyArt)
                d.Articul = d.Name;
            // Text that is no number is a format error on any line; a number out of its field's
            // range refuses a line that is imported.
            for (const qsizetype at : {height, width, count}) {
                if (!isWholeNumber(column(c, at)))
                    throw FormatError{formatErrorAtLine(lineNo), formatErrorCaption()};
            }
            applyEdgeCode(column(c, edgeL), d.BLeft, d.BLeft2, d.BRight, d.BRight2);
            applyEdgeCode(column(c, edgeW), d.BTop, d.BTop2, d.BBottom, d.BBottom2);
            // Any text at all in the texture column sets texture 1.
            d.Texture = column(c, texture).isEmpty() ? 0 : 1;
            // Lines of other materials are left out of the order.
            if (column(c, material).toUpper() != chosenKey)
                continue;
            d.Height = boundedAt(column(c, height), path, lineNo, QStringLiteral("длина детали"), 1,
                                 limits::kMaxSize);
            d.Width = boundedAt(column(c, width), path, lineNo, QStringLiteral("ширина детали"), 1,
                                limits::kMaxSize);
            // The count is bounded by kMaxSmallInt before it is narrowed to 16 bits.
            d.Number = std::int16_t(boundedAt(column(c, count), path, lineNo,
                                              QStringLiteral("количество деталей"), 1,
                                              limits::kMaxSmallInt));
            // The sheet articul and the two band names come from the first imported line where
            // each is non-empty; later lines do not change them.
            for (auto [value, index] : {std::pair{&sheetArticul, listArt},
                                        std::pair{&band1, border}, std::pair{&band2, border2}}) {
                if (value->isEmpty())
                    *value = column(c, index);
            }
            order.Details.push_back(d);
        }
        // Without a name from a header, the file name is used, and "Kitchen.TXT" becomes
        // "Kitchen".
        if (order.Name.isEmpty()) {
            order.Name = QFileInfo(path).fileName();
            if (order.Name.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive))
                order.Name.chop(4);
        }
        order.Matherial = trimBlanks(chosen);
        order.ListArticul = sheetArticul;
        order.Border = band1;
        order.Border2 = band2;
        return ImportOutcome::ok(true);
    }
};

// The message of a formatted-text file with too few lines.
FormatError tooFewLines(const QString &path)
{
    return {QStringLiteral("Ошибка во входном файле \"") + path +
                QStringLiteral("\": недостаточно данных\rЭкспорт данных невозможен."),
            QStringLiteral("Ошибка импорта"), false};
}

class FormattedTextImporter : public Importer
{
public:
    // The path argument is ignored; the file comes from the Import_FormatTextFile setting.
    ImportOutcome run(const QString &, TZakaz &order, ImportEnv &env) const override
    {
        const QString path = env.settings.text(setting::Import_FormatTextFile);
        // A stop outcome covers an empty setting, a missing file or a declined new order, in that
        // order of checks.
        if (const auto stop = startConfigured(
                path,
                QStringLiteral("Не сделаны установки для импорта.\rУстановите нужные "
                               "параметры из меню \"Настройка/Приложения\""),
                order, env))
            return *stop;
        QStringList lines = decodeLines(readInputFile(path), CodePage::Cp1251);
        // Lines are trimmed and trailing blank lines dropped before counting, so trailing blanks
        // do not make up the 16 lines.
        for (QString &line : lines)
            line = trimBlanks(line);
        while (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        constexpr qsizetype kHeaderLines = 16;
        if (lines.size() < kHeaderLines)
            throw tooFewLines(path);

        // number() and grain() take 1-based line numbers: number(4) reads lines[3]. grain sets 1
        // for a line starting with "T" and 0 for "F", and leaves the field as it was otherwise.
        auto number = [&lines](qsizetype lineNo) { return wholeAt(lines[lineNo - 1], lineNo); };
        auto grain = [&lines](qsizetype lineNo, std::int32_t &field) {
            if (lines[lineNo - 1].startsWith(u'T'))
                field = 1;
            else if (lines[lineNo - 1].startsWith(u'F'))
                field = 0;
        };
        order.Number = lines[0].left(limits::kNumberLength);
        order.Date = dateAt(lines[1], 2);
        order.Name = lines[2].left(limits::kNameLength);
        order.ComplNum = number(4);
        order.ListHeight = number(6);
        order.ListWidth = number(7);
        order.Strip = lines[7] == QLatin1String("TRUE");
        grain(9, order.ListTexture);
        order.ListDopusk = number(10);
        order.DopuskLine = number(11);
        order.MaxRez = number(12);
        order.OthodH = number(13);
        order.OthodW = number(14);
        grain(15, order.OthodTexture);
        order.DopuskZagot = number(16);

        // Records of a fixed number of lines up to a line "*"; a record whose first line would be
        // the last line of the file ends the list too.
        const QString star = QStringLiteral("*");
        // at is a 0-based index, so 17 is the 18th line.
        qsizetype at = 17;
        auto readRecords = [&](qsizetype size, auto build) {
            while (at < lines.size() && lines[at] != star && at != lines.size() - 1) {
                // A record must fit whole. With 20 lines and at = 18, a sheet record needs indexes
                // up to 20, so the file is refused.
                if (at + size > lines.size())
                    throw tooFewLines(path);
                build(at);
                at += size;
            }
        };
        readRecords(3, [&](qsizetype i) {
            TDopListInfo s;
            s.ListHeight = wholeAt(lines[i], i + 1);
            // Every field of a record reports the record's first line number (i + 1) in its error.
            s.ListWidth = wholeAt(lines[i + 1], i + 1);
            s.ListNumber = countAt(lines[i + 2], i + 1);
            order.DopLists.push_back(s);
        });
        // This skips one line even when the list ended at the last line or at the end. In the
        // second case at passes the end, and the detail loop reads nothing.
        ++at; // the "*"
        readRecords(7, [&](qsizetype i) {
            TDetailInfo d = newDetail();
            d.Name = lines[i].left(limits::kNameLength);
            d.Height = wholeAt(lines[i + 1], i + 1);
            d.Width = wholeAt(lines[i + 2], i + 1);
            d.Number = countAt(lines[i + 3], i + 1);
            d.Texture = lines[i + 4].startsWith(u'T') ? 1 : 0;
            d.BLeft = lines[i + 5] == QLatin1String("1") || lines[i + 5] == QLatin1String("2");
            d.BRight = lines[i + 5] == QLatin1String("2");
            d.BTop = lines[i + 6] == QLatin1String("1") || lines[i + 6] == QLatin1String("2");
            d.BBottom = lines[i + 6] == QLatin1String("2");
            order.Details.push_back(d);
        });
        return ImportOutcome::ok(false);
    }
};

} // namespace

std::optional<ImportOutcome> startConfigured(const QString &path, const QString &notSet,
                                             TZakaz &order, ImportEnv &env)
{
    // A nullopt result means go on. The order is reset through newOrder only after the setting and
    // the file both check out.
    if (path.isEmpty())
        return ImportOutcome::error(notSet, notConfiguredCaption());
    if (!QFileInfo::exists(path))
        return ImportOutcome::error(missingInputText(path), missingInputCaption());
    if (!env.newOrder(order))
        return ImportOutcome::cancelled();
    return std::nullopt;
}

bool applyHeaderKeys(const QString &line, qsizetype lineNo, TZakaz &order, bool customerName)
{
    // customerName only chooses which key fills the order name; the date and number keys are the
    // same in both sets.
    if (customerName)
        return applyHeader(line, lineNo, order,
                           {{u"ФИО заказчика", &TZakaz::Name},
                            {u"Дата проектирования", nullptr},
                            {u"Номер заказа", &TZakaz::Number}});
    return applyHeader(line, lineNo, order,
                       {{u"Наименование заказа", &TZakaz::Name},
                        {u"Дата проектирования", nullptr},
                        {u"Номер заказа", &TZakaz::Number}});
}

std::unique_ptr<Importer> textFileImporter()
{
    return std::make_unique<TextFileImporter>();
}

std::unique_ptr<Importer> formattedTextImporter()
{
    return std::make_unique<FormattedTextImporter>();
}

} // namespace vedolan::importing

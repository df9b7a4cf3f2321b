// The TAB-separated specifications of furniture design systems: Базис-мебельщик, bCAD and Solid
// Edge.

#include "formats.h"

#include "settings/settingsstore.h"

namespace vedolan::importing {

namespace {

// The texture flag for formats whose rows have no texture column: 1 when the Dtl_Texture setting
// is checked, otherwise 0.
std::uint8_t defaultTexture(const ImportEnv &env)
{
    return env.settings.checked(setting::Dtl_Texture) ? 1 : 0;
}

// Removes the first occurrence of the mark; false when there is none.
bool takeMark(QString &code, const QString &mark)
{
    const qsizetype at = code.indexOf(mark);
    if (at < 0)
        return false;
    // Taking the mark out of the code lets a second call for the same mark find a later copy, so
    // "L1L1" counts as two bands.
    code.remove(at, mark.size());
    return true;
}

// The band sides of an edge code made of the marks L1, W1, L2, W2: a second band along a pair
// goes to the side the first band left free.
void applyBazisEdges(QString code, TDetailInfo &d)
{
    // Example: "L1L1W2" sets BLeft and BRight, then BTop2, because BTop is still false. "W1W2"
    // sets BTop, then BBottom2, because W1 already took the top.
    const QString l1 = QStringLiteral("L1"), w1 = QStringLiteral("W1"), l2 = QStringLiteral("L2"),
                  w2 = QStringLiteral("W2");
    if (takeMark(code, l1)) {
        d.BLeft = true;
        if (takeMark(code, l1))
            d.BRight = true;
    }
    if (takeMark(code, w1)) {
        d.BTop = true;
        if (takeMark(code, w1))
            d.BBottom = true;
    }
    if (takeMark(code, l2)) {
        (d.BLeft ? d.BRight2 : d.BLeft2) = true;
        if (takeMark(code, l2))
            d.BRight2 = true;
    }
    if (takeMark(code, w2)) {
        (d.BTop ? d.BBottom2 : d.BTop2) = true;
        if (takeMark(code, w2))
            d.BBottom2 = true;
    }
}

// The band name of a line after the rows: the text after the first " - ", or from the third
// character on.
QString bazisBand(const QString &line)
{
    // Example: "1 - ПВХ 0,4" gives "ПВХ 0,4". "2 ПВХ" has no " - ", so the name is read from the
    // third character and gives "ПВХ".
    const qsizetype dash = line.indexOf(QLatin1String(" - "));
    return trimBlanks(dash >= 0 ? line.mid(dash + 3) : line.mid(2));
}

class BazisImporter : public Importer
{
public:
    ImportOutcome run(const QString &path, TZakaz &order, ImportEnv &env) const override
    {
        // The order is reset, or the import cancelled, before the file is read, so a declined
        // reset leaves the order untouched.
        if (!env.newOrder(order))
            return ImportOutcome::cancelled();
        const QStringList lines = decodeLines(readInputFile(path), CodePage::Cp1251);
        const QString notBazis =
            QStringLiteral("\rФайл не является файлом спецификации Базис-мебельщик.");
        if (lines.size() < 4)
            throw FormatError{formatErrorText() + notBazis, formatErrorCaption()};
        const QString order_ = QStringLiteral("Заказ"), product = QStringLiteral("Изделие");
        if (!lines[0].startsWith(order_))
            throw FormatError{QStringLiteral("Ошибка в формате входного файла в строке 1.") +
                                  notBazis,
                              formatErrorCaption()};
        order.Name = trimBlanks(lines[0].mid(order_.size()));
        if (!lines[1].startsWith(product))
            throw FormatError{QStringLiteral("Ошибка в формате входного файла в строке 2.") +
                                  notBazis,
                              formatErrorCaption()};
        const QString productName = trimBlanks(lines[1].mid(product.size()));
        // Example: "Заказ 12" and "Изделие Шкаф" give "12-Шкаф". An empty order name gives "Шкаф"
        // alone.
        order.Name = order.Name.isEmpty() ? productName : order.Name + u'-' + productName;
        order.Matherial = trimBlanks(lines[2]);
        order.ListArticul.clear();

        const QString groups = lines[3];
        const int extra = (groups.contains(QStringLiteral("Готовая деталь")) ? 2 : 0) +
                          (groups.contains(QStringLiteral("Деталь без облиц.")) ? 2 : 0) +
                          (groups.contains(QStringLiteral("Паз")) ? 1 : 0);
        qsizetype at = 4;
        if (at < lines.size() && (lines[at].contains(QStringLiteral("Длина")) ||
                                  lines[at].contains(QStringLiteral("Ширина"))))
            ++at;
        // A blank line ends the rows. A row holding only "-" is passed over without becoming a
        // detail.
        for (; at < lines.size() && !trimBlanks(lines[at]).isEmpty(); ++at) {
            if (trimBlanks(lines[at]) == QLatin1String("-"))
                continue;
            const QStringList c = importColumns(lines[at]);
            // The 1-based line number goes into the error that countAt and roundedAt throw. A bad
            // count or size refuses the whole file.
            const qsizetype lineNo = at + 1;
            TDetailInfo d = newDetail();
            d.Texture = defaultTexture(env);
            d.Name = column(c, 1);
            d.Number = countAt(column(c, 2), lineNo);
            d.Height = roundedAt(column(c, 3), lineNo);
            d.Width = roundedAt(column(c, 4), lineNo);
            applyBazisEdges(column(c, 5 + extra), d);
            order.Details.push_back(d);
        }
        // When the rows reached the end of the file, both band names keep their earlier values.
        if (at < lines.size())
            ++at; // the empty line that ended the rows
        if (at < lines.size())
            order.Border = bazisBand(lines[at]);
        if (at + 1 < lines.size())
            order.Border2 = bazisBand(lines[at + 1]);
        return ImportOutcome::ok(true);
    }
};

// A key of two columns: "first<TAB>second", or the first alone when the line ends before the
// second column.
QString bcadKey(const QStringList &c, qsizetype first)
{
    // Example: with material column 6, columns "ДСП" and "16 мм" give "ДСП\t16 мм". A line of only
    // seven columns gives "ДСП" alone.
    if (first + 1 < c.size())
        return column(c, first) + u'\t' + column(c, first + 1);
    return column(c, first);
}

// The part of a key before its TAB, trimmed.
QString firstPart(const QString &key)
{
    return trimBlanks(key.section(u'\t', 0, 0));
}

// The text after the first TAB, trimmed. It is empty for a key without a TAB.
QString secondPart(const QString &key)
{
    return trimBlanks(key.section(u'\t', 1));
}

// The columns of the edge keys of the left, right, top and bottom sides.
constexpr std::array<qsizetype, 4> kSideColumns = {8, 10, 12, 14};
// The material key is columns 6 and 7. Each side key is a pair of columns starting at 8, 10, 12 or
// 14.
constexpr qsizetype kMaterialColumn = 6;

// Works in three passes over the non-blank lines. The user picks one material from the material
// keys, then up to two band types from the side keys of that material's rows. Every row is then
// parsed, but only rows of the chosen material are kept.
class BcadImporter : public Importer
{
public:
    ImportOutcome run(const QString &path, TZakaz &order, ImportEnv &env) const override
    {
        if (!env.newOrder(order))
            return ImportOutcome::cancelled();
        const QStringList all = decodeLines(readInputFile(path), CodePage::Cp1251);
        // The 1-based line number is kept beside each row, so errors point at the file line even
        // though blank lines are skipped.
        std::vector<std::pair<qsizetype, QStringList>> lines; // line number, columns
        for (qsizetype i = 0; i < all.size(); ++i) {
            if (!trimBlanks(all[i]).isEmpty())
                lines.emplace_back(i + 1, importColumns(all[i]));
        }
        auto entryOf = [](const QString &key) {
            return trimBlanks(key).isEmpty() ? blankEntry() : key;
        };

        ChoiceList list;
        for (const auto &[lineNo, c] : lines)
            list.add(entryOf(bcadKey(c, kMaterialColumn)));
        QString material;
        // With no rows, nothing is asked and the material stays empty.
        if (list.size() > 0) {
            const auto picked = choose(env, materialPrompt(), list, ChoiceButton::Next);
            if (!picked)
                return ImportOutcome::cancelled();
            material = *picked;
        }
        const QString materialKey = trimBlanks(material);
        // Keys are compared after trimming, so padding in the columns does not split one material
        // into two.
        auto ofMaterial = [&materialKey](const QStringList &c) {
            return trimBlanks(bcadKey(c, kMaterialColumn)) == materialKey;
        };

        list.clear();
        for (const auto &[lineNo, c] : lines) {
            // Rows of other materials add the blank entry instead of their side keys, so their
            // bands are never offered.
            for (qsizetype side : kSideColumns)
                list.add(ofMaterial(c) ? entryOf(bcadKey(c, side)) : blankEntry());
        }
        // The blank entry is dropped only when it sorts to the first place.
        if (list.size() > 0 && list.entries().first() == blankEntry())
            list.removeAt(0);
        QString band1, band2;
        // A single band type is taken without asking. With several, the first chosen is removed so
        // it cannot also be chosen second. If one type then remains, it becomes band 2 without
        // asking.
        if (list.size() == 1) {
            band1 = list.entries().first();
        } else if (list.size() > 1) {
            const auto first =
                choose(env, QStringLiteral("Укажите первой тип кромки"), list, ChoiceButton::Next);
            if (!first)
                return ImportOutcome::cancelled();
            band1 = *first;
            if (const qsizetype at = list.entries().indexOf(band1); at >= 0)
                list.removeAt(at);
            if (list.size() == 1) {
                band2 = list.entries().first();
            } else if (list.size() > 1) {
                const auto second = choose(env, QStringLiteral("Укажите второй тип кромки"), list,
                                           ChoiceButton::Ok);
                if (!second)
                    return ImportOutcome::cancelled();
                band2 = *second;
            }
        }
        const QString key1 = trimBlanks(band1), key2 = trimBlanks(band2);

        for (const auto &[lineNo, c] : lines) {
            TDetailInfo d = newDetail();
            d.Name = column(c, 0);
            d.Articul = column(c, 1);
            // bCAD sizes must be whole numbers. The Bazis and Solid Edge rows are rounded up
            // instead.
            d.Height = wholeAt(column(c, 2), lineNo);
            d.Width = wholeAt(column(c, 3), lineNo);
            d.Number = countAt(column(c, 4), lineNo);
            // Texture is 1 for any non-empty texture column.
            d.Texture = column(c, 5).isEmpty() ? 0 : 1;
            // Index s pairs the band 1 and band 2 flags of one side, in the same left, right, top,
            // bottom order as kSideColumns.
            const std::array<std::pair<bool *, bool *>, 4> sides = {
                std::pair{&d.BLeft, &d.BLeft2}, std::pair{&d.BRight, &d.BRight2},
                std::pair{&d.BTop, &d.BTop2}, std::pair{&d.BBottom, &d.BBottom2}};
            for (std::size_t s = 0; s < sides.size(); ++s) {
                const QString edge = trimBlanks(bcadKey(c, kSideColumns[s]));
                *sides[s].first = !key1.isEmpty() && edge == key1;
                *sides[s].second = !key2.isEmpty() && edge == key2;
            }
            // Rows of other materials are parsed too, so a malformed number in any row refuses the
            // file.
            if (ofMaterial(c))
                order.Details.push_back(d);
        }
        // Example: material "ДСП\tЛ16" gives Matherial "ДСП" and ListArticul "Л16". For the bands,
        // only the part before the TAB is kept.
        order.Matherial = firstPart(material);
        order.ListArticul = secondPart(material);
        order.Border = firstPart(band1);
        order.Border2 = firstPart(band2);
        return ImportOutcome::ok(true);
    }
};

class SolidEdgeImporter : public Importer
{
public:
    ImportOutcome run(const QString &path, TZakaz &order, ImportEnv &env) const override
    {
        if (!env.newOrder(order))
            return ImportOutcome::cancelled();
        const QStringList lines = decodeLines(readInputFile(path), CodePage::Cp1251);
        if (lines.isEmpty())
            throw FormatError{formatErrorText() +
                                  QStringLiteral("\rФайл не является файлом спецификации Solid "
                                                 "Edge."),
                              formatErrorCaption()};
        // Solid Edge files carry no order name, so the file name is used.
        order.Name = nameWithoutExtension(path);
        for (qsizetype i = 1; i < lines.size() && !trimBlanks(lines[i]).isEmpty(); ++i) {
            const QStringList c = importColumns(lines[i]);
            TDetailInfo d = newDetail();
            d.Texture = defaultTexture(env);
            d.Name = column(c, 1);
            d.Height = roundedAt(column(c, 2), i + 1);
            d.Width = roundedAt(column(c, 4), i + 1);
            d.Number = countAt(column(c, 5), i + 1);
            order.Details.push_back(d);
        }
        // Unlike the other importers, success here is reported with false.
        return ImportOutcome::ok(false);
    }
};

} // namespace

// Each call returns a new importer. The importer classes have no fields, so all the work happens
// in run.
std::unique_ptr<Importer> bazisImporter()
{
    return std::make_unique<BazisImporter>();
}

std::unique_ptr<Importer> bcadImporter()
{
    return std::make_unique<BcadImporter>();
}

std::unique_ptr<Importer> solidEdgeImporter()
{
    return std::make_unique<SolidEdgeImporter>();
}

} // namespace vedolan::importing

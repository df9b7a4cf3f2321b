/*
 * Builds a cutting report line by line and writes it out as code page 1251 text or as RTF.
 * writeHeader clears the lines, so it starts a report; the pattern, offcut, statistics and note
 * sections then append fixed-width columns built with right, left and fixed. All decimal figures
 * come from formatFixed, which works in integers and takes its separator from ReportLocale, as the
 * header takes the date format. save picks the output form from the file's extension.
 */
#include "report.h"

#include "settings/fileio.h"

#include "core/zakaz.h"
#include "settings/codepage.h"

#include <QLocale>

namespace vedolan {
namespace {

// "%Nd": right-aligned in at least `width` characters.
QString right(std::int64_t value, int width)
{
    // A number wider than width is not cut: 12345 at width 4 comes out whole and pushes the
    // following columns right.
    return QString::number(value).rightJustified(width, QLatin1Char(' '));
}

// "%-Nd": left-aligned in at least `width` characters.
QString left(std::int64_t value, int width)
{
    return QString::number(value).leftJustified(width, QLatin1Char(' '));
}

const QString kTab = QStringLiteral("\t");

} // namespace

ReportLocale ReportLocale::system()
{
    // The default of the process: the programs set it to the user's locale at start-up.
    const QLocale locale;
    ReportLocale result;
    const QString point = locale.decimalPoint();
    // An empty decimal point or date format leaves the value ReportLocale already holds.
    if (!point.isEmpty())
        result.decimalSeparator = point.front();
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    if (!format.isEmpty())
        result.shortDateFormat = format;
    return result;
}

QString formatFixed(std::int64_t numerator, std::int64_t denominator, int decimals, int width,
                    QChar separator)
{
    using Wide = unsigned __int128;
    // Negative decimals act as 0.
    if (decimals < 0)
        decimals = 0;
    // A zero divisor has no value to show; it prints as zero rather than failing.
    const bool negative =
        denominator != 0 && numerator != 0 && ((numerator < 0) != (denominator < 0));
    // Magnitudes are taken in 128 bits, so negating the smallest int64 fits. With up to 19
    // decimals, num * scale also stays below 2^127.
    const Wide num = numerator < 0 ? Wide(-static_cast<__int128>(numerator)) : Wide(numerator);
    const Wide den =
        denominator < 0 ? Wide(-static_cast<__int128>(denominator)) : Wide(denominator);

    Wide scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;

    Wide scaled = 0;
    if (den != 0) {
        // Worked example, 1234567 / 1000000 at 2 decimals: product 123456700 gives scaled 123, the
        // remainder 456700 doubled is under 1000000, so there is no rounding up and the text is
        // "1", the separator, then "23".
        const Wide product = num * scale;
        scaled = product / den;
        // Half away from zero: the magnitude goes up when the remainder is at least half.
        if ((product % den) * 2 >= den)
            ++scaled;
    }

    const Wide whole = scaled / scale;
    Wide fraction = scaled % scale;

    QString digits;
    {
        Wide w = whole;
        // The do-while makes a whole part of zero still give the digit "0".
        do {
            digits.prepend(QChar(char16_t(u'0' + int(w % 10))));
            w /= 10;
        } while (w != 0);
    }
    // The sign comes from the inputs, not from the rounded value, so -1 / 1000 at 2 decimals
    // prints "-0.00".
    QString text = negative ? QStringLiteral("-") + digits : digits;
    if (decimals > 0) {
        QString frac(decimals, QLatin1Char('0'));
        // Fills the fraction from its last digit backwards, keeping leading zeros, so a fraction
        // of 5 at 2 decimals becomes "05".
        for (int i = decimals - 1; i >= 0; --i) {
            frac[i] = QChar(char16_t(u'0' + int(fraction % 10)));
            fraction /= 10;
        }
        text += separator;
        text += frac;
    }
    return text.rightJustified(width, QLatin1Char(' '));
}

QString CuttingReport::fixed(std::int64_t num, std::int64_t den, int width) const
{
    // Every figure from this helper has 2 decimals and the locale's separator. num / den is the
    // value shown, so an area in mm² over 1000000 comes out in m².
    return formatFixed(num, den, 2, width, m_locale.decimalSeparator);
}

void CuttingReport::writeHeader(const TZakaz &order)
{
    // Clearing first means each call starts a new report; the other sections only append.
    clear();
    add(QStringLiteral("\tЗаказ: \"") + order.Name + QStringLiteral("\" № ") + order.Number +
            QStringLiteral("  от ") + order.Date.toString(m_locale.shortDateFormat),
        true);
    add(QString());
    add(QStringLiteral("\tДетали в заказе"), true);
    add(QStringLiteral("\t   №    Размер    Заготовка   Кол-во   Артикул         Наименование"),
        true);
    add(QStringLiteral("\t      Выс.  Шир.  Выс.  Шир."), true);

    // The blank columns add the allowance on both sides: a 600 detail with DopuskZagot 5 shows a
    // 610 blank.
    const int allowance = 2 * order.DopuskZagot;
    for (std::size_t i = 0; i < order.Details.size(); ++i) {
        const TDetailInfo &d = order.Details[i];
        // Skipped details keep their place in the numbering, because the number is i + 1 over the
        // whole list, so the printed numbers may have gaps.
        if (d.DontUse)
            continue;
        QString line = kTab + right(std::int64_t(i) + 1, 4) + QStringLiteral("  ") +
                       right(d.Height, 4) + QStringLiteral("  ") + right(d.Width, 4) +
                       QStringLiteral("  ") + right(d.Height + allowance, 4) +
                       QStringLiteral("  ") + right(d.Width + allowance, 4) + QStringLiteral("  ") +
                       right(d.Number, 4) + QStringLiteral("     ") + d.Articul;
        // The article column is 16 wide; a longer article runs straight into the name.
        if (d.Articul.size() <= 15)
            line += QString(16 - d.Articul.size(), QLatin1Char(' '));
        line += d.Name;
        add(line);
    }

    add(QString());
    add(QStringLiteral("\tРазмещение деталей по листам раскроя"), true);
    add(QStringLiteral("\t   №    Размер    Заготовка    Кол-во        Артикул"), true);
    add(QStringLiteral("\t      Выс.  Шир.  Выс.  Шир.  На лист Всего"), true);
}

void CuttingReport::writePattern(int patternNumber, int sheetHeight, int sheetWidth,
                                 int repetitions, const QString &sheetName, int dopuskZagot,
                                 const QList<PatternKindLine> &kinds, bool bounded)
{
    add(QStringLiteral("\tРаскладка ") + left(patternNumber, 4) + QStringLiteral("    ") +
        right(sheetHeight, 4) + QStringLiteral("  ") + right(sheetWidth, 4) +
        QStringLiteral("         ") + right(repetitions, 4) + QStringLiteral("    ") + sheetName);
    if (bounded)
        add(boundedNote());

    const int allowance = 2 * dopuskZagot;
    for (const PatternKindLine &k : kinds) {
        // The per-sheet figure is integer division of the placed total: 12 placed over 3
        // repetitions gives 4, and 0 repetitions gives 0.
        const int perSheet = repetitions > 0 ? k.placed / repetitions : 0;
        add(kTab + right(k.kind, 4) + QStringLiteral("  ") + right(k.height, 4) +
            QStringLiteral("  ") + right(k.width, 4) + QStringLiteral("  ") +
            right(k.height + allowance, 4) + QStringLiteral("  ") + right(k.width + allowance, 4) +
            QStringLiteral("  ") + right(perSheet, 4) + QStringLiteral("   ") + right(k.placed, 4) +
            QStringLiteral("    ") + k.articul);
    }
}

void CuttingReport::writeOffcutSection(const QStringList &offcutLines)
{
    // Without offcuts there is no section at all, not even its heading.
    if (offcutLines.isEmpty())
        return;
    add(QString());
    add(QStringLiteral("\tПолученные деловые остатки"), true);
    add(QStringLiteral("\t   №   Размер     Кол-во"), true);
    add(QStringLiteral("\t      Выс.  Шир.  На лист Всего"), true);
    for (const QString &line : offcutLines)
        add(line);
}

void CuttingReport::writeStatistics(const TZakaz &order, const ReportTotals &totals,
                                    const ReportSwitches &switches)
{
    constexpr std::int64_t kSquareMetre = 1000000;
    constexpr std::int64_t kMetre = 1000;
    const std::int64_t material = totals.materialArea;
    const QString percent = QStringLiteral("%");
    // share gives an area as a percentage of the material. With 2500000 of details in 3000000 of
    // material it gives 83.33, and a material of 0 prints 0.00 through formatFixed's zero divisor.
    const auto share = [&](std::int64_t area) { return fixed(area * 100, material, 8) + percent; };

    add(QString());
    add(QStringLiteral("\tИнформация о раскрое"), true);
    add(QStringLiteral("\tТип материла:         ") + order.Matherial);
    add(QStringLiteral("\tАртикул станд. листа: ") + order.ListArticul);
    add(QStringLiteral("\tМатериал:           ") + fixed(material, kSquareMetre, 8) +
        QStringLiteral("  ") + fixed(100, 1, 8) + percent);
    add(QStringLiteral("\tПлощадь деталей:    ") + fixed(totals.detailArea, kSquareMetre, 8) +
        QStringLiteral("  ") + share(totals.detailArea));
    add(QStringLiteral("\tДеловые остатки:      ") + fixed(totals.offcutArea, kSquareMetre, 8) +
        QStringLiteral("  ") + share(totals.offcutArea));
    add(QStringLiteral("\tОтход:              ") + fixed(totals.wasteArea, kSquareMetre, 8) +
        QStringLiteral("  ") + share(totals.wasteArea));

    // The yield relates the details to the material that does not become a usable offcut.
    const std::int64_t calculated = totals.wasteArea + totals.detailArea;
    add(QStringLiteral("\tРасчетная площадь:  ") + fixed(calculated, kSquareMetre, 8));
    add(QStringLiteral("\tКоэф. полезного выхода:       ") +
        fixed(totals.detailArea * 100, calculated, 8) + percent);

    QString band =
        QStringLiteral("\tДлина кромки:                 ") + fixed(totals.band1Length, kMetre, 8);
    // The second band length is shown only when it is at least 1.
    if (totals.band2Length >= 1)
        band += QStringLiteral(" / ") + fixed(totals.band2Length, kMetre, 8);
    add(band);

    // The trim is cut separately at the base corner only when the sheet is trimmed.
    const bool trimmed = order.DopuskList != 0;
    const QString trimLabel = QStringLiteral("\t    в т.ч. торцовка базового угла:    ");
    if (switches.showCutLength) {
        add(QStringLiteral("\tДлина реза:                   ") +
            fixed(totals.cutLength, kMetre, 8));
        if (trimmed)
            add(trimLabel + fixed(totals.trimLength, kMetre, 8));
    }
    if (switches.showCutCount) {
        // The count includes the trim cuts, which appear again on their own line only for a
        // trimmed sheet.
        add(QStringLiteral("\tКол-во резов:                 ") +
            QString::number(totals.cutCount + totals.trimCutCount));
        if (trimmed)
            add(trimLabel + QString::number(totals.trimCutCount));
    }
    if (switches.showPerimeter) {
        // PerimeterSum holds half perimeters in mm: ÷ 500 gives the full perimeter in metres.
        add(QStringLiteral("\tОбщий периметр деталей:       ") +
            fixed(totals.perimeterSum, 500, 8));
    }
    add(QStringLiteral("\tРазмещено деталей:       ") + right(totals.placed, 5));
}

QString CuttingReport::offcutSizeText(int height, int width)
{
    // Uses the same 4-wide columns as the size columns of writePattern, so offcut lines line up
    // with the pattern lines above them.
    return right(height, 4) + QStringLiteral("  ") + right(width, 4);
}

QString CuttingReport::offcutPatternLine(int patternNumber)
{
    return QStringLiteral("\tРаскладка ") + QString::number(patternNumber);
}

QString CuttingReport::offcutLine(int number, const QString &sizeText, int perSheet, int total)
{
    return kTab + right(number, 4) + QStringLiteral("  ") + sizeText + QStringLiteral("  ") +
           right(perSheet, 4) + QStringLiteral("  ") + right(total, 4);
}

QByteArray CuttingReport::toText() const
{
    QByteArray out;
    for (const ReportLine &line : m_lines) {
        out += encode(line.text, CodePage::Cp1251);
        out += "\r\n";
    }
    return out;
}

QByteArray CuttingReport::toRtf() const
{
    // Cyrillic goes out as \uN escapes (N the signed 16-bit code unit) with '?' as the fallback
    // for readers without Unicode, so the document does not depend on the reader's code page.
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049"
                     "{\\fonttbl{\\f0\\fmodern\\fcharset204 Courier New;}}\r\n"
                     "\\viewkind4\\uc1\\pard\\plain\\f0\\fs22\r\n";
    for (const ReportLine &line : m_lines) {
        QByteArray body;
        for (const QChar c : line.text) {
            const char16_t u = c.unicode();
            if (u == u'\t')
                body += "\\tab ";
            else if (u == u'\\' || u == u'{' || u == u'}')
                body += '\\' + QByteArray(1, char(u));
            else if (u < 0x20)
                continue; // other control characters have no place in a report line
            else if (u < 0x80)
                body += char(u);
            else
                body += "\\u" + QByteArray::number(std::int16_t(u)) + '?';
        }
        // A bold line is wrapped in its own group, so the bold ends at the closing brace.
        if (line.bold)
            out += "{\\b " + body + '}';
        else
            out += body;
        out += "\\par\r\n";
    }
    out += "}\r\n";
    return out;
}

std::optional<CuttingReport::Format> CuttingReport::formatOf(const QString &path)
{
    // Extensions are compared case-insensitively, so "Report.RTF" is RTF; anything else, including
    // no extension, has no format.
    if (path.endsWith(QLatin1String(".rtf"), Qt::CaseInsensitive))
        return Format::Rtf;
    if (path.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive))
        return Format::Text;
    return std::nullopt;
}

QString CuttingReport::unknownFormatMessage(const QString &path)
{
    return QStringLiteral("Отчет \"%1\": расширение файла должно быть .rtf или .txt.").arg(path);
}

bool CuttingReport::save(const QString &path, QString *error) const
{
    const std::optional<Format> format = formatOf(path);
    // An unknown extension is refused before any text is built or any file is written; the message
    // is stored only when error is given.
    if (!format) {
        if (error)
            *error = unknownFormatMessage(path);
        return false;
    }
    return writeFileAtomically(path, *format == Format::Text ? toText() : toRtf(), error);
}

QByteArray CuttingReport::yieldText(std::int64_t detailArea, std::int64_t wasteArea)
{
    const std::int64_t total = detailArea + wasteArea;
    // With nothing cut, the yield is written as "0.0000" rather than going through a zero divisor.
    if (total == 0)
        return QByteArrayLiteral("0.0000");
    // Always uses a point and 4 decimals, whatever the locale: 750 of detail and 250 of waste give
    // "0.7500".
    return formatFixed(detailArea, total, 4, 6, QLatin1Char('.')).toLatin1();
}

QString CuttingReport::sheetSearchNote(const PlanFigures &kept, const PlanFigures &start)
{
    // A non-negative strip length marks a strip plan, whose note gives the strip length beside the
    // sheet counts.
    if (kept.stripLength >= 0) {
        return QStringLiteral("\tМинимум листов: длина полосы %1 (без поиска %2), листов %3 "
                              "(без поиска %4)")
            .arg(kept.stripLength)
            .arg(start.stripLength)
            .arg(kept.sheets)
            .arg(start.sheets);
    }
    return QStringLiteral("\tМинимум листов: листов %1 (без поиска %2)")
        .arg(kept.sheets)
        .arg(start.sheets);
}

QString CuttingReport::sheetBoundNote(const PlanFigures &kept)
{
    // There is no bound line when the bound is unknown (negative) or for a strip plan.
    if (kept.lowerBound < 0 || kept.stripLength >= 0)
        return {};
    const QString bound = QStringLiteral("\tНижняя граница: листов %1").arg(kept.lowerBound);
    return kept.optimal() ? bound + QStringLiteral(", план оптимален") : bound;
}

void CuttingReport::writeSheetSearchNote(const PlanFigures &kept, const PlanFigures &start)
{
    // The bound line, when there is one, goes before the search line.
    if (const QString bound = sheetBoundNote(kept); !bound.isEmpty())
        add(bound);
    add(sheetSearchNote(kept, start));
}

} // namespace vedolan

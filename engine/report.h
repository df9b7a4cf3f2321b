#pragma once

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>

#include "workdata.h"
#include <QStringList>

#include <cstdint>
#include <optional>
#include <utility>

namespace vedolan {

class TZakaz;

// One line of the cutting report ("Информация о раскрое"); bold lines are headings.
struct ReportLine
{
    QString text;
    bool bold = false;
    bool operator==(const ReportLine &) const = default;
};

// How numbers and dates are written: the user's decimal separator and short date format
// (a Russian system writes "4,47" and "17.05.2024"); tests use the point. system() reads the
// default locale of the process, which the programs set at start-up (a process without a locale
// writes Russian).
struct ReportLocale
{
    QChar decimalSeparator = QLatin1Char('.');
    QString shortDateFormat = QStringLiteral("dd.MM.yyyy");
    static ReportLocale system();
};

// Exact decimal output: numerator / denominator rounded half away from zero to `decimals`
// places, right-aligned in `width` (a wider value widens the field), with the given separator.
// Whole millimetres make every figure a ratio of integers, so no binary rounding can creep in:
// 4,465,000 mm² / 10^6 prints "4.47".
QString formatFixed(std::int64_t numerator, std::int64_t denominator, int decimals, int width,
                    QChar separator);

// A detail kind as one pattern holds it (for the pattern block).
struct PatternKindLine
{
    int kind = 0;   // 1-based position in the order's detail list
    int height = 0; // finished sizes of the order detail
    int width = 0;
    int placed = 0; // over all repetitions
    QString articul;
};

// The statistics section reads the run totals; `placed` is the number of details to place.
using ReportTotals = RunTotals;

// Which conditional statistics lines are written.
struct ReportSwitches
{
    bool showCutLength = true;
    bool showCutCount = true;
    bool showPerimeter = true;
};

// The report, built line by line as a calculation runs.
// A plan of the search for fewer sheets as it is told: its sheets and, with strip cutting, the
// length of the strip it takes.
struct PlanFigures
{
    std::int64_t sheets = 0;
    std::int64_t stripLength = -1; // -1: no strip cutting
    std::int64_t lowerBound = -1;  // the fewest sheets the order can need; -1: not known

    // The sheets have reached the bound: no plan has fewer.
    bool optimal() const { return lowerBound >= 0 && stripLength < 0 && sheets <= lowerBound; }
};

class CuttingReport
{
public:
    explicit CuttingReport(ReportLocale locale = {}) : m_locale(std::move(locale)) {}

    const QList<ReportLine> &lines() const { return m_lines; }
    void clear() { m_lines.clear(); }

    // The header: order line, the order's detail list, the heading of the pattern blocks.
    void writeHeader(const TZakaz &order);
    // "\tРаскладка N ..." and one line per kind the pattern places.
    // A pattern whose search reached the node budget says so in a line of its own.
    void writePattern(int patternNumber, int sheetHeight, int sheetWidth, int repetitions,
                      const QString &sheetName, int dopuskZagot,
                      const QList<PatternKindLine> &kinds, bool bounded = false);
    static QString boundedNote()
    {
        return QStringLiteral("\t(перебор вариантов ограничен: раскладка может быть не лучшей)");
    }
    // The obtained offcuts, when there are any lines.
    void writeOffcutSection(const QStringList &offcutLines);
    void writeStatistics(const TZakaz &order, const ReportTotals &totals,
                         const ReportSwitches &switches);

    // The line of a plan searched for fewer sheets: its sheets and those of the plan it started
    // from.
    void writeSheetSearchNote(const PlanFigures &kept, const PlanFigures &start);
    static QString sheetSearchNote(const PlanFigures &kept, const PlanFigures &start);
    // The line before it when the sheets' lower bound is known; empty otherwise.
    static QString sheetBoundNote(const PlanFigures &kept);

    // The pieces of the offcut section that the driver collects while it runs.
    static QString offcutSizeText(int height, int width); // "%4d  %4d"
    static QString offcutPatternLine(int patternNumber);  // "\tРаскладка N"
    static QString offcutLine(int number, const QString &sizeText, int perSheet, int total);

    // Rich text: bold lines bold, a monospaced font, Cyrillic as \uN escapes.
    QByteArray toRtf() const;
    // Plain text in code page 1251 with CR LF after every line.
    QByteArray toText() const;
    // The format follows the extension, in any case: ".rtf" rich text, ".txt" plain text.
    enum class Format { Rtf, Text };
    static std::optional<Format> formatOf(const QString &path);
    static QString unknownFormatMessage(const QString &path);
    // Writes the file in the format of its extension; another extension is refused.
    bool save(const QString &path, QString *error) const;

    // The yield file: DetailArea / (WasteArea + DetailArea), "%6.4f" with a point, no line end.
    static QByteArray yieldText(std::int64_t detailArea, std::int64_t wasteArea);

private:
    void add(const QString &text, bool bold = false) { m_lines.append({text, bold}); }
    QString fixed(std::int64_t num, std::int64_t den, int width) const;

    ReportLocale m_locale;
    QList<ReportLine> m_lines;
};

} // namespace vedolan

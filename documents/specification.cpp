/*
 * Builds an order's specification in two forms: a spreadsheet, and A4 canvases drawn one framed
 * row per detail and broken into pages. The spreadsheet has optional title rows, an optional
 * article column and optional marks for each side. The spreadsheet gives detail sizes grown by the
 * order's band allowances, while the canvases give the raw sizes with their band counts. When the
 * order has a blank allowance, both also show the blank sizes. The file also derives the name and
 * path for saving a specification automatically from the order number, the date and the settings.
 */
#include "specification.h"

#include "maps/detailentry.h"

#include "core/zakaz.h"
#include "settings/settingsstore.h"
#include "settings/userlocale.h"

#include <QDir>

namespace vedolan {

namespace {

// Number of true flags, from 0 to 2, such as the banded sides of one pair.
int count(bool a, bool b)
{
    return int(a) + int(b);
}

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

// Adds the band allowance once for each banded long side: 600 with both band 1 sides and AddB1 = 1
// gives 602.
int detailLength(const TZakaz &order, const TDetailInfo &d)
{
    return d.Height + order.AddB1 * count(d.BLeft, d.BRight) +
           order.AddB2 * count(d.BLeft2, d.BRight2);
}

// The same for the width, with the top and bottom sides.
int detailWidth(const TZakaz &order, const TDetailInfo &d)
{
    return d.Width + order.AddB1 * count(d.BTop, d.BBottom) +
           order.AddB2 * count(d.BTop2, d.BBottom2);
}

// The date is in the user's locale short format, so the text differs between locales.
QString orderNumberAndDate(const TZakaz &order)
{
    return QStringLiteral("№ ") + order.Number + QStringLiteral("  от ") +
           userLocale().toString(order.Date, QLocale::ShortFormat);
}

SpecSheetOptions SpecSheetOptions::fromSettings(const SettingsStore &settings)
{
    return {settings.checked(setting::CB_SpecShowTitle),
            settings.checked(setting::CB_SpecShowArticul),
            settings.checked(setting::CB_SpecMarkBorder)};
}

Sheet specificationSheet(const TZakaz &order, const SpecSheetOptions &options)
{
    Sheet sheet;
    // Without the article column every column from the third on moves one to the left.
    const int s = options.showArticul ? 0 : 1;
    const auto col = [s](int n) { return n >= 3 ? n - s : n; };
    // A nonzero blank allowance switches the size caption to blanks and adds the finished detail
    // sizes in two more columns.
    const bool blanks = order.DopuskZagot != 0;
    // The extra detail columns follow the band columns. They are 12 and 13 after four side columns
    // (8 to 11), and 10 and 11 after two (8 and 9), both shifted left by col() without the article
    // column.
    const int detailColumn = options.markSides ? 12 : 10;
    const QString length = QStringLiteral("Длина"), width = QStringLiteral("Ширина");
    const QString detailSizes = QStringLiteral("Деталь (в мм.)");
    // Detail rows start at row 1 without the title, and at row 7 below the caption rows 5 and 6.
    int row = 1;
    if (options.showTitle) {
        sheet.setText(1, 1, quoted(order.Name));
        sheet.setText(2, 1, orderNumberAndDate(order));
        sheet.setText(5, 1, QStringLiteral("№"));
        sheet.setText(5, 2, QStringLiteral("Наименование"));
        if (options.showArticul)
            sheet.setText(5, 3, QStringLiteral("Артикул"));
        sheet.setText(5, col(4), QStringLiteral("Кол-во"));
        sheet.setText(5, col(5), blanks ? QStringLiteral("Заготовка (в мм.)") : detailSizes);
        sheet.setText(6, col(5), length);
        sheet.setText(6, col(6), width);
        sheet.setText(5, col(7), QStringLiteral("Текст."));
        if (options.markSides) {
            const QStringList sides = {QStringLiteral("слева"), QStringLiteral("справа"),
                                       QStringLiteral("сверху"), QStringLiteral("снизу")};
            for (int i = 0; i < 4; ++i) {
                sheet.setText(5, col(8 + i), QStringLiteral("Кромка"));
                sheet.setText(6, col(8 + i), sides[i]);
            }
        } else {
            sheet.setText(5, col(8), QStringLiteral("Кр.дл"));
            sheet.setText(5, col(9), QStringLiteral("Кр.шир"));
        }
        if (blanks) {
            sheet.setText(5, col(detailColumn), detailSizes);
            sheet.setText(6, col(detailColumn), length);
            sheet.setText(6, col(detailColumn + 1), width);
        }
        // Rows 1 to 6 are bolded up to column 13 − s whatever columns were used, so format-only
        // cells can lie past the last caption; the CSV leaves them out.
        sheet.setBold(1, 1, 6, 13 - s);
        row = 7;
    }
    int position = 0;
    for (const TDetailInfo &d : order.Details) {
        ++position;
        const int dl = detailLength(order, d), dw = detailWidth(order, d);
        sheet.setNumber(row, 1, position);
        sheet.setText(row, 2, d.Name);
        if (options.showArticul)
            sheet.setText(row, 3, d.Articul);
        // A detail not in use stays listed with a count of 0; otherwise its count is multiplied by
        // the number of sets.
        sheet.setNumber(row, col(4), d.DontUse ? 0 : double(d.Number) * order.ComplNum);
        // The blank allowance is added at both ends: an allowance of 5 grows 602 to 612.
        const int grown = 2 * order.DopuskZagot;
        sheet.setNumber(row, col(5), blanks ? dl + grown : dl);
        sheet.setNumber(row, col(6), blanks ? dw + grown : dw);
        // The texture column is 1 only for texture value 1; any other value gives 0.
        sheet.setNumber(row, col(7), d.Texture == 1 ? 1 : 0);
        if (options.markSides) {
            // For each side, a 1 or a 2 names the band, band 2 winning when both are set; an
            // unbanded side stays empty.
            const bool band1[] = {d.BLeft, d.BRight, d.BTop, d.BBottom};
            const bool band2[] = {d.BLeft2, d.BRight2, d.BTop2, d.BBottom2};
            for (int i = 0; i < 4; ++i)
                if (band1[i] || band2[i])
                    sheet.setNumber(row, col(8 + i), band2[i] ? 2 : 1);
        } else {
            // One '/' per band 1 side and one '\' per band 2 side: both long sides in band 1 and
            // none in band 2 give "//".
            const auto codes = [](int band1, int band2) {
                return QString(band1, QLatin1Char('/')) + QString(band2, QLatin1Char('\\'));
            };
            sheet.setText(row, col(8), codes(count(d.BLeft, d.BRight), count(d.BLeft2, d.BRight2)));
            sheet.setText(row, col(9), codes(count(d.BTop, d.BBottom), count(d.BTop2, d.BBottom2)));
        }
        // The detail sizes without the blank allowance, after the band columns.
        if (blanks) {
            sheet.setNumber(row, col(detailColumn), dl);
            sheet.setNumber(row, col(detailColumn + 1), dw);
        }
        ++row;
    }
    sheet.fitColumns();
    return sheet;
}

// Builds the name from the number alone, or from the number and the localized date. Characters not
// allowed in Windows file names, and control characters, become blanks, and then both ends are
// trimmed.
QString specFileBaseName(const TZakaz &order, SpecFileName rule)
{
    QString name = rule == SpecFileName::Number
                       ? order.Number
                       : order.Number + QStringLiteral("  от ") +
                             userLocale().toString(order.Date, QLocale::ShortFormat);
    for (QChar &c : name)
        if (QStringLiteral("\"*/:<>?\\|").contains(c) || c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    name = name.trimmed();
    // A name of dots alone would name the folder or its parent.
    if (name.isEmpty() || name.count(QLatin1Char('.')) == name.size())
        name = QStringLiteral("noname");
    return name;
}

// Any index but the CSV one gives xlsx, including an unset or unknown choice.
SpecFileFormat specAutoSaveFormat(const SettingsStore &settings)
{
    return settings.itemIndex(setting::CB_AutoSaveSpecFormat) == int(SpecFileFormat::Csv)
               ? SpecFileFormat::Csv
               : SpecFileFormat::Xlsx;
}

// Gives an empty path when autosave is off. Name index 1 picks the number alone, and any other
// index the number and date.
QString specAutoSavePath(const TZakaz &order, const SettingsStore &settings)
{
    if (!settings.checked(setting::CB_AutoSaveSpec))
        return {};
    const SpecFileName rule = settings.itemIndex(setting::CB_AutoSaveSpecName) == 1
                                  ? SpecFileName::Number
                                  : SpecFileName::NumberAndDate;
    const QString extension = specAutoSaveFormat(settings) == SpecFileFormat::Csv
                                  ? QStringLiteral(".csv")
                                  : QStringLiteral(".xlsx");
    return QDir(settings.text(setting::DirEdit_SaveSpec))
        .filePath(specFileBaseName(order, rule) + extension);
}

namespace {

// The frame of the title row and of each detail row.
constexpr int kColumnLines[] = {30, 60, 360, 610, 700, 780, 870};
constexpr int kLeft = 30, kRight = 870;
// The least row height; a row grows only when its wrapped name needs more.
constexpr int kRowHeight = 25;

// The name and the number with date go on the left and the sheet number at x 700. The column
// captions sit at y 85 inside a frame from 85 to 110, with a line at each column edge. The blank
// caption is drawn only when the order has a blank allowance.
void drawTitle(MapCanvas &page, const TZakaz &order, int pageNumber)
{
    page.setFont(MapFace::Sans, 17, true);
    page.text(50, 10, quoted(order.Name));
    page.text(50, 35, orderNumberAndDate(order));
    page.text(700, 35, QStringLiteral("Лист № ") + QString::number(pageNumber));
    page.setFont(MapFace::Sans, 16, true);
    const std::pair<int, const char16_t *> titles[] = {
        {40, u"№"}, {70, u"Наименование"}, {370, u"Артикул"}, {615, u"Размеры"}, {705, u"Кол-во"}};
    for (const auto &[x, title] : titles)
        page.text(x, 85, QString::fromUtf16(title));
    if (order.DopuskZagot != 0)
        page.text(785, 85, QStringLiteral("Заготовка"));
    page.line(kLeft, 85, kRight, 85);
    page.line(kLeft, 110, kRight, 110);
    for (const int x : kColumnLines)
        page.line(x, 85, x, 110);
}

// The name broken into lines at blanks to fit the width; a word longer than the width is broken
// where it has to be.
QStringList wrapped(const MapCanvas &page, const QString &text, int width)
{
    QStringList lines;
    QString line;
    // Splits at single blanks only; runs of blanks collapse, so the lines never start or end with
    // one.
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString joined = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        // A word that still fits joins the current line.
        if (page.textWidth(joined) <= width) {
            line = joined;
            continue;
        }
        // Otherwise the current line is closed, and the word starts a new one, cut character by
        // character where it is wider than the width. Its last part stays open for the next word.
        if (!line.isEmpty())
            lines.append(line);
        line.clear();
        for (const QChar c : word) {
            // Every line takes at least one character, so a character wider than the width still
            // moves on.
            if (!line.isEmpty() && page.textWidth(line + c) > width) {
                lines.append(line);
                line.clear();
            }
            line += c;
        }
    }
    if (!line.isEmpty())
        lines.append(line);
    return lines;
}

// Sizes for drawDetailEntry with the band counts of each pair. grown adds the blank allowance to
// both sizes, which do not include the band allowances that detailLength adds.
DetailEntry sizesEntry(const TDetailInfo &d, int grown)
{
    DetailEntry e;
    e.firstSize = d.Height + grown;
    e.secondSize = d.Width + grown;
    e.band1First = count(d.BLeft, d.BRight);
    e.band2First = count(d.BLeft2, d.BRight2);
    e.band1Second = count(d.BTop, d.BBottom);
    e.band2Second = count(d.BTop2, d.BBottom2);
    e.everyBand = true;
    return e;
}

// Draws the row of a detail with its top at y; gives its height.
int drawRow(MapCanvas &page, const TZakaz &order, const TDetailInfo &d, int position, int y)
{
    page.setFont(MapFace::Sans, 16, false);
    page.text(40, y + 2, QString::number(position));
    // Every line of a long name is drawn: the row grows to hold them.
    const QStringList lines = wrapped(page, d.Name.trimmed(), 355 - 65);
    const int lineHeight = page.textHeight();
    for (int i = 0; i < lines.size(); ++i)
        page.text(65, y + 2 + i * lineHeight, lines[i]);
    page.text(365, y + 2, d.Articul);
    drawDetailEntry(page, 615, y + 2, sizesEntry(d, 0));
    // The count is right-aligned in a field of 4 characters.
    page.text(705, y + 2, QStringLiteral("%1").arg(int(d.Number) * order.ComplNum, 4));
    if (order.DopuskZagot != 0)
        drawDetailEntry(page, 785, y + 2, sizesEntry(d, 2 * order.DopuskZagot));
    const int nameHeight = int(lines.size()) * lineHeight;
    // The height is the name's lines plus 7, and never below 25: with a line height of 16, three
    // lines give 55 and one line gives 25.
    const int height =
        !lines.isEmpty() && nameHeight + 7 > kRowHeight ? nameHeight + 7 : kRowHeight;
    for (const int x : kColumnLines)
        page.line(x, y, x, y + height);
    page.line(kLeft, y + height, kRight, y + height);
    return height;
}

} // namespace

// Pages are added while details remain, and page numbers count from 1. An order without details
// gives no pages.
std::vector<MapCanvas> specificationPages(const TZakaz &order)
{
    std::vector<MapCanvas> pages;
    std::size_t next = 0;
    while (next < order.Details.size()) {
        const int number = int(pages.size()) + 1;
        MapCanvas page(kSpecPageWidth, kSpecPageHeight,
                       QStringLiteral("Лист ") + QString::number(number));
        drawTitle(page, order, number);
        int y = 110;
        // Rows go on while y has not passed kSpecPageBreak, so the last row of a page starts at or
        // above it and may reach below it. Rows are numbered by their position in the whole order.
        while (next < order.Details.size() && y <= kSpecPageBreak) {
            y += drawRow(page, order, order.Details[next], int(next) + 1, y);
            ++next;
        }
        pages.push_back(std::move(page));
    }
    return pages;
}

} // namespace vedolan

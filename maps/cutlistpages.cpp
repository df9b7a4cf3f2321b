// The cutting-list pages: a table of the cuts of a pattern in the order the saw takes them, drawn
// on a canvas like the maps so that the pages print and save with them.
#include "cutlistpages.h"

#include "core/zakaz.h"
#include "engine/calculationjob.h"
#include "patternmap.h"

#include <algorithm>

namespace vedolan {

namespace {

// Page size in canvas units; rows run from under the head at kTableTop down to kBottom, one every
// kRowStep.
constexpr int kWidth = 900;
constexpr int kHeight = 1300;
constexpr int kLeft = 20;
constexpr int kRight = kWidth - 20;
constexpr int kTableTop = 130;
constexpr int kRowStep = 24;
constexpr int kBottom = kHeight - 30;

// The columns of the table: where each starts and its head.
struct Column
{
    int x;
    const char *head;
};
// Column starts; columnEnd ends each column 6 before the next one starts, e.g. "Ступень" spans 65
// to 134, and the last column ends at kRight.
const Column kColumns[] = {{kLeft, "Рез"},
                           {kLeft + 45, "Ступень"},
                           {kLeft + 120, "Направление"},
                           {kLeft + 280, "От упора, мм"},
                           {kLeft + 395, "Отрезается"},
                           {kLeft + 595, "Остается"},
                           {kLeft + 790, "Детали"}};
constexpr int kColumnCount = int(std::size(kColumns));

int columnEnd(int i)
{
    return i + 1 < kColumnCount ? kColumns[i + 1].x - 6 : kRight;
}

QString cutOrderName(CutOrder order)
{
    // Any cut order other than StageByStage is named as strip by strip.
    return order == CutOrder::StageByStage ? QStringLiteral("по стадиям")
                                           : QStringLiteral("по полосам");
}

// What a piece is: its size and, unless it is cut further, what it becomes.
QString pieceText(const CutListRow &row, int side)
{
    // Side 0 fills the "Отрезается" column and side 1 "Остается"; a Part shows only its size,
    // every other kind adds its name.
    const PieceKind kind = row.cut.kinds[side];
    const QString size = pieceSizeText(row.pieces[side]);
    return kind == PieceKind::Part ? size : size + QLatin1Char(' ') + pieceKindText(kind);
}

QStringList cells(const CutListRow &row)
{
    QStringList details;
    for (const int d : row.details)
        details.append(QString::number(d));
    const bool trim = row.cut.kind == CutKind::Trim;
    return {QString::number(row.cut.number),
            QString::number(row.cut.stage),
            cutDirectionName(row.along) + (trim ? QStringLiteral(" (торцовка)") : QString()),
            QString::number(row.fence),
            pieceText(row, 0),
            pieceText(row, 1),
            details.join(QStringLiteral(", "))};
}

class ListDrawing
{
public:
    ListDrawing(const CutListBook &book, const CutListSheet &sheet) : m_book(book), m_sheet(sheet)
    {
    }

    std::vector<MapCanvas> draw()
    {
        // Rows per page after the head row: (1270 - 130 - 24) / 24 = 46.
        const int perPage = (kBottom - kTableTop - kRowStep) / kRowStep;
        const int rows = int(m_sheet.rows.size());
        // The first == 0 condition gives an empty list one page, with its heading and table head.
        for (int first = 0; first == 0 || first < rows; first += perPage) {
            MapCanvas &c = startPage(first > 0);
            int y = kTableTop + kRowStep;
            for (int i = first; i < std::min(rows, first + perPage); ++i) {
                writeRow(c, y, cells(m_sheet.rows[std::size_t(i)]));
                y += kRowStep;
                // A rule is drawn under each row, with the line's last argument set for rows of
                // stage 2 and later.
                c.line(kLeft, y - 3, kRight, y - 3, m_sheet.rows[std::size_t(i)].cut.stage > 1);
            }
        }
        return std::move(m_pages);
    }

private:
    MapCanvas &startPage(bool continued)
    {
        // Every page of one pattern gets the same caption "Резы N", continuation pages included.
        MapCanvas &c =
            m_pages.emplace_back(kWidth, kHeight, QStringLiteral("Резы %1").arg(m_sheet.pattern));
        c.setKind(MapKind::CutList);
        c.setFont(MapFace::Serif, 22, true);
        QString title = QStringLiteral("Порядок резов: ") + patternPageCaption(m_sheet.pattern);
        if (continued)
            title += QStringLiteral(" (продолжение)");
        c.textUpTo(kLeft, 15, title, kRight);
        c.setFont(MapFace::Serif, 16, false);
        c.textUpTo(kLeft, 50,
                   QLatin1Char('"') + m_book.orderName + QStringLiteral("\"  № ") +
                       m_book.orderNumber + QStringLiteral("  от ") + m_book.orderDate,
                   kRight);
        // Height is written before width, in the order the sheet gives them.
        QString sheet = QStringLiteral("Лист %1x%2, по шаблону: %3, резы %4")
                            .arg(m_sheet.height)
                            .arg(m_sheet.width)
                            .arg(m_sheet.repetitions)
                            .arg(cutOrderName(m_book.order));
        // The sheet's name is prefixed only when it is not blank.
        if (!m_sheet.sheetName.trimmed().isEmpty())
            sheet = m_sheet.sheetName + QStringLiteral(": ") + sheet;
        c.textUpTo(kLeft, 75, sheet, kRight);
        c.setFont(MapFace::Serif, 16, true);
        QStringList heads;
        for (const Column &column : kColumns)
            heads.append(QString::fromUtf8(column.head));
        writeRow(c, kTableTop, heads);
        c.line(kLeft, kTableTop + kRowStep - 3, kRight, kTableTop + kRowStep - 3);
        // The head is bold; the regular font is set again so the rows drawn after return use it.
        c.setFont(MapFace::Serif, 16, false);
        return c;
    }

    static void writeRow(MapCanvas &c, int y, const QStringList &values)
    {
        // value(i) yields an empty string for a missing cell, so a short row leaves blank columns.
        for (int i = 0; i < kColumnCount; ++i)
            c.textUpTo(kColumns[i].x, y, values.value(i), columnEnd(i));
    }

    // Held by reference: book and sheet must outlive the drawing, which drawCutListPages keeps
    // within one expression.
    const CutListBook &m_book;
    const CutListSheet &m_sheet;
    std::vector<MapCanvas> m_pages;
};

} // namespace

CutListBook CutListBook::of(const TZakaz &order, const QString &dateFormat,
                            const std::vector<ChosenPattern> &patterns, const EngineParams &params,
                            CutOrder cutOrder)
{
    CutListBook book;
    book.orderName = order.Name;
    book.orderNumber = order.Number;
    book.orderDate = order.Date.toString(dateFormat);
    book.order = cutOrder;
    for (const ChosenPattern &c : patterns)
        book.sheets.push_back({c.number, c.sheet.name, c.sheet.height, c.sheet.width,
                               c.pattern.repetitions,
                               cutList(c, cutSequence(c, params, cutOrder), params)});
    return book;
}

CutListBook CutListBook::of(const CalculationJob &job)
{
    const CalculationRun *run = job.calculation();
    // Without a run the book has no sheets, so withCutLists adds no list pages.
    if (!run)
        return {};
    return of(job.order(), job.settings().locale.shortDateFormat, run->patterns(), run->params(),
              job.options().cutOrder());
}

std::vector<MapCanvas> drawCutListPages(const CutListBook &book, const CutListSheet &sheet)
{
    return ListDrawing(book, sheet).draw();
}

std::vector<const MapCanvas *> withCutLists(const std::vector<const MapCanvas *> &pages,
                                            const CutListBook &book, bool withMaps,
                                            std::deque<MapCanvas> &drawn)
{
    std::vector<const MapCanvas *> result;
    for (const MapCanvas *page : pages) {
        const CutListSheet *sheet = nullptr;
        // Only pattern pages are matched, by caption; if several sheets share a caption, the last
        // one wins.
        if (page->kind() == MapKind::Pattern) {
            for (const CutListSheet &s : book.sheets) {
                if (page->caption() == patternPageCaption(s.pattern))
                    sheet = &s;
            }
        }
        // Pages without a list are always kept; pattern maps stay only when withMaps is set.
        if (!sheet || withMaps)
            result.push_back(page);
        if (!sheet)
            continue;
        // A deque keeps earlier pages at their addresses as more are appended; the result points
        // into `drawn`, which must outlive it.
        for (MapCanvas &list : drawCutListPages(book, *sheet))
            result.push_back(&drawn.emplace_back(std::move(list)));
    }
    return result;
}

} // namespace vedolan

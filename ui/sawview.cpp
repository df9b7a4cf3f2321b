/*
 * Runs the full-screen saw dialog. The constructor derives the cuts and the walk from its own copy
 * of the plan and restores the kept position when the stored fingerprint matches. Each step, from
 * a button or a key, moves the walk and then goes through moved(), which refreshes the texts,
 * repaints the sheet picture and saves the progress. SawSheetPicture holds only a reference to the
 * dialog and reads its walk, cuts and pattern at every paint. m_reached, the farthest position,
 * decides when a cut is new; only then does nextCut print the labels of the details it finishes,
 * through printLabelPages, whose failure text tell() shows in the note label.
 */
#include "sawview.h"

#include "mapprinting.h"

#include "settings/settingsstore.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vedolan {

namespace {

// Letters readable from a couple of metres: the figures of a cut, and the rest.
constexpr int kFigurePx = 52;
constexpr int kStatusPx = 36;
constexpr int kButtonPx = 26;
constexpr int kButtonHeight = 96;

// The size is set in pixels, not points, so the letters keep the same size on screens of any
// resolution setting.
QFont pixelFont(int px, bool bold)
{
    QFont f;
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

// What a piece that comes off a cut is, a detail with its number.
QString pieceText(PieceKind kind, int detail)
{
    // Only a blank carries a detail number: Blank with detail 3 gives the kind's text followed by
    // " № 3", while any other kind gives the text alone.
    const QString text = pieceKindText(kind);
    return kind == PieceKind::Blank ? text + QStringLiteral(" № %1").arg(detail) : text;
}

// Green sheet, grey for blanks already cut off, yellow for offcuts, translucent orange (alpha 150)
// over what the next cut takes off so the blanks beneath still show, and red for the next cut's
// line.
const QColor kSheetFill(214, 236, 184);
const QColor kDoneFill(150, 150, 150);
const QColor kOffcutFill(255, 236, 130);
const QColor kComingOff(255, 170, 60, 150);
const QColor kCutLine(200, 0, 0);
// The circle of the next cut's number, and how far its centre stands beyond the cut's line.
constexpr double kNumberRadius = 24;
// The circle's edge stays 6 px clear of the line's end: the centre is 30 px out and the radius is
// 24.
constexpr double kNumberGap = kNumberRadius + 6;

} // namespace

// The current sheet, scaled to the widget: the blanks with their numbers, what the cuts made so
// far took off shaded, the next cut thick and numbered.
class SawSheetPicture : public QWidget
{
public:
    // Keeps no state of its own; every paint reads the dialog's current sheet and cuts.
    explicit SawSheetPicture(const TSawView &view) : m_view(view)
    {
        setMinimumSize(200, 200);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), Qt::white);
        // With no sheets there is no current pattern to look up, so only the white background is
        // drawn.
        if (m_view.m_walk.isEmpty())
            return;
        const SawPatternCuts &cuts = m_view.currentCuts();
        const Rect &sheet = cuts.sequence.sheet;
        // Edge coordinates: a rectangle's left edge lies at Left - 1, its right edge at Right.
        const double x0 = sheet.Left - 1, y0 = sheet.Top - 1;
        // Example: Left = 1 and Right = 2800 give x0 = 0 and w = 2800.
        const double w = double(sheet.Right) - x0, h = double(sheet.Bottom) - y0;
        // Room around the sheet for the number of a cut at its edge.
        constexpr int kMargin = int(kNumberGap + kNumberRadius) + 4;
        // The same scale on both axes keeps the sheet's proportions. With a 1000 px wide widget,
        // margin 58 and w = 2800, the width gives (1000 - 116) / 2800 ≈ 0.316. The floor of 1e-6
        // keeps a widget smaller than its margins from giving a zero or negative scale.
        const double k =
            std::max(std::min((width() - 2 * kMargin) / w, (height() - 2 * kMargin) / h), 1e-6);
        // Centres the scaled sheet, so the leftover room is split evenly on both sides.
        const double left = (width() - w * k) / 2, top = (height() - h * k) / 2;
        // Maps a rectangle in sheet coordinates to widget pixels by the same edge rule as the
        // sheet, so every piece lands in place relative to the sheet.
        const auto area = [&](const Rect &r) {
            return QRectF(left + (r.Left - 1 - x0) * k, top + (r.Top - 1 - y0) * k,
                          double(r.width()) * k, double(r.height()) * k);
        };

        p.setPen(QPen(Qt::black, 2));
        p.setBrush(kSheetFill);
        p.drawRect(area(sheet));
        const ChosenPattern &chosen = m_view.currentPattern();
        // Blanks are drawn white over the green sheet, so the green that still shows is waste
        // around them.
        p.setPen(QPen(QColor(60, 60, 60), 1));
        p.setBrush(Qt::white);
        for (const PlacedBlank &b : chosen.pattern.path)
            p.drawRect(area(b.blank));

        // The cuts already made are the first done rows; the bound on rows guards a position past
        // the sheet's last cut.
        const int done = m_view.m_walk.position().done;
        for (int i = 0; i < done && i < int(cuts.rows.size()); ++i) {
            const SawCut &cut = cuts.rows[std::size_t(i)].cut;
            for (int side = 0; side < 2; ++side) {
                const PieceKind kind = cut.kinds[side];
                // Part pieces are left unshaded. Blanks go grey, offcuts yellow, and any other
                // kind is hatched.
                if (kind == PieceKind::Part)
                    continue;
                const QRectF r = area(cut.pieces[side]);
                if (kind == PieceKind::Blank)
                    p.fillRect(r, kDoneFill);
                else if (kind == PieceKind::Offcut)
                    p.fillRect(r, kOffcutFill);
                else
                    p.fillRect(r, QBrush(Qt::gray, Qt::BDiagPattern));
            }
        }
        // The lines go in a separate pass after all fills, so a later piece's fill cannot cover an
        // earlier cut's line.
        for (int i = 0; i < done && i < int(cuts.rows.size()); ++i)
            drawLine(p, area(cuts.rows[std::size_t(i)].cut.line()), QPen(Qt::black, 2));

        // The numbers of the blanks, as large as the blank allows.
        p.setPen(Qt::black);
        for (const PlacedBlank &b : chosen.pattern.path) {
            const QRectF r = area(b.blank);
            // Example: a blank of 60 × 200 px gets min(27, 60, 40) = 27 px; below 8 px the number
            // is left out.
            const int px = int(std::min({r.height() * 0.45, r.width() * 0.3, 40.0}));
            if (px < 8)
                continue;
            p.setFont(pixelFont(px, true));
            p.drawText(r, Qt::AlignCenter, QString::number(b.kind));
        }

        // All cuts on this sheet are made, so there is no next cut to mark.
        if (done >= int(cuts.rows.size()))
            return;
        const SawCut &next = cuts.rows[std::size_t(done)].cut;
        p.setPen(QPen(QColor(0, 90, 200), 4));
        p.setBrush(Qt::NoBrush);
        // The piece the next cut splits is outlined in blue; side 0 is what comes off, the same
        // side showTexts calls "Отрез".
        p.drawRect(area(next.piece));
        p.fillRect(area(next.pieces[0]), kComingOff);
        const QRectF line = area(next.line());
        // The flat cap stops the 8 px line at the cut's ends instead of running past them.
        drawLine(p, line, QPen(kCutLine, 8, Qt::SolidLine, Qt::FlatCap));
        // The cut's number in a circle just beyond the base corner's end of its line (the
        // lower end of a cut along, the left end of one across), in the margin kept for it.
        QPointF mid = line.center();
        if (next.vertical)
            mid.setY(line.bottom() + kNumberGap);
        else
            mid.setX(line.left() - kNumberGap);
        p.setPen(QPen(kCutLine, 3));
        p.setBrush(Qt::white);
        p.drawEllipse(mid, kNumberRadius, kNumberRadius);
        p.setFont(pixelFont(24, true));
        p.setPen(kCutLine);
        // A square around the circle's centre, so the number is centred inside the circle.
        p.drawText(QRectF(mid.x() - kNumberRadius, mid.y() - kNumberRadius, 2 * kNumberRadius,
                          2 * kNumberRadius),
                   Qt::AlignCenter, QString::number(next.number));
    }

private:
    // A cut's line: its rectangle is zero wide or zero high.
    static void drawLine(QPainter &p, const QRectF &r, const QPen &pen)
    {
        // A rectangle with zero width or height has its diagonal on the line itself.
        p.setPen(pen);
        p.drawLine(r.topLeft(), r.bottomRight());
    }

    const TSawView &m_view;
};

LabelPrinterTarget LabelPrinterTarget::fromSettings(const SettingsStore &settings)
{
    // No PDF file is taken from the settings; the label printer name is trimmed, so a name of only
    // blanks counts as none.
    return {settings.text(setting::MarkPrinter_Edit).trimmed(), {}};
}

SawViewSetup SawViewSetup::fromSettings(const SettingsStore &settings)
{
    // The progress store is built with its default folder.
    return {LabelGrid::fromSettings(settings), LabelPrinterTarget::fromSettings(settings), {}};
}

QString printLabelPages(const LabelPrinterTarget &target, const LabelGrid &grid,
                        const std::vector<QImage> &labels)
{
    // Nothing to print counts as success, and no job is opened.
    if (labels.empty())
        return {};
    QPrinter printer(QPrinter::HighResolution);
    // A PDF file takes precedence over any printer name.
    if (!target.pdfFile.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(target.pdfFile);
    } else if (target.printerName.isEmpty()) {
        return QStringLiteral("Этикетки не напечатаны: принтер этикеток не указан в настройках "
                              "(страница «Марки»).");
    } else {
        // An unknown name would quietly turn the printer into a PDF writer without a file.
        if (QPrinterInfo::printerInfo(target.printerName).isNull())
            return QStringLiteral("Этикетки не напечатаны: принтер \"%1\" не найден.")
                .arg(target.printerName);
        printer.setPrinterName(target.printerName);
    }
    printer.setDocName(printJobTitle());
    // Full page with zero margins, so the painter's area is the whole label.
    printer.setFullPage(true);
    // The page is exactly grid.width × grid.height millimetres; ExactMatch keeps that custom size
    // instead of snapping it to a near standard paper size.
    printer.setPageLayout(QPageLayout(QPageSize(QSizeF(grid.width, grid.height),
                                                QPageSize::Millimeter, {}, QPageSize::ExactMatch),
                                      QPageLayout::Portrait, QMarginsF()));
    QPainter painter;
    // printerFailure builds the error text returned to the caller.
    if (!painter.begin(&printer))
        return printerFailure(printer);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // A new page goes only between labels; if one cannot be started, the job is aborted and
        // the error returned.
        if (i > 0 && !printer.newPage()) {
            printer.abort();
            return printerFailure(printer);
        }
        // Each label image is stretched over the whole page in device pixels.
        painter.drawImage(
            QRectF(QPointF(0, 0), QSizeF(painter.device()->width(), painter.device()->height())),
            labels[i]);
    }
    painter.end();
    return {};
}

// The initializer order relies on the header's member order: m_cuts is built from m_plan, and
// m_walk from both. The picture gets *this before the dialog is complete, which holds because it
// reads the dialog only when painting.
TSawView::TSawView(const SawPlan &plan, const TZakaz &order, SawViewSetup setup, QWidget *parent)
    : QDialog(parent), m_plan(plan), m_order(order), m_setup(std::move(setup)),
      m_cuts(sawCuts(m_plan)), m_walk(SawWalk::of(m_plan, m_cuts)),
      m_fingerprint(sawFingerprint(m_plan)), m_status(new QLabel), m_fence(new QLabel),
      m_off(new QLabel), m_rest(new QLabel), m_note(new QLabel),
      m_picture(new SawSheetPicture(*this)),
      m_printLabels(new QCheckBox(QStringLiteral("Печатать этикетки (L)")))
{
    setObjectName(QStringLiteral("SawView"));
    setWindowTitle(QStringLiteral("Режим распиловки"));
    setWindowState(Qt::WindowFullScreen);

    m_status->setObjectName(QStringLiteral("SawStatus"));
    m_status->setFont(pixelFont(kStatusPx, true));
    m_status->setWordWrap(true);
    for (QLabel *figure : {m_fence, m_off, m_rest}) {
        figure->setFont(pixelFont(kFigurePx, true));
        figure->setWordWrap(true);
    }
    m_fence->setObjectName(QStringLiteral("SawFence"));
    m_off->setObjectName(QStringLiteral("SawOff"));
    m_rest->setObjectName(QStringLiteral("SawRest"));
    m_note->setObjectName(QStringLiteral("SawNote"));
    m_note->setFont(pixelFont(kButtonPx, false));
    m_note->setWordWrap(true);

    m_printLabels->setObjectName(QStringLiteral("SawPrintLabels"));
    m_printLabels->setAccessibleName(QStringLiteral("Печатать этикетки"));
    m_printLabels->setFont(pixelFont(kButtonPx, false));
    m_printLabels->setFocusPolicy(Qt::NoFocus);
    // Printing starts switched on only when a printer name or a PDF file is set.
    m_printLabels->setChecked(!m_setup.printer.printerName.isEmpty() ||
                              !m_setup.printer.pdfFile.isEmpty());

    auto *figures = new QVBoxLayout;
    figures->addWidget(m_fence);
    figures->addWidget(m_off);
    figures->addWidget(m_rest);
    figures->addStretch();
    figures->addWidget(m_note);
    figures->addWidget(m_printLabels);
    auto *middle = new QHBoxLayout;
    // The picture and the column of figures share the width equally.
    middle->addWidget(m_picture, 1);
    middle->addLayout(figures, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(bigButton(QStringLiteral("Назад"), &TSawView::backCut));
    buttons->addWidget(bigButton(QStringLiteral("Следующий рез"), &TSawView::nextCut), 2);
    buttons->addWidget(bigButton(QStringLiteral("Предыдущий лист"), &TSawView::previousSheet));
    buttons->addWidget(bigButton(QStringLiteral("Следующий лист"), &TSawView::nextSheet));
    // With no step, bigButton connects nothing, so Exit is connected to reject here.
    QPushButton *leave = bigButton(QStringLiteral("Выход"), nullptr);
    connect(leave, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(leave);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_status);
    layout->addLayout(middle, 1);
    layout->addLayout(buttons);

    // Where the saw stood with this very result, else the first cut.
    if (const std::optional<SawProgress> kept = m_setup.store.load(m_order.ZakazNo);
        kept && kept->fingerprint == m_fingerprint && m_walk.setPosition(kept->at)) {
        // The kept position is used only when the fingerprint matches and the walk accepts it;
        // otherwise the walk stays where SawWalk::of put it and m_reached keeps its default.
        // Taking the greater of reached and at keeps the farthest point from falling behind the
        // restored position.
        m_reached = std::max(kept->reached, kept->at);
    }
    // Fills the texts and also saves the progress at once, even when nothing was restored.
    moved();
}

TSawView::~TSawView() = default;

QPushButton *TSawView::bigButton(const QString &caption, void (TSawView::*step)())
{
    auto *button = new QPushButton(caption);
    button->setAccessibleName(caption);
    button->setFont(pixelFont(kButtonPx, true));
    button->setMinimumHeight(kButtonHeight);
    // The keys stay with the window: a focused button would take Space and Enter for itself.
    button->setFocusPolicy(Qt::NoFocus);
    // No button becomes an auto-default that Enter would press in place of keyPressEvent.
    button->setAutoDefault(false);
    // With a null step the caller connects the button itself.
    if (step)
        connect(button, &QPushButton::clicked, this, step);
    return button;
}

const SawPatternCuts &TSawView::currentCuts() const
{
    // Several sheets can map to one pattern through their repeats. currentCuts and currentPattern
    // use the same index, so m_cuts is taken to follow m_plan.patterns one to one.
    return m_cuts[std::size_t(m_walk.patternOf(m_walk.position().sheet))];
}

const ChosenPattern &TSawView::currentPattern() const
{
    return m_plan.patterns[std::size_t(m_walk.patternOf(m_walk.position().sheet))];
}

QString TSawView::statusLine() const
{
    if (m_walk.isEmpty())
        return QStringLiteral("Нет листов для распиловки");
    const SawPosition at = m_walk.position();
    const int cuts = m_walk.cutsOn(at.sheet);
    QString line = QStringLiteral("Лист %1 из %2").arg(at.sheet + 1).arg(m_walk.sheetCount());
    if (m_walk.repeatsOf(at.sheet) > 1)
        line += QStringLiteral(" (повтор %1 из %2)")
                    .arg(m_walk.repeatOf(at.sheet) + 1)
                    .arg(m_walk.repeatsOf(at.sheet));
    // After the last cut the count stays at its end: with 21 cuts and done = 21 it shows "рез 21
    // из 21", not 22.
    return line + QStringLiteral(", рез %1 из %2").arg(std::min(at.done + 1, cuts)).arg(cuts);
}

SawProgress TSawView::progress() const
{
    // The field order follows SawProgress: fingerprint, at, reached, sheets, sawn.
    return {m_fingerprint, m_walk.position(), m_reached, m_walk.sheetCount(), m_walk.sheetsSawn()};
}

bool TSawView::printsLabels() const
{
    return m_printLabels->isChecked();
}

void TSawView::setPrintsLabels(bool on)
{
    m_printLabels->setChecked(on);
}

void TSawView::nextCut()
{
    const SawPosition before = m_walk.position();
    // When the walk cannot advance, nothing changes and nothing is saved.
    if (!m_walk.next())
        return;
    const SawPosition after = m_walk.position();
    // A cut made for the first time: its finished details get their labels.
    if (after > m_reached) {
        m_reached = after;
        if (after.sheet == before.sheet && printsLabels())
            printFinished(currentCuts().rows[std::size_t(after.done - 1)]);
    }
    moved();
}

void TSawView::backCut()
{
    if (m_walk.back())
        moved();
}

void TSawView::nextSheet()
{
    if (m_walk.nextSheet()) {
        // Jumping to a sheet also moves the farthest point, so cuts behind it never print labels
        // later.
        m_reached = std::max(m_reached, m_walk.position());
        moved();
    }
}

void TSawView::previousSheet()
{
    if (m_walk.previousSheet())
        moved();
}

void TSawView::printFinished(const CutListRow &row)
{
    std::vector<QImage> labels;
    // Details for which detailLabel gives nothing are skipped, and the rest go out in one job.
    for (const int detail : row.details)
        if (std::optional<MapCanvas> label = detailLabel(m_order, detail, m_setup.grid))
            labels.push_back(label->image());
    const QString failure = printLabelPages(m_setup.printer, m_setup.grid, labels);
    // On failure the count is left unchanged and the reason goes to the note.
    if (!failure.isEmpty()) {
        tell(failure);
        return;
    }
    // Counts labels only after the job reports success.
    m_labelsPrinted += int(labels.size());
}

void TSawView::tell(const QString &problem)
{
    // The red note stays until a later problem replaces it; problem() returns the same text.
    m_problem = problem;
    m_note->setStyleSheet(QStringLiteral("color: #b00000"));
    m_note->setText(problem);
}

void TSawView::moved()
{
    showTexts();
    m_picture->update();
    QString error;
    // A save failure is only told; the step itself stands.
    if (!m_setup.store.save(m_order.ZakazNo, progress(), &error))
        tell(QStringLiteral("Место распиловки не сохранено: ") + error);
}

void TSawView::showTexts()
{
    m_status->setText(statusLine());
    if (m_walk.isEmpty()) {
        // With no sheets the figure labels are emptied, and the status line says why.
        for (QLabel *figure : {m_fence, m_off, m_rest})
            figure->clear();
        return;
    }
    const SawPosition at = m_walk.position();
    const SawPatternCuts &cuts = currentCuts();
    // On a finished sheet there is no next cut, so only a closing message shows, and on the last
    // sheet no hint to go on.
    if (m_walk.sheetDone()) {
        const bool last = at.sheet + 1 >= m_walk.sheetCount();
        m_fence->setText(last ? QStringLiteral("Все листы распилены")
                              : QStringLiteral("Лист распилен"));
        m_off->setText(last ? QString() : QStringLiteral("Дальше: следующий лист"));
        m_rest->clear();
        return;
    }
    const CutListRow &row = cuts.rows[std::size_t(at.done)];
    const SawCut &cut = row.cut;
    const auto detailOf = [&](int side) {
        // A negative blank index means the piece is no blank, and the detail number becomes 0.
        return cut.blanks[side] >= 0
                   ? currentPattern().pattern.path[std::size_t(cut.blanks[side])].kind
                   : 0;
    };
    const QString direction = cutDirectionName(row.along);
    // A trim has no fence distance; every other cut shows the fence in millimetres and its
    // direction.
    m_fence->setText(cut.kind == CutKind::Trim
                         ? QStringLiteral("Торцовка\n%1").arg(direction)
                         : QStringLiteral("Упор %1 мм\n%2").arg(row.fence).arg(direction));
    // A trim thinner than the kerf has no size: the saw takes it all.
    const auto piece = [&](int side, const QString &what) {
        const PieceSize &size = row.pieces[side];
        const QString kind = pieceText(cut.kinds[side], detailOf(side));
        // A zero height or width means the saw takes the whole piece, so only its kind is shown.
        return size.height > 0 && size.width > 0
                   ? what + pieceSizeText(size) + QLatin1Char('\n') + kind
                   : what + kind;
    };
    m_off->setText(piece(0, QStringLiteral("Отрез: ")));
    m_rest->setText(piece(1, QStringLiteral("Остается: ")));
}

void TSawView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        nextCut();
        return;
    case Qt::Key_Backspace:
        backCut();
        return;
    case Qt::Key_PageDown:
        nextSheet();
        return;
    case Qt::Key_PageUp:
        previousSheet();
        return;
    case Qt::Key_L:
        // L flips the check box directly, because the check box takes no focus.
        m_printLabels->toggle();
        return;
    default:
        QDialog::keyPressEvent(event); // Esc leaves
    }
}

} // namespace vedolan

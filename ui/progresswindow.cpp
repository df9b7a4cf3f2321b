/*
 * Builds and drives the modal window a cutting calculation runs inside. The constructor lays out
 * two caption labels with their value labels, two gauges, a clock and the stop button; start()
 * resets them for a run, and the slots fed by the run update the labels and gauges. Gauge1 shows
 * the details placed against m_maxPlaced, and Gauge2 shows the candidates or searched nodes of the
 * current pass. The stop button, Esc and closing all go through reject(), which asks first and
 * then only sets m_cancelRequested and emits cancelRequested. Closing the window is left to
 * finish(), which accepts only when every detail is placed.
 */
#include "progresswindow.h"

#include "analogclock.h"
#include "core/prompt.h"
#include "dialogsupport.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <climits>

namespace vedolan {

namespace {

// Makes a blue bar with the range 0..1 at 0, so it shows empty until setGauge gives it a real
// range.
QProgressBar *gauge(const char *name)
{
    auto *bar = new QProgressBar;
    bar->setObjectName(QLatin1String(name));
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Highlight, Qt::blue);
    bar->setPalette(palette);
    bar->setRange(0, 1);
    bar->setValue(0);
    return bar;
}

// A gauge holds an int; a larger count is shown scaled.
void setGauge(QProgressBar *bar, std::int64_t value, std::int64_t maximum)
{
    // The scale keeps the range within an int. For a maximum of 5,000,000,000 and INT_MAX of
    // 2,147,483,647 the scale is 3, so the range is 0..1,666,666,666 and the value is divided the
    // same way; any maximum up to INT_MAX keeps a scale of 1.
    const std::int64_t scale = maximum / INT_MAX + 1;
    // The range is at least 1, so a maximum of 0 still gives a valid bar; the value is clamped, so
    // a negative or over-the-top count stays in range.
    bar->setRange(0, int(std::max<std::int64_t>(maximum / scale, 1)));
    bar->setValue(int(std::clamp<std::int64_t>(value / scale, 0, bar->maximum())));
}

QLabel *label(const char *name, const QString &text)
{
    auto *l = new QLabel(text);
    l->setObjectName(QLatin1String(name));
    return l;
}

} // namespace

TRasProcessForm::TRasProcessForm(UserPrompt &prompt, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_prompt(prompt)
{
    setObjectName(QStringLiteral("RasProcessForm"));
    setWindowTitle(QStringLiteral("Построение раскроя"));
    setModal(true);
    setCursor(Qt::WaitCursor);

    Label1 = label("Label1", buildingLabel());
    ListNoLabel = label("ListNoLabel", QString());
    Label2 = label("Label2", placedLabel());
    DetailDoneLabel = label("DetailDoneLabel", QStringLiteral("0 из .."));
    Gauge2 = gauge("Gauge2");
    Gauge1 = gauge("Gauge1");
    RxClock1 = new AnalogClock;
    RxClock1->setObjectName(QStringLiteral("RxClock1"));
    RxClock1->setFixedSize(84, 84);
    BtnCancel = new QPushButton(QStringLiteral("Прервать"));
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setDefault(true);
    // The button goes through reject(), as Esc and the close button do, so every way of stopping
    // asks first.
    connect(BtnCancel, &QPushButton::clicked, this, &TRasProcessForm::reject);

    auto *grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(ListNoLabel, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(DetailDoneLabel, 1, 1);
    grid->addWidget(Gauge2, 2, 0, 1, 2);
    grid->addWidget(Gauge1, 3, 0, 1, 2);
    // The clock spans rows 0–2 of column 2 with the button beneath it, and column 1 stretches so
    // the value labels get the spare width.
    grid->addWidget(RxClock1, 0, 2, 3, 1, Qt::AlignCenter);
    grid->addWidget(BtnCancel, 3, 2);
    grid->setColumnStretch(1, 1);
    setFixedSize(kWidth, kHeight);
}

void TRasProcessForm::start(std::int64_t maxPlaced)
{
    m_maxPlaced = maxPlaced;
    m_cancelRequested = false;
    // Restores the fixed size, because showBestPlan may have widened the window during an earlier
    // run.
    setFixedSize(kWidth, kHeight);
    BtnCancel->setEnabled(true);
    Label1->setText(buildingLabel());
    Label2->setText(placedLabel());
    ListNoLabel->setText(QStringLiteral("1"));
    // Gauge2 empties with the range 0..1, and setPlaced(0) resets Gauge1 and the count label
    // against the new maximum.
    setGauge(Gauge2, 0, 1);
    setPlaced(0);
}

void TRasProcessForm::showEvent(QShowEvent *event)
{
    // Centres the window on the available area of its screen just before it is shown.
    if (QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

void TRasProcessForm::showProgress(int patternNumber, std::int64_t placed, std::int64_t total,
                                   int candidate, int candidates)
{
    // A positive total replaces the maximum given to start(); zero or a negative total keeps the
    // last known one for the label and for complete().
    if (total > 0)
        m_maxPlaced = total;
    setSheetNumber(patternNumber);
    setCandidates(candidate, candidates);
    setPlaced(placed);
}

void TRasProcessForm::setSheetNumber(int patternNumber)
{
    Label1->setText(buildingLabel());
    ListNoLabel->setText(QString::number(patternNumber));
}

QString TRasProcessForm::bestPlanText(const PlanFigures &best, const PlanFigures &start)
{
    // A non-negative strip length means strip cutting. For example, 12340 mm against 15000 mm
    // gives "полоса 12,34 м (было 15,00)", with a decimal comma.
    if (best.stripLength >= 0) {
        const auto metres = [](std::int64_t mm) {
            return QString::number(double(mm) / 1000.0, 'f', 2)
                .replace(QLatin1Char('.'), QLatin1Char(','));
        };
        return QStringLiteral("полоса %1 м (было %2)")
            .arg(metres(best.stripLength), metres(start.stripLength));
    }
    // The checks run in this order, so a known optimum wins over the lower bound, and the plain "N
    // (было M)" is used only when lowerBound is negative.
    if (best.optimal())
        return QStringLiteral("Листов %1, оптимально").arg(best.sheets);
    if (best.lowerBound >= 0)
        return QStringLiteral("Листов %1, нижняя граница %2").arg(best.sheets).arg(best.lowerBound);
    return QStringLiteral("%1 (было %2)").arg(best.sheets).arg(start.sheets);
}

void TRasProcessForm::showBestPlan(const PlanFigures &best, const PlanFigures &start)
{
    Label1->setText(bestPlanLabel());
    ListNoLabel->setText(bestPlanText(best, start));
    // A long figure (the strip's length) widens the window rather than being cut off.
    if (const int needed = layout()->minimumSize().width(); needed > width())
        setFixedWidth(needed);
}

void TRasProcessForm::setCandidates(int judged, int count)
{
    // A count of 0 becomes 1, so the range is never empty. For example, 3 judged of 8 fills three
    // eighths of the gauge.
    setGauge(Gauge2, judged, std::max(count, 1));
}

void TRasProcessForm::showSearchProgress(std::int64_t searched, std::int64_t budget)
{
    setGauge(Gauge2, searched, std::max<std::int64_t>(budget, 1));
}

void TRasProcessForm::setPlaced(std::int64_t placed)
{
    // m_placed is kept so that advancePlaced can add to it and complete() can compare it with
    // m_maxPlaced.
    m_placed = placed;
    setGauge(Gauge1, placed, std::max<std::int64_t>(m_maxPlaced, 1));
    DetailDoneLabel->setText(QString::number(placed) + QStringLiteral(" из ") +
                             QString::number(m_maxPlaced));
}

void TRasProcessForm::showFinishing()
{
    Label1->setText(summaryLabel());
}

void TRasProcessForm::finish()
{
    // Accepted only when the placed count equals a positive maximum; a stopped or failed run
    // closes as Rejected.
    done(complete() ? Accepted : Rejected);
}

void TRasProcessForm::reject()
{
    if (m_cancelRequested)
        return; // the stop is on its way; the window closes when the run ends
    // Any answer other than "Да" leaves the run going and the window as it was.
    if (m_prompt.ask(cancelQuestion(), dlgmsg::confirmCaption(), Buttons::YesNo) != Answer::Yes)
        return;
    m_cancelRequested = true;
    BtnCancel->setEnabled(false);
    Label2->setText(stoppingLabel());
    // repaint() draws the new label at once instead of waiting for the event loop.
    Label2->repaint();
    // QDialog::reject is never called here, so the window stays open until finish().
    emit cancelRequested();
}

} // namespace vedolan

#pragma once

#include "engine/report.h"

#include <QDialog>

#include <cstdint>

class QLabel;
class QProgressBar;
class QPushButton;

namespace vedolan {

class AnalogClock;
class UserPrompt;

// The modal window inside which a calculation runs. The run wrapper starts it with the number of
// details to place, feeds it from the run's progress (queued signals from the worker thread) and
// closes it with finish() when the run ends. "Прервать" (also Esc and closing the window) asks
// whether to stop; on "Да" it shows "Завершение работы..." and emits cancelRequested, which the
// wrapper turns into the run's stop flag; the window stays open until finish().
class TRasProcessForm : public QDialog
{
    Q_OBJECT
public:
    explicit TRasProcessForm(UserPrompt &prompt, QWidget *parent = nullptr);

    // A new run: maxPlaced = the detail total × ComplNum; labels and gauges reset.
    void start(std::int64_t maxPlaced);
    bool isCancelRequested() const { return m_cancelRequested; }
    // Every detail placed (the gauge at its maximum).
    bool complete() const { return m_maxPlaced > 0 && m_placed == m_maxPlaced; }

    static QString buildingLabel() { return QStringLiteral("Строится карта на лист:"); }
    static QString summaryLabel() { return QStringLiteral("Строится итоговая карта раскроя..."); }
    static QString placedLabel() { return QStringLiteral("Размещено деталей:"); }
    static QString stoppingLabel()
    {
        return QStringLiteral("Завершение работы...") + QString(31, QLatin1Char(' '));
    }
    static QString bestPlanLabel() { return QStringLiteral("Минимум листов:"); }
    static constexpr int kWidth = 374; // the window's size while nothing needs more
    static constexpr int kHeight = 139;
    // "N (было M)": the sheets of the best plan so far and of the plan the search began with;
    // with strip cutting the strip's length in metres. When the lower bound of the sheets is
    // known, "Листов N, нижняя граница L", or "Листов N, оптимально" once they meet.
    static QString bestPlanText(const PlanFigures &best, const PlanFigures &start);
    static QString cancelQuestion() { return QStringLiteral("Прервать построение карты раскроя?"); }

public slots:
    // What the run reports: the pattern being built, pieces placed of the total, the sheet
    // candidate being judged among those of the pass.
    void showProgress(int patternNumber, std::int64_t placed, std::int64_t total, int candidate,
                      int candidates);
    void setSheetNumber(int patternNumber);
    // The search for fewer sheets has a better plan; "Прервать" now keeps it.
    void showBestPlan(const PlanFigures &best, const PlanFigures &start);
    void setCandidates(int judged, int count);
    // Within a pass: the nodes searched of the pass's node budget move the candidates' gauge
    // while the candidates are laid out.
    void showSearchProgress(std::int64_t searched, std::int64_t budget);
    void setPlaced(std::int64_t placed);
    void advancePlaced(int count) { setPlaced(m_placed + count); }
    // The patterns are done; the summary map is drawn.
    void showFinishing();
    // The run has ended (complete, stopped or failed): the window closes, accepted when complete.
    void finish();
    // "Прервать", Esc or closing the window: asks, and on "Да" requests the stop.
    void reject() override;

signals:
    void cancelRequested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    UserPrompt &m_prompt;
    std::int64_t m_maxPlaced = 0;
    std::int64_t m_placed = 0;
    bool m_cancelRequested = false;

    QLabel *Label1;
    QLabel *ListNoLabel;
    QLabel *Label2;
    QLabel *DetailDoneLabel;
    QProgressBar *Gauge2;
    QProgressBar *Gauge1;
    AnalogClock *RxClock1;
    QPushButton *BtnCancel;
};

} // namespace vedolan

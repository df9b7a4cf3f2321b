#pragma once

#include <QTime>
#include <QWidget>

class QTimer;

namespace vedolan {

// A round clock face with hour, minute and second hands that follows the time of day while it is
// shown.
class AnalogClock : public QWidget
{
    Q_OBJECT
public:
    explicit AnalogClock(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {80, 80}; }
    QTime shownTime() const { return m_time; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void tick();
    QTimer *m_timer;
    QTime m_time;
};

} // namespace vedolan

/*
 * Draws a round clock face whose hands follow the system time, and refreshes it once a second only
 * while the widget is visible. Showing the widget reads the time and starts the timer, and hiding
 * it stops the timer. Each paint draws the time stored at the last tick, so painting never reads
 * the clock itself.
 */
#include "analogclock.h"

#include <QPainter>
#include <QTimer>

namespace vedolan {

AnalogClock::AnalogClock(QWidget *parent) : QWidget(parent), m_timer(new QTimer(this))
{
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &AnalogClock::tick);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void AnalogClock::tick()
{
    m_time = QTime::currentTime();
    update();
}

void AnalogClock::showEvent(QShowEvent *event)
{
    // The time is read before the timer starts, so the first frame shows the current time instead
    // of waiting a second for the first timeout.
    tick();
    m_timer->start();
    QWidget::showEvent(event);
}

void AnalogClock::hideEvent(QHideEvent *event)
{
    m_timer->stop();
    QWidget::hideEvent(event);
}

void AnalogClock::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int side = std::min(width(), height());
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(side / 200.0, side / 200.0); // a face of radius 100 units

    p.setPen(QPen(palette().color(QPalette::WindowText), 2));
    p.setBrush(palette().color(QPalette::Base));
    p.drawEllipse(QPointF(0, 0), 96, 96);
    for (int mark = 0; mark < 60; ++mark) {
        const bool hour = mark % 5 == 0;
        p.setPen(QPen(palette().color(QPalette::WindowText), hour ? 4 : 1));
        p.drawLine(QPointF(0, hour ? -78 : -86), QPointF(0, -92));
        p.rotate(6);
    }

    // A hand is a line from a little behind the centre, turned by its angle from twelve o'clock.
    auto hand = [&p](double degrees, double length, double width, const QColor &color) {
        p.save();
        p.rotate(degrees);
        p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, 12), QPointF(0, -length));
        p.restore();
    };
    const QColor ink = palette().color(QPalette::WindowText);
    // The hour hand turns 30 degrees per hour plus the share of the current hour already gone: at
    // 15:30, 30 × (3 + 0.5) = 105 degrees.
    hand(30.0 * ((m_time.hour() % 12) + m_time.minute() / 60.0), 50, 7, ink);
    hand(6.0 * (m_time.minute() + m_time.second() / 60.0), 74, 5, ink);
    // The second hand jumps 6 degrees per whole second, with no fraction, to match the one-second
    // tick.
    hand(6.0 * m_time.second(), 84, 2, Qt::red);
    p.setBrush(ink);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(0, 0), 5, 5);
}

} // namespace vedolan

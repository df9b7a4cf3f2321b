/*
 * Shows a borderless, always-on-top window with a text line and a gauge while a long database
 * operation runs on the GUI thread. The operation drives it through the ProgressSink calls start,
 * step and finish, in that order.
 */
#include "dbprogresswindow.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace vedolan {

TFormDBConvertProcess::TFormDBConvertProcess(QWidget *parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_text(new QLabel),
      m_gauge(new QProgressBar)
{
    setObjectName(QStringLiteral("FormDBConvertProcess"));
    setFixedSize(285, 100);
    m_gauge->setTextVisible(false);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(new QLabel(QStringLiteral("Процесс может занять несколько минут.")));
    layout->addWidget(new QLabel(QStringLiteral("Пожалуйста, подождите.")));
    layout->addWidget(m_gauge);
}

void TFormDBConvertProcess::start(const QString &text, int maximum)
{
    m_text->setText(text);
    // A maximum of 0 or less becomes 1, because a 0..0 range turns the bar into a busy indicator.
    m_gauge->setRange(0, std::max(maximum, 1));
    m_gauge->setValue(0);
    if (const QScreen *screen = QApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    show();
    // Shown at once: the operation runs on this thread.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TFormDBConvertProcess::step()
{
    // Clamped at the maximum, so extra steps leave the gauge full. User input stays excluded while
    // events are processed, so no clicks or keys act during the operation.
    m_gauge->setValue(std::min(m_gauge->value() + 1, m_gauge->maximum()));
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TFormDBConvertProcess::finish()
{
    hide();
}

} // namespace vedolan

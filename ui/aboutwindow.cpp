/*
 * Builds the about dialog: a sunken panel holding a style icon, an enlarged bold title, the
 * version line and a word-wrapped purpose, above a right-aligned default close button that accepts
 * the dialog. The same widget also serves as the start-up splash. showSplash strips the frame and
 * the button and puts the window on screen at once. endSplash, which acts only after showSplash,
 * hides the window and gives back the dialog flags and the button. Because the layout fixes the
 * size, each switch ends with adjustSize so the window fits its current content.
 */
#include "aboutwindow.h"

#include "version.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace vedolan {

TAboutBox::TAboutBox(QWidget *parent)
    : QDialog(parent), m_close(new QPushButton(QStringLiteral("&Закрыть")))
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("О программе"));

    auto *panel = new QFrame;
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setMinimumWidth(380);

    auto *icon = new QLabel;
    icon->setPixmap(style()->standardIcon(QStyle::SP_DesktopIcon).pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop);

    auto *title = new QLabel(QStringLiteral("Ведолан\nпромышленных материалов"));
    title->setObjectName(QStringLiteral("ProductName"));
    QFont big = title->font();
    // Scales the label's own point size by 1.6, so a 9 pt default font becomes 14.4 pt.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    title->setFont(big);

    auto *version = new QLabel(versionText());
    version->setObjectName(QStringLiteral("Version"));
    auto *purpose = new QLabel(QStringLiteral("Раскрой листовых материалов на детали мебели"));
    purpose->setWordWrap(true);

    auto *texts = new QVBoxLayout;
    texts->addWidget(title);
    texts->addSpacing(8);
    texts->addWidget(version);
    texts->addWidget(purpose);
    texts->addStretch();
    auto *row = new QHBoxLayout(panel);
    row->addWidget(icon);
    row->addSpacing(12);
    row->addLayout(texts, 1);

    m_close->setDefault(true);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_close);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(panel);
    layout->addLayout(buttons);
    // SetFixedSize makes the dialog take its layout's size hint and stops the user from resizing
    // it; when the close button is hidden or shown, adjustSize refits the window.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString TAboutBox::versionText()
{
    return QStringLiteral("Версия ") + QStringLiteral(VEDOLAN_VERSION);
}

void TAboutBox::showSplash()
{
    m_splash = true;
    m_close->setVisible(false);
    // Changing a window's flags hides the widget in Qt, so show() has to follow.
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    adjustSize();
    show();
    // repaint paints at once, and processEvents lets the window system put the splash on screen
    // while start-up goes on; user input is excluded so clicks and keys are not handled yet.
    repaint();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TAboutBox::endSplash()
{
    // A dialog that was never a splash keeps its flags and stays as it is.
    if (!m_splash)
        return;
    m_splash = false;
    // Hidden before the flags change; the caller shows it again as an ordinary dialog.
    hide();
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    m_close->setVisible(true);
    adjustSize();
}

} // namespace vedolan

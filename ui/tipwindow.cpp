/*
 * Shows a dialog with one tip at a time from a text file, one tip per line. The constructor reads
 * and decodes the file once, builds the panel and button row, and wires the buttons to the step
 * methods. showTip picks a random index and raises the window, nextTip and previousTip move it
 * with wrap-around, and showCurrent copies the chosen line into the label. m_current stays -1
 * until a tip is chosen, so the text is empty before that. Toggling the check box writes
 * CB_ShowTip and saves the settings file at once.
 */
#include "tipwindow.h"

#include "core/prompt.h"
#include "settings/codepage.h"
#include "settings/settingsstore.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStyle>
#include <QVBoxLayout>

namespace vedolan {

namespace {

QStringList readTips(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened yields an empty list, which later disables both step buttons.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList tips;
    for (const QString &line : decodeUtf8OrCp1251(file.readAll()).split(QLatin1Char('\n'))) {
        // Trimming also strips a trailing carriage return from CRLF lines, and blank lines are
        // dropped so every entry is a real tip.
        const QString tip = line.trimmed();
        if (!tip.isEmpty())
            tips.append(tip);
    }
    return tips;
}

} // namespace

QString TFormTipOfDay::defaultTipsFile()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Tips.txt");
}

TFormTipOfDay::TFormTipOfDay(const QString &tipsFile, SettingsStore &settings, QString settingsFile,
                             UserPrompt &prompt, QWidget *parent)
    : QDialog(parent), m_settings(settings), m_settingsFile(std::move(settingsFile)),
      m_prompt(prompt), m_tips(readTips(tipsFile)), m_text(new QLabel),
      m_showAtStart(new QCheckBox(QStringLiteral("Показывать при запуске"))),
      m_next(new QPushButton(QStringLiteral("Следующий"))),
      m_previous(new QPushButton(QStringLiteral("Предыдущий")))
{
    setObjectName(QStringLiteral("FormTipOfDay"));
    setWindowTitle(QStringLiteral("А знаете ли вы, что..."));

    auto *panel = new QFrame;
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setBackgroundRole(QPalette::Base);
    panel->setAutoFillBackground(true);
    auto *icon = new QLabel;
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(40, 40));
    icon->setAlignment(Qt::AlignTop);
    m_text->setObjectName(QStringLiteral("TipText"));
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Plain text keeps any markup in the tips file from being interpreted.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setMinimumSize(360, 110);
    auto *heading = new QLabel(windowTitle());
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    heading->setFont(bold);
    auto *texts = new QVBoxLayout;
    texts->addWidget(heading);
    texts->addWidget(m_text, 1);
    auto *row = new QHBoxLayout(panel);
    row->addWidget(icon);
    row->addLayout(texts, 1);

    m_showAtStart->setObjectName(QStringLiteral("CB_ShowTip"));
    // The box is set before the toggled signal is connected, so this initial state is not saved
    // back.
    m_showAtStart->setChecked(m_settings.checked(setting::CB_ShowTip));
    connect(m_showAtStart, &QCheckBox::toggled, this, &TFormTipOfDay::storeShowSetting);

    m_previous->setObjectName(QStringLiteral("BtnPrevious"));
    m_next->setObjectName(QStringLiteral("BtnNext"));
    auto *close = new QPushButton(QStringLiteral("Закрыть"));
    close->setObjectName(QStringLiteral("BtnClose"));
    close->setDefault(true);
    connect(m_previous, &QPushButton::clicked, this, &TFormTipOfDay::previousTip);
    connect(m_next, &QPushButton::clicked, this, &TFormTipOfDay::nextTip);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // The buttons are only disabled here, so nextTip and previousTip still guard against an empty
    // list when called directly.
    const bool any = !m_tips.isEmpty();
    m_previous->setEnabled(any);
    m_next->setEnabled(any);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_showAtStart);
    buttons->addStretch();
    buttons->addWidget(m_previous);
    buttons->addWidget(m_next);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(panel, 1);
    layout->addLayout(buttons);
}

QString TFormTipOfDay::currentText() const
{
    // Returns an empty string while no tip has been chosen.
    return m_current < 0 ? QString() : m_tips.at(m_current);
}

void TFormTipOfDay::showTip()
{
    if (!m_tips.isEmpty())
        m_current = int(QRandomGenerator::global()->bounded(qsizetype(m_tips.size())));
    showCurrent();
    show();
    raise();
    activateWindow();
}

void TFormTipOfDay::nextTip()
{
    if (m_tips.isEmpty())
        return;
    // With three tips, index 2 wraps to (2+1)%3 = 0.
    m_current = (m_current + 1) % int(m_tips.size());
    showCurrent();
}

void TFormTipOfDay::previousTip()
{
    if (m_tips.isEmpty())
        return;
    // Adding the size keeps the left operand non-negative, so with five tips index 0 goes to
    // (0+5-1)%5 = 4 rather than -1.
    m_current = (m_current + int(m_tips.size()) - 1) % int(m_tips.size());
    showCurrent();
}

void TFormTipOfDay::showCurrent()
{
    m_text->setText(currentText());
}

void TFormTipOfDay::storeShowSetting(bool on)
{
    m_settings.setChecked(setting::CB_ShowTip, on);
    QString error;
    // If saving fails, the setting stays changed in memory and the error is shown under the
    // dialog's title.
    if (!m_settings.save(m_settingsFile, &error))
        m_prompt.tell(error, windowTitle(), Icon::Error);
}

} // namespace vedolan

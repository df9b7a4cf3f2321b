/*
 * A Yes/No question box with a "Больше не задавать вопрос" checkbox. ask shows the text modally
 * and records which button answered in m_answer. While the checkbox stays checked from an earlier
 * ask, later calls return that stored answer without showing the window, until reset unchecks it.
 */
#include "mergequestion.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace vedolan {

TFormMessageBox::TFormMessageBox(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormMessageBox"));
    setWindowTitle(QStringLiteral("Объединение деталей"));
    auto *icon = new QLabel;
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    m_text = new QLabel;
    m_text->setWordWrap(true);
    m_text->setMinimumWidth(360);
    m_yes = new QPushButton(QStringLiteral("Да"));
    m_yes->setObjectName(QStringLiteral("BtnYes"));
    m_yes->setDefault(true);
    m_no = new QPushButton(QStringLiteral("Нет"));
    m_no->setObjectName(QStringLiteral("BtnNo"));
    m_dontAsk = new QCheckBox(QStringLiteral("Больше не задавать вопрос"));
    m_dontAsk->setObjectName(QStringLiteral("CheckBox1"));
    // Both buttons accept the dialog, and the answer is carried in m_answer, not in the exec()
    // result.
    connect(m_yes, &QPushButton::clicked, this, [this] {
        m_answer = Answer::Yes;
        accept();
    });
    connect(m_no, &QPushButton::clicked, this, [this] {
        m_answer = Answer::No;
        accept();
    });

    auto *top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(m_text, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_dontAsk);
    buttons->addStretch();
    buttons->addWidget(m_yes);
    buttons->addWidget(m_no);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
}

Answer TFormMessageBox::ask(const QString &text)
{
    // If the box was closed without a button while the checkbox was checked, m_answer stays No,
    // and every later call returns No.
    if (m_dontAsk->isChecked())
        return m_answer;
    // Each "\r" becomes "\n" so that the text's line breaks show in the label.
    m_text->setText(QString(text).replace(u'\r', u'\n'));
    m_answer = Answer::No; // closing the box without a button answers No
    exec();
    return m_answer;
}

void TFormMessageBox::reset()
{
    m_dontAsk->setChecked(false);
}

void TFormMessageBox::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Focus is moved to "Да" on every show, not only the first.
    m_yes->setFocus(Qt::OtherFocusReason);
}

} // namespace vedolan

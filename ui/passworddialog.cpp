#include "passworddialog.h"

#include "dialogsupport.h"

#include "core/prompt.h"
#include "settings/password.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace vedolan {

TPasswordForm::TPasswordForm(QString storedValue, UserPrompt &prompt, QWidget *parent)
    : QDialog(parent), m_stored(std::move(storedValue)), m_prompt(prompt), m_edit(new QLineEdit)
{
    setObjectName(QStringLiteral("PasswordForm"));
    setWindowTitle(QStringLiteral("Пароль"));

    auto *label = new QLabel(QStringLiteral("&Введите пароль:"));
    label->setBuddy(m_edit);
    m_edit->setObjectName(QStringLiteral("Password"));
    m_edit->setEchoMode(QLineEdit::Password);
    m_edit->setMaxLength(password::kMaxLength);
    // What is typed is upper case, as the password is compared.
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString &text) {
        const QString upper = QLocale().toUpper(text);
        if (upper != text) {
            const int cursor = m_edit->cursorPosition();
            m_edit->setText(upper);
            m_edit->setCursorPosition(cursor);
        }
    });

    QPushButton *ok =
        makeButton("BtnOK", dlgmsg::okCaption(), QStringLiteral("Вход в программу"), this);
    ok->setDefault(true);
    QPushButton *cancel = makeButton("BtnCancel", dlgmsg::cancelCaption(),
                                     QStringLiteral("Завершить работу программы"), this);
    connect(ok, &QPushButton::clicked, this, &TPasswordForm::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_edit);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    setMinimumWidth(260);
}

TServerPasswordForm::TServerPasswordForm(const QString &where, bool wrongBefore, QWidget *parent)
    : QDialog(parent), m_edit(new QLineEdit)
{
    setObjectName(QStringLiteral("ServerPasswordForm"));
    setWindowTitle(QStringLiteral("Пароль сервера базы данных"));
    auto *text =
        new QLabel((wrongBefore ? QStringLiteral("Сервер не принял пароль. ") : QString()) +
                   QStringLiteral("Введите пароль для базы данных\n") + where);
    text->setWordWrap(true);
    auto *label = new QLabel(QStringLiteral("&Пароль:"));
    label->setBuddy(m_edit);
    m_edit->setObjectName(QStringLiteral("ServerPassword"));
    m_edit->setEchoMode(QLineEdit::Password);

    QPushButton *ok =
        makeButton("BtnOK", dlgmsg::okCaption(), QStringLiteral("Соединиться с сервером"), this);
    ok->setDefault(true);
    QPushButton *cancel = makeButton("BtnCancel", dlgmsg::cancelCaption(),
                                     QStringLiteral("Работать без базы данных"), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(label);
    layout->addWidget(m_edit);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    setMinimumWidth(360);
}

void TServerPasswordForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    raise();
    activateWindow();
    m_edit->setFocus();
}

QString TServerPasswordForm::password() const
{
    return m_edit->text();
}

void TPasswordForm::accept()
{
    if (password::matches(m_edit->text(), m_stored)) {
        QDialog::accept();
        return;
    }
    m_prompt.tell(wrongPasswordText(), windowTitle(), Icon::Warning);
    m_edit->setFocus();
    m_edit->selectAll();
}

} // namespace vedolan

/*
 * Builds two password dialogs from one shared layout. The start-up one checks the typed text
 * against a stored value and stays open until it matches. The server one only collects text that
 * the caller reads through password().
 */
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

namespace {

// The password field under its buddy caption, and OK (accepting through the dialog's own accept)
// and "Отказ" with their hints, laid out under the widgets given first.
void layOutPasswordDialog(QDialog *dialog, QLineEdit *edit, const QString &caption,
                          const QString &okHint, const QString &cancelHint,
                          const QList<QWidget *> &above = {})
{
    auto *label = new QLabel(caption);
    label->setBuddy(edit);
    edit->setEchoMode(QLineEdit::Password);
    QPushButton *ok = makeButton("BtnOK", dlgmsg::okCaption(), okHint, dialog);
    ok->setDefault(true);
    QPushButton *cancel = makeButton("BtnCancel", dlgmsg::cancelCaption(), cancelHint, dialog);
    // QDialog::accept is virtual, so in TPasswordForm this click runs the overriding accept with
    // its password check.
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    // The layout is installed on the dialog itself, which takes ownership of the label, edit and
    // buttons added to it.
    auto *layout = new QVBoxLayout(dialog);
    for (QWidget *w : above)
        layout->addWidget(w);
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addSpacing(6);
    layout->addLayout(buttons);
}

} // namespace

TPasswordForm::TPasswordForm(QString storedValue, UserPrompt &prompt, QWidget *parent)
    : QDialog(parent), m_stored(std::move(storedValue)), m_prompt(prompt), m_edit(new QLineEdit)
{
    setObjectName(QStringLiteral("PasswordForm"));
    setWindowTitle(QStringLiteral("Пароль"));

    m_edit->setObjectName(QStringLiteral("Password"));
    m_edit->setMaxLength(password::kMaxLength);
    // What is typed is upper case, as the password is compared.
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString &text) {
        // Upper case follows the default locale. setText would move the cursor to the end, so its
        // position is saved first and put back afterwards.
        const QString upper = QLocale().toUpper(text);
        // Text that is already upper case is left alone, so plain typing doesn't reset the field.
        if (upper != text) {
            const int cursor = m_edit->cursorPosition();
            m_edit->setText(upper);
            m_edit->setCursorPosition(cursor);
        }
    });

    layOutPasswordDialog(this, m_edit, QStringLiteral("&Введите пароль:"),
                         QStringLiteral("Вход в программу"),
                         QStringLiteral("Завершить работу программы"));
    setMinimumWidth(260);
}

TServerPasswordForm::TServerPasswordForm(const QString &where, bool wrongBefore, QWidget *parent)
    : QDialog(parent), m_edit(new QLineEdit)
{
    setObjectName(QStringLiteral("ServerPasswordForm"));
    setWindowTitle(QStringLiteral("Пароль сервера базы данных"));
    // After a rejected attempt the text starts with a note that the server did not take the
    // password.
    auto *text =
        new QLabel((wrongBefore ? QStringLiteral("Сервер не принял пароль. ") : QString()) +
                   QStringLiteral("Введите пароль для базы данных\n") + where);
    text->setWordWrap(true);
    m_edit->setObjectName(QStringLiteral("ServerPassword"));
    layOutPasswordDialog(this, m_edit, QStringLiteral("&Пароль:"),
                         QStringLiteral("Соединиться с сервером"),
                         QStringLiteral("Работать без базы данных"), {text});
    setMinimumWidth(360);
}

void TServerPasswordForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Raising and activating the window brings it above the splash window and gives it the
    // keyboard.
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
    // On a wrong password the dialog stays open, and the text is selected so the next attempt
    // replaces it.
    if (password::matches(m_edit->text(), m_stored)) {
        QDialog::accept();
        return;
    }
    m_prompt.tell(wrongPasswordText(), windowTitle(), Icon::Warning);
    m_edit->setFocus();
    m_edit->selectAll();
}

} // namespace vedolan

/*
 * Implements the core's question, message and server-password calls as modal windows parented to
 * m_parent, which setParent can change at any time. Captions of buttons are set explicitly rather
 * than taken from the standard button texts.
 */
#include "messageboxprompt.h"

#include "passworddialog.h"

#include <QMessageBox>
#include <QPushButton>

namespace vedolan {

namespace {
// Each "\r" becomes "\n" so that line breaks in core texts show in the message box.
QString lines(const QString &text)
{
    return QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}
} // namespace

Answer MessageBoxPrompt::ask(const QString &text, const QString &caption, Buttons buttons)
{
    QMessageBox box(QMessageBox::Question, caption, lines(text), QMessageBox::NoButton, m_parent);
    QAbstractButton *yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
    QAbstractButton *no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
    QAbstractButton *cancel = nullptr;
    if (buttons == Buttons::YesNoCancel)
        cancel = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    // Escape presses Cancel when there is one, otherwise No.
    box.setEscapeButton(cancel ? cancel : no);
    box.exec();
    if (box.clickedButton() == yes)
        return Answer::Yes;
    if (box.clickedButton() == no)
        return Answer::No;
    // If the box closed with no button recorded, the answer is Cancel for the three-button form
    // and No for Yes/No.
    return cancel ? Answer::Cancel : Answer::No;
}

void MessageBoxPrompt::tell(const QString &text, const QString &caption, Icon icon)
{
    // Information maps to Information, Error to Critical, and any other icon to Warning.
    const QMessageBox::Icon boxIcon = icon == Icon::Information ? QMessageBox::Information
                                      : icon == Icon::Error     ? QMessageBox::Critical
                                                                : QMessageBox::Warning;
    QMessageBox box(boxIcon, caption, lines(text), QMessageBox::NoButton, m_parent);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

std::optional<QString> MessageBoxPrompt::askServerPassword(const QString &where, bool wrongBefore)
{
    TServerPasswordForm form(where, wrongBefore, m_parent);
    // A cancelled password window gives nullopt; after OK the typed password is returned.
    if (form.exec() != QDialog::Accepted)
        return std::nullopt;
    return form.password();
}

} // namespace vedolan

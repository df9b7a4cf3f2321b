/*
 * Builds and runs the modal dialog in which an import picks one entry from a list, and the chooser
 * that answers each import question with a fresh copy of it. choose fills the label and the combo
 * box, shows either "&OK" or "&Далее" as the default button and runs the dialog; showEvent then
 * preselects the first entry, gives the combo box the focus and centres the window. Both visible
 * buttons accept and "Отказ" rejects, so the caller only tells accepted from cancelled.
 */
#include "importdialog.h"

#include "core/messages.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace vedolan {

TFormImportParams::TFormImportParams(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(msg::importParametersCaption());
    setModal(true);
    Label1 = new QLabel(this);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setEditable(false);
    ComboBox1->setMinimumWidth(260);
    ComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    Label1->setBuddy(ComboBox1);
    BtnOK = new QPushButton(QStringLiteral("&OK"), this);
    BtnNext = new QPushButton(QStringLiteral("&Далее"), this);
    BtnCancel = new QPushButton(QStringLiteral("Отказ"), this);
    // Both buttons accept in the same way; choose has already hidden one of them, so which one was
    // pressed never changes the result.
    for (QPushButton *b : {BtnOK, BtnNext})
        connect(b, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    // "&OK" and "&Далее" share one place: only one of them is shown.
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnNext);
    buttons->addWidget(BtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(ComboBox1);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    // A fixed size taken from the layout: the window cannot be resized, and it widens with the
    // longest entry because the combo box adjusts to its contents.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

std::optional<QString> TFormImportParams::choose(const QString &prompt, const QStringList &entries,
                                                 ChoiceButton button)
{
    Label1->setText(prompt);
    ComboBox1->clear();
    ComboBox1->addItems(entries);
    const bool next = button == ChoiceButton::Next;
    BtnNext->setVisible(next);
    BtnOK->setVisible(!next);
    (next ? BtnNext : BtnOK)->setDefault(true);
    (next ? BtnOK : BtnNext)->setDefault(false);
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    // The index is -1 only for an empty list, because showEvent selects entry 0 otherwise; that
    // case gives an empty string, which the caller can tell apart from Cancel.
    return ComboBox1->currentIndex() >= 0 ? ComboBox1->currentText() : QString();
}

std::optional<QString> ImportParamsChooser::chooseImportEntry(const QString &prompt,
                                                              const QStringList &entries,
                                                              ChoiceButton button)
{
    // A new dialog on the stack for each question, so nothing carries over from one choice to the
    // next.
    TFormImportParams form(m_parent);
    return form.choose(prompt, entries, button);
}

void TFormImportParams::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Runs on every show, after choose has filled the list, so each question starts on its first
    // entry.
    ComboBox1->setCurrentIndex(ComboBox1->count() > 0 ? 0 : -1);
    ComboBox1->setFocus(Qt::OtherFocusReason);
    // Centred on the screen, not on the window that asked.
    if (QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
}

} // namespace vedolan

#pragma once

#include "dialogsupport.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace vedolan {

// The column of command buttons at the right of a list dialog, closed by the button that ends
// the dialog and "Справка".
template <typename Dialog> class ButtonColumn : public QVBoxLayout
{
public:
    explicit ButtonColumn(Dialog *dialog) : m_dialog(dialog) {}

    // A button that runs a member of the dialog or any callable.
    template <typename Run>
    QPushButton *add(const char *name, const QString &caption, const QString &hint, Run run)
    {
        QPushButton *b = makeButton(name, caption, hint, m_dialog);
        QObject::connect(b, &QPushButton::clicked, m_dialog, run);
        addWidget(b);
        return b;
    }
    // The space, the closing button (the default one) and the help button.
    void close(const char *name, const QString &caption, const QString &hint, bool isDefault)
    {
        addStretch();
        QPushButton *b = add(name, caption, hint, [dialog = m_dialog] { dialog->accept(); });
        b->setDefault(isDefault);
        addWidget(m_dialog->helpButton());
    }

private:
    Dialog *m_dialog;
};

} // namespace vedolan

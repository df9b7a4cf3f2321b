#pragma once

#include "core/prompt.h"

class QWidget;

namespace vedolan {

// Questions and messages of the core as message boxes, modal to the given window; the server
// password window too.
class MessageBoxPrompt : public UserPrompt, public PasswordSource
{
public:
    explicit MessageBoxPrompt(QWidget *parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget *parent) { m_parent = parent; }

    Answer ask(const QString &text, const QString &caption, Buttons buttons) override;
    void tell(const QString &text, const QString &caption, Icon icon) override;
    // The server password window (TServerPasswordForm).
    std::optional<QString> askServerPassword(const QString &where, bool wrongBefore) override;

private:
    QWidget *m_parent;
};

} // namespace vedolan

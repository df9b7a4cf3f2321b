#pragma once

#include "core/prompt.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace vedolan {

// The merge question of the order dialog: "Да", "Нет" and "Больше не задавать вопрос". Once the
// box was checked, the answer given with it comes back at once without a window until reset().
class TFormMessageBox : public QDialog
{
    Q_OBJECT
public:
    explicit TFormMessageBox(QWidget *parent = nullptr);

    Answer ask(const QString &text);
    // Asks again from now on (the order dialog calls it every time it is shown).
    void reset();
    QPushButton *yesButton() const { return m_yes; }
    QPushButton *noButton() const { return m_no; }
    QCheckBox *dontAskBox() const { return m_dontAsk; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *m_text = nullptr;
    QPushButton *m_yes = nullptr;
    QPushButton *m_no = nullptr;
    QCheckBox *m_dontAsk = nullptr;
    Answer m_answer = Answer::No;
};

} // namespace vedolan

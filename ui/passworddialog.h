#pragma once

#include <QDialog>

class QLineEdit;

namespace vedolan {

class UserPrompt;

// "Пароль": the start-up password. OK closes the window only with the right password; a wrong
// one is told and may be typed again, any number of times. "Отказ" ends the program.
class TPasswordForm : public QDialog
{
    Q_OBJECT
public:
    TPasswordForm(QString storedValue, UserPrompt &prompt, QWidget *parent = nullptr);
    QLineEdit *edit() const { return m_edit; }

    static QString wrongPasswordText() { return QStringLiteral("Неверный пароль"); }

public slots:
    void accept() override;

private:
    QString m_stored;
    UserPrompt &m_prompt;
    QLineEdit *m_edit;
};

// "Пароль сервера базы данных": the password a database server asks for when none of libpq's own
// places holds one. What is typed stays in memory; nothing of it is stored.
class TServerPasswordForm : public QDialog
{
    Q_OBJECT
public:
    TServerPasswordForm(const QString &where, bool wrongBefore, QWidget *parent = nullptr);
    QLineEdit *edit() const { return m_edit; }
    QString password() const;

protected:
    // Shown while the splash window is up: the window takes the keyboard at once.
    void showEvent(QShowEvent *event) override;

private:
    QLineEdit *m_edit;
};

} // namespace vedolan

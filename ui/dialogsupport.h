#pragma once

#include "core/typednumbers.h"

#include <QDialog>
#include <QGroupBox>
#include <QString>

#include <optional>

class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QRadioButton;

namespace vedolan {

class UserPrompt;

// Texts that several dialogs show, each written once.
struct dlgmsg
{
    static QString helpCaption() { return QStringLiteral("Справка"); }
    static QString helpHint() { return QStringLiteral("Вызов справочной системы"); }
    static QString okCaption() { return QStringLiteral("&OK"); }
    static QString cancelCaption() { return QStringLiteral("Отказ"); }
    static QString confirmCaption() { return QStringLiteral("Подтверждение"); }
    static QString inputErrorCaption() { return QStringLiteral("Ошибка во входных данных"); }
    static QString badParameter(const QString &name)
    {
        return QStringLiteral("Недопустимое числовое значение в параметре: ") + name;
    }
};

// A dialog with a help topic: its "Справка" button and F1 emit helpRequested with the topic page
// ("opt_method.htm"); the help window of the program connects to it.
class HelpTopicDialog : public QDialog
{
    Q_OBJECT
public:
    HelpTopicDialog(QString topic, QWidget *parent = nullptr);
    const QString &helpTopic() const { return m_topic; }
    // A dialog whose pages have topics of their own changes it with the page.
    void setHelpTopic(QString topic) { m_topic = std::move(topic); }
    // The "Справка" button of this dialog (made once, placed by the dialog's layout).
    QPushButton *helpButton();

    // The names and hints of the "&OK" and "Отказ" buttons of a dialog.
    struct ButtonRow
    {
        const char *okName;
        QString okHint;
        const char *cancelName;
        QString cancelHint;
        const char *helpName;
    };
    // The row of "&OK" (the default button, calling tryAccept), "Отказ" (rejecting) and
    // "Справка" at the right.
    QHBoxLayout *makeButtonRow(const ButtonRow &row);

public slots:
    // OK: a dialog checks its fields here and accepts when they are right.
    virtual void tryAccept() { accept(); }

signals:
    void helpRequested(const QString &topic);

private:
    QString m_topic;
    QPushButton *m_helpButton = nullptr;
};

// A push button that never takes Enter for itself (Enter belongs to the default button).
QPushButton *makeButton(const char *name, const QString &caption, const QString &hint,
                        QWidget *parent = nullptr);
// The caption of a field, with its "&" mnemonic leading to the field.
QLabel *buddyLabel(const QString &caption, QWidget *field);

// Tells a bad entry, then brings its field forward: the tab page that holds it becomes current,
// the field gets the focus and its text is selected.
void rejectField(UserPrompt &prompt, QWidget *field, const QString &text, const QString &caption);

// A titled group of radio buttons with one index, as the stored options keep it: -1 while no
// button is selected.
class RadioGroup : public QGroupBox
{
    Q_OBJECT
    Q_PROPERTY(int itemIndex READ itemIndex WRITE setItemIndex)
public:
    RadioGroup(const QString &title, const QStringList &items, QWidget *parent = nullptr);
    int itemIndex() const;
    void setItemIndex(int index);
    QRadioButton *button(int index) const;

private:
    QButtonGroup *m_group;
};

// The text with "." and "," replaced by the user's decimal separator, trimmed.
QString normalizeDecimal(const QString &text);

} // namespace vedolan

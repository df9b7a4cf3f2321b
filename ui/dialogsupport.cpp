/*
 * Provides the shared dialog parts. HelpTopicDialog ties F1 and one help button to a single
 * helpRequested signal carrying its topic, and builds the OK, Cancel, Help row whose OK calls the
 * virtual tryAccept, so each subclass checks its fields before accepting. rejectField reports a
 * bad field and makes it visible and focused. RadioGroup wraps a button group whose ids are the
 * item indexes, and normalizeDecimal unifies the decimal separators.
 */
#include "dialogsupport.h"

#include "core/prompt.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace vedolan {

HelpTopicDialog::HelpTopicDialog(QString topic, QWidget *parent)
    : QDialog(parent), m_topic(std::move(topic))
{
    auto *f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, [this] { emit helpRequested(m_topic); });
}

QPushButton *HelpTopicDialog::helpButton()
{
    // Made once and kept, so every caller gets the same button; makeButtonRow only renames it.
    if (!m_helpButton) {
        m_helpButton = makeButton("BtnHelp", dlgmsg::helpCaption(), dlgmsg::helpHint(), this);
        connect(m_helpButton, &QPushButton::clicked, this, [this] { emit helpRequested(m_topic); });
    }
    return m_helpButton;
}

QHBoxLayout *HelpTopicDialog::makeButtonRow(const ButtonRow &row)
{
    QPushButton *ok = makeButton(row.okName, dlgmsg::okCaption(), row.okHint, this);
    ok->setDefault(true);
    QPushButton *cancel = makeButton(row.cancelName, dlgmsg::cancelCaption(), row.cancelHint, this);
    QPushButton *help = helpButton();
    help->setObjectName(QLatin1String(row.helpName));
    connect(ok, &QPushButton::clicked, this, &HelpTopicDialog::tryAccept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *layout = new QHBoxLayout;
    layout->addStretch();
    layout->addWidget(ok);
    layout->addWidget(cancel);
    layout->addWidget(help);
    return layout;
}

QPushButton *makeButton(const char *name, const QString &caption, const QString &hint,
                        QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(hint);
    // Not auto-default, so Enter goes to the OK button marked default in makeButtonRow rather than
    // to the focused button.
    button->setAutoDefault(false);
    return button;
}

QLabel *buddyLabel(const QString &caption, QWidget *field)
{
    auto *label = new QLabel(caption);
    label->setBuddy(field);
    return label;
}

void rejectField(UserPrompt &prompt, QWidget *field, const QString &text, const QString &caption)
{
    prompt.tell(text, caption, Icon::Warning);
    if (!field)
        return;
    // Open every tab page on the way up, so that the field is visible.
    for (QWidget *child = field, *parent = field->parentWidget(); parent;
         child = parent, parent = parent->parentWidget()) {
        // A QTabWidget keeps its pages in a QStackedWidget. Switching both the stack and the tab
        // widget keeps the tab bar in step with the page shown.
        if (auto *stack = qobject_cast<QStackedWidget *>(parent)) {
            stack->setCurrentWidget(child);
            if (auto *tabs = qobject_cast<QTabWidget *>(stack->parentWidget()))
                tabs->setCurrentWidget(child);
        }
    }
    field->setFocus(Qt::OtherFocusReason);
    if (auto *edit = qobject_cast<QLineEdit *>(field))
        edit->selectAll();
}

RadioGroup::RadioGroup(const QString &title, const QStringList &items, QWidget *parent)
    : QGroupBox(title, parent), m_group(new QButtonGroup(this))
{
    auto *layout = new QVBoxLayout(this);
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items[i], this);
        // Each button's id is its index, which itemIndex and setItemIndex rely on.
        m_group->addButton(button, i);
        layout->addWidget(button);
    }
}

int RadioGroup::itemIndex() const
{
    // -1 when no button is checked.
    return m_group->checkedId();
}

void RadioGroup::setItemIndex(int index)
{
    // An index without a button, such as -1, unchecks every button.
    if (QAbstractButton *b = m_group->button(index)) {
        b->setChecked(true);
        return;
    }
    // An exclusive group keeps one button on; none is selected only with exclusion off.
    m_group->setExclusive(false);
    for (QAbstractButton *b : m_group->buttons())
        b->setChecked(false);
    m_group->setExclusive(true);
}

QRadioButton *RadioGroup::button(int index) const
{
    return qobject_cast<QRadioButton *>(m_group->button(index));
}

QString normalizeDecimal(const QString &text)
{
    const QString separator = QLocale().decimalPoint();
    QString t = text;
    // Both '.' and ',' become the locale's separator. For example, "1.5" gives "1,5" where the
    // comma is the separator.
    t.replace(QLatin1Char('.'), separator);
    t.replace(QLatin1Char(','), separator);
    return t.trimmed();
}

} // namespace vedolan

#pragma once

#include "optionstore.h"

#include <QList>
#include <QPointer>

class QObject;

namespace vedolan {

// Keeps listed (control, property) pairs of a window in one section of an option store. The key
// of a pair is the control's object name, an underscore and the property name ("EditMaxRez_Text").
// Value forms: "Text" as the text, "Checked" as "True"/"False", "ItemIndex" as a decimal number.
// Restoring leaves a property alone when its key is missing or its value does not fit.
class FormStorage
{
public:
    explicit FormStorage(QString section) : m_section(std::move(section)) {}

    // property is "Text", "Checked", "ItemIndex", or the name of another Qt property (stored as
    // its text).
    void add(QObject *control, const QString &property);

    void restore(const OptionStore &store) const;
    void save(OptionStore &store) const;

    const QString &section() const { return m_section; }
    QStringList keys() const;

    static QString checkedText(bool on)
    {
        return on ? QStringLiteral("True") : QStringLiteral("False");
    }

private:
    struct Pair
    {
        QPointer<QObject> control;
        QString property;
    };
    static QString keyOf(const Pair &pair);
    QString m_section;
    QList<Pair> m_pairs;
};

} // namespace vedolan

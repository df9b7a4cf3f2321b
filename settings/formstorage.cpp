/*
 * Maps a window's (control, property) pairs to text values in one section of an option store and
 * back. qtProperty turns a design property name into the Qt property the control actually has;
 * restore() reads each key and converts the text to the property's type, and save() does the
 * reverse. Pairs whose control has been destroyed are skipped everywhere, because the QPointer
 * becomes null. Keys depend only on the object name and the design property, so the control must
 * have its object name set before it is saved or restored.
 */
#include "formstorage.h"

#include <QObject>
#include <QVariant>

namespace vedolan {
namespace {

// The Qt property that carries a design property on the controls the windows use.
QByteArray qtProperty(const QObject *control, const QString &property)
{
    // "Checked" is always the Qt property "checked", whatever the control.
    if (property == QLatin1String("Checked"))
        return "checked";
    if (property == QLatin1String("ItemIndex"))
        return control->property("currentIndex").isValid() ? "currentIndex" : "itemIndex";
    if (property == QLatin1String("Text")) {
        // The first name the control answers to wins: a line edit gives "text", a combo box
        // "currentText", a plain text edit "plainText".
        for (const char *name : {"text", "currentText", "plainText"}) {
            if (control->property(name).isValid())
                return name;
        }
        return "text";
    }
    // Any other design name is used as the Qt property name unchanged.
    return property.toLatin1();
}

} // namespace

void FormStorage::add(QObject *control, const QString &property)
{
    m_pairs.append(Pair{control, property});
}

QString FormStorage::keyOf(const Pair &pair)
{
    // A control named "EditMaxRez" with "Text" gives "EditMaxRez_Text"; an empty object name gives
    // "_Text".
    return pair.control->objectName() + QLatin1Char('_') + pair.property;
}

QStringList FormStorage::keys() const
{
    QStringList result;
    for (const Pair &pair : m_pairs) {
        if (pair.control)
            result.append(keyOf(pair));
    }
    return result;
}

void FormStorage::restore(const OptionStore &store) const
{
    for (const Pair &pair : m_pairs) {
        if (!pair.control)
            continue;
        const std::optional<QString> value = store.read(m_section, keyOf(pair));
        if (!value)
            continue;
        const QByteArray name = qtProperty(pair.control, pair.property);
        if (pair.property == QLatin1String("Checked")) {
            // Any casing of "True" turns the box on; every other text, including "1", turns it
            // off.
            pair.control->setProperty(
                name, value->compare(QLatin1String("True"), Qt::CaseInsensitive) == 0);
        } else if (pair.property == QLatin1String("ItemIndex")) {
            bool ok = false;
            // A value that is not a whole number, such as "abc", leaves the index as it was.
            const int index = value->toInt(&ok);
            if (ok)
                pair.control->setProperty(name, index);
        } else {
            pair.control->setProperty(name, *value);
        }
    }
}

void FormStorage::save(OptionStore &store) const
{
    for (const Pair &pair : m_pairs) {
        if (!pair.control)
            continue;
        // The same property name as restore() is looked up, so a value saved from a control goes
        // back to the same property.
        const QVariant v = pair.control->property(qtProperty(pair.control, pair.property));
        QString text;
        if (pair.property == QLatin1String("Checked"))
            text = checkedText(v.toBool());
        else if (pair.property == QLatin1String("ItemIndex"))
            text = QString::number(v.toInt());
        else
            text = v.toString();
        store.write(m_section, keyOf(pair), text);
    }
}

} // namespace vedolan

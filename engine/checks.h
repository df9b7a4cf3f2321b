#pragma once

#include <QString>

namespace vedolan {

class TZakaz;

// What the checks before a calculation found.
struct OrderCheck
{
    // FillPercent: the strip fill percentage of the method (refused by the calculation job).
    enum class Refusal { None, Sheet, MaxRez, NoDetails, MaxRezSheet, FillPercent };
    Refusal refusal = Refusal::None;
    int detail = 0;               // 1-based position of the refused detail
    QString message;              // the refusal's text
    int total = 0;                // details to cut per complete set
    bool textureQuestion = false; // textured details on a sheet without texture: ask first

    bool refused() const { return refusal != Refusal::None; }
    static QString caption() { return QStringLiteral("Построение невозможно"); }
    static QString textureText()
    {
        return QStringLiteral(
            "Листы без текстуры. Направление текстуры деталей игнорируется.\rПродолжить?");
    }
    static QString textureCaption() { return QStringLiteral("Листы без текстуры"); }
};

// Validates the order against the standard sheet (or strip) and the maximum cut before a
// calculation: every detail must fit the sheet and the maximum cut, there must be something to
// cut, and the maximum cut may not be shorter than both sides of the sheet.
OrderCheck checkOrder(const TZakaz &order);

// The strip fill percentage of the cutting method as the user typed it: a number above 0.
// Returns the messages to show (empty when the value is accepted).
QStringList checkFillPercent(const QString &text, double *value);

} // namespace vedolan

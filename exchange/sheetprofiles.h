#pragma once

#include "sheetimport.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <utility>

namespace vedolan {

class OptionStore;

// A column mapping kept under a name: the header row's texts it was made for, where the details
// begin below it, the meaning of each column and the units.
struct SheetProfile
{
    QStringList headers; // the cells of the header row, trimmed, without the empty ones at its end
    int rowsBelowHeader = 1; // from the header row to the first row of details
    std::map<SheetField, int> columns;
    SizeUnit units = SizeUnit::Millimetre;

    // The row (0-based) among the first rows of the sheet that holds this header.
    std::optional<int> headerRowIn(const Sheet &sheet) const;
};

// The profiles in a section of the program's own store, one value each under its name.
class SheetProfiles
{
public:
    explicit SheetProfiles(OptionStore &store) : m_store(store) {}
    QStringList names() const;
    std::optional<SheetProfile> profile(const QString &name) const;
    // Keeps the profile under the name (a "/" or "\" in it becomes "-"); gives the name it is
    // kept under, empty when the name is blank and nothing was kept.
    QString save(const QString &name, const SheetProfile &profile);
    // The first profile (by name) whose header is one of the first rows of the sheet, with that
    // row (0-based).
    std::optional<std::pair<QString, int>> matching(const Sheet &sheet) const;

    // The header texts of a row as a profile keeps them.
    static QStringList headersOf(const QStringList &cells);

private:
    OptionStore &m_store;
};

} // namespace vedolan

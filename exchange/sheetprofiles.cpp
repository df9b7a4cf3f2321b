/*
 * Keeps named sheet-import profiles as compact JSON text, one value per name in a section of the
 * option store, and finds which saved profile fits a sheet. save() writes a profile as a JSON
 * object holding its header texts, its row offset, its column map keyed by field and its unit key.
 * profile() reads that object back, drops unknown fields and out-of-range columns, and falls back
 * to defaults. matching() walks names() in case-insensitive order and asks each profile's
 * headerRowIn(), which compares the sheet's first rows, normalised by headersOf(), with the saved
 * header list.
 */
#include "sheetprofiles.h"

#include "settings/optionstore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace vedolan {

namespace {

const QString kProfileSection = QStringLiteral("SheetImportProfiles");
constexpr int kHeaderSearchRows = 100; // where a profile's header is looked for

// A profile's name as a key of the store: a "/" or "\" would open a group there.
QString profileKey(const QString &name)
{
    // Trimming comes first, so " Doors/A " is kept as "Doors-A". A name of only blanks gives an
    // empty key, which save() refuses.
    QString key = name.trimmed();
    key.replace(u'/', u'-').replace(u'\\', u'-');
    return key;
}

} // namespace

QStringList SheetProfiles::headersOf(const QStringList &cells)
{
    QStringList headers;
    for (const QString &cell : cells)
        headers.append(cell.trimmed());
    // Only the trailing empty cells are removed. A row "a,,b,," gives ["a","","b"], so it still
    // matches a header saved from a row with fewer blanks at its end.
    while (!headers.isEmpty() && headers.last().isEmpty())
        headers.removeLast();
    return headers;
}

QStringList SheetProfiles::names() const
{
    QStringList names = m_store.keys(kProfileSection);
    names.sort(Qt::CaseInsensitive);
    return names;
}

std::optional<SheetProfile> SheetProfiles::profile(const QString &name) const
{
    const auto value = m_store.read(kProfileSection, profileKey(name));
    if (!value)
        return std::nullopt;
    // Text that is not a JSON object gives an empty object here, so every field below falls back
    // to its default instead of failing.
    const QJsonObject o = QJsonDocument::fromJson(value->toUtf8()).object();
    SheetProfile p;
    for (const QJsonValue &h : o[u"headers"].toArray())
        p.headers.append(h.toString());
    // A missing, zero or negative value becomes 1, so the details never start on the header row
    // itself.
    p.rowsBelowHeader = std::max(1, o[u"rowsBelowHeader"].toInt(1));
    const QJsonObject columns = o[u"columns"].toObject();
    for (auto it = columns.begin(); it != columns.end(); ++it) {
        const auto field = sheetFieldOfKey(it.key());
        const int column = it.value().toInt(-1);
        // An unknown field key, or a column outside 0..kMaxColumns-1, is dropped without notice.
        if (field && column >= 0 && column < sheetlimits::kMaxColumns)
            p.columns[*field] = column;
    }
    p.units = sizeUnitNamed(o[u"units"].toString()).value_or(SizeUnit::Millimetre);
    return p;
}

QString SheetProfiles::save(const QString &name, const SheetProfile &profile)
{
    const QString key = profileKey(name);
    if (key.isEmpty())
        return key;
    QJsonObject columns;
    for (const auto &[field, column] : profile.columns)
        columns[sheetFieldKey(field)] = column;
    const QJsonObject o{
        {QStringLiteral("headers"), QJsonArray::fromStringList(profile.headers)},
        {QStringLiteral("rowsBelowHeader"), profile.rowsBelowHeader},
        {QStringLiteral("columns"), columns},
        {QStringLiteral("units"), sizeUnitKey(profile.units)},
    };
    m_store.write(kProfileSection, key,
                  QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
    return key;
}

std::optional<std::pair<QString, int>> SheetProfiles::matching(const Sheet &sheet) const
{
    // names() is sorted case-insensitively, so when two profiles both fit, the one that comes
    // first in that order wins.
    for (const QString &name : names()) {
        const auto p = profile(name);
        if (!p)
            continue;
        if (const std::optional<int> row = p->headerRowIn(sheet))
            return std::pair{name, *row};
    }
    return std::nullopt;
}

std::optional<int> SheetProfile::headerRowIn(const Sheet &sheet) const
{
    if (headers.isEmpty())
        return std::nullopt;
    // Only the first 100 rows are searched, or every row when the sheet is shorter.
    const int rows = std::min<int>(int(sheet.rows.size()), kHeaderSearchRows);
    for (int r = 0; r < rows; ++r) {
        if (SheetProfiles::headersOf(sheet.rows[std::size_t(r)]) == headers)
            return r;
    }
    return std::nullopt;
}

} // namespace vedolan

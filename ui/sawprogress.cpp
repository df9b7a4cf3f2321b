/*
 * Keeps the saw progress of each order in its own JSON file and records which plan that progress
 * belongs to. sawFingerprint hashes with SHA-256 every value the cuts are derived from, so a
 * change to any of them changes the fingerprint. load returns nothing when the file is missing or
 * any version, field or range check fails. save writes the whole object at once. The folder is
 * named from a hash of the database location, so each database has its own set of progress files.
 */
#include "sawprogress.h"

#include "settings/fileio.h"
#include "settings/paths.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QJsonDocument>
#include <QJsonObject>

namespace vedolan {

namespace {

// load rejects any file whose version differs from this one.
constexpr int kVersion = 1;

// The field order is part of the fingerprint, so it must stay the same.
void addRect(QDataStream &out, const Rect &r)
{
    out << r.Left << r.Top << r.Right << r.Bottom;
}

QJsonObject positionJson(SawPosition p)
{
    return {{QStringLiteral("sheet"), p.sheet}, {QStringLiteral("done"), p.done}};
}

// A whole number of at least 0, or none.
std::optional<int> count(const QJsonValue &v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // Rejects negative, fractional and over-1e9 numbers such as -1 or 2.5; the 1e9 ceiling keeps
    // the cast within int.
    if (d < 0 || d > 1e9 || d != double(int(d)))
        return std::nullopt;
    return int(d);
}

std::optional<SawPosition> position(const QJsonValue &v)
{
    const QJsonObject o = v.toObject();
    const std::optional<int> sheet = count(o.value(QStringLiteral("sheet")));
    const std::optional<int> done = count(o.value(QStringLiteral("done")));
    if (!sheet || !done)
        return std::nullopt;
    return SawPosition{*sheet, *done};
}

} // namespace

QString sawFingerprint(const SawPlan &plan)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    const EngineParams &p = plan.params;
    // Each list is preceded by its length, so plans that differ only in how their items split into
    // lists write different bytes.
    out << p.K << p.trim << p.growX << p.growY << p.strip << int(plan.order)
        << quint64(plan.patterns.size());
    for (const ChosenPattern &c : plan.patterns) {
        out << c.sheet.height << c.sheet.width << c.pattern.repetitions
            << quint64(c.pattern.path.size());
        for (const PlacedBlank &b : c.pattern.path) {
            out << b.kind << b.variant;
            addRect(out, b.blank);
        }
        out << quint64(c.pattern.offcuts.size());
        for (const Rect &r : c.pattern.offcuts)
            addRect(out, r);
    }
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString sawnSheetsText(int sawn, int sheets)
{
    return QStringLiteral("распилено %1 из %2 листов").arg(sawn).arg(sheets);
}

SawProgressStore::SawProgressStore(QString folder) : m_folder(std::move(folder)) {}

QString SawProgressStore::defaultFolder()
{
    // Uses the first 16 hex characters of the hash of the database location as the folder name.
    const QByteArray location = paths::databaseLocation().toUtf8();
    return paths::settingsFolder() + QStringLiteral("/Распиловка/") +
           QString::fromLatin1(
               QCryptographicHash::hash(location, QCryptographicHash::Sha256).toHex().left(16));
}

QString SawProgressStore::pathOf(int zakazNo) const
{
    return m_folder + QStringLiteral("/заказ-%1.json").arg(zakazNo);
}

std::optional<SawProgress> SawProgressStore::load(int zakazNo) const
{
    // Order numbers of 0 or below have no file: load returns nothing, and save reports success
    // without writing.
    if (zakazNo <= 0)
        return std::nullopt;
    QString error;
    const std::optional<QByteArray> bytes = readWholeFile(pathOf(zakazNo), &error);
    if (!bytes)
        return std::nullopt;
    // Bytes that are not valid JSON give an empty object, which then fails the version check.
    const QJsonObject o = QJsonDocument::fromJson(*bytes).object();
    SawProgress p;
    p.fingerprint = o.value(QStringLiteral("fingerprint")).toString();
    const std::optional<SawPosition> at = position(o.value(QStringLiteral("at")));
    const std::optional<SawPosition> reached = position(o.value(QStringLiteral("reached")));
    const std::optional<int> sheets = count(o.value(QStringLiteral("sheets")));
    const std::optional<int> sawn = count(o.value(QStringLiteral("sawn")));
    // reached is compared sheet first, then done, through the defaulted comparison, so a file
    // whose reached lies before at is refused.
    if (o.value(QStringLiteral("version")).toInt() != kVersion || p.fingerprint.isEmpty() || !at ||
        !reached || !sheets || !sawn || *sawn > *sheets || *reached < *at)
        return std::nullopt;
    p.at = *at;
    p.reached = *reached;
    p.sheets = *sheets;
    p.sawn = *sawn;
    return p;
}

bool SawProgressStore::save(int zakazNo, const SawProgress &progress, QString *error) const
{
    if (zakazNo <= 0)
        return true;
    // The folder is made before writing, and any error from either step is returned through error.
    if (!makeFolder(m_folder, error))
        return false;
    const QJsonObject o{{QStringLiteral("version"), kVersion},
                        {QStringLiteral("fingerprint"), progress.fingerprint},
                        {QStringLiteral("at"), positionJson(progress.at)},
                        {QStringLiteral("reached"), positionJson(progress.reached)},
                        {QStringLiteral("sheets"), progress.sheets},
                        {QStringLiteral("sawn"), progress.sawn}};
    return writeFileAtomically(pathOf(zakazNo), QJsonDocument(o).toJson(), error);
}

} // namespace vedolan

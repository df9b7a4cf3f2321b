// Times the archive and the restore of a database of many orders and gives the sizes of the
// table files and of the archive:
//   maintenance_bench [--orders N] [--details N] [--db FOLDER|URI]
// Without --db the database is a new folder under the system's temporary folder.
#include "core/database.h"
#include "core/prompt.h"
#include "core/sqlsupport.h"
#include "core/tablelayout.h"
#include "maintenance/archive.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

using namespace vedolan;

namespace {

// Answers every question with Yes, so any confirmation asked while opening, archiving or restoring
// goes ahead unattended; information messages are dropped and all others go to stderr.
class QuietPrompt : public UserPrompt
{
public:
    Answer ask(const QString &, const QString &, Buttons) override { return Answer::Yes; }
    void tell(const QString &text, const QString &caption, Icon icon) override
    {
        if (icon != Icon::Information)
            std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
    }
};

// Sums the sizes of the plain files directly in the folder that match the wildcard; a missing
// folder gives 0.
qint64 folderSize(const QString &folder, const QString &filter)
{
    qint64 total = 0;
    for (const QFileInfo &f : QDir(folder).entryInfoList({filter}, QDir::Files))
        total += f.size();
    return total;
}

// Fills zakaz and details inside one write transaction with generated rows. Order o gets key o,
// number "o" and a date whose month is o % 12 + 1 and whose day is o % 28 + 1. Its details have
// sizes that vary with o and d, e.g. o = 1, d = 1 gives width 200 + 20 = 220 and height 300 + 28 =
// 328.
bool fill(Database &db, int orders, int details)
{
    if (!db.beginWrite())
        return false;
    QSqlQuery order = sql::query(db);
    QSqlQuery detail = sql::query(db);
    order.prepare(QStringLiteral(
        "INSERT INTO zakaz (Zakaz_No, Zakaz_Number, Zakaz_Date, Zakaz_Name, Zakaz_ListHeight, "
        "Zakaz_ListWidth, Zakaz_ComplNum, Zakaz_MaxRez) VALUES (?, ?, ?, ?, 2750, 1830, 1, 3000)"));
    detail.prepare(QStringLiteral(
        "INSERT INTO details (Zakaz_No, Detail_No, Detail_Width, Detail_Height, Detail_Number, "
        "Detail_Texture, Detail_BTop, Detail_BRight, Detail_BLeft, Detail_BBottom, Detail_Name, "
        "Detail_Articul) VALUES (?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?)"));
    for (int o = 1; o <= orders; ++o) {
        order.bindValue(0, o);
        order.bindValue(1, QString::number(o));
        order.bindValue(2, QStringLiteral("2025-%1-%2")
                               .arg(o % 12 + 1, 2, 10, QLatin1Char('0'))
                               .arg(o % 28 + 1, 2, 10, QLatin1Char('0')));
        order.bindValue(3, QStringLiteral("Кухня заказчика %1").arg(o));
        // The comma expression prints the database error and then returns false.
        if (!order.exec())
            return std::fprintf(stderr, "%s\n", qPrintable(order.lastError().text())), false;
        for (int d = 1; d <= details; ++d) {
            // Bound in placeholder order: key, detail number, width, height, count 1 to 4, then
            // the edge flags (top on every second detail, right on every third, left never, bottom
            // on every fifth), name and article.
            const QVariantList values = {o,
                                         d,
                                         200 + (o * 13 + d * 7) % 600,
                                         300 + (o * 17 + d * 11) % 1800,
                                         1 + d % 4,
                                         d % 2 == 0,
                                         d % 3 == 0,
                                         false,
                                         d % 5 == 0,
                                         QStringLiteral("Деталь %1").arg(d),
                                         QStringLiteral("A-%1-%2").arg(o).arg(d)};
            for (int i = 0; i < values.size(); ++i)
                detail.bindValue(i, values[i]);
            if (!detail.exec())
                return std::fprintf(stderr, "%s\n", qPrintable(detail.lastError().text())), false;
        }
    }
    // Success needs both the commit and continueKeys on the zakaz table definition; the rows carry
    // their own keys 1 to orders.
    return db.commit().ok() && db.continueKeys(tableDef(QStringLiteral("zakaz"))).ok();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Gives the value after a named option; the fallback is used when the option is absent, stands
    // at index 0, or is the last argument.
    auto option = [&](const char *name, const QString &fallback) {
        const qsizetype at = args.indexOf(QLatin1String(name));
        return at > 0 && at + 1 < args.size() ? args[at + 1] : fallback;
    };
    // A non-numeric value becomes 0 through toInt, which gives an empty fill.
    const int orders = option("--orders", QStringLiteral("10000")).toInt();
    const int details = option("--details", QStringLiteral("30")).toInt();
    // The temporary folder holds the default database and always the archive, and is removed when
    // main returns.
    QTemporaryDir work;
    const QString location = option("--db", work.path() + QStringLiteral("/db"));
    const QString archive = work.path() + QStringLiteral("/archive");

    QuietPrompt prompt;
    Database db(location);
    if (!db.OpenDatabase(prompt))
        return 1;
    QElapsedTimer timer;
    timer.start();
    if (!fill(db, orders, details))
        return 1;
    // restart returns the elapsed time and starts counting again, so each phase is timed on its
    // own.
    const qint64 filled = timer.restart();
    if (!archiveDatabase(db, archive, prompt).result)
        return 1;
    const qint64 archived = timer.restart();
    // The restore's result goes straight to reopenRestored, which works on db; only the reopen
    // result decides success.
    if (!reopenRestored(db, restoreDatabase(db, archive, prompt), prompt).result)
        return 1;
    const qint64 restored = timer.elapsed();

    QTextStream out(stdout);
    // An empty folder() means a server database, so table file sizes are reported only for a
    // folder database.
    out << "orders " << orders << ", details per order " << details << ", database "
        << (db.folder().isEmpty() ? QStringLiteral("server") : QStringLiteral("folder")) << '\n'
        << "fill ms " << filled << "\narchive ms " << archived << "\nrestore ms " << restored
        << '\n';
    if (!db.folder().isEmpty())
        out << "table files bytes " << folderSize(db.folder(), QStringLiteral("*.db")) << '\n';
    out << "archive bytes " << folderSize(archive, QStringLiteral("*.dat")) << '\n';
    return 0;
}

// Saves orders into a database the way the order dialog does (a new order with the proposed
// number), or checks what a database holds afterwards. Used by storage_stress.sh: two processes
// saving at once, and a process killed in the middle of saving.
//
//   storage_stress save LOCATION COUNT TAG   # COUNT orders "TAG-i-n" with n details each
//   storage_stress check LOCATION            # orders, distinct numbers, orders with missing
//   details
#include "core/database.h"
#include "core/orderstorage.h"
#include "core/prompt.h"
#include "core/sqlsupport.h"
#include "settings/settingsstore.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTextStream>

#include <cstdio>

using namespace vedolan;

namespace {

class CountingPrompt : public UserPrompt
{
public:
    int shown = 0;
    Answer ask(const QString &text, const QString &, Buttons) override
    {
        ++shown;
        std::fprintf(stderr, "question: %s\n", qPrintable(text));
        return Answer::No;
    }
    void tell(const QString &text, const QString &, Icon) override
    {
        ++shown;
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
};

int save(const QString &location, int count, const QString &tag)
{
    CountingPrompt prompt;
    SettingsStore settings;
    settings.setChecked(setting::CB_OrderZNum, true);
    Database db(location);
    if (!db.OpenDatabase(prompt))
        return 1;
    OrderStorage storage(db, settings, prompt);
    for (int i = 0; i < count; ++i) {
        TZakaz order;
        order.applyNewOrderDefaults(settings, storage.NextOrderNumber());
        if (order.Number.isEmpty())
            order.Number = QStringLiteral("1");
        const int details = 1 + (i * 7) % 40;
        order.Name = QStringLiteral("%1-%2-%3").arg(tag).arg(i).arg(details);
        order.Date = QDate(2026, 12, 13);
        order.Matherial = QStringLiteral("ЛДСП Белый 16");
        for (int d = 0; d < details; ++d)
            order.Details.push_back(
                TDetailInfo{QStringLiteral("Деталь %1").arg(d), {}, 300 + d, 200 + d, 0, 1});
        order.Modified = true;
        if (!storage.Save(order))
            return 1;
    }
    return prompt.shown == 0 ? 0 : 1;
}

int check(const QString &location)
{
    CountingPrompt prompt;
    Database db(location);
    if (!db.OpenDatabase(prompt))
        return 1;
    QSqlQuery q = sql::query(db);
    q.exec(QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT Zakaz_Number) FROM zakaz"));
    q.next();
    const int orders = q.value(0).toInt();
    const int numbers = q.value(1).toInt();
    // Every order carries its number of details in its name: "tag-i-n".
    q.exec(QStringLiteral("SELECT z.Zakaz_Name, (SELECT COUNT(*) FROM details d WHERE "
                          "d.Zakaz_No = z.Zakaz_No) FROM zakaz z"));
    int incomplete = 0;
    int details = 0;
    while (q.next()) {
        const int expected = q.value(0).toString().section(QLatin1Char('-'), -1).toInt();
        details += q.value(1).toInt();
        if (q.value(1).toInt() != expected)
            ++incomplete;
    }
    QTextStream(stdout) << "orders " << orders << " distinct-numbers " << numbers << " details "
                        << details << " incomplete " << incomplete << '\n';
    return incomplete == 0 && orders == numbers ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("save") && args.size() == 4)
        return save(args[1], args[2].toInt(), args[3]);
    if (args.value(0) == QLatin1String("check") && args.size() == 2)
        return check(args[1]);
    std::fprintf(stderr, "usage: storage_stress save LOCATION COUNT TAG | check LOCATION\n");
    return 2;
}

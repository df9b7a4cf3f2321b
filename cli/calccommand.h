#pragma once

#include "options.h"

#include "engine/calculationjob.h"

#include <QTextStream>

#include <optional>
#include <vector>

namespace vedolan {
class SettingsStore;
enum class LedgerMode;
struct BaseReservation;
} // namespace vedolan

namespace vedolan::cli {

// The options of "calc" (with databaseOption()) and how many order files it takes.
const std::vector<OptionSpec> &calcOptions();
constexpr int kCalcFiles = 1;

// What "calc" does with the tables of the database and with drawn maps. The full command line
// has both (calctables.cpp); the small program in front of it, which runs plain calculations with
// Qt Core alone, has neither. It hands over to the full program before the run when an option
// asks for maps, the ledger or a stored order, and on the first call of a service that needs the
// tables (the offcut base, a stored order, the statistics), which comes before anything is
// written; the maps and the ledger are called later and are reached only through those options.
class CalcServices
{
public:
    virtual ~CalcServices() = default;

    // Opens the tables of the database; false when that failed (told with its cause).
    virtual bool openTables(const SettingsStore &settings) = 0;
    // With the tables open; false or nothing when it failed (told with its cause).
    virtual bool loadOrder(TZakaz &order, int zakazNo) = 0;
    // The offcut base the order may use and the reservation of what its plan lays out.
    virtual BaseReservation baseReservation(const TZakaz &order) = 0;
    virtual StatisticsWriter statistics() = 0;
    virtual bool applyLedger(const TZakaz &order, const CalculationRun &run, LedgerMode mode) = 0;

    // Draws the maps of the job as it runs, telling `next` everything too; the observer to give
    // the job.
    virtual RunObserver *drawMaps(const CalculationJob &job, RunObserver *next) = 0;
    // The record of the drawn pages ("--maps-text") and, when the run may write its outputs, the
    // map files ("--maps"); false when one of them failed (told on err).
    virtual bool writeMaps(const JobResult &outcome, bool write, const QString &orderName,
                           const ParsedOptions &args, QTextStream &err) = 0;
};

// "calc ORDER.json [--json RESULT.json] [--report REPORT.rtf|.txt] [--maps DIR] ...": the one
// sequence of a calculation of the command line, with the tables and the maps of `services`.
int calculate(const ParsedOptions &args, CalcServices &services, QTextStream &out,
              QTextStream &err);

// "calc" with the tables of the database in databaseFolder and the maps (calctables.cpp).
int calc(const QString &databaseFolder, const ParsedOptions &args, QTextStream &out,
         QTextStream &err);

} // namespace vedolan::cli

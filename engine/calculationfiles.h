#pragma once

#include "calculationjob.h"
#include "core/offcutstorage.h"
#include "core/zakaz.h"
#include "options.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vedolan {

class SettingsStore;

// The "method" of an order file (absent: `options` stays as it is).
bool readOrderMethod(const QJsonObject &root, CuttingOptions &options, QString *error);
// A method file: a "method" object on its own, or an order file's key "method"; its faults are
// refused naming the file.
bool readMethodFile(const QString &file, CuttingOptions &options, QString *error);

// The "offcut_base" of an order file: rows by the column names of the offcut base ("Add_Height"
// ...); a bad row or value is refused naming it ("offcut_base[2].Add_Width").
bool readOffcutBase(const QJsonValue &value, std::vector<OffcutBaseRow> &rows, QString *error);
// Rows of an offcut base in the same form, every key written.
QJsonArray offcutBaseJson(const std::vector<OffcutBaseRow> &rows);

// The result of a calculation as the command line writes it: the refusal of the checks, or the
// patterns, obtained offcuts and totals of a run (with the figures of the search for fewer
// sheets when it ran).
QJsonObject refusedResultJson(const OrderCheck &check);
QJsonObject resultJson(const CalculationJob &job);
// Why a run stopped, as the result names it; null when it did not stop.
QJsonValue stopJson(const JobResult &result);

// An offcut a calculation obtained, without its kerf.
struct ObtainedOffcut
{
    int height = 0;
    int width = 0;
    int count = 0;
};
// The "obtained_offcuts" of a result file written from resultJson ([length, width, count] each);
// a missing list or a bad entry is refused naming the file.
std::optional<std::vector<ObtainedOffcut>> readObtainedOffcuts(const QString &file, QString *error);

// The yield file of this order in the settings: "Сохранить КПВ" with its file name, or
// "Сохранить КПЛ" in strip cutting; empty when it is not asked for.
QString yieldFileOf(const SettingsStore &settings, const TZakaz &order);

// The records both programs write when a complete run is finished, in this order: the statistics
// row of a stored order through `statistics` (absent: none), then the yield file `yieldFile`
// (empty: none). A failed row stops there (told by its writer), a failed file with its error.
RecordWriter runRecords(StatisticsWriter statistics, QString yieldFile);

// What a calculation leaves behind, as both programs handle its end.
struct RunOutputs
{
    // Only a run that placed every detail and was finished writes its report and maps and
    // applies its ledger; after a stop or a failed finish those of an earlier run stay as they
    // were.
    bool write = false;
    // Why nothing is written (the stop, the failed finish); empty when a writer told it itself.
    QString message;
    // The user cancelled the run.
    bool cancelled = false;
};
RunOutputs runOutputs(const JobResult &result);

// The base offcuts a complete run laid out, as pieces of the base rows it was given (each with
// the number of its sheets cut).
std::vector<OffcutPiece> usedBaseOffcuts(const CalculationJob &job);

// How many times a plan is laid out again after other orders reserved its offcuts first.
inline constexpr int kReserveRounds = 5;
QString offcutsTakenMessage();

// Calculates and finishes a job: the caller's own way of running it (the progress window, the
// command line), with the records to write when it is complete.
using JobRunner = std::function<void(CalculationJob &job, const RecordWriter &records)>;

// The calculation both programs run. Without a base from the tables (base.freeBase empty) it is
// one job of `settings`. Else each round reads the free base into the settings and runs a job
// whose records begin with the reservation of the plan's offcuts, then `records`; a plan that
// another order's reservation got ahead of writes nothing and is laid out again on the base read
// anew, kReserveRounds times at most. The last job comes back (nothing when the base could not be
// read); a refused one is not run.
std::unique_ptr<CalculationJob>
calculateReserving(const TZakaz &order, const CuttingOptions &options, JobSettings settings,
                   const BaseReservation &base, const RecordWriter &records, const JobRunner &run);

} // namespace vedolan

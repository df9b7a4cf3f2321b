#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace vedolan {

class Database;
class OrderSession;
struct RunSettings;
class SettingsStore;
class TForm_Method;
class TRasProcessForm;
class UserPrompt;

// The windows a calculation works with: the cutting-method dialog, the progress window, the main
// window (hidden while the run lasts) and the saving of the map pages into a folder (a failure
// is told there).
struct CalculationWindows
{
    QWidget *main = nullptr;
    TForm_Method *method = nullptr;
    TRasProcessForm *progress = nullptr;
    std::function<bool(const QString &folder)> saveMaps;
};

// How a calculation command ended. NotRun keeps the previous maps (a refusal of the checks or
// "No" to the texture question); every other end has discarded them.
enum class CalculationEnd { NotRun, Cancelled, Stopped, Complete };

// The calculation command ("Расчет", F9) of the main window: the checks of the order and the
// texture question, the old maps and ledger discarded, the cutting-method dialog, then the run on
// a worker thread inside the modal progress window while the main window is hidden. A complete
// run brings the map pages with the summary, the cutting report and map printing; a run that
// stopped or failed leaves every map command disabled. The maps of an order imported from a batch
// file are saved next to that file. Cancelled: the user cancelled the method dialog or the run.
// A stored order's plan reserves the base offcuts it lays out in db; when another order reserved
// one of them first, the plan is laid out again without it.
CalculationEnd runCalculationCommand(OrderSession &session, Database &db,
                                     const SettingsStore &settings, const RunSettings &run,
                                     const CalculationWindows &windows, UserPrompt &prompt);

// The caption of the messages the run itself shows (a stop, a failed finish).
inline QString calculationCaption()
{
    return QStringLiteral("Построение раскроя");
}

} // namespace vedolan

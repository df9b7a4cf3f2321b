#pragma once

#include "mapcanvas.h"

#include "engine/calculationrun.h"

#include <vector>

namespace vedolan {

class CalculationJob;

// Draws the map page of every pattern a calculation job chooses, as it is chosen, and at the end
// of a complete run titles them and adds the summary pages (finishMaps). Every report is passed
// on to `next` (a progress display), after the page is drawn. The pages are drawn on the threads
// the job calls from; read them once the job is over. Create it on the thread of the
// application (it loads the map fonts).
class MapDrawingObserver : public RunObserver
{
public:
    explicit MapDrawingObserver(const CalculationJob &job, RunObserver *next = nullptr);

    void progress(int patternNumber, std::int64_t placed, std::int64_t total, int candidate,
                  int candidates) override;
    void searchProgress(std::int64_t searched, std::int64_t budget) override;
    void patternChosen(const ChosenPattern &chosen) override;
    void message(const QString &text, const QString &caption) override;
    void bestPlan(const PlanFigures &best, const PlanFigures &start) override;
    void finished(const CalculationJob &job) override;

    // "Лист 1", "Лист 2", ... then, after a complete run, "Итог", "Итог 2", ...
    const std::vector<MapCanvas> &pages() const { return m_pages; }
    std::vector<MapCanvas> takePages() { return std::move(m_pages); }

private:
    const CalculationJob &m_job;
    RunObserver *m_next;
    std::vector<MapCanvas> m_pages;
};

// The end of the maps of a finished job: "Раскладка № i/n" on every pattern page, then the
// summary pages appended.
void finishMaps(std::vector<MapCanvas> &pages, const CalculationJob &job);

} // namespace vedolan

/*
 * Keeps the map pages of a calculation job in step with its run. Each chosen pattern is drawn into
 * a page as soon as it is reported, and at the end the pattern pages are titled and the summary
 * pages appended. Every report is passed to the next observer when one is set.
 */
#include "mapdrawing.h"

#include "patternmap.h"
#include "summarymap.h"

#include "engine/calculationjob.h"

namespace vedolan {

MapDrawingObserver::MapDrawingObserver(const CalculationJob &job, RunObserver *next)
    : m_job(job), m_next(next)
{
    loadMapFonts();
}

void MapDrawingObserver::progress(int patternNumber, std::int64_t placed, std::int64_t total,
                                  int candidate, int candidates)
{
    if (m_next)
        m_next->progress(patternNumber, placed, total, candidate, candidates);
}

void MapDrawingObserver::searchProgress(std::int64_t searched, std::int64_t budget)
{
    if (m_next)
        m_next->searchProgress(searched, budget);
}

void MapDrawingObserver::patternChosen(const ChosenPattern &chosen)
{
    const CalculationRun &run = *m_job.calculation();
    // The page is drawn from the job's order, options and settings locale and from the run's
    // parameters and kinds. This happens before the next observer hears of the pattern.
    m_pages.push_back(drawPatternMap(MapContext{m_job.order(), m_job.options(), run.params(),
                                                run.kinds(), m_job.settings().locale},
                                     chosen));
    if (m_next)
        m_next->patternChosen(chosen);
}

void MapDrawingObserver::message(const QString &text, const QString &caption)
{
    if (m_next)
        m_next->message(text, caption);
}

void MapDrawingObserver::bestPlan(const PlanFigures &best, const PlanFigures &start)
{
    if (m_next)
        m_next->bestPlan(best, start);
}

void MapDrawingObserver::finished(const CalculationJob &job)
{
    finishMaps(m_pages, job);
    if (m_next)
        m_next->finished(job);
}

void finishMaps(std::vector<MapCanvas> &pages, const CalculationJob &job)
{
    // A job without a calculation gets neither titles nor summary pages. Otherwise the pattern
    // pages already drawn are titled first, and the summary pages are appended after them.
    if (!job.calculation())
        return;
    titlePatternMaps(pages);
    for (MapCanvas &page : drawSummaryPages(SummaryContext::from(
             job.order(), job.options(), *job.calculation(), job.settings().locale)))
        pages.push_back(std::move(page));
}

} // namespace vedolan

/*
 * Works out the cuts of every pattern of a saw plan and steps through them sheet by sheet. sawCuts
 * pairs each pattern's cut sequence with its cutting-list rows, and SawWalk::of turns these into
 * one step entry per pattern, with the row count as its cuts and the repetitions as its sheets.
 * The walk numbers sheets across patterns through m_first, the running first sheet of each
 * pattern, and holds one position whose done count runs from 0 to that sheet's cuts. Every move
 * goes through setPosition, which refuses places outside the plan.
 */
#include "sawplan.h"

#include <algorithm>

namespace vedolan {

std::vector<SawPatternCuts> sawCuts(const SawPlan &plan)
{
    std::vector<SawPatternCuts> all;
    all.reserve(plan.patterns.size());
    for (const ChosenPattern &chosen : plan.patterns) {
        // The rows are derived from the sequence, so the sequence is built first.
        SawPatternCuts c{cutSequence(chosen, plan.params, plan.order), {}};
        c.rows = cutList(chosen, c.sequence, plan.params);
        all.push_back(std::move(c));
    }
    return all;
}

SawWalk::SawWalk(std::vector<PatternSteps> patterns) : m_patterns(std::move(patterns))
{
    for (PatternSteps &p : m_patterns) {
        // Negative counts become 0, so m_first never decreases and m_sheets never shrinks.
        p.cuts = std::max(p.cuts, 0);
        p.sheets = std::max(p.sheets, 0);
        // For sheet counts 2, 0 and 3, m_first becomes 0, 2, 2 and m_sheets becomes 5.
        m_first.push_back(m_sheets);
        m_sheets += p.sheets;
    }
}

SawWalk SawWalk::of(const SawPlan &plan, const std::vector<SawPatternCuts> &cuts)
{
    std::vector<PatternSteps> steps;
    for (std::size_t i = 0; i < plan.patterns.size() && i < cuts.size(); ++i)
        steps.push_back({int(cuts[i].rows.size()), plan.patterns[i].pattern.repetitions});
    return SawWalk(std::move(steps));
}

int SawWalk::patternOf(int sheet) const
{
    // The last pattern that starts at or before the sheet; a pattern without sheets starts where
    // the next one does and is passed over.
    const auto after = std::upper_bound(m_first.begin(), m_first.end(), sheet);
    // With m_first of 0, 2, 2: sheet 1 gives upper_bound index 1 and so pattern 0; sheet 2 gives
    // the end (index 3) and so pattern 2, which passes over the empty pattern 1. A negative sheet
    // is lifted to 0.
    return std::max(int(after - m_first.begin()) - 1, 0);
}

int SawWalk::repeatOf(int sheet) const
{
    return m_patterns.empty() ? 0 : sheet - m_first[std::size_t(patternOf(sheet))];
}

int SawWalk::repeatsOf(int sheet) const
{
    return m_patterns.empty() ? 0 : m_patterns[std::size_t(patternOf(sheet))].sheets;
}

int SawWalk::cutsOn(int sheet) const
{
    return m_patterns.empty() ? 0 : m_patterns[std::size_t(patternOf(sheet))].cuts;
}

bool SawWalk::setPosition(SawPosition at)
{
    // done may equal the cut count, which is the cut-through state of the sheet.
    if (at.sheet < 0 || at.sheet >= m_sheets || at.done < 0 || at.done > cutsOn(at.sheet))
        return false;
    m_at = at;
    return true;
}

bool SawWalk::sheetDone() const
{
    return !isEmpty() && m_at.done == cutsOn(m_at.sheet);
}

int SawWalk::sheetsSawn() const
{
    return isEmpty() ? 0 : m_at.sheet + (sheetDone() ? 1 : 0);
}

bool SawWalk::next()
{
    if (isEmpty())
        return false;
    // At the cut-through state the walk moves on to the next sheet's start; on the last sheet
    // setPosition refuses and next() returns false.
    if (!sheetDone())
        return setPosition({m_at.sheet, m_at.done + 1});
    return setPosition({m_at.sheet + 1, 0});
}

bool SawWalk::back()
{
    if (m_at.done > 0)
        return setPosition({m_at.sheet, m_at.done - 1});
    // From the start of a sheet, back goes to the previous sheet in its cut-through state.
    return m_at.sheet > 0 && setPosition({m_at.sheet - 1, cutsOn(m_at.sheet - 1)});
}

bool SawWalk::nextSheet()
{
    // Skips any cuts left on the current sheet; on the last sheet the move is refused.
    return setPosition({m_at.sheet + 1, 0});
}

bool SawWalk::previousSheet()
{
    if (m_at.sheet > 0)
        return setPosition({m_at.sheet - 1, 0});
    // On the first sheet: back to its start.
    return m_at.done > 0 && setPosition({0, 0});
}

} // namespace vedolan

#pragma once

#include "engine/cutsequence.h"

#include <compare>
#include <vector>

namespace vedolan {

// What the saw view cuts: the patterns of a complete calculation in page order ("Лист N"), with
// the values their cuts are found from and the order the saw takes them in.
struct SawPlan
{
    std::vector<ChosenPattern> patterns;
    EngineParams params;
    CutOrder order = CutOrder::StripByStrip;
};

// The cuts of one pattern, and each as the cutting list gives it (the fence distance, the real
// sizes of what comes off, the details it finishes).
struct SawPatternCuts
{
    CutSequence sequence;
    std::vector<CutListRow> rows;
};
// The cuts of every pattern of the plan, in the plan's order.
std::vector<SawPatternCuts> sawCuts(const SawPlan &plan);

// A place in the work at the saw: a sheet of the plan (the sheets of every pattern in turn, each
// pattern as many times as it is cut) and how many of that sheet's cuts are made.
struct SawPosition
{
    int sheet = 0; // from 0
    int done = 0;  // 0 up to the sheet's cut count (then the sheet is cut through)
    auto operator<=>(const SawPosition &) const = default;
};

// Steps through the cuts of the plan. Next makes the sheet's next cut; after its last one the sheet
// stays shown as cut through until the next step takes the following sheet. Back undoes one step,
// also across sheets. The next and previous sheet start at their first cut. A move that is not
// possible (back at the very start, next after the last cut of the last sheet) does nothing and
// says so.
class SawWalk
{
public:
    // One pattern of the plan: its cuts and the sheets it is cut on.
    struct PatternSteps
    {
        int cuts = 0;
        int sheets = 0;
    };
    explicit SawWalk(std::vector<PatternSteps> patterns = {});
    static SawWalk of(const SawPlan &plan, const std::vector<SawPatternCuts> &cuts);

    int sheetCount() const { return m_sheets; }
    bool isEmpty() const { return m_sheets == 0; }
    // For a sheet of the plan: its pattern (position in the plan), which of the pattern's sheets
    // it is (from 0), how many sheets the pattern has and how many cuts.
    int patternOf(int sheet) const;
    int repeatOf(int sheet) const;
    int repeatsOf(int sheet) const;
    int cutsOn(int sheet) const;

    SawPosition position() const { return m_at; }
    // False, and the position stays, when the place does not exist in this plan.
    bool setPosition(SawPosition at);
    // Every cut of the current sheet is made.
    bool sheetDone() const;
    // The sheets cut through: those before the current one, and the current one when it is done.
    int sheetsSawn() const;

    bool next();
    bool back();
    bool nextSheet();
    bool previousSheet();

private:
    std::vector<PatternSteps> m_patterns;
    std::vector<int> m_first; // the first sheet of each pattern
    int m_sheets = 0;
    SawPosition m_at;
};

} // namespace vedolan

#include "engine/RecordingProblems.h"

#include <algorithm>

void RecordingProblems::note(RecordingProblem problem)
{
    m_problems.lock()->push_back(std::move(problem));
}

void RecordingProblems::restored(RecordingProblem::Kind kind, int64_t position)
{
    const auto problems = m_problems.lock();
    const auto open = std::find_if(problems->rbegin(), problems->rend(), [kind](const RecordingProblem& p) {
        return p.kind == kind && !p.restoredAt;
    });
    if (open != problems->rend())
        open->restoredAt = position;
}

std::vector<RecordingProblem> RecordingProblems::all() const
{
    return m_problems.get();
}

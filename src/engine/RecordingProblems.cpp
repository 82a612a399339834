#include "engine/RecordingProblems.h"

#include <algorithm>

void RecordingProblems::note(RecordingProblem problem)
{
    std::lock_guard lock(m_mutex);
    m_problems.push_back(std::move(problem));
}

void RecordingProblems::restored(RecordingProblem::Kind kind, int64_t position)
{
    std::lock_guard lock(m_mutex);
    const auto open = std::find_if(m_problems.rbegin(), m_problems.rend(), [kind](const RecordingProblem& p) {
        return p.kind == kind && !p.restoredAt;
    });
    if (open != m_problems.rend())
        open->restoredAt = position;
}

std::vector<RecordingProblem> RecordingProblems::all() const
{
    std::lock_guard lock(m_mutex);
    return m_problems;
}

#include "engine/RecordingProblems.h"
#include "engine/CaptureError.h"
#include "platform/logging/LogCategories.h"

#include <algorithm>
#include <limits>

void RecordingProblems::note(RecordingProblem problem)
{
    log(problem);
    m_problems.lock()->push_back(std::move(problem));
}

void RecordingProblems::restored(RecordingProblem::Kind kind, int64_t position)
{
    std::optional<RecordingProblem> back;
    {
        const auto problems = m_problems.lock();
        const auto open = std::find_if(problems->rbegin(), problems->rend(), [kind](const RecordingProblem& p) {
            return p.kind == kind && !p.restoredAt;
        });
        if (open == problems->rend())
            return;
        open->restoredAt = position;
        back = *open;
    }
    log(*back);
}

std::vector<RecordingProblem> RecordingProblems::all() const
{
    return m_problems.get();
}

void RecordingProblems::log(const RecordingProblem& problem) const
{
    // Before the first frame there is no time zero yet: the problem is at its start.
    const int64_t t0 = m_t0Pos.load();
    const int64_t from = t0 == std::numeric_limits<int64_t>::min() ? problem.position : t0;
    qCWarning(engineLog).noquote() << "Recording problem:" << recordingProblemLine(problem, from).en;
}

/*
 * Keeps a recording's problems in a guarded list; noting or restoring one logs it and then gives
 * the reporter a new text of all settled ones. The lock covers only the access to the list, so
 * logging and the reporter run outside it.
 */
#include "engine/RecordingProblems.h"
#include "engine/CaptureError.h"
#include "platform/logging/LogCategories.h"

#include <algorithm>
#include <limits>

void RecordingProblems::note(RecordingProblem problem)
{
    // Logged first, because the move below empties the problem.
    log(problem);
    m_problems.lock()->push_back(std::move(problem));
    report();
}

void RecordingProblems::restored(RecordingProblem::Kind kind, int64_t position)
{
    std::optional<RecordingProblem> back;
    {
        const auto problems = m_problems.lock();
        // Searches from the back: with losses at 100, restored at 200, and at 300, a return at 400
        // belongs to the one at 300.
        const auto open = std::find_if(problems->rbegin(), problems->rend(), [kind](const RecordingProblem& p) {
            return p.kind == kind && !p.restoredAt;
        });
        if (open == problems->rend())
            return;
        open->restoredAt = position;
        // Copied under the lock, since another thread's note() may move the list's elements once
        // it is released.
        back = *open;
    }
    log(*back);
    report();
}

std::vector<RecordingProblem> RecordingProblems::all() const
{
    return m_problems.get();
}

namespace {

// Before the first frame there is no time zero yet: a problem then is at its start.
int64_t timeZeroOr(const std::atomic<int64_t>& t0Pos, int64_t position)
{
    const int64_t t0 = t0Pos.load();
    return t0 == std::numeric_limits<int64_t>::min() ? position : t0;
}

}

void RecordingProblems::log(const RecordingProblem& problem) const
{
    qCWarning(engineLog).noquote() << "Recording problem:" << recordingProblemLine(problem, timeZeroOr(m_t0Pos, problem.position)).en;
}

void RecordingProblems::report() const
{
    if (!m_reporter)
        return;
    std::vector<RecordingProblem> settled;
    for (RecordingProblem& problem : all()) {
        const bool lossGoingOn = (problem.kind == RecordingProblem::Kind::systemAudioLost
                                  || problem.kind == RecordingProblem::Kind::microphoneLost)
            && !problem.restoredAt;
        if (!lossGoingOn)
            settled.push_back(std::move(problem));
    }
    if (settled.empty())
        return;
    // The list is not empty here, so the result can be dereferenced. Until time zero is known the
    // earliest problem stands in for it, so none lies before it.
    const int64_t earliest = std::min_element(settled.begin(), settled.end(), [](const auto& a, const auto& b) {
                                 return a.position < b.position;
                             })->position;
    m_reporter(recordingProblemsSoFar(settled, timeZeroOr(m_t0Pos, earliest)));
}

#pragma once

#include "core/VKText.h"
#include "platform/threading/Guarded.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// Something that went wrong while a recording ran and that the recording
// survived: the stop reports it with the files.
struct RecordingProblem {
    enum class Kind { systemAudioLost,
                      microphoneLost,
                      cameraGone,
                      screenStopped,
                      // The screen's movie, or a camera's when cameraName is set.
                      writerFailed,
                      audioFileFailed,
                      regularCopyFailed,
                      // Of the whole recording, so without a time of its own.
                      screenFramesLeftOut };

    RecordingProblem(Kind kind, int64_t position, QString detail = {})
        : kind(kind)
        , position(position)
        , detail(std::move(detail))
    {
    }

    Kind kind;
    // Where it happened, on the recording's audio clock.
    int64_t position = 0;
    // Lost audio that came back: where it did.
    std::optional<int64_t> restoredAt;
    // The platform's description of the failure, where it gave one.
    QString detail;
    // The camera's name and slot.
    QString cameraName;
    int slot = 0;
    // Screen frames left out of the movie, of the frames the capture saw.
    int64_t leftOutFrames = 0;
    int64_t capturedFrames = 0;
};

// The problems of one recording, noted from any thread, in the order noted;
// each is logged as it is noted, timed from the recording's time zero, and
// reported at once to whoever shows them.
class RecordingProblems {
public:
    // The problems so far whose lines are true already, as one text: lost audio
    // is in it only once it came back, as it may until the stop. Called on the
    // thread that noted the problem, without any lock held.
    using Reporter = std::function<void(VKText problemsSoFar)>;

    explicit RecordingProblems(const std::atomic<int64_t>& t0Pos)
        : m_t0Pos(t0Pos)
    {
    }

    // Before the recording is shared with the threads that note problems.
    void reportTo(Reporter reporter) { m_reporter = std::move(reporter); }
    void note(RecordingProblem problem);
    // Lost audio of this kind came back at position: its latest problem without
    // a return gets it.
    void restored(RecordingProblem::Kind kind, int64_t position);
    std::vector<RecordingProblem> all() const;

private:
    void log(const RecordingProblem& problem) const;
    void report() const;

    const std::atomic<int64_t>& m_t0Pos;
    Guarded<std::vector<RecordingProblem>> m_problems;
    Reporter m_reporter;
};

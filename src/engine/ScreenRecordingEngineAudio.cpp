#include "engine/AudioPipeline.h"
#include "engine/ScreenRecordingEngine.h"
#include "platform/logging/LogCategories.h"

#include <array>
#include <chrono>

namespace {
using namespace std::chrono_literals;

// The waits before each try to capture lost audio again: a server that restarts
// is back within a second or two, and an outage past the last try is left to
// the next monitoring start.
constexpr std::array<std::chrono::milliseconds, 8> restoreWaits { 250ms, 500ms, 1s, 2s, 2s, 2s, 2s, 2s };

RecordingProblem::Kind lossOf(StreamOutputType part)
{
    return part == StreamOutputType::microphone ? RecordingProblem::Kind::microphoneLost
                                                : RecordingProblem::Kind::systemAudioLost;
}
}

void ScreenRecordingEngine::watchAudioLosses(const std::shared_ptr<AudioPipeline>& pipeline)
{
    const std::weak_ptr<AudioPipeline> watched = pipeline;
    pipeline->setLossHandler([this, watched](StreamOutputType part, int64_t position) {
        // The engine's state belongs to the control thread: the loss waits its turn there.
        auto operation = [this, watched, part, position] { audioLost(watched, part, position); };
        (void)m_control->run(std::move(operation));
    });
}

void ScreenRecordingEngine::audioLost(const std::weak_ptr<AudioPipeline>& lost, StreamOutputType part, int64_t position)
{
    const auto pipeline = lost.lock();
    // A pipeline already replaced or stopped is not brought back.
    if (m_shuttingDown || !pipeline || pipeline != m_pipeline)
        return;
    if (m_session)
        m_session->problems.note({ lossOf(part), position });
    else
        qCWarning(engineLog) << (part == StreamOutputType::microphone ? "The microphone" : "The system audio")
                             << "stopped by itself while monitoring";
    if (m_audioRestoreScheduled)
        return;
    m_audioRestoreScheduled = true;
    m_control->runAfter("Capturing lost audio again", restoreWaits[0], [this, lost] { restoreAudio(lost, 0); });
}

void ScreenRecordingEngine::restoreAudio(const std::weak_ptr<AudioPipeline>& lost, size_t attempt)
{
    m_audioRestoreScheduled = false;
    const auto pipeline = lost.lock();
    if (m_shuttingDown || !pipeline || pipeline != m_pipeline)
        return;
    try {
        const std::vector<StreamOutputType> parts = pipeline->restoreLostOutputs();
        const int64_t position = audioPosition(pipeline->clock()->now());
        if (m_session)
            for (const StreamOutputType part : parts)
                m_session->problems.restored(lossOf(part), position);
    } catch (...) {
        qCWarning(engineLog).noquote() << "Capturing lost audio again failed, try" << attempt + 1 << "of"
                                       << restoreWaits.size() << ":" << VKText::fromError(std::current_exception()).en;
        // After the last try the recording goes on with what it has.
        if (attempt + 1 >= restoreWaits.size())
            return;
        m_audioRestoreScheduled = true;
        m_control->runAfter("Capturing lost audio again", restoreWaits[attempt + 1], [this, lost, attempt] { restoreAudio(lost, attempt + 1); });
    }
}

/*
 * Writes a log line at a fixed interval for as long as one recording runs. A timer on the control
 * serializer checks that its recording is still the engine's current one, logs the figures and
 * arms the next timer, so the chain ends by itself.
 */
#include "engine/AudioPipeline.h"
#include "engine/Hop.h"
#include "engine/ScreenRecordingEngine.h"
#include "engine/WavTrack.h"
#include "platform/logging/LogCategories.h"

#include <QFileInfo>

namespace {

QString wavFrames(const std::unique_ptr<WavTrack>& track)
{
    return track ? QString::number(track->written()) : QStringLiteral("none");
}

}

void ScreenRecordingEngine::scheduleProgressLine(const std::weak_ptr<RecordingSession>& session)
{
    m_control->runAfter("Logging the recording's progress", m_platform.progressLogInterval, [this, session] {
        // The weak reference keeps a waiting timer from holding a finished recording alive. The
        // comparison with m_session also ends the chain when something else still holds that
        // recording after its stop.
        const RecordingSessionRef running = session.lock();
        if (m_shuttingDown || !running || running != m_session)
            return;
        logProgress(*running);
        scheduleProgressLine(session);
    });
}

void ScreenRecordingEngine::logProgress(const RecordingSession& session)
{
    // Zero until the recording has its first position; after that a distance of 1.5 *
    // audioSampleRate samples is logged as 1.50.
    const int64_t t0 = session.t0Pos.load();
    const double seconds = t0 == RecordingSession::unsetPosition
        ? 0.0
        : double(audioPosition(session.audioClock->now()) - t0) / audioSampleRate;
    const ScreenFrameCounts frames = screenFrameCounts(session);
    // The tracks are the mixer's: read where it writes them.
    QString system = QStringLiteral("none");
    QString microphone = QStringLiteral("none");
    // Without a pipeline both counts stay "none". The lambda fills the local strings by reference,
    // so the hop has to be over before the line below reads them.
    if (const std::shared_ptr<AudioPipeline> pipeline = m_pipeline)
        hop(pipeline->queue(), [&] {
            system = wavFrames(session.sysTrack);
            microphone = wavFrames(session.micTrack);
        });
    qCInfo(engineLog).noquote()
        << QStringLiteral("Recording runs: %1 | %2 s | screen frames: %3 captured, %4 encoded, %5 skipped for want of "
                          "a buffer, %6 refused by its writer | WAV frames: system %7, microphone %8")
               .arg(QFileInfo(session.folder).fileName(), QString::number(seconds, 'f', 2))
               .arg(frames.captured())
               .arg(frames.encoded)
               .arg(frames.skippedForNoBuffer)
               .arg(frames.refused)
               .arg(system, microphone);
}

#include "engine/AudioMixer.h"
#include "engine/AudioPipeline.h"
#include "engine/CaptureError.h"
#include "engine/Hop.h"
#include "engine/RecordingFiles.h"
#include "engine/ScreenRecordingEngine.h"
#include "engine/VideoSink.h"

#include <future>

RecordingOutput ScreenRecordingEngine::stopRecordingInternal()
{
    m_control->expectCurrent(__func__);
    if (!m_session || !m_videoSink)
        throw CaptureError::notRecording();
    const RecordingSessionRef session = m_session;
    // Every way out from here releases the recording from the engine.
    struct Release {
        ScreenRecordingEngine* engine;
        ~Release() { engine->finishSession(); }
    } release { this };

    const std::shared_ptr<AudioPipeline> pipeline = m_pipeline;
    const int64_t stopPos = pipeline ? hop(pipeline->queue(), [&] { return pipeline->mixer().currentPosition(); })
                                     : audioPosition(session->audioClock->now());
    session->stopPos = stopPos;

    if (m_videoStream) {
        try {
            m_videoStream->stopCapture();
        } catch (...) {
        }
    }
    hop(m_videoSink->queue(), [&] { m_videoSink->finish(); });

    const FinishedCameras cameras = finishCameraRecordings(m_cameraRecordings);

    if (pipeline) {
        auto mixed = std::make_shared<std::promise<void>>();
        auto done = mixed->get_future();
        hop(pipeline->queue(), [&] { pipeline->mixer().stopMixing(stopPos, [mixed] { mixed->set_value(); }); });
        done.wait();
    } else {
        session->closeTracks();
    }
    if (!m_monitoringRequested && pipeline) {
        m_pipeline.reset();
        pipeline->stop();
    }

    if (session->t0Pos.load() == RecordingSession::unsetPosition) {
        session->writer->cancelWriting();
        RecordingFiles::removeFolder(session->folder);
        throw CaptureError::noVideoFrames();
    }
    MovieWriter& writer = *session->writer;
    if (writer.status() != MovieWriter::Status::writing) {
        const auto error = writer.error();
        writer.cancelWriting();
        throw CaptureError::writerFailed(error ? CaptureError::detail(*error)
                                               : CaptureTexts::writerStateUnexpected());
    }
    writer.finishWriting();
    if (writer.status() != MovieWriter::Status::completed) {
        const auto error = writer.error();
        throw CaptureError::writerFailed(error ? CaptureError::detail(*error)
                                               : CaptureTexts::writeFinishFailed());
    }

    // Audio that never reached time zero (a stall skipped it all) still leaves
    // its files, so that the output names only files that exist.
    if (!session->tracksOpened) {
        session->openTracks(1);
        session->closeTracks();
    }
    if (const auto audioError = session->audioError())
        throw CaptureError::audioFileFailed(CaptureError::detail(*audioError));

    RecordingOutput output;
    output.folder = session->folder;
    output.video = session->url;
    output.microphone = session->micURL;
    output.system = session->sysURL;
    output.cameras = cameras.movies;
    if (!cameras.warnings.isEmpty())
        output.cameraWarning = CaptureError::cameraFileFailed(CaptureError::detail(cameras.warnings.join(u'\n'))).text();
    return output;
}

void ScreenRecordingEngine::finishSession()
{
    m_videoStream.reset();
    m_videoSink.reset();
    m_session.reset();
    m_cameraRecordings.clear();
}

/*
 * Ends a recording and turns it into either a list of saved files or a failure that still names
 * them. stopRecordingInternal() fixes one stop position, then ends the screen frames, the cameras
 * and the sound in that order, so that the files share the same end. Only then does it look at
 * time zero: without one the folder is removed, with one finishRecording() completes the movie and
 * collects the warnings. The list of problems grows along the way and is shared by the success and
 * failure paths. Once a recording is known to exist, finishSession() runs on every way out.
 */
#include "engine/AudioMixer.h"
#include "engine/AudioPipeline.h"
#include "engine/CaptureError.h"
#include "engine/Hop.h"
#include "engine/RecordingFiles.h"
#include "engine/ScreenRecordingEngine.h"
#include "engine/VideoSink.h"
#include "platform/logging/LogCategories.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <future>

namespace {

// The recording's files, for the model to list those that are on disk.
RecordingOutput recordingFiles(const RecordingSession& session, const QList<FilePath>& cameraMovies)
{
    RecordingOutput files;
    files.folder = session.folder;
    files.video = session.url;
    files.microphone = session.micURL;
    files.system = session.sysURL;
    files.cameras = cameraMovies;
    return files;
}

// Joins the lines of all failed cameras into one warning; without lines there is no warning at
// all, so callers can test the optional.
std::optional<VKText> cameraWarning(const QStringList& lines)
{
    if (lines.isEmpty())
        return std::nullopt;
    return CaptureError::cameraFileFailed(CaptureError::detail(lines.join(u'\n'))).text();
}

// The warnings the user is shown with the stop's result, one line each.
QString warningsOf(const RecordingOutput& output)
{
    // Each warning brings its own leading line break, so the result can be appended straight to
    // "saved" or to an error text, and is empty when there are no warnings.
    QString lines;
    for (const std::optional<VKText>& warning : { output.cameraWarning, output.problemsWarning })
        if (warning)
            lines += u'\n' + warning->en;
    return lines;
}

// The stop's summary: how long, what became of the screen's frames, and how it ended.
void logStopSummary(const RecordingSession& session, int64_t stopPos, const ScreenFrameCounts& frames,
                    qint64 stopMilliseconds, const QString& result)
{
    const int64_t t0 = session.t0Pos.load();
    // Without a time zero there is no length to measure and 0.00 is logged. Otherwise, at a rate
    // of 48,000, a distance of 120,000 positions reads as 2.50 s.
    const double seconds = t0 == RecordingSession::unsetPosition ? 0.0 : double(stopPos - t0) / audioSampleRate;
    qCInfo(engineLog).noquote()
        << QStringLiteral("Recording stops: %1 | %2 s | screen frames: %3 captured, %4 converted, %5 skipped for "
                          "want of a buffer, %6 appended to the movie, %7 refused by its writer, %8 encoded, at most "
                          "%9 queued | the stop took %10 ms | %11")
               .arg(QFileInfo(session.folder).fileName(), QString::number(seconds, 'f', 2))
               .arg(frames.captured())
               .arg(frames.converted)
               .arg(frames.skippedForNoBuffer)
               .arg(frames.appended)
               .arg(frames.refused)
               .arg(frames.encoded)
               .arg(frames.mostQueued)
               .arg(stopMilliseconds)
               .arg(result);
}

}

RecordingOutput ScreenRecordingEngine::stopRecordingInternal()
{
    m_control->expectCurrent(__func__);
    // Thrown before the guard below exists, so a stop without a recording leaves the engine's
    // members as they are.
    if (!m_session || !m_videoSink)
        throw CaptureError::notRecording();
    // Declared before the guard, so this reference is still held while finishSession() clears the
    // engine's own.
    const RecordingSessionRef session = m_session;
    QElapsedTimer stopTime;
    stopTime.start();
    // Every way out from here releases the recording from the engine.
    struct Release {
        ScreenRecordingEngine* engine;
        // Runs after the result or the exception has been built, so the frame counts logged on the
        // way out can still be read from m_videoStream.
        ~Release() { engine->finishSession(); }
    } release { this };

    const std::shared_ptr<AudioPipeline> pipeline = m_pipeline;
    // The mixer's position is read on the pipeline's queue; without a pipeline the session's audio
    // clock gives the position.
    const int64_t stopPos = pipeline ? hop(pipeline->queue(), [&] { return pipeline->mixer().currentPosition(); })
                                     : audioPosition(session->audioClock->now());
    // Stored before the stream is stopped, because VideoSink compares every frame with it: with a
    // stop position of 96,000, a frame at 95,999 may still be appended and one at 96,000 is
    // dropped. VideoSink::finish() also ends the movie's session there.
    session->stopPos = stopPos;
    // What went wrong up to here; a stream that ends because it is stopped now
    // is no problem.
    std::vector<RecordingProblem> problems = session->problems.all();

    if (m_videoStream) {
        try {
            m_videoStream->stopCapture();
        } catch (...) {
            // Only logged, so that the movie, the cameras and the sound are still finished.
            qCWarning(engineLog).noquote() << "Stopping the screen capture failed:"
                                           << VKText::fromError(std::current_exception()).en;
        }
    }
    // Runs on the queue that handles the frames, so it can't overlap one being appended. Frames
    // that arrive later are dropped by the sink, even when stopping the capture failed.
    hop(m_videoSink->queue(), [&] { m_videoSink->finish(); });

    const FinishedCameras cameras = finishCameraRecordings(m_cameraRecordings);

    if (pipeline) {
        // Shared because the callback holds a copy of its own. The wait is outside the hop, which
        // leaves the audio queue free meanwhile; the callback has to come exactly once, since
        // without it this blocks and a second set_value() throws.
        auto mixed = std::make_shared<std::promise<void>>();
        auto done = mixed->get_future();
        hop(pipeline->queue(), [&] { pipeline->mixer().stopMixing(stopPos, [mixed] { mixed->set_value(); }); });
        done.wait();
    } else {
        session->closeTracks();
    }
    // Monitoring keeps the pipeline running after the recording. Otherwise the member is cleared
    // first and the local reference keeps the pipeline alive through stop().
    if (!m_monitoringRequested && pipeline) {
        m_pipeline.reset();
        pipeline->stop();
    }

    const int64_t t0 = session->t0Pos.load();
    // The sink sets time zero at its first frame and has finished by now, so the answer can't
    // change any more. The writer is cancelled before the folder that holds its movie is removed.
    if (t0 == RecordingSession::unsetPosition) {
        session->writer->cancelWriting();
        RecordingFiles::removeFolder(session->folder);
        logStopSummary(*session, stopPos, screenFrameCounts(*session), stopTime.elapsed(),
                       QStringLiteral("failed: no screen frame came, the folder is removed"));
        throw CaptureError::noVideoFrames();
    }
    for (const CameraRecordingRef& recording : cameras.unplugged) {
        // Its last picture was the last one written.
        const auto last = recording->lastWrittenTime();
        // The last written time counts from time zero, so it is added to t0: with t0 at 10,000 and
        // a last picture at position 96,000, the problem lies at 106,000. A camera that wrote
        // nothing is reported at time zero.
        RecordingProblem gone { RecordingProblem::Kind::cameraGone, t0 + (last ? audioPosition(*last) : 0) };
        gone.cameraName = recording->deviceName();
        gone.slot = recording->slot();
        qCWarning(engineLog).noquote() << "Recording problem:" << recordingProblemLine(gone, t0).en;
        problems.push_back(gone);
    }
    for (const CameraRecordingRef& recording : cameras.keptFragmented) {
        RecordingProblem kept { RecordingProblem::Kind::regularCopyFailed, stopPos, recording->regularCopyError().value_or(QString()) };
        kept.cameraName = recording->deviceName();
        kept.slot = recording->slot();
        problems.push_back(kept);
    }
    // From here the folder stays: a failure still lists what it holds, and
    // says what became of the other files.
    try {
        // problems is passed by reference, so whatever finishRecording() adds before it throws
        // also reaches the warning built in the handler below.
        RecordingOutput output = finishRecording(*session, stopPos, problems, cameras.warnings, cameras.movies);
        logStopSummary(*session, stopPos, screenFrameCounts(*session), stopTime.elapsed(),
                       QStringLiteral("saved") + warningsOf(output));
        return output;
    } catch (...) {
        const auto error = std::current_exception();
        RecordingOutput kept = recordingFiles(*session, cameras.movies);
        kept.cameraWarning = cameraWarning(cameras.warnings);
        kept.problemsWarning = recordingProblemsWarning(problems, t0);
        logStopSummary(*session, stopPos, screenFrameCounts(*session), stopTime.elapsed(),
                       QStringLiteral("failed: ") + VKText::fromError(error).en + warningsOf(kept));
        // Carries the original error together with the files and warnings, so the caller can show
        // both.
        throw RecordingStopFailure(error, std::move(kept));
    }
}

RecordingOutput ScreenRecordingEngine::finishRecording(RecordingSession& session, int64_t stopPos,
                                                       std::vector<RecordingProblem>& problems,
                                                       const QStringList& cameraWarnings,
                                                       const QList<FilePath>& cameraMovies)
{
    MovieWriter& writer = *session.writer;
    // Read before anything is finished, as it separates three cases: a movie that failed earlier
    // is kept as it is, one in an unexpected state is cancelled, and one still being written is
    // finished.
    const bool movieCut = writer.status() == MovieWriter::Status::failed;
    if (movieCut) {
        // It failed while the recording ran and keeps what it wrote before; the
        // rest of the recording is saved and the failure reported with it.
        const bool noted = std::any_of(problems.begin(), problems.end(), [](const RecordingProblem& p) {
            return p.kind == RecordingProblem::Kind::writerFailed;
        });
        // The sink notes a writer failure only when another frame arrives after it, and the list
        // was copied before the capture stopped. A failure missing from it is therefore added
        // here, at the stop position.
        if (!noted)
            problems.push_back({ RecordingProblem::Kind::writerFailed, stopPos, writer.error().value_or(QString()) });
    } else if (writer.status() != MovieWriter::Status::writing) {
        // Taken before the cancel, so the text describes the state that was found.
        const auto error = writer.error();
        writer.cancelWriting();
        throw CaptureError::writerFailed(error ? CaptureError::detail(*error)
                                               : CaptureTexts::writerStateUnexpected());
    } else {
        writer.finishWriting();
        // finishWriting() returns no result here; the status afterwards tells whether it worked.
        if (writer.status() != MovieWriter::Status::completed) {
            const auto error = writer.error();
            throw CaptureError::writerFailed(error ? CaptureError::detail(*error)
                                                   : CaptureTexts::writeFinishFailed());
        }
        // A movie that stays in its crash-safe layout is kept, and said so.
        if (const auto copyError = writer.regularCopyError())
            problems.push_back({ RecordingProblem::Kind::regularCopyFailed, stopPos, *copyError });
    }

    // Audio that never reached time zero (a stall skipped it all) still leaves
    // its files, so that the output names only files that exist.
    if (!session.tracksOpened) {
        session.openTracks(1);
        session.closeTracks();
    }
    const ScreenFrameCounts frames = screenFrameCounts(session);
    // Counted once the movie is done and while m_videoStream still exists, since finishSession()
    // runs later.
    if (frames.tooManyLeftOut()) {
        RecordingProblem leftOut { RecordingProblem::Kind::screenFramesLeftOut, stopPos };
        leftOut.leftOutFrames = frames.leftOut();
        leftOut.capturedFrames = frames.captured();
        problems.push_back(leftOut);
    }
    // Checked last, so an audio failure leaves a finished movie behind and the problems above are
    // already listed. The second argument is false when the movie was cut short.
    if (const auto audioError = session.audioError())
        throw CaptureError::audioFileFailed(CaptureError::detail(*audioError), !movieCut);

    RecordingOutput output = recordingFiles(session, cameraMovies);
    output.cameraWarning = cameraWarning(cameraWarnings);
    output.problemsWarning = recordingProblemsWarning(problems, session.t0Pos.load());
    return output;
}

ScreenFrameCounts ScreenRecordingEngine::screenFrameCounts(const RecordingSession& session) const
{
    // Without a stream the capture counts are default ones, while the writer's counts are still
    // used.
    return ScreenFrameCounts::of(m_videoStream ? m_videoStream->screenCaptureCounts() : ScreenCaptureCounts {},
                                 *session.writer);
}

std::optional<ScreenFrameCounts> ScreenRecordingEngine::lastScreenFrameCounts() const
{
    return m_lastScreenFrameCounts.get();
}

void ScreenRecordingEngine::finishSession()
{
    // Has to come first: the counts need the stream and the session's writer, which are released
    // below. They then stay available through lastScreenFrameCounts().
    if (m_session)
        m_lastScreenFrameCounts.set(screenFrameCounts(*m_session));
    // Depends on m_session, so a second call doesn't report the end again.
    if (m_session && m_platform.recordingMarker)
        m_platform.recordingMarker->recordingEnds();
    // The stream is released before the sink that receives its frames.
    m_videoStream.reset();
    m_videoSink.reset();
    m_session.reset();
    m_cameraRecordings.clear();
}

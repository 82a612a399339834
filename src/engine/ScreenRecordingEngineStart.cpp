/*
 * Starts a recording as one operation that either succeeds whole or is taken back, and finishes
 * the camera files. The start makes sure of the audio pipeline, settles the target, creates the
 * folder and the session, attaches the cameras and the mixer, and starts the screen stream last.
 * Until the undo steps are committed everything lives in local variables; only then do the
 * engine's fields take it over. finishCameraRecordings is also the undo step of each attached
 * camera.
 */
#include "engine/AudioMixer.h"
#include "engine/AudioPipeline.h"
#include "engine/CaptureError.h"
#include "engine/Hop.h"
#include "engine/RecordingFiles.h"
#include "engine/RecordingSession.h"
#include "engine/ScreenRecordingEngine.h"
#include "engine/UndoSteps.h"
#include "engine/VideoSink.h"
#include "platform/logging/LogCategories.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

// A desktop choice is matched by its target ID first, because its kind says window or display like
// the others. The rest are matched by kind and number, since a window and a display may share a
// number. Empty when the target is gone.
std::optional<ContentFilter> filterFor(const CaptureTarget& target, const ShareableContent& content)
{
    for (const ShareableDesktopChoice& choice : content.desktopChoices)
        if (target.id == ScreenRecordingEngine::desktopChoiceTargetID(choice.choiceID))
            return ContentFilter::desktopChoice(choice);
    if (target.kind == CaptureTarget::Kind::window) {
        for (const ShareableWindow& window : content.windows)
            if (window.windowID == target.nativeID)
                return ContentFilter::window(window);
    } else {
        for (const ShareableDisplay& display : content.displays)
            if (display.displayID == target.nativeID)
                return ContentFilter::display(display);
    }
    return std::nullopt;
}

// A window's title may say what the user works on: windows are named by id only.
QString targetDescription(const CaptureTarget& target)
{
    if (target.kind == CaptureTarget::Kind::window)
        return target.id;
    return QStringLiteral("%1 (%2)").arg(target.id, target.title.en);
}

// The first selection of a device wins, with its slot and flips: A, B, A becomes A, B. A capture
// is thus given one recording per start, and the order is kept.
QList<CameraSelection> onePerDevice(const QList<CameraSelection>& selections)
{
    QList<CameraSelection> kept;
    QSet<QString> seen;
    for (const CameraSelection& selection : selections) {
        if (seen.contains(selection.deviceID))
            continue;
        seen.insert(selection.deviceID);
        kept << selection;
    }
    return kept;
}

}

FilePath ScreenRecordingEngine::startRecordingInternal(const RecordingConfig& config)
{
    m_control->expectCurrent(__func__);
    // Comes before anything is touched, so a second start leaves the running recording as it is.
    if (m_session)
        throw CaptureError::alreadyRecording();
    checkScreenRecordingAccess();
    // Replaces a monitoring pipeline that uses another microphone; one with the same microphone
    // that still runs is kept.
    ensureAudioPipeline(config.microphoneID);
    if (!m_pipeline)
        throw CaptureError::streamFailed(CaptureTexts::audioStreamNotStarted());
    // A reference of its own, which the lambdas and undo steps below use instead of the field.
    const std::shared_ptr<AudioPipeline> pipeline = m_pipeline;

    ShareableContent content;
    try {
        content = m_platform.capture->shareableContent(false, false);
    } catch (...) {
        throw CaptureError::mapped(std::current_exception());
    }
    // Looked up in a fresh listing, as the target may have been closed since the user saw the
    // list.
    std::optional<ContentFilter> filter = filterFor(config.target, content);
    if (!filter)
        throw CaptureError::targetNotFound(config.target.title, config.target.id);
    // The desktop's dialog, before anything is made on disk: a cancel leaves nothing.
    const bool desktopChooses = filter->kind() == ContentFilter::Kind::desktopChoice;
    const auto keptChoiceLost = [this](const ShareableDesktopChoice& lost) {
        if (const auto notice = callbacks().onSourceNotice)
            notice(CaptureTexts::keptChoiceLost(lost.window));
    };
    // Whatever the desktop answered, the choices it let us keep may have changed.
    const auto targetsChanged = [this, desktopChooses] {
        if (const auto changed = callbacks().onTargetsChanged; changed && desktopChooses)
            changed();
    };
    try {
        filter = m_platform.capture->resolve(*filter, keptChoiceLost);
    } catch (...) {
        targetsChanged();
        throw CaptureError::mapped(std::current_exception());
    }
    targetsChanged();
    // Measured on the resolved filter, the same one the stream is made with, so that the stream
    // and the movie agree on width and height.
    const ContentRect rect = filter->contentRect();
    const int width = RecordingFiles::pixelLength(rect.width, filter->pointPixelScale());
    const int height = RecordingFiles::pixelLength(rect.height, filter->pointPixelScale());

    // Declared before the undo, so its step can still reach it.
    std::unique_ptr<CaptureStream> stream;
    // Each step below that succeeds registers its undo at once; a throw on the
    // way takes them all back in reverse, so a failed start leaves nothing on disk.
    UndoSteps undo;
    const FilePath folder = RecordingFiles::createUniqueFolder(config.outputDirectory, config.baseName);
    undo.add([folder] { RecordingFiles::removeFolder(folder); });
    if (m_platform.removeAbandonedMovieFiles)
        RecordingFiles::removeAbandonedMovieFiles(config.outputDirectory, m_platform.removeAbandonedMovieFiles);
    // Taken from the folder as it was created, not from config.baseName.
    const QString name = QFileInfo(folder).fileName();
    const FilePath url = RecordingFiles::screenMovie(folder);
    std::optional<FilePath> micURL;
    // Stays empty without a microphone, so the session gets no microphone file to write.
    if (config.microphoneID)
        micURL = RecordingFiles::microphoneAudio(folder);
    const FilePath sysURL = RecordingFiles::systemAudio(folder);

    // The recording's time base is the mixer's: the audio stream's clock.
    const auto clock = pipeline->clock();
    const auto session = std::make_shared<RecordingSession>(folder, url, micURL, sysURL, width, height, clock,
                                                            m_platform.movieWriters);
    // Runs before the folder's own undo step, so the writer lets go of its movie while the folder
    // still exists.
    undo.add([session] { session->writer->cancelWriting(); });
    session->problems.reportTo(callbacks().onRecordingProblems);

    StreamConfiguration configuration;
    configuration.width = width;
    configuration.height = height;
    configuration.minimumFrameInterval = MediaTime { 1, 60 };
    configuration.showsCursor = true;
    // As many pictures as the movie writer's queue holds, so that a stall of
    // the encoder that long loses no frame, and an encoder further behind makes
    // the capture leave out the next change before it grabs and converts it,
    // instead of making a picture the writer would refuse; at 1920 x 1080 that
    // is up to 93 MB of pictures, made only as a stall needs them.
    configuration.queueDepth
        = RecordingSession::screenMovieSettings(width, height).expectedFrameRate * MovieWriter::queuedMilliseconds / 1000;
    // Sound comes from the audio pipeline's own stream, so this one carries pictures only.
    configuration.capturesAudio = false;
    // A window can be resized while it is recorded, but width and height are fixed for the whole
    // movie.
    const bool isWindow = filter->kind() == ContentFilter::Kind::window;
    configuration.scalesToFit = isWindow;
    configuration.preservesAspectRatio = isWindow;

    std::vector<CameraRecordingPair> cameras;
    if (!config.cameras.isEmpty()) {
        const QList<CameraSelection> kept = onePerDevice(config.cameras);
        QStringList deviceIDs;
        // updateCameraCaptures stops every capture it is not asked for. With A in preview and B
        // selected it is therefore asked for A and B; B alone would end A's preview. An ID that
        // comes twice is dropped there.
        for (const auto& [id, capture] : cameraCaptures())
            deviceIDs << id;
        for (const CameraSelection& selection : kept)
            deviceIDs << selection.deviceID;
        updateCameraCaptures(deviceIDs);
        for (const CameraSelection& selection : kept) {
            const auto captures = cameraCaptures();
            const auto found = captures.find(selection.deviceID);
            // An unplugged camera is skipped without an error by updateCameraCaptures, so it first
            // shows here, where it ends the start.
            if (found == captures.end())
                throw CaptureError::cameraFailed(selection.name, CaptureTexts::cameraNotFound());
            const std::shared_ptr<CameraCapture> capture = found->second;
            const FilePath cameraURL = RecordingFiles::cameraMovie(folder, selection.slot, capture->name());
            auto recording = std::make_shared<CameraRecording>(selection.slot, cameraURL, capture->name(), session,
                                                               capture->nominalFPS(), selection.flipHorizontal,
                                                               selection.flipVertical, m_platform.movieWriters);
            // Attached on the capture's own queue, where finishCameraRecordings detaches it again.
            hop(capture->queue(), [&] { capture->attach(recording); });
            const CameraRecordingPair pair { capture, recording };
            // Registered per camera with a copy of the pair, so a throw at the second camera still
            // detaches and finishes the first. The result is dropped, as the folder goes too.
            undo.add([this, pair] { finishCameraRecordings({ pair }); });
            cameras.push_back(pair);
        }
    }

    const auto sink = std::make_shared<VideoSink>(session);
    try {
        stream = m_platform.capture->makeStream(*filter, configuration, sink);
        undo.add([&stream] { stream.reset(); });
        // The mixer knows the session before the screen stream starts, so the first frame finds
        // the audio side ready. If startCapture throws, the steps run backwards: the mixer is
        // detached, the stream released, the cameras finished, the writer cancelled and the folder
        // removed.
        hop(pipeline->queue(), [&] { pipeline->mixer().attach(session); });
        undo.add([pipeline] { hop(pipeline->queue(), [&] { pipeline->mixer().detach(); }); });
        stream->addOutput(sink, StreamOutputType::screen, sink->queue());
        stream->startCapture();
    } catch (...) {
        throw CaptureError::mapped(std::current_exception());
    }

    // From here on nothing is taken back. The fields are set only now, so after a failed start
    // m_session is still empty and the next start is not refused as a second recording.
    undo.commit();
    m_videoStream = std::move(stream);
    m_videoSink = sink;
    m_session = session;
    if (m_platform.recordingMarker)
        m_platform.recordingMarker->recordingStarts(name);
    scheduleProgressLine(session);
    // Collected before the move below, which hands the pairs over to the engine.
    QStringList cameraNames;
    for (const CameraRecordingPair& pair : cameras)
        cameraNames << QStringLiteral("cam%1 %2 at %3/s").arg(pair.recording->slot()).arg(pair.recording->deviceName())
                           .arg(pair.capture->nominalFPS());
    m_cameraRecordings = std::move(cameras);
    const MovieVideoSettings movie = RecordingSession::screenMovieSettings(width, height);
    qCInfo(engineLog).noquote() << "Recording starts:" << name << "|" << targetDescription(config.target) << "|"
                                << QStringLiteral("%1×%2").arg(width).arg(height) << "at" << movie.expectedFrameRate
                                << "per second," << movie.averageBitRate / 1000 << "kbit/s, a key frame at least every"
                                << movie.maxKeyFrameInterval << "frames | microphone"
                                << config.microphoneID.value_or(QStringLiteral("none")) << "| cameras:"
                                << (cameraNames.isEmpty() ? QStringLiteral("none") : cameraNames.join(QStringLiteral(", ")));
    // The path of the screen movie, not of the folder around it.
    return url;
}

// Works through the cameras one after another, and a failure becomes a warning instead of a throw,
// so one bad file does not keep the others from being finished. The lists are not exclusive: an
// unplugged camera may still give a complete movie, and it then stands in both unplugged and
// movies.
ScreenRecordingEngine::FinishedCameras
ScreenRecordingEngine::finishCameraRecordings(const std::vector<CameraRecordingPair>& cameras)
{
    FinishedCameras finished;
    for (const CameraRecordingPair& pair : cameras) {
        // Detached before it is finished, so that the capture hands it no more frames while its
        // file is being closed. Nothing comes back when the capture had no recording, and the pair
        // is skipped.
        const CameraRecordingRef recording = hop(pair.capture->queue(), [&] { return pair.capture->detachRecording(); });
        if (!recording)
            continue;
        if (pair.capture->isDead())
            finished.unplugged.push_back(recording);
        // A message means failure; without one there is nothing to warn about.
        if (const auto message = recording->finish()) {
            finished.warnings << CaptureTexts::cameraLabel(recording->deviceName(), recording->slot())
                    + QStringLiteral("：") + *message;
            // A file that never started holds no recording worth keeping. One that did start stays
            // on disk despite the warning.
            if (!recording->started())
                QFile::remove(recording->url());
        }
        if (recording->completed())
            finished.movies << recording->url();
        // Such a movie is already listed in movies; this list only lets the caller tell that it
        // was left in its fragmented form.
        if (recording->regularCopyError())
            finished.keptFragmented.push_back(recording);
        qCInfo(engineLog).noquote() << QFileInfo(recording->url()).fileName() << "ends:" << recording->writtenFrameCount()
                                    << "frames written," << recording->refusedFrameCount() << "refused by its writer,"
                                    << (recording->completed() ? "complete" : "not complete")
                                    << (pair.capture->isDead() ? "(its camera was unplugged)" : "");
    }
    return finished;
}

/*
 * Holds what the writers of one recording share. Construction either yields a screen movie writer
 * that has started or throws, while the WAV tracks are opened later, when the microphone's channel
 * count is given. Failures in opening or writing a track are noted as problems, and the first
 * becomes the audio error; closing only fills in that error if it is still unset.
 */
#include "engine/RecordingSession.h"

#include "engine/CaptureError.h"
#include "engine/WavTrack.h"
#include "platform/PlatformError.h"


#include <algorithm>

namespace {
// An exception from the factory, a refused video input and a failed start all come out as
// CaptureError::writerFailed, so that the caller has one type to handle.
MovieWriterRef makeScreenWriter(const MovieWriterFactory& makeWriter, const FilePath& url, int width, int height)
{
    MovieWriterRef writer;
    try {
        writer = makeWriter(url);
    } catch (const std::exception& error) {
        throw CaptureError::writerFailed(CaptureError::detail(QString::fromUtf8(error.what())));
    }
    const MovieVideoSettings settings = RecordingSession::screenMovieSettings(width, height);
    if (!writer->canAddVideoInput(settings))
        throw CaptureError::writerFailed(CaptureTexts::videoTrackFailed());
    writer->addVideoInput(settings);
    if (!writer->startWriting()) {
        if (const auto error = writer->error())
            throw CaptureError::writerFailed(CaptureError::detail(*error));
        throw CaptureError::writerFailed(CaptureTexts::writeStartFailed());
    }
    return writer;
}

QString describe(const std::exception& error)
{
    // A localized error answers in the interface language saved now.
    return QString::fromUtf8(error.what());
}

// A file that cannot be created is named as one that cannot be written is.
QString creationFailure(const FilePath& url, const std::exception& error)
{
    // Only a platform error has a description to put together with the file; other texts are
    // passed on as they are.
    if (const auto* platform = dynamic_cast<const PlatformError*>(&error))
        return WavTrack::failureText(url, platform->description());
    return describe(error);
}
}

// The writer takes this->url because the parameter of that name has been moved from by then. This
// relies on url being declared before writer in the class.
RecordingSession::RecordingSession(FilePath folder, FilePath url, std::optional<FilePath> micURL, FilePath sysURL,
                                   int width, int height, std::shared_ptr<const MediaClock> clock,
                                   const MovieWriterFactory& makeWriter)
    : folder(std::move(folder))
    , url(std::move(url))
    , micURL(std::move(micURL))
    , sysURL(std::move(sysURL))
    , writer(makeScreenWriter(makeWriter, this->url, width, height))
    , audioClock(std::move(clock))
{
}

RecordingSession::~RecordingSession() = default;

int64_t RecordingSession::averageBitRate(int width, int height)
{
    // Widened before multiplying, so that large sizes do not overflow int. 1920 × 1080 gives
    // 7,464,960 and is raised to 8,000,000; 3840 × 2160 gives 29,859,840 and stays.
    const double x = static_cast<double>(int64_t(width) * int64_t(height)) * 60.0 * 0.06;
    if (x <= 8'000'000.0)
        return 8'000'000;
    return static_cast<int64_t>(std::min(x, 80'000'000.0));
}

MovieVideoSettings RecordingSession::screenMovieSettings(int width, int height)
{
    return { width, height, averageBitRate(width, height), 60, 120 };
}

std::optional<MediaTime> RecordingSession::t0Time() const
{
    return m_t0Time.get();
}

void RecordingSession::setT0Time(MediaTime time)
{
    m_t0Time.set(time);
}

std::optional<QString> RecordingSession::audioError() const
{
    return m_audioError.get();
}

void RecordingSession::setAudioErrorIfUnset(const QString& error)
{
    // Test and assignment share one lock, so that of two threads failing together the first keeps
    // its text.
    const auto audioError = m_audioError.lock();
    if (!*audioError)
        *audioError = error;
}

void RecordingSession::audioFileFailed(const QString& failure, int64_t written)
{
    setAudioErrorIfUnset(failure);
    // written counts samples from time zero: with t0Pos at 1000 and 48000 written, the problem
    // lies at 49000, one second in.
    problems.note({ RecordingProblem::Kind::audioFileFailed, t0Pos.load() + written, failure });
}

void RecordingSession::openTracks(int micChannels)
{
    if (tracksOpened)
        return;
    // Set before the attempt, so that a failed opening is not tried again at the next write.
    // closeTracks() leaves it set, so closed tracks are not reopened either.
    tracksOpened = true;
    const auto failed = [this](const QString& failure, int64_t written) { audioFileFailed(failure, written); };
    try {
        sysTrack = std::make_unique<WavTrack>(sysURL, 2, failed);
    } catch (const std::exception& error) {
        audioFileFailed(creationFailure(sysURL, error), 0);
        return;
    }
    if (!micURL)
        return;
    try {
        micTrack = std::make_unique<WavTrack>(*micURL, micChannels, failed);
    } catch (const std::exception& error) {
        audioFileFailed(creationFailure(*micURL, error), 0);
    }
}

void RecordingSession::closeTracks()
{
    // The microphone comes first, so its error wins when both tracks have one and none was kept
    // before. Missing tracks are skipped, which makes a second call do nothing.
    for (auto* track : { &micTrack, &sysTrack }) {
        if (!*track)
            continue;
        (*track)->close();
        if (const auto& error = (*track)->error())
            setAudioErrorIfUnset(*error);
    }
    micTrack.reset();
    sysTrack.reset();
}

#pragma once

#include "platform/PixelBuffer.h"
#include "platform/threading/MediaClock.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

// What one HEVC video track of a movie is encoded with. Every movie is a
// QuickTime file with one video track; its colour is always ITU-R BT.709
// (primaries, transfer function and matrix), its movie and track time scales
// are MovieWriter::timescale, and its input takes media in real time: a frame
// the encoder is not ready for is refused, never waited for.
struct MovieVideoSettings {
    int width = 0; // even
    int height = 0; // even
    int64_t averageBitRate = 0;
    int expectedFrameRate = 0;
    int maxKeyFrameInterval = 0; // frames

    bool operator==(const MovieVideoSettings&) const = default;
};

// Thrown when a movie writer cannot be created; what() is the description.
class MovieWriterError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes one movie file with one video track from pixel buffers.
//
// Life of a writer: created for a path, addVideoInput(), startWriting(),
// startSession() at the first frame's time, append() frames with strictly
// increasing times, markInputFinished(), finishWriting() (or cancelWriting()).
//
// Threads: append() and isReadyForMoreMediaData() are called from the thread
// that delivers frames, the other calls from a control thread; status() and
// error() from anywhere. Encoding runs on the writer's own thread.
class MovieWriter {
public:
    enum class Status { unknown,
                        writing,
                        completed,
                        failed,
                        cancelled };

    // Movies are timed on the audio's time base.
    static constexpr int32_t timescale = audioSampleRate;
    // How long the encoder's queue is, in frames at the expected frame rate,
    // before appends are refused: a stall of the encoder this long loses no
    // frame, and a capture that holds as many pictures loses none either.
    static constexpr int queuedMilliseconds = 500;

    virtual ~MovieWriter() = default;

    virtual QString path() const = 0;

    virtual bool canAddVideoInput(const MovieVideoSettings& settings) const = 0;
    // Call once, before startWriting(), with settings canAddVideoInput() took.
    virtual void addVideoInput(const MovieVideoSettings& settings) = 0;

    // Opens the encoder and writes the file's header. On success the status is
    // writing; on failure it is failed, with error() set.
    virtual bool startWriting() = 0;
    // The source time that becomes time 0 of the movie. Appends come after it.
    virtual void startSession(MediaTime sourceTime) = 0;
    // The movie ends at this source time instead of after its last frame.
    // Ignored unless it is later than the last frame's time.
    virtual void endSession(MediaTime sourceTime) = 0;

    // Writing, input not finished, and room in the encoder's queue.
    virtual bool isReadyForMoreMediaData() const = 0;
    // Queues the frame at a source time. Refused (false) when not ready, before
    // the session start, or when the time is not later than the last appended
    // frame's once rounded to the time scale. The buffer is kept until encoded.
    virtual bool append(PixelBufferPtr buffer, MediaTime sourceTime) = 0;
    // Frames appended and not refused so far.
    virtual int64_t appendedFrameCount() const = 0;
    // Frames append() refused while the status was writing and the input not
    // finished: each is a frame missing from the movie.
    virtual int64_t refusedFrameCount() const = 0;
    // Frames the encoder has made into the movie's pictures so far.
    virtual int64_t encodedFrameCount() const = 0;
    // The most frames that waited in the encoder's queue at one time.
    virtual int64_t mostQueuedFrameCount() const = 0;
    // No more frames will come.
    virtual void markInputFinished() = 0;

    // Blocks until every queued frame is encoded and the file is complete.
    // The status is then completed or failed. A movie without frames fails.
    virtual void finishWriting() = 0;
    // Stops encoding and drops the queued frames; the status becomes cancelled.
    // Blocks until the encoder stopped. The file is removed only when it took
    // no frame; otherwise it keeps what reached it. A writer destroyed while
    // writing finishes its movie instead.
    virtual void cancelWriting() = 0;

    virtual Status status() const = 0;
    // The description of what made the status failed.
    virtual std::optional<QString> error() const = 0;
    // After a completed finish: why the movie stays in the layout it had while
    // it was written (it holds every frame and plays), if it does.
    virtual std::optional<QString> regularCopyError() const = 0;
};

using MovieWriterRef = std::shared_ptr<MovieWriter>;

// Makes the writer of a movie file; throws MovieWriterError with a description
// when the file cannot be created.
using MovieWriterFactory = std::function<MovieWriterRef(const QString& path)>;

// Removes what finishing a movie left beside it when its process died; never
// what a movie being finished now uses. Returns whether it removed something.
using AbandonedMovieFilesRemover = std::function<bool(const QString& movie)>;

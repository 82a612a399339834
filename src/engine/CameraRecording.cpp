/*
 * Writes one camera's frames to a movie whose times count from the session's time zero. An
 * arriving frame is moved onto the session's audio clock and dropped if it lies at or past the
 * stop; the newest one from before time zero is held back. The first frame from time zero on opens
 * the writer, and the held one, or a black picture, fills any space before it. Finishing either
 * completes the file or cancels it and returns an error text. Nothing here takes a lock, so
 * append() and finish() must not overlap.
 */
#include "engine/CameraRecording.h"

#include "platform/yuv/PixelReflection.h"

#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace {

constexpr int32_t fileTimescale = MovieWriter::timescale;

int64_t divideRoundingHalfAway(__int128 numerator, __int128 denominator)
{
    // Doubling allows rounding in whole numbers: 5 / 2 becomes (10 + 2) / 4 = 3. Integer division
    // cuts towards zero, so negative values are negated first and -5 / 2 gives -3. The denominator
    // must be positive.
    const __int128 twice = numerator * 2;
    if (twice >= 0)
        return static_cast<int64_t>((twice + denominator) / (2 * denominator));
    return -static_cast<int64_t>((-twice + denominator) / (2 * denominator));
}

// a − b on the file's time scale, halves away from zero.
MediaTime fileTimeBetween(MediaTime a, MediaTime b)
{
    // Subtracting over a common denominator leaves a single rounding: 1/30 - 1/60 is (60 - 30) /
    // 1,800. The products need 128 bits, since a value of 10^12 times a timescale of 10^9 is
    // already beyond 64.
    const __int128 numerator = (static_cast<__int128>(a.value) * b.timescale - static_cast<__int128>(b.value) * a.timescale)
        * fileTimescale;
    const __int128 denominator = static_cast<__int128>(a.timescale) * b.timescale;
    return { divideRoundingHalfAway(numerator, denominator), fileTimescale };
}

// The same instant on another clock. Every host clock is one clock.
MediaTime convertTime(MediaTime time, const MediaClock& from, const MediaClock& to)
{
    if (&from == &to || (dynamic_cast<const HostClock*>(&from) && dynamic_cast<const HostClock*>(&to)))
        return time;
    // The distance from now is what carries over: a time 0.5 s before one clock's present becomes
    // 0.5 s before the other's. The two clocks are read back to back because any delay between the
    // reads shifts the result.
    const MediaTime fromNow = from.now();
    const MediaTime toNow = to.now();
    const MediaTime offset = fileTimeBetween(time, fromNow).convertedTo(toNow.timescale);
    return { toNow.value + offset.value, toNow.timescale };
}

int encodedSize(int size)
{
    // Clearing the lowest bit makes the size even, 1081 becoming 1080, and anything below 3
    // becomes 2, so the result is never zero.
    return (size >= 3 ? size : 2) & ~1;
}

}

CameraRecording::CameraRecording(int slot, FilePath url, QString deviceName, RecordingSessionRef session, double fps,
                                 bool flipHorizontal, bool flipVertical, MovieWriterFactory makeWriter)
    : m_slot(slot)
    , m_url(std::move(url))
    , m_deviceName(std::move(deviceName))
    , m_session(std::move(session))
    , m_fps(fps)
    , m_flipHorizontal(flipHorizontal)
    , m_flipVertical(flipVertical)
    , m_makeWriter(std::move(makeWriter))
{
}

CameraRecording::~CameraRecording() = default;

QString CameraRecording::fileName() const
{
    return QFileInfo(m_url).fileName();
}

QString CameraRecording::failure(const QString& detail) const
{
    return fileName() + QStringLiteral("：") + detail;
}

MovieVideoSettings CameraRecording::writerSettings(int width, int height, double fps)
{
    // std::clamp passes NaN through, and rounding it to an integer below would have no defined
    // result, so it is replaced by 1 first.
    const double rate = std::isnan(fps) ? 1.0 : std::clamp(fps, 1.0, 240.0);
    MovieVideoSettings settings;
    settings.width = encodedSize(width);
    settings.height = encodedSize(height);
    // 1920 by 1080 at 30 comes to about 3.7 million bits and is raised to 8 million; 3840 by 2160
    // at 60 comes to about 29.9 million and stays.
    const double bits = static_cast<double>(settings.width) * settings.height * rate * 0.06;
    settings.averageBitRate = static_cast<int64_t>(std::clamp(bits, 8'000'000.0, 80'000'000.0));
    settings.expectedFrameRate = static_cast<int>(std::lround(rate));
    // At most two seconds between key frames, so 60 frames at a rate of 30.
    settings.maxKeyFrameInterval = static_cast<int>(std::lround(rate * 2));
    return settings;
}

PixelBufferPtr CameraRecording::flipped(const PixelBuffer& buffer, bool horizontal, bool vertical)
{
    if (!PixelReflection::canReflect(buffer))
        return nullptr;
    auto destination = PixelBuffer::create(buffer.format(), buffer.width(), buffer.height());
    if (!destination || !PixelReflection::reflect(buffer, *destination, horizontal, vertical))
        return nullptr;
    return destination;
}

PixelBufferPtr CameraRecording::blankFrame(const PixelBuffer& like)
{
    auto blank = PixelBuffer::create(like.format(), like.width(), like.height());
    if (!blank)
        return nullptr;
    if (blank->isPlanar() && blank->planeCount() == 2) {
        // Black luma in full and in video range, neutral chroma.
        std::memset(blank->planeData(0), like.format() == PixelFormat::nv12FullRange ? 0 : 16, blank->planeSize(0));
        std::memset(blank->planeData(1), 128, blank->planeSize(1));
    } else {
        for (int plane = 0; plane < blank->planeCount(); ++plane)
            std::memset(blank->planeData(plane), 0, blank->planeSize(plane));
    }
    return blank;
}

PixelBufferPtr CameraRecording::flippedFromPool(const PixelBuffer& buffer)
{
    if (!PixelReflection::canReflect(buffer))
        return nullptr;
    std::shared_ptr<PixelBuffer> destination;
    for (const auto& candidate : m_flipPool) {
        // Only this pool still holds it: the writer has encoded it.
        if (candidate.use_count() == 1 && candidate->format() == buffer.format() && candidate->width() == buffer.width()
            && candidate->height() == buffer.height()) {
            // use_count() is a relaxed read. The fence makes the last holder's accesses to the
            // picture happen before it is overwritten here.
            std::atomic_thread_fence(std::memory_order_acquire);
            destination = candidate;
            break;
        }
    }
    if (!destination) {
        destination = PixelBuffer::create(buffer.format(), buffer.width(), buffer.height());
        if (!destination)
            return nullptr;
        // When the pool is full and every buffer is in use, the new one serves this picture only
        // and is not kept, so the caller never waits for a free buffer.
        if (m_flipPool.size() < flipPoolCapacity)
            m_flipPool.push_back(destination);
    }
    if (!PixelReflection::reflect(buffer, *destination, m_flipHorizontal, m_flipVertical))
        return nullptr;
    return destination;
}

void CameraRecording::append(PixelBufferPtr buffer, MediaTime pts, const std::shared_ptr<const MediaClock>& clock)
{
    if (m_error || !buffer)
        return;
    // Without a clock the time is taken to be on the session's audio clock already.
    const MediaTime source = clock ? convertTime(pts, *clock, *m_session->audioClock) : pts;
    if (audioPosition(source) >= m_session->stopPos.load())
        return;
    const std::optional<MediaTime> t0 = m_session->t0Time();
    if (!t0) {
        m_pending = std::move(buffer); // no screen frame yet
        return;
    }
    const MediaTime fileTime = fileTimeBetween(source, *t0);
    // Each earlier frame replaces the one held, so the newest before time zero is left to open the
    // file.
    if (fileTime.value < 0) {
        m_pending = std::move(buffer);
        return;
    }
    if (!m_started && !startWriter(buffer, fileTime))
        return;
    write(buffer, fileTime);
}

bool CameraRecording::startWriter(const PixelBufferPtr& firstBuffer, MediaTime relative)
{
    // Set before anything can fail, so the writer is attempted only once; after a failure m_error
    // makes append() ignore all further frames.
    m_started = true;
    const MovieVideoSettings settings = writerSettings(firstBuffer->width(), firstBuffer->height(), m_fps);
    try {
        m_writer = m_makeWriter(m_url);
    } catch (const std::exception& error) {
        m_error = failure(QString::fromUtf8(error.what()));
        return false;
    }
    // From here the writer is kept even when it fails, so that finish() cancels it
    // and no broken file stays behind.
    if (!m_writer->canAddVideoInput(settings)) {
        m_error = failure(QStringLiteral("cannot add video track"));
        return false;
    }
    m_writer->addVideoInput(settings);
    if (!m_writer->startWriting()) {
        m_error = failure(m_writer->error().value_or(QStringLiteral("startWriting failed")));
        return false;
    }
    // File times count from time zero, so the session starts at 0.
    m_writer->startSession({ 0, fileTimescale });
    // If the first frame comes 0.4 s after time zero, the held or black picture is written at 0
    // and the caller then writes that frame at 0.4 s.
    if (relative.value > 0) {
        // The file always begins at 0: with the last frame before time zero, or black.
        if (m_pending)
            write(m_pending, { 0, fileTimescale });
        else if (PixelBufferPtr blank = blankFrame(*firstBuffer))
            write(blank, { 0, fileTimescale });
    }
    m_pending.reset();
    return true;
}

void CameraRecording::write(const PixelBufferPtr& buffer, MediaTime fileTime)
{
    // This has to precede the status check below, which returns for a failed writer. The problem
    // is placed on the session's time line: with time zero at position 96,000, a picture at 2 s
    // gives 192,000.
    if (m_writer && m_writer->status() == MovieWriter::Status::failed && !m_writerFailureNoted) {
        // The first picture it can no longer take tells when it failed.
        m_writerFailureNoted = true;
        RecordingProblem failed { RecordingProblem::Kind::writerFailed, m_session->t0Pos.load() + audioPosition(fileTime),
                                  m_writer->error().value_or(QString()) };
        failed.cameraName = m_deviceName;
        failed.slot = m_slot;
        m_session->problems.note(std::move(failed));
    }
    if (!m_writer || m_writer->status() != MovieWriter::Status::writing)
        return;
    // File times must strictly increase, so a second frame that rounds to the same time is
    // dropped. A writer that is not ready costs the frame too, instead of blocking the queue.
    if ((m_lastTime && fileTime <= *m_lastTime) || !m_writer->isReadyForMoreMediaData())
        return;
    PixelBufferPtr frame = buffer;
    if (m_flipHorizontal || m_flipVertical) {
        frame = flippedFromPool(*buffer);
        if (!frame) {
            // Only this picture is lost; the movie goes on and is finished.
            if (!m_flipError)
                m_flipError = failure(QStringLiteral("flip failed (pixel format %1)").arg(buffer->format()));
            return;
        }
    }
    // A refused frame is dropped; the next one may still come later than the last written.
    if (!m_writer->append(std::move(frame), fileTime))
        return;
    m_lastTime = fileTime;
}

std::optional<QString> CameraRecording::finish()
{
    // The writer is missing only if creating it failed; otherwise it has to be cancelled here.
    if (m_error) {
        if (m_writer)
            m_writer->cancelWriting();
        return m_error;
    }
    const std::optional<MediaTime> t0 = m_session->t0Time();
    // Without a time zero the held frame cannot be placed, and the recording ends as one without
    // frames.
    if (!m_started && t0 && m_pending) {
        // Frames came only before time zero: the newest of them opens the file.
        PixelBufferPtr taken = std::move(m_pending);
        m_pending.reset();
        // At relative time 0 startWriter() writes no opening picture, so the held frame is written
        // here.
        if (startWriter(taken, { 0, fileTimescale }))
            write(taken, { 0, fileTimescale });
        if (m_error) {
            if (m_writer)
                m_writer->cancelWriting();
            return m_error;
        }
    }
    if (!m_started || !m_writer)
        return failure(QStringLiteral("no camera frames"));

    if (m_writer->status() == MovieWriter::Status::writing) {
        // Not one picture could be flipped, so the file would be empty; it is cancelled and the
        // flip error is returned.
        if (m_flipError && m_writer->appendedFrameCount() == 0) {
            m_writer->cancelWriting();
            return m_flipError;
        }
        m_writer->markInputFinished();
        const int64_t stopPos = m_session->stopPos.load();
        if (t0 && stopPos != RecordingSession::noStopPosition) {
            // stopPos counts audio frames and is used here directly as a time on the file's scale,
            // which holds only while the two rates are equal.
            const MediaTime end = fileTimeBetween({ stopPos, fileTimescale }, *t0);
            // The last picture is held until the stop: with a last frame at 9.97 s and a stop at
            // 10 s the movie lasts 10 s. An end at or before the last frame is not set, as it
            // would cut that frame off.
            if (!m_lastTime || end > *m_lastTime)
                m_writer->endSession(end);
        }
        m_writer->finishWriting();
        // The movie is complete here even when some pictures could not be flipped, so a returned
        // text does not always mean that there is no file.
        if (m_writer->status() == MovieWriter::Status::completed)
            return m_flipError;
        return failure(m_writer->error().value_or(QStringLiteral("finishWriting failed")));
    }
    // The writer had left the writing state before the end. Its error is read before cancelling,
    // so that the text describes the state that led here.
    const QString detail = m_writer->error().value_or(
        QStringLiteral("writer status %1").arg(static_cast<int>(m_writer->status())));
    m_writer->cancelWriting();
    return failure(detail);
}

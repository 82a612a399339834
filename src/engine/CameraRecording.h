#pragma once

#include "core/Types.h"
#include "engine/RecordingSession.h"
#include "platform/MovieWriter.h"
#include "platform/PixelBuffer.h"
#include "platform/threading/MediaClock.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

// One camera's movie of one recording, on the screen's time line: it begins at
// the recording's time zero and ends at its stop position.
//
// Fed on the camera's frames queue; finished by the stop after it was detached
// from its capture, so that no frame arrives meanwhile.
class CameraRecording {
public:
    CameraRecording(int slot, FilePath url, QString deviceName, RecordingSessionRef session, double fps,
                    bool flipHorizontal, bool flipVertical, MovieWriterFactory makeWriter);
    ~CameraRecording();

    CameraRecording(const CameraRecording&) = delete;
    CameraRecording& operator=(const CameraRecording&) = delete;

    int slot() const { return m_slot; }
    const FilePath& url() const { return m_url; }
    const QString& deviceName() const { return m_deviceName; }
    // The movie was begun (its writer start was attempted); a movie never begun
    // leaves no file worth keeping.
    bool started() const { return m_started; }
    // After finish(): the movie was written to its end (a finish message may
    // still name pictures left out of it).
    bool completed() const { return m_writer && m_writer->status() == MovieWriter::Status::completed; }
    // After finish(): why a completed movie stays in the layout it was written in, if it does.
    std::optional<QString> regularCopyError() const { return completed() ? m_writer->regularCopyError() : std::nullopt; }
    // The file time of the last picture written, if any; on the frames queue,
    // or after the recording was detached.
    std::optional<MediaTime> lastWrittenTime() const { return m_lastTime; }
    // The pictures its movie took and refused so far; none before it was begun.
    int64_t writtenFrameCount() const { return m_writer ? m_writer->appendedFrameCount() : 0; }
    int64_t refusedFrameCount() const { return m_writer ? m_writer->refusedFrameCount() : 0; }

    // On the camera's frames queue: one camera picture, its time and that time's clock.
    void append(PixelBufferPtr buffer, MediaTime pts, const std::shared_ptr<const MediaClock>& clock);

    // Blocks until the movie is complete. Nothing when it is, else a short English
    // message that begins with the file name. Pictures that could not be flipped
    // are left out of a movie that is still finished with the others; the
    // message then names the first of them.
    std::optional<QString> finish();

    // The writer settings of a camera picture of this size at this nominal rate.
    static MovieVideoSettings writerSettings(int width, int height, double fps);
    // The picture mirrored as asked; nothing for a pixel format that cannot be flipped.
    static PixelBufferPtr flipped(const PixelBuffer& buffer, bool horizontal, bool vertical);
    // A black picture of the same format and size.
    static PixelBufferPtr blankFrame(const PixelBuffer& like);

private:
    bool startWriter(const PixelBufferPtr& firstBuffer, MediaTime relative);
    void write(const PixelBufferPtr& buffer, MediaTime fileTime);
    // Flips into a pooled buffer that the writer is done with, or a new one.
    PixelBufferPtr flippedFromPool(const PixelBuffer& buffer);
    QString fileName() const;
    QString failure(const QString& detail) const;

    const int m_slot;
    const FilePath m_url;
    const QString m_deviceName;
    const RecordingSessionRef m_session;
    const double m_fps;
    const bool m_flipHorizontal;
    const bool m_flipVertical;
    const MovieWriterFactory m_makeWriter;

    static constexpr size_t flipPoolCapacity = 16;
    std::vector<std::shared_ptr<PixelBuffer>> m_flipPool;

    MovieWriterRef m_writer;
    PixelBufferPtr m_pending;
    std::optional<MediaTime> m_lastTime; // none: nothing written yet (negative infinity)
    bool m_started = false;
    bool m_writerFailureNoted = false;
    std::optional<QString> m_error;
    std::optional<QString> m_flipError;
};

using CameraRecordingRef = std::shared_ptr<CameraRecording>;

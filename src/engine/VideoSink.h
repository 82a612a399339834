#pragma once

#include "engine/RecordingSession.h"
#include "platform/CaptureStream.h"
#include "platform/threading/SerialQueue.h"

#include <memory>
#include <optional>

// The screen stream's receiver and delegate during a recording: fixes the recording's time
// zero at the first complete frame and appends frames to the screen movie at
// times relative to it. Frames and finish() run on queue(), "Velkor.video", so
// the sink's own fields need no lock.
class VideoSink final : public StreamOutput, public CaptureStreamDelegate {
public:
    explicit VideoSink(RecordingSessionRef session);

    SerialQueue& queue() { return *m_queue; }
    const RecordingSessionRef& session() const { return m_session; }

    // Registered for the screen output type only. A frame that fails any check
    // is dropped without a message; frames are never queued or retried.
    void didOutputScreenSample(const ScreenSamplePtr& sample) override;

    // A stream that stops by itself ends the frames; the recording goes on
    // until the user stops it, and the stop reports where the video ended.
    void streamDidStop(StreamOutputType output, const PlatformError& error) override;

    // No more frames are taken; when a frame fixed time zero, the video input is
    // marked finished and the movie's session ends at the stop position. The
    // writer itself is finished by the stop.
    void finish();

private:
    // Declared first: destroyed last, after the queue's thread has ended.
    RecordingSessionRef m_session;
    std::optional<MediaTime> m_t0Time;
    std::optional<MediaTime> m_lastTime; // absent: negative infinity
    bool m_finished = false;
    // The writer's failure has been noted.
    bool m_writerFailureNoted = false;
    std::unique_ptr<SerialQueue> m_queue;
};

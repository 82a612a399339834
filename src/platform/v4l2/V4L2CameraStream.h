#pragma once

#include "platform/CameraDevices.h"
#include "platform/ffmpeg/CameraFrameConverter.h"
#include "platform/v4l2/V4L2Io.h"
#include "platform/yuv/NV12CameraPreview.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// One open V4L2 capture node streaming through memory-mapped buffers. A capture
// thread waits for frames with a time-out, so that a stalled camera never holds
// up a stop, converts each frame to NV12 at once and gives the buffer back.
class V4L2CameraStream final : public CameraStream {
public:
    // How long one wait for a frame lasts before the thread looks for a stop.
    static constexpr int pollTimeoutMilliseconds = 100;
    static constexpr unsigned bufferCount = 4;

    // Takes the open descriptor of a node that captures by streaming.
    V4L2CameraStream(std::shared_ptr<V4L2Io> io, int fd);
    ~V4L2CameraStream() override;

    bool configure(const CameraFormat& format, MediaTime frameDuration) override;
    void start(FrameHandler handler) override;
    void stop() override;
    bool isRunning() const override;
    bool isGone() const override { return m_gone; }
    std::shared_ptr<const MediaClock> clock() const override;
    std::shared_ptr<CameraPreview> preview() const override { return m_preview; }

private:
    struct Mapping {
        void* address = nullptr;
        size_t length = 0;
    };

    void run(FrameHandler handler);
    bool dequeueOne(const FrameHandler& handler, int events);
    void releaseBuffers();
    [[noreturn]] void fail(const char* what, int error);

    std::shared_ptr<V4L2Io> m_io;
    int m_fd;
    std::shared_ptr<NV12CameraPreview> m_preview;

    mutable std::mutex m_mutex; // start and stop
    std::vector<Mapping> m_mappings;
    std::unique_ptr<CameraFrameConverter> m_converter;
    std::thread m_thread;
    std::atomic<bool> m_stopRequested = false;
    std::atomic<bool> m_gone = false;
};

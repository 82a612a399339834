#pragma once

#include "platform/v4l2/V4L2Io.h"

#include <linux/videodev2.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// A scripted V4L2 camera behind the system-call layer: capabilities, formats
// with sizes and intervals, memory-mapped buffers that the test fills, and
// failures (busy, unplugged) at the points a real driver reports them.
class ScriptedV4L2Camera {
public:
    struct Size {
        int width = 0;
        int height = 0;
        std::vector<v4l2_fract> intervals; // discrete frame intervals
        std::optional<v4l2_frmival_stepwise> stepwiseIntervals;
    };
    struct Format {
        uint32_t pixelFormat = 0;
        std::vector<Size> sizes;
        std::optional<v4l2_frmsize_stepwise> stepwiseSize;
    };

    // Script, set before the camera is used.
    std::string card = "Scripted Camera";
    std::string busInfo = "usb-0000:00:14.0-1";
    uint32_t deviceCaps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    std::vector<Format> formats;
    int openErrno = 0;
    int setFormatErrno = 0; // VIDIOC_S_FMT
    int requestBuffersErrno = 0; // VIDIOC_REQBUFS with a count
    int streamOnErrno = 0;

    // Fills the oldest queued buffer and wakes the poll. False when the
    // application holds every buffer (the frame is lost, as with a driver).
    bool pushFrame(const std::vector<uint8_t>& bytes, timeval timestamp, uint32_t flags = V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC);
    // From now on every call fails with ENODEV and the poll reports an error.
    void unplug();
    // The driver gets stuck: the poll reports an error and dequeuing fails with EINVAL.
    void breakStreaming();

    // What the application did.
    bool streaming() const;
    int queuedBuffers() const; // given to the driver, empty or filled
    int mappedBuffers() const;
    int openDescriptors() const;
    std::optional<v4l2_pix_format> appliedFormat() const;
    std::optional<v4l2_fract> appliedInterval() const;

private:
    friend class ScriptedV4L2Io;
    struct Buffer {
        std::vector<uint8_t> memory;
        bool queued = false;
        bool mapped = false;
        uint32_t bytesUsed = 0;
        timeval timestamp {};
        uint32_t flags = 0;
    };

    int ioctl(unsigned long request, void* argument);
    int poll(int timeoutMilliseconds);
    void* mmap(size_t length, off_t offset);
    int munmap(void* address);

    mutable std::mutex m_mutex;
    std::condition_variable m_filled;
    bool m_gone = false;
    bool m_broken = false;
    bool m_streaming = false;
    int m_openDescriptors = 0;
    v4l2_pix_format m_format {};
    std::optional<v4l2_pix_format> m_applied;
    std::optional<v4l2_fract> m_interval;
    std::vector<Buffer> m_buffers;
    std::deque<unsigned> m_queue; // queued and empty, in order
    std::deque<unsigned> m_done; // filled, waiting for DQBUF
};

class ScriptedV4L2Io final : public V4L2Io {
public:
    // Adds a capture node; the camera is shared with the test.
    std::shared_ptr<ScriptedV4L2Camera> addCamera(std::string devnode, unsigned minor, std::string byIdName,
                                                  std::string idPath = {}, std::string product = {});
    void removeNode(const std::string& devnode);

    std::vector<Node> captureNodes() override;
    int open(const std::string& devnode) override;
    int close(int fd) override;
    int ioctl(int fd, unsigned long request, void* argument) override;
    int poll(int fd, int timeoutMilliseconds) override;
    void* mmap(size_t length, int fd, off_t offset) override;
    int munmap(void* address, size_t length) override;

private:
    std::shared_ptr<ScriptedV4L2Camera> cameraOf(int fd);

    std::mutex m_mutex;
    std::vector<std::pair<Node, std::shared_ptr<ScriptedV4L2Camera>>> m_nodes;
    std::map<int, std::shared_ptr<ScriptedV4L2Camera>> m_descriptors;
    std::map<void*, std::shared_ptr<ScriptedV4L2Camera>> m_mappings;
    int m_nextDescriptor = 100;
};

/*
 * Streams frames from a V4L2 device through memory-mapped buffers. configure() sets format and
 * rate while stopped, start() maps and queues the buffers and starts a thread, and that thread
 * polls, converts good buffers to images and passes them to the preview and the handler. m_gone
 * marks a lost device: the thread then ends by itself, but stop() is still needed to join it and
 * free the buffers. m_mutex orders the public calls; the thread's own loop does not take it, so
 * stop() can join while holding it.
 */
#include "platform/v4l2/V4L2CameraStream.h"
#include "platform/logging/LogCategories.h"

#include <linux/videodev2.h>
#include <poll.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstring>

namespace {

bool deviceVanished(int error)
{
    return error == ENODEV || error == EIO;
}

// A monotonic driver stamp is scaled to nanoseconds: 2 s and 500 µs give 2,000,500,000. Otherwise
// the time of dequeuing stands in, on the same clock.
MediaTime frameTime(const v4l2_buffer& buffer)
{
    if ((buffer.flags & V4L2_BUF_FLAG_TIMESTAMP_MASK) == V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC)
        return { static_cast<int64_t>(buffer.timestamp.tv_sec) * 1'000'000'000 + static_cast<int64_t>(buffer.timestamp.tv_usec) * 1000,
                 HostClock::timescale };
    return HostClock().now();
}

}

V4L2CameraStream::V4L2CameraStream(std::shared_ptr<V4L2Io> io, int fd)
    : m_io(std::move(io))
    , m_fd(fd)
    , m_preview(std::make_shared<NV12CameraPreview>())
{
}

V4L2CameraStream::~V4L2CameraStream()
{
    stop();
    m_io->close(m_fd);
}

bool V4L2CameraStream::configure(const CameraFormat& format, MediaTime frameDuration)
{
    std::lock_guard lock(m_mutex);
    // Also refuses after the thread has ended by itself, until stop() has joined it.
    if (m_thread.joinable())
        return false;
    v4l2_format wanted {};
    wanted.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    wanted.fmt.pix.pixelformat = format.pixelFormat;
    wanted.fmt.pix.width = static_cast<__u32>(format.width);
    wanted.fmt.pix.height = static_cast<__u32>(format.height);
    wanted.fmt.pix.field = V4L2_FIELD_ANY;
    if (m_io->ioctl(m_fd, VIDIOC_S_FMT, &wanted) != 0)
        return false;
    if (frameDuration.value > 0 && frameDuration.timescale > 0) {
        v4l2_streamparm parameters {};
        parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        parameters.parm.capture.timeperframe = { static_cast<__u32>(frameDuration.value), static_cast<__u32>(frameDuration.timescale) };
        // A driver without rate control keeps its own rate; the format still applies.
        m_io->ioctl(m_fd, VIDIOC_S_PARM, &parameters);
    }
    return true;
}

// Always throws, and start() relies on not getting control back. Takes the error as a value
// because releaseBuffers() makes calls that can change errno.
void V4L2CameraStream::fail(const char* what, int error)
{
    if (error == ENODEV)
        m_gone = true;
    releaseBuffers();
    throw CameraDeviceError(CameraDeviceError::Reason::failed, std::string(what) + ": " + std::strerror(error));
}

void V4L2CameraStream::start(FrameHandler handler)
{
    std::lock_guard lock(m_mutex);
    if (m_thread.joinable())
        return;
    // stop() does not clear m_gone, so a stream that lost its device cannot be restarted.
    if (m_gone)
        throw CameraDeviceError(CameraDeviceError::Reason::failed, std::strerror(ENODEV));

    // Asks for the format in force, since VIDIOC_S_FMT may have adjusted the wanted size and the
    // converter needs the real stride.
    v4l2_format current {};
    current.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (m_io->ioctl(m_fd, VIDIOC_G_FMT, &current) != 0)
        fail("VIDIOC_G_FMT", errno);
    try {
        m_converter = std::make_unique<CameraFrameConverter>(current.fmt.pix.pixelformat, static_cast<int>(current.fmt.pix.width),
                                                             static_cast<int>(current.fmt.pix.height),
                                                             static_cast<int>(current.fmt.pix.bytesperline));
    } catch (const std::runtime_error& error) {
        throw CameraDeviceError(CameraDeviceError::Reason::noUsableFormat, error.what());
    }

    v4l2_requestbuffers request {};
    request.count = bufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (m_io->ioctl(m_fd, VIDIOC_REQBUFS, &request) != 0)
        fail("VIDIOC_REQBUFS", errno);
    if (request.count == 0)
        fail("VIDIOC_REQBUFS", ENOMEM);
    // The driver may grant another count than asked for, so its answer sizes the list. Entries not
    // yet mapped have no address, which lets releaseBuffers() clean up a start that failed
    // halfway.
    m_mappings.resize(request.count);
    for (unsigned index = 0; index < request.count; ++index) {
        v4l2_buffer buffer {};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = index;
        if (m_io->ioctl(m_fd, VIDIOC_QUERYBUF, &buffer) != 0)
            fail("VIDIOC_QUERYBUF", errno);
        void* address = m_io->mmap(buffer.length, m_fd, static_cast<off_t>(buffer.m.offset));
        if (address == MAP_FAILED)
            fail("mmap", errno);
        m_mappings[index] = { address, buffer.length };
        if (m_io->ioctl(m_fd, VIDIOC_QBUF, &buffer) != 0)
            fail("VIDIOC_QBUF", errno);
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (m_io->ioctl(m_fd, VIDIOC_STREAMON, &type) != 0)
        fail("VIDIOC_STREAMON", errno);

    m_stopRequested = false;
    m_thread = std::thread([this, handler = std::move(handler)] { run(handler); });
}

void V4L2CameraStream::run(FrameHandler handler)
{
    while (!m_stopRequested) {
        const int events = m_io->poll(m_fd, pollTimeoutMilliseconds);
        if (events == 0)
            continue; // stalled or slow: look for a stop, then wait again
        if (events < 0) {
            if (deviceVanished(errno)) {
                m_gone = true;
                break;
            }
            continue;
        }
        if (!dequeueOne(handler, events))
            break;
    }
    if (m_gone)
        qCWarning(v4l2Log) << "A camera's stream ended by itself: its device is gone or keeps failing";
}

bool V4L2CameraStream::dequeueOne(const FrameHandler& handler, int events)
{
    v4l2_buffer buffer {};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    if (m_io->ioctl(m_fd, VIDIOC_DQBUF, &buffer) != 0) {
        // An error the poll keeps reporting would wake this thread forever
        // without a frame: the stream is as good as gone and a new one is needed.
        if (deviceVanished(errno) || (errno != EAGAIN && (events & POLLERR))) {
            m_gone = true;
            return false;
        }
        return true; // woken without a frame
    }
    PixelBufferPtr image;
    // A damaged frame is not converted, but its buffer is still queued again below, or the driver
    // would run short of buffers.
    if (!(buffer.flags & V4L2_BUF_FLAG_ERROR) && buffer.index < m_mappings.size()) {
        // bytesused comes from the driver and is capped at the mapping: 5000 reported for a
        // mapping of 4096 bytes gives 4096.
        const size_t used = std::min<size_t>(buffer.bytesused, m_mappings[buffer.index].length);
        image = m_converter->convert(static_cast<const uint8_t*>(m_mappings[buffer.index].address), used);
    }
    const MediaTime pts = frameTime(buffer);
    // The driver's buffer goes back before the frame is handed on: it only held a copy.
    if (m_io->ioctl(m_fd, VIDIOC_QBUF, &buffer) != 0 && deviceVanished(errno)) {
        m_gone = true;
        return false;
    }
    if (image) {
        // The preview comes first because the handler's call moves the image away.
        m_preview->present(image);
        handler({ std::move(image), pts });
    }
    return true;
}

void V4L2CameraStream::stop()
{
    std::lock_guard lock(m_mutex);
    if (!m_thread.joinable())
        return;
    m_stopRequested = true;
    // Joined before streaming stops and the buffers are unmapped, since the thread may still be
    // converting from one of them. The handler must not call stop(), which would wait for its own
    // thread.
    m_thread.join();
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    m_io->ioctl(m_fd, VIDIOC_STREAMOFF, &type);
    releaseBuffers();
}

// Called with m_mutex held and no thread running. A count of 0 asks the driver to free its
// buffers, without which a later VIDIOC_S_FMT can be refused as busy.
void V4L2CameraStream::releaseBuffers()
{
    for (const Mapping& mapping : m_mappings)
        if (mapping.address)
            m_io->munmap(mapping.address, mapping.length);
    if (!m_mappings.empty()) {
        v4l2_requestbuffers release {};
        release.count = 0;
        release.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        release.memory = V4L2_MEMORY_MMAP;
        m_io->ioctl(m_fd, VIDIOC_REQBUFS, &release);
    }
    m_mappings.clear();
}

bool V4L2CameraStream::isRunning() const
{
    std::lock_guard lock(m_mutex);
    // A joinable thread may already have ended, hence the look at m_gone.
    return m_thread.joinable() && !m_gone;
}

std::shared_ptr<const MediaClock> V4L2CameraStream::clock() const
{
    return HostClock::shared();
}

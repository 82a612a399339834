/*
 * Simulates the system calls of V4L2 in memory, so capture code can run without a device. The Io
 * object maps descriptors and mapped addresses to cameras and passes each call on to the camera
 * behind them. In a camera, buffers go from the queue of empty ones to the done list when the test
 * pushes a frame, and back to the application on dequeuing. Each camera has its own mutex. Where
 * both locks are held, the one of the Io object is taken first, and a change must keep that order
 * to avoid a deadlock.
 */
#include "fakes/ScriptedV4L2Io.h"

#include <poll.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

// The distance between the offsets that VIDIOC_QUERYBUF hands out, from which mmap works out the
// buffer index again.
constexpr off_t pageSize = 4096;

template <size_t N>
void copyString(__u8 (&target)[N], const std::string& text)
{
    // Zeroing first and copying at most N - 1 bytes leaves the field terminated: a 32-byte card
    // name keeps 31 characters of a longer text.
    std::memset(target, 0, N);
    std::memcpy(target, text.data(), std::min(N - 1, text.size()));
}

// Reports an error the way a system call does, through errno and -1. The mmap methods use it for
// errno alone and return MAP_FAILED after the comma.
int fail(int error)
{
    errno = error;
    return -1;
}

v4l2_pix_format pixFormat(uint32_t pixelFormat, int width, int height)
{
    v4l2_pix_format format {};
    format.pixelformat = pixelFormat;
    format.width = static_cast<__u32>(width);
    format.height = static_cast<__u32>(height);
    format.field = V4L2_FIELD_NONE;
    // At 640x480, YUYV gives 1280 bytes a line and 614400 an image, NV12 gives 640 and 460800.
    // Other formats keep a line length of 0 and get room for two bytes a pixel.
    if (pixelFormat == V4L2_PIX_FMT_YUYV) {
        format.bytesperline = format.width * 2;
        format.sizeimage = format.bytesperline * format.height;
    } else if (pixelFormat == V4L2_PIX_FMT_NV12) {
        format.bytesperline = format.width;
        format.sizeimage = format.width * format.height * 3 / 2;
    } else {
        format.sizeimage = format.width * format.height * 2;
    }
    return format;
}

}

bool ScriptedV4L2Camera::pushFrame(const std::vector<uint8_t>& bytes, timeval timestamp, uint32_t flags)
{
    std::lock_guard lock(m_mutex);
    if (m_gone || !m_streaming || m_queue.empty())
        return false;
    const unsigned index = m_queue.front();
    m_queue.pop_front();
    Buffer& buffer = m_buffers[index];
    // A frame larger than the buffer is cut to its size, and bytesUsed tells the reader how much
    // is valid.
    const size_t used = std::min(bytes.size(), buffer.memory.size());
    std::memcpy(buffer.memory.data(), bytes.data(), used);
    buffer.bytesUsed = static_cast<uint32_t>(used);
    buffer.timestamp = timestamp;
    buffer.flags = flags;
    // The buffer stays marked as queued until VIDIOC_DQBUF hands it out, so queuedBuffers counts
    // it while it waits here.
    m_done.push_back(index);
    m_filled.notify_all();
    return true;
}

void ScriptedV4L2Camera::unplug()
{
    std::lock_guard lock(m_mutex);
    m_gone = true;
    // Wakes a poll that is already waiting, which would otherwise sleep until its timeout.
    m_filled.notify_all();
}

void ScriptedV4L2Camera::breakStreaming()
{
    std::lock_guard lock(m_mutex);
    m_broken = true;
    m_filled.notify_all();
}

bool ScriptedV4L2Camera::streaming() const
{
    std::lock_guard lock(m_mutex);
    return m_streaming;
}
int ScriptedV4L2Camera::mappedBuffers() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(std::count_if(m_buffers.begin(), m_buffers.end(), [](const Buffer& b) { return b.mapped; }));
}
int ScriptedV4L2Camera::queuedBuffers() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(std::count_if(m_buffers.begin(), m_buffers.end(), [](const Buffer& b) { return b.queued; }));
}
int ScriptedV4L2Camera::openDescriptors() const
{
    std::lock_guard lock(m_mutex);
    return m_openDescriptors;
}
std::optional<v4l2_pix_format> ScriptedV4L2Camera::appliedFormat() const
{
    std::lock_guard lock(m_mutex);
    return m_applied;
}
std::optional<v4l2_fract> ScriptedV4L2Camera::appliedInterval() const
{
    std::lock_guard lock(m_mutex);
    return m_interval;
}

int ScriptedV4L2Camera::ioctl(unsigned long request, void* argument)
{
    std::lock_guard lock(m_mutex);
    if (m_gone)
        return fail(ENODEV);
    // The format before any VIDIOC_S_FMT is the first size of the first scripted format. It is
    // worked out here because the test fills formats after construction. appliedFormat stays
    // empty, since only VIDIOC_S_FMT sets it.
    if (m_format.pixelformat == 0 && !formats.empty() && !formats[0].sizes.empty())
        m_format = pixFormat(formats[0].pixelFormat, formats[0].sizes[0].width, formats[0].sizes[0].height);

    switch (request) {
    case VIDIOC_QUERYCAP: {
        auto& capability = *static_cast<v4l2_capability*>(argument);
        capability = {};
        copyString(capability.card, card);
        copyString(capability.bus_info, busInfo);
        copyString(capability.driver, "scripted");
        // The extra flag tells the caller that device_caps is filled in.
        capability.capabilities = deviceCaps | V4L2_CAP_DEVICE_CAPS;
        capability.device_caps = deviceCaps;
        return 0;
    }
    case VIDIOC_ENUM_FMT: {
        auto& description = *static_cast<v4l2_fmtdesc*>(argument);
        // An index past the end gives EINVAL, which is how an enumeration finds its end.
        if (description.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || description.index >= formats.size())
            return fail(EINVAL);
        description.pixelformat = formats[description.index].pixelFormat;
        return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
        auto& size = *static_cast<v4l2_frmsizeenum*>(argument);
        for (const Format& format : formats) {
            if (format.pixelFormat != size.pixel_format)
                continue;
            if (format.stepwiseSize) {
                // A stepwise range is a single entry, so index 0 returns it and index 1 already
                // ends the enumeration.
                if (size.index > 0)
                    return fail(EINVAL);
                size.type = V4L2_FRMSIZE_TYPE_STEPWISE;
                size.stepwise = *format.stepwiseSize;
                return 0;
            }
            if (size.index >= format.sizes.size())
                return fail(EINVAL);
            size.type = V4L2_FRMSIZE_TYPE_DISCRETE;
            size.discrete = { static_cast<__u32>(format.sizes[size.index].width), static_cast<__u32>(format.sizes[size.index].height) };
            return 0;
        }
        return fail(EINVAL);
    }
    case VIDIOC_ENUM_FRAMEINTERVALS: {
        auto& interval = *static_cast<v4l2_frmivalenum*>(argument);
        for (const Format& format : formats) {
            if (format.pixelFormat != interval.pixel_format)
                continue;
            // Intervals belong to an exact size, so a format with a stepwise size range must also
            // list the sizes whose intervals are asked for.
            for (const Size& size : format.sizes) {
                if (size.width != static_cast<int>(interval.width) || size.height != static_cast<int>(interval.height))
                    continue;
                if (size.stepwiseIntervals) {
                    if (interval.index > 0)
                        return fail(EINVAL);
                    interval.type = V4L2_FRMIVAL_TYPE_STEPWISE;
                    interval.stepwise = *size.stepwiseIntervals;
                    return 0;
                }
                if (interval.index >= size.intervals.size())
                    return fail(EINVAL);
                interval.type = V4L2_FRMIVAL_TYPE_DISCRETE;
                interval.discrete = size.intervals[interval.index];
                return 0;
            }
        }
        return fail(EINVAL);
    }
    case VIDIOC_S_FMT: {
        auto& format = *static_cast<v4l2_format*>(argument);
        if (setFormatErrno)
            return fail(setFormatErrno);
        // Buffer memory is sized from the format, so the format can't change until the buffers are
        // released with a count of 0.
        if (m_streaming || !m_buffers.empty())
            return fail(EBUSY);
        m_format = pixFormat(format.fmt.pix.pixelformat, static_cast<int>(format.fmt.pix.width),
                             static_cast<int>(format.fmt.pix.height));
        m_applied = m_format;
        // The driver's view goes back to the caller, with line length and image size filled in.
        format.fmt.pix = m_format;
        return 0;
    }
    case VIDIOC_G_FMT:
        static_cast<v4l2_format*>(argument)->fmt.pix = m_format;
        return 0;
    case VIDIOC_S_PARM:
        m_interval = static_cast<v4l2_streamparm*>(argument)->parm.capture.timeperframe;
        return 0;
    case VIDIOC_REQBUFS: {
        auto& request = *static_cast<v4l2_requestbuffers*>(argument);
        if (request.memory != V4L2_MEMORY_MMAP)
            return fail(EINVAL);
        // A count of 0 releases the buffers. It is handled ahead of requestBuffersErrno, so
        // cleaning up works even when allocation is scripted to fail.
        if (request.count == 0) {
            if (m_streaming)
                return fail(EBUSY);
            m_buffers.clear();
            m_queue.clear();
            m_done.clear();
            return 0;
        }
        if (requestBuffersErrno)
            return fail(requestBuffersErrno);
        // The caller must read the count back: asking for 8 buffers gives 4, asking for 2 gives 2.
        request.count = std::min<__u32>(request.count, 4);
        m_buffers.assign(request.count, {});
        // mmap hands out pointers into this memory, so it must not be resized while a buffer is in
        // use.
        for (Buffer& buffer : m_buffers)
            buffer.memory.resize(m_format.sizeimage);
        return 0;
    }
    case VIDIOC_QUERYBUF: {
        auto& buffer = *static_cast<v4l2_buffer*>(argument);
        if (buffer.index >= m_buffers.size())
            return fail(EINVAL);
        buffer.length = static_cast<__u32>(m_buffers[buffer.index].memory.size());
        // The offset stands for the index and is no position in real memory: buffer 2 gets 8192,
        // however long the buffers are.
        buffer.m.offset = static_cast<__u32>(buffer.index * pageSize);
        return 0;
    }
    case VIDIOC_QBUF: {
        auto& buffer = *static_cast<v4l2_buffer*>(argument);
        // A buffer can't be queued twice, and one that is filled but not yet dequeued still counts
        // as queued.
        if (buffer.index >= m_buffers.size() || m_buffers[buffer.index].queued)
            return fail(EINVAL);
        m_buffers[buffer.index].queued = true;
        m_queue.push_back(buffer.index);
        return 0;
    }
    case VIDIOC_DQBUF: {
        auto& buffer = *static_cast<v4l2_buffer*>(argument);
        // Checked before the done list, so frames filled before breakStreaming can no longer be
        // fetched.
        if (!m_streaming || m_broken)
            return fail(EINVAL);
        // Nothing is filled yet. The call never waits, as on a device opened without blocking;
        // waiting is left to poll.
        if (m_done.empty())
            return fail(EAGAIN);
        const unsigned index = m_done.front();
        m_done.pop_front();
        Buffer& filled = m_buffers[index];
        filled.queued = false;
        buffer.index = index;
        buffer.bytesused = filled.bytesUsed;
        buffer.flags = filled.flags;
        buffer.timestamp = filled.timestamp;
        buffer.length = static_cast<__u32>(filled.memory.size());
        return 0;
    }
    case VIDIOC_STREAMON:
        if (streamOnErrno)
            return fail(streamOnErrno);
        m_streaming = true;
        return 0;
    case VIDIOC_STREAMOFF:
        m_streaming = false;
        // Stopping takes all buffers back from the driver, filled ones included, so the
        // application must queue them again before it restarts.
        for (Buffer& buffer : m_buffers)
            buffer.queued = false;
        m_queue.clear();
        m_done.clear();
        return 0;
    default:
        return fail(ENOTTY);
    }
}

int ScriptedV4L2Camera::poll(int timeoutMilliseconds)
{
    std::unique_lock lock(m_mutex);
    // The wait gives up the mutex, so pushFrame, unplug and breakStreaming can get in. The
    // condition is also checked at the start, so a frame that is already waiting returns at once.
    m_filled.wait_for(lock, std::chrono::milliseconds(timeoutMilliseconds),
                      [this] { return m_gone || m_broken || !m_done.empty(); });
    // Returns the event bits themselves, not a count of descriptors. A lost device outranks a
    // stuck one, and both hide frames that are already filled.
    if (m_gone)
        return POLLERR | POLLHUP;
    if (m_broken)
        return POLLERR;
    return m_done.empty() ? 0 : POLLIN | POLLRDNORM;
}

void* ScriptedV4L2Camera::mmap(size_t length, off_t offset)
{
    std::lock_guard lock(m_mutex);
    if (m_gone)
        return fail(ENODEV), MAP_FAILED;
    const auto index = static_cast<size_t>(offset / pageSize);
    // With offset 8192 the index is 2; an offset of 100 is refused because it is no multiple of
    // 4096. The length must match the one VIDIOC_QUERYBUF reported.
    if (offset % pageSize != 0 || index >= m_buffers.size() || length != m_buffers[index].memory.size())
        return fail(EINVAL), MAP_FAILED;
    m_buffers[index].mapped = true;
    return m_buffers[index].memory.data();
}

int ScriptedV4L2Camera::munmap(void* address)
{
    std::lock_guard lock(m_mutex);
    // There is no check for an unplugged camera here, so the application can still unmap its
    // buffers after the device is gone.
    for (Buffer& buffer : m_buffers)
        if (buffer.memory.data() == address) {
            buffer.mapped = false;
            return 0;
        }
    return fail(EINVAL);
}

std::shared_ptr<ScriptedV4L2Camera> ScriptedV4L2Io::addCamera(std::string devnode, unsigned minor, std::string byIdName,
                                                              std::string idPath, std::string product)
{
    std::lock_guard lock(m_mutex);
    auto camera = std::make_shared<ScriptedV4L2Camera>();
    // The node list and the test share ownership, so the test can go on scripting the camera after
    // its node is removed.
    m_nodes.emplace_back(Node { std::move(devnode), minor, std::move(byIdName), std::move(idPath), std::move(product) }, camera);
    return camera;
}

void ScriptedV4L2Io::removeNode(const std::string& devnode)
{
    std::lock_guard lock(m_mutex);
    // Only the listing and later opens are affected. Descriptors and mappings hold the camera
    // themselves and keep working until unplug is called.
    std::erase_if(m_nodes, [&](const auto& entry) { return entry.first.devnode == devnode; });
}

std::vector<V4L2Io::Node> ScriptedV4L2Io::captureNodes()
{
    std::lock_guard lock(m_mutex);
    std::vector<Node> nodes;
    for (const auto& entry : m_nodes)
        nodes.push_back(entry.first);
    return nodes;
}

int ScriptedV4L2Io::open(const std::string& devnode)
{
    std::lock_guard lock(m_mutex);
    for (const auto& [node, camera] : m_nodes) {
        if (node.devnode != devnode)
            continue;
        // Taken while m_mutex is held, which sets the lock order for both classes.
        std::lock_guard cameraLock(camera->m_mutex);
        if (camera->m_gone)
            return fail(ENODEV);
        if (camera->openErrno)
            return fail(camera->openErrno);
        ++camera->m_openDescriptors;
        m_descriptors[m_nextDescriptor] = camera;
        // Numbers count up from 100 and are not reused, so a call on a closed descriptor gets
        // EBADF and can't reach another camera.
        return m_nextDescriptor++;
    }
    return fail(ENOENT);
}

int ScriptedV4L2Io::close(int fd)
{
    std::lock_guard lock(m_mutex);
    auto found = m_descriptors.find(fd);
    if (found == m_descriptors.end())
        return fail(EBADF);
    {
        std::lock_guard cameraLock(found->second->m_mutex);
        --found->second->m_openDescriptors;
    }
    m_descriptors.erase(found);
    return 0;
}

// Returns an owning pointer and releases the lock before the camera is called. A waiting poll
// therefore doesn't block calls on other descriptors, and the camera outlives a close from another
// thread.
std::shared_ptr<ScriptedV4L2Camera> ScriptedV4L2Io::cameraOf(int fd)
{
    std::lock_guard lock(m_mutex);
    auto found = m_descriptors.find(fd);
    return found == m_descriptors.end() ? nullptr : found->second;
}

int ScriptedV4L2Io::ioctl(int fd, unsigned long request, void* argument)
{
    auto camera = cameraOf(fd);
    return camera ? camera->ioctl(request, argument) : fail(EBADF);
}

int ScriptedV4L2Io::poll(int fd, int timeoutMilliseconds)
{
    auto camera = cameraOf(fd);
    return camera ? camera->poll(timeoutMilliseconds) : fail(EBADF);
}

void* ScriptedV4L2Io::mmap(size_t length, int fd, off_t offset)
{
    auto camera = cameraOf(fd);
    if (!camera)
        return fail(EBADF), MAP_FAILED;
    void* address = camera->mmap(length, offset);
    if (address != MAP_FAILED) {
        std::lock_guard lock(m_mutex);
        // The mapping owns the camera too, so the buffer memory stays valid after the descriptor
        // is closed, until munmap.
        m_mappings[address] = camera;
    }
    return address;
}

int ScriptedV4L2Io::munmap(void* address, size_t)
{
    std::shared_ptr<ScriptedV4L2Camera> camera;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_mappings.find(address);
        if (found == m_mappings.end())
            return fail(EINVAL);
        camera = found->second;
        // The entry goes first, and the camera is called after the lock is released; the local
        // pointer keeps it alive until then.
        m_mappings.erase(found);
    }
    return camera->munmap(address);
}

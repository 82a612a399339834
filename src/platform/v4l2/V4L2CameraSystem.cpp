/*
 * Lists the attached V4L2 cameras with their formats, sizes and frame rates, and opens one of them
 * as a stream. Both paths go through scan(), which looks at the nodes afresh on each call and
 * closes every descriptor it opened. What links a listed camera to a later open() is its unique ID
 * alone, from which the current device node is looked up again. The V4L2Io that makes the system
 * calls is shared with the streams.
 */
#include "platform/v4l2/V4L2CameraSystem.h"

#include "platform/ffmpeg/CameraFrameConverter.h"
#include "platform/v4l2/V4L2CameraStream.h"

#include <linux/videodev2.h>

#include <cerrno>
#include <cstring>
#include <set>

namespace {

QString fixedString(const __u8* bytes, size_t size)
{
    // strnlen stops at the first zero byte or at the end of the field, so a field filled without a
    // terminator is not read past its end.
    return QString::fromUtf8(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(strnlen(reinterpret_cast<const char*>(bytes), size)));
}

// Turns a frame interval in seconds into a rate: 1/30 gives 30 frames per second, 1001/30000 about
// 29.97. The numerator must not be zero, which frameRates() checks before calling.
CameraFrameRateRange rangeOf(const v4l2_fract& shortestInterval)
{
    return { static_cast<double>(shortestInterval.denominator) / shortestInterval.numerator,
             { static_cast<int64_t>(shortestInterval.numerator), static_cast<int32_t>(shortestInterval.denominator) } };
}

std::vector<CameraFrameRateRange> frameRates(V4L2Io& io, int fd, uint32_t pixelFormat, int width, int height)
{
    std::vector<CameraFrameRateRange> ranges;
    v4l2_frmivalenum interval {};
    interval.pixel_format = pixelFormat;
    interval.width = static_cast<__u32>(width);
    interval.height = static_cast<__u32>(height);
    // The driver ends the list by failing the call for the first index past it. Any failure
    // therefore ends the loop and keeps what was found so far.
    for (interval.index = 0; io.ioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval) == 0; ++interval.index) {
        if (interval.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
            if (interval.discrete.numerator > 0 && interval.discrete.denominator > 0)
                ranges.push_back(rangeOf(interval.discrete));
            continue;
        }
        // A stepwise or continuous interval is one range, from its shortest interval.
        if (interval.stepwise.min.numerator > 0 && interval.stepwise.min.denominator > 0)
            ranges.push_back(rangeOf(interval.stepwise.min));
        break;
    }
    return ranges;
}

std::vector<CameraFormat> formatsOf(V4L2Io& io, int fd)
{
    std::vector<CameraFormat> formats;
    v4l2_fmtdesc description {};
    description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    for (description.index = 0; io.ioctl(fd, VIDIOC_ENUM_FMT, &description) == 0; ++description.index) {
        // Formats the converter cannot take are dropped here, so a camera that has no others ends
        // up with an empty list, which open() reports as noUsableFormat.
        if (!CameraFrameConverter::canConvert(description.pixelformat))
            continue;
        v4l2_frmsizeenum size {};
        size.pixel_format = description.pixelformat;
        for (size.index = 0; io.ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index) {
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                const int width = static_cast<int>(size.discrete.width);
                const int height = static_cast<int>(size.discrete.height);
                formats.push_back({ description.pixelformat, width, height,
                                    frameRates(io, fd, description.pixelformat, width, height) });
                continue;
            }
            // Of a stepwise size only the largest is offered: the best format is the largest.
            const int width = static_cast<int>(size.stepwise.max_width);
            const int height = static_cast<int>(size.stepwise.max_height);
            formats.push_back({ description.pixelformat, width, height,
                                frameRates(io, fd, description.pixelformat, width, height) });
            break;
        }
    }
    return formats;
}

// Prefers the by-id link, then the udev path, then the driver's bus and card text. scan() builds
// the ID of a refused node from the first two in the same order; if the orders differed, a camera
// would change its ID once access to it is granted.
QString uniqueIDOf(const V4L2Io::Node& node, const v4l2_capability& capability)
{
    if (!node.byIdName.empty())
        return QString::fromStdString(node.byIdName);
    if (!node.idPath.empty())
        return QString::fromStdString(node.idPath);
    return fixedString(capability.bus_info, sizeof capability.bus_info) + QLatin1Char(' ')
        + fixedString(capability.card, sizeof capability.card);
}

bool capturesByStreaming(const v4l2_capability& capability)
{
    // capabilities covers the whole physical device and device_caps just this node, so the latter
    // decides when the driver fills it in. Otherwise a metadata node could pass for a capture node
    // of the same camera.
    const __u32 caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps : capability.capabilities;
    return (caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING);
}

std::string errorText(int error)
{
    return std::strerror(error);
}

}

V4L2CameraSystem::V4L2CameraSystem(std::shared_ptr<V4L2Io> io)
    : m_io(std::move(io))
{
}

std::vector<V4L2CameraSystem::Found> V4L2CameraSystem::scan()
{
    std::vector<Found> found;
    std::set<QString> seen;
    for (const V4L2Io::Node& node : m_io->captureNodes()) {
        const int fd = m_io->open(node.devnode);
        if (fd < 0) {
            // A camera this user may not open is still listed, so that choosing
            // it says why it cannot be used instead of it missing without a word.
            const bool refused = errno == EACCES || errno == EPERM;
            const QString uniqueID = QString::fromStdString(node.byIdName.empty() ? node.idPath : node.byIdName);
            // insert().second is false for an ID already listed, so the first node with an ID
            // wins. Without an ID open() could not tell the node from others, so it is left out.
            if (refused && !uniqueID.isEmpty() && seen.insert(uniqueID).second)
                found.push_back({ { uniqueID, QString::fromStdString(node.product), {} }, node.devnode });
            continue;
        }
        v4l2_capability capability {};
        if (m_io->ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0) {
            Found camera { { uniqueIDOf(node, capability), fixedString(capability.card, sizeof capability.card), {} },
                           node.devnode };
            // The order matters: a node that cannot stream never enters its ID, and so does not
            // hide a later node with the same ID that can.
            if (capturesByStreaming(capability) && seen.insert(camera.info.uniqueID).second) {
                camera.info.formats = formatsOf(*m_io, fd);
                found.push_back(std::move(camera));
            }
        }
        m_io->close(fd);
    }
    return found;
}

std::vector<CameraDeviceInfo> V4L2CameraSystem::devices()
{
    std::vector<CameraDeviceInfo> devices;
    for (Found& camera : scan())
        devices.push_back(std::move(camera.info));
    return devices;
}

std::unique_ptr<CameraStream> V4L2CameraSystem::open(const CameraDeviceInfo& device)
{
    // The node is found again among the capture nodes; an ID never becomes a path.
    for (const Found& camera : scan()) {
        if (camera.info.uniqueID != device.uniqueID)
            continue;
        // A camera listed as refused fails here with the reason in errno. That is why the check
        // for empty formats comes afterwards: such a camera has none either, and would be reported
        // as lacking a usable format.
        const int fd = m_io->open(camera.devnode);
        if (fd < 0)
            throw CameraDeviceError(CameraDeviceError::Reason::failed, errorText(errno));
        if (camera.info.formats.empty()) {
            m_io->close(fd);
            throw CameraDeviceError(CameraDeviceError::Reason::noUsableFormat, "no YUYV, NV12 or MJPEG format");
        }
        // Asked again on the new descriptor, because the device behind the node may have changed
        // since scan() closed its own.
        v4l2_capability capability {};
        if (m_io->ioctl(fd, VIDIOC_QUERYCAP, &capability) != 0 || !capturesByStreaming(capability)) {
            m_io->close(fd);
            throw CameraDeviceError(CameraDeviceError::Reason::notCapture, "not a streaming video capture device");
        }
        return std::make_unique<V4L2CameraStream>(m_io, fd);
    }
    // Reached when no attached camera has the ID, for example after it was unplugged.
    throw CameraDeviceError(CameraDeviceError::Reason::failed, errorText(ENODEV));
}

std::shared_ptr<CameraSystem> CameraSystem::shared()
{
    static const auto cameras = std::make_shared<V4L2CameraSystem>(V4L2Io::system());
    return cameras;
}

#pragma once

#include "platform/CameraPreview.h"
#include "platform/PixelBuffer.h"
#include "platform/threading/MediaClock.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

// A four-character pixel format code in the camera driver's byte order.
constexpr uint32_t cameraFourCC(char a, char b, char c, char d)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8)
        | (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

namespace CameraPixelFormats {
inline constexpr uint32_t yuyv = cameraFourCC('Y', 'U', 'Y', 'V');
inline constexpr uint32_t nv12 = cameraFourCC('N', 'V', '1', '2');
inline constexpr uint32_t mjpeg = cameraFourCC('M', 'J', 'P', 'G');
inline constexpr uint32_t jpeg = cameraFourCC('J', 'P', 'E', 'G');
}

// One range of frame rates a format supports. A fixed rate is a range whose
// maximum and minimum are the same.
struct CameraFrameRateRange {
    double maxFrameRate = 0;
    MediaTime minFrameDuration; // the shortest frame duration, 1 / maxFrameRate

    bool operator==(const CameraFrameRateRange&) const = default;
};

// One picture size of one pixel format, with the rates the camera offers for it.
// Only formats the camera layer can turn into NV12 are listed.
struct CameraFormat {
    uint32_t pixelFormat = 0;
    int width = 0;
    int height = 0;
    std::vector<CameraFrameRateRange> frameRateRanges;

    // JPEG-compressed: every frame must be decoded on the CPU.
    bool isJPEG() const { return pixelFormat == CameraPixelFormats::mjpeg || pixelFormat == CameraPixelFormats::jpeg; }
    bool operator==(const CameraFormat&) const = default;
};

// A camera found by discovery. The unique ID stays the same when the camera is
// plugged in again, on another port or node.
struct CameraDeviceInfo {
    QString uniqueID;
    QString name;
    std::vector<CameraFormat> formats;
};

// A camera picture: NV12 video range, timed on the stream's clock.
struct CameraFrame {
    PixelBufferPtr image;
    MediaTime pts;
};

// Why a camera could not be opened or started. The message is the system's own
// description of the failure.
class CameraDeviceError : public std::runtime_error {
public:
    enum class Reason {
        failed, // any other failure; the message says why
        notCapture, // the node does not capture video by streaming
        noUsableFormat, // no picture format that can become NV12
    };

    CameraDeviceError(Reason reason, const std::string& message)
        : std::runtime_error(message)
        , m_reason(reason)
    {
    }
    Reason reason() const { return m_reason; }

private:
    Reason m_reason;
};

// One opened camera: its format, its streaming and its live preview.
class CameraStream {
public:
    // Called on the stream's own capture thread, once per frame; must return quickly.
    using FrameHandler = std::function<void(CameraFrame frame)>;

    virtual ~CameraStream() = default;

    // Applies a format and a frame duration; only before start. False when the
    // camera cannot be configured now (busy), in which case its format stays.
    virtual bool configure(const CameraFormat& format, MediaTime frameDuration) = 0;
    // Starts streaming; throws CameraDeviceError (busy, not permitted, gone).
    // Does nothing while running.
    virtual void start(FrameHandler handler) = 0;
    // Stops streaming and returns even when the camera has stalled.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // The camera vanished (unplugged) or its stream broke while it was open;
    // this stream never delivers again.
    virtual bool isGone() const = 0;
    // The clock of the frames' times.
    virtual std::shared_ptr<const MediaClock> clock() const = 0;
    // Receives every frame while streaming, newest wins.
    virtual std::shared_ptr<CameraPreview> preview() const = 0;
};

// Discovery of the cameras attached now, and opening one of them.
class CameraSystem {
public:
    virtual ~CameraSystem() = default;

    // Every camera in a stable order, each unique ID once.
    virtual std::vector<CameraDeviceInfo> devices() = 0;
    // Opens a camera that devices() listed; throws CameraDeviceError.
    virtual std::unique_ptr<CameraStream> open(const CameraDeviceInfo& device) = 0;

    // The process's cameras (V4L2 and udev).
    static std::shared_ptr<CameraSystem> shared();
};

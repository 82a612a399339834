/*
 * Discovers cameras, ranks their formats and passes the frames of one opened camera on to a
 * recording. A frame goes from the stream's callback into a box that holds one, and from there
 * through work on the frames queue to the attached recording, along with the clock stored at
 * start. Starting and stopping belong to the session queue, attaching and detaching to the frames
 * queue. The stream is opened and configured in the constructor, before either queue has work.
 */
#include "engine/CameraCapture.h"

#include "engine/CameraRecording.h"
#include "engine/CaptureError.h"

#include <cmath>
#include <set>

namespace {

CaptureError failureOf(const QString& name, const CameraDeviceError& error)
{
    switch (error.reason()) {
    case CameraDeviceError::Reason::notCapture:
        return CaptureError::cameraFailed(name, CaptureTexts::cameraInputFailed());
    case CameraDeviceError::Reason::noUsableFormat:
        return CaptureError::cameraFailed(name, CaptureTexts::cameraOutputFailed());
    // This reason has no fixed text, so it leaves the switch and reports the device's own message.
    case CameraDeviceError::Reason::failed:
        break;
    }
    return CaptureError::cameraFailed(name, CaptureError::detail(QString::fromUtf8(error.what())));
}

}

std::vector<CameraDeviceInfo> CameraCapture::videoDevices(CameraSystem& cameras)
{
    std::vector<CameraDeviceInfo> devices;
    std::set<QString> seen;
    for (CameraDeviceInfo& device : cameras.devices())
        if (seen.insert(device.uniqueID).second)
            devices.push_back(std::move(device));
    return devices;
}

std::optional<CameraDeviceInfo> CameraCapture::device(CameraSystem& cameras, const QString& uniqueID)
{
    // A saved ID never names a device node by itself: only discovered cameras count.
    for (CameraDeviceInfo& device : videoDevices(cameras))
        if (device.uniqueID == uniqueID)
            return std::move(device);
    return std::nullopt;
}

std::optional<CameraCapture::BestFormat> CameraCapture::bestFormat(const CameraDeviceInfo& device)
{
    std::optional<BestFormat> best;
    int64_t bestArea = 0;
    double bestRate = 0;
    bool bestPreferred = false;
    for (const CameraFormat& format : device.formats) {
        // Widened before multiplying so that large sizes do not overflow an int. Two negative
        // sides would give a positive area, which is why the width is checked as well.
        const int64_t area = static_cast<int64_t>(format.width) * format.height;
        if (area <= 0 || format.width <= 0 || format.frameRateRanges.empty())
            continue;
        const CameraFrameRateRange* fastest = &format.frameRateRanges.front();
        for (const CameraFrameRateRange& range : format.frameRateRanges)
            if (range.maxFrameRate > fastest->maxFrameRate)
                fastest = &range;
        const double rate = fastest->maxFrameRate;
        const bool preferred = !format.isJPEG();
        // Rates within 0.01 count as equal: 29.97 and 30 differ, 30 and 30.005 do not, and for
        // those the format that is not JPEG wins.
        const bool ratesDiffer = std::abs(rate - bestRate) > 0.01;
        // Area comes first, then rate, then the kind of format: 1920 by 1080 at 30 beats 1280 by
        // 720 at 60, as 2,073,600 pixels are more than 921,600. On a full tie the earlier format
        // stays.
        const bool better = !best || area > bestArea || (area == bestArea && ratesDiffer && rate > bestRate)
            || (area == bestArea && !ratesDiffer && preferred && !bestPreferred);
        if (!better)
            continue;
        best = BestFormat { format, fastest->minFrameDuration };
        bestArea = area;
        bestRate = rate;
        bestPreferred = preferred;
    }
    return best;
}

CameraCapture::CameraCapture(CameraSystem& cameras, const CameraDeviceInfo& device)
    : m_deviceID(device.uniqueID)
    , m_name(device.name)
    , m_queue("Velkor.camera.frames." + device.uniqueID.toStdString())
    , m_sessionQueue("Velkor.camera.session." + device.uniqueID.toStdString())
{
    try {
        m_stream = cameras.open(device);
    } catch (const CameraDeviceError& error) {
        // A constructor that throws never gets its destructor run, so the stop() there is not
        // reached without a stream.
        throw failureOf(m_name, error);
    }
    // A device without a usable format is left as it was opened, and the nominal rate stays 30. A
    // frame duration of 1/60 s gives 60; the checks on value and timescale keep the division away
    // from zero.
    if (const std::optional<BestFormat> best = bestFormat(device)) {
        // A camera that cannot be configured now runs with its current format at 30.
        if (m_stream->configure(best->format, best->frameDuration) && best->frameDuration.value > 0
            && best->frameDuration.timescale > 0)
            m_nominalFPS = 1.0 / best->frameDuration.seconds();
    }
}

CameraCapture::~CameraCapture()
{
    // No frame may reach the queues once they go.
    m_stream->stop();
}

std::shared_ptr<CameraPreview> CameraCapture::session() const
{
    return m_stream->preview();
}

void CameraCapture::start()
{
    m_sessionQueue.expectCurrent(__func__);
    // Calling this on a running stream does not start it again but still refreshes the stored
    // clock.
    if (!m_stream->isRunning()) {
        try {
            m_stream->start([this](CameraFrame frame) { deliver(std::move(frame)); });
        } catch (const CameraDeviceError& error) {
            throw failureOf(m_name, error);
        }
    }
    std::shared_ptr<const MediaClock> clock = m_stream->clock();
    m_clockBox.set(clock ? std::move(clock) : HostClock::shared());
}

void CameraCapture::stop()
{
    m_sessionQueue.expectCurrent(__func__);
    m_stream->stop();
}

bool CameraCapture::isDead() const
{
    return m_stream->isGone();
}

void CameraCapture::attach(CameraRecordingRef recording)
{
    m_queue.expectCurrent(__func__);
    m_recording = std::move(recording);
}

CameraRecordingRef CameraCapture::detachRecording()
{
    // Frames are handed over on this same serial queue, so once this has returned, no append to
    // the detached recording is in progress or can follow from here.
    m_queue.expectCurrent(__func__);
    return std::exchange(m_recording, nullptr);
}

void CameraCapture::deliver(CameraFrame frame)
{
    {
        // The inner block releases the box before work is posted. If frames 2 and 3 arrive while
        // the work for frame 1 is still waiting, they replace it in turn, and that one run handles
        // frame 3.
        auto waiting = m_waitingFrame.lock();
        const bool alreadyWaiting = waiting->has_value();
        *waiting = std::move(frame);
        // Late frames are discarded: the one waiting is replaced by the newer one.
        if (alreadyWaiting)
            return;
    }
    m_queue.async([this] {
        std::optional<CameraFrame> frame;
        // Swapping empties the box, so the next frame posts work again. The lock ends with this
        // statement, so deliver() is not held up while the frame is being recorded.
        frame.swap(*m_waitingFrame.lock());
        if (frame)
            handleFrame(*frame);
    });
}

void CameraCapture::handleFrame(const CameraFrame& frame)
{
    if (!m_recording)
        return; // a capture that only feeds the preview does nothing here
    // Converting the time divides by its timescale, so zero must not get through.
    if (!frame.image || frame.pts.timescale <= 0)
        return;
    // Frames can arrive after the stream has started but before start() has stored the clock; the
    // stream is then asked directly, with the host clock as the last resort.
    std::shared_ptr<const MediaClock> clock = m_clockBox.get();
    if (!clock)
        clock = m_stream->clock();
    if (!clock)
        clock = HostClock::shared();
    m_recording->append(frame.image, frame.pts, clock);
}

#pragma once

#include "platform/CameraDevices.h"
#include "platform/threading/Guarded.h"
#include "platform/threading/SerialQueue.h"

#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class CameraRecording;
using CameraRecordingRef = std::shared_ptr<CameraRecording>;

// One selected camera: its open stream, the queue its frames are delivered on,
// and the camera recording those frames go to while a recording runs.
class CameraCapture {
public:
    struct BestFormat {
        CameraFormat format;
        MediaTime frameDuration; // the shortest duration of its fastest range
    };

    // The attached cameras, each unique ID once, in discovery order.
    static std::vector<CameraDeviceInfo> videoDevices(CameraSystem& cameras);
    // Only cameras found by discovery are ever opened.
    static std::optional<CameraDeviceInfo> device(CameraSystem& cameras, const QString& uniqueID);
    static std::optional<BestFormat> bestFormat(const CameraDeviceInfo& device);

    // Opens the camera and applies its best format; throws CaptureError (cameraFailed).
    CameraCapture(CameraSystem& cameras, const CameraDeviceInfo& device);
    ~CameraCapture();

    CameraCapture(const CameraCapture&) = delete;
    CameraCapture& operator=(const CameraCapture&) = delete;

    const QString& deviceID() const { return m_deviceID; }
    const QString& name() const { return m_name; }
    // "Velkor.camera.frames." + unique ID: frames arrive here; the recording is
    // attached, fed and detached here.
    SerialQueue& queue() { return m_queue; }
    // "Velkor.camera.session." + unique ID: the stream starts and stops here.
    SerialQueue& sessionQueue() { return m_sessionQueue; }
    double nominalFPS() const { return m_nominalFPS; }
    // The live picture of this camera.
    std::shared_ptr<CameraPreview> session() const;

    // On sessionQueue. start() throws CaptureError (cameraFailed) when the camera
    // cannot stream (busy in another program, not permitted, gone).
    void start();
    void stop();
    // The camera vanished while this capture had it open; a new capture is needed.
    bool isDead() const;

    // On queue.
    void attach(CameraRecordingRef recording);
    CameraRecordingRef detachRecording();

private:
    void deliver(CameraFrame frame);
    void handleFrame(const CameraFrame& frame);

    QString m_deviceID;
    QString m_name;
    std::unique_ptr<CameraStream> m_stream;
    double m_nominalFPS = 30;

    // Written on sessionQueue, read on queue.
    Guarded<std::shared_ptr<const MediaClock>> m_clockBox;

    // Frames queue only.
    CameraRecordingRef m_recording;

    // Latest wins: a frame is posted only while none waits on the queue.
    Guarded<std::optional<CameraFrame>> m_waitingFrame;

    // Declared last so that their threads end before the fields above go.
    SerialQueue m_queue;
    SerialQueue m_sessionQueue;
};

#pragma once

#include "platform/CameraDevices.h"

#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// What a test sees of one opened fake camera: how it was configured and
// started, and a way to deliver frames as the camera's capture thread would.
class FakeCameraHandle {
public:
    // Runs the frame handler on the calling thread, as long as the stream runs.
    // Also updates the preview, as the real stream does.
    void deliver(CameraFrame frame);
    // The camera vanishes: isGone() turns true and no frame comes any more.
    void unplug();

    int configureCount() const;
    std::optional<CameraFormat> configuredFormat() const;
    MediaTime configuredDuration() const;
    int startCount() const;
    int stopCount() const;
    bool running() const;
    bool destroyed() const;

private:
    friend class FakeCameraStream;
    friend class FakeCameraSystem;

    mutable std::mutex m_mutex;
    CameraStream::FrameHandler m_handler;
    bool m_running = false;
    bool m_gone = false;
    bool m_destroyed = false;
    bool m_configureSucceeds = true;
    std::optional<CameraDeviceError> m_startError;
    int m_configureCount = 0;
    std::optional<CameraFormat> m_format;
    MediaTime m_duration;
    int m_startCount = 0;
    int m_stopCount = 0;
    std::shared_ptr<CameraPreview> m_preview;
};

// Cameras a test lists, opens and scripts.
class FakeCameraSystem final : public CameraSystem {
public:
    std::vector<CameraDeviceInfo> devices() override;
    std::unique_ptr<CameraStream> open(const CameraDeviceInfo& device) override;

    void setDevices(std::vector<CameraDeviceInfo> devices);
    // The next opens of this camera fail so.
    void failOpen(const QString& uniqueID, CameraDeviceError error);
    // Streams of this camera opened from now on refuse their configuration.
    void refuseConfiguration(const QString& uniqueID);
    // Streams of this camera opened from now on fail to start so (busy, ...).
    void failStart(const QString& uniqueID, CameraDeviceError error);
    void clearFailures(const QString& uniqueID);

    // The handles of the streams opened for a camera, oldest first.
    std::vector<std::shared_ptr<FakeCameraHandle>> opened(const QString& uniqueID) const;
    std::shared_ptr<FakeCameraHandle> latest(const QString& uniqueID) const;
    int openCount() const;

    // A camera with one usable format.
    static CameraDeviceInfo camera(const QString& uniqueID, const QString& name, int width = 640, int height = 480,
                                   double fps = 30);

private:
    mutable std::mutex m_mutex;
    std::vector<CameraDeviceInfo> m_devices;
    std::map<QString, CameraDeviceError> m_openErrors;
    std::map<QString, CameraDeviceError> m_startErrors;
    std::map<QString, bool> m_refusesConfiguration;
    std::map<QString, std::vector<std::shared_ptr<FakeCameraHandle>>> m_opened;
    int m_openCount = 0;
};

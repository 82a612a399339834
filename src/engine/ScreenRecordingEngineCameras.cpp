#include "engine/CaptureError.h"
#include "engine/Hop.h"
#include "engine/ScreenRecordingEngine.h"

#include <exception>
#include <set>

std::map<QString, std::shared_ptr<CameraCapture>> ScreenRecordingEngine::cameraCaptures() const
{
    std::lock_guard lock(m_cameraCapturesMutex);
    return m_cameraCaptures;
}

QList<CameraDevice> ScreenRecordingEngine::availableCameras()
{
    QList<CameraDevice> devices;
    if (m_platform.cameras)
        for (const CameraDeviceInfo& device : CameraCapture::videoDevices(*m_platform.cameras))
            devices.push_back({ device.uniqueID, device.name });
    return devices;
}

std::shared_ptr<CameraPreview> ScreenRecordingEngine::previewSession(const QString& deviceID)
{
    std::lock_guard lock(m_cameraCapturesMutex);
    const auto found = m_cameraCaptures.find(deviceID);
    return found == m_cameraCaptures.end() ? nullptr : found->second->session();
}

void ScreenRecordingEngine::setCamerasInternal(const QStringList& deviceIDs)
{
    updateCameraCaptures(deviceIDs);
}

void ScreenRecordingEngine::updateCameraCaptures(const QStringList& deviceIDs)
{
    QStringList requested;
    for (const QString& id : deviceIDs)
        if (!requested.contains(id))
            requested << id;

    std::set<QString> recording;
    for (const CameraRecordingPair& pair : m_cameraRecordings)
        recording.insert(pair.capture->deviceID());

    // A capture whose camera vanished counts as missing: the camera may be back
    // on a new node under the same ID, and the old stream never delivers again.
    const auto running = cameraCaptures();
    std::set<QString> present;
    for (const auto& [id, capture] : running) {
        const bool wanted = requested.contains(id) || recording.count(id);
        if (wanted && !capture->isDead()) {
            present.insert(id);
            continue;
        }
        {
            std::lock_guard lock(m_cameraCapturesMutex);
            const auto found = m_cameraCaptures.find(id);
            if (found != m_cameraCaptures.end() && found->second == capture)
                m_cameraCaptures.erase(found);
        }
        hop(capture->sessionQueue(), [&capture] { capture->stop(); });
    }

    QStringList missing;
    for (const QString& id : requested)
        if (!present.count(id))
            missing << id;
    if (missing.isEmpty())
        return;

    ensureCameraPermission();

    std::exception_ptr firstFailure;
    for (const QString& id : missing) {
        const std::optional<CameraDeviceInfo> device
            = m_platform.cameras ? CameraCapture::device(*m_platform.cameras, id) : std::nullopt;
        if (!device)
            continue; // unplugged since the model's list was made
        std::shared_ptr<CameraCapture> capture;
        try {
            capture = std::make_shared<CameraCapture>(*m_platform.cameras, *device);
            // A camera that cannot stream (busy in another program, not
            // permitted) is reported like one that cannot be opened, and is left out.
            hop(capture->sessionQueue(), [&capture] { capture->start(); });
        } catch (const CaptureError&) {
            if (!firstFailure)
                firstFailure = std::current_exception();
            continue;
        }
        std::lock_guard lock(m_cameraCapturesMutex);
        m_cameraCaptures[id] = std::move(capture);
    }
    if (firstFailure)
        std::rethrow_exception(firstFailure);
}

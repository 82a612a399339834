#include "engine/CaptureError.h"
#include "engine/Hop.h"
#include "engine/ScreenRecordingEngine.h"

#include <exception>
#include <set>

std::map<QString, std::shared_ptr<CameraCapture>> ScreenRecordingEngine::cameraCaptures() const
{
    return m_cameraCaptures.get();
}

std::shared_ptr<CameraPreview> ScreenRecordingEngine::previewSession(const QString& deviceID)
{
    const auto captures = m_cameraCaptures.lock();
    const auto found = captures->find(deviceID);
    return found == captures->end() ? nullptr : found->second->session();
}

void ScreenRecordingEngine::setCamerasInternal(const QStringList& deviceIDs)
{
    m_control->expectCurrent(__func__);
    updateCameraCaptures(deviceIDs);
}

void ScreenRecordingEngine::updateCameraCaptures(const QStringList& deviceIDs)
{
    m_control->expectCurrent(__func__);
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
            const auto captures = m_cameraCaptures.lock();
            const auto found = captures->find(id);
            if (found != captures->end() && found->second == capture)
                captures->erase(found);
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
        (*m_cameraCaptures.lock())[id] = std::move(capture);
    }
    if (firstFailure)
        std::rethrow_exception(firstFailure);
}

#include "engine/CaptureError.h"
#include "engine/ScreenRecordingEngine.h"

// Camera sessions are not built yet: no camera runs, so none has a preview.

void ScreenRecordingEngine::setCamerasInternal(const QStringList& deviceIDs)
{
    if (!deviceIDs.isEmpty())
        throw CaptureError::cameraFailed(deviceIDs.first(), CaptureError::detail(QStringLiteral("Cameras are not available.")));
}

std::shared_ptr<CameraPreview> ScreenRecordingEngine::previewSession(const QString&)
{
    return nullptr;
}

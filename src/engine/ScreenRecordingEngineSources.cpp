#include "engine/CaptureError.h"
#include "engine/ScreenRecordingEngine.h"

// Capture sources and monitoring are not built yet: listing finds nothing and
// monitoring refuses to start.

QCoro::Task<QList<CaptureTarget>> ScreenRecordingEngine::availableTargets()
{
    co_return QList<CaptureTarget> {};
}

QList<CameraDevice> ScreenRecordingEngine::availableCameras()
{
    return {};
}

QList<MicrophoneDevice> ScreenRecordingEngine::availableMicrophones()
{
    return {};
}

void ScreenRecordingEngine::startMonitoringInternal(const std::optional<QString>&)
{
    throw CaptureError::streamFailed(CaptureError::detail(QStringLiteral("Audio monitoring is not available.")));
}

void ScreenRecordingEngine::stopMonitoringInternal()
{
}

#include "engine/CaptureError.h"
#include "engine/ScreenRecordingEngine.h"

void ScreenRecordingEngine::startRecordingInternal(const RecordingConfig&)
{
    throw CaptureError::streamFailed(CaptureError::detail(QStringLiteral("Recording is not available.")));
}

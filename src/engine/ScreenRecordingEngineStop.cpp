#include "engine/CaptureError.h"
#include "engine/ScreenRecordingEngine.h"

RecordingOutput ScreenRecordingEngine::stopRecordingInternal()
{
    throw CaptureError::notRecording();
}

/*
 * Assembles the real system services the engine runs on, with screen capture and permissions built
 * around one shared capture system.
 */
#include "engine/EnginePlatform.h"

#include "platform/capture/LinuxCaptureSystem.h"
#include "platform/ffmpeg/FFmpegMovieWriter.h"

EnginePlatform EnginePlatform::system()
{
    EnginePlatform platform;
    platform.cameraHotplug = CameraHotplug::system();
    auto capture = std::make_shared<LinuxCaptureSystem>();
    // Must come before the move below, which leaves capture null.
    platform.permissions = std::make_shared<LinuxPermissionBroker>(capture->pulse());
    platform.capture = std::move(capture);
    platform.cameras = CameraSystem::shared();
    platform.movieWriters = FFmpegMovieWriter::factory();
    platform.removeAbandonedMovieFiles = FFmpegMovieWriter::removeAbandonedFiles;
    platform.recordingMarker = std::make_shared<RecordingMarker>(RecordingMarker::standardFolder());
    return platform;
}

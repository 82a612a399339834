#pragma once

#include "platform/CameraDevices.h"
#include "platform/CameraHotplug.h"
#include "platform/CaptureStream.h"
#include "platform/MovieWriter.h"
#include "platform/PermissionBroker.h"
#include "platform/logging/RecordingMarker.h"

#include <chrono>
#include <memory>

// The platform services the engine runs on. The engine of the app takes the
// system's; tests hand in fakes. Each service the engine needs has one field.
struct EnginePlatform {
    std::unique_ptr<CameraHotplug> cameraHotplug;
    // Screen content, capture streams and microphones.
    std::shared_ptr<CaptureSystem> capture;
    // Discovery and streaming of cameras.
    std::shared_ptr<CameraSystem> cameras;
    std::shared_ptr<PermissionBroker> permissions;
    // The writers of the screen and camera movies.
    MovieWriterFactory movieWriters;
    // Run on the output folder at each start; none in tests that need no clean-up.
    AbandonedMovieFilesRemover removeAbandonedMovieFiles;
    // Marks a recording as running, for the next start to find when this run
    // ends without its stop; none in tests.
    std::shared_ptr<RecordingMarker> recordingMarker;
    // How often a running recording logs how far it got; tests shorten it.
    std::chrono::milliseconds progressLogInterval = std::chrono::minutes(1);

    static EnginePlatform system();
};

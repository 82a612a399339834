#pragma once

#include "platform/CameraDevices.h"
#include "platform/CameraHotplug.h"
#include "platform/CaptureStream.h"
#include "platform/MovieWriter.h"
#include "platform/PermissionBroker.h"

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

    static EnginePlatform system();
};

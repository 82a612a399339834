#pragma once

#include "platform/CameraHotplug.h"

#include <memory>

// The platform services the engine runs on. The engine of the app takes the
// system's; tests hand in fakes. Each service the engine needs has one field.
struct EnginePlatform {
    std::unique_ptr<CameraHotplug> cameraHotplug;

    static EnginePlatform system();
};

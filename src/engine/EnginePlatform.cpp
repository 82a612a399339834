#include "engine/EnginePlatform.h"

EnginePlatform EnginePlatform::system()
{
    EnginePlatform platform;
    platform.cameraHotplug = CameraHotplug::system();
    return platform;
}

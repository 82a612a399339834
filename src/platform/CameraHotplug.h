#pragma once

#include <functional>
#include <memory>

// Notifications of video devices being connected or disconnected, delivered on
// the thread that created the monitor (the GUI thread). Where the system offers
// no device events (a container without udev) nothing is ever delivered.
class CameraHotplug {
public:
    // isCamera: the device captures video (not a metadata node, microphone or
    // other device).
    using Handler = std::function<void(bool isCamera)>;

    virtual ~CameraHotplug() = default;
    // Replaces the handler; an empty one stops deliveries.
    virtual void setHandler(Handler handler) = 0;

    // The udev monitor of this machine.
    static std::unique_ptr<CameraHotplug> system();
};

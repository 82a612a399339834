#pragma once

#include "platform/CameraHotplug.h"

// A hot-plug monitor that tests drive by hand.
class FakeCameraHotplug final : public CameraHotplug {
public:
    void setHandler(Handler handler) override { m_handler = std::move(handler); }
    bool hasHandler() const { return static_cast<bool>(m_handler); }
    // Delivers one device change, as the system would on the GUI thread.
    void deliver(bool isCamera)
    {
        if (m_handler)
            m_handler(isCamera);
    }

private:
    Handler m_handler;
};

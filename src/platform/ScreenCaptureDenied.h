#pragma once

#include <stdexcept>

// Thrown by the screen capture when the display server refuses access, so that
// the engine can tell a missing permission from any other capture failure.
class ScreenCaptureDenied : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

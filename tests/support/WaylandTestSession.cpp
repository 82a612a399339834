/*
 * Copies the session's addresses from the test command's variables into the ones that client
 * libraries read.
 */
#include "support/WaylandTestSession.h"

#include <cstdlib>
#include <string>

namespace WaylandTestSession {

::testing::AssertionResult enter()
{
    const char* runtime = std::getenv("ORVANE_TEST_WAYLAND_RUNTIME_DIR");
    const char* display = std::getenv("ORVANE_TEST_WAYLAND_DISPLAY");
    const char* bus = std::getenv("ORVANE_TEST_WAYLAND_BUS");
    // All three are checked before anything is set, so a failure leaves the environment untouched.
    if (!runtime || !display || !bus)
        return ::testing::AssertionFailure()
            << "no Wayland test session: run the tests through scripts/test";
    // Libraries read these when they connect, so connections made earlier stay where they were.
    setenv("XDG_RUNTIME_DIR", runtime, 1);
    setenv("PIPEWIRE_RUNTIME_DIR", runtime, 1);
    setenv("WAYLAND_DISPLAY", display, 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", bus, 1);
    setenv("XDG_SESSION_TYPE", "wayland", 1);
    setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    return ::testing::AssertionSuccess();
}

}

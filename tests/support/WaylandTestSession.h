#pragma once

#include <gtest/gtest.h>

#include <cstdint>

// The headless GNOME session that scripts/with-test-servers.sh starts beside
// the X11 display. A test of the `wayland` label enters it before it uses the
// session bus, PipeWire or the display:
//
//     ASSERT_TRUE(WaylandTestSession::enter());
namespace WaylandTestSession {

// Points this process and its children at the session (XDG_RUNTIME_DIR,
// WAYLAND_DISPLAY, DBUS_SESSION_BUS_ADDRESS, XDG_SESSION_TYPE,
// XDG_CURRENT_DESKTOP, PIPEWIRE_RUNTIME_DIR). Fails when the test command
// did not start one.
::testing::AssertionResult enter();

// The size of the compositor's one monitor.
constexpr int monitorWidth = 1280;
constexpr int monitorHeight = 720;
// The colour (0xRRGGBB) that the session's one client fills its window with.
constexpr uint32_t clientColour = 0x00c000;

}

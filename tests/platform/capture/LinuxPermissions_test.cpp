/*
 * Checks how capture permissions on Linux follow from the session type, the X display and the
 * sound server. Each test sets its environment before it builds the broker, and points the broker
 * at a socket path where no server listens, so the outcome does not depend on the machine's own
 * sound setup.
 */
#include "platform/capture/LinuxCaptureSystem.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/x11/X11Connection.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {
// Sets an environment variable for one test and puts the old value back.
class ScopedEnvironment {
public:
    // A null value removes the variable, which is not the same as setting it to an empty string.
    ScopedEnvironment(const char* name, const char* value)
        : m_name(name)
    {
        // Copied at once, because the setenv or unsetenv below may invalidate the pointer getenv
        // returned.
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        // No saved value means the variable was not set before, so it is removed again instead of
        // being left empty.
        if (m_old)
            setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::optional<std::string> m_old;
};
}

TEST(LinuxPermissions, AWaylandSessionWithoutX11RefusesScreenCapture)
{
    ScopedEnvironment session("XDG_SESSION_TYPE", "wayland");
    ScopedEnvironment display("DISPLAY", nullptr);
    LinuxPermissionBroker permissions(std::make_shared<PulseConnection>("unix:/nonexistent/orvane-test"));
    EXPECT_FALSE(permissions.preflightScreenCaptureAccess());
    try {
        X11Connection connection;
        FAIL() << "no X display should be reachable";
    } catch (const PlatformError& error) {
        // The failed X connection carries the capture stream's own domain and code, the same pair
        // used when the user declines.
        EXPECT_EQ(error.domain(), CaptureStreamErrors::domain);
        EXPECT_EQ(error.code(), CaptureStreamErrors::userDeclined);
    }
}

TEST(LinuxPermissions, X11NeedsNoScreenPermissionAndAnAbsentSoundServerRefusesTheMicrophone)
{
    ScopedEnvironment session("XDG_SESSION_TYPE", "x11");
    LinuxPermissionBroker permissions(std::make_shared<PulseConnection>("unix:/nonexistent/orvane-test"));
    EXPECT_TRUE(permissions.preflightScreenCaptureAccess());
    EXPECT_EQ(permissions.authorizationStatus(PermissionBroker::MediaType::audio), PermissionBroker::Status::denied);
    EXPECT_FALSE(permissions.requestAccess(PermissionBroker::MediaType::audio));
}

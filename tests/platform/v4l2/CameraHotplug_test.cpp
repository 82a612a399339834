#include "platform/CameraHotplug.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

// Containers usually have no udev events: the monitor must still come up quietly.
TEST(CameraHotplug, SystemMonitorStartsAndStopsWithoutDevices)
{
    auto monitor = CameraHotplug::system();
    ASSERT_NE(monitor, nullptr);
    int calls = 0;
    monitor->setHandler([&](bool) { ++calls; });
    testing_support::drainEvents();
    monitor->setHandler({});
    monitor.reset();
    EXPECT_EQ(calls, 0);
}

#include "platform/posix/QuitSignals.h"

#include "support/TestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>

// Each quit signal reaches the event loop as a Qt signal instead of ending the
// process, in the order sent; afterwards the signals are back to their defaults.
TEST(QuitSignals, TurnEachQuitSignalIntoAnEventAndRestoreTheDefaults)
{
    {
        QuitSignals signals_;
        QSignalSpy received(&signals_, &QuitSignals::received);
        for (int number : { SIGTERM, SIGINT, SIGHUP })
            ASSERT_EQ(::raise(number), 0);
        ASSERT_TRUE(testing_support::spinUntil([&] { return received.count() == 3; }));
        EXPECT_EQ(received[0][0].toInt(), SIGTERM);
        EXPECT_EQ(received[1][0].toInt(), SIGINT);
        EXPECT_EQ(received[2][0].toInt(), SIGHUP);
    }
    for (int number : { SIGTERM, SIGINT, SIGHUP }) {
        struct sigaction current { };
        ASSERT_EQ(::sigaction(number, nullptr, &current), 0);
        EXPECT_EQ(current.sa_handler, SIG_DFL) << number;
    }
}

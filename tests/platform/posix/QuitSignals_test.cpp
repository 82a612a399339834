#include "platform/posix/QuitSignals.h"

#include "support/TestSupport.h"

#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>

namespace {
void otherHandler(int) { }

void setHandler(int number, void (*handler)(int))
{
    struct sigaction action { };
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(::sigaction(number, &action, nullptr), 0);
}

void (*handlerOf(int number))(int)
{
    struct sigaction current { };
    ::sigaction(number, nullptr, &current);
    return current.sa_handler;
}
}

// Each quit signal reaches the event loop as a Qt signal instead of ending the
// process, in the order sent; afterwards the signals are back to their defaults.
TEST(QuitSignals, TurnEachQuitSignalIntoAnEventAndRestoreTheDefaults)
{
    {
        QuitSignals signals_;
        EXPECT_TRUE(signals_.keptIgnored().isEmpty());
        QSignalSpy received(&signals_, &QuitSignals::received);
        for (int number : { SIGTERM, SIGINT, SIGHUP })
            ASSERT_EQ(::raise(number), 0);
        ASSERT_TRUE(testing_support::spinUntil([&] { return received.count() == 3; }));
        EXPECT_EQ(received[0][0].toInt(), SIGTERM);
        EXPECT_EQ(received[1][0].toInt(), SIGINT);
        EXPECT_EQ(received[2][0].toInt(), SIGHUP);
    }
    for (int number : { SIGTERM, SIGINT, SIGHUP })
        EXPECT_EQ(handlerOf(number), SIG_DFL) << number;
}

// An ignored signal is left ignored; any other disposition is taken over and
// put back afterwards.
TEST(QuitSignals, KeepIgnoredSignalsIgnoredAndRestoreWhatWasThere)
{
    struct Case {
        int number;
        void (*before)(int);
    };
    const Case cases[] = { { SIGHUP, SIG_IGN }, { SIGTERM, otherHandler }, { SIGINT, SIG_DFL } };
    for (const Case& c : cases)
        setHandler(c.number, c.before);
    {
        QuitSignals signals_;
        EXPECT_EQ(signals_.keptIgnored(), QList<int> { SIGHUP });
        for (const Case& c : cases) {
            if (c.before == SIG_IGN)
                EXPECT_EQ(handlerOf(c.number), SIG_IGN) << c.number;
            else
                EXPECT_NE(handlerOf(c.number), c.before) << c.number;
        }
        QSignalSpy received(&signals_, &QuitSignals::received);
        ASSERT_EQ(::raise(SIGHUP), 0);
        ASSERT_EQ(::raise(SIGTERM), 0);
        ASSERT_TRUE(testing_support::spinUntil([&] { return received.count() >= 1; }));
        testing_support::drainEvents(5);
        ASSERT_EQ(received.count(), 1);
        EXPECT_EQ(received[0][0].toInt(), SIGTERM);
    }
    for (const Case& c : cases) {
        EXPECT_EQ(handlerOf(c.number), c.before) << c.number;
        setHandler(c.number, SIG_DFL);
    }
}

// A process started under nohup survives the hang-up and still hears the others.
TEST(QuitSignals, AProcessStartedWithHangUpIgnoredSurvivesAHangUp)
{
    QProcess child;
    child.setChildProcessModifier([] { ::signal(SIGHUP, SIG_IGN); });
    child.start(QStringLiteral(QUIT_SIGNALS_CHILD_PATH), {});
    ASSERT_TRUE(child.waitForStarted(30'000));
    ASSERT_TRUE(testing_support::spinUntil([&] { return child.canReadLine(); }, std::chrono::seconds(60)));
    ASSERT_EQ(child.readLine().trimmed(), "ready");
    // Sent in this order, a hang-up that was heard would be the one printed.
    ASSERT_EQ(::kill(pid_t(child.processId()), SIGHUP), 0);
    ASSERT_EQ(::kill(pid_t(child.processId()), SIGTERM), 0);
    ASSERT_TRUE(child.waitForFinished(60'000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << "ended by a signal";
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_EQ(child.readAll().trimmed(), "received " + QByteArray::number(SIGTERM));
}

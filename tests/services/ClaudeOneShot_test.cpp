/*
 * Runs the fake through `runOnce` with the sign-in status query and checks what comes back:
 * output, a translation error or a system error. `run()` waits for the result, and `failure()`
 * turns an expected exception into its text. Tests choose the fake's behaviour with a script
 * beforehand, then inspect its log, its pid and the work folder, which must hold no files after a
 * run.
 */
#include "services/ClaudeFakeWorld.h"
#include "services/ClaudeOneShot.h"
#include "services/ClaudeTranslationError.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <csignal>

#include <gtest/gtest.h>

namespace {

const QStringList statusQuery { QStringLiteral("auth"), QStringLiteral("status"), QStringLiteral("--json") };

class ClaudeOneShotTest : public ::testing::Test {
protected:
    ClaudeOneShotTest()
    {
        QDir().mkpath(work);
        // A short grace keeps the tests quick when a child ignores the terminate request and has
        // to be killed.
        limits.killGrace = 0.2;
    }

    QByteArray run(double timeout = 5.0, const QString& executable = {})
    {
        // An empty name stands for the fake, so a caller can change the time-out alone.
        return testing_support::await(runOnce(executable.isEmpty() ? world.executable() : executable, statusQuery, work,
                                              timeout, world.system(), limits));
    }

    // Only the named error type is caught. An exception of another type leaves the helper and
    // fails the test, so the template argument is itself part of the check.
    template <class Error>
    QString failure(double timeout = 5.0, const QString& executable = {})
    {
        try {
            run(timeout, executable);
        } catch (const Error& error) {
            return QString::fromUtf8(error.what());
        }
        ADD_FAILURE() << "the run did not fail as expected";
        return {};
    }

    // `last()` needs a non-empty list, so call this only after a child has logged its start.
    qint64 lastPid() const { return world.log(QStringLiteral("start")).last().value(QStringLiteral("pid")).toInteger(); }
    QStringList leftovers() const { return QDir(work).entryList(QDir::Files); }

    ClaudeFakeWorld world;
    // Initialised from `world`, so it must stay declared after it. The constructor body then
    // creates the folder.
    QString work = world.path(QStringLiteral("tmp/work"));
    ClaudeLimits limits;
};

TEST_F(ClaudeOneShotTest, ReturnsWhatTheChildPrintedWithQuietStreamsInTheWorkFolder)
{
    EXPECT_EQ(run(), QByteArray(R"({"loggedIn":true,"authMethod":"claude.ai"})"
                                "\n"));
    const QJsonObject start = world.log(QStringLiteral("start")).value(0);
    EXPECT_TRUE(start.value(QStringLiteral("streamsOK")).toBool());
    EXPECT_EQ(start.value(QStringLiteral("cwd")).toString(), work);
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(ClaudeOneShotTest, ANonZeroStatusIsAFailureOnlyWithoutOutput)
{
    // This mode still prints an answer, and that output wins over the exit status. The silent mode
    // below prints nothing, so its status 2 becomes the error.
    world.script("status bad-status\n");
    EXPECT_EQ(run(), QByteArray(R"({"loggedIn":true})"
                                "\n"));

    world.script("status silent-fail\n");
    EXPECT_EQ(failure<ClaudeTranslationError>(), ClaudeTexts::exitCode(2).en);
    EXPECT_EQ(leftovers(), QStringList());

    // A child ended by a signal reports the signal's number.
    world.script("status crash\n");
    EXPECT_EQ(failure<ClaudeTranslationError>(), ClaudeTexts::exitCode(SIGABRT).en);
}

TEST_F(ClaudeOneShotTest, AChildThatNeverEndsIsStoppedAtTheTimeOut)
{
    world.script("status hang\n");
    // The limit of 0.3 seconds also appears in the expected text, which ties the message to the
    // value passed in.
    EXPECT_EQ(failure<ClaudeTranslationError>(0.3), ClaudeTexts::runTimedOut(0.3).en);
    EXPECT_EQ(leftovers(), QStringList());
    const qint64 pid = lastPid();
    EXPECT_TRUE(testing_support::spinUntil([&] { return !ClaudeFakeWorld::alive(pid); }));
}

TEST_F(ClaudeOneShotTest, AChildThatIgnoresTheTerminateRequestIsKilled)
{
    world.script("status stubborn-hang\n");
    EXPECT_EQ(failure<ClaudeTranslationError>(0.3), ClaudeTexts::runTimedOut(0.3).en);
    const qint64 pid = lastPid();
    // The child ends only after the time-out and the kill grace, so the wait gets an explicit five
    // seconds.
    EXPECT_TRUE(testing_support::spinUntil([&] { return !ClaudeFakeWorld::alive(pid); }, std::chrono::seconds(5)));
}

TEST_F(ClaudeOneShotTest, StartAndFileFailuresArePlatformErrors)
{
    EXPECT_FALSE(failure<ClaudeSystemError>(5.0, world.path(QStringLiteral("bin/missing"))).isEmpty());
    EXPECT_EQ(leftovers(), QStringList());

    // The file exists but is created without execute permission, unlike the missing one above, so
    // the start itself has to fail.
    QFile notExecutable(world.path(QStringLiteral("bin/plain")));
    ASSERT_TRUE(notExecutable.open(QIODevice::WriteOnly));
    notExecutable.close();
    EXPECT_FALSE(failure<ClaudeSystemError>(5.0, notExecutable.fileName()).isEmpty());
    EXPECT_EQ(leftovers(), QStringList());

    // Here the executable is fine and the work folder is what is missing. The empty log shows that
    // the failure came before the fake could run; the two earlier attempts never reached it
    // either.
    work = world.path(QStringLiteral("tmp/absent"));
    EXPECT_FALSE(failure<ClaudeSystemError>().isEmpty());
    EXPECT_TRUE(world.log(QStringLiteral("start")).isEmpty());
}

}

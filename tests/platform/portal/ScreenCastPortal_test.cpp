/*
 * Tests the ScreenCastPortal client against a scripted portal on a private bus, both in this
 * process. A test sets the fake's fields to choose its answers, starts the client, then reads what
 * the fake recorded about the request and its sessions. The client's calls wait for D-Bus answers,
 * so they go through callWhileSpinning, which keeps the fake able to reply. A second connection
 * plays an impostor, to show that signals count only when they come from the portal itself.
 */
#include "platform/portal/ScreenCastPortal.h"
#include "support/FakeScreenCastPortal.h"
#include "support/PrivateBus.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unistd.h>

using testing_support::FakeScreenCastPortal;

namespace {

// The bus comes first among the members, so it is destroyed after the connections and objects that
// use it.
class ScreenCastPortalTest : public ::testing::Test {
protected:
    testing_support::PrivateBus bus;
    QDBusConnection desktop = bus.connect(QStringLiteral("desktop"));
    QDBusConnection impostor = bus.connect(QStringLiteral("impostor"));
    FakeScreenCastPortal portal { desktop, impostor };
    ScreenCastPortal client { bus.connect(QStringLiteral("recorder")) };

    std::unique_ptr<ScreenCastSession> start(std::optional<QString> token = std::nullopt)
    {
        return testing_support::callWhileSpinning([&] { return client.start(token); });
    }

    // Returns the error code of a failed start, or 0 when it succeeded. The exception is caught
    // inside the function that is run while spinning, and a session from a successful start is
    // dropped at once.
    int failureOf(std::optional<QString> token = std::nullopt)
    {
        return testing_support::callWhileSpinning([&] {
            try {
                client.start(token);
            } catch (const PlatformError& error) {
                EXPECT_EQ(error.domain(), ScreenCastPortal::errorDomain);
                return error.code();
            }
            return 0;
        });
    }
};

}

TEST_F(ScreenCastPortalTest, AGrantedStartGivesTheStreamAndTheNewToken)
{
    portal.width = 1920;
    portal.height = 1080;
    portal.sourceType = 2;
    const auto session = start(QStringLiteral("token-0"));
    ASSERT_TRUE(session);
    // The test sets the size and the source type, 2 being a window. The node number 42 is the
    // fake's own.
    EXPECT_EQ(session->stream(), (ScreenCastStream { 42, 1920, 1080, ScreenCastStream::Kind::window }));
    // The token sent was token-0 and the one to keep is token-1: a start replaces the token, so
    // the caller has to store the one from the session.
    EXPECT_EQ(session->restoreToken(), QStringLiteral("token-1"));
    EXPECT_EQ(portal.lastSelection.value(QStringLiteral("restore_token")).toString(), QStringLiteral("token-0"));
    EXPECT_EQ(portal.lastSelection.value(QStringLiteral("persist_mode")).toUInt(), 2u);
    EXPECT_FALSE(portal.lastSelection.value(QStringLiteral("multiple")).toBool());

    // Opening the connection is another D-Bus call, so it needs the fake to be served as well. The
    // descriptor belongs to the caller.
    const int fd = testing_support::callWhileSpinning([&] { return session->openPipeWireRemote(); });
    EXPECT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(portal.pipeWireRemotes, 1);
}

TEST_F(ScreenCastPortalTest, TheSourcesAndCursorAskedForFollowWhatThePortalOffers)
{
    // The first three fields are what the portal offers, the last three what the client must then
    // ask for.
    struct Case {
        uint sourceTypes;
        uint cursorModes;
        uint version;
        uint types;
        std::optional<uint> cursorMode;
        bool persists;
    };
    // Types are the offered bits limited to monitor and window: 7 & 3 = 3. For the cursor,
    // metadata (4) is preferred, then drawn in (2), and with only hidden (1) on offer the option
    // is not sent.
    const Case cases[] = {
        { 3, 7, 4, 3, 4u, true }, // windows and cursor metadata offered
        { 1, 7, 4, 1, 4u, true }, // monitors only
        { 7, 3, 4, 3, 2u, true }, // virtual monitors are not asked for; the cursor drawn in
        { 3, 1, 4, 3, std::nullopt, true }, // only a hidden cursor: left to the desktop
        { 3, 7, 3, 3, 4u, false }, // too old to remember a choice
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sources " << c.sourceTypes << " cursors " << c.cursorModes << " version " << c.version);
        portal.sourceTypes = c.sourceTypes;
        portal.cursorModes = c.cursorModes;
        portal.version = c.version;
        // A token is passed in each case, so where restore_token is missing from the request the
        // portal's version is the reason.
        ASSERT_TRUE(start(QStringLiteral("token-0")));
        EXPECT_EQ(portal.lastSelection.value(QStringLiteral("types")).toUInt(), c.types);
        const QVariant cursor = portal.lastSelection.value(QStringLiteral("cursor_mode"));
        // An absent option is told apart from one sent as 0, which toUInt() alone would not do.
        EXPECT_EQ(cursor.isValid() ? std::optional(cursor.toUInt()) : std::nullopt, c.cursorMode);
        EXPECT_EQ(portal.lastSelection.contains(QStringLiteral("persist_mode")), c.persists);
        EXPECT_EQ(portal.lastSelection.contains(QStringLiteral("restore_token")), c.persists);
    }
}

TEST_F(ScreenCastPortalTest, ACancelledOrFailedStartClosesItsSession)
{
    struct Case {
        uint response;
        int code;
    };
    for (const Case c : { Case { 1, ScreenCastPortal::cancelled }, Case { 2, ScreenCastPortal::refused } }) {
        SCOPED_TRACE(c.response);
        portal.startResponse = c.response;
        EXPECT_EQ(failureOf(), c.code);
        ASSERT_FALSE(portal.sessions.isEmpty());
        // The close reaches the fake some time after the failure is reported, hence the wait. The
        // fake's list grows with each round, so the last session is the one just tried.
        EXPECT_TRUE(testing_support::spinUntil([&] { return portal.closedSessions.contains(portal.sessions.last()); }));
    }
}

// The dialog is given the window it belongs to, and while it waits the app
// can close it: the start then fails at once as cancelled, its request and its
// session closed at the portal.
TEST_F(ScreenCastPortalTest, TheDialogNamesItsWindowAndTheAppCanCloseIt)
{
    // The fake leaves the start unanswered, so only closeDialog() can end it.
    portal.startWaits = true;
    client.setParentWindow(QStringLiteral("wayland:exported-handle"));
    // Atomic because the closing thread reads the count while the dialog callback may be raising
    // it.
    std::atomic<int> opened = 0;
    std::atomic<int> ended = 0;
    client.setOnDialog([&](bool open) { ++(open ? opened : ended); });
    // A thread of its own is needed, as this one is busy in failureOf() until the dialog is
    // closed. Waiting for "opened" keeps the close from coming before there is a dialog.
    std::thread closer([&] {
        // Once the dialog is told open, from another thread, as the window's quit does.
        while (opened == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        client.closeDialog();
    });
    EXPECT_EQ(failureOf(), ScreenCastPortal::cancelled);
    closer.join();
    EXPECT_EQ(portal.lastParentWindow, QStringLiteral("wayland:exported-handle"));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(testing_support::spinUntil([&] { return portal.closedRequests.size() == 1; }));
    EXPECT_TRUE(portal.closedRequests.front().contains(QStringLiteral("/request/")));
    EXPECT_TRUE(testing_support::spinUntil([&] { return portal.closedSessions.contains(portal.sessions.last()); }));

    // A kept choice's start shows no dialog, so none is told; a close then finds nothing to close.
    portal.startWaits = false;
    // Called with no dialog open, this must leave nothing behind that would cancel the next start.
    client.closeDialog();
    EXPECT_TRUE(start(QStringLiteral("token-0")));
    // Still 1, from the dialog before: the start with a token announced none.
    EXPECT_EQ(opened, 1);
}

TEST_F(ScreenCastPortalTest, ARefusedRestoreTokenIsAFailureOfItsOwn)
{
    portal.refusedTokens = { QStringLiteral("stale") };
    EXPECT_EQ(failureOf(QStringLiteral("stale")), ScreenCastPortal::refused);
    // The refusal does not spoil the client, which can start again with another token.
    EXPECT_TRUE(start(QStringLiteral("fresh")));
}

TEST_F(ScreenCastPortalTest, AnAnswerFromAnotherPeerIsNotBelieved)
{
    // Tried with a cancelled and then a granted start, so the outcome is seen to follow the
    // portal's own answer both times, whatever came first.
    portal.impostorAnswersFirst = true;
    portal.startResponse = 1;
    EXPECT_EQ(failureOf(), ScreenCastPortal::cancelled);
    portal.startResponse = 0;
    const auto session = start();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->stream().nodeID, 42u);
}

TEST_F(ScreenCastPortalTest, TheDesktopClosingTheSessionIsToldOnceAndOnlyByThePortal)
{
    const auto session = start();
    ASSERT_TRUE(session);
    std::atomic<int> closed = 0;
    session->setClosedHandler([&] { ++closed; });
    // Sent by the impostor, naming the right session. That nothing happens can only be seen by
    // handling events for a while and finding the count still 0.
    portal.closeSession(portal.sessions.last(), true);
    testing_support::drainEvents(50);
    EXPECT_EQ(closed, 0);
    portal.closeSession(portal.sessions.last());
    // The portal reports the closing twice. After the first call of the handler, events are
    // handled for a while longer so that a second call would show in the count.
    portal.closeSession(portal.sessions.last());
    EXPECT_TRUE(testing_support::spinUntil([&] { return closed > 0; }));
    testing_support::drainEvents(50);
    EXPECT_EQ(closed, 1);
}

TEST_F(ScreenCastPortalTest, ASessionEndedByTheAppIsClosedAtThePortal)
{
    auto session = start();
    ASSERT_TRUE(session);
    // Noted before the session is destroyed. Destroying it is what asks the portal to close.
    const QString path = portal.sessions.last();
    session.reset();
    EXPECT_TRUE(testing_support::spinUntil([&] { return portal.closedSessions.contains(path); }));
}

// Covers a bus with no portal at all and one whose portal lacks the screen cast interface. Both
// must give the same error from start(), not just a false available().
TEST(ScreenCastPortalAbsentTest, NoPortalOrNoScreenCastIsUnavailable)
{
    testing_support::PrivateBus bus;
    for (const bool portalRuns : { false, true }) {
        SCOPED_TRACE(portalRuns);
        // The connection names carry the round's number, since Qt would return the earlier
        // connection for a name used twice.
        QDBusConnection desktop = bus.connect(QStringLiteral("desktop-") + QString::number(portalRuns));
        std::optional<FakeScreenCastPortal> portal;
        // No impostor is needed here, so one connection fills both places; the false leaves the
        // screen cast out.
        if (portalRuns)
            portal.emplace(desktop, desktop, false);
        ScreenCastPortal client(bus.connect(QStringLiteral("recorder-") + QString::number(portalRuns)));
        EXPECT_FALSE(testing_support::callWhileSpinning([&] { return client.available(); }));
        const int code = testing_support::callWhileSpinning([&] {
            try {
                client.start(std::nullopt);
            } catch (const PlatformError& error) {
                return error.code();
            }
            return 0;
        });
        EXPECT_EQ(code, ScreenCastPortal::unavailable);
    }
}

/*
 * Runs the Linux capture system against a fake screen cast portal on a private bus and checks how
 * desktop choices are granted, kept, renewed and lost. Choice 0 opens the desktop's dialog; a
 * granted choice is kept with a restore token, listed after entry 0, and can be resolved again by
 * its id. Each test scripts the portal's next answers, resolves a choice, then compares the
 * returned filter, the portal's records and the listed choices. The bus is shared by the whole
 * process, while the defaults, portal and capture system are new for each test.
 */
#include "platform/capture/LinuxCaptureSystem.h"
#include "platform/portal/ScreenCastChoices.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/settings/MemoryDefaults.h"
#include "support/FakeScreenCastPortal.h"
#include "support/PrivateBus.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using testing_support::callWhileSpinning;
using testing_support::FakeScreenCastPortal;

namespace {

// The session bus is the process's one, so every test of the file shares one
// private bus and names it the session's before anything connects.
testing_support::PrivateBus& sessionBus()
{
    // Built on the first call and never deleted, so the bus stays up until the process ends,
    // whatever the order of static destruction.
    static testing_support::PrivateBus* bus = [] {
        auto* made = new testing_support::PrivateBus;
        setenv("DBUS_SESSION_BUS_ADDRESS", made->address().toUtf8().constData(), 1);
        setenv("XDG_SESSION_TYPE", "wayland", 1);
        return made;
    }();
    return *bus;
}

class WaylandCaptureSystemTest : public ::testing::Test {
protected:
    // Fresh defaults per test keep one test's kept choices out of the next. This runs after the
    // members below are built, so the capture system already exists when the shared defaults
    // change.
    void SetUp() override { Defaults::setShared(defaults); }

    static int next()
    {
        // Keeps counting across tests, so connection names on the shared bus never repeat:
        // desktop-1 and impostor-2, then desktop-3 and impostor-4.
        static int n = 0;
        return ++n;
    }

    // First: the session is Wayland's before the capture system looks.
    testing_support::PrivateBus& bus = sessionBus();
    std::shared_ptr<MemoryDefaults> defaults = std::make_shared<MemoryDefaults>();
    // Members are built in the order they are declared, so the portal exists before the capture
    // system. Being optional, it can be destroyed in the middle of a test.
    std::optional<FakeScreenCastPortal> portal { std::in_place, bus.connect(QStringLiteral("desktop-%1").arg(next())),
                                                 bus.connect(QStringLiteral("impostor-%1").arg(next())) };
    LinuxCaptureSystem system { "unix:/nonexistent/orvane-test" };

    // The kept choices the capture system said it lost.
    std::vector<ShareableDesktopChoice> lost;

    ContentFilter resolve(uint32_t choiceID)
    {
        // The fake portal that has to answer lives in this process too, so the request goes
        // through callWhileSpinning instead of simply blocking here.
        return callWhileSpinning([&] {
            return system.resolve(ContentFilter::desktopChoice({ choiceID }),
                                  [this](const ShareableDesktopChoice& choice) { lost.push_back(choice); });
        });
    }

    // Empty means the choice was resolved. Only a PlatformError is turned into a value; any other
    // exception escapes and fails the test.
    std::optional<PlatformError> failure(uint32_t choiceID)
    {
        try {
            resolve(choiceID);
        } catch (const PlatformError& error) {
            return error;
        }
        return std::nullopt;
    }
};

}

TEST_F(WaylandCaptureSystemTest, TheDesktopsDialogIsOfferedFirstThenTheChoicesItLetUsKeep)
{
    const ShareableContent before = system.shareableContent(true, true);
    EXPECT_TRUE(before.displays.empty());
    EXPECT_TRUE(before.windows.empty());
    // One default choice, with id 0, stands for the dialog and is offered even when nothing has
    // been kept.
    EXPECT_EQ(before.desktopChoices, (std::vector<ShareableDesktopChoice> { {} }));
    EXPECT_TRUE(system.screenNames().empty());

    portal->sourceType = 2;
    portal->width = 800;
    portal->height = 600;
    const ContentFilter granted = resolve(0);
    EXPECT_EQ(granted.kind(), ContentFilter::Kind::window);
    EXPECT_TRUE(granted.grantedSession());
    EXPECT_EQ(granted.contentRect(), (ContentRect { 0, 0, 800, 600 }));
    const ShareableContent after = system.shareableContent(true, true);
    ASSERT_EQ(after.desktopChoices.size(), 2u);
    EXPECT_EQ(after.desktopChoices[0].choiceID, 0u);
    // The id is assigned by the system, so it is taken from the result and only the window flag
    // and size are really compared.
    EXPECT_EQ(after.desktopChoices[1], (ShareableDesktopChoice { after.desktopChoices[1].choiceID, true, 800, 600 }));
    // Choice 0 has no token to send, so the dialog is requested without one.
    EXPECT_FALSE(portal->lastSelection.contains(QStringLiteral("restore_token")));
}

TEST_F(WaylandCaptureSystemTest, AKeptChoiceStartsWithItsTokenAndKeepsTheNewOne)
{
    resolve(0);
    const uint32_t kept = system.shareableContent(true, true).desktopChoices.at(1).choiceID;
    portal->restoreToken = QStringLiteral("token-2");
    // The first resolve stored token-1. This one sends token-1 and gets token-2 back, which
    // replaces it, so the next resolve sends token-2.
    const ContentFilter granted = resolve(kept);
    EXPECT_EQ(granted.kind(), ContentFilter::Kind::display);
    EXPECT_EQ(portal->lastSelection.value(QStringLiteral("restore_token")).toString(), QStringLiteral("token-1"));
    resolve(kept);
    EXPECT_EQ(portal->lastSelection.value(QStringLiteral("restore_token")).toString(), QStringLiteral("token-2"));
    // The dialog entry and one kept choice: renewing a token updates its entry instead of adding
    // another.
    EXPECT_EQ(system.shareableContent(true, true).desktopChoices.size(), 2u);
}

TEST_F(WaylandCaptureSystemTest, ATokenTheDesktopRefusesIsForgottenAndTheDialogShownAgain)
{
    resolve(0);
    const uint32_t kept = system.shareableContent(true, true).desktopChoices.at(1).choiceID;
    portal->refusedTokens = { QStringLiteral("token-1") };
    portal->restoreToken = QStringLiteral("token-2");
    const int startsBefore = portal->startCount;
    EXPECT_TRUE(resolve(kept).grantedSession());
    // One start with the refused token and one without it. The last selection is the second
    // request, hence no token in it.
    EXPECT_EQ(portal->startCount, startsBefore + 2);
    EXPECT_FALSE(portal->lastSelection.contains(QStringLiteral("restore_token")));
    const auto choices = system.shareableContent(true, true).desktopChoices;
    ASSERT_EQ(choices.size(), 2u);
    // A second ScreenCastChoices over the same defaults finds the token, so it was written to the
    // store and not just held by the system.
    EXPECT_EQ(ScreenCastChoices(*defaults).restoreToken(choices[1].choiceID), QStringLiteral("token-2"));
}

TEST_F(WaylandCaptureSystemTest, AKeptWindowGrantedAsAScreenShowsTheDialogAgainAndSaysSo)
{
    portal->sourceType = 2;
    resolve(0);
    const ShareableDesktopChoice window = system.shareableContent(true, true).desktopChoices.at(1);
    ASSERT_TRUE(window.window);
    EXPECT_TRUE(lost.empty());

    // The window is gone: the desktop starts the token as a screen.
    portal->sourceType = 1;
    portal->restoreToken = QStringLiteral("token-2");
    const int startsBefore = portal->startCount;
    // The portal accepts the token here, but a window choice answered with a screen still counts
    // as lost.
    const ContentFilter granted = resolve(window.choiceID);
    EXPECT_EQ(granted.kind(), ContentFilter::Kind::display);
    EXPECT_EQ(portal->startCount, startsBefore + 2);
    EXPECT_FALSE(portal->lastSelection.contains(QStringLiteral("restore_token")));
    EXPECT_EQ(lost, std::vector<ShareableDesktopChoice> { window });
    // The session granted for the token was closed, not recorded.
    ASSERT_GE(portal->sessions.size(), 2);
    // Sessions are listed in the order they were made: the last belongs to the dialog, the one
    // before it to the token.
    const QString forToken = portal->sessions.at(portal->sessions.size() - 2);
    // The close may reach the portal after resolve() has returned, so it is waited for.
    EXPECT_TRUE(testing_support::spinUntil([&] { return portal->closedSessions.contains(forToken); }));
    EXPECT_FALSE(portal->closedSessions.contains(portal->sessions.back()));
    const auto choices = system.shareableContent(true, true).desktopChoices;
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_FALSE(choices[1].window);

    // A kept screen the desktop refuses is said to be lost too.
    portal->refusedTokens = { QStringLiteral("token-2") };
    // Drops the window reported above, so the count below covers this resolve alone.
    lost.clear();
    resolve(choices[1].choiceID);
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_FALSE(lost[0].window);
}

TEST_F(WaylandCaptureSystemTest, ACancelAndAMissingPortalAreTheCaptureStreamsOwnRefusals)
{
    portal->startResponse = 1;
    auto error = failure(0);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), CaptureStreamErrors::domain);
    EXPECT_EQ(error->code(), CaptureStreamErrors::userCancelled);
    // A cancelled dialog keeps nothing, which leaves only entry 0.
    EXPECT_EQ(system.shareableContent(true, true).desktopChoices.size(), 1u);

    // With the portal gone the same request fails as declined, not cancelled, and the preflight
    // check refuses as well.
    portal.reset();
    error = failure(0);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), CaptureStreamErrors::domain);
    EXPECT_EQ(error->code(), CaptureStreamErrors::userDeclined);
    LinuxPermissionBroker permissions(system.pulse());
    EXPECT_FALSE(callWhileSpinning([&] { return permissions.preflightScreenCaptureAccess(); }));
}

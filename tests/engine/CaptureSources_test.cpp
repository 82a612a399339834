/*
 * Checks how ScreenRecordingEngine lists what can be recorded: displays, windows of other
 * applications and microphones. Sources puts an engine on fake capture and permission objects that
 * the tests adjust before a listing runs. A listing of targets checks screen access, queries the
 * content, then filters, titles and sorts it; failures arrive as CaptureError. The tests with
 * timers take their own thread as the GUI thread and require the slow calls to run elsewhere while
 * the event loop goes on.
 */
#include "engine/CaptureError.h"
#include "engine/ScreenRecordingEngine.h"
#include "fakes/FakeCaptureSystem.h"
#include "fakes/FakePermissionBroker.h"
#include "platform/capture/LinuxCaptureSystem.h"
#include "support/SilentSoundServer.h"
#include "support/TestSupport.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <unistd.h>

namespace {

// The test and the engine share both fakes, so a value set after construction still reaches the
// next listing. The engine is declared last and therefore destroyed first, before the struct lets
// go of the fakes.
struct Sources {
    std::shared_ptr<FakeCaptureSystem> capture = std::make_shared<FakeCaptureSystem>();
    std::shared_ptr<FakePermissionBroker> permissions = std::make_shared<FakePermissionBroker>();
    std::unique_ptr<ScreenRecordingEngine> engine;

    Sources()
    {
        EnginePlatform platform;
        platform.capture = capture;
        platform.permissions = permissions;
        engine = std::make_unique<ScreenRecordingEngine>(std::move(platform));
    }

    QList<CaptureTarget> targets() { return testing_support::await(engine->availableTargets()); }

    QStringList windowTitles()
    {
        QStringList titles;
        for (const auto& target : targets())
            if (target.kind == CaptureTarget::Kind::window)
                titles << target.title.en;
        return titles;
    }
};

constexpr pid_t otherApp = 4242;

}

TEST(CaptureSources, DisplaysComeFirstWithNumberedOrNamedTitles)
{
    Sources s;
    s.capture->content.displays = { FakeCaptureSystem::makeDisplay(71, 1920, 1080),
                                    FakeCaptureSystem::makeDisplay(72, 1280, 1024, 1920, 0),
                                    FakeCaptureSystem::makeDisplay(73, 800, 600, 3200, 0) };
    s.capture->content.windows = { FakeCaptureSystem::makeWindow(9, QStringLiteral("Inbox"), otherApp, QStringLiteral("Mail")) };
    // Only display 73 has a name, so the other two are titled by position, counted from 1: native
    // id 71 becomes Display 1 and 72 becomes Display 2.
    s.capture->names = { { 73, QStringLiteral("DELL U2720Q") } };

    const auto targets = s.targets();
    ASSERT_EQ(targets.size(), 4);
    EXPECT_EQ(targets[0], (CaptureTarget { QStringLiteral("display-71"), CaptureTarget::Kind::display, 71, { QStringLiteral("整個螢幕：螢幕 1（1920×1080）"), QStringLiteral("Entire Display: Display 1 (1920×1080)"), QStringLiteral("画面全体：ディスプレイ 1（1920×1080）") } }));
    EXPECT_EQ(targets[1].title.en, QStringLiteral("Entire Display: Display 2 (1280×1024)"));
    EXPECT_EQ(targets[1].title.zh, QStringLiteral("整個螢幕：螢幕 2（1280×1024）"));
    EXPECT_EQ(targets[1].title.ja, QStringLiteral("画面全体：ディスプレイ 2（1280×1024）"));
    EXPECT_EQ(targets[2].title.en, QStringLiteral("Entire Display: DELL U2720Q (800×600)"));
    EXPECT_EQ(targets[3], (CaptureTarget { QStringLiteral("window-9"), CaptureTarget::Kind::window, 9, { QStringLiteral("Mail — Inbox"), QStringLiteral("Mail — Inbox"), QStringLiteral("Mail — Inbox") } }));
    EXPECT_EQ(s.capture->contentQueries(), (std::vector<std::pair<bool, bool>> { { true, true } }));
}

TEST(CaptureSources, DisplayTitleUsesPixelsWithTheFractionDropped)
{
    EXPECT_EQ(ScreenRecordingEngine::displayTitle(0, QStringLiteral("Built-in"), 3024, 1964).en,
              QStringLiteral("Entire Display: Built-in (3024×1964)"));
    // The index counts from 0 and the title from 1, so index 4 without a name reads 5.
    EXPECT_EQ(ScreenRecordingEngine::displayTitle(4, std::nullopt, 1, 1).ja, QStringLiteral("画面全体：ディスプレイ 5（1×1）"));
    Sources s;
    s.capture->content.displays = { FakeCaptureSystem::makeDisplay(1, 1512.7, 982.9) };
    // 1512.7 × 982.9 becomes 1512×982; rounding would give 1513×983.
    EXPECT_EQ(s.targets()[0].title.en, QStringLiteral("Entire Display: Display 1 (1512×982)"));
}

// Each case gets its own engine with a single window, so a count of 1 or 0 is the verdict on that
// window. The size limits are inclusive: 120 × 80 is listed, while 119 × 80 and 120 × 79 each miss
// by one on one side.
TEST(CaptureSources, OnlyOrdinaryTitledWindowsOfOtherAppsAreListed)
{
    struct Case {
        const char* what;
        ShareableWindow window;
        bool listed;
    };
    auto window = [](std::optional<QString> title, pid_t pid, double w = 800, double h = 600, int layer = 0) {
        return FakeCaptureSystem::makeWindow(1, std::move(title), pid, QStringLiteral("App"), w, h, layer);
    };
    ShareableWindow ownerless = window(QStringLiteral("No owner"), otherApp);
    ownerless.owningApplication.reset();
    const Case cases[] = {
        { "another app's window", window(QStringLiteral("Doc"), otherApp), true },
        { "our own window", window(QStringLiteral("Orvane"), getpid()), false },
        { "no owning application", ownerless, false },
        { "a dock or menu layer", window(QStringLiteral("Dock"), otherApp, 800, 600, 20), false },
        { "no title", window(std::nullopt, otherApp), false },
        { "an empty title", window(QString(), otherApp), false },
        { "blanks and tabs only", window(QStringLiteral(" \t "), otherApp), false },
        { "119 wide", window(QStringLiteral("Narrow"), otherApp, 119, 80), false },
        { "79 high", window(QStringLiteral("Low"), otherApp, 120, 79), false },
        { "exactly 120 × 80", window(QStringLiteral("Small"), otherApp, 120, 80), true },
        { "leading blanks kept", window(QStringLiteral("  Padded"), otherApp), true },
    };
    for (const Case& c : cases) {
        Sources s;
        s.capture->content.windows = { c.window };
        const QStringList titles = s.windowTitles();
        EXPECT_EQ(titles.size(), c.listed ? 1 : 0) << c.what;
        // The size check above does not stop the test, so this guard keeps titles[0] from being
        // read in an empty list.
        if (c.listed && !titles.isEmpty()) {
            EXPECT_EQ(titles[0], QStringLiteral("App — ") + *c.window.title) << c.what;
        }
    }
}

TEST(CaptureSources, WindowsSortByApplicationThenTitleWithNumbersByValue)
{
    Sources s;
    auto window = [](uint32_t id, const char* title, const QString& app) {
        return FakeCaptureSystem::makeWindow(id, QString::fromUtf8(title), otherApp, app);
    };
    // The same name in two Unicode forms: the single code point U+00E9, or e followed by the
    // combining accent U+0301. Compared by code unit the second form would sort first and give 6
    // before 7; as equal names the titles decide, a before b, giving 7 before 6.
    const QString cafeComposed = QStringLiteral("Caf\u00e9");
    const QString cafeDecomposed = QStringLiteral("Cafe\u0301");
    s.capture->content.windows = {
        window(1, "Page 10", QStringLiteral("Viewer")),
        window(2, "Page 2", QStringLiteral("Viewer")),
        window(3, "notes", QStringLiteral("editor")),
        window(4, "Same", QStringLiteral("Viewer")),
        window(5, "Same", QStringLiteral("Viewer")),
        window(6, "b", cafeDecomposed),
        window(7, "a", cafeComposed),
        window(8, "Zed", QStringLiteral("Browser")),
    };
    const auto targets = s.targets();
    QList<uint32_t> order;
    for (const auto& target : targets)
        order << target.nativeID;
    // Browser, Café (equal in both forms, so by title), editor, Viewer (Page 2, Page 10, Same, Same in content order).
    EXPECT_EQ(order, (QList<uint32_t> { 8, 7, 6, 3, 2, 1, 4, 5 }));
}

TEST(CaptureSources, WithoutScreenAccessTheRequestIsMadeAndListingFails)
{
    Sources s;
    s.permissions->screenAccess = false;
    try {
        s.targets();
        FAIL() << "listing should fail";
    } catch (const CaptureError& error) {
        EXPECT_EQ(error.kind(), CaptureError::Kind::screenPermission);
    }
    // The refusal leads to one request for access and the listing ends there, before the content
    // is queried.
    EXPECT_EQ(s.permissions->screenRequests, 1);
    EXPECT_TRUE(s.capture->contentQueries().empty());
}

TEST(CaptureSources, AFailedContentQueryIsMapped)
{
    Sources s;
    s.capture->contentError = std::make_exception_ptr(
        PlatformError(CaptureStreamErrors::domain, CaptureStreamErrors::userDeclined, QStringLiteral("no X11")));
    try {
        s.targets();
        FAIL();
    } catch (const CaptureError& error) {
        EXPECT_EQ(error.kind(), CaptureError::Kind::screenPermission);
    }
    // Another domain is not read as a refusal; its message must survive as the payload so that the
    // user sees the cause.
    s.capture->contentError = std::make_exception_ptr(PlatformError(QStringLiteral("X11"), 2, QStringLiteral("Could not connect to the X display")));
    try {
        s.targets();
        FAIL();
    } catch (const CaptureError& error) {
        EXPECT_EQ(error.kind(), CaptureError::Kind::streamFailed);
        EXPECT_EQ(error.payload(), CaptureError::detail(QStringLiteral("Could not connect to the X display")));
    }
}

TEST(CaptureSources, MicrophonesAreListedOnceEachInServerOrder)
{
    Sources s;
    s.capture->microphoneList = { { QStringLiteral("usb_mic"), QStringLiteral("USB Microphone") },
                                  { QStringLiteral("builtin"), QStringLiteral("Built-in") },
                                  { QStringLiteral("usb_mic"), QStringLiteral("USB Microphone again") } };
    // usb_mic comes twice with different names: the id decides what is a duplicate and the first
    // entry wins. USB Microphone stays ahead of Built-in, so the list is not sorted by name.
    EXPECT_EQ(testing_support::await(s.engine->availableMicrophones()),
              (QList<MicrophoneDevice> { { QStringLiteral("usb_mic"), QStringLiteral("USB Microphone") },
                                         { QStringLiteral("builtin"), QStringLiteral("Built-in") } }));
}

// A sound server that takes the connection and never answers holds each query
// for the whole answer limit; the window must be served meanwhile.
TEST(CaptureSources, AHungSoundServerDoesNotHoldTheGuiThreadWhileMicrophonesAreListed)
{
    SilentSoundServer silent;
    EnginePlatform platform;
    platform.capture = std::make_shared<LinuxCaptureSystem>(silent.server());
    platform.permissions = std::make_shared<FakePermissionBroker>();
    ScreenRecordingEngine engine(std::move(platform));

    bool listed = false;
    // The leftover entry gives the check for an empty list its meaning: the listing must have
    // replaced it.
    QList<MicrophoneDevice> microphones { { QStringLiteral("stale"), QStringLiteral("Stale") } };
    // The coroutine gets what it needs as parameters. The lambda object is gone at the end of this
    // statement while the coroutine may still be suspended, so captures would dangle.
    QCoro::Task<void> listing = [](ScreenRecordingEngine& e, bool& done, QList<MicrophoneDevice>& out) -> QCoro::Task<void> {
        out = co_await e.availableMicrophones();
        done = true;
    }(engine, listed, microphones);
    bool servedWhileListing = false;
    bool served = false;
    // The timer fires on a turn of the event loop and notes listed at that moment, because by the
    // time spinUntil returns the listing may have ended.
    QTimer::singleShot(0, [&] {
        servedWhileListing = !listed;
        served = true;
    });
    ASSERT_TRUE(testing_support::spinUntil([&] { return served; }));
    EXPECT_TRUE(servedWhileListing) << "the listing held the GUI thread until the server's answer limit";
    testing_support::await(std::move(listing));
    // An accepted connection proves that the silent server was really asked; an answer that never
    // comes yields an empty list and no exception.
    EXPECT_GE(silent.accepted(), 1);
    EXPECT_TRUE(microphones.isEmpty());
}

// Lists with a system that answers slowly where the hook runs; bounded, so a
// call on the GUI thread fails the test instead of hanging it.
void expectListedOffTheGuiThread(Sources& s, std::function<void()>& hook)
{
    s.capture->content.displays = { FakeCaptureSystem::makeDisplay(71, 1920, 1080) };
    std::promise<void> answer;
    const std::shared_future<void> answered = answer.get_future().share();
    std::promise<std::thread::id> asked;
    std::future<std::thread::id> askedOn = asked.get_future();
    // Runs on whichever thread makes the slow call, reports that thread, then blocks until answer
    // is set or ten seconds pass. It may run once per listing, since a second set_value on the
    // promise would throw.
    hook = [&] {
        asked.set_value(std::this_thread::get_id());
        answered.wait_for(std::chrono::seconds(10));
    };

    QCoro::Task<QList<CaptureTarget>> listing = s.engine->availableTargets();
    bool windowWasServed = false;
    QTimer::singleShot(0, [&] { windowWasServed = true; });
    EXPECT_TRUE(testing_support::spinUntil([&] { return windowWasServed; }));
    // get() waits until the hook has been entered. The timer alone proves little, as it would also
    // fire after a blocked call had run out its ten seconds; the thread id shows where the call
    // was made.
    EXPECT_NE(askedOn.get(), std::this_thread::get_id());
    answer.set_value();
    const QList<CaptureTarget> targets = testing_support::await(std::move(listing));
    // The hook refers to promises on this stack frame and the fake outlives the function, so it is
    // cleared before returning.
    hook = nullptr;
    ASSERT_EQ(targets.size(), 1);
    EXPECT_EQ(targets[0].id, QStringLiteral("display-71"));
}

// A hung portal behind the access check, a slow X server behind the query.
TEST(CaptureSources, TheScreenAccessIsCheckedOffTheGuiThread)
{
    Sources s;
    expectListedOffTheGuiThread(s, s.permissions->onScreenCheck);
}

TEST(CaptureSources, ListingAsksTheXServerOffTheGuiThread)
{
    Sources s;
    // The same check with the delay one step later, after access has been granted.
    expectListedOffTheGuiThread(s, s.capture->onContentQuery);
}

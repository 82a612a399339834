#include "support/ShareDialog.h"

#include "support/MutterRemote.h"

#include <algorithm>
#include <optional>
#include <thread>

using namespace std::chrono_literals;

namespace {

struct Point {
    int x = 0;
    int y = 0;
};

// Where the dialog's parts are, found on a picture of the monitor. The
// dialog's body is the one large near-white area on the test session's
// screen; the header bar with Cancel and Share sits on top of it, the list of
// sources below its one line of text.
struct DialogLayout {
    Point cancel;
    Point share;
    Point firstRow;
    // The header's switch between the desktop's lists, shown when a request
    // allows both windows and monitors; the monitors' list is the one shown first.
    Point windowList;
    bool windowListShown = false;
    // Share is drawn in the desktop's accent blue only while it can be pressed.
    bool shareEnabled = false;

    static std::optional<DialogLayout> find(const MutterRemote::Picture& picture)
    {
        // Rows with a long run of it, so that white text elsewhere does not count.
        int left = picture.width, top = picture.height, right = -1;
        long count = 0;
        for (int y = 0; y < picture.height; ++y) {
            int rowLeft = picture.width, rowRight = -1, rowCount = 0;
            for (int x = 0; x < picture.width; ++x) {
                const uint8_t* pixel = picture.at(x, y);
                if (pixel[0] >= 0xf4 && pixel[1] >= 0xf4 && pixel[2] >= 0xf4) {
                    ++rowCount;
                    rowLeft = std::min(rowLeft, x);
                    rowRight = std::max(rowRight, x);
                }
            }
            if (rowCount < 200)
                continue;
            count += rowCount;
            left = std::min(left, rowLeft);
            right = std::max(right, rowRight);
            top = std::min(top, y);
        }
        if (count < 30'000 || top < headerHeight)
            return std::nullopt;
        DialogLayout layout;
        const int headerMiddle = top - headerHeight / 2;
        layout.cancel = { left + 50, headerMiddle };
        layout.share = { right - 47, headerMiddle };
        layout.firstRow = { (left + right) / 2, top + 89 };
        layout.windowList = { (left + right) / 2 - 58, headerMiddle };
        // The shown list's half of the switch is a darker grey than the other's.
        const uint8_t* windowHalf = picture.at((left + right) / 2 - 110, headerMiddle - 8);
        layout.windowListShown = windowHalf[0] < 195 && windowHalf[0] == windowHalf[1] && windowHalf[1] == windowHalf[2];
        // The list's rows are pure white on the body's near-white; a "Remember
        // this selection" line (a request that may persist) pushes them down.
        for (int y = top, run = 0; y < picture.height; ++y) {
            const uint8_t* pixel = picture.at(left + 40, y);
            run = pixel[0] == 0xff && pixel[1] == 0xff && pixel[2] == 0xff ? run + 1 : 0;
            if (run == 20) {
                layout.firstRow.y = y - run + 26;
                break;
            }
        }
        // The button's blue, and not the lighter blue of a focus ring.
        int blue = 0;
        for (int y = top - headerHeight; y < top; ++y)
            for (int x = (left + right) / 2; x <= right; ++x) {
                const uint8_t* pixel = picture.at(x, y);
                blue += pixel[2] < 100 && pixel[1] >= 100 && pixel[1] <= 170 && pixel[0] >= 190;
            }
        layout.shareEnabled = blue > 1000;
        return layout;
    }

    static constexpr int headerHeight = 46;
};

}

namespace ShareDialog {

::testing::AssertionResult answer(Choice choice, std::chrono::seconds timeout)
{
    MutterRemote remote;
    if (auto started = remote.start(); !started)
        return started;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Clicks made so far; a click that the dialog missed is made again 1.5 s later.
    int clicks = 0;
    bool rowClicked = false;
    std::chrono::steady_clock::time_point lastClick;
    uint64_t actedOn = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        const MutterRemote::Picture picture = remote.picture();
        const auto now = std::chrono::steady_clock::now();
        // Only a picture that has stopped changing is read: the dialog fades in.
        if (picture.generation == 0 || now - picture.changed < 600ms)
            continue;
        const auto layout = DialogLayout::find(picture);
        if (!layout) {
            if (clicks > 0)
                return ::testing::AssertionSuccess();
            continue;
        }
        if (picture.generation == actedOn && now - lastClick < 1500ms)
            continue;
        if (choice == Choice::cancel) {
            remote.click(layout->cancel.x, layout->cancel.y);
        } else if (choice == Choice::shareWindow && !layout->windowListShown) {
            remote.click(layout->windowList.x, layout->windowList.y);
            rowClicked = false;
        } else if (!rowClicked || !layout->shareEnabled) {
            remote.click(layout->firstRow.x, layout->firstRow.y);
            rowClicked = true;
        } else {
            remote.click(layout->share.x, layout->share.y);
        }
        ++clicks;
        actedOn = picture.generation;
        lastClick = std::chrono::steady_clock::now();
    }
    return ::testing::AssertionFailure() << (clicks == 0 ? "no share dialog came" : "the share dialog stayed after ")
                                         << (clicks == 0 ? "" : std::to_string(clicks) + " clicks");
}

namespace {
// Waits until the monitor has shown the dialog, or not, for 0.6 s: a window
// that animates (a spinner) keeps the picture from ever standing still.
::testing::AssertionResult waitForDialog(bool shown, std::chrono::seconds timeout)
{
    MutterRemote remote;
    if (auto started = remote.start(); !started)
        return started;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Since when the picture has been as wanted, while it has.
    std::chrono::steady_clock::time_point since {};
    bool holding = false;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        const MutterRemote::Picture picture = remote.picture();
        if (picture.generation == 0)
            continue;
        const auto now = std::chrono::steady_clock::now();
        if (DialogLayout::find(picture).has_value() != shown) {
            holding = false;
            continue;
        }
        if (!holding) {
            holding = true;
            since = now;
        }
        if (now - since >= 600ms)
            return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << (shown ? "no share dialog came" : "the share dialog stayed");
}
}

::testing::AssertionResult waitUntilShown(std::chrono::seconds timeout)
{
    return waitForDialog(true, timeout);
}

::testing::AssertionResult waitUntilGone(std::chrono::seconds timeout)
{
    return waitForDialog(false, timeout);
}

::testing::AssertionResult stopSharingFromTheIndicator(std::chrono::seconds timeout)
{
    MutterRemote remote;
    if (auto started = remote.start(); !started)
        return started;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        const MutterRemote::Picture picture = remote.picture();
        if (picture.generation == 0)
            continue;
        // The indicator is the top bar's one orange button; its stop cross sits at its right end.
        int right = -1;
        for (int y = 0; y < std::min(picture.height, 30); ++y)
            for (int x = picture.width / 2; x < picture.width; ++x) {
                const uint8_t* pixel = picture.pixels.data() + (size_t(y) * picture.width + x) * 4;
                if (pixel[2] > 180 && pixel[1] > 100 && pixel[1] < 180 && pixel[0] < 60)
                    right = std::max(right, x);
            }
        if (right < 0)
            continue;
        remote.click(right - 22, 15);
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no sharing indicator came";
}

std::future<::testing::AssertionResult> answerInBackground(Choice choice, std::chrono::seconds timeout)
{
    return std::async(std::launch::async, [choice, timeout] { return answer(choice, timeout); });
}

}


#include "support/BuiltApp.h"
#include "support/MutterRemote.h"
#include "support/WaylandTestSession.h"
#include "ui/VKStyle.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Inclusive pixel bounds on the monitor.
struct Box {
    int left = 0;
    int top = 0;
    int right = -1;
    int bottom = -1;

    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    void add(int x, int y)
    {
        if (right < left) {
            left = right = x;
            top = bottom = y;
            return;
        }
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
};

std::ostream& operator<<(std::ostream& out, const Box& box)
{
    return out << box.width() << "×" << box.height() << " at " << box.left << ", " << box.top;
}

bool is(const uint8_t* pixel, const QColor& colour)
{
    return pixel[2] == colour.red() && pixel[1] == colour.green() && pixel[0] == colour.blue();
}

// The first picture that has stopped changing for 0.6 s and meets the condition.
std::optional<MutterRemote::Picture> steadyPicture(MutterRemote& screen,
                                                   const std::function<bool(const MutterRemote::Picture&)>& condition,
                                                   uint64_t newerThan = 0)
{
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        MutterRemote::Picture picture = screen.picture();
        if (picture.generation <= newerThan || std::chrono::steady_clock::now() - picture.changed < 600ms)
            continue;
        if (condition(picture))
            return picture;
    }
    return std::nullopt;
}

// The areas of one colour, each as its bounds.
std::vector<Box> areasOf(const MutterRemote::Picture& picture, const QColor& colour)
{
    std::vector<Box> areas;
    std::vector<bool> seen(size_t(picture.width) * picture.height);
    std::vector<std::pair<int, int>> pending;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            if (seen[size_t(y) * picture.width + x] || !is(picture.at(x, y), colour))
                continue;
            Box box;
            pending = { { x, y } };
            seen[size_t(y) * picture.width + x] = true;
            while (!pending.empty()) {
                const auto [px, py] = pending.back();
                pending.pop_back();
                box.add(px, py);
                for (const auto& [nx, ny] : { std::pair { px + 1, py }, { px - 1, py }, { px, py + 1 }, { px, py - 1 } }) {
                    if (nx < 0 || ny < 0 || nx >= picture.width || ny >= picture.height)
                        continue;
                    const size_t index = size_t(ny) * picture.width + nx;
                    if (!seen[index] && is(picture.at(nx, ny), colour)) {
                        seen[index] = true;
                        pending.push_back({ nx, ny });
                    }
                }
            }
            areas.push_back(box);
        }
    return areas;
}

// The bounds of the pixels that differ between two pictures, below a row (the
// top bar's clock and the desktop's notifications above it may change meanwhile).
Box changedBetween(const MutterRemote::Picture& before, const MutterRemote::Picture& after, int below)
{
    Box changed;
    for (int y = below; y < after.height; ++y)
        for (int x = 0; x < after.width; ++x)
            if (std::memcmp(before.at(x, y), after.at(x, y), 3) != 0)
                changed.add(x, y);
    return changed;
}

}

// The built app as a GNOME user runs it on Wayland, seen on the compositor's
// own picture of the monitor and clicked through its remote desktop.
class WaylandPopups : public ::testing::Test {
protected:
    QTemporaryDir home;
    QProcess app;
    MutterRemote screen;
    std::optional<QDBusConnection> bus;
    std::optional<bool> overviewWas;

    // The shell starts in its overview, where windows are shown scaled down:
    // it is left while the test runs, as a user leaves it.
    void showOverview(bool shown)
    {
        QDBusInterface shell(QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
                             QStringLiteral("org.gnome.Shell"), *bus);
        if (!overviewWas)
            overviewWas = shell.property("OverviewActive").toBool();
        shell.setProperty("OverviewActive", shown);
    }

    void SetUp() override
    {
        ASSERT_TRUE(WaylandTestSession::enter());
        ASSERT_TRUE(home.isValid());
        bus = QDBusConnection::connectToBus(qEnvironmentVariable("ORVANE_TEST_WAYLAND_BUS"), QStringLiteral("popups-test"));
        ASSERT_TRUE(bus->isConnected());
        showOverview(false);
        ASSERT_TRUE(screen.start());
        QProcessEnvironment env = builtAppEnvironment(QDir(home.path()));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(QStringLiteral(ORVANE_APP_PATH), {});
        ASSERT_TRUE(app.waitForStarted(10000));
    }

    void TearDown() override
    {
        endBuiltApp(app);
        if (overviewWas)
            showOverview(*overviewWas);
        QDBusConnection::disconnectFromBus(QStringLiteral("popups-test"));
    }
};

TEST_F(WaylandPopups, TheSourceListOpensRightBelowItsBoxAndClosesOnAChoice)
{
    // The window's theme follows the desktop's: whichever of the two its cards show.
    QXThemeMode theme = QXThemeMode::light;
    const auto window = steadyPicture(screen, [&](const MutterRemote::Picture& picture) {
        for (const QXThemeMode mode : { QXThemeMode::light, QXThemeMode::dark }) {
            const QColor card = VKStyle::gray(VKGray::cardFill, mode);
            long count = 0;
            for (size_t i = 0; i < picture.pixels.size(); i += 4)
                count += is(picture.pixels.data() + i, card);
            if (count > 50'000) {
                theme = mode;
                return true;
            }
        }
        return false;
    });
    ASSERT_TRUE(window) << "the app's window never showed";

    // The Source box is the topmost of the wide boxes filled with the control grey.
    std::optional<Box> source;
    for (const Box& area : areasOf(*window, VKStyle::gray(VKGray::controlFill, theme)))
        if (area.height() >= 24 && area.height() <= 32 && area.width() >= 150 && (!source || area.top < source->top))
            source = area;
    ASSERT_TRUE(source) << "no Source box";

    screen.click((source->left + source->right) / 2, (source->top + source->bottom) / 2);
    Box list;
    const auto opened = steadyPicture(
        screen,
        [&](const MutterRemote::Picture& picture) {
            list = changedBetween(*window, picture, source->bottom + 1);
            return list.width() > 100 && list.height() > 60;
        },
        window->generation);
    ASSERT_TRUE(opened) << "no list opened";
    // The box's fill lies inside its one-pixel outline; the list starts at the
    // outline's left edge, right below it, at least 220 pixels wide.
    EXPECT_NEAR(list.left, source->left - 1, 2) << "list " << list << ", box " << *source;
    EXPECT_NEAR(list.top, source->bottom + 2, 2) << "list " << list << ", box " << *source;
    EXPECT_NEAR(list.width(), std::max(220, source->width() + 2), 2) << "list " << list << ", box " << *source;

    // Its rows take clicks: choosing the first one closes it.
    screen.click((list.left + list.right) / 2, list.top + 4 + 30 + 15);
    const auto closed = steadyPicture(
        screen, [&](const MutterRemote::Picture& picture) { return changedBetween(*window, picture, source->bottom + 1).width() <= 0; },
        opened->generation);
    EXPECT_TRUE(closed) << "the list stayed";
}

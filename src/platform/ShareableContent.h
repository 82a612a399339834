#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <vector>

// What the screen can show right now: displays, windows and the applications
// owning them. Sizes and positions are in points (one point is one pixel on X11).
struct ContentRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const ContentRect&) const = default;
};

struct ShareableApplication {
    pid_t processID = 0;
    QString applicationName;

    bool operator==(const ShareableApplication&) const = default;
};

struct ShareableDisplay {
    uint32_t displayID = 0;
    double width = 0;
    double height = 0;
    ContentRect frame;

    bool operator==(const ShareableDisplay&) const = default;
};

struct ShareableWindow {
    uint32_t windowID = 0;
    std::optional<QString> title;
    std::optional<ShareableApplication> owningApplication;
    // 0 for normal windows and dialogs; docks, menus, tooltips and the like sit above.
    int windowLayer = 0;
    ContentRect frame;
    bool onScreen = false;

    bool operator==(const ShareableWindow&) const = default;
};

// A screen or window that the desktop hands out through its own dialog
// (Wayland), where nothing can be listed before the user chooses there.
struct ShareableDesktopChoice {
    // 0 is the dialog itself; a choice the desktop let us keep has a number of
    // its own and starts again without the dialog.
    uint32_t choiceID = 0;
    // What a kept choice was granted as.
    bool window = false;
    int width = 0;
    int height = 0;

    bool operator==(const ShareableDesktopChoice&) const = default;
};

struct ShareableContent {
    std::vector<ShareableDisplay> displays;
    std::vector<ShareableWindow> windows;
    std::vector<ShareableApplication> applications;
    // Offered instead of displays and windows where the desktop chooses.
    std::vector<ShareableDesktopChoice> desktopChoices;
};

// What the desktop granted for one capture (the backend's own).
class ScreenCastSession;

// What a stream captures: a whole display, or one window wherever it is; or
// what the desktop is still to choose, until CaptureSystem::resolve made it one
// of those.
class ContentFilter {
public:
    enum class Kind { display,
                      window,
                      desktopChoice };

    // The display with the audio of the given applications left out.
    static ContentFilter display(const ShareableDisplay& display,
                                 std::vector<ShareableApplication> excludedApplications = {});
    static ContentFilter window(const ShareableWindow& window);
    static ContentFilter desktopChoice(const ShareableDesktopChoice& choice);
    // What the desktop granted: a display or a window of the given size.
    static ContentFilter granted(std::shared_ptr<ScreenCastSession> session, bool window, int width, int height);

    Kind kind() const { return m_kind; }
    const std::optional<ShareableDisplay>& capturedDisplay() const { return m_display; }
    const std::optional<ShareableWindow>& capturedWindow() const { return m_window; }
    const std::vector<ShareableApplication>& excludedApplications() const { return m_excluded; }
    const std::optional<ShareableDesktopChoice>& capturedDesktopChoice() const { return m_desktopChoice; }
    // Null unless granted by the desktop.
    const std::shared_ptr<ScreenCastSession>& grantedSession() const { return m_session; }

    // The captured area in points, at its place on the screen; a desktop's
    // choice has none until it is granted.
    ContentRect contentRect() const;
    double pointPixelScale() const { return 1.0; }

private:
    Kind m_kind = Kind::display;
    std::optional<ShareableDisplay> m_display;
    std::optional<ShareableWindow> m_window;
    std::vector<ShareableApplication> m_excluded;
    std::optional<ShareableDesktopChoice> m_desktopChoice;
    std::shared_ptr<ScreenCastSession> m_session;
};

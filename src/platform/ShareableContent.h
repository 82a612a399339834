#pragma once

#include <QString>

#include <cstdint>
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

struct ShareableContent {
    std::vector<ShareableDisplay> displays;
    std::vector<ShareableWindow> windows;
    std::vector<ShareableApplication> applications;
};

// What a stream captures: a whole display, or one window wherever it is.
class ContentFilter {
public:
    enum class Kind { display,
                      window };

    // The display with the audio of the given applications left out.
    static ContentFilter display(const ShareableDisplay& display,
                                 std::vector<ShareableApplication> excludedApplications = {});
    static ContentFilter window(const ShareableWindow& window);

    Kind kind() const { return m_kind; }
    const std::optional<ShareableDisplay>& capturedDisplay() const { return m_display; }
    const std::optional<ShareableWindow>& capturedWindow() const { return m_window; }
    const std::vector<ShareableApplication>& excludedApplications() const { return m_excluded; }

    // The captured area in points, at its place on the screen.
    ContentRect contentRect() const;
    double pointPixelScale() const { return 1.0; }

private:
    Kind m_kind = Kind::display;
    std::optional<ShareableDisplay> m_display;
    std::optional<ShareableWindow> m_window;
    std::vector<ShareableApplication> m_excluded;
};

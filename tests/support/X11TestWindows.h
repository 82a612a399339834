#pragma once

#include <xcb/xcb.h>

#include <QString>

#include <cstdint>
#include <optional>
#include <sys/types.h>
#include <vector>

// A small X client for tests: opens titled top-level windows filled with one
// colour, with the properties a window manager's clients carry.
class X11TestWindows {
public:
    struct Options {
        QString title;
        QString applicationClass = QStringLiteral("OrvaneTestApp");
        std::optional<pid_t> pid = std::nullopt;
        uint32_t rgb = 0xff0000;
        int x = 100;
        int y = 100;
        int width = 320;
        int height = 240;
        // An _NET_WM_WINDOW_TYPE_ suffix such as "DOCK"; none for a normal window.
        std::optional<QString> windowType = std::nullopt;
        bool legacyTitleOnly = false;
        bool mapped = true;
    };

    X11TestWindows();
    ~X11TestWindows();

    X11TestWindows(const X11TestWindows&) = delete;
    X11TestWindows& operator=(const X11TestWindows&) = delete;

    // Returns once the server shows the window.
    xcb_window_t open(const Options& options);
    void close(xcb_window_t window);
    // Asks any client's window to close, as a window manager's close button does.
    void askToClose(xcb_window_t window);
    void fill(xcb_window_t window, uint32_t rgb);
    // Moves the pointer to a place on the screen.
    void movePointer(int x, int y);

private:
    xcb_atom_t atom(const char* name);
    void sync();

    xcb_connection_t* m_connection = nullptr;
    xcb_screen_t* m_screen = nullptr;
    std::vector<xcb_window_t> m_windows;
};

// A small window that changes a given number of times a second (--rate N) or
// at each key pressed in it (--keys), and draws the number of its latest
// change (PictureNumber), so that a recording tells which change its last
// picture shows. Each change is printed as "change NUMBER SECONDS" (the wall
// clock, CLOCK_REALTIME) once the X server has drawn it. Runs until it is
// ended by a signal.
#include "PictureNumber.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

namespace {


double wallSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

}

int main(int argc, char** argv)
{
    int rate = 0;
    bool keys = false;
    int x = 0, y = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rate") == 0 && i + 1 < argc)
            rate = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--keys") == 0)
            keys = true;
        else if (std::strcmp(argv[i], "--at") == 0 && i + 2 < argc) {
            x = std::atoi(argv[++i]);
            y = std::atoi(argv[++i]);
        }
    }
    if ((rate <= 0 || rate > 120) == !keys) {
        std::fprintf(stderr, "usage: orvane-changing-window (--rate 1..120 | --keys) [--at X Y]\n");
        return 2;
    }
    PictureNumber::endOnSignals();

    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t windowValues[] = { screen->black_pixel, XCB_EVENT_MASK_KEY_PRESS };
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, int16_t(x), int16_t(y),
                      uint16_t(PictureNumber::bits * PictureNumber::square), uint16_t(2 * PictureNumber::square), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, windowValues);
    const char title[] = "changing";
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof title - 1, title);
    xcb_map_window(connection, window);
    const uint32_t black = 0x000000, white = 0xffffff;
    const xcb_gcontext_t zero = xcb_generate_id(connection), one = xcb_generate_id(connection);
    xcb_create_gc(connection, zero, window, XCB_GC_FOREGROUND, &black);
    xcb_create_gc(connection, one, window, XCB_GC_FOREGROUND, &white);
    xcb_flush(connection);
    std::printf("window %u\n", window);
    std::fflush(stdout);

    long changes = 0;
    const auto change = [&] {
        ++changes;
        PictureNumber::draw(connection, window, zero, one, changes);
        // Logged once the server has drawn it.
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        std::printf("change %ld %.3f\n", changes, wallSeconds());
        std::fflush(stdout);
    };
    if (keys) {
        while (!PictureNumber::ended) {
            xcb_generic_event_t* event = xcb_poll_for_event(connection);
            if (!event) {
                if (xcb_connection_has_error(connection))
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            if ((event->response_type & 0x7f) == XCB_KEY_PRESS)
                change();
            std::free(event);
        }
    } else {
        const auto interval = std::chrono::microseconds(1'000'000 / rate);
        auto next = std::chrono::steady_clock::now();
        while (!PictureNumber::ended) {
            change();
            next += interval;
            std::this_thread::sleep_until(next);
        }
    }
    xcb_disconnect(connection);
    return 0;
}

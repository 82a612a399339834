// A full-screen picture that moves 60 times a second, drawn by the X server
// itself (filled rectangles), so that the drawing costs this process next to
// nothing. Runs until it is ended by a signal, then prints how many pictures
// it drew and over how many seconds.
#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

volatile std::sig_atomic_t ended = 0;

void endOnSignal(int)
{
    ended = 1;
}

constexpr int cell = 40;
constexpr int colourCount = 6;
constexpr uint32_t colours[colourCount] = { 0xe04030, 0x30a050, 0x2060e0, 0xf0c020, 0x9030c0, 0x20c0c0 };

}

int main()
{
    std::signal(SIGTERM, endOnSignal);
    std::signal(SIGINT, endOnSignal);

    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const int width = screen->width_in_pixels;
    const int height = screen->height_in_pixels;

    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t windowValues[] = { screen->black_pixel, 1 };
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, uint16_t(width), uint16_t(height),
                      0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, windowValues);
    xcb_map_window(connection, window);

    std::vector<xcb_gcontext_t> pens;
    for (uint32_t colour : colours) {
        const xcb_gcontext_t pen = xcb_generate_id(connection);
        xcb_create_gc(connection, pen, window, XCB_GC_FOREGROUND, &colour);
        pens.push_back(pen);
    }
    std::vector<std::vector<xcb_rectangle_t>> cells(colourCount);

    using Clock = std::chrono::steady_clock;
    const auto interval = std::chrono::microseconds(1'000'000 / 60);
    const auto begin = Clock::now();
    auto next = begin;
    long pictures = 0;
    while (!ended) {
        // A checkerboard of colours that shifts by one cell every picture, and
        // slides by a few pixels, so every part of the screen changes.
        for (auto& list : cells)
            list.clear();
        const int shift = int(pictures % cell);
        for (int y = -cell; y < height; y += cell)
            for (int x = -cell; x < width; x += cell) {
                const int colour = int(((x + y) / cell + pictures) % colourCount + colourCount) % colourCount;
                cells[size_t(colour)].push_back(
                    { int16_t(x + shift), int16_t(y + shift / 2), uint16_t(cell), uint16_t(cell) });
            }
        for (int c = 0; c < colourCount; ++c)
            xcb_poly_fill_rectangle(connection, window, pens[size_t(c)], uint32_t(cells[size_t(c)].size()),
                                    cells[size_t(c)].data());
        // Wait until the server has drawn it, so that pictures never pile up.
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        ++pictures;
        next += interval;
        std::this_thread::sleep_until(next);
        if (Clock::now() > next + interval)
            next = Clock::now();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    std::printf("pattern_pictures=%ld pattern_seconds=%.2f pattern_fps=%.1f\n", pictures, seconds, pictures / seconds);
    xcb_disconnect(connection);
    return 0;
}

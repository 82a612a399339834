// A full-screen picture drawn by the X server itself (filled rectangles, core
// font text), so that the drawing costs this process next to nothing. By
// default it moves 60 times a second all over the screen; with --still it is a
// still desktop where only a clock (once a second) and a terminal scrolling a
// line of text 20 times a second, both in a corner, change. Runs until it is
// ended by a signal, then prints how many pictures it drew and over how many
// seconds.
#include "PictureNumber.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

namespace {

constexpr int cell = 40;
constexpr int colourCount = 6;
constexpr uint32_t colours[colourCount] = { 0xe04030, 0x30a050, 0x2060e0, 0xf0c020, 0x9030c0, 0x20c0c0 };

using Clock = std::chrono::steady_clock;

xcb_gcontext_t makePen(xcb_connection_t* connection, xcb_window_t window, uint32_t foreground, uint32_t background,
                       xcb_font_t font)
{
    const xcb_gcontext_t pen = xcb_generate_id(connection);
    const uint32_t values[] = { foreground, background, font };
    xcb_create_gc(connection, pen, window, XCB_GC_FOREGROUND | XCB_GC_BACKGROUND | XCB_GC_FONT, values);
    return pen;
}

void text(xcb_connection_t* connection, xcb_window_t window, xcb_gcontext_t pen, int x, int y, const char* line)
{
    xcb_image_text_8(connection, uint8_t(std::min<size_t>(std::strlen(line), 255)), window, pen, int16_t(x),
                     int16_t(y), line);
}

// A desktop of a few flat panels that never change, a clock at the top right
// and an 80 x 24 terminal at the bottom right that scrolls up a line of a
// build log 20 times a second.
long drawStill(xcb_connection_t* connection, xcb_window_t window, int width, int height)
{
    const xcb_font_t font = xcb_generate_id(connection);
    xcb_open_font(connection, font, uint16_t(std::strlen("fixed")), "fixed");
    const xcb_gcontext_t desk = makePen(connection, window, 0x305070, 0, font);
    const xcb_gcontext_t panel = makePen(connection, window, 0xd8d8d0, 0, font);
    const xcb_gcontext_t terminalText = makePen(connection, window, 0xe0e0e0, 0x101010, font);
    const xcb_gcontext_t terminalBack = makePen(connection, window, 0x101010, 0, font);
    const xcb_gcontext_t clockText = makePen(connection, window, 0x000000, 0xd8d8d0, font);
    const xcb_rectangle_t whole { 0, 0, uint16_t(width), uint16_t(height) };
    xcb_poly_fill_rectangle(connection, window, desk, 1, &whole);
    const xcb_rectangle_t panels[] = { { 0, 0, uint16_t(width), 28 },
                                       { 80, 120, uint16_t(width / 2), uint16_t(height / 2) } };
    xcb_poly_fill_rectangle(connection, window, panel, 2, panels);

    constexpr int columns = 80, rows = 24, cellWidth = 6, cellHeight = 13;
    const int termWidth = columns * cellWidth, termHeight = rows * cellHeight;
    const int termX = width - termWidth - 20, termY = height - termHeight - 20;
    const xcb_rectangle_t terminal { int16_t(termX), int16_t(termY), uint16_t(termWidth), uint16_t(termHeight) };
    xcb_poly_fill_rectangle(connection, window, terminalBack, 1, &terminal);

    const auto interval = std::chrono::milliseconds(50);
    auto next = Clock::now();
    long lines = 0;
    std::time_t shown = 0;
    while (!PictureNumber::ended) {
        const std::time_t now = std::time(nullptr);
        if (now != shown) {
            shown = now;
            char clock[32];
            std::strftime(clock, sizeof clock, " %H:%M:%S ", std::gmtime(&now));
            text(connection, window, clockText, width - 120, 19, clock);
        }
        xcb_copy_area(connection, window, window, terminalText, int16_t(termX), int16_t(termY + cellHeight),
                      int16_t(termX), int16_t(termY), uint16_t(termWidth), uint16_t(termHeight - cellHeight));
        const xcb_rectangle_t last { int16_t(termX), int16_t(termY + termHeight - cellHeight), uint16_t(termWidth),
                                     uint16_t(cellHeight) };
        xcb_poly_fill_rectangle(connection, window, terminalBack, 1, &last);
        char line[96];
        std::snprintf(line, sizeof line, "[%ld/1000] Building CXX object src/engine/part%ld.cpp.o", lines % 1000,
                      lines * 7919 % 100000);
        text(connection, window, terminalText, termX + 2, termY + termHeight - 3, line);
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        ++lines;
        next += interval;
        std::this_thread::sleep_until(next);
        if (Clock::now() > next + interval)
            next = Clock::now();
    }
    return lines;
}

}

int main(int argc, char** argv)
{
    const bool still = argc > 1 && std::strcmp(argv[1], "--still") == 0;
    PictureNumber::endOnSignals();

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

    if (still) {
        const auto begin = Clock::now();
        const long lines = drawStill(connection, window, width, height);
        const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        std::printf("pattern_lines=%ld pattern_seconds=%.2f pattern_fps=%.1f\n", lines, seconds, lines / seconds);
        xcb_disconnect(connection);
        return 0;
    }

    std::vector<xcb_gcontext_t> pens;
    for (uint32_t colour : colours) {
        const xcb_gcontext_t pen = xcb_generate_id(connection);
        xcb_create_gc(connection, pen, window, XCB_GC_FOREGROUND, &colour);
        pens.push_back(pen);
    }
    std::vector<std::vector<xcb_rectangle_t>> cells(colourCount);
    const uint32_t black = 0x000000, white = 0xffffff;
    const xcb_gcontext_t zero = xcb_generate_id(connection), one = xcb_generate_id(connection);
    xcb_create_gc(connection, zero, window, XCB_GC_FOREGROUND, &black);
    xcb_create_gc(connection, one, window, XCB_GC_FOREGROUND, &white);

    const auto interval = std::chrono::microseconds(1'000'000 / 60);
    const auto begin = Clock::now();
    auto next = begin;
    long pictures = 0;
    while (!PictureNumber::ended) {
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
        // The picture's number, so that a recording tells which pictures it
        // holds (bench/compare-screen-recording.sh counts them).
        PictureNumber::draw(connection, window, zero, one, pictures);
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

#pragma once

// What the bench's X pictures share: they run until a signal ends them, and
// draw a number as 16 black and white squares of 24 pixels along the top
// left of their window, lowest bit first, which the scripts read back out of
// the movies that recorded them.
#include <xcb/xcb.h>

#include <csignal>
#include <cstdint>

namespace PictureNumber {

constexpr int bits = 16;
constexpr int square = 24;

inline volatile std::sig_atomic_t ended = 0;

inline void endOnSignals()
{
    const auto end = [](int) { ended = 1; };
    std::signal(SIGTERM, end);
    std::signal(SIGINT, end);
}

inline void draw(xcb_connection_t* connection, xcb_drawable_t window, xcb_gcontext_t zero, xcb_gcontext_t one,
                 long number)
{
    for (int bit = 0; bit < bits; ++bit) {
        const xcb_rectangle_t place { int16_t(bit * square), 0, uint16_t(square), uint16_t(square) };
        xcb_poly_fill_rectangle(connection, window, (number >> bit) & 1 ? one : zero, 1, &place);
    }
}

}

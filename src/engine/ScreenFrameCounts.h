#pragma once

#include "platform/CaptureStream.h"
#include "platform/MovieWriter.h"

#include <cstdint>

// What became of the screen's frames in one recording, from the capture to the
// encoder, as the stop found them.
struct ScreenFrameCounts {
    // Pictures the capture converted and handed on.
    int64_t converted = 0;
    // Changed pictures the capture left out: every buffer was still held.
    int64_t skippedForNoBuffer = 0;
    // Frames the writer took and refused.
    int64_t appended = 0;
    int64_t refused = 0;
    int64_t encoded = 0;
    // The writer's queue at its fullest.
    int64_t mostQueued = 0;

    static ScreenFrameCounts of(const ScreenCaptureCounts& capture, const MovieWriter& writer);

    // Changed pictures the capture saw.
    int64_t captured() const { return converted + skippedForNoBuffer; }
    // Of those, the ones missing from the movie because the encoder fell behind.
    int64_t leftOut() const { return skippedForNoBuffer + refused; }
    // More than 1 % left out: the recording's warning says so. A frame now and
    // then is a stall the user would not see; one in a hundred is visible.
    bool tooManyLeftOut() const { return leftOut() * 100 > captured(); }

    bool operator==(const ScreenFrameCounts&) const = default;
};

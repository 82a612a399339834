/*
 * Checks clippedCrop on a 320 by 180 picture, and then that PipeWireFrame::shownArea gives the
 * crop if there is one and the whole picture if not.
 */
#include "platform/pipewire/PipeWireScreenStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

// A crop comes from another process: whatever its origin and size, the part
// shown is the crop clipped to the picture, and a frame shows all of its
// picture without one.
TEST(PipeWireCrop, IsClippedToThePictureWhateverItsOriginAndSize)
{
    // Sums are done in 64 bits, as these limits would overflow 32: the row "from far left" has a
    // width of 2147483658 and ends at column 10.
    constexpr int64_t huge = std::numeric_limits<uint32_t>::max();
    constexpr int64_t farLeft = std::numeric_limits<int32_t>::min();
    // Edges are clipped, not moved. From x 300 a width of 100 would end at 400, is cut at 320 and
    // leaves 20; from -10 a width of 50 ends at 40, so 40 columns remain. Where nothing remains,
    // the result is nullopt and not an empty rectangle.
    const struct {
        const char* what;
        int64_t x, y, width, height;
        std::optional<PipeWireRect> shown;
    } cases[] = {
        { "inside", 40, 20, 200, 100, PipeWireRect { 40, 20, 200, 100 } },
        { "the whole picture", 0, 0, 320, 180, PipeWireRect { 0, 0, 320, 180 } },
        { "past the right and bottom", 300, 170, 100, 100, PipeWireRect { 300, 170, 20, 10 } },
        { "before the left and top", -10, -5, 50, 30, PipeWireRect { 0, 0, 40, 25 } },
        { "larger than the picture on every side", -1, -1, 1000, 1000, PipeWireRect { 0, 0, 320, 180 } },
        { "the largest size a buffer can give", 0, 0, huge, huge, PipeWireRect { 0, 0, 320, 180 } },
        { "from far left into the picture", farLeft, 0, -farLeft + 10, 10, PipeWireRect { 0, 0, 10, 10 } },
        { "right of the picture", 320, 0, 50, 50, std::nullopt },
        { "below the picture", 0, 200, 50, 50, std::nullopt },
        { "ending before the picture", -60, 0, 50, 50, std::nullopt },
        { "no width", 10, 10, 0, 50, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(clippedCrop(c.x, c.y, c.width, c.height, 320, 180), c.shown) << c.what;

    PipeWireFrame frame;
    frame.width = 320;
    frame.height = 180;
    EXPECT_EQ(frame.shownArea(), (PipeWireRect { 0, 0, 320, 180 }));
    frame.crop = PipeWireRect { 300, 170, 20, 10 };
    EXPECT_EQ(frame.shownArea(), (PipeWireRect { 300, 170, 20, 10 }));
}

#include "engine/SourceFIFO.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

// Writes count frames whose left value is base + i and right value its negative.
void writeRamp(SourceFIFO& fifo, int64_t count, int64_t at, float base)
{
    std::vector<float> left(static_cast<size_t>(count));
    std::iota(left.begin(), left.end(), base);
    std::vector<float> right(left);
    for (auto& v : right)
        v = -v;
    fifo.write(left.data(), right.data(), count, at);
}

float leftAt(const SourceFIFO& fifo, int64_t position)
{
    float l = -1, r = -1;
    fifo.read(&l, &r, 1, position);
    EXPECT_EQ(r, -l) << position;
    return l;
}

}

TEST(SourceFIFO, PositionJumpsAtTheirBoundaries)
{
    struct Case {
        int64_t jump;
        int64_t writePos;
        int64_t validStart;
        int64_t newFirstAt; // where the new frames landed
        int64_t silentFrom, silentTo; // a stretch that reads as silence
    };
    // 1,000 frames are held at 0; then 100 frames (values 5000...) arrive at 1000 + jump.
    const Case cases[] = {
        { 960, 1100, 0, 1000, 1100, 1100 },
        { -960, 1100, 0, 1000, 1100, 1100 },
        { 961, 2061, 0, 1961, 1000, 1961 },
        { -961, 139, 0, 39, 139, 1000 },
        { 131'071, 132'171, 1099, 132'071, 1000, 132'071 },
        { 131'072, 132'172, 132'072, 132'072, 0, 132'072 },
    };
    for (const auto& c : cases) {
        SourceFIFO fifo;
        writeRamp(fifo, 1000, 0, 1);
        writeRamp(fifo, 100, 1000 + c.jump, 5000);
        EXPECT_EQ(fifo.writePos(), c.writePos) << c.jump;
        EXPECT_EQ(fifo.validStart(), c.validStart) << c.jump;
        EXPECT_EQ(leftAt(fifo, c.newFirstAt), 5000) << c.jump;
        EXPECT_EQ(leftAt(fifo, c.newFirstAt + 99), 5099) << c.jump;
        for (int64_t p = c.silentFrom; p < c.silentTo; p += 97)
            ASSERT_EQ(leftAt(fifo, p), 0) << c.jump << " at " << p;
        // Old frames before the new ones stay held unless the ring lost them.
        if (c.validStart == 0) {
            EXPECT_EQ(leftAt(fifo, 10), 11) << c.jump;
        }
        EXPECT_EQ(leftAt(fifo, c.writePos), 0) << c.jump;
        EXPECT_EQ(leftAt(fifo, c.validStart - 1), 0) << c.jump;
    }
}

TEST(SourceFIFO, ReadsSilenceOutsideWhatItHolds)
{
    SourceFIFO fifo;
    std::vector<float> l(8, 7), r(8, 7);
    fifo.read(l.data(), r.data(), 8, 0);
    EXPECT_EQ(l, std::vector<float>(8, 0));
    // Negative positions index the ring like any other.
    writeRamp(fifo, 4, -2, 1);
    fifo.read(l.data(), r.data(), 8, -4);
    EXPECT_EQ(l, (std::vector<float> { 0, 0, 1, 2, 3, 4, 0, 0 }));
    // A write longer than the ring keeps only its last ring's worth.
    SourceFIFO full;
    writeRamp(full, SourceFIFO::capacity + 10, 0, 1);
    EXPECT_EQ(full.validStart(), 10);
    EXPECT_EQ(leftAt(full, 9), 0);
    EXPECT_EQ(leftAt(full, 10), 11);
    EXPECT_EQ(leftAt(full, SourceFIFO::capacity + 9), SourceFIFO::capacity + 10);
}

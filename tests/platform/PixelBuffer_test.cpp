/*
 * Pins down how pixel buffers are laid out in memory: the numeric format codes, the plane sizes
 * and row lengths create() picks, and the requests it answers with a null result. Odd sizes are
 * used because that is where halved chroma dimensions have to round up.
 */
#include "platform/PixelBuffer.h"

#include <gtest/gtest.h>

TEST(PixelBuffer, FormatCodesAreTheFourCharacterNumbers)
{
    EXPECT_EQ(PixelFormat::nv12VideoRange, 875704438u);
    EXPECT_EQ(PixelFormat::nv12FullRange, 875704422u);
    EXPECT_EQ(PixelFormat::bgra, 1111970369u);
    EXPECT_EQ(PixelFormat::i420VideoRange, 2033463856u);
}

TEST(PixelBuffer, StandardLayoutsCoverOddSizesAndKeepPlanesApart)
{
    auto nv12 = PixelBuffer::create(PixelFormat::nv12VideoRange, 5, 3);
    ASSERT_TRUE(nv12);
    ASSERT_EQ(nv12->planeCount(), 2);
    EXPECT_TRUE(nv12->isPlanar());
    EXPECT_EQ(nv12->planeWidth(0), 5);
    EXPECT_EQ(nv12->planeHeight(0), 3);
    // Chroma is halved both ways and rounded up: 5 becomes 3 and 3 becomes 2. The two chroma
    // values are interleaved, so a row of 3 samples takes 6 bytes.
    EXPECT_EQ(nv12->planeWidth(1), 3);
    EXPECT_EQ(nv12->planeHeight(1), 2);
    EXPECT_EQ(nv12->bytesPerRow(1), 6);
    EXPECT_EQ(nv12->chroma(), nv12->planeData(1));
    // The chroma plane starts after the whole luma plane.
    EXPECT_GE(nv12->planeData(1), nv12->planeData(0) + nv12->planeSize(0));

    auto i420 = PixelBuffer::create(PixelFormat::i420VideoRange, 5, 3);
    ASSERT_TRUE(i420);
    ASSERT_EQ(i420->planeCount(), 3);
    for (int plane = 1; plane <= 2; ++plane) {
        EXPECT_EQ(i420->planeWidth(plane), 3);
        EXPECT_EQ(i420->planeHeight(plane), 2);
        // Each chroma value has its own plane here, so 3 samples take 3 bytes.
        EXPECT_EQ(i420->bytesPerRow(plane), 3);
        EXPECT_GE(i420->planeData(plane), i420->planeData(plane - 1) + i420->planeSize(plane - 1));
    }

    auto bgra = PixelBuffer::create(PixelFormat::bgra, 7, 2);
    ASSERT_TRUE(bgra);
    EXPECT_EQ(bgra->planeCount(), 1);
    EXPECT_FALSE(bgra->isPlanar());
    // 7 pixels of 4 bytes, with no padding at the end of the row.
    EXPECT_EQ(bgra->bytesPerRow(0), 28);
}

TEST(PixelBuffer, UnknownFormatsAndEmptySizesAreNotCreated)
{
    EXPECT_FALSE(PixelBuffer::create(PixelFormat::fourCC('2', 'v', 'u', 'y'), 4, 4));
    EXPECT_FALSE(PixelBuffer::create(PixelFormat::bgra, 0, 4));
    // Any format can still be laid out by hand.
    PixelBuffer uyvy(PixelFormat::fourCC('2', 'v', 'u', 'y'), 4, 2, { { 4, 2, 8 } });
    // The first character is the highest byte: 50 * 16777216 + 118 * 65536 + 117 * 256 + 121.
    EXPECT_EQ(uyvy.format(), 846624121u);
    // Two rows of 8 bytes; the last byte, index 15, reads as zero before anything is written.
    EXPECT_EQ(uyvy.planeSize(0), 16u);
    EXPECT_EQ(uyvy.planeData(0)[15], 0);
}

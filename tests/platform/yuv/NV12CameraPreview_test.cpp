/*
 * Presents single-colour NV12 frames and checks that each one raises a signal and replaces the
 * image handed out, and that limited-range BT.709 values become the expected RGB.
 */
#include "platform/yuv/NV12CameraPreview.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstring>

namespace {

PixelBufferPtr solidFrame(int width, int height, uint8_t luma, uint8_t cb, uint8_t cr)
{
    auto frame = std::make_shared<PixelBuffer>(width, height);
    std::memset(frame->luma(), luma, frame->planeSize(0));
    // Cb and Cr alternate in the second plane, so each step of two bytes fills one chroma sample.
    for (size_t i = 0; i < frame->planeSize(1); i += 2) {
        frame->chroma()[i] = cb;
        frame->chroma()[i + 1] = cr;
    }
    return frame;
}

}

TEST(NV12CameraPreview, ShowsTheNewestFrameInBT709Colours)
{
    NV12CameraPreview preview;
    QSignalSpy arrived(&preview, &CameraPreview::frameArrived);
    EXPECT_TRUE(preview.latestFrame().isNull());

    preview.present(solidFrame(4, 2, 16, 128, 128));
    preview.present(solidFrame(4, 2, 235, 128, 128));
    EXPECT_EQ(arrived.count(), 2);
    QImage image = preview.latestFrame();
    ASSERT_EQ(image.size(), QSize(4, 2));
    // Luma 235 with neutral chroma is limited-range white; the first frame, with luma 16, would
    // read as black here.
    EXPECT_EQ(qRed(image.pixel(3, 1)), 255);
    EXPECT_EQ(qGreen(image.pixel(3, 1)), 255);

    // Pure BT.709 red: Y 63, Cb 102, Cr 240.
    preview.present(solidFrame(4, 2, 63, 102, 240));
    image = preview.latestFrame();
    EXPECT_GT(qRed(image.pixel(0, 0)), 240);
    EXPECT_LT(qGreen(image.pixel(0, 0)), 16);
    EXPECT_LT(qBlue(image.pixel(0, 0)), 16);
}

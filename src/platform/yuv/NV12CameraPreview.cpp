/*
 * Keeps the newest camera frame and turns it into an image on demand. present() replaces the frame
 * and marks it unconverted, and latestFrame() converts it at most once, so frames nobody asks for
 * cost no conversion. Both work on the one guarded state.
 */
#include "platform/yuv/NV12CameraPreview.h"

#include <libyuv.h>

void NV12CameraPreview::present(PixelBufferPtr frame)
{
    {
        const auto latest = m_latest.lock();
        latest->frame = std::move(frame);
        latest->converted = false;
    }
    // Emitted after the inner scope has released the guard, so a directly connected slot can call
    // latestFrame() at once.
    emit frameArrived();
}

QImage NV12CameraPreview::latestFrame()
{
    const auto latest = m_latest.lock();
    const PixelBufferPtr& frame = latest->frame;
    // Before the first frame the image is null; after a null frame the previous image is returned
    // again.
    if (!latest->converted && frame) {
        QImage image(frame->width(), frame->height(), QImage::Format_RGB32);
        // libyuv's ARGB is B, G, R, A in memory, which is QImage's 32-bit layout on little-endian.
        libyuv::NV12ToARGBMatrix(frame->luma(), frame->lumaStride(), frame->chroma(), frame->chromaStride(),
                                 image.bits(), static_cast<int>(image.bytesPerLine()), &libyuv::kYuvH709Constants,
                                 frame->width(), frame->height());
        latest->image = std::move(image);
        latest->converted = true;
    }
    return latest->image;
}

#include "platform/yuv/NV12CameraPreview.h"

#include <libyuv.h>

void NV12CameraPreview::present(PixelBufferPtr frame)
{
    {
        std::lock_guard lock(m_frameMutex);
        m_frame = std::move(frame);
        m_converted = false;
    }
    emit frameArrived();
}

QImage NV12CameraPreview::latestFrame()
{
    std::lock_guard lock(m_frameMutex);
    if (!m_converted && m_frame) {
        QImage image(m_frame->width(), m_frame->height(), QImage::Format_RGB32);
        // libyuv's ARGB is B, G, R, A in memory, which is QImage's 32-bit layout on little-endian.
        libyuv::NV12ToARGBMatrix(m_frame->luma(), m_frame->lumaStride(), m_frame->chroma(), m_frame->chromaStride(),
                                 image.bits(), static_cast<int>(image.bytesPerLine()), &libyuv::kYuvH709Constants,
                                 m_frame->width(), m_frame->height());
        m_image = std::move(image);
        m_converted = true;
    }
    return m_image;
}

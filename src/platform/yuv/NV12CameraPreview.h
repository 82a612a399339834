#pragma once

#include "platform/CameraPreview.h"
#include "platform/PixelBuffer.h"

#include <QImage>

#include <mutex>

// The preview of a camera stream: keeps the newest NV12 frame and converts it to
// an image only when a viewer asks and the frame is new.
class NV12CameraPreview final : public CameraPreview {
    Q_OBJECT
public:
    using CameraPreview::CameraPreview;

    // Any thread; cheap: the frame is only kept.
    void present(PixelBufferPtr frame);
    QImage latestFrame() override;

private:
    std::mutex m_frameMutex;
    PixelBufferPtr m_frame;
    bool m_converted = true;
    QImage m_image;
};

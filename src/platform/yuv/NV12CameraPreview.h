#pragma once

#include "platform/CameraPreview.h"
#include "platform/PixelBuffer.h"
#include "platform/threading/Guarded.h"

#include <QImage>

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
    struct Latest {
        PixelBufferPtr frame;
        bool converted = true;
        QImage image;
    };
    Guarded<Latest> m_latest;
};

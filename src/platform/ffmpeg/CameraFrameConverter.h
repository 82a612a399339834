#pragma once

#include "platform/PixelBuffer.h"

#include <cstddef>
#include <cstdint>
#include <memory>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

// Turns one camera picture of the driver's format into NV12 video range: YUYV
// and NV12 directly, MJPEG through FFmpeg's decoder.
class CameraFrameConverter {
public:
    // bytesPerLine of 0 means tightly packed. Throws std::runtime_error for a
    // format it cannot convert.
    CameraFrameConverter(uint32_t pixelFormat, int width, int height, int bytesPerLine);
    ~CameraFrameConverter();

    CameraFrameConverter(const CameraFrameConverter&) = delete;
    CameraFrameConverter& operator=(const CameraFrameConverter&) = delete;

    static bool canConvert(uint32_t pixelFormat);

    // Nothing for a picture that is short or cannot be decoded.
    PixelBufferPtr convert(const uint8_t* data, size_t bytesUsed);

private:
    PixelBufferPtr convertYUYV(const uint8_t* data, size_t bytesUsed);
    PixelBufferPtr copyNV12(const uint8_t* data, size_t bytesUsed);
    PixelBufferPtr decodeJPEG(const uint8_t* data, size_t bytesUsed);

    uint32_t m_pixelFormat;
    int m_width;
    int m_height;
    int m_bytesPerLine;

    AVCodecContext* m_decoder = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_decoded = nullptr;
    SwsContext* m_scaler = nullptr;
};

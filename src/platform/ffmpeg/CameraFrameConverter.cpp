/*
 * Makes a new NV12 picture of even size from each camera buffer. The constructor fixes the format
 * and convert() picks the path by it: raw pictures are checked for length and rearranged by
 * libyuv, while JPEG ones pass through a decoder and a scaler that are kept from picture to
 * picture. Those kept objects are changed by each JPEG conversion, so calls on one converter must
 * not overlap.
 */
#include "platform/ffmpeg/CameraFrameConverter.h"

#include "platform/CameraDevices.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}
#include <libyuv.h>

#include <stdexcept>

namespace {

// NV12 needs even sizes; an odd last row or column of the camera is left out.
int evenSize(int size)
{
    // Clearing the lowest bit turns 1081 into 1080; the floor of 2 keeps a decoded picture one
    // pixel wide from becoming empty.
    return std::max(2, size & ~1);
}

}

bool CameraFrameConverter::canConvert(uint32_t pixelFormat)
{
    return pixelFormat == CameraPixelFormats::yuyv || pixelFormat == CameraPixelFormats::nv12
        || pixelFormat == CameraPixelFormats::mjpeg || pixelFormat == CameraPixelFormats::jpeg;
}

CameraFrameConverter::CameraFrameConverter(uint32_t pixelFormat, int width, int height, int bytesPerLine)
    : m_pixelFormat(pixelFormat)
    , m_width(width)
    , m_height(height)
    , m_bytesPerLine(bytesPerLine)
{
    // With sides of at least 2, evenSize() never exceeds the camera's size, so the raw paths do
    // not read past it.
    if (!canConvert(pixelFormat) || width < 2 || height < 2)
        throw std::runtime_error("unsupported camera picture format");
    // A row 1280 pixels wide takes 2560 bytes in YUYV and 1280 in NV12, whose chroma rows are as
    // long as its luma rows.
    if (m_bytesPerLine == 0)
        m_bytesPerLine = pixelFormat == CameraPixelFormats::yuyv ? width * 2 : width;
    if (pixelFormat == CameraPixelFormats::mjpeg || pixelFormat == CameraPixelFormats::jpeg) {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
        m_decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (!m_decoder || avcodec_open2(m_decoder, codec, nullptr) < 0) {
            // The destructor does not run when the constructor throws, so the context is freed
            // here.
            avcodec_free_context(&m_decoder);
            throw std::runtime_error("no MJPEG decoder");
        }
        m_packet = av_packet_alloc();
        m_decoded = av_frame_alloc();
    }
}

CameraFrameConverter::~CameraFrameConverter()
{
    // For raw formats these are all still null, which the free functions accept.
    sws_freeContext(m_scaler);
    av_frame_free(&m_decoded);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_decoder);
}

PixelBufferPtr CameraFrameConverter::convert(const uint8_t* data, size_t bytesUsed)
{
    if (m_pixelFormat == CameraPixelFormats::yuyv)
        return convertYUYV(data, bytesUsed);
    if (m_pixelFormat == CameraPixelFormats::nv12)
        return copyNV12(data, bytesUsed);
    // The constructor let through only four formats, so what is left is one of the two JPEG ones.
    return decodeJPEG(data, bytesUsed);
}

PixelBufferPtr CameraFrameConverter::convertYUYV(const uint8_t* data, size_t bytesUsed)
{
    // YUYV of 1280×720, tightly packed, needs 2560 × 720 = 1843200 bytes.
    if (bytesUsed < static_cast<size_t>(m_bytesPerLine) * static_cast<size_t>(m_height))
        return nullptr;
    auto image = std::make_shared<PixelBuffer>(evenSize(m_width), evenSize(m_height));
    libyuv::YUY2ToNV12(data, m_bytesPerLine, image->luma(), image->lumaStride(), image->chroma(), image->chromaStride(),
                       image->width(), image->height());
    return image;
}

PixelBufferPtr CameraFrameConverter::copyNV12(const uint8_t* data, size_t bytesUsed)
{
    // The chroma plane starts right after all luma rows, an odd last one included. For 1280×720
    // that is at byte 921600, and 460800 bytes of chroma must follow.
    const size_t lumaBytes = static_cast<size_t>(m_bytesPerLine) * static_cast<size_t>(m_height);
    if (bytesUsed < lumaBytes + static_cast<size_t>(m_bytesPerLine) * static_cast<size_t>(m_height / 2))
        return nullptr;
    auto image = std::make_shared<PixelBuffer>(evenSize(m_width), evenSize(m_height));
    libyuv::NV12Copy(data, m_bytesPerLine, data + lumaBytes, m_bytesPerLine, image->luma(), image->lumaStride(),
                     image->chroma(), image->chromaStride(), image->width(), image->height());
    return image;
}

PixelBufferPtr CameraFrameConverter::decodeJPEG(const uint8_t* data, size_t bytesUsed)
{
    if (bytesUsed == 0)
        return nullptr;
    // The packet only borrows the driver's buffer: the decode finishes before it is queued back.
    m_packet->data = const_cast<uint8_t*>(data);
    m_packet->size = static_cast<int>(bytesUsed);
    const int sent = avcodec_send_packet(m_decoder, m_packet);
    // The packet owns no buffer, so this only resets its fields and does not free the driver's
    // memory.
    av_packet_unref(m_packet);
    if (sent < 0 || avcodec_receive_frame(m_decoder, m_decoded) < 0)
        return nullptr;

    // The size comes from the decoded picture, not from the constructor's width and height.
    auto image = std::make_shared<PixelBuffer>(evenSize(m_decoded->width), evenSize(m_decoded->height));
    // MJPEG is full range; the frames of the recorder are video range.
    m_scaler = sws_getCachedContext(m_scaler, m_decoded->width, m_decoded->height,
                                    static_cast<AVPixelFormat>(m_decoded->format), image->width(), image->height(),
                                    AV_PIX_FMT_NV12, SWS_BILINEAR, nullptr, nullptr, nullptr);
    // The cached context is replaced when the size or format changes. On failure it is null, so
    // the next picture tries again.
    if (!m_scaler) {
        av_frame_unref(m_decoded);
        return nullptr;
    }
    const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
    // Source range 1 is full and target range 0 is video, so luma 255 becomes 235 and 0 becomes
    // 16. The matrix is the same on both sides. Set for each picture, because a replaced context
    // starts with default settings.
    sws_setColorspaceDetails(m_scaler, coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
    uint8_t* planes[] = { image->luma(), image->chroma(), nullptr, nullptr };
    const int strides[] = { image->lumaStride(), image->chromaStride(), 0, 0 };
    const int rows = sws_scale(m_scaler, m_decoded->data, m_decoded->linesize, 0, m_decoded->height, planes, strides);
    // Released before the result is checked, so both outcomes let go of the decoded picture.
    av_frame_unref(m_decoded);
    if (rows <= 0)
        return nullptr;
    return image;
}

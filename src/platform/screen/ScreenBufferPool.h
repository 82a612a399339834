#pragma once

#include "platform/PixelBuffer.h"

#include <memory>
#include <vector>

// The I420 pictures a screen capture delivers, reused once every receiver let
// go of them. It grows only while every buffer is held, up to the queue depth,
// so a recording that keeps up needs a few buffers and a stall of the encoder
// is absorbed without a new allocation for every frame.
class ScreenBufferPool {
public:
    // The size is made even, at least 2 × 2.
    ScreenBufferPool(int width, int height, int depth);

    // Null while every buffer of the depth is held.
    std::shared_ptr<PixelBuffer> take();

private:
    int m_width;
    int m_height;
    size_t m_depth;
    std::vector<std::shared_ptr<PixelBuffer>> m_buffers;
};

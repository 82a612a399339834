/*
 * Times two conversions of the same synthetic BGRx picture to I420, BT709Conversion and
 * libswscale, so that their times per picture can be compared at 1920 × 1080. Pictures owns both
 * source and destination, and everything is allocated before the timed loops, which leaves the
 * conversion alone to be measured.
 */
#include "platform/yuv/BT709Conversion.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// A screen's 32-bit BGRx picture of width × height and room for its I420.
struct Pictures {
    Pictures(int width, int height)
        : width(width)
        , height(height)
        , bgrx(size_t(width) * size_t(height) * 4)
        , i420(size_t(width) * size_t(height) * 3 / 2)
    {
        // The pattern depends only on the byte index, so both benchmarks convert identical input
        // at the same size.
        for (size_t i = 0; i < bgrx.size(); ++i)
            bgrx[i] = uint8_t((i * 2654435761u) >> 13);
    }
    // The planes lie back to back without row padding, so width and height must be even. At 1920 ×
    // 1080 plane 1 starts at byte 2,073,600 and plane 2 at 2,592,000, of 3,110,400 in all.
    uint8_t* plane(int index)
    {
        const size_t luma = size_t(width) * size_t(height);
        return i420.data() + (index == 0 ? 0 : index == 1 ? luma
                                                          : luma + luma / 4);
    }
    int width, height;
    std::vector<uint8_t> bgrx;
    std::vector<uint8_t> i420;
};

// The capture's conversion of a whole screen picture into the encoder's layout.
void ScreenToI420(benchmark::State& state)
{
    Pictures p(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        BT709Conversion::bgrxToI420(p.bgrx.data(), p.width * 4, p.width, p.height, p.plane(0), p.width, p.plane(1),
                                    p.width / 2, p.plane(2), p.width / 2);
        benchmark::DoNotOptimize(p.i420.data());
    }
}
BENCHMARK(ScreenToI420)->Args({ 1920, 1080 })->Args({ 3840, 2160 })->Unit(benchmark::kMillisecond);

// libswscale's general path for the same picture, as FFmpeg's own scale filter
// converts x11grab's frames; for comparison.
void ScreenToI420WithSwscale(benchmark::State& state)
{
    Pictures p(int(state.range(0)), int(state.range(1)));
    // Input and output sizes match, so the bicubic filter matters only for halving the chroma.
    SwsContext* scaler = sws_getContext(p.width, p.height, AV_PIX_FMT_BGR0, p.width, p.height, AV_PIX_FMT_YUV420P,
                                        SWS_BICUBIC, nullptr, nullptr, nullptr);
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    // Full-range input (1) becomes video-range output (0), with BT.709 coefficients on both sides;
    // without this call swscale would use its default matrix. Brightness 0 and 1 << 16, which is
    // 1.0 in 16.16 fixed point, leave the picture unadjusted.
    sws_setColorspaceDetails(scaler, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    const uint8_t* source[1] = { p.bgrx.data() };
    const int sourceStride[1] = { p.width * 4 };
    uint8_t* planes[3] = { p.plane(0), p.plane(1), p.plane(2) };
    const int strides[3] = { p.width, p.width / 2, p.width / 2 };
    for (auto _ : state) {
        sws_scale(scaler, source, sourceStride, 0, p.height, planes, strides);
        benchmark::DoNotOptimize(p.i420.data());
    }
    sws_freeContext(scaler);
}
BENCHMARK(ScreenToI420WithSwscale)->Args({ 1920, 1080 })->Unit(benchmark::kMillisecond);

}

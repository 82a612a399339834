#include "platform/yuv/BT709Conversion.h"

#include <cstddef>
#include <cstring>

namespace {

// Fixed point with 15 fraction bits. Kr = 0.2126, Kb = 0.0722; luma spans
// 219 steps from 16, chroma 224 steps around 128. The green terms are what
// is left, so that every grey has Cb = Cr = 128 and white has Y = 235.
constexpr int bits = 15;
constexpr double kr = 0.2126;
constexpr double kb = 0.0722;
constexpr double kg = 1 - kr - kb;
constexpr int fixed(double v)
{
    return int(v * (1 << bits) + (v < 0 ? -0.5 : 0.5));
}
constexpr int yR = fixed(kr * 219 / 255);
constexpr int yB = fixed(kb * 219 / 255);
constexpr int yG = fixed(219.0 / 255) - yR - yB;
constexpr int cbR = fixed(-kr / (2 * (1 - kb)) * 224 / 255);
constexpr int cbB = fixed(0.5 * 224 / 255);
constexpr int cbG = -cbR - cbB;
constexpr int crR = cbB;
constexpr int crB = fixed(-kb / (2 * (1 - kr)) * 224 / 255);
constexpr int crG = -crR - crB;
static_assert(yR + yG + yB == fixed(219.0 / 255) && kg > 0);

uint32_t pixelAt(const uint8_t* row, int x)
{
    uint32_t pixel;
    std::memcpy(&pixel, row + 4 * ptrdiff_t(x), sizeof pixel);
    return pixel;
}

// Two rows at a time: both rows' luma, and one row of each chroma plane from
// the sums of 2 × 2 pixels. Whole pixels are read as 32-bit words (B in the low
// byte), which the compiler turns into vector shifts and masks; built for AVX2
// as well, chosen at run time where the processor has it.
__attribute__((target_clones("avx2", "default"))) void rowPair(const uint8_t* top, const uint8_t* bottom, int width,
                                                               uint8_t* lumaTop, uint8_t* lumaBottom, uint8_t* cb,
                                                               uint8_t* cr)
{
    constexpr int lumaOffset = (16 << bits) + (1 << (bits - 1));
    const auto luma = [](uint32_t p) {
        const int b = int(p & 0xff), g = int((p >> 8) & 0xff), r = int((p >> 16) & 0xff);
        return uint8_t((yR * r + yG * g + yB * b + lumaOffset) >> bits);
    };
    for (int x = 0; x < width; ++x) {
        lumaTop[x] = luma(pixelAt(top, x));
        lumaBottom[x] = luma(pixelAt(bottom, x));
    }
    // Sums of four pixels: two more bits.
    constexpr int chromaOffset = (128 << (bits + 2)) + (1 << (bits + 1));
    for (int x = 0; x < width / 2; ++x) {
        const uint32_t p[4] = { pixelAt(top, 2 * x), pixelAt(top, 2 * x + 1), pixelAt(bottom, 2 * x),
                                pixelAt(bottom, 2 * x + 1) };
        int sb = 0, sg = 0, sr = 0;
        for (uint32_t q : p) {
            sb += int(q & 0xff);
            sg += int((q >> 8) & 0xff);
            sr += int((q >> 16) & 0xff);
        }
        cb[x] = uint8_t((cbR * sr + cbG * sg + cbB * sb + chromaOffset) >> (bits + 2));
        cr[x] = uint8_t((crR * sr + crG * sg + crB * sb + chromaOffset) >> (bits + 2));
    }
}

}

void BT709Conversion::bgrxToI420(const uint8_t* source, int sourceStride, int width, int height, uint8_t* luma,
                                 int lumaStride, uint8_t* cb, int cbStride, uint8_t* cr, int crStride)
{
    for (int row = 0; row + 1 < height; row += 2) {
        const uint8_t* top = source + ptrdiff_t(row) * sourceStride;
        rowPair(top, top + sourceStride, width, luma + ptrdiff_t(row) * lumaStride,
                luma + ptrdiff_t(row + 1) * lumaStride, cb + ptrdiff_t(row / 2) * cbStride,
                cr + ptrdiff_t(row / 2) * crStride);
    }
}

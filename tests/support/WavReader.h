#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace testing_support {

// A WAV file as a reader that knows only the format sees it: chunk by chunk.
struct WavContents {
    bool valid = false;
    int format = 0;
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    int64_t frames = 0;
    std::vector<float> left;
};

// A 32-bit WAV file whose sizes and chunks agree with its length; the first
// channel's samples as floats.
WavContents readWav(const QString& path);

}

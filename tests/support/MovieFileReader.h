#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// What libavformat and a decoder read back from a movie file, for tests of the
// code that writes movies.
struct MovieFileInfo {
    bool opened = false; // one stream found
    QString codec; // "hevc"
    uint32_t codecTag = 0;
    int timeBaseNum = 0;
    int timeBaseDen = 0;
    uint32_t movieTimescale = 0; // of the movie header
    int width = 0;
    int height = 0;
    QString primaries; // "bt709"
    QString transfer;
    QString matrix;
    QString range; // "tv" for video range
    int64_t duration = 0; // of the track, in its time base
    std::vector<int64_t> pts;
    std::vector<int64_t> dts;
    std::vector<bool> keyFrames;
    int decodedFrames = 0;
    // Y, Cb, Cr at the centre of the first decoded picture.
    int firstY = -1;
    int firstCb = -1;
    int firstCr = -1;
    // Y at the centre of each decoded picture.
    std::vector<int> centreLuma;

    static MovieFileInfo read(const QString& path);
    static constexpr uint32_t tag(char a, char b, char c, char d)
    {
        return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16)
            | (uint32_t(uint8_t(d)) << 24);
    }
};

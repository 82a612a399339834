#pragma once

#include "platform/threading/MediaClock.h"

#include <QString>

#include <cstdint>
#include <optional>

// A 32-bit float WAV file at audioSampleRate of one or two channels, written front to
// back. The header reserves room for the RF64 form, which the file takes once
// it has grown past what a plain RIFF header can count (4 GiB); smaller files
// stay plain WAV. The header's sizes are rewritten after every second of
// samples, so that a file whose writer was killed still reads as long as it
// was, give or take that second.
class WavFile {
public:
    static constexpr int64_t maxBlockFrames = 4096;

    // Creates or truncates the file and writes its header. Throws PlatformError.
    WavFile(const QString& path, int channels);
    // Writes the header and closes, as close() does, if close() was not called.
    ~WavFile();

    WavFile(const WavFile&) = delete;
    WavFile& operator=(const WavFile&) = delete;

    // Appends frames of planar samples (right is used only with two channels),
    // at most maxBlockFrames, in one write. Returns the system's description of
    // a failure; the header then still counts every frame before it.
    std::optional<QString> append(const float* left, const float* right, int64_t frames);
    // Writes the final sizes into the header and closes the file.
    std::optional<QString> close();

    int64_t frames() const { return m_frames; }

    // Moves the end of the data on by frames of silence without writing them,
    // leaving a hole in the file, so that tests can reach sizes that need the
    // RF64 form without the disk space.
    void skipForTesting(int64_t frames);

private:
    std::optional<QString> writeHeader();

    int m_fd = -1;
    int m_channels;
    int64_t m_frames = 0;
    int64_t m_headerFrames = 0;
    float m_interleaved[maxBlockFrames * 2];
};

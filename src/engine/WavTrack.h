#pragma once

#include "core/Types.h"
#include "platform/wav/WavFile.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// One source of a recording, unmixed, in a WAV file of its own: frame k of the
// file is position k after time zero. Before the first samples and between
// samples the file holds silence; what would overlap frames already written is
// dropped. The first failure stops the track for good and is kept as a text.
// Used on the audio queue only; allocates nothing while writing.
class WavTrack {
public:
    static constexpr int64_t blockFrames = WavFile::maxBlockFrames;

    // Told once, at the first failure: its failureText() and the frames the
    // file holds, which it keeps.
    using FailureHandler = std::function<void(const QString& failure, int64_t written)>;

    // Creates the file. Throws PlatformError.
    WavTrack(FilePath url, int channels, FailureHandler onFailure = {});

    const FilePath& url() const { return m_url; }
    int channels() const { return m_channels; }
    // Frames in the file so far.
    int64_t written() const { return m_written; }
    // The stretches of the file that hold silence because its source had
    // nothing there, and their frames in all.
    int64_t gaps() const { return m_gaps; }
    int64_t gapFrames() const { return m_gapFrames; }
    // Frames from..to−1 of the file are silence that the source did not give;
    // a stretch that goes on where the last one ended is the same gap.
    void noteGap(int64_t from, int64_t to);
    // failureText() of the first failure.
    const std::optional<QString>& error() const { return m_error; }
    // How a WAV file's failure reads: the file name, "：" and the system's description.
    static QString failureText(const FilePath& url, const QString& description);
    bool isOpen() const { return m_file != nullptr; }

    // count frames of left (and right, for two channels) at file position at.
    void write(const float* left, const float* right, int64_t count, int64_t at);
    // Finishes the file, and logs its frames and gaps; a failure to do so
    // becomes the track's error when it has none yet. Later writes do nothing.
    void close();

private:
    bool flush(const float* left, const float* right, int64_t frames);
    void fail(const QString& description);

    FilePath m_url;
    int m_channels;
    std::unique_ptr<WavFile> m_file;
    int64_t m_written = 0;
    int64_t m_gaps = 0;
    int64_t m_gapFrames = 0;
    int64_t m_gapEnd = -1;
    std::optional<QString> m_error;
    FailureHandler m_onFailure;
};

// The exported subtitles as an independent SRT reader (libavformat) sees them.
#include "services/SRTSubtitleExporter.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

struct Cue {
    int64_t startMs;
    int64_t endMs;
    std::string text;
    bool operator==(const Cue&) const = default;
    friend void PrintTo(const Cue& cue, std::ostream* os) { *os << cue.startMs << "-" << cue.endMs << " " << cue.text; }
};

// Returns an empty list both when the file can't be opened and when it isn't exactly one SubRip
// stream, so either failure shows up as a mismatch with the expected cues. On a failed open
// libavformat frees the context itself, so the early return leaks nothing.
std::vector<Cue> readCues(const QString& path)
{
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return {};
    std::vector<Cue> cues;
    if (avformat_find_stream_info(context, nullptr) >= 0 && context->nb_streams == 1
        && context->streams[0]->codecpar->codec_id == AV_CODEC_ID_SUBRIP) {
        const AVRational ms { 1, 1000 };
        const AVRational base = context->streams[0]->time_base;
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(context, packet) >= 0) {
            const int64_t start = av_rescale_q(packet->pts, base, ms);
            // SubRip packets carry a start and a duration, so the end is rebuilt by adding the two
            // after both are converted to milliseconds. The text is copied here because the unref
            // below releases the packet's data.
            cues.push_back({ start, start + av_rescale_q(packet->duration, base, ms),
                             std::string(reinterpret_cast<const char*>(packet->data), packet->size) });
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&context);
    return cues;
}

TEST(SRTReadBack, LibavformatReadsEveryCueWithItsTimesAndLines)
{
    QTemporaryDir dir;
    auto segment = [](double start, double end, const char* original, const char* japanese) {
        TranscriptSegment s;
        s.id = QUuid::createUuid();
        s.start = start;
        s.end = end;
        s.original = QString::fromUtf8(original);
        s.japanese = QString::fromUtf8(japanese);
        return s;
    };
    // The list holds the original file first and the Japanese one third, which are the two read
    // back below.
    const QList<FilePath> paths = SRTSubtitleExporter().exportFiles(
        { segment(0, 2.5, "Hello world.", "こんにちは、世界。"), segment(3.2, 7.04, "Two\nlines", "二行"),
          segment(3725.4567, 3726, "Late", "遅い") },
        dir.filePath("movie.mov"));

    // 3725.4567 s must arrive as 3725457 ms, rounded and not cut off, and the line break inside
    // the second cue must not split it in two.
    EXPECT_EQ(readCues(paths[0]), (std::vector<Cue> { { 0, 2500, "Hello world." }, { 3200, 7040, "Two\nlines" }, { 3725457, 3726000, "Late" } }));
    EXPECT_EQ(readCues(paths[2]), (std::vector<Cue> { { 0, 2500, "こんにちは、世界。" }, { 3200, 7040, "二行" }, { 3725457, 3726000, "遅い" } }));
}

}

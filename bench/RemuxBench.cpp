#include "engine/RecordingSession.h"
#include "platform/ffmpeg/FFmpegMovieWriter.h"
#include "platform/ffmpeg/FragmentedMovie.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int clipFrames = 120; // 2 s at 60 frames per second: one key-frame interval
constexpr int clipsPer10Minutes = 300;

// A real 1080p clip, encoded at the screen settings.
bool encodeClip(const QString& path)
{
    auto writer = FFmpegMovieWriter::create(path);
    writer->addVideoInput(RecordingSession::screenMovieSettings(1920, 1080));
    if (!writer->startWriting())
        return false;
    writer->startSession({ 0, 1 });
    for (int i = 0; i < clipFrames; ++i) {
        auto frame = PixelBuffer::create(PixelFormat::nv12VideoRange, 1920, 1080);
        // Noise, so that the rate control spends the whole screen bit rate.
        uint32_t seed = 2654435761u * uint32_t(i + 1);
        for (int y = 0; y < 1080; ++y) {
            uint8_t* row = frame->planeData(0) + ptrdiff_t(y) * frame->bytesPerRow(0);
            for (int x = 0; x < 1920; ++x) {
                seed = seed * 1664525u + 1013904223u;
                row[x] = uint8_t(16 + (seed >> 24) % 220);
            }
        }
        std::memset(frame->planeData(1), 128, frame->planeSize(1));
        while (!writer->isReadyForMoreMediaData())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        writer->append(std::move(frame), { i, 60 });
    }
    writer->markInputFinished();
    writer->finishWriting();
    return writer->status() == MovieWriter::Status::completed;
}

// A fragmented movie, as the writer leaves it before its finish, of the clip's
// packets repeated: ten minutes of 1080p at the screen's bit rate.
bool writeTenMinutes(const QString& clipPath, const QString& path)
{
    AVFormatContext* clip = nullptr;
    if (avformat_open_input(&clip, QFile::encodeName(clipPath).constData(), nullptr, nullptr) < 0)
        return false;
    avformat_find_stream_info(clip, nullptr);
    std::vector<AVPacket*> packets;
    for (AVPacket* packet = av_packet_alloc(); av_read_frame(clip, packet) >= 0; packet = av_packet_alloc())
        packets.push_back(packet);
    AVFormatContext* out = nullptr;
    avformat_alloc_output_context2(&out, nullptr, "mov", nullptr);
    AVStream* stream = avformat_new_stream(out, nullptr);
    avcodec_parameters_copy(stream->codecpar, clip->streams[0]->codecpar);
    stream->time_base = clip->streams[0]->time_base;
    bool written = avio_open(&out->pb, QFile::encodeName(path).constData(), AVIO_FLAG_WRITE) >= 0;
    AVDictionary* options = nullptr;
    av_dict_set_int(&options, "movie_timescale", MovieWriter::timescale, 0);
    av_dict_set_int(&options, "video_track_timescale", MovieWriter::timescale, 0);
    FragmentedMovie::addMuxerOptions(&options);
    written = written && avformat_write_header(out, &options) >= 0;
    av_dict_free(&options);
    const int64_t clipDuration = int64_t(clipFrames) * MovieWriter::timescale / 60;
    for (int repeat = 0; written && repeat < clipsPer10Minutes; ++repeat) {
        for (const AVPacket* source : packets) {
            AVPacket* packet = av_packet_clone(source);
            av_packet_rescale_ts(packet, clip->streams[0]->time_base, stream->time_base);
            packet->pts += repeat * clipDuration;
            packet->dts += repeat * clipDuration;
            packet->duration = MovieWriter::timescale / 60;
            packet->stream_index = 0;
            packet->pos = -1;
            written = av_write_frame(out, packet) >= 0;
            av_packet_free(&packet);
            if (!written)
                break;
        }
    }
    written = written && av_write_trailer(out) >= 0;
    avio_closep(&out->pb);
    avformat_free_context(out);
    for (AVPacket* packet : packets)
        av_packet_free(&packet);
    avformat_close_input(&clip);
    return written;
}

}

// What making the movie regular adds to the stop of a 10-minute 1080p
// recording: the stream copy of the fragmented movie into a regular one, its
// flush to the disk, the rename over the movie and the folder's flush. "MB" is
// the movie's size. Measured on the 15-core build machine, busy, with the
// movie in the page cache as it is right after recording, on its ext4 disk:
// 0.54 to 0.77 s in three runs (load 12 to 24) for 568 MB; the stream copy
// alone was 0.32 s when measured before the flushes.
void RemuxTenMinutesOf1080p(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.mov"));
    const QString fragmented = dir.filePath(QStringLiteral("fragmented.mov"));
    if (!encodeClip(clip) || !writeTenMinutes(clip, fragmented)) {
        state.SkipWithError("the movie to remux could not be made");
        return;
    }
    const QString movie = dir.filePath(QStringLiteral("movie.mov"));
    const int64_t tenMinutes = int64_t(clipsPer10Minutes) * clipFrames * MovieWriter::timescale / 60;
    for (auto _ : state) {
        // Each round replaces the movie it is given.
        state.PauseTiming();
        QFile::remove(movie);
        const bool copied = QFile::copy(fragmented, movie);
        state.ResumeTiming();
        if (!copied) {
            state.SkipWithError("the fragmented movie could not be copied");
            return;
        }
        if (const auto failure = FragmentedMovie::makeRegular(movie, tenMinutes)) {
            state.SkipWithError(failure->toStdString().c_str());
            return;
        }
    }
    state.counters["MB"] = double(QFileInfo(fragmented).size()) / 1e6;
}
BENCHMARK(RemuxTenMinutesOf1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

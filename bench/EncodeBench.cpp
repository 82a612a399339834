#include "engine/RecordingSession.h"
#include "engine/VideoSink.h"
#include "platform/ffmpeg/FFmpegMovieWriter.h"
#include "platform/ffmpeg/I420Converter.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// CPU seconds of every thread of the process so far.
double processCPUSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

constexpr int framesPerMovie = 240; // 4 s of screen at 60 frames per second
constexpr int distinctFrames = 16;

// Screen-like moving content: a drifting gradient with a bright box that moves
// and a band of fine detail, so the encoder sees motion and edges every frame.
std::vector<PixelBufferPtr> movingFrames(uint32_t format, int width, int height)
{
    std::vector<PixelBufferPtr> frames;
    for (int f = 0; f < distinctFrames; ++f) {
        auto buffer = PixelBuffer::create(format, width, height);
        const int boxX = (f * width / distinctFrames) % (width - width / 8);
        const int boxY = height / 3;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                int v = ((x + 3 * f) / 8 + (y + 2 * f) / 8) % 256;
                if (x >= boxX && x < boxX + width / 8 && y >= boxY && y < boxY + height / 8)
                    v = 235;
                if (y > height * 2 / 3 && y < height * 2 / 3 + 40)
                    v = ((x + f * 5) / 3 % 2) ? 40 : 200;
                if (format == PixelFormat::bgra) {
                    uint8_t* p = buffer->planeData(0) + ptrdiff_t(y) * buffer->bytesPerRow(0) + 4 * x;
                    p[0] = uint8_t(v);
                    p[1] = uint8_t(255 - v);
                    p[2] = uint8_t((v * 3) & 255);
                    p[3] = 255;
                } else {
                    buffer->planeData(0)[ptrdiff_t(y) * buffer->bytesPerRow(0) + x] = uint8_t(16 + v * 219 / 255);
                }
            }
        }
        if (format == PixelFormat::i420VideoRange) {
            for (int y = 0; y < buffer->planeHeight(1); ++y)
                for (int x = 0; x < buffer->planeWidth(1); ++x) {
                    buffer->planeData(1)[ptrdiff_t(y) * buffer->bytesPerRow(1) + x] = uint8_t(128 + ((x + f) % 64) - 32);
                    buffer->planeData(2)[ptrdiff_t(y) * buffer->bytesPerRow(2) + x] = uint8_t(128 + ((y + f) % 64) - 32);
                }
        } else if (format != PixelFormat::bgra) {
            for (int y = 0; y < buffer->planeHeight(1); ++y)
                for (int x = 0; x < buffer->planeWidth(1); ++x) {
                    uint8_t* p = buffer->planeData(1) + ptrdiff_t(y) * buffer->bytesPerRow(1) + 2 * x;
                    p[0] = uint8_t(128 + ((x + f) % 64) - 32);
                    p[1] = uint8_t(128 + ((y + f) % 64) - 32);
                }
        }
        frames.push_back(std::move(buffer));
    }
    return frames;
}

// Sustained encoding at the screen settings, as fast as the encoder takes the
// frames; "fps" is frames per second including the final drain, "headroom" the
// same against the 60 frames per second of the screen; "Mbit_s" the movie's
// bit rate, which the encoder's rate control holds near the target. "cpu_ms" is the CPU time
// of all the encoder's threads per frame, which a busy machine does not change:
// 8 cores give at most 8000 / cpu_ms frames per second.
void encodeBenchmark(benchmark::State& state, uint32_t format)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const auto frames = movingFrames(format, width, height);
    QTemporaryDir dir;
    int movie = 0;
    double cpuSeconds = 0;
    double fileBits = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto writer = FFmpegMovieWriter::create(dir.filePath(QStringLiteral("bench%1.mov").arg(movie++)));
        writer->addVideoInput(RecordingSession::screenMovieSettings(width, height));
        if (!writer->startWriting()) {
            state.SkipWithError("the writer did not start");
            return;
        }
        writer->startSession({ 0, 1 });
        const double cpuBefore = processCPUSeconds();
        state.ResumeTiming();
        for (int i = 0; i < framesPerMovie; ++i) {
            while (!writer->isReadyForMoreMediaData())
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            writer->append(frames[size_t(i % distinctFrames)], { i, 60 });
        }
        writer->markInputFinished();
        writer->finishWriting();
        if (writer->status() != MovieWriter::Status::completed) {
            state.SkipWithError("the movie was not completed");
            return;
        }
        state.PauseTiming();
        cpuSeconds += processCPUSeconds() - cpuBefore;
        writer.reset();
        const QString path = dir.filePath(QStringLiteral("bench%1.mov").arg(movie - 1));
        fileBits += double(QFileInfo(path).size()) * 8.0;
        QFile::remove(path);
        state.ResumeTiming();
    }
    const double frameCount = double(state.iterations()) * framesPerMovie;
    state.counters["fps"] = benchmark::Counter(frameCount, benchmark::Counter::kIsRate);
    state.counters["headroom"] = benchmark::Counter(frameCount / 60.0, benchmark::Counter::kIsRate);
    state.counters["cpu_ms"] = benchmark::Counter(cpuSeconds * 1000.0 / frameCount);
    // The file's bit rate over the movie's own duration, against the target rate.
    state.counters["Mbit_s"] = benchmark::Counter(fileBits / (frameCount / 60.0) / 1e6);
}

void EncodeScreenBGRA(benchmark::State& state)
{
    encodeBenchmark(state, PixelFormat::bgra);
}
BENCHMARK(EncodeScreenBGRA)->Args({ 1920, 1080 })->Args({ 2560, 1440 })->Unit(benchmark::kMillisecond)->UseRealTime();

// What the screen capture delivers: I420, which goes to x265 as it is.
void EncodeScreenI420(benchmark::State& state)
{
    encodeBenchmark(state, PixelFormat::i420VideoRange);
}
BENCHMARK(EncodeScreenI420)->Args({ 1920, 1080 })->Args({ 2560, 1440 })->Unit(benchmark::kMillisecond)->UseRealTime();

// What cameras deliver.
void EncodeScreenNV12(benchmark::State& state)
{
    encodeBenchmark(state, PixelFormat::nv12VideoRange);
}
BENCHMARK(EncodeScreenNV12)->Args({ 1920, 1080 })->Unit(benchmark::kMillisecond)->UseRealTime();

// The BGRA to BT.709 I420 conversion alone, per frame.
void EncodeConvertBGRA(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const auto frames = movingFrames(PixelFormat::bgra, width, height);
    std::vector<uint8_t> storage(size_t(width) * height * 3 / 2);
    I420Converter::Picture picture;
    picture.planes[0] = storage.data();
    picture.planes[1] = storage.data() + size_t(width) * height;
    picture.planes[2] = picture.planes[1] + size_t(width / 2) * (height / 2);
    picture.strides[0] = width;
    picture.strides[1] = picture.strides[2] = width / 2;
    picture.width = width;
    picture.height = height;
    I420Converter converter;
    int i = 0;
    for (auto _ : state) {
        converter.convert(*frames[size_t(i++ % distinctFrames)], picture);
        benchmark::DoNotOptimize(storage.data());
    }
}
BENCHMARK(EncodeConvertBGRA)->Args({ 1920, 1080 })->Args({ 2560, 1440 })->Unit(benchmark::kMillisecond);

// The screen sink fed in real time at 60 frames per second for 3 s through
// its own queue, as the capture does; "dropped" counts the frames the writer
// was not ready for.
void EncodeSinkRealTime(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const auto frames = movingFrames(PixelFormat::i420VideoRange, width, height);
    QTemporaryDir dir;
    constexpr int frameCount = 180;
    int64_t dropped = 0;
    for (auto _ : state) {
        auto session = std::make_shared<RecordingSession>(dir.path(), dir.filePath(QStringLiteral("sink.mov")),
                                                          std::nullopt, dir.filePath(QStringLiteral("sink.wav")),
                                                          width, height, HostClock::shared(), FFmpegMovieWriter::factory());
        VideoSink sink(session);
        const auto begin = std::chrono::steady_clock::now();
        for (int i = 0; i < frameCount; ++i) {
            std::this_thread::sleep_until(begin + std::chrono::microseconds(16'667) * i);
            auto sample = std::make_shared<ScreenSample>();
            sample->status = FrameStatus::complete;
            sample->pixelBuffer = frames[size_t(i % distinctFrames)];
            sample->presentationTime = HostClock::shared()->now();
            sink.queue().async([&sink, sample] { sink.didOutputScreenSample(sample); });
        }
        sink.queue().sync([&] { sink.finish(); });
        dropped += frameCount - session->writer->appendedFrameCount();
        session->writer->finishWriting();
        QFile::remove(session->url);
    }
    state.counters["dropped"] = benchmark::Counter(double(dropped) / double(state.iterations()));
}
BENCHMARK(EncodeSinkRealTime)->Args({ 1920, 1080 })->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}

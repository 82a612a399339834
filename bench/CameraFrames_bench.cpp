#include "engine/CameraRecording.h"
#include "platform/CameraDevices.h"
#include "platform/ffmpeg/CameraFrameConverter.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <vector>

// What one camera frame costs before it reaches the recording: the conversion
// to NV12 on the capture thread (the largest UVC formats are usually MJPEG
// only) and a flip on the frames queue. At 30 frames per second a camera has
// 33 ms per frame; three cameras share the machine with the screen encoder.

namespace {

constexpr int width = 1920;
constexpr int height = 1080;

std::vector<uint8_t> jpegFrame()
{
    QImage picture(width, height, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, Qt::darkBlue);
    gradient.setColorAt(1, Qt::yellow);
    painter.fillRect(picture.rect(), gradient);
    painter.end();
    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::WriteOnly);
    picture.save(&device, "JPG", 85);
    return { bytes.begin(), bytes.end() };
}

void MJPEGToNV12(benchmark::State& state)
{
    const std::vector<uint8_t> jpeg = jpegFrame();
    CameraFrameConverter converter(CameraPixelFormats::mjpeg, width, height, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(converter.convert(jpeg.data(), jpeg.size()));
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(MJPEGToNV12)->Unit(benchmark::kMillisecond);

void YUYVToNV12(benchmark::State& state)
{
    const std::vector<uint8_t> yuyv(static_cast<size_t>(width * height * 2), 128);
    CameraFrameConverter converter(CameraPixelFormats::yuyv, width, height, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(converter.convert(yuyv.data(), yuyv.size()));
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(YUYVToNV12)->Unit(benchmark::kMillisecond);

void FlipBothWays(benchmark::State& state)
{
    const auto frame = PixelBuffer::create(PixelFormat::nv12VideoRange, width, height);
    for (auto _ : state)
        benchmark::DoNotOptimize(CameraRecording::flipped(*frame, true, true));
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(FlipBothWays)->Unit(benchmark::kMillisecond);

}

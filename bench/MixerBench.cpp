#include "AllocationCounter.h"
#include "AudioSamples.h"

#include "engine/AudioMixer.h"
#include "engine/RecordingSession.h"
#include "platform/ffmpeg/FFmpegMovieWriter.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <atomic>

namespace {

// Stands where the benchmark puts it, in 48 kHz frames.
class SteppedClock final : public MediaClock {
public:
    MediaTime now() const override { return { position.load(), 48'000 }; }
    std::atomic<int64_t> position { 1'000'000 };
};

// One 10 ms tick as the audio queue runs it: both sources' buffers ingested,
// then the mix with limiter and levels. "realtime" is seconds of audio per
// second (the real-time factor), "allocations" the allocations per tick.
void runTicks(benchmark::State& state, AudioMixer& mixer, SteppedClock& clock)
{
    AudioSample system = benchSample(48'000, 2, false, 32, 480);
    AudioSample microphone = benchSample(48'000, 1, false, 32, 480);
    mixer.tick();
    int64_t position = clock.position;
    // Warm up: the first ticks make the FIFOs hold data 200 ms behind.
    for (int i = 0; i < 40; ++i) {
        system.presentationTime = microphone.presentationTime = MediaTime { position, 48'000 };
        mixer.ingest(system, true);
        mixer.ingest(microphone, false);
        position += 480;
        clock.position = position;
        mixer.tick();
    }
    const uint64_t allocationsBefore = allocation_counter::count();
    for (auto _ : state) {
        system.presentationTime = microphone.presentationTime = MediaTime { position, 48'000 };
        mixer.ingest(system, true);
        mixer.ingest(microphone, false);
        position += 480;
        clock.position = position;
        mixer.tick();
    }
    const auto ticks = static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * 480);
    state.counters["realtime"] = benchmark::Counter(ticks * 0.010, benchmark::Counter::kIsRate);
    state.counters["allocations"] = static_cast<double>(allocation_counter::count() - allocationsBefore) / ticks;
}

void MixerMonitoringTick(benchmark::State& state)
{
    auto clock = std::make_shared<SteppedClock>();
    AudioMixer mixer([](ChannelLevel, ChannelLevel) {}, {}, clock);
    runTicks(state, mixer, *clock);
}

// As a recording runs: both WAV files written to a temporary folder (in
// memory where the machine has /dev/shm, so that the disk does not count) and
// the limited mix handed on.
void MixerRecordingTick(benchmark::State& state)
{
    const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    QTemporaryDir dir(base + QStringLiteral("/orvane-bench-XXXXXX"));
    auto clock = std::make_shared<SteppedClock>();
    AudioMixer mixer([](ChannelLevel, ChannelLevel) {}, [](AudioBufferPtr buffer, double) { benchmark::DoNotOptimize(buffer); },
                     clock);
    auto session = std::make_shared<RecordingSession>(dir.path(), dir.filePath("movie.mov"), dir.filePath("mic.wav"),
                                                      dir.filePath("system.wav"), 640, 360, clock, FFmpegMovieWriter::factory());
    session->t0Pos = clock->position.load();
    mixer.attach(session);
    runTicks(state, mixer, *clock);
    session->closeTracks();
    session->writer->cancelWriting();
}

}

BENCHMARK(MixerMonitoringTick);
BENCHMARK(MixerRecordingTick);

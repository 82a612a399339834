#include "AudioSamples.h"

#include "engine/AudioIngest.h"

#include <benchmark/benchmark.h>

namespace {

// A clock that stays at the samples' own times, so no epoch offset is applied.
class StillClock final : public MediaClock {
public:
    MediaTime now() const override { return { 0, 48'000 }; }
};

// One 10 ms buffer per iteration. "realtime" is seconds of audio ingested per
// second: the real-time factor.
void ingestBenchmark(benchmark::State& state, double rate, uint32_t channels, bool planar, uint32_t bits)
{
    const auto frames = static_cast<int64_t>(rate / 100);
    AudioSample sample = benchSample(rate, channels, planar, bits, frames);
    AudioIngest ingest;
    SourceFIFO fifo;
    StillClock clock;
    int64_t position = 0;
    for (auto _ : state) {
        sample.presentationTime = MediaTime { position, 48'000 };
        ingest.ingest(sample, fifo, clock);
        position += 480;
    }
    state.SetItemsProcessed(state.iterations() * frames);
    state.counters["realtime"] = benchmark::Counter(static_cast<double>(state.iterations()) * 0.010,
                                                    benchmark::Counter::kIsRate);
}

void IngestFloatStereo48k(benchmark::State& state) { ingestBenchmark(state, 48'000, 2, false, 32); }
void IngestS16Mono44k(benchmark::State& state) { ingestBenchmark(state, 44'100, 1, false, 16); }
void IngestFloatPlanar96k(benchmark::State& state) { ingestBenchmark(state, 96'000, 2, true, 32); }

// The resampler alone, on one 4,096-frame chunk at 44.1 kHz; items are output frames.
void IngestResampleChunk(benchmark::State& state)
{
    std::vector<float> in(4096), outL(32'768), outR(32'768);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<float>(std::sin(static_cast<double>(i) * 0.05));
    SourceFIFO::Resampler resampler;
    int64_t produced = 0;
    for (auto _ : state) {
        produced += AudioIngest::resampleChunk(resampler, in.data(), in.data(), 4096, 44'100.0 / 48'000.0,
                                               outL.data(), outR.data(), 32'768);
        benchmark::DoNotOptimize(outL.data());
    }
    state.SetItemsProcessed(produced);
}

}

BENCHMARK(IngestFloatStereo48k);
BENCHMARK(IngestS16Mono44k);
BENCHMARK(IngestFloatPlanar96k);
BENCHMARK(IngestResampleChunk);

// Live speech recognition as a recording feeds it: whisper's base model
// (generated with the real shapes and random weights, whose cost does not
// depend on the weights) fed 10 ms at a time in real time, utterances of 4 s
// with 2 s pauses. Measured: the latency from the end of speech to its final
// result, the longest wait for a result while speaking, and the real-time
// factor: decoding CPU time over audio time, per speech thread (ggml's
// workers spin while a decode runs, so this is its wall time over audio time).
// The random weights end each decode after a few tokens; real speech has
// about four tokens a second, a few milliseconds each.
#include "platform/speech/SpeechThreads.h"
#include "platform/speech/WhisperRecognizer.h"
#include "support/WhisperTestModel.h"

#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int rate = 16000;
constexpr double speech = 4.0, pause = 2.0;
constexpr int utterances = 4;

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void SpeechLive(benchmark::State& state)
{
    const int threads = state.range(0) > 0 ? static_cast<int>(state.range(0)) : SpeechThreads::count();
    if (whisperTestModelPath().isEmpty()) {
        state.SkipWithError("could not write the test model");
        return;
    }
    const QFileInfo model(whisperTestModelPath());
    WhisperRecognizer recognizer(SpeechModelFile { model.fileName(), 0, {}, {} }, model.path(), threads);
    const double total = utterances * (speech + pause);

    double worstLatency = 0, latencySum = 0, worstGap = 0, rtf = 0;
    for (auto _ : state) {
        auto analyzer = recognizer.makeAnalyzer({ "en-US" });
        analyzer->prepareToAnalyze({ rate, SpeechAudioFormat::Sample::float32 });
        auto stream = std::make_shared<SpeechInputStream>();
        std::mutex mutex;
        std::vector<std::pair<Clock::time_point, bool>> arrivals;
        std::thread reader([&] {
            while (std::optional<SpeechResult> result = analyzer->nextResult()) {
                std::lock_guard lock(mutex);
                arrivals.emplace_back(Clock::now(), result->isFinal);
            }
        });
        std::thread feeder([&] { analyzer->analyzeSequence(stream); });

        const double cpuBefore = cpuSeconds();
        const Clock::time_point begin = Clock::now();
        const auto wallAt = [&](double second) {
            return begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(second));
        };
        for (int64_t at = 0; at < static_cast<int64_t>(total * rate); at += 160) {
            SpeechInput input;
            input.buffer.format = { rate, SpeechAudioFormat::Sample::float32 };
            input.buffer.floats.resize(160);
            for (int i = 0; i < 160; ++i) {
                const double t = static_cast<double>(at + i) / rate;
                const bool speaking = std::fmod(t, speech + pause) < speech;
                input.buffer.floats[static_cast<size_t>(i)]
                    = speaking ? static_cast<float>(0.2 * std::sin(2 * M_PI * 180 * t) * (0.6 + 0.4 * std::sin(2 * M_PI * 4 * t)))
                               : 0.0f;
            }
            input.start = { at, rate };
            std::this_thread::sleep_until(wallAt(static_cast<double>(at) / rate));
            stream->yield(std::move(input));
        }
        stream->finish();
        feeder.join();
        analyzer->finalizeAndFinish({ static_cast<int64_t>(total * rate), rate });
        reader.join();
        const double cpu = cpuSeconds() - cpuBefore;

        std::lock_guard lock(mutex);
        // Each utterance gives one final result, in order.
        std::vector<Clock::time_point> finals;
        for (const auto& [when, isFinal] : arrivals)
            if (isFinal)
                finals.push_back(when);
        for (int u = 0; u < utterances && u < static_cast<int>(finals.size()); ++u) {
            const double start = u * (speech + pause), end = start + speech;
            const double latency = std::chrono::duration<double>(finals[static_cast<size_t>(u)] - wallAt(end)).count();
            worstLatency = std::max(worstLatency, latency);
            latencySum += latency;
            Clock::time_point previous = wallAt(start);
            for (const auto& [when, isFinal] : arrivals) {
                if (when <= previous || when > wallAt(end))
                    continue;
                worstGap = std::max(worstGap, std::chrono::duration<double>(when - previous).count());
                previous = when;
            }
            worstGap = std::max(worstGap, std::chrono::duration<double>(wallAt(end) - previous).count());
        }
        if (finals.size() != utterances)
            state.SkipWithError("an utterance gave no final result");
        rtf = cpu / total / threads;
    }
    state.counters["threads"] = threads;
    state.counters["final_latency_mean_s"] = latencySum / (utterances * static_cast<double>(state.iterations()));
    state.counters["final_latency_max_s"] = worstLatency;
    state.counters["longest_wait_while_speaking_s"] = worstGap;
    state.counters["real_time_factor"] = rtf;
}

}

// 0: the thread count the app chooses on this machine.
BENCHMARK(SpeechLive)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kSecond)->Iterations(1);

// Real-time factor of recognising Debian's test recording with pocketsphinx:
// decoding time over the recording's length (below 1 keeps up with speech).
#include "platform/speech/PocketSphinxRecognizer.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

namespace {

std::vector<int16_t> testRecording()
{
    QFile file(QStringLiteral("/usr/share/pocketsphinx/test/data/goforward.raw"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    std::vector<int16_t> samples(static_cast<size_t>(bytes.size() / 2));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    return samples;
}

void SpeechRealTimeFactor(benchmark::State& state)
{
    const std::vector<int16_t> samples = testRecording();
    if (samples.empty()) {
        state.SkipWithError("pocketsphinx-testdata is not installed");
        return;
    }
    const double audioSeconds = static_cast<double>(samples.size()) / 16000.0;
    PocketSphinxRecognizer recognizer;
    double decodingSeconds = 0;
    for (auto _ : state) {
        const auto analyzer = recognizer.makeAnalyzer({ "en-US" });
        analyzer->prepareToAnalyze({ 16000, SpeechAudioFormat::Sample::int16 });
        auto stream = std::make_shared<SpeechInputStream>(100000);
        for (size_t at = 0; at < samples.size(); at += 160) {
            SpeechInput input;
            input.buffer.format = { 16000, SpeechAudioFormat::Sample::int16 };
            input.buffer.ints.assign(samples.begin() + static_cast<long>(at),
                                     samples.begin() + static_cast<long>(std::min(samples.size(), at + 160)));
            input.start = { static_cast<int64_t>(at), 16000 };
            stream->yield(std::move(input));
        }
        stream->finish();

        const auto begin = std::chrono::steady_clock::now();
        const std::optional<MediaTime> end = analyzer->analyzeSequence(stream);
        if (end)
            analyzer->finalizeAndFinish(*end);
        int finals = 0;
        while (auto result = analyzer->nextResult())
            finals += result->isFinal ? 1 : 0;
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime(elapsed);
        decodingSeconds += elapsed;
        benchmark::DoNotOptimize(finals);
    }
    state.counters["real_time_factor"] = decodingSeconds / (audioSeconds * static_cast<double>(state.iterations()));
    state.counters["audio_seconds"] = audioSeconds;
}

}

BENCHMARK(SpeechRealTimeFactor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

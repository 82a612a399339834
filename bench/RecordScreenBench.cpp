#include "engine/ScreenRecordingEngine.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <sys/resource.h>
#include <thread>

namespace {

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int64_t packetsIn(const QString& movie)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), { "-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0", movie });
    probe.waitForFinished(60'000);
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed().toLongLong();
}

// Records 10 s of the first display of $DISPLAY at the screen settings, as the
// app does (the audio of the default output included), and reports the frames
// written, the frames missing from 60 per second, the engine's screen frame
// counts (the changes the capture left out for lack of a free buffer, the
// frames the movie writer refused, the writer's queue at its fullest), the
// process's CPU time in all and per written frame, and its peak resident memory.
// bench/compare-screen-recording.sh runs it next to FFmpeg's own X11 capture
// of the same display.
void RecordScreen10s(benchmark::State& state)
{
    if (!std::getenv("DISPLAY") || !std::getenv("PULSE_SERVER")) {
        state.SkipWithError("needs DISPLAY and PULSE_SERVER (see bench/compare-screen-recording.sh)");
        return;
    }
    // The engine awaits its operations on an event loop.
    static int argc = 1;
    static char name[] = "orvane-bench";
    static char* argv[] = { name, nullptr };
    std::unique_ptr<QCoreApplication> application;
    if (!QCoreApplication::instance())
        application = std::make_unique<QCoreApplication>(argc, argv);
    for (auto _ : state) {
        QTemporaryDir dir;
        ScreenRecordingEngine engine(EnginePlatform::system());
        const QList<CaptureTarget> targets = QCoro::waitFor(engine.availableTargets());
        if (targets.isEmpty()) {
            state.SkipWithError("no display");
            return;
        }
        RecordingConfig config;
        config.target = targets.front();
        config.outputDirectory = dir.path();
        config.baseName = QStringLiteral("bench");
        QCoro::waitFor(engine.startRecording(config));
        const double cpuBefore = cpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const RecordingOutput output = QCoro::waitFor(engine.stopRecording());
        const double cpu = cpuSeconds() - cpuBefore;
        const int64_t frames = packetsIn(output.video);
        // bench/compare-screen-recording.sh reads the pictures back out of the movie.
        if (const char* copy = std::getenv("ORVANE_BENCH_MOVIE")) {
            QFile::remove(QString::fromLocal8Bit(copy));
            QFile::copy(output.video, QString::fromLocal8Bit(copy));
        }
        const ScreenFrameCounts counts = engine.lastScreenFrameCounts().value_or(ScreenFrameCounts {});
        state.counters["frames_skipped"] = static_cast<double>(counts.skippedForNoBuffer);
        state.counters["frames_refused"] = static_cast<double>(counts.refused);
        state.counters["most_queued"] = static_cast<double>(counts.mostQueued);
        state.counters["cpu_seconds"] = cpu;
        rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        state.counters["peak_memory_mb"] = static_cast<double>(usage.ru_maxrss) / 1024;
        state.counters["frames_written"] = static_cast<double>(frames);
        state.counters["frames_dropped"] = static_cast<double>(std::max<int64_t>(0, 600 - frames));
        state.counters["cpu_ms_per_frame"] = frames > 0 ? cpu * 1000 / static_cast<double>(frames) : 0;
    }
}

}

BENCHMARK(RecordScreen10s)->Iterations(1)->Unit(benchmark::kSecond);

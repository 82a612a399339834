#pragma once

#include "platform/CaptureStream.h"
#include "platform/threading/SerialQueue.h"

#include <atomic>
#include <exception>
#include <functional>
#include <mutex>

// What a fake stream was made with and what happened to it. Shared between the
// stream (owned by the code under test) and the test, so it outlives the stream.
class FakeStreamRecord {
public:
    ContentFilter filter;
    StreamConfiguration configuration;
    std::weak_ptr<CaptureStreamDelegate> delegate;

    struct Output {
        std::weak_ptr<StreamOutput> output;
        StreamOutputType type;
        SerialQueue* queue;
    };

    std::vector<Output> outputs() const;
    std::vector<StreamOutputType> outputTypes() const;
    bool isRunning() const;
    int startCount() const { return m_starts; }
    int stopCount() const { return m_stops; }
    bool destroyed() const { return m_destroyed; }
    // What the stream reports of its screen part, as a test scripts it.
    ScreenCaptureCounts screenCounts() const;
    void setScreenCounts(ScreenCaptureCounts counts);

    // Posts the sample to every running output of the type, on its queue.
    void deliverScreen(ScreenSamplePtr sample);
    void deliverAudio(AudioSamplePtr sample, StreamOutputType type);
    // Tells the delegate that every part of the stream stopped by itself;
    // deliveries end.
    void stopByItself(const PlatformError& error);
    // Tells the delegate that one part stopped by itself; the fake's
    // deliveries go on (a test simply stops delivering to that part).
    void partStopsByItself(StreamOutputType part, const PlatformError& error);

private:
    friend class FakeCaptureStream;
    mutable std::mutex m_mutex;
    std::vector<Output> m_outputs;
    bool m_running = false;
    ScreenCaptureCounts m_screenCounts;
    std::atomic<int> m_starts = 0;
    std::atomic<int> m_stops = 0;
    std::atomic<bool> m_destroyed = false;
};

class FakeCaptureStream final : public CaptureStream {
public:
    FakeCaptureStream(std::shared_ptr<FakeStreamRecord> record, std::exception_ptr addOutputError,
                      std::exception_ptr startError, std::exception_ptr stopError,
                      std::shared_ptr<const MediaClock> clock);
    ~FakeCaptureStream() override;

    void addOutput(std::weak_ptr<StreamOutput> output, StreamOutputType type, SerialQueue& queue) override;
    void startCapture() override;
    void stopCapture() override;
    std::shared_ptr<const MediaClock> synchronizationClock() const override { return m_clock; }
    ScreenCaptureCounts screenCaptureCounts() const override { return m_record->screenCounts(); }

private:
    std::shared_ptr<FakeStreamRecord> m_record;
    std::exception_ptr m_addOutputError;
    std::exception_ptr m_startError;
    std::exception_ptr m_stopError;
    std::shared_ptr<const MediaClock> m_clock;
};

// A scriptable capture system: set its content, names and microphones, script the
// failures of the next streams, then inspect and drive the streams it made.
class FakeCaptureSystem final : public CaptureSystem {
public:
    ShareableContent content;
    std::exception_ptr contentError;
    // Runs at the start of every content query, on the thread that queries.
    std::function<void()> onContentQuery;
    std::map<uint32_t, QString> names;
    std::vector<MicrophoneInfo> microphoneList;
    // Thrown by every stream made from now on (std::make_exception_ptr).
    std::exception_ptr addOutputError;
    std::exception_ptr startError;
    std::exception_ptr stopError;
    std::shared_ptr<const MediaClock> streamClock;

    ShareableContent shareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly) override;
    std::map<uint32_t, QString> screenNames() override { return names; }
    std::vector<MicrophoneInfo> microphones() override { return microphoneList; }
    std::unique_ptr<CaptureStream> makeStream(const ContentFilter& filter, const StreamConfiguration& configuration,
                                              std::weak_ptr<CaptureStreamDelegate> delegate) override;

    std::vector<std::shared_ptr<FakeStreamRecord>> streams() const;
    std::shared_ptr<FakeStreamRecord> lastStream() const;
    // The first stream made that captures neither sound: a recording's screen.
    std::shared_ptr<FakeStreamRecord> firstScreenStream() const;
    // The flags of the content queries, in order.
    std::vector<std::pair<bool, bool>> contentQueries() const;

    // A display of the given size at the given place.
    static ShareableDisplay makeDisplay(uint32_t id, double width, double height, double x = 0, double y = 0);
    static ShareableWindow makeWindow(uint32_t id, std::optional<QString> title, pid_t pid, QString application,
                                      double width = 800, double height = 600, int layer = 0);

private:
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<FakeStreamRecord>> m_streams;
    std::vector<std::pair<bool, bool>> m_queries;
};

// 48 kHz float samples of a constant value, in the given layout.
AudioSamplePtr makeFloatAudioSample(int64_t frames, uint32_t channels, float value, MediaTime pts,
                                    bool nonInterleaved = true, double rate = 48000);

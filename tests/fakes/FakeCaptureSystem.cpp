/*
 * Plays a capture system whose streams a test controls. makeStream() hands a stream to the code
 * under test and keeps a record that both share; starting, stopping and adding outputs change the
 * record, and samples pushed into it go to the matching outputs on their own queues. Scripted
 * errors are copied into a stream when it is made. The public script fields are read without the
 * lock, so set them before other threads use the system.
 */
#include "fakes/FakeCaptureSystem.h"

#include <cstring>

std::vector<FakeStreamRecord::Output> FakeStreamRecord::outputs() const
{
    std::lock_guard lock(m_mutex);
    return m_outputs;
}

std::vector<StreamOutputType> FakeStreamRecord::outputTypes() const
{
    std::vector<StreamOutputType> types;
    // outputs() locks and returns a copy, so this method must not hold the mutex itself. Two
    // outputs of one type give that type twice.
    for (const auto& output : outputs())
        types.push_back(output.type);
    return types;
}

bool FakeStreamRecord::isRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

ScreenCaptureCounts FakeStreamRecord::screenCounts() const
{
    std::lock_guard lock(m_mutex);
    return m_screenCounts;
}

void FakeStreamRecord::setScreenCounts(ScreenCaptureCounts counts)
{
    std::lock_guard lock(m_mutex);
    m_screenCounts = counts;
}

void FakeStreamRecord::deliverScreen(ScreenSamplePtr sample)
{
    std::lock_guard lock(m_mutex);
    // Samples delivered before the start or after a stop are dropped. A sample already posted
    // still arrives after a stop, as the task does not look at the flag again.
    if (!m_running)
        return;
    for (const auto& output : m_outputs) {
        if (output.type != StreamOutputType::screen)
            continue;
        // The task holds the receiver weakly: a waiting sample does not keep it alive, and one
        // that is gone by then is skipped.
        output.queue->async([receiver = output.output, sample] {
            if (auto strong = receiver.lock())
                strong->didOutputScreenSample(sample);
        });
    }
}

void FakeStreamRecord::deliverAudio(AudioSamplePtr sample, StreamOutputType type)
{
    std::lock_guard lock(m_mutex);
    if (!m_running)
        return;
    for (const auto& output : m_outputs) {
        if (output.type != type)
            continue;
        // The type travels along so that a receiver registered for several types can tell them
        // apart.
        output.queue->async([receiver = output.output, sample, type] {
            if (auto strong = receiver.lock())
                strong->didOutputAudioSample(sample, type);
        });
    }
}

void FakeStreamRecord::stopByItself(const PlatformError& error)
{
    {
        // Locked for the flag alone. outputTypes() takes the same mutex, and the delegate may
        // answer by calling stopCapture(), which does too.
        std::lock_guard lock(m_mutex);
        m_running = false;
    }
    // Walks a copy of the types, so the delegate may destroy the stream meanwhile. A stream
    // without outputs reports nothing.
    for (const StreamOutputType type : outputTypes())
        partStopsByItself(type, error);
}

void FakeStreamRecord::partStopsByItself(StreamOutputType part, const PlatformError& error)
{
    // Calls the delegate directly on the caller's thread, not on an output's queue.
    if (auto strong = delegate.lock())
        strong->streamDidStop(part, error);
}

FakeCaptureStream::FakeCaptureStream(std::shared_ptr<FakeStreamRecord> record,
                                     std::exception_ptr addOutputError,
                                     std::exception_ptr startError,
                                     std::exception_ptr stopError,
                                     std::shared_ptr<const MediaClock> clock)
    : m_record(std::move(record))
    , m_addOutputError(std::move(addOutputError))
    , m_startError(std::move(startError))
    , m_stopError(std::move(stopError))
    , m_clock(std::move(clock))
{
}

FakeCaptureStream::~FakeCaptureStream()
{
    std::lock_guard lock(m_record->m_mutex);
    m_record->m_running = false;
    // The record outlives the stream and holds plain pointers to the queues. Clearing them here
    // keeps later deliveries away from queues that may be gone.
    m_record->m_outputs.clear();
    m_record->m_destroyed = true;
}

void FakeCaptureStream::addOutput(std::weak_ptr<StreamOutput> output, StreamOutputType type, SerialQueue& queue)
{
    // Thrown before anything is stored, so outputs() lists accepted outputs alone.
    if (m_addOutputError)
        std::rethrow_exception(m_addOutputError);
    std::lock_guard lock(m_record->m_mutex);
    // Stores the queue's address, so the queue must live as long as the stream.
    m_record->m_outputs.push_back({ std::move(output), type, &queue });
}

void FakeCaptureStream::startCapture()
{
    // Counted before the scripted error, so a failed start shows in startCount() while isRunning()
    // stays false.
    ++m_record->m_starts;
    if (m_startError)
        std::rethrow_exception(m_startError);
    std::lock_guard lock(m_record->m_mutex);
    m_record->m_running = true;
}

void FakeCaptureStream::stopCapture()
{
    ++m_record->m_stops;
    {
        std::lock_guard lock(m_record->m_mutex);
        m_record->m_running = false;
    }
    // Thrown after the flag is cleared: even a failing stop ends the deliveries.
    if (m_stopError)
        std::rethrow_exception(m_stopError);
}

ShareableContent FakeCaptureSystem::shareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly)
{
    // Runs before the lock is taken, so the hook may block or call streams() and contentQueries()
    // without a deadlock.
    if (onContentQuery)
        onContentQuery();
    {
        std::lock_guard lock(m_mutex);
        // Recorded ahead of the scripted error, so failed queries are listed too. The flags are
        // just noted; the content is returned unfiltered.
        m_queries.emplace_back(excludeDesktopWindows, onScreenWindowsOnly);
    }
    if (contentError)
        std::rethrow_exception(contentError);
    return content;
}

std::unique_ptr<CaptureStream> FakeCaptureSystem::makeStream(const ContentFilter& filter,
                                                             const StreamConfiguration& configuration,
                                                             std::weak_ptr<CaptureStreamDelegate> delegate)
{
    auto record = std::make_shared<FakeStreamRecord>();
    record->filter = filter;
    record->configuration = configuration;
    record->delegate = std::move(delegate);
    {
        std::lock_guard lock(m_mutex);
        // Added once its fields are filled in, so another thread calling lastStream() finds a
        // complete record.
        m_streams.push_back(record);
    }
    return std::make_unique<FakeCaptureStream>(record, addOutputError, startError, stopError, streamClock);
}

std::vector<std::shared_ptr<FakeStreamRecord>> FakeCaptureSystem::streams() const
{
    std::lock_guard lock(m_mutex);
    return m_streams;
}

std::shared_ptr<FakeStreamRecord> FakeCaptureSystem::lastStream() const
{
    std::lock_guard lock(m_mutex);
    return m_streams.empty() ? nullptr : m_streams.back();
}

std::shared_ptr<FakeStreamRecord> FakeCaptureSystem::firstScreenStream() const
{
    std::lock_guard lock(m_mutex);
    for (const auto& stream : m_streams)
        if (!stream->configuration.capturesAudio && !stream->configuration.capturesMicrophone)
            return stream;
    return nullptr;
}

std::vector<std::pair<bool, bool>> FakeCaptureSystem::contentQueries() const
{
    std::lock_guard lock(m_mutex);
    return m_queries;
}

ShareableDisplay FakeCaptureSystem::makeDisplay(uint32_t id, double width, double height, double x, double y)
{
    // The size appears twice, on its own and within the frame, and the two must agree.
    return { id, width, height, { x, y, width, height } };
}

ShareableWindow FakeCaptureSystem::makeWindow(uint32_t id, std::optional<QString> title, pid_t pid,
                                              QString application, double width, double height, int layer)
{
    ShareableWindow window;
    window.windowID = id;
    window.title = std::move(title);
    window.owningApplication = ShareableApplication { pid, std::move(application) };
    window.windowLayer = layer;
    window.frame = { 10, 10, width, height };
    window.onScreen = true;
    return window;
}

AudioSamplePtr makeFloatAudioSample(int64_t frames, uint32_t channels, float value, MediaTime pts,
                                    bool nonInterleaved, double rate)
{
    auto sample = std::make_shared<AudioSample>();
    sample->format = AudioFormat { true, rate, channels,
                                   AudioFormat::isFloat | (nonInterleaved ? AudioFormat::isNonInterleaved : 0u),
                                   32 };
    sample->frameCount = frames;
    sample->presentationTime = pts;
    // For 480 frames in stereo, the non-interleaved layout gives two buffers of 480 floats (1920
    // bytes each), the interleaved one a single buffer of 960 floats (3840 bytes).
    const size_t bufferCount = nonInterleaved ? channels : 1;
    const size_t perBuffer = static_cast<size_t>(frames) * (nonInterleaved ? 1 : channels);
    for (size_t b = 0; b < bufferCount; ++b) {
        std::vector<float> values(perBuffer, value);
        std::vector<std::byte> bytes(perBuffer * sizeof(float));
        // The buffers hold raw bytes, so the floats are copied over in the host's byte order.
        std::memcpy(bytes.data(), values.data(), bytes.size());
        sample->buffers.push_back(std::move(bytes));
    }
    return sample;
}

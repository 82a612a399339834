/*
 * Records from one source over the shared connection and turns the server's fragments into
 * timestamped AudioSample blocks for m_deliver. start() holds the connection's lock and waits for
 * the state callback to signal that the stream is ready. From then on the callbacks run on the
 * main loop's thread, which holds the same lock, so m_stream and m_running need no mutex of their
 * own. stop() and every failure after the stream's creation end in release().
 */
#include "platform/pulse/PulseRecordStream.h"

#include "platform/pulse/PulseConnection.h"

#include <pulse/pulseaudio.h>

#include <cstring>

PulseRecordStream::PulseRecordStream(std::shared_ptr<PulseConnection> connection, std::string device, bool isMonitor,
                                     int channels, Deliver deliver, Stopped stoppedByItself)
    : m_connection(std::move(connection))
    , m_device(std::move(device))
    , m_isMonitor(isMonitor)
    , m_channels(channels)
    , m_deliver(std::move(deliver))
    , m_stopped(std::move(stoppedByItself))
{
}

PulseRecordStream::~PulseRecordStream()
{
    // The callbacks carry a bare pointer to this object, so they must be detached before its
    // members go.
    stop();
}

void PulseRecordStream::start()
{
    PulseConnection::Lock lock(*m_connection);
    pa_context* context = m_connection->readyContext();

    pa_sample_spec spec { PA_SAMPLE_FLOAT32LE, uint32_t(audioSampleRate), static_cast<uint8_t>(m_channels) };
    pa_channel_map map;
    // Channels beyond the default layouts get AUX positions, so an unusual channel count still
    // yields a map.
    pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
    m_stream = pa_stream_new(context, m_isMonitor ? "Orvane system audio" : "Orvane microphone", &spec, &map);
    if (!m_stream) {
        const int code = pa_context_errno(context);
        throw PlatformError(PulseConnection::errorDomain, code, QString::fromUtf8(pa_strerror(code)));
    }
    pa_stream_set_state_callback(m_stream, &PulseRecordStream::onState, this);
    pa_stream_set_read_callback(m_stream, &PulseRecordStream::onRead, this);

    // Small fragments keep the blocks' arrival close to their capture.
    pa_buffer_attr attributes;
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.tlength = static_cast<uint32_t>(-1);
    attributes.prebuf = static_cast<uint32_t>(-1);
    attributes.minreq = static_cast<uint32_t>(-1);
    // 10 ms of audio: for stereo, 480 frames of 8 bytes, or 3840 bytes.
    attributes.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(10'000, &spec));
    // A chosen microphone that goes away ends the stream; the system audio follows
    // the server to its next output.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | (m_isMonitor ? 0 : PA_STREAM_DONT_MOVE));
    if (pa_stream_connect_record(m_stream, m_device.c_str(), &attributes, flags) < 0) {
        // Read before release(), which calls into the library again, while the context keeps only
        // its latest error.
        const int code = pa_context_errno(context);
        release();
        throw PlatformError(PulseConnection::errorDomain, code, QString::fromUtf8(pa_strerror(code)));
    }
    pa_stream* stream = m_stream;
    // onState signals every state change, which has the condition tested again. A failed stream
    // also ends the wait, so a refused source does not sit out the answer limit.
    const bool settled = m_connection->waitUntil([stream] {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    if (!settled || pa_stream_get_state(m_stream) != PA_STREAM_READY) {
        const int code = settled ? pa_context_errno(context) : PA_ERR_TIMEOUT;
        release();
        throw PlatformError(PulseConnection::errorDomain, code,
                            QStringLiteral("Could not record from %1: %2")
                                .arg(QString::fromStdString(m_device), QString::fromUtf8(pa_strerror(code))));
    }
    // Set only now, so that a failure while starting is reported by the exception alone and never
    // through m_stopped.
    m_running = true;
}

void PulseRecordStream::stop()
{
    PulseConnection::Lock lock(*m_connection);
    m_running = false;
    release();
}

// Call with the lock held. Does nothing without a stream, so stop() may follow a failed start or
// another stop().
void PulseRecordStream::release()
{
    if (!m_stream)
        return;
    // The callbacks go first: disconnecting still changes the stream's state afterwards, when this
    // object may be gone.
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_read_callback(m_stream, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)))
        pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
}

void PulseRecordStream::onState(pa_stream* stream, void* opaque)
{
    auto* self = static_cast<PulseRecordStream*>(opaque);
    // Signalled before the early return, since start() waits while m_running is still false.
    pa_threaded_mainloop_signal(self->m_connection->mainloop(), 0);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (!self->m_running || PA_STREAM_IS_GOOD(state))
        return;
    // The source vanished or the server went away.
    self->m_running = false;
    const int code = pa_context_errno(pa_stream_get_context(stream));
    // Runs with the lock held, once per start because m_running is already false. The dead stream
    // stays in m_stream until release().
    self->m_stopped(PlatformError(PulseConnection::errorDomain, code,
                                  QStringLiteral("Recording from %1 stopped: %2")
                                      .arg(QString::fromStdString(self->m_device), QString::fromUtf8(pa_strerror(code)))));
}

void PulseRecordStream::onRead(pa_stream*, size_t, void* opaque)
{
    static_cast<PulseRecordStream*>(opaque)->readAvailable();
}

void PulseRecordStream::readAvailable()
{
    const MediaTime arrival = HostClock().now();
    const size_t frameBytes = sizeof(float) * static_cast<size_t>(m_channels);
    std::vector<std::byte> data;
    while (pa_stream_readable_size(m_stream) > 0) {
        const void* bytes = nullptr;
        size_t length = 0;
        // No length means the buffer is empty and there is nothing to drop. A null pointer with a
        // length is a hole, which must be dropped like data.
        if (pa_stream_peek(m_stream, &bytes, &length) < 0 || length == 0)
            break;
        const size_t at = data.size();
        data.resize(at + length);
        if (bytes)
            std::memcpy(data.data() + at, bytes, length);
        else
            std::memset(data.data() + at, 0, length);
        pa_stream_drop(m_stream);
    }
    const auto frames = static_cast<int64_t>(data.size() / frameBytes);
    if (frames == 0)
        return;
    data.resize(static_cast<size_t>(frames) * frameBytes);

    auto sample = std::make_shared<AudioSample>();
    sample->format = AudioFormat { true, static_cast<double>(audioSampleRate), static_cast<uint32_t>(m_channels),
                                   AudioFormat::isFloat, 32 };
    sample->frameCount = frames;
    const int64_t lengthNs = frames * 1'000'000'000 / audioSampleRate;
    // 480 frames last 10,000,000 ns, so a microphone block is stamped 10 ms before its arrival.
    // The subtraction relies on the host clock counting nanoseconds.
    sample->presentationTime = MediaTime { arrival.value - (m_isMonitor ? 0 : lengthNs), arrival.timescale };
    sample->buffers.push_back(std::move(data));
    m_deliver(std::move(sample));
}

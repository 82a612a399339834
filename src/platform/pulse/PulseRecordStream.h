#pragma once

#include "platform/CaptureStream.h"

#include <functional>
#include <memory>
#include <string>

class PulseConnection;
struct pa_stream;

// One record stream from a source of the sound server, as 32-bit float at
// 48 kHz (the server converts). Blocks arrive on the server's thread, stamped on
// the host clock: a monitor's at arrival, a capture source's at arrival minus
// their length. A hole in the data arrives as silence of the hole's length.
class PulseRecordStream {
public:
    using Deliver = std::function<void(AudioSamplePtr)>;
    using Stopped = std::function<void(const PlatformError&)>;

    PulseRecordStream(std::shared_ptr<PulseConnection> connection, std::string device, bool isMonitor, int channels,
                      Deliver deliver, Stopped stoppedByItself);
    ~PulseRecordStream();

    PulseRecordStream(const PulseRecordStream&) = delete;
    PulseRecordStream& operator=(const PulseRecordStream&) = delete;

    // Throws PlatformError; nothing stays connected after a failure.
    void start();
    // No block is delivered once it returns.
    void stop();

private:
    static void onState(pa_stream* stream, void* self);
    static void onRead(pa_stream* stream, size_t bytes, void* self);
    void readAvailable();
    void release();

    std::shared_ptr<PulseConnection> m_connection;
    std::string m_device;
    bool m_isMonitor;
    int m_channels;
    Deliver m_deliver;
    Stopped m_stopped;
    pa_stream* m_stream = nullptr;
    bool m_running = false;
};

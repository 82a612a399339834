#pragma once

#include "platform/CaptureStream.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

struct pa_context;
struct pa_threaded_mainloop;

// The app's one connection to the sound server: a threaded main loop and a
// context, made again when the server went away since the last use. Every wait
// for the server's answer (connecting, a query, a stream's start) ends after
// answerLimit, so that a server that takes the connection and never answers
// fails the operation instead of holding it.
class PulseConnection {
public:
    static constexpr std::chrono::milliseconds defaultAnswerLimit { 5000 };

    // An empty server means the default one (PULSE_SERVER or the session's).
    explicit PulseConnection(std::string server = {}, std::chrono::milliseconds answerLimit = defaultAnswerLimit);
    ~PulseConnection();

    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // Holds the main loop's lock; every call on the context needs it.
    class Lock {
    public:
        explicit Lock(PulseConnection& connection);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        PulseConnection& m_connection;
    };

    // A ready context, connecting first when needed. Call with the lock held.
    // Throws PlatformError (domain "PulseAudio", code the server's error).
    pa_context* readyContext();
    pa_threaded_mainloop* mainloop() const { return m_mainloop; }
    // Waits for the main loop's signals until done() holds; false when the
    // answer limit passed first. Call with the lock held, once connecting began.
    bool waitUntil(const std::function<bool()>& done);

    // Throws PlatformError.
    std::vector<MicrophoneInfo> sources();
    // The channel count of a capture source, 0 when there is no such source.
    int sourceChannels(const std::string& name);

    static const QString errorDomain;

private:
    void disconnect();

    std::string m_server;
    std::chrono::milliseconds m_answerLimit;
    pa_threaded_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;
};

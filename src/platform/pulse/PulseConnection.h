#pragma once

#include "platform/CaptureStream.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

struct pa_context;
struct pa_operation;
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
    // answer limit passed first, from when on the server's next answer is
    // watched for. Call with the lock held, once connecting began.
    bool waitUntil(const std::function<bool()>& done);

    // Called when the server answers again after a wait for it ran out (it
    // hung, or was stopped and continued): what it lists may have changed.
    // Runs on the main loop's thread with the lock held, so it must not call
    // into the connection. An empty handler stops the calls.
    void setServerBackHandler(std::function<void()> handler);

    // Throws PlatformError.
    std::vector<MicrophoneInfo> sources();
    // The channel count of a capture source, 0 when there is no such source.
    int sourceChannels(const std::string& name);

    static const QString errorDomain;

private:
    void disconnect();
    void connect();
    // A wait ran out: the next answer of the server tells that it is back.
    void watchForReturn();
    // On the main loop's thread: the server answered.
    void answered();

    std::string m_server;
    std::chrono::milliseconds m_answerLimit;
    pa_threaded_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;
    // Under the main loop's lock.
    std::function<void()> m_serverBack;
    bool m_watchingForReturn = false;
    // A question whose answer is the first sign of the server's return.
    pa_operation* m_returnQuestion = nullptr;
};

/*
 * Keeps one PulseAudio context on a threaded mainloop and offers blocking queries over it. A query
 * takes the Lock, gets a context from readyContext(), starts an operation and sleeps in
 * waitUntil() until a callback signals the mainloop or the limit passes. Callbacks run on the
 * mainloop's thread with its lock held, so the members they share with callers need no other
 * mutex. After a timeout the connection is kept and watched, and the server-back handler runs once
 * when the server answers again.
 */
#include "platform/pulse/PulseConnection.h"

#include <pulse/pulseaudio.h>

#include <utility>

const QString PulseConnection::errorDomain = QStringLiteral("PulseAudio");

namespace {
QString describe(int code, const char* what)
{
    return QStringLiteral("%1: %2").arg(QString::fromUtf8(what), QString::fromUtf8(pa_strerror(code)));
}

PlatformError pulseError(int code, const char* what)
{
    return PlatformError(PulseConnection::errorDomain, code, describe(code, what));
}

// The user is told what to start, whatever the server's own code was.
PlatformError unreachable(int code)
{
    return PlatformError(CaptureStreamErrors::domain, CaptureStreamErrors::soundServerUnreachable,
                         describe(code, "Could not connect to the sound server"));
}

}

PulseConnection::PulseConnection(std::string server, std::chrono::milliseconds answerLimit)
    : m_server(std::move(server))
    , m_answerLimit(answerLimit)
{
    m_mainloop = pa_threaded_mainloop_new();
    pa_threaded_mainloop_set_name(m_mainloop, "Orvane.pulse");
    pa_threaded_mainloop_start(m_mainloop);
}

// The context goes while the lock is held, but the lock must be released before the stop, which
// waits for the mainloop's thread to end.
PulseConnection::~PulseConnection()
{
    {
        Lock lock(*this);
        disconnect();
    }
    pa_threaded_mainloop_stop(m_mainloop);
    pa_threaded_mainloop_free(m_mainloop);
}

PulseConnection::Lock::Lock(PulseConnection& connection)
    : m_connection(connection)
{
    pa_threaded_mainloop_lock(m_connection.m_mainloop);
}

PulseConnection::Lock::~Lock()
{
    pa_threaded_mainloop_unlock(m_connection.m_mainloop);
}

// Needs the lock held and m_context set. The wait releases the lock while it sleeps, so callbacks
// can run, and done() is tested again after every wake-up, so a stray signal does no harm.
bool PulseConnection::waitUntil(const std::function<bool()>& done)
{
    struct Expiry {
        pa_threaded_mainloop* mainloop;
        bool passed = false;
    } expiry { m_mainloop };
    // The timer counts in microseconds: a limit of 2000 ms becomes 2000000.
    const auto limit = static_cast<pa_usec_t>(std::chrono::microseconds(m_answerLimit).count());
    pa_time_event* timer = pa_context_rttime_new(
        m_context, pa_rtclock_now() + limit,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
            auto* e = static_cast<Expiry*>(data);
            e->passed = true;
            pa_threaded_mainloop_signal(e->mainloop, 0);
        },
        &expiry);
    while (!done() && !expiry.passed)
        pa_threaded_mainloop_wait(m_mainloop);
    // The timer points at expiry on this stack frame, so it has to be freed before the return.
    if (timer)
        pa_threaded_mainloop_get_api(m_mainloop)->time_free(timer);
    // Asked once more, so that an answer arriving together with the timeout still counts.
    if (done())
        return true;
    watchForReturn();
    return false;
}

// The handler runs on the mainloop's thread with the lock held, so it must not call anything here
// that takes the Lock; it should pass the news on to another thread.
void PulseConnection::setServerBackHandler(std::function<void()> handler)
{
    Lock lock(*this);
    m_serverBack = std::move(handler);
}

// Called after each timeout. At most one question is outstanding, however many waits expire in the
// meantime.
void PulseConnection::watchForReturn()
{
    m_watchingForReturn = true;
    // A connection still being made tells by becoming ready; a made one by
    // answering a question asked now, which a stopped server answers once it
    // runs again. No polling either way.
    if (m_returnQuestion || !m_context || pa_context_get_state(m_context) != PA_CONTEXT_READY)
        return;
    m_returnQuestion = pa_context_get_server_info(
        m_context, [](pa_context*, const pa_server_info*, void* self) { static_cast<PulseConnection*>(self)->answered(); },
        this);
}

// Reached both from the server-info reply and whenever a context becomes ready. Clearing the flag
// as it is read gives one handler call per watch, and none for an ordinary connect.
void PulseConnection::answered()
{
    if (m_returnQuestion) {
        pa_operation_unref(m_returnQuestion);
        m_returnQuestion = nullptr;
    }
    if (!std::exchange(m_watchingForReturn, false))
        return;
    if (m_serverBack)
        m_serverBack();
}

namespace {
// Runs the operation to its end; the lock is held.
void await(PulseConnection& connection, pa_operation* operation, const char* what)
{
    if (!operation)
        return;
    const bool answered
        = connection.waitUntil([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
    // Cancelled before the throw, because the callback's data lives on the caller's stack, which
    // the exception unwinds.
    if (!answered)
        pa_operation_cancel(operation);
    pa_operation_unref(operation);
    if (!answered)
        throw pulseError(PA_ERR_TIMEOUT, what);
}
}

// Needs the lock held. Leaves m_watchingForReturn alone, so a later connection that becomes ready
// still reports the server's return.
void PulseConnection::disconnect()
{
    if (m_returnQuestion) {
        pa_operation_cancel(m_returnQuestion);
        pa_operation_unref(m_returnQuestion);
        m_returnQuestion = nullptr;
    }
    if (!m_context)
        return;
    // The callback is removed first, as disconnecting changes the state and would call it.
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
}

// Only begins the connection; readyContext() waits for it to settle. An empty server name means
// PulseAudio's default, and no sound server is started if none runs.
void PulseConnection::connect()
{
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Orvane");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "orvane");
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "production");
    m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_mainloop), "Orvane", properties);
    pa_proplist_free(properties);
    pa_context_set_state_callback(
        m_context,
        [](pa_context* context, void* data) {
            auto* self = static_cast<PulseConnection*>(data);
            pa_threaded_mainloop_signal(self->m_mainloop, 0);
            if (pa_context_get_state(context) == PA_CONTEXT_READY)
                self->answered();
        },
        this);
    if (pa_context_connect(m_context, m_server.empty() ? nullptr : m_server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        // Read before disconnect() drops the context that holds the code.
        const int code = pa_context_errno(m_context);
        disconnect();
        throw unreachable(code);
    }
}

// Needs the lock held. Reuses a ready context, replaces a failed or ended one, and otherwise waits
// until the state settles. On a timeout the context is kept for the next call; on a failure it is
// dropped.
pa_context* PulseConnection::readyContext()
{
    if (m_context) {
        const pa_context_state_t state = pa_context_get_state(m_context);
        if (state == PA_CONTEXT_READY)
            return m_context;
        if (!PA_CONTEXT_IS_GOOD(state))
            disconnect();
    }
    // A connection that a hung server has not answered yet is waited for
    // again rather than made anew: its answer is what tells the server is back.
    if (!m_context)
        connect();
    pa_context* context = m_context;
    const bool settled = waitUntil([context] {
        const pa_context_state_t state = pa_context_get_state(context);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (!settled)
        throw unreachable(PA_ERR_TIMEOUT);
    if (pa_context_get_state(m_context) != PA_CONTEXT_READY) {
        const int code = pa_context_errno(m_context);
        disconnect();
        throw unreachable(code);
    }
    return m_context;
}

std::vector<MicrophoneInfo> PulseConnection::sources()
{
    struct Listing {
        pa_threaded_mainloop* mainloop;
        std::vector<MicrophoneInfo> found;
    } listing { m_mainloop, {} };
    Lock lock(*this);
    pa_context* context = readyContext();
    await(*this, pa_context_get_source_info_list(
                     context, [](pa_context*, const pa_source_info* info, int eol, void* data) {
                         auto* l = static_cast<Listing*>(data);
                         // The list ends with a call that carries no source; only then is the
                         // waiter woken.
                         if (eol || !info) {
                             pa_threaded_mainloop_signal(l->mainloop, 0);
                             return;
                         }
                         // A source that monitors a sink carries what is being played, not a
                         // microphone.
                         if (info->monitor_of_sink != PA_INVALID_INDEX)
                             return;
                         l->found.push_back({ QString::fromUtf8(info->name),
                                              QString::fromUtf8(info->description ? info->description : info->name) });
                     },
                     &listing),
          "Could not list the sound server's sources");
    return listing.found;
}

// Gives 0 when no source has this name or when it is a sink's monitor.
int PulseConnection::sourceChannels(const std::string& name)
{
    struct Query {
        pa_threaded_mainloop* mainloop;
        int channels = 0;
    } query { m_mainloop };
    Lock lock(*this);
    pa_context* context = readyContext();
    await(*this, pa_context_get_source_info_by_name(
                     context, name.c_str(), [](pa_context*, const pa_source_info* info, int eol, void* data) {
                         auto* q = static_cast<Query*>(data);
                         if (!eol && info && info->monitor_of_sink == PA_INVALID_INDEX)
                             q->channels = info->sample_spec.channels;
                         // Also signalled for the call that carries the source; the waiter then
                         // sees the operation still running and sleeps on.
                         pa_threaded_mainloop_signal(q->mainloop, 0);
                     },
                     &query),
          "Could not ask the sound server about a source");
    return query.channels;
}

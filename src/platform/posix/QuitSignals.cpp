/*
 * Carries quit signals from an async signal handler into the Qt event loop through a non-blocking
 * pipe. onSignal writes the signal number as one byte, the notifier wakes on the read end, and
 * drain() emits received() for each byte. The pipe is file-wide, as a signal handler gets no
 * object pointer, which is why only one instance may exist.
 */
#include "platform/posix/QuitSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

namespace {

constexpr int handled[QuitSignals::handledCount] = { SIGTERM, SIGINT, SIGHUP };
int pipeEnds[2] = { -1, -1 };

void onSignal(int number)
{
    // write() may change errno, and the interrupted code may be about to read it.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // Nothing else is safe here; a full pipe already holds a request.
    (void)::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

}

QuitSignals::QuitSignals(QObject* parent)
    : QObject(parent)
{
    // An open read end means another instance still owns the pipe.
    if (pipeEnds[0] >= 0)
        throw std::logic_error("QuitSignals exists already");
    if (::pipe2(pipeEnds, O_NONBLOCK | O_CLOEXEC) != 0)
        throw std::runtime_error("QuitSignals: no pipe");
    m_notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::drain);
    struct sigaction action { };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(handled); ++i) {
        struct sigaction& before = m_before[i];
        ::sigaction(handled[i], nullptr, &before);
        // A signal ignored by whoever started us (nohup ignores SIGHUP) stays ignored.
        if (before.sa_handler == SIG_IGN)
            continue;
        ::sigaction(handled[i], &action, nullptr);
        m_installed[i] = true;
    }
}

QuitSignals::~QuitSignals()
{
    // The old handlers go back before the pipe closes, so that onSignal never writes to a closed
    // descriptor.
    for (size_t i = 0; i < std::size(handled); ++i)
        if (m_installed[i])
            ::sigaction(handled[i], &m_before[i], nullptr);
    delete m_notifier;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

QList<int> QuitSignals::keptIgnored() const
{
    QList<int> ignored;
    for (size_t i = 0; i < std::size(handled); ++i)
        if (!m_installed[i])
            ignored << handled[i];
    return ignored;
}

void QuitSignals::drain()
{
    // Reads until the pipe is empty, which the non-blocking end reports as an error instead of
    // waiting.
    unsigned char bytes[64];
    ssize_t n;
    while ((n = ::read(pipeEnds[0], bytes, sizeof bytes)) > 0)
        for (ssize_t i = 0; i < n; ++i)
            emit received(bytes[i]);
}

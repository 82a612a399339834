#include "services/ClaudeOutputPipe.h"

#include "services/ClaudeTranslationError.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {
// One read per readiness, so that a child that floods its output cannot hold
// the event loop.
constexpr size_t chunkBytes = 64 * 1024;
}

ClaudeOutputPipe::ClaudeOutputPipe()
{
    int ends[2];
    // Neither end is inherited as it is; the child gets its end as descriptor 1.
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throw ClaudeSystemError(QString::fromLocal8Bit(std::strerror(errno)));
    m_read = ends[0];
    m_write = ends[1];
    // Only our end: the child writes to a blocking pipe as it would to any.
    ::fcntl(m_read, F_SETFL, ::fcntl(m_read, F_GETFL) | O_NONBLOCK);
}

ClaudeOutputPipe::~ClaudeOutputPipe()
{
    close();
    closeWriteEnd();
}

void ClaudeOutputPipe::closeWriteEnd()
{
    if (m_write >= 0)
        ::close(m_write);
    m_write = -1;
}

void ClaudeOutputPipe::childStarted(Receive receive, Ended ended)
{
    closeWriteEnd();
    m_receive = std::move(receive);
    m_ended = std::move(ended);
    m_notifier = std::make_unique<QSocketNotifier>(m_read, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { readSome(); });
}

void ClaudeOutputPipe::close()
{
    m_notifier.reset();
    if (m_read >= 0)
        ::close(m_read);
    m_read = -1;
}

void ClaudeOutputPipe::readSome()
{
    QByteArray bytes(qsizetype(chunkBytes), Qt::Uninitialized);
    ssize_t n;
    do
        n = ::read(m_read, bytes.data(), chunkBytes);
    while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return;
    if (n <= 0) {
        // The callbacks may end this pipe's owner: nothing is touched after them.
        const Ended ended = m_ended;
        close();
        if (ended)
            ended();
        return;
    }
    bytes.truncate(qsizetype(n));
    if (!m_receive(bytes))
        close();
}

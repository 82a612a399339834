#pragma once

#include <QByteArray>

#include <functional>
#include <memory>

class QSocketNotifier;

// The conversation child's standard output, read through a pipe of our own.
// Qt reports the end of a child's output channel only once the child has
// exited; a child that closes its output and keeps running must count as
// ended as soon as it does, so the read end is watched here.
class ClaudeOutputPipe {
public:
    // Bytes as they come; false when no more are wanted, which closes the pipe.
    using Receive = std::function<bool(const QByteArray&)>;
    // The output has ended (or could no longer be read).
    using Ended = std::function<void()>;

    // Throws a ClaudeSystemError when the pipe cannot be made.
    ClaudeOutputPipe();
    ~ClaudeOutputPipe();
    ClaudeOutputPipe(const ClaudeOutputPipe&) = delete;
    ClaudeOutputPipe& operator=(const ClaudeOutputPipe&) = delete;

    // The descriptor the child takes as its standard output.
    int childEnd() const { return m_write; }
    // Once the child has started: our copy of its end goes, so that the
    // child's closing is seen, and reading begins.
    void childStarted(Receive receive, Ended ended);
    // Stops reading; nothing is delivered afterwards.
    void close();

private:
    void readSome();
    void closeWriteEnd();

    int m_read = -1;
    int m_write = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    Receive m_receive;
    Ended m_ended;
};

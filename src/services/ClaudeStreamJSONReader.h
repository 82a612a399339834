#pragma once

#include "core/VKText.h"
#include "platform/threading/Guarded.h"

#include <QByteArray>
#include <QPromise>
#include <QString>

#include <QCoroTask>

#include <deque>
#include <memory>
#include <optional>

// Reads the conversation child's output line by line and hands each result
// record to the one request waiting for it; keeps the tail of the child's
// error output for messages.
class StreamJSONReader : public std::enable_shared_from_this<StreamJSONReader> {
public:
    // Output bytes, in any pieces.
    void receive(const QByteArray& bytes);
    void receiveStderr(const QByteArray& bytes);
    // The child's output has ended (or the session was closed); fails a waiting request.
    void finish();
    // The next result line, waiting at most `timeout` seconds.
    QCoro::Task<QByteArray> nextResult(double timeout);
    // The time-out of request `id`.
    void expire(qint64 id, double timeout);
    // The last part of the error output, or nothing.
    std::optional<QString> stderrText();
    bool isFinished();

    static constexpr qsizetype stderrTailBytes = 2000;
    static constexpr int stderrTextCharacters = 300;

private:
    struct Pending {
        qint64 id = 0;
        std::shared_ptr<QPromise<QByteArray>> promise;
    };
    static void resume(const Pending& request, const QByteArray& line);
    void fail(const Pending& request, const VKText& text);

    struct State {
        QByteArray buffer;
        std::deque<QByteArray> results;
        std::optional<Pending> pending;
        qint64 nextID = 0;
        bool finished = false;
        QByteArray stderrTail;
    };
    Guarded<State> m_state;
};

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
// error output for messages. What it holds is bounded: a line longer than
// maxLineBytes, or more than maxQueuedResults result lines that nobody asked
// for, is bad output that ends the reader (and, through its owner, the child).
class StreamJSONReader : public std::enable_shared_from_this<StreamJSONReader> {
public:
    // Output bytes, in any pieces; each byte is looked at once. False once the
    // output turned out bad: no more is wanted, and the child should be ended.
    bool receive(const QByteArray& bytes);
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
    // The unfinished last line and the result lines waiting for a request.
    qsizetype bufferedBytes();
    qsizetype queuedResults();

    static constexpr qsizetype stderrTailBytes = 2000;
    static constexpr int stderrTextCharacters = 300;
    // Far above any answer to one sentence.
    static constexpr qsizetype maxLineBytes = qsizetype(1) << 20;
    // A late answer after a time-out or a doubled record is one line.
    static constexpr qsizetype maxQueuedResults = 8;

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
        bool rejected = false;
        QByteArray stderrTail;
    };
    // Drops everything held and takes the waiting request.
    static std::optional<Pending> rejectOutput(State& state);
    // Hands on a complete line; false when it was one result too many.
    static bool takeLine(State& state, QByteArray line, std::optional<std::pair<Pending, QByteArray>>& answered);

    Guarded<State> m_state;
};

/*
 * Cuts the child's output into lines, drops those that are not results, and pairs each result with
 * the waiting request or queues it for the next one. A request is a promise held in the locked
 * state. An answer, the end of output, a time-out or bad output takes it out under the lock, so
 * only one of them can complete it. Completion happens after the lock is released, so code that it
 * sets off can call the reader again.
 */
#include "services/ClaudeStreamJSONReader.h"

#include "services/ClaudeChild.h"
#include "services/ClaudeConversation.h"
#include "services/ClaudeTranslationError.h"

#include <QCoroFuture>
#include <QFuture>

void StreamJSONReader::resume(const Pending& request, const QByteArray& line)
{
    request.promise->addResult(line);
    request.promise->finish();
}

void StreamJSONReader::fail(const Pending& request, const VKText& text)
{
    request.promise->setException(std::make_exception_ptr(ClaudeTranslationError(text)));
    request.promise->finish();
}

// The caller holds the lock. Rejection is final: later output is refused, and since the queue is
// emptied too, a later request fails at once.
std::optional<StreamJSONReader::Pending> StreamJSONReader::rejectOutput(State& state)
{
    state.rejected = true;
    state.finished = true;
    state.buffer = QByteArray();
    state.results.clear();
    std::optional<Pending> request;
    request.swap(state.pending);
    return request;
}

bool StreamJSONReader::takeLine(State& state, QByteArray line, std::optional<std::pair<Pending, QByteArray>>& answered)
{
    if (!ClaudeConversation::isResultLine(line))
        return true;
    // Clearing the request sends a second result in the same bytes to the queue. No new request
    // can be stored while the lock is held, so one call answers at most one.
    if (state.pending) {
        answered.emplace(*state.pending, std::move(line));
        state.pending.reset();
        return true;
    }
    // With 8 results unclaimed, a ninth is refused.
    if (qsizetype(state.results.size()) >= maxQueuedResults)
        return false;
    state.results.push_back(std::move(line));
    return true;
}

bool StreamJSONReader::receive(const QByteArray& bytes)
{
    std::optional<std::pair<Pending, QByteArray>> answered;
    std::optional<Pending> refused;
    bool wanted = true;
    {
        const auto state = m_state.lock();
        if (state->rejected)
            return false;
        // Only the new bytes are searched: the buffer never holds a line feed.
        qsizetype start = 0;
        qsizetype end;
        while (wanted && (end = bytes.indexOf('\n', start)) >= 0) {
            if (state->buffer.size() + (end - start) > maxLineBytes) {
                wanted = false;
                break;
            }
            // Joins a line split across calls: after "ab", the bytes "c\nde" give the line "abc",
            // and "de" stays in the buffer.
            QByteArray line = state->buffer.isEmpty() ? bytes.mid(start, end - start) : state->buffer + bytes.mid(start, end - start);
            state->buffer.clear();
            start = end + 1;
            wanted = takeLine(*state, std::move(line), answered);
        }
        // The unfinished rest obeys the same limit, so output without line feeds cannot grow the
        // buffer past 1 MiB.
        if (wanted) {
            if (state->buffer.size() + (bytes.size() - start) > maxLineBytes)
                wanted = false;
            else
                state->buffer.append(bytes.constData() + start, bytes.size() - start);
        }
        if (!wanted)
            refused = rejectOutput(*state);
    }
    // A request answered from these bytes keeps its answer even if a later line in them is bad;
    // the rejection then finds nobody waiting.
    if (answered)
        resume(answered->first, answered->second);
    if (refused)
        fail(*refused, ClaudeTexts::unreadableData());
    return wanted;
}

void StreamJSONReader::receiveStderr(const QByteArray& bytes)
{
    const auto state = m_state.lock();
    state->stderrTail.append(bytes);
    // Drops the oldest bytes: 1990 held plus 50 new make 2040, so the first 40 go.
    if (state->stderrTail.size() > stderrTailBytes)
        state->stderrTail.remove(0, state->stderrTail.size() - stderrTailBytes);
}

void StreamJSONReader::finish()
{
    std::optional<Pending> request;
    {
        const auto state = m_state.lock();
        // Queued results stay available after the end, but a last line without its line feed is
        // never handed on. A repeated call finds no request and does nothing more.
        state->finished = true;
        request.swap(state->pending);
    }
    if (request)
        fail(*request, ClaudeConversation::appendingStderrTail(ClaudeTexts::endedUnexpectedly(), stderrText()));
}

// There is room for one waiting request, so a caller must let one call end before making the next.
// Queued results are served first, even when the output has ended.
QCoro::Task<QByteArray> StreamJSONReader::nextResult(double timeout)
{
    std::optional<QByteArray> queued;
    std::optional<QFuture<QByteArray>> answer;
    qint64 id = 0;
    {
        const auto state = m_state.lock();
        if (!state->results.empty()) {
            queued = std::move(state->results.front());
            state->results.pop_front();
        } else if (!state->finished) {
            id = ++state->nextID;
            auto promise = std::make_shared<QPromise<QByteArray>>();
            promise->start();
            answer = promise->future();
            state->pending = Pending { id, std::move(promise) };
        }
    }
    if (queued)
        co_return *queued;
    if (!answer)
        throw ClaudeTranslationError(ClaudeConversation::appendingStderrTail(ClaudeTexts::hasEnded(), stderrText()));

    // The weak reference keeps a pending timer from prolonging the reader's life.
    afterSeconds(timeout, [weak = weak_from_this(), id, timeout] {
        if (const auto reader = weak.lock())
            reader->expire(id, timeout);
    });
    co_return co_await *answer;
}

void StreamJSONReader::expire(qint64 id, double timeout)
{
    std::optional<Pending> request;
    {
        const auto state = m_state.lock();
        // Timers are not cancelled, so the id tells them apart: if request 1 was answered and
        // request 2 is waiting, the timer of 1 leaves 2 alone.
        if (state->pending && state->pending->id == id)
            request.swap(state->pending);
    }
    if (request)
        fail(*request, ClaudeTexts::translationTimedOut(timeout));
}

std::optional<QString> StreamJSONReader::stderrText()
{
    QString text;
    {
        const auto state = m_state.lock();
        text = QString::fromUtf8(state->stderrTail);
    }
    // Error output of nothing but white space counts as none.
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return ClaudeConversation::lastCharacters(text, stderrTextCharacters);
}

bool StreamJSONReader::isFinished()
{
    const auto state = m_state.lock();
    return state->finished;
}

qsizetype StreamJSONReader::bufferedBytes()
{
    const auto state = m_state.lock();
    qsizetype total = state->buffer.size();
    for (const QByteArray& line : state->results)
        total += line.size();
    return total;
}

qsizetype StreamJSONReader::queuedResults()
{
    const auto state = m_state.lock();
    return qsizetype(state->results.size());
}

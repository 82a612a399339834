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

void StreamJSONReader::receive(const QByteArray& bytes)
{
    std::optional<std::pair<Pending, QByteArray>> answered;
    {
        const auto state = m_state.lock();
        state->buffer.append(bytes);
        qsizetype end;
        while ((end = state->buffer.indexOf('\n')) >= 0) {
            QByteArray line = state->buffer.left(end);
            state->buffer.remove(0, end + 1);
            if (!ClaudeConversation::isResultLine(line))
                continue;
            if (state->pending) {
                answered.emplace(*state->pending, std::move(line));
                state->pending.reset();
            } else {
                state->results.push_back(std::move(line));
            }
        }
    }
    if (answered)
        resume(answered->first, answered->second);
}

void StreamJSONReader::receiveStderr(const QByteArray& bytes)
{
    const auto state = m_state.lock();
    state->stderrTail.append(bytes);
    if (state->stderrTail.size() > stderrTailBytes)
        state->stderrTail.remove(0, state->stderrTail.size() - stderrTailBytes);
}

void StreamJSONReader::finish()
{
    std::optional<Pending> request;
    {
        const auto state = m_state.lock();
        state->finished = true;
        request.swap(state->pending);
    }
    if (request)
        fail(*request, ClaudeConversation::appendingStderrTail(ClaudeTexts::endedUnexpectedly(), stderrText()));
}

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

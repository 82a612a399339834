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
        std::lock_guard guard(lock);
        buffer.append(bytes);
        qsizetype end;
        while ((end = buffer.indexOf('\n')) >= 0) {
            QByteArray line = buffer.left(end);
            buffer.remove(0, end + 1);
            if (!ClaudeConversation::isResultLine(line))
                continue;
            if (pending) {
                answered.emplace(*pending, std::move(line));
                pending.reset();
            } else {
                results.push_back(std::move(line));
            }
        }
    }
    if (answered)
        resume(answered->first, answered->second);
}

void StreamJSONReader::receiveStderr(const QByteArray& bytes)
{
    std::lock_guard guard(lock);
    stderrTail.append(bytes);
    if (stderrTail.size() > stderrTailBytes)
        stderrTail.remove(0, stderrTail.size() - stderrTailBytes);
}

void StreamJSONReader::finish()
{
    std::optional<Pending> request;
    {
        std::lock_guard guard(lock);
        finished = true;
        request.swap(pending);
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
        std::lock_guard guard(lock);
        if (!results.empty()) {
            queued = std::move(results.front());
            results.pop_front();
        } else if (!finished) {
            id = ++nextID;
            auto promise = std::make_shared<QPromise<QByteArray>>();
            promise->start();
            answer = promise->future();
            pending = Pending { id, std::move(promise) };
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
        std::lock_guard guard(lock);
        if (pending && pending->id == id)
            request.swap(pending);
    }
    if (request)
        fail(*request, ClaudeTexts::translationTimedOut(timeout));
}

std::optional<QString> StreamJSONReader::stderrText()
{
    QString text;
    {
        std::lock_guard guard(lock);
        text = QString::fromUtf8(stderrTail);
    }
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return ClaudeConversation::lastCharacters(text, stderrTextCharacters);
}

bool StreamJSONReader::isFinished()
{
    std::lock_guard guard(lock);
    return finished;
}

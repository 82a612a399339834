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

std::optional<StreamJSONReader::Pending> StreamJSONReader::rejectOutput()
{
    rejected = true;
    finished = true;
    buffer = QByteArray();
    results.clear();
    std::optional<Pending> request;
    request.swap(pending);
    return request;
}

bool StreamJSONReader::takeLine(QByteArray line, std::optional<std::pair<Pending, QByteArray>>& answered)
{
    if (!ClaudeConversation::isResultLine(line))
        return true;
    if (pending) {
        answered.emplace(*pending, std::move(line));
        pending.reset();
        return true;
    }
    if (qsizetype(results.size()) >= maxQueuedResults)
        return false;
    results.push_back(std::move(line));
    return true;
}

bool StreamJSONReader::receive(const QByteArray& bytes)
{
    std::optional<std::pair<Pending, QByteArray>> answered;
    std::optional<Pending> refused;
    bool wanted = true;
    {
        std::lock_guard guard(lock);
        if (rejected)
            return false;
        // Only the new bytes are searched: the buffer never holds a line feed.
        qsizetype start = 0;
        qsizetype end;
        while (wanted && (end = bytes.indexOf('\n', start)) >= 0) {
            if (buffer.size() + (end - start) > maxLineBytes) {
                wanted = false;
                break;
            }
            QByteArray line = buffer.isEmpty() ? bytes.mid(start, end - start) : buffer + bytes.mid(start, end - start);
            buffer.clear();
            start = end + 1;
            wanted = takeLine(std::move(line), answered);
        }
        if (wanted) {
            if (buffer.size() + (bytes.size() - start) > maxLineBytes)
                wanted = false;
            else
                buffer.append(bytes.constData() + start, bytes.size() - start);
        }
        if (!wanted)
            refused = rejectOutput();
    }
    if (answered)
        resume(answered->first, answered->second);
    if (refused)
        fail(*refused, ClaudeTexts::unreadableData());
    return wanted;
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

qsizetype StreamJSONReader::bufferedBytes()
{
    std::lock_guard guard(lock);
    qsizetype total = buffer.size();
    for (const QByteArray& line : results)
        total += line.size();
    return total;
}

qsizetype StreamJSONReader::queuedResults()
{
    std::lock_guard guard(lock);
    return qsizetype(results.size());
}

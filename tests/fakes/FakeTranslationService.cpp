/*
 * Answers translation requests either directly through answer or through a promise that the test
 * settles later. Held promises are kept in call order, and complete and fail pick them by index.
 */
#include "fakes/FakeTranslationService.h"

#include <QCoroFuture>

QCoro::Task<std::optional<VKText>> FakeTranslationService::checkAvailability()
{
    co_await enter(QStringLiteral("checkAvailability"));
    // A copy first: co_return moves from the lvalue it is given.
    std::optional<VKText> answer = availability;
    co_return answer;
}

QCoro::Task<Translation> FakeTranslationService::translate(QString text, QStringList context)
{
    translateCalls << Call { text, context };
    if (!holdTranslations) {
        co_await enter(QStringLiteral("translate"));
        // answer is called after enter, so it is the function set at that moment that counts.
        co_return answer(text);
    }
    record(QStringLiteral("translate"));
    auto promise = std::make_shared<QPromise<Translation>>();
    // A promise must be started before it can take a result.
    promise->start();
    const QFuture<Translation> future = promise->future();
    m_held << promise;
    co_return co_await future;
}

int FakeTranslationService::pending() const
{
    int count = 0;
    for (const auto& promise : m_held)
        if (promise && !promise->future().isFinished())
            ++count;
    return count;
}

void FakeTranslationService::complete(qsizetype call, Translation translation)
{
    auto& promise = m_held[call];
    promise->addResult(std::move(translation));
    promise->finish();
}

void FakeTranslationService::complete(qsizetype call)
{
    // One index picks both the text and the promise, so the two lists line up only when each
    // translate call so far was held.
    complete(call, answer(translateCalls[call].text));
}

void FakeTranslationService::fail(qsizetype call, std::exception_ptr error)
{
    auto& promise = m_held[call];
    // The waiting translate call rethrows this exception from its co_await.
    promise->setException(error);
    promise->finish();
}

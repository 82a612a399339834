#pragma once

#include <QFuture>
#include <QPromise>

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

// Runs work once through post, which hands the job it is given to another
// thread, and returns a future of work's value or exception. The exception goes
// through the promise as it is, so that it keeps its own type at co_await
// (QtConcurrent::run would wrap it in QUnhandledException).
template <class Post, class F>
auto runPromised(Post&& post, F work) -> QFuture<std::invoke_result_t<F&>>
{
    using T = std::invoke_result_t<F&>;
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    std::forward<Post>(post)(std::function<void()>([promise, work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<T>)
                work();
            else
                promise->addResult(work());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    }));
    return future;
}

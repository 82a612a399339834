#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>

// One named thread that runs submitted work strictly in order. Repeating timers
// fire on the same thread; each fire is queued behind the work submitted before it.
class SerialQueue {
public:
    using Clock = std::chrono::steady_clock;
    using TimerID = uint64_t;

    explicit SerialQueue(std::string label);
    // Runs what is already queued, then ends the thread. Timers are cancelled.
    ~SerialQueue();

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return m_label; }
    // True on this queue's own thread.
    bool isCurrent() const;

    void async(std::function<void()> work);

    // Runs work here and waits for its value. Must not be called on this queue.
    template <class F>
    auto sync(F&& work) -> decltype(work())
    {
        using R = decltype(work());
        std::packaged_task<R()> task(std::forward<F>(work));
        auto result = task.get_future();
        async([&task] { task(); });
        return result.get();
    }

    // Fires every interval, the first time one interval from now. Deadlines are
    // kept on a fixed grid (start + n·interval), so late fires do not drift.
    TimerID startTimer(Clock::duration interval, std::function<void()> fire);
    void cancelTimer(TimerID id);

private:
    struct Timer {
        Clock::duration interval;
        Clock::time_point next;
        std::function<void()> fire;
    };

    void run();

    std::string m_label;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_work;
    std::map<TimerID, Timer> m_timers;
    TimerID m_nextTimer = 1;
    bool m_stopping = false;
    std::thread m_thread;
};

#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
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
    // Called from the queue's own work, it does not wait for the thread.
    ~SerialQueue();

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return m_label; }
    // True on this queue's own thread.
    bool isCurrent() const;
    // For work that belongs to this queue's thread alone: ends the program,
    // naming the operation, when called anywhere else. Two thread ids compared,
    // so it stays on in every build.
    void expectCurrent(const char* operation) const;
    // The opposite, for waits on this queue that would never end if made from it.
    void expectNotCurrent(const char* operation) const;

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

    // Fires every interval, the first time after firstDelay (at once by default). Deadlines are kept on a
    // fixed grid (start + n·interval), so late fires do not drift; at most one
    // fire of a timer waits in the queue, so missed periods merge.
    TimerID startTimer(Clock::duration interval, std::function<void()> fire, Clock::duration firstDelay = {});
    void cancelTimer(TimerID id);

private:
    struct Timer {
        Clock::duration interval;
        Clock::time_point next;
        // Shared with the fire running now, so that cancelling the timer
        // meanwhile cannot free it; a fire copies no callback.
        std::shared_ptr<const std::function<void()>> fire;
        // A fire is waiting in the queue; periods missed meanwhile merge into it.
        bool queued = false;
    };
    // Shared with the thread, so that a queue destroyed by its own work can let
    // the thread finish on its own instead of joining itself.
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> work;
        std::map<TimerID, Timer> timers;
        TimerID nextTimer = 1;
        bool stopping = false;
    };

    static void run(const std::shared_ptr<State>& state, const std::string& label);

    std::string m_label;
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

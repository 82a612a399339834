/*
 * One thread loops over a mutex-guarded state that callers fill: async() appends work,
 * startTimer() adds a timer, and both wake the loop. run() first turns due timers into queued
 * work, then runs one item with the mutex released, and sleeps only when nothing is queued. The
 * destructor sets the stop flag, which run() looks at only once the queue is empty.
 */
#include "platform/threading/SerialQueue.h"

#include <QtGlobal>

#include <pthread.h>

SerialQueue::SerialQueue(std::string label)
    : m_label(std::move(label))
    , m_state(std::make_shared<State>())
{
    m_thread = std::thread([state = m_state, label = m_label] { run(state, label); });
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
        m_state->timers.clear();
    }
    m_state->wake.notify_all();
    // A thread cannot join itself, so work that destroys its own queue detaches the thread, which
    // goes on with its own reference to the state.
    if (isCurrent())
        m_thread.detach();
    else if (m_thread.joinable())
        m_thread.join();
}

bool SerialQueue::isCurrent() const
{
    return std::this_thread::get_id() == m_thread.get_id();
}

void SerialQueue::expectCurrent(const char* operation) const
{
    // A fatal message: the log writes it before the program ends.
    if (!isCurrent())
        qFatal("%s must run on %s", operation, m_label.c_str());
}

void SerialQueue::expectNotCurrent(const char* operation) const
{
    if (isCurrent())
        qFatal("%s must not run on %s", operation, m_label.c_str());
}

void SerialQueue::async(std::function<void()> work)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->work.push_back(std::move(work));
    }
    m_state->wake.notify_one();
}

SerialQueue::TimerID SerialQueue::startTimer(Clock::duration interval, std::function<void()> fire, Clock::duration firstDelay)
{
    std::lock_guard lock(m_state->mutex);
    const TimerID id = m_state->nextTimer++;
    m_state->timers.emplace(id, Timer { interval, Clock::now() + firstDelay, std::make_shared<const std::function<void()>>(std::move(fire)) });
    m_state->wake.notify_one();
    return id;
}

void SerialQueue::cancelTimer(TimerID id)
{
    std::lock_guard lock(m_state->mutex);
    m_state->timers.erase(id);
}

void SerialQueue::run(const std::shared_ptr<State>& state, const std::string& label)
{
    // Linux limits thread names to 15 characters.
    pthread_setname_np(pthread_self(), label.substr(0, 15).c_str());
    State& s = *state;
    std::unique_lock lock(s.mutex);
    for (;;) {
        const auto now = Clock::now();
        // Due timers join the queue behind the work already in it.
        for (auto& [id, timer] : s.timers) {
            if (timer.next > now)
                continue;
            // Steps along the grid past now: with a 10 ms interval, a deadline at 100 and now at
            // 125, next becomes 130. The interval must be positive or this loop would not end.
            while (timer.next <= now)
                timer.next += timer.interval;
            if (timer.queued)
                continue;
            timer.queued = true;
            const TimerID timerID = id;
            s.work.push_back([&s, timerID] {
                std::shared_ptr<const std::function<void()>> fire;
                {
                    std::lock_guard l(s.mutex);
                    // Looked up again by id, as the timer may have been cancelled since this fire
                    // was queued.
                    auto it = s.timers.find(timerID);
                    if (it == s.timers.end())
                        return;
                    it->second.queued = false;
                    fire = it->second.fire;
                }
                (*fire)();
            });
        }
        if (!s.work.empty()) {
            auto work = std::move(s.work.front());
            s.work.pop_front();
            lock.unlock();
            work();
            // Destroys the callable and its captures while unlocked, since their destructors may
            // call async() or cancelTimer(), which take the mutex.
            work = nullptr;
            lock.lock();
            continue;
        }
        if (s.stopping)
            return;
        if (s.timers.empty()) {
            s.wake.wait(lock);
        } else {
            auto next = Clock::time_point::max();
            for (const auto& [id, timer] : s.timers)
                next = std::min(next, timer.next);
            s.wake.wait_until(lock, next);
        }
    }
}

/*
 * Runs submitted work on one thread that sleeps on a condition variable until work, a timer
 * deadline or the stop flag needs it. Callers change the work list and the timers under one mutex,
 * then wake the thread where it may have to act sooner. Timer fires pass through the same work
 * list, so they never overlap other work.
 */
#include "platform/SerialQueue.h"

#include <pthread.h>

SerialQueue::SerialQueue(std::string label)
    : m_label(std::move(label))
{
    m_thread = std::thread([this] { run(); });
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // A fire already queued finds its timer gone and does nothing.
        m_timers.clear();
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool SerialQueue::isCurrent() const
{
    return std::this_thread::get_id() == m_thread.get_id();
}

void SerialQueue::async(std::function<void()> work)
{
    {
        std::lock_guard lock(m_mutex);
        m_work.push_back(std::move(work));
    }
    m_wake.notify_one();
}

SerialQueue::TimerID SerialQueue::startTimer(Clock::duration interval, std::function<void()> fire)
{
    std::lock_guard lock(m_mutex);
    const TimerID id = m_nextTimer++;
    m_timers.emplace(id, Timer { interval, Clock::now() + interval, std::move(fire) });
    m_wake.notify_one();
    return id;
}

void SerialQueue::cancelTimer(TimerID id)
{
    std::lock_guard lock(m_mutex);
    m_timers.erase(id);
}

void SerialQueue::run()
{
    // Linux limits thread names to 15 characters.
    pthread_setname_np(pthread_self(), m_label.substr(0, 15).c_str());
    std::unique_lock lock(m_mutex);
    for (;;) {
        const auto now = Clock::now();
        // Due timers join the queue behind the work already in it.
        for (auto& [id, timer] : m_timers) {
            if (timer.next <= now) {
                // Missed intervals collapse into one fire: a 10 ms timer due at 10 and seen at 35
                // moves to 40. The interval must be positive for this loop to end.
                while (timer.next <= now)
                    timer.next += timer.interval;
                const TimerID timerID = id;
                m_work.push_back([this, timerID] {
                    std::function<void()> fire;
                    {
                        std::lock_guard l(m_mutex);
                        // Looked up again because the timer may have been cancelled while this
                        // fire waited. The copy lets the handler cancel its own timer.
                        auto it = m_timers.find(timerID);
                        if (it == m_timers.end())
                            return;
                        fire = it->second.fire;
                    }
                    fire();
                });
            }
        }
        if (!m_work.empty()) {
            auto work = std::move(m_work.front());
            m_work.pop_front();
            // Unlocked so that the work can itself call async() or the timer methods.
            lock.unlock();
            work();
            lock.lock();
            continue;
        }
        // Reached only with no work left, so a stop still drains the queue.
        if (m_stopping)
            return;
        if (m_timers.empty()) {
            m_wake.wait(lock);
        } else {
            auto next = Clock::time_point::max();
            for (const auto& [id, timer] : m_timers)
                next = std::min(next, timer.next);
            m_wake.wait_until(lock, next);
        }
    }
}

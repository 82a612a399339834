#pragma once

#include <mutex>
#include <utility>

// A value shared between threads that can be reached only through its lock:
// lock() hands out an access that holds the mutex for as long as it lives.
// Keep an access only while copying in or out, never across a callback or a
// wait on something else.
template <class T>
class Guarded {
public:
    template <class Value>
    class Access {
    public:
        Value& operator*() const { return *m_value; }
        Value* operator->() const { return m_value; }
        // The held lock, for a condition variable's wait.
        std::unique_lock<std::mutex>& lock() { return m_lock; }

    private:
        friend class Guarded;
        Access(std::mutex& mutex, Value& value)
            : m_lock(mutex)
            , m_value(&value)
        {
        }

        std::unique_lock<std::mutex> m_lock;
        Value* m_value;
    };

    Guarded() = default;
    explicit Guarded(T value)
        : m_value(std::move(value))
    {
    }

    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    Access<T> lock() { return Access<T>(m_mutex, m_value); }
    Access<const T> lock() const { return Access<const T>(m_mutex, m_value); }

    // A copy taken under the lock.
    T get() const { return *lock(); }
    // Replaces the value under the lock; the old one is released under it too.
    void set(T value) { *lock() = std::move(value); }

private:
    mutable std::mutex m_mutex;
    T m_value {};
};

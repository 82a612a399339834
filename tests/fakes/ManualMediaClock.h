#pragma once

#include "platform/threading/MediaClock.h"

#include <atomic>

// A media clock that stands where the test puts it, in 48 kHz frames.
class ManualMediaClock final : public MediaClock {
public:
    explicit ManualMediaClock(int64_t position = 0)
        : m_position(position)
    {
    }

    MediaTime now() const override { return { m_position.load(), 48'000 }; }
    void setPosition(int64_t position) { m_position = position; }
    void advance(int64_t frames) { m_position += frames; }
    int64_t position() const { return m_position.load(); }

private:
    std::atomic<int64_t> m_position;
};

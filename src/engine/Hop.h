#pragma once

#include "platform/threading/SerialQueue.h"

#include <utility>

// Runs work on the queue, behind everything already queued there, and waits
// for its value. Called from the control thread; calling it from the queue
// itself would wait forever, so that is a fatal programming error.
template <class F>
auto hop(SerialQueue& queue, F&& work) -> decltype(work())
{
    queue.expectNotCurrent("hop");
    return queue.sync(std::forward<F>(work));
}

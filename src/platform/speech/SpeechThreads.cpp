#include "platform/speech/SpeechThreads.h"
#include "platform/threading/ProcessorCores.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace SpeechThreads {

int countFor(int availableCores)
{
    // A quarter of the cores leaves the rest to capture and encoding; two at
    // least where there are two, so that one decode keeps up with speech.
    return std::clamp(availableCores / 4, std::min(2, std::max(1, availableCores)), 4);
}

int count()
{
    return countFor(availableProcessorCores());
}

void lowerCurrentThread()
{
    // On Linux the nice value is per thread; PRIO_PROCESS with a thread id sets that thread's.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), niceness);
}

}

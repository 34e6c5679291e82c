#include "Processors.h"

#include <sched.h>
#include <thread>

namespace strakel::cli {

unsigned UsableProcessors() {
    // The affinity mask, which taskset and container limits narrow, before
    // the machine's count.
    cpu_set_t usable;
    CPU_ZERO(&usable);
    if (::sched_getaffinity(0, sizeof usable, &usable) == 0 && CPU_COUNT(&usable) > 0)
        return static_cast<unsigned>(CPU_COUNT(&usable));
    const unsigned processors = std::thread::hardware_concurrency();
    return processors > 0 ? processors : 1;
}

}  // namespace strakel::cli

#include "Processors.h"

#include <windows.h>

#include <bitset>
#include <thread>

namespace strakel::cli {

unsigned UsableProcessors() {
    // The process's affinity mask (one processor group), which `start
    // /affinity` and job objects narrow, before the machine's count.
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0)
        return static_cast<unsigned>(std::bitset<sizeof process * 8>(process).count());
    const unsigned processors = std::thread::hardware_concurrency();
    return processors > 0 ? processors : 1;
}

}  // namespace strakel::cli

#pragma once
// Guards that bend the process's POSIX limits for the length of one test:
// the tests that use them run on POSIX hosts only.

#include "FileSizeLimit.h"

#include <stdexcept>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace strakel::testing {

// Lowers the descriptor limit to the lowest free descriptor, so that the
// next open or create of the process fails while renames still work.
class NoFreeDescriptor {
public:
    NoFreeDescriptor() {
        getrlimit(RLIMIT_NOFILE, &saved_);
        const int lowestFree = open("/", O_RDONLY | O_CLOEXEC);
        if (lowestFree < 0) throw std::runtime_error("cannot open /");
        close(lowestFree);
        rlimit lowered = saved_;
        lowered.rlim_cur = rlim_t(lowestFree);
        if (setrlimit(RLIMIT_NOFILE, &lowered) != 0) throw std::runtime_error("setrlimit failed");
    }
    ~NoFreeDescriptor() { setrlimit(RLIMIT_NOFILE, &saved_); }
    NoFreeDescriptor(const NoFreeDescriptor&) = delete;
    NoFreeDescriptor& operator=(const NoFreeDescriptor&) = delete;

private:
    rlimit saved_{};
};

// Ends the process with SIGALRM when the test is still running after the
// given time, so that a hang fails at once instead of at the CTest timeout.
class HangGuard {
public:
    explicit HangGuard(unsigned seconds) { alarm(seconds); }
    ~HangGuard() { alarm(0); }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;
};

}  // namespace strakel::testing

#include "Console.h"

#include "Host.h"

#include <unistd.h>

namespace strakel::cli {

// POSIX hands the arguments over as the bytes they are.
std::optional<std::vector<std::string>> ProgramArguments(int argc, char** argv, std::size_t&) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

// POSIX streams carry bytes unchanged already.
void PrepareStandardStreams() {}

bool ErrorStreamShowsProgress() { return ::isatty(STDERR_FILENO) != 0; }

std::string ReasonOf(int code) { return host::ErrorText(host::ErrorCode{code}); }

}  // namespace strakel::cli

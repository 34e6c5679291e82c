#include "Console.h"

#include <unistd.h>

namespace strakel::cli {

// POSIX streams carry bytes unchanged already.
void PrepareStandardStreams() {}

bool ErrorStreamShowsProgress() { return ::isatty(STDERR_FILENO) != 0; }

}  // namespace strakel::cli

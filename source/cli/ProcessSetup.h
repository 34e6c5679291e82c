#pragma once
// What strakel-cli sets up about its own process, per platform.

namespace strakel::cli {

// A write past the file size limit, or to a pipe whose reader is gone, then
// fails as a write error that the run handles (restoring the file in hand),
// instead of ending the program in the middle of a file.
void IgnoreWriteSignals();

// The number of processors this process may run on; at least 1.
unsigned UsableProcessors();

}  // namespace strakel::cli

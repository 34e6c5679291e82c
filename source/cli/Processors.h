#pragma once
// How many processors strakel-cli's read-ahead may use, as the host says.

namespace strakel::cli {

// The number of processors this process may run on; at least 1.
unsigned UsableProcessors();

}  // namespace strakel::cli

#pragma once
// What a host call answered, for the tables of the codes failing calls keep:
// whether it failed, and the code it kept, as one line a child process can
// hand back too.

#include "Host.h"

#include <cstdint>
#include <string>

namespace strakel::testing {

struct Kept {
    bool Failed = false;
    host::ErrorCode Code;
};

inline Kept FailedWith(host::ErrorCode code) { return {true, code}; }
inline Kept Of(const host::Status& status) { return {!status, status.Code()}; }
template <class T>
Kept Of(const host::Result<T>& result) {
    return {!result, result.Code()};
}

// The code as the host reads it: Win32's codes are unsigned.
inline std::string Described(const Kept& kept) {
    return (kept.Failed ? "failed, code " : "succeeded, code ") +
           std::to_string(static_cast<std::uint32_t>(kept.Code.Native)) + " (" + host::ErrorText(kept.Code) + ")";
}

}  // namespace strakel::testing

#pragma once
// The host layer's fault seams as the Windows tests set them, to make this
// machine behave the way Windows does where wine does not: for the test
// programs that link the core's test build (strakel_removal_seamed).

#include "Host.h"
#include "WindowsFixture.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace strakel::testing {

// Real Windows refuses to move a file onto a read-only one; wine moves it.
// Installed for every test, so that the tests see what Windows does.
inline unsigned long RefuseReplacingReadOnly(const std::string&, const std::string& to, unsigned long flags) {
    if ((flags & MOVEFILE_REPLACE_EXISTING) == 0) return ERROR_SUCCESS;
    const DWORD attributes = ::GetFileAttributesW(Wide(to).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

class WindowsMoves : public ::testing::Environment {
public:
    void SetUp() override { host::win32::SetMoveFault(RefuseReplacingReadOnly); }
    void TearDown() override { host::win32::SetMoveFault({}); }
};

// A seam of the host layer set for one test and put back at its end.
class MoveFaultFor {
public:
    explicit MoveFaultFor(host::win32::MoveFault fault) { host::win32::SetMoveFault(std::move(fault)); }
    ~MoveFaultFor() { host::win32::SetMoveFault(RefuseReplacingReadOnly); }
    MoveFaultFor(const MoveFaultFor&) = delete;
    MoveFaultFor& operator=(const MoveFaultFor&) = delete;
};

class WriteFaultFor {
public:
    explicit WriteFaultFor(host::win32::WriteFault fault) { host::win32::SetWriteFault(std::move(fault)); }
    ~WriteFaultFor() { host::win32::SetWriteFault({}); }
    WriteFaultFor(const WriteFaultFor&) = delete;
    WriteFaultFor& operator=(const WriteFaultFor&) = delete;
};

}  // namespace strakel::testing

#pragma once
// A program's window as a user sees it, for the tests that start strakel.exe
// as a program of its own.

#include <windows.h>

#include <cstring>

namespace strakel::testing {

// The visible top-level window of the class that the process owns, or
// nullptr while there is none.
inline HWND ShownWindowOfClass(DWORD processId, const char* className) {
    struct Search {
        DWORD ProcessId;
        const char* ClassName;
        HWND Found;
    } search{processId, className, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto& search = *reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            char name[64];
            if (owner == search.ProcessId && IsWindowVisible(window) && GetClassNameA(window, name, sizeof name) > 0 &&
                std::strcmp(name, search.ClassName) == 0) {
                search.Found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

}  // namespace strakel::testing

// On Windows, Ctrl-C and Ctrl-Break reach a console program as calls of its
// console control handler, on a thread of their own.

#include "TerminationDeferral.h"

#include <windows.h>

#include <atomic>

namespace strakel::cli {

namespace {

std::atomic<bool> requested{false};

// The exit status Windows gives a program that Ctrl-C ends.
constexpr UINT kEndedByCtrlC = 0xC000013A;  // STATUS_CONTROL_C_EXIT

BOOL WINAPI DeferControlEvent(DWORD event) {
    if (requested.exchange(true)) ::ExitProcess(kEndedByCtrlC);  // the second one ends the program at once
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: return TRUE;  // taken up between two files
    default:
        // A closed console window, a logoff or a shutdown ends the program
        // when this returns: hold on until the file in hand is done (the
        // system waits a few seconds at most).
        for (;;) ::Sleep(INFINITE);
    }
}

}  // namespace

TerminationDeferral::TerminationDeferral() {
    requested = false;
    ::SetConsoleCtrlHandler(DeferControlEvent, TRUE);
}

TerminationDeferral::~TerminationDeferral() { ::SetConsoleCtrlHandler(DeferControlEvent, FALSE); }

bool TerminationDeferral::Requested() const { return requested; }

void TerminationDeferral::Honour() const { ::ExitProcess(kEndedByCtrlC); }

}  // namespace strakel::cli

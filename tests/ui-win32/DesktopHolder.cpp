// Keeps wine's desktop open for a whole run of the window tests. Wine closes
// a desktop a second after the last program on it has ended, not counting
// the explorer that draws it; every window test would then wait for a new
// desktop, and the explorer started for it from the test holds the test's
// output open for seconds after the test has ended. This program stays on
// the desktop with one hidden window until the wineserver is stopped.

#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    // A window, so that the desktop is made now and counts this program.
    HWND window = CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) return 1;
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
    return 0;
}

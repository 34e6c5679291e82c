#pragma once
// Drives a real Win32 window as a user would: keys and clicks sent as input
// (SendInput), the messages dispatched by the program's own event loop
// code, and the modal message boxes read and dismissed from a second thread
// while the window's thread waits in them.

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class TStrakelApplication;

namespace strakel::testing {

using namespace std::chrono_literals;

// Keys pressed in order and released in reverse: {VK_SHIFT, VK_TAB} is
// Shift+Tab.
void PressKeys(std::initializer_list<WORD> keys);
void PressKeys(const std::vector<WORD>& keys);

// Added to a virtual key, it sends the key's extended form: the keypad's
// Enter is VK_RETURN | ExtendedKey.
inline constexpr WORD ExtendedKey = 0x8000;

// Characters typed as a keyboard of any language types them (each UTF-16
// unit as its own key press).
void TypeText(std::wstring_view text);

// A left click at a point of the window's client area.
void ClickAt(HWND window, POINT client);

// The window's messages, dispatched the way the program's event loop does.
class TestLoop {
public:
    explicit TestLoop(TStrakelApplication& application) : Application(application) {}

    // Dispatches until `done` holds or the time is up; false when it never
    // held.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s);
    // Dispatches for a while, long enough for the input sent before to
    // have been handled.
    void Settle(std::chrono::milliseconds duration = 300ms);

    // Whether the window asked the loop to end.
    bool QuitPosted() const { return Quit; }

private:
    TStrakelApplication& Application;
    bool Quit = false;
};

enum class BoxIcon { None, Warning, Information, Error, Other };

struct ShownBox {
    std::string Title;
    std::string Text;
    BoxIcon Icon = BoxIcon::None;
    HWND Owner = nullptr;
    bool OwnerEnabled = true;
};

// Watches the window thread for message boxes, reads each one and dismisses
// it with a key (Enter unless told otherwise).
class BoxWatcher {
public:
    explicit BoxWatcher(WORD dismissKey = VK_RETURN);
    ~BoxWatcher();
    BoxWatcher(const BoxWatcher&) = delete;
    BoxWatcher& operator=(const BoxWatcher&) = delete;

    std::vector<ShownBox> Boxes() const;
    std::size_t Count() const;
    // True when a box did not go away with its key.
    bool DismissFailed() const { return Stuck; }

private:
    void Watch();

    const DWORD WindowThread;
    const WORD DismissKey;
    std::atomic<bool> Stop{false};
    std::atomic<bool> Stuck{false};
    mutable std::mutex Lock;
    std::vector<ShownBox> Seen;
    std::thread Watcher;
};

// A fresh folder under the temporary folder, removed with all it holds;
// paths in UTF-8, as the program has them.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder's path, without a separator at the end.
    const std::string& Path() const { return Root; }
    std::string PathOf(const std::string& relative) const { return Root + "\\" + relative; }

    void Write(const std::string& relative, const std::string& bytes) const;
    std::string Read(const std::string& relative) const;
    bool Exists(const std::string& relative) const;

private:
    std::string Root;
};

// The text of a window or control, in UTF-8.
std::string TextOf(HWND window);

}  // namespace strakel::testing

#include "WindowDriver.h"

#include "Host.h"
#include "Strakel_MainForm_Unit.h"
#include "WindowsFixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace strakel::testing {

namespace {

bool IsExtendedKey(WORD key) {
    switch (key) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_RCONTROL:
    case VK_RMENU: return true;
    default: return false;
    }
}

INPUT KeyInput(WORD key, bool release) {
    const auto virtualKey = static_cast<WORD>(key & ~ExtendedKey);
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = (release ? KEYEVENTF_KEYUP : 0) |
                       (IsExtendedKey(virtualKey) || (key & ExtendedKey) != 0 ? KEYEVENTF_EXTENDEDKEY : 0);
    return input;
}

void Send(std::vector<INPUT>& inputs) {
    const UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    if (sent != inputs.size()) throw std::runtime_error("SendInput failed");
}

BoxIcon IconOf(HWND box) {
    // The icon is the one static control that shows an icon; its
    // identifier differs between Windows and wine.
    HWND child = nullptr;
    while ((child = FindWindowExA(box, child, "Static", nullptr)) != nullptr) {
        if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) continue;
        const auto icon = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
        if (icon == nullptr) return BoxIcon::None;
        if (icon == LoadIconA(nullptr, IDI_WARNING)) return BoxIcon::Warning;
        if (icon == LoadIconA(nullptr, IDI_INFORMATION)) return BoxIcon::Information;
        if (icon == LoadIconA(nullptr, IDI_ERROR)) return BoxIcon::Error;
        return BoxIcon::Other;
    }
    return BoxIcon::None;
}

}  // namespace

void PressKeys(std::initializer_list<WORD> keys) { PressKeys(std::vector<WORD>(keys)); }

void PressKeys(const std::vector<WORD>& keys) {
    std::vector<INPUT> inputs;
    for (WORD key : keys) inputs.push_back(KeyInput(key, false));
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) inputs.push_back(KeyInput(*key, true));
    Send(inputs);
}

void TypeText(std::wstring_view text) {
    std::vector<INPUT> inputs;
    for (const wchar_t unit : text) {
        for (const DWORD release : {DWORD{0}, DWORD{KEYEVENTF_KEYUP}}) {
            INPUT input{};
            input.type = INPUT_KEYBOARD;
            input.ki.wScan = unit;
            input.ki.dwFlags = KEYEVENTF_UNICODE | release;
            inputs.push_back(input);
        }
    }
    Send(inputs);
}

void ClickAt(HWND window, POINT client) {
    ClientToScreen(window, &client);
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    std::vector<INPUT> inputs(3);
    for (INPUT& input : inputs) {
        input.type = INPUT_MOUSE;
        input.mi.dx = (client.x * 65535 + width / 2) / (width - 1);
        input.mi.dy = (client.y * 65535 + height / 2) / (height - 1);
    }
    // The press and the release carry the point as well: under wine the
    // X server's pointer, still where the last program left it, can move
    // the cursor back between the move and the press.
    inputs[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    inputs[1].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE;
    inputs[2].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE;
    // The pointer first, so that the window under it knows it is there.
    std::vector<INPUT> move(inputs.begin(), inputs.begin() + 1);
    std::vector<INPUT> press(inputs.begin() + 1, inputs.end());
    Send(move);
    Sleep(50);
    Send(press);
}

bool TestLoop::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT)
                Quit = true;
            else
                Application.DispatchLoopMessage(message);
        }
        if (done && done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

void TestLoop::Settle(std::chrono::milliseconds duration) { PumpUntil({}, duration); }

BoxWatcher::BoxWatcher(WORD dismissKey)
    : WindowThread(GetCurrentThreadId()), DismissKey(dismissKey), Watcher([this] { Watch(); }) {}

BoxWatcher::~BoxWatcher() {
    Stop = true;
    Watcher.join();
}

std::vector<ShownBox> BoxWatcher::Boxes() const {
    const std::lock_guard<std::mutex> guard(Lock);
    return Seen;
}

std::size_t BoxWatcher::Count() const {
    const std::lock_guard<std::mutex> guard(Lock);
    return Seen.size();
}

void BoxWatcher::Watch() {
    while (!Stop) {
        HWND box = nullptr;
        EnumThreadWindows(
            WindowThread,
            [](HWND window, LPARAM found) -> BOOL {
                char className[16];
                if (IsWindowVisible(window) && GetClassNameA(window, className, sizeof className) > 0 &&
                    std::string(className) == "#32770") {
                    *reinterpret_cast<HWND*>(found) = window;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&box));
        if (box == nullptr) {
            std::this_thread::sleep_for(10ms);
            continue;
        }
        // Let the box finish coming up before it is read and answered.
        std::this_thread::sleep_for(100ms);
        ShownBox shown;
        shown.Title = TextOf(box);
        shown.Text = TextOf(GetDlgItem(box, 0xFFFF));
        shown.Icon = IconOf(box);
        shown.Owner = GetWindow(box, GW_OWNER);
        shown.OwnerEnabled = shown.Owner != nullptr && IsWindowEnabled(shown.Owner);
        {
            const std::lock_guard<std::mutex> guard(Lock);
            Seen.push_back(shown);
        }
        PressKeys({DismissKey});
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (IsWindow(box) && IsWindowVisible(box) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        if (IsWindow(box) && IsWindowVisible(box)) {
            Stuck = true;
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            std::this_thread::sleep_for(200ms);
        }
    }
}

namespace {

// The program's UTF-8 path as the file system library takes it.
std::filesystem::path NativePath(const std::string& path) {
    const std::optional<std::wstring> wide = strakel::host::win32::WideSpelling(path);
    if (!wide) throw std::invalid_argument("no UTF-8: " + path);
    return *wide;
}

}  // namespace

TempFolder::TempFolder() {
    wchar_t temp[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, temp);
    if (length == 0 || length >= MAX_PATH) throw std::runtime_error("GetTempPath failed");
    static unsigned counter = 0;
    std::ostringstream name;
    name << strakel::host::win32::Utf8Spelling({temp, length}) << "strakel-ui-" << GetCurrentProcessId() << '-'
         << ++counter;
    Root = name.str();
    std::filesystem::create_directories(NativePath(Root));
}

// In the "\\?\" form throughout, here and below: a test's tree may go
// deeper than MAX_PATH.
TempFolder::~TempFolder() { RemoveTree(Root); }

void TempFolder::Write(const std::string& relative, const std::string& bytes) const {
    for (std::size_t at = relative.find('\\'); at != std::string::npos; at = relative.find('\\', at + 1)) {
        const std::string folder = PathOf(relative.substr(0, at));
        if (!CreateDirectoryW(Wide(folder, true).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            throw std::runtime_error("cannot create folder " + folder);
    }
    std::ofstream out(std::filesystem::path(Wide(PathOf(relative), true)), std::ios::binary);
    out << bytes;
    if (!out.flush()) throw std::runtime_error("cannot write " + PathOf(relative));
}

std::string TempFolder::Read(const std::string& relative) const {
    std::ifstream in(std::filesystem::path(Wide(PathOf(relative), true)), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool TempFolder::Exists(const std::string& relative) const {
    return GetFileAttributesW(Wide(PathOf(relative), true).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string TextOf(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), length + 1)));
    return strakel::host::win32::Utf8Spelling(text);
}

}  // namespace strakel::testing

// Runs the real strakel.exe and ends it every way a user can: the program
// ends with status 0 each time, without a question.

#include "ShownWindow.h"
#include "WindowDriver.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace strakel::testing;

// strakel.exe, from the folder of this test program.
std::string ProgramPath() {
    char self[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path(self, length);
    path.erase(path.find_last_of('\\') + 1);
    std::string relative = STRAKEL_PROGRAM_FROM_TESTS;
    for (char& c : relative)
        if (c == '/') c = '\\';
    return path + relative;
}

struct Program {
    PROCESS_INFORMATION Process{};

    explicit Program(const std::string& path) {
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        std::string commandLine = '"' + path + '"';
        if (!CreateProcessA(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &Process))
            ADD_FAILURE() << "cannot start " << path << ": error " << GetLastError();
    }
    ~Program() {
        if (Process.hProcess == nullptr) return;
        if (WaitForSingleObject(Process.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(Process.hProcess, 99);
        CloseHandle(Process.hThread);
        CloseHandle(Process.hProcess);
    }

    // The program's top-level window of the class, once it is shown.
    HWND WindowOfClass(const char* className) const {
        HWND found = nullptr;
        for (int tries = 0; tries < 500 && found == nullptr; ++tries) {
            found = ShownWindowOfClass(Process.dwProcessId, className);
            if (found == nullptr) Sleep(20);
        }
        return found;
    }

    // The exit status, or STILL_ACTIVE when it did not end in time.
    DWORD ExitStatus(DWORD milliseconds = 10000) const {
        WaitForSingleObject(Process.hProcess, milliseconds);
        DWORD status = STILL_ACTIVE;
        GetExitCodeProcess(Process.hProcess, &status);
        return status;
    }
};

enum class CloseBy { CloseButton, EnterInEdPath, AltF4, WindowMenuClose, TaskBarClose };

class ProgramEndsTest : public ::testing::TestWithParam<CloseBy> {};

TEST_P(ProgramEndsTest, WithStatusZero) {
    const Program program(ProgramPath());
    HWND window = program.WindowOfClass("TfrmStrakel_MainForm");
    ASSERT_NE(window, nullptr) << "the window never came up";
    HWND application = GetWindow(window, GW_OWNER);
    ASSERT_NE(application, nullptr);
    char title[32] = {};
    GetWindowTextA(application, title, sizeof title);
    EXPECT_STREQ(title, "Strakel") << "the task bar entry's text";
    for (int tries = 0; tries < 250 && GetForegroundWindow() != window; ++tries) Sleep(20);
    ASSERT_EQ(GetForegroundWindow(), window);
    Sleep(200);

    switch (GetParam()) {
    case CloseBy::CloseButton: {
        RECT button{};
        GetWindowRect(GetDlgItem(window, 104), &button);  // Button1
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&button), 2);
        ClickAt(window, {(button.left + button.right) / 2, (button.top + button.bottom) / 2});
        break;
    }
    case CloseBy::EnterInEdPath: PressKeys({VK_RETURN}); break;
    case CloseBy::AltF4: PressKeys({VK_MENU, VK_F4}); break;
    case CloseBy::WindowMenuClose: PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0); break;
    case CloseBy::TaskBarClose: PostMessageA(application, WM_SYSCOMMAND, SC_CLOSE, 0); break;
    }
    EXPECT_EQ(program.ExitStatus(), 0u);
}

INSTANTIATE_TEST_SUITE_P(EveryWay, ProgramEndsTest,
                         ::testing::Values(CloseBy::CloseButton, CloseBy::EnterInEdPath, CloseBy::AltF4,
                                           CloseBy::WindowMenuClose, CloseBy::TaskBarClose),
                         [](const ::testing::TestParamInfo<CloseBy>& info) -> std::string {
                             switch (info.param) {
                             case CloseBy::CloseButton: return "CloseButton";
                             case CloseBy::EnterInEdPath: return "EnterInEdPath";
                             case CloseBy::AltF4: return "AltF4";
                             case CloseBy::WindowMenuClose: return "WindowMenuClose";
                             case CloseBy::TaskBarClose: return "TaskBarClose";
                             }
                             return "Unknown";
                         });

}  // namespace

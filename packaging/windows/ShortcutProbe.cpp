// The installer test's eyes on the Windows side: follows the Start menu
// entry as the shell would and runs the window it names.
//   strakel_shortcut_probe LINK.lnk
// Prints the entry's target and working folder, one a line, then starts
// the target, waits for the window to come up and closes it through its
// window menu. Exit status 0 when the window came up and the program ended
// with status 0; the reason on standard error otherwise.

#include "ShownWindow.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <string>

namespace {

int Fail(const char* what, unsigned long code)
{
    std::fprintf(stderr, "strakel_shortcut_probe: %s (0x%08lx)\n", what, code);
    return 1;
}

// UTF-8 on standard output, so that the script compares the paths as text.
void PrintLine(const wchar_t* text)
{
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(length > 0 ? length - 1 : 0, '\0');
    if (length > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), length, nullptr, nullptr);
    std::printf("%s\n", bytes.c_str());
}

struct ComSession {
    HRESULT Result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ~ComSession()
    {
        if (SUCCEEDED(Result))
            CoUninitialize();
    }
};

template <typename Interface>
struct ComPointer {
    Interface* Pointer = nullptr;
    ~ComPointer()
    {
        if (Pointer != nullptr)
            Pointer->Release();
    }
};

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2)
        return Fail("usage: strakel_shortcut_probe LINK.lnk", 0);
    const ComSession com;
    if (FAILED(com.Result))
        return Fail("CoInitializeEx failed", com.Result);

    ComPointer<IShellLinkW> link;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                      reinterpret_cast<void**>(&link.Pointer));
    if (FAILED(result))
        return Fail("no shell link object", result);
    ComPointer<IPersistFile> file;
    result = link.Pointer->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file.Pointer));
    if (FAILED(result) || FAILED(result = file.Pointer->Load(argv[1], STGM_READ)))
        return Fail("cannot read the shortcut", result);

    wchar_t target[MAX_PATH] = {};
    wchar_t folder[MAX_PATH] = {};
    if (FAILED(result = link.Pointer->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH)))
        return Fail("the shortcut names no program", result);
    if (FAILED(result = link.Pointer->GetWorkingDirectory(folder, MAX_PATH)))
        return Fail("the shortcut has no working folder", result);
    PrintLine(target);
    PrintLine(folder);
    std::fflush(stdout);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring commandLine = L"\"" + std::wstring(target) + L"\"";
    if (!CreateProcessW(target, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder, &startup, &process))
        return Fail("cannot start the shortcut's program", GetLastError());
    HWND window = nullptr;
    for (int tries = 0; tries < 1000 && window == nullptr; ++tries) {
        if (WaitForSingleObject(process.hProcess, 20) != WAIT_TIMEOUT)
            break;
        window = strakel::testing::ShownWindowOfClass(process.dwProcessId, "TfrmStrakel_MainForm");
    }
    int status = 0;
    if (window == nullptr) {
        status = Fail("the window never came up", 0);
    } else {
        PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        DWORD exitCode = STILL_ACTIVE;
        if (WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0 || !GetExitCodeProcess(process.hProcess, &exitCode))
            status = Fail("the window did not close", 0);
        else if (exitCode != 0)
            status = Fail("the program ended with a status other than 0", exitCode);
    }
    if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT)
        TerminateProcess(process.hProcess, 99);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return status;
}

#include "Console.h"

#include "Host.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <fcntl.h>
#include <initializer_list>
#include <io.h>
#include <memory>
#include <string>

namespace strakel::cli {

std::optional<std::vector<std::string>> ProgramArguments(int, char**, std::size_t& unspellable) {
    // The command line split as the C runtime splits it, in UTF-16.
    int count = 0;
    const std::unique_ptr<LPWSTR, decltype(&::LocalFree)> wide(::CommandLineToArgvW(::GetCommandLineW(), &count),
                                                               &::LocalFree);
    if (!wide) throw std::bad_alloc();
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) {
        std::optional<std::string> spelt = host::win32::AnsiSpelling(wide.get()[i]);
        if (!spelt) {
            unspellable = static_cast<std::size_t>(i);
            return std::nullopt;
        }
        arguments.push_back(std::move(*spelt));
    }
    return arguments;
}

void PrepareStandardStreams() {
    // A stream that is not open (a program started without one) has no
    // mode to set; the call fails and changes nothing.
    for (std::FILE* stream : {stdin, stdout, stderr}) ::_setmode(::_fileno(stream), _O_BINARY);
}

bool ErrorStreamShowsProgress() {
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    // Only a console has a console mode; a pipe or a file fails here.
    if (error == nullptr || error == INVALID_HANDLE_VALUE || !::GetConsoleMode(error, &mode)) return false;
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
    // Windows before 10 knows no escape sequences and refuses the mode.
    return ::SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

std::string ReasonOf(int code) {
    const std::string utf8 = host::ErrorText(host::ErrorCode{code});
    const auto number = [code] { return "error " + std::to_string(static_cast<unsigned long>(code)); };
    if (utf8.empty()) return number();
    const int wideLength = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (wideLength <= 0) return number();
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    if (::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), wideLength) !=
        wideLength)
        return number();
    const int ansiLength = ::WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    if (ansiLength <= 0) return number();
    std::string ansi(static_cast<std::size_t>(ansiLength), '\0');
    if (::WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, ansi.data(), ansiLength, nullptr, nullptr) !=
        ansiLength)
        return number();
    return ansi;
}

}  // namespace strakel::cli

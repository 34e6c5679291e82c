#include "Console.h"

#include "Host.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <fcntl.h>
#include <initializer_list>
#include <io.h>
#include <memory>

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

}  // namespace strakel::cli

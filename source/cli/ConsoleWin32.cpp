#include "Console.h"

#include "Host.h"

#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <initializer_list>
#include <io.h>
#include <limits>
#include <memory>
#include <string>

namespace strakel::cli {

std::vector<std::string> ProgramArguments(int, char**) {
    // The command line split as the C runtime splits it, in UTF-16.
    int count = 0;
    const std::unique_ptr<LPWSTR, decltype(&::LocalFree)> wide(::CommandLineToArgvW(::GetCommandLineW(), &count),
                                                               &::LocalFree);
    if (!wide) throw std::bad_alloc();
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(host::win32::Utf8Spelling(wide.get()[i]));
    return arguments;
}

int StatOfPath(const std::string& path, struct stat& info) {
    const std::optional<std::wstring> wide = host::win32::WideSpelling(path);
    struct _stat64 wideInfo {};
    if (!wide) {
        errno = ENOENT;
        return -1;
    }
    if (::_wstat64(wide->c_str(), &wideInfo) != 0) return -1;
    info = {};
    info.st_mode = wideInfo.st_mode;
    // Only compared with the names file limit, which is far below the end.
    using Size = decltype(info.st_size);
    info.st_size = static_cast<Size>(std::min<std::int64_t>(wideInfo.st_size, std::numeric_limits<Size>::max()));
    return 0;
}

std::FILE* OpenToRead(const std::string& path) {
    const std::optional<std::wstring> wide = host::win32::WideSpelling(path);
    if (!wide) {
        errno = ENOENT;
        return nullptr;
    }
    return ::_wfopen(wide->c_str(), L"rb");
}

std::optional<std::string> Utf8OfUtf16(std::string_view units, bool bigEndian) {
    std::wstring text(units.size() / 2, L'\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto first = static_cast<unsigned char>(units[2 * i]);
        const auto second = static_cast<unsigned char>(units[2 * i + 1]);
        text[i] = static_cast<wchar_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    }
    return host::win32::Utf8Spelling(text);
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
    // ErrorText's UTF-8 as it is, as the paths are written.
    std::string reason = host::ErrorText(host::ErrorCode{code});
    if (reason.empty()) return "error " + std::to_string(static_cast<unsigned long>(code));
    return reason;
}

}  // namespace strakel::cli

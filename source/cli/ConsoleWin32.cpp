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

namespace {

// The console behind a standard stream, or nothing where it is a file, a
// pipe or closed; asked once for each stream.
HANDLE ConsoleOf(std::FILE* stream) {
    const auto ask = [](DWORD which) {
        const HANDLE handle = ::GetStdHandle(which);
        DWORD mode = 0;
        return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) ? handle
                                                                                                      : nullptr;
    };
    static const HANDLE output = ask(STD_OUTPUT_HANDLE);
    static const HANDLE error = ask(STD_ERROR_HANDLE);
    return stream == stdout ? output : stream == stderr ? error : nullptr;
}

// The bytes from `text` in the ANSI code page, appended.
void AppendAnsi(std::wstring& wide, std::string_view text) {
    if (text.empty()) return;
    const int size = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (size <= 0) return;
    const std::size_t at = wide.size();
    wide.resize(at + static_cast<std::size_t>(size));
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data() + at, size);
}

// The text as a console shows it: each character of UTF-8 as such, each
// run of other bytes in the ANSI code page.
std::wstring ConsoleText(std::string_view text) {
    std::wstring wide;
    std::size_t others = 0;  // where the run of other bytes began
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        const std::optional<std::wstring> character =
            length <= text.size() - i ? host::win32::WideSpelling(text.substr(i, length)) : std::nullopt;
        if (!character) {
            ++i;
            continue;
        }
        AppendAnsi(wide, text.substr(others, i - others));
        wide += *character;
        i += length;
        others = i;
    }
    AppendAnsi(wide, text.substr(others));
    return wide;
}

}  // namespace

bool WriteToStream(std::FILE* stream, std::string_view text) {
    const HANDLE console = ConsoleOf(stream);
    if (console == nullptr)
        return std::fwrite(text.data(), 1, text.size(), stream) == text.size() && !std::ferror(stream);
    const std::wstring wide = ConsoleText(text);
    for (std::size_t at = 0; at < wide.size();) {
        // A console takes a bounded piece at a time.
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(wide.size() - at, 8192));
        DWORD written = 0;
        if (!::WriteConsoleW(console, wide.data() + at, piece, &written, nullptr) || written == 0) {
            errno = EIO;
            return false;
        }
        at += written;
    }
    return true;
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

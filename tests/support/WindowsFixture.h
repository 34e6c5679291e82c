#pragma once
// Real folders for the Windows tests, made and inspected through the W
// functions with paths in UTF-8, as the program does. The
// seams that make this machine behave the way Windows does where wine does
// not are in WindowsFaultSeams.h.

#include "Host.h"
#include "RemovalErrorText.h"
#include "RemovalTypes.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace strakel::testing {

// The text in UTF-16 from the program's UTF-8.
inline std::wstring FromUtf8(const std::string& text) {
    const std::optional<std::wstring> wide = host::win32::WideSpelling(text);
    if (!wide) throw std::invalid_argument("no UTF-8: " + text);
    return *wide;
}

// The path in UTF-16 from the program's UTF-8. An absolute one as long as
// MAX_PATH or near it, or any with `longForm`, in the "\\?\" form, without
// which Windows stops at MAX_PATH.
inline std::wstring Wide(const std::string& path, bool longForm = false) {
    std::wstring wide = FromUtf8(path);
    const bool absolute = wide.size() > 2 && wide[1] == L':' && wide[2] == L'\\';
    if (absolute && (longForm || wide.size() >= MAX_PATH - 12)) wide.insert(0, L"\\\\?\\");
    return wide;
}

// Removes the folder with all it holds, read-only entries included.
inline void RemoveTreeW(const std::wstring& folder) {
    WIN32_FIND_DATAW data{};
    const HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
                RemoveTreeW(path);
            else
                ::DeleteFileW(path.c_str());
        } while (::FindNextFileW(find, &data));
        ::FindClose(find);
    }
    ::SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::RemoveDirectoryW(folder.c_str());
}

// In the "\\?\" form throughout: the tree may go deeper than MAX_PATH.
inline void RemoveTree(const std::string& folder) { RemoveTreeW(Wide(folder, true)); }

// A fresh folder under the user's temporary folder (or under `parent`),
// removed with everything in it at the end.
class WinTempFolder {
public:
    explicit WinTempFolder(std::string parent = {}) {
        if (parent.empty()) {
            wchar_t temp[MAX_PATH];
            const DWORD size = ::GetTempPathW(MAX_PATH, temp);
            if (size == 0 || size >= MAX_PATH) throw std::runtime_error("no temporary folder");
            parent = host::win32::Utf8Spelling({temp, size});
        }
        if (parent.back() != '\\') parent += '\\';
        // A name of its own: process ids come back, and a folder that a
        // killed test left behind may still hold one.
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < 1000; ++attempt) {
            path_ =
                parent + "strakel-test-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(counter++);
            if (::CreateDirectoryW(Wide(path_).c_str(), nullptr)) return;
            if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
        }
        throw std::runtime_error("cannot create " + path_);
    }
    ~WinTempFolder() { RemoveTree(path_); }
    WinTempFolder(const WinTempFolder&) = delete;
    WinTempFolder& operator=(const WinTempFolder&) = delete;

    // Without a trailing "\".
    const std::string& Path() const { return path_; }
    std::string operator/(std::string_view relative) const { return path_ + "\\" + std::string(relative); }

private:
    std::string path_;
};

inline void MakeFolder(const std::string& path) {
    if (!::CreateDirectoryW(Wide(path).c_str(), nullptr)) throw std::runtime_error("cannot create folder " + path);
}

inline void WriteFile(const std::string& path, std::string_view bytes) {
    const HANDLE file =
        ::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create " + path);
    DWORD put = 0;
    const bool written =
        ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) && put == bytes.size();
    ::CloseHandle(file);
    if (!written) throw std::runtime_error("cannot write " + path);
}

// The file's bytes, or "(missing)" where there is no file to read.
inline std::string ReadFile(const std::string& path) {
    const HANDLE file =
        ::CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "(missing)";
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    ::CloseHandle(file);
    return bytes;
}

inline bool Exists(const std::string& path) {
    return ::GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline DWORD AttributesOf(const std::string& path) { return ::GetFileAttributesW(Wide(path).c_str()); }

inline void SetAttributes(const std::string& path, DWORD attributes) {
    if (!::SetFileAttributesW(Wide(path).c_str(), attributes))
        throw std::runtime_error("cannot set attributes of " + path);
}

// The file held open for writing by another program, as an editor or a
// build holds it, until the end of the scope.
class FileHeldForWriting {
public:
    explicit FileHeldForWriting(const std::string& path)
        : handle_(::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr)) {
        if (handle_ == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path + " for writing");
    }
    ~FileHeldForWriting() { ::CloseHandle(handle_); }
    FileHeldForWriting(const FileHeldForWriting&) = delete;
    FileHeldForWriting& operator=(const FileHeldForWriting&) = delete;

private:
    HANDLE handle_;
};

// A folder prepared outside the program (under wine, by the test run's
// set-up), named by an environment variable; empty when there is none.
inline std::string PreparedPath(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr ? value : "";
}

}  // namespace strakel::testing

// The floor for strakel-cli.exe: the same Win32 calls a run makes, in a plain
// loop, with no filtering at all.
//   win32_loop FOLDER            lists every *.dfm below FOLDER and reads it
//   win32_loop FOLDER --rewrite  and commits each one as a run does: the same
//                                bytes into a new file beside it, the old file
//                                linked to its .BAK name, the new one moved
//                                onto its path
// Prints the number of files and bytes, so that a timing can be checked.

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

bool IsFormFile(const char* name) {
    const std::size_t length = std::strlen(name);
    return length >= 4 && _stricmp(name + length - 4, ".dfm") == 0;
}

// Breadth-first, as the run lists: hidden and system folders are not entered.
std::vector<std::string> ListFormFiles(const std::string& root) {
    std::vector<std::string> files;
    std::vector<std::string> folders{root + "\\"};
    for (std::size_t index = 0; index < folders.size(); ++index) {
        const std::string folder = folders[index];
        WIN32_FIND_DATAA data;
        const HANDLE find = ::FindFirstFileExA((folder + "*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                               nullptr, FIND_FIRST_EX_LARGE_FETCH);
        if (find == INVALID_HANDLE_VALUE) continue;
        do {
            if (std::strcmp(data.cFileName, ".") == 0 || std::strcmp(data.cFileName, "..") == 0) continue;
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                if ((data.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) == 0)
                    folders.push_back(folder + data.cFileName + "\\");
            } else if (IsFormFile(data.cFileName)) {
                files.push_back(folder + data.cFileName);
            }
        } while (::FindNextFileA(find, &data));
        ::FindClose(find);
    }
    return files;
}

bool ReadWhole(const std::string& path, std::string& bytes) {
    const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    DWORD got = 0;
    bool read = ::GetFileSizeEx(file, &size) != 0;
    if (read) {
        bytes.resize(static_cast<std::size_t>(size.QuadPart));
        read = ::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) && got == bytes.size();
    }
    ::CloseHandle(file);
    return read;
}

bool Commit(const std::string& path, const std::string& bytes) {
    const std::string temporary = path + ".strakel-new";
    const std::string backup = path.substr(0, path.size() - 4) + ".BAK";
    const HANDLE file =
        ::CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD put = 0;
    const bool written =
        ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) && put == bytes.size();
    if (!::CloseHandle(file) || !written) return false;
    return ::CreateHardLinkA(backup.c_str(), path.c_str(), nullptr) &&
           ::MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "--rewrite") != 0)) {
        std::fprintf(stderr, "usage: win32_loop FOLDER [--rewrite]\n");
        return 2;
    }
    const bool rewrite = argc == 3;
    std::size_t files = 0;
    unsigned long long bytesRead = 0;
    std::string bytes;
    for (const std::string& path : ListFormFiles(argv[1])) {
        if (!ReadWhole(path, bytes) || (rewrite && !Commit(path, bytes))) {
            std::fprintf(stderr, "win32_loop: failed at %s (error %lu)\n", path.c_str(), ::GetLastError());
            return 1;
        }
        ++files;
        bytesRead += bytes.size();
    }
    std::printf("%zu files, %llu bytes\n", files, bytesRead);
    return 0;
}

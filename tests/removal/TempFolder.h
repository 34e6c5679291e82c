#pragma once
// Real temporary folders for the removal tests, helpers to lay out and
// inspect what is in them, and guards that bend the process's limits for the
// length of one test.

#include "FileSizeLimit.h"
#include "RemovalTypes.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace strakel::testing {

// A fresh folder under /tmp, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = "/tmp/strakel-test-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder's path, without a trailing "/".
    const std::string& Path() const { return path_; }
    // The path of an entry inside the folder.
    std::string operator/(std::string_view relative) const { return path_ + "/" + std::string(relative); }

private:
    std::string path_;
};

// For comparing lists whose order the host decides.
template <class Item>
std::vector<Item> Sorted(std::vector<Item> items) {
    std::sort(items.begin(), items.end());
    return items;
}

// Writes the bytes as the whole file, creating the folders above it.
inline void WriteFile(const std::string& path, std::string_view bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) throw std::runtime_error("cannot write fixture " + path);
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline void MakeFolders(const std::string& path) { std::filesystem::create_directories(path); }

// True when anything at all stands at the path, a dangling link included.
inline bool EntryExists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

inline bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Gives the entry a modification time in the past, so that a rewrite (which
// stamps the present) cannot go unnoticed.
inline void SetOldModificationTime(const std::string& path) {
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        throw std::runtime_error("cannot set the time of " + path);
}

// What a test can tell about one entry without following links.
struct EntryState {
    char Kind = '?';       // 'f' regular file, 'd' folder, 'l' link, 'o' other
    std::string Content;   // a file's bytes or a link's target
    unsigned Mode = 0;     // permission bits
    std::int64_t ModifiedNs = 0;  // files only: renames in a folder stamp the folder

    bool operator==(const EntryState&) const = default;
};

inline void PrintTo(const EntryState& state, std::ostream* out) {
    *out << state.Kind << " mode " << std::oct << state.Mode << std::dec << " mtime " << state.ModifiedNs
         << " content " << ::testing::PrintToString(state.Content);
}

inline EntryState StateOf(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return {'-', "", 0, 0};
    EntryState state;
    state.Mode = info.st_mode & 07777;
    if (S_ISREG(info.st_mode)) {
        state.Kind = 'f';
        state.Content = ReadFile(path);
        state.ModifiedNs = std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    } else if (S_ISDIR(info.st_mode)) {
        state.Kind = 'd';
    } else if (S_ISLNK(info.st_mode)) {
        state.Kind = 'l';
        state.Content = std::filesystem::read_symlink(path).string();
    } else {
        state.Kind = 'o';
    }
    return state;
}

// Every entry below the root (links not followed), by path relative to it.
using TreeState = std::map<std::string, EntryState>;

inline TreeState StateOfTree(const std::string& root) {
    TreeState tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        tree[std::filesystem::relative(entry.path(), root).string()] = StateOf(entry.path().string());
    return tree;
}

// Runs the action and returns what() of the RemovalError it throws; any other
// exception passes on and fails the test.
template <class Action>
std::string RemovalErrorText(Action&& action) {
    try {
        action();
    } catch (const RemovalError& error) {
        return error.what();
    }
    return "(no RemovalError)";
}

// Lowers the descriptor limit to the lowest free descriptor, so that the
// next open or create of the process fails while renames still work.
class NoFreeDescriptor {
public:
    NoFreeDescriptor() {
        getrlimit(RLIMIT_NOFILE, &saved_);
        const int lowestFree = open("/", O_RDONLY | O_CLOEXEC);
        if (lowestFree < 0) throw std::runtime_error("cannot open /");
        close(lowestFree);
        rlimit lowered = saved_;
        lowered.rlim_cur = rlim_t(lowestFree);
        if (setrlimit(RLIMIT_NOFILE, &lowered) != 0) throw std::runtime_error("setrlimit failed");
    }
    ~NoFreeDescriptor() { setrlimit(RLIMIT_NOFILE, &saved_); }
    NoFreeDescriptor(const NoFreeDescriptor&) = delete;
    NoFreeDescriptor& operator=(const NoFreeDescriptor&) = delete;

private:
    rlimit saved_{};
};

// Makes the folder the current one and returns to the previous one at the end.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::string& path) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~CurrentFolder() {
        std::error_code ignored;
        std::filesystem::current_path(saved_, ignored);
    }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    std::filesystem::path saved_;
};

// Ends the process with SIGALRM when the test is still running after the
// given time, so that a hang fails at once instead of at the CTest timeout.
class HangGuard {
public:
    explicit HangGuard(unsigned seconds) { alarm(seconds); }
    ~HangGuard() { alarm(0); }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;
};

}  // namespace strakel::testing

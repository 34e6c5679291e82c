#pragma once
// Snapshots of a whole folder tree down to every entry's modification time,
// folders and the root included, for the tests that a run must leave a tree
// exactly as it was. POSIX only.

#include "TempFolder.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

namespace strakel::testing {

struct SnapshotEntry {
    char Kind = '?';    // 'f' file, 'd' folder, 'l' link, '?' other
    std::string Bytes;  // of a file
    std::int64_t ModifiedNs = 0;

    bool operator==(const SnapshotEntry&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const SnapshotEntry& entry) {
    return out << entry.Kind << " mtime " << entry.ModifiedNs << " bytes \"" << entry.Bytes << '"';
}

// Every entry below `root` (not following links), and `root` itself as ".",
// keyed by relative path.
using TreeSnapshot = std::map<std::string, SnapshotEntry>;

inline TreeSnapshot Snapshot(const std::string& root) {
    namespace fs = std::filesystem;
    TreeSnapshot snapshot;
    auto record = [&](const fs::path& path) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) throw std::runtime_error("lstat failed");
        SnapshotEntry entry;
        entry.Kind = S_ISREG(info.st_mode) ? 'f' : S_ISDIR(info.st_mode) ? 'd' : S_ISLNK(info.st_mode) ? 'l' : '?';
        if (entry.Kind == 'f') entry.Bytes = ReadFile(path.string());
        entry.ModifiedNs = std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec;
        snapshot.emplace(fs::relative(path, root).string(), std::move(entry));
    };
    record(root);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) record(entry.path());
    return snapshot;
}

// Sets the modification time of every entry below `root`, and of `root`, to
// one fixed moment in the past, so that any later change shows.
inline void SetPastTimes(const std::string& root) {
    namespace fs = std::filesystem;
    const timespec past[2] = {{1'000'000'000, 123'456'789}, {1'000'000'000, 123'456'789}};
    auto set = [&](const fs::path& path) {
        if (::utimensat(AT_FDCWD, path.c_str(), past, AT_SYMLINK_NOFOLLOW) != 0)
            throw std::runtime_error("utimensat failed");
    };
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) set(entry.path());
    set(root);
}

}  // namespace strakel::testing

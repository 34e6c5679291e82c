#include "FormFileScan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <memory>
#include <set>
#include <utility>

namespace strakel {
namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

using FolderId = std::pair<dev_t, ino_t>;

enum class EntryKind { Folder, File, Other };

// What an entry is, following links: a link to a folder is a folder, a link
// to a regular file a file, and devices, FIFOs, sockets and dangling links
// are neither.
EntryKind KindOf(DIR* dir, const dirent& entry) {
    if (entry.d_type == DT_REG) return EntryKind::File;
    if (entry.d_type == DT_DIR) return EntryKind::Folder;
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return EntryKind::Other;
    struct stat info {};
    if (::fstatat(::dirfd(dir), entry.d_name, &info, 0) != 0) return EntryKind::Other;
    if (S_ISDIR(info.st_mode)) return EntryKind::Folder;
    if (S_ISREG(info.st_mode)) return EntryKind::File;
    return EntryKind::Other;
}

unsigned char FoldCase(unsigned char byte) {
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

}  // namespace

bool MatchesMask(std::string_view name, std::string_view mask) {
    // Greedy wildcard match that backtracks to the last "*" on a mismatch.
    std::size_t n = 0, m = 0;
    std::size_t starMask = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() &&
                   (mask[m] == '?' || FoldCase(static_cast<unsigned char>(mask[m])) ==
                                          FoldCase(static_cast<unsigned char>(name[n])))) {
            ++m;
            ++n;
        } else if (starMask != std::string_view::npos) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

FormFileList FindFormFiles(const std::string& folder, const std::string& mask, bool recursive) {
    FormFileList result;
    struct stat rootInfo {};
    if (::stat(folder.c_str(), &rootInfo) != 0 || !S_ISDIR(rootInfo.st_mode)) return result;
    result.Ok = true;

    // Breadth-first: the list grows at its end while it is walked. Every
    // folder is entered once, so a link leading back up ends the walk.
    std::vector<std::string> folders{folder};
    std::set<FolderId> entered{{rootInfo.st_dev, rootInfo.st_ino}};
    for (std::size_t index = 0; index < folders.size(); ++index) {
        // Copied: appending below may move the list's strings.
        const std::string path = folders[index];
        UniqueDir dir(::opendir(path.c_str()));
        if (!dir) continue;  // a folder that cannot be listed contributes nothing
        for (;;) {
            const dirent* entry = ::readdir(dir.get());
            if (entry == nullptr) break;  // the end, or a listing that broke off
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            switch (KindOf(dir.get(), *entry)) {
            case EntryKind::File:
                if (MatchesMask(name, mask)) result.Files.push_back(path + std::string(name));
                break;
            case EntryKind::Folder:
                // Names starting with "." are the hidden folders of this host.
                if (recursive && name.front() != '.') {
                    struct stat info {};
                    if (::fstatat(::dirfd(dir.get()), entry->d_name, &info, 0) == 0 &&
                        entered.insert({info.st_dev, info.st_ino}).second) {
                        folders.push_back(path + std::string(name) + '/');
                    }
                }
                break;
            case EntryKind::Other:
                break;
            }
        }
    }
    return result;
}

}  // namespace strakel

#pragma once
// A chain of folders whose path is as long as a test needs, near or past
// what the host's calls take: made, filled and removed through descriptors,
// since a path that long cannot be handed to them. POSIX only.

#include <cerrno>
#include <stdexcept>
#include <string>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace strakel::support {

class DeepFolder {
public:
    // Folders below `base` (an existing folder, without a closing "/"), so
    // that the deepest one's path is `length` bytes long.
    DeepFolder(const std::string& base, std::size_t length) : path_(base) {
        if (length < base.size() + 2) throw std::invalid_argument("no room for a folder");
        fd_ = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) throw std::runtime_error("cannot open " + base);
        while (path_.size() < length) {
            // "/" and a name of at most 200 bytes; never a last one of one
            // byte too few to stand alone.
            std::size_t name = std::min<std::size_t>(200, length - path_.size() - 1);
            if (length - path_.size() - 1 - name == 1) --name;
            const std::string part(name, 'd');
            if (::mkdirat(fd_, part.c_str(), 0755) != 0) throw std::runtime_error("mkdirat failed");
            const int next = ::openat(fd_, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (first_.empty()) {
                first_ = part;
                baseFd_ = fd_;
            } else {
                ::close(fd_);
            }
            if (next < 0) throw std::runtime_error("openat failed");
            fd_ = next;
            path_ += "/" + part;
        }
    }
    DeepFolder(const DeepFolder&) = delete;
    DeepFolder& operator=(const DeepFolder&) = delete;
    ~DeepFolder() {
        if (fd_ >= 0 && fd_ != baseFd_) ::close(fd_);
        if (baseFd_ >= 0) {
            RemoveTree(baseFd_, first_.c_str());
            ::close(baseFd_);
        }
    }

    // The deepest folder, without a closing "/".
    const std::string& Path() const { return path_; }

    // A file or a folder (a name ending in "/") in the deepest folder.
    void Make(const std::string& name, std::string_view bytes = {}) const {
        if (name.ends_with('/')) {
            if (::mkdirat(fd_, name.substr(0, name.size() - 1).c_str(), 0755) != 0)
                throw std::runtime_error("mkdirat failed");
            return;
        }
        const int file = ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (file < 0) throw std::runtime_error("cannot create " + name);
        const bool written = ::write(file, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        ::close(file);
        if (!written) throw std::runtime_error("cannot write " + name);
    }

private:
    static void RemoveTree(int parent, const char* name) {
        const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            if (DIR* dir = ::fdopendir(fd)) {
                while (const dirent* entry = ::readdir(dir)) {
                    const std::string_view entryName = entry->d_name;
                    if (entryName == "." || entryName == "..") continue;
                    if (::unlinkat(::dirfd(dir), entry->d_name, 0) != 0 && (errno == EISDIR || errno == EPERM))
                        RemoveTree(::dirfd(dir), entry->d_name);
                }
                ::closedir(dir);
            } else {
                ::close(fd);
            }
        }
        ::unlinkat(parent, name, AT_REMOVEDIR);
    }

    std::string path_;
    std::string first_;
    int baseFd_ = -1;
    int fd_ = -1;
};

}  // namespace strakel::support

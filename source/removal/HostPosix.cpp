// The host layer on POSIX (Linux): "/" separates folders, names beginning
// with "." are hidden, and links are followed except where a rewrite could
// be misled by one.

#include "Host.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace strakel::host {
namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

FileId IdOfStat(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

FileFacts FactsOfStat(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_size),
            IdOfStat(info),
            info.st_uid,
            info.st_gid,
            static_cast<std::uint32_t>(info.st_mode & 07777),
            static_cast<std::uint64_t>(info.st_ctim.tv_sec) * 1000000000u +
                static_cast<std::uint64_t>(info.st_ctim.tv_nsec),
            static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1000000000u +
                static_cast<std::uint64_t>(info.st_mtim.tv_nsec),
            static_cast<std::uint32_t>(info.st_nlink)};
}

// Closes a descriptor when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int Get() const { return fd_; }

private:
    int fd_;
};

// The names of a descriptor's extended attributes; nullopt where they
// cannot be listed. A file system without them has none.
std::optional<std::vector<std::string>> AttributeNames(int fd) {
    std::string names;
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) {
            if (errno == ENOTSUP) return std::vector<std::string>();
            return std::nullopt;
        }
        names.resize(static_cast<std::size_t>(size));
        const ssize_t got = size == 0 ? 0 : ::flistxattr(fd, names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) return std::nullopt;  // grown meanwhile: ask again
    }
    std::vector<std::string> list;
    for (std::size_t start = 0; start < names.size();) {
        const std::size_t end = names.find('\0', start);
        const std::size_t stop = end == std::string::npos ? names.size() : end;
        if (stop > start) list.push_back(names.substr(start, stop - start));
        start = stop + 1;
    }
    return list;
}

// The value of one extended attribute; nullopt where it cannot be read
// (ENODATA where it has gone).
std::optional<std::string> AttributeValue(int fd, const std::string& name) {
    std::string value;
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0) return std::nullopt;
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = size == 0 ? 0 : ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return value;
        }
        if (errno != ERANGE) return std::nullopt;
    }
}

// Gives the descriptor's file exactly these extended attributes: each
// set where it differs, and those the file has besides removed (a default
// ACL of the folder inherited at creation, say). False where the file
// system refuses one.
bool SetAttributes(int fd, const std::vector<std::pair<std::string, std::string>>& wanted) {
    const std::optional<std::vector<std::string>> present = AttributeNames(fd);
    if (!present) return false;
    for (const auto& name : *present) {
        bool kept = false;
        for (const auto& [wantedName, value] : wanted) kept = kept || wantedName == name;
        if (!kept && ::fremovexattr(fd, name.c_str()) != 0 && errno != ENODATA) return false;
    }
    for (const auto& [name, value] : wanted) {
        if (AttributeValue(fd, name) == value) continue;
        if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) return false;
    }
    return true;
}

// Takes the lock that marks a new file as a live run's, without waiting.
bool LockNow(int fd) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EINTR) return false;
    }
}

bool SameEntry(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The folder part of a path, "." for a bare name.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The folder and the name that the *at calls take for a path: in a held
// folder its descriptor and the path's last part, else the current folder
// and the whole path.
int DirOf(std::intptr_t held) { return held >= 0 ? static_cast<int>(held) : AT_FDCWD; }

std::string NameIn(std::intptr_t held, const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return held < 0 || slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<struct stat> StatIn(std::intptr_t held, const std::string& path, int flags) {
    struct stat info {};
    if (::fstatat(DirOf(held), NameIn(held, path).c_str(), &info, flags) != 0) return std::nullopt;
    return info;
}

int OpenFlags(OutputFile::Mode mode) {
    const int common = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY;
    return mode == OutputFile::Mode::CreateNew ? common | O_EXCL | O_NOFOLLOW : common | O_TRUNC;
}

}  // namespace

std::optional<std::array<unsigned char, 128>> HighByteUpperCase() {
    if (MB_CUR_MAX != 1) return std::nullopt;
    std::array<unsigned char, 128> upper{};
    for (int byte = 0x80; byte < 256; ++byte) {
        const int mapped = std::toupper(byte);
        upper[byte - 0x80] = static_cast<unsigned char>(mapped >= 0 && mapped < 256 ? mapped : byte);
    }
    return upper;
}

std::size_t FindLastOf(std::string_view path, std::string_view chars) {
    return path.find_last_of(chars);
}

bool PathFits(std::string_view path) {
    // PATH_MAX counts the closing zero byte; each name in it has a limit of
    // its own, which only the last one can be new to.
    const std::size_t nameStart = path.find_last_of('/') + 1;  // 0 where there is no "/"
    return path.size() < PATH_MAX && path.size() - nameStart <= NAME_MAX;
}

bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries, std::vector<PassedEntry>& passedOver) {
    UniqueDir dir(::opendir(folder.empty() ? "." : folder.c_str()));
    if (!dir) return false;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) return errno == 0;  // the end, or a listing that broke off
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;

        std::uint32_t attributes = name.front() == '.' ? std::uint32_t{Hidden} : 0;
        unsigned char type = entry->d_type;
        if (type == DT_LNK || type == DT_UNKNOWN) {
            struct stat info {};
            if (::fstatat(::dirfd(dir.get()), entry->d_name, &info, 0) != 0) {
                passedOver.push_back({std::string(name), PassReason::Vanished, attributes});
                continue;
            }
            type = static_cast<unsigned char>(S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN);
        }
        if (type == DT_DIR) {
            attributes |= Folder;
        } else if (type != DT_REG) {
            continue;  // devices, FIFOs and sockets are no form files
        }
        entries.push_back({std::string(name), attributes});
    }
}

PathKind KindOf(const std::string& path) { return HeldFolder().KindOf(path); }

std::optional<FileId> IdOf(const std::string& path) { return HeldFolder().IdOf(path); }

std::optional<FileId> EntryIdOf(const std::string& path) { return HeldFolder().EntryIdOf(path); }

std::optional<FileFacts> FactsOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return FactsOfStat(info);
}

InputFile::InputFile(const std::string& path)
    // O_NONBLOCK keeps a FIFO put in a form file's place from hanging the
    // open; anything but a regular file is refused right after.
    : handle_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)) {
    if (handle_ < 0) return;
    struct stat info {};
    if (::fstat(static_cast<int>(handle_), &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(static_cast<int>(handle_));
        handle_ = -1;
        return;
    }
    facts_ = FactsOfStat(info);
}

InputFile::~InputFile() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

std::optional<FileGuards> InputFile::Guards() const {
    const int fd = static_cast<int>(handle_);
    const std::optional<std::vector<std::string>> names = AttributeNames(fd);
    if (!names) return std::nullopt;
    FileGuards guards;
    for (const auto& name : *names) {
        std::optional<std::string> value = AttributeValue(fd, name);
        if (!value) {
            if (errno == ENODATA) continue;  // removed meanwhile
            return std::nullopt;
        }
        guards.Attributes.emplace_back(name, std::move(*value));
    }
    return guards;
}

bool InputFile::IsOpen() const { return handle_ >= 0; }

std::ptrdiff_t InputFile::Read(char* into, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(static_cast<int>(handle_), into, size);
        if (got >= 0 || errno != EINTR) return got;
    }
}

OutputFile::OutputFile(const std::string& path, Mode mode) : OutputFile(HeldFolder(), path, mode) {}

OutputFile::OutputFile(const HeldFolder& folder, const std::string& path, Mode mode)
    // A new file starts private; TakeAccessOf opens it up as far as the
    // original was.
    : handle_(::openat(DirOf(folder.handle_), NameIn(folder.handle_, path).c_str(), OpenFlags(mode),
                       mode == Mode::CreateNew ? 0600 : 0666)) {
    if (handle_ < 0) {
        nameTaken_ = errno == EEXIST || errno == ELOOP;
        accessRefused_ = errno == EACCES || errno == EPERM || errno == EROFS;
        return;
    }
    if (mode != Mode::CreateNew) return;
    // Another run that finds the name taken removes only a file it can
    // lock, and only while the name still leads to the file it locked: a
    // file still named after its lock is this run's alone.
    const int fd = static_cast<int>(handle_);
    lock_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (lock_ < 0) {
        Close();
        return;
    }
    struct stat own {};
    bool locked = LockNow(fd) && ::fstat(fd, &own) == 0;
    if (locked) {
        const std::optional<struct stat> named = StatIn(folder.handle_, path, AT_SYMLINK_NOFOLLOW);
        locked = named && SameEntry(own, *named);
    }
    if (locked) {
        createdAs_.emplace(own.st_uid, own.st_gid);
        return;
    }
    busy_ = true;
    Close();
    ::close(static_cast<int>(lock_));
    lock_ = -1;
}

OutputFile::~OutputFile() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    if (lock_ >= 0) ::close(static_cast<int>(lock_));
}

bool OutputFile::IsOpen() const { return handle_ >= 0; }

bool OutputFile::Write(std::string_view bytes) {
    std::size_t done = 0;
    // One write in practice; the loop only carries on where the kernel caps
    // a single write's size or a signal interrupts it.
    while (done < bytes.size()) {
        const ssize_t put = ::write(static_cast<int>(handle_), bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

OutputFile::AccessOutcome OutputFile::TakeAccessOf(const FileFacts& original, const FileGuards& guards) {
    const int fd = static_cast<int>(handle_);
    // Only root may give a file away; anyone may keep their own. Where the
    // owner cannot be set, the group may still be, if the process is in it;
    // a group it is not in is refused, and the file keeps the process's.
    // A file made with the original's already (root's file rewritten by
    // root, say) needs no change: it has no set-id bits to lose.
    const bool sameOwners = createdAs_ && *createdAs_ == std::pair(original.Owner, original.Group);
    if (!sameOwners && ::fchown(fd, original.Owner, original.Group) != 0) {
        if (errno != EPERM) return AccessOutcome::Failed;
        if (::fchown(fd, static_cast<uid_t>(-1), original.Group) != 0 && errno != EPERM)
            return AccessOutcome::Failed;
    }
    // The ACL before the permission bits: setting it sets the bits from its
    // entries, and the owner's write bit must come after.
    if (!SetAttributes(fd, guards.Attributes)) return AccessOutcome::GuardRefused;
    // Set after the owner, which clears set-id bits; those are not kept.
    // With an ACL, the group bits are its mask, as they were the original's.
    return ::fchmod(fd, (original.Mode & 0777) | S_IWUSR) == 0 ? AccessOutcome::Taken : AccessOutcome::Failed;
}

bool OutputFile::Close() {
    if (handle_ < 0) return true;
    const int result = ::close(static_cast<int>(handle_));
    handle_ = -1;
    return result == 0;
}

bool MayCreateBeside(const std::string& path) {
    return ::faccessat(AT_FDCWD, FolderOf(path).c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

LinkOutcome LinkNoReplace(const std::string& existing, const std::string& newName) {
    return HeldFolder().LinkNoReplace(existing, newName);
}

bool RenameNoReplace(const std::string& from, const std::string& to) { return HeldFolder().RenameNoReplace(from, to); }

bool Replace(const std::string& from, const std::string& to) { return HeldFolder().Replace(from, to); }

bool MayReplace(const FileFacts&) { return true; }

bool RemoveEntry(const std::string& path) { return HeldFolder().RemoveEntry(path); }

HeldFolder::HeldFolder(const std::string& filePath)
    : handle_(::open(FolderOf(filePath).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}

HeldFolder::~HeldFolder() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

PathKind HeldFolder::KindOf(const std::string& path) const {
    const std::optional<struct stat> info = StatIn(handle_, path, 0);
    if (!info) return PathKind::Missing;
    if (S_ISDIR(info->st_mode)) return PathKind::Folder;
    return S_ISREG(info->st_mode) ? PathKind::File : PathKind::Other;
}

std::optional<FileId> HeldFolder::IdOf(const std::string& path) const {
    const std::optional<struct stat> info = StatIn(handle_, path, 0);
    return info ? std::optional(IdOfStat(*info)) : std::nullopt;
}

std::optional<FileId> HeldFolder::EntryIdOf(const std::string& path) const {
    const std::optional<struct stat> info = StatIn(handle_, path, AT_SYMLINK_NOFOLLOW);
    return info ? std::optional(IdOfStat(*info)) : std::nullopt;
}

LinkOutcome HeldFolder::LinkNoReplace(const std::string& existing, const std::string& newName) const {
    const int dir = DirOf(handle_);
    // Without AT_SYMLINK_FOLLOW a link at `existing` is linked itself.
    if (::linkat(dir, NameIn(handle_, existing).c_str(), dir, NameIn(handle_, newName).c_str(), 0) == 0)
        return LinkOutcome::Linked;
    if (errno == EEXIST) return LinkOutcome::NameTaken;
    if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS || errno == EMLINK) return LinkOutcome::NoHardLinks;
    return LinkOutcome::Failed;
}

bool HeldFolder::RenameNoReplace(const std::string& from, const std::string& to) const {
    const int dir = DirOf(handle_);
    const std::string fromName = NameIn(handle_, from);
    const std::string toName = NameIn(handle_, to);
    if (::renameat2(dir, fromName.c_str(), dir, toName.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;

    // The file system does not know the flag: a hard link cannot replace
    // anything either.
    switch (LinkNoReplace(from, to)) {
    case LinkOutcome::Linked:
        if (RemoveEntry(from)) return true;
        RemoveEntry(to);
        return false;
    case LinkOutcome::NoHardLinks: break;
    case LinkOutcome::NameTaken:
    case LinkOutcome::Failed: return false;
    }
    // Nor hard links: the best left is to make sure the name is free.
    if (EntryIdOf(to)) return false;
    return Replace(from, to);
}

bool HeldFolder::Replace(const std::string& from, const std::string& to) const {
    const int dir = DirOf(handle_);
    return ::renameat(dir, NameIn(handle_, from).c_str(), dir, NameIn(handle_, to).c_str()) == 0;
}

bool HeldFolder::RemoveEntry(const std::string& path) const {
    return ::unlinkat(DirOf(handle_), NameIn(handle_, path).c_str(), 0) == 0;
}

std::optional<FileFacts> HeldFolder::FactsOf(const std::string& path) const {
    const std::optional<struct stat> info = StatIn(handle_, path, AT_SYMLINK_NOFOLLOW);
    if (!info || !S_ISREG(info->st_mode)) return std::nullopt;
    return FactsOfStat(*info);
}

NameState HeldFolder::ClearLeftover(const std::string& path, bool remove) const {
    const std::string name = NameIn(handle_, path);
    const std::optional<struct stat> info = StatIn(handle_, path, AT_SYMLINK_NOFOLLOW);
    if (!info) return errno == ENOENT ? NameState::Free : NameState::Blocked;
    if (S_ISDIR(info->st_mode)) return NameState::Blocked;
    // A live run's new file is a regular file it holds locked; anything
    // else at the name (a link, a FIFO) is no run's and simply goes.
    std::optional<Descriptor> file;
    if (S_ISREG(info->st_mode)) {
        // A leftover of this process's user always lets it read or write.
        const int flags = O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;
        file.emplace(::openat(DirOf(handle_), name.c_str(), flags | O_RDONLY));
        if (file->Get() < 0 && errno == EACCES) file.emplace(::openat(DirOf(handle_), name.c_str(), flags | O_WRONLY));
        // One that it can open neither way may be another user's live run.
        struct stat locked {};
        if (file->Get() < 0 || !LockNow(file->Get())) return NameState::Busy;
        if (::fstat(file->Get(), &locked) != 0 || !SameEntry(locked, *info)) return NameState::Busy;
    }
    if (!remove) return NameState::Free;
    // Removed while locked: a run that locks it afterwards finds it gone.
    return ::unlinkat(DirOf(handle_), name.c_str(), 0) == 0 || errno == ENOENT ? NameState::Free
                                                                                : NameState::Blocked;
}

std::size_t SpareDescriptors() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
    const std::size_t most = static_cast<std::size_t>(limit.rlim_cur);
    std::size_t open = 0;
    if (const UniqueDir dir{::opendir("/proc/self/fd")}) {
        while (const dirent* entry = ::readdir(dir.get())) {
            if (entry->d_name[0] != '.') ++open;
        }
        --open;  // the listing's own
    } else {
        // Without /proc (or without a descriptor to list it), each possible
        // descriptor is asked; far above the few a run needs, a high limit
        // is as good as none.
        constexpr std::size_t kAskedAtMost = 65536;
        for (std::size_t fd = 0; fd < std::min(most, kAskedAtMost); ++fd) {
            if (::fcntl(static_cast<int>(fd), F_GETFD) != -1) ++open;
        }
    }
    return most > open ? most - open : 0;
}

void KeepWriteFailuresFromKilling() {
    ::signal(SIGXFSZ, SIG_IGN);
    ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace strakel::host

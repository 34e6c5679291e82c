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
#include <cstring>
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

// The code of the system call that failed last on this thread.
ErrorCode LastError() { return {errno}; }

// glibc's strerror_r (GNU) hands back its text, the POSIX one fills the
// buffer: both are taken.
[[maybe_unused]] const char* TextOf(const char* text, const char*) { return text; }
[[maybe_unused]] const char* TextOf(int failed, const char* buffer) { return failed == 0 ? buffer : nullptr; }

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

// The names of a descriptor's extended attributes; none where they cannot
// be listed. A file system without them has none.
Result<std::vector<std::string>> AttributeNames(int fd) {
    std::string names;
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) {
            if (errno == ENOTSUP) return std::vector<std::string>();
            return Result<std::vector<std::string>>::Failed(LastError());
        }
        names.resize(static_cast<std::size_t>(size));
        const ssize_t got = size == 0 ? 0 : ::flistxattr(fd, names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            break;
        }
        // ERANGE: grown meanwhile, ask again.
        if (errno != ERANGE) return Result<std::vector<std::string>>::Failed(LastError());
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

// The value of one extended attribute; none where it cannot be read
// (ENODATA where it has gone).
Result<std::string> AttributeValue(int fd, const std::string& name) {
    std::string value;
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0) return Result<std::string>::Failed(LastError());
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = size == 0 ? 0 : ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return value;
        }
        if (errno != ERANGE) return Result<std::string>::Failed(LastError());
    }
}

// Gives the descriptor's file exactly these extended attributes: each
// set where it differs, and those the file has besides removed (a default
// ACL of the folder inherited at creation, say). Fails where the file
// system refuses one.
Status SetAttributes(int fd, const std::vector<std::pair<std::string, std::string>>& wanted) {
    const Result<std::vector<std::string>> present = AttributeNames(fd);
    if (!present) return Status::Failed(present.Code());
    for (const auto& name : *present) {
        bool kept = false;
        for (const auto& [wantedName, value] : wanted) kept = kept || wantedName == name;
        if (!kept && ::fremovexattr(fd, name.c_str()) != 0 && errno != ENODATA) return Status::Failed(LastError());
    }
    for (const auto& [name, value] : wanted) {
        if (AttributeValue(fd, name) == value) continue;
        if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) return Status::Failed(LastError());
    }
    return {};
}

// Takes the lock that marks a new file as a live run's, without waiting.
Status LockNow(int fd) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return {};
        if (errno != EINTR) return Status::Failed(LastError());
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

Result<struct stat> StatIn(std::intptr_t held, const std::string& path, int flags) {
    struct stat info {};
    if (::fstatat(DirOf(held), NameIn(held, path).c_str(), &info, flags) != 0)
        return Result<struct stat>::Failed(LastError());
    return info;
}

int OpenFlags(OutputFile::Mode mode) {
    const int common = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY;
    return mode == OutputFile::Mode::CreateNew ? common | O_EXCL | O_NOFOLLOW : common | O_TRUNC;
}

}  // namespace

std::string ErrorText(ErrorCode code) {
    if (!code) return {};
    char buffer[256];
    const char* text = TextOf(::strerror_r(code.Native, buffer, sizeof buffer), buffer);
    return text != nullptr && *text != '\0' ? std::string(text) : "Unknown error " + std::to_string(code.Native);
}

std::optional<std::array<unsigned char, 128>> HighByteUpperCase() {
    if (MB_CUR_MAX != 1) return std::nullopt;
    std::array<unsigned char, 128> upper{};
    for (int byte = 0x80; byte < 256; ++byte) {
        const int mapped = std::toupper(byte);
        upper[byte - 0x80] = static_cast<unsigned char>(mapped >= 0 && mapped < 256 ? mapped : byte);
    }
    return upper;
}

// Names are matched against the form files' bytes as they are given.
std::optional<std::string> FormTextSpelling(std::string_view name) { return std::string(name); }

std::string FormTextShown(std::string_view bytes) { return std::string(bytes); }

bool PathFits(std::string_view path) {
    // PATH_MAX counts the closing zero byte; each name in it has a limit of
    // its own, which only the last one can be new to.
    const std::size_t nameStart = path.find_last_of('/') + 1;  // 0 where there is no "/"
    return path.size() < PATH_MAX && path.size() - nameStart <= NAME_MAX;
}

Status ListFolder(const std::string& folder, std::vector<FolderEntry>& entries, std::vector<PassedEntry>& passedOver,
                  std::optional<FileId>* folderId) {
    // Read with getdents64 on a descriptor of its own rather than through
    // opendir, which asks the open folder's status for its buffer's size:
    // the one status query here is the identity asked for, and only when
    // it is.
    const Descriptor dir(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
    if (dir.Get() < 0) return Status::Failed(LastError());
    if (folderId != nullptr) {
        struct stat info {};
        if (::fstat(dir.Get(), &info) != 0) return Status::Failed(LastError());
        *folderId = IdOfStat(info);
    }
    // As large as glibc's own buffer for a listing, so that a folder takes
    // as many calls as through readdir.
    alignas(struct dirent64) char buffer[32768];
    for (;;) {
        const ssize_t got = ::getdents64(dir.Get(), buffer, sizeof buffer);
        if (got == 0) return Status();
        if (got < 0) {
            if (errno == EINTR) continue;
            return Status::Failed(LastError());  // a listing that broke off
        }
        for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
            at += entry->d_reclen;
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;

            std::uint32_t attributes = name.front() == '.' ? std::uint32_t{Hidden} : 0;
            unsigned char type = entry->d_type;
            // Only a link, or an entry of a file system that gives no kind,
            // is asked what it is; the latter first whether it is a link.
            struct stat info {};
            if (type == DT_UNKNOWN && ::fstatat(dir.Get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0)
                type = static_cast<unsigned char>(IFTODT(info.st_mode));
            if (type == DT_LNK) attributes |= Link;
            if (type == DT_LNK || type == DT_UNKNOWN) {
                if (::fstatat(dir.Get(), entry->d_name, &info, 0) != 0) {
                    passedOver.push_back({std::string(name), PassReason::Vanished, attributes});
                    continue;
                }
                type = static_cast<unsigned char>(S_ISDIR(info.st_mode)   ? DT_DIR
                                                  : S_ISREG(info.st_mode) ? DT_REG
                                                                          : DT_UNKNOWN);
            }
            if (type == DT_DIR) {
                attributes |= Folder;
            } else if (type != DT_REG) {
                attributes |= OtherKind;  // devices, FIFOs and sockets are no form files
            }
            entries.push_back({std::string(name), attributes});
        }
    }
}

Answer<PathKind> KindOf(const std::string& path) { return HeldFolder().KindOf(path); }

Result<FileId> IdOf(const std::string& path) { return HeldFolder().IdOf(path); }

Result<FileId> EntryIdOf(const std::string& path) { return HeldFolder().EntryIdOf(path); }

Result<FileFacts> FactsOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return Result<FileFacts>::Failed(LastError());
    if (!S_ISREG(info.st_mode)) return std::nullopt;
    return FactsOfStat(info);
}

InputFile::InputFile(const std::string& path)
    // O_NONBLOCK keeps a FIFO put in a form file's place from hanging the
    // open; anything but a regular file is refused right after.
    : handle_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)) {
    if (handle_ < 0) {
        error_ = LastError();
        return;
    }
    struct stat info {};
    const bool known = ::fstat(static_cast<int>(handle_), &info) == 0;
    if (!known || !S_ISREG(info.st_mode)) {
        if (!known) error_ = LastError();
        ::close(static_cast<int>(handle_));
        handle_ = -1;
        return;
    }
    facts_ = FactsOfStat(info);
}

InputFile::~InputFile() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

Result<FileGuards> InputFile::Guards() const {
    const int fd = static_cast<int>(handle_);
    const Result<std::vector<std::string>> names = AttributeNames(fd);
    if (!names) return Result<FileGuards>::Failed(names.Code());
    FileGuards guards;
    for (const auto& name : *names) {
        Result<std::string> value = AttributeValue(fd, name);
        if (!value) {
            if (value.Code() == ErrorCode{ENODATA}) continue;  // removed meanwhile
            return Result<FileGuards>::Failed(value.Code());
        }
        guards.Attributes.emplace_back(name, std::move(*value));
    }
    return guards;
}

bool InputFile::IsOpen() const { return handle_ >= 0; }

std::ptrdiff_t InputFile::Read(char* into, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(static_cast<int>(handle_), into, size);
        if (got >= 0) return got;
        if (errno != EINTR) {
            error_ = LastError();
            return got;
        }
    }
}

OutputFile::OutputFile(const std::string& path, Mode mode) : OutputFile(HeldFolder(), path, mode) {}

OutputFile::OutputFile(const HeldFolder& folder, const std::string& path, Mode mode)
    // A new file starts private; TakeAccessOf opens it up as far as the
    // original was.
    : handle_(::openat(DirOf(folder.handle_), NameIn(folder.handle_, path).c_str(), OpenFlags(mode),
                       mode == Mode::CreateNew ? 0600 : 0666)) {
    if (handle_ < 0) {
        error_ = LastError();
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
        error_ = LastError();
        Close();
        return;
    }
    struct stat own {};
    const Status lock = LockNow(fd);
    bool locked = lock && ::fstat(fd, &own) == 0;
    if (!locked) error_ = lock ? LastError() : lock.Code();
    if (locked) {
        const Result<struct stat> named = StatIn(folder.handle_, path, AT_SYMLINK_NOFOLLOW);
        locked = named && SameEntry(own, *named);
        if (!named) error_ = named.Code();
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
        if (put < 0) error_ = LastError();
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
        if (errno != EPERM) {
            error_ = LastError();
            return AccessOutcome::Failed;
        }
        if (::fchown(fd, static_cast<uid_t>(-1), original.Group) != 0 && errno != EPERM) {
            error_ = LastError();
            return AccessOutcome::Failed;
        }
    }
    // The ACL before the permission bits: setting it sets the bits from its
    // entries, and the owner's write bit must come after.
    if (const Status set = SetAttributes(fd, guards.Attributes); !set) {
        error_ = set.Code();
        return AccessOutcome::GuardRefused;
    }
    // Set after the owner, which clears set-id bits; those are not kept.
    // With an ACL, the group bits are its mask, as they were the original's.
    if (::fchmod(fd, (original.Mode & 0777) | S_IWUSR) == 0) return AccessOutcome::Taken;
    error_ = LastError();
    return AccessOutcome::Failed;
}

bool OutputFile::Close() {
    if (handle_ < 0) return true;
    const int result = ::close(static_cast<int>(handle_));
    if (result != 0) error_ = LastError();
    handle_ = -1;
    return result == 0;
}

Status MayCreateBeside(const std::string& path) {
    if (::faccessat(AT_FDCWD, FolderOf(path).c_str(), W_OK | X_OK, AT_EACCESS) == 0) return {};
    return Status::Failed(LastError());
}

Answer<LinkOutcome> LinkNoReplace(const std::string& existing, const std::string& newName) {
    return HeldFolder().LinkNoReplace(existing, newName);
}

Status RenameNoReplace(const std::string& from, const std::string& to) {
    return HeldFolder().RenameNoReplace(from, to);
}

Status Replace(const std::string& from, const std::string& to) { return HeldFolder().Replace(from, to); }

bool MayReplace(const FileFacts&) { return true; }

Status RemoveEntry(const std::string& path) { return HeldFolder().RemoveEntry(path); }

HeldFolder::HeldFolder(const std::string& filePath)
    : handle_(::open(FolderOf(filePath).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {
    if (handle_ < 0) error_ = LastError();
}

HeldFolder::~HeldFolder() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

Answer<PathKind> HeldFolder::KindOf(const std::string& path) const {
    const Result<struct stat> info = StatIn(handle_, path, 0);
    if (!info) return Answer(PathKind::Missing, info.Code());
    if (S_ISDIR(info->st_mode)) return Answer(PathKind::Folder);
    return Answer(S_ISREG(info->st_mode) ? PathKind::File : PathKind::Other);
}

Result<FileId> HeldFolder::IdOf(const std::string& path) const {
    const Result<struct stat> info = StatIn(handle_, path, 0);
    if (!info) return Result<FileId>::Failed(info.Code());
    return IdOfStat(*info);
}

Result<FileId> HeldFolder::EntryIdOf(const std::string& path) const {
    const Result<struct stat> info = StatIn(handle_, path, AT_SYMLINK_NOFOLLOW);
    if (!info) return Result<FileId>::Failed(info.Code());
    return IdOfStat(*info);
}

Answer<LinkOutcome> HeldFolder::LinkNoReplace(const std::string& existing, const std::string& newName) const {
    const int dir = DirOf(handle_);
    // Without AT_SYMLINK_FOLLOW a link at `existing` is linked itself.
    if (::linkat(dir, NameIn(handle_, existing).c_str(), dir, NameIn(handle_, newName).c_str(), 0) == 0)
        return Answer(LinkOutcome::Linked);
    const ErrorCode error = LastError();
    if (errno == EEXIST) return Answer(LinkOutcome::NameTaken, error);
    if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS || errno == EMLINK)
        return Answer(LinkOutcome::NoHardLinks, error);
    return Answer(LinkOutcome::Failed, error);
}

Status HeldFolder::RenameNoReplace(const std::string& from, const std::string& to) const {
    const int dir = DirOf(handle_);
    const std::string fromName = NameIn(handle_, from);
    const std::string toName = NameIn(handle_, to);
    if (::renameat2(dir, fromName.c_str(), dir, toName.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS) return Status::Failed(LastError());

    // The file system does not know the flag: a hard link cannot replace
    // anything either.
    const Answer<LinkOutcome> link = LinkNoReplace(from, to);
    switch (link) {
    case LinkOutcome::Linked:
        if (const Status removed = RemoveEntry(from); !removed) {
            RemoveEntry(to);
            return removed;
        }
        return {};
    case LinkOutcome::NoHardLinks: break;
    case LinkOutcome::NameTaken:
    case LinkOutcome::Failed: return Status::Failed(link.Code());
    }
    // Nor hard links: the best left is to make sure the name is free, and
    // to say what the flag would have said where it is not.
    if (EntryIdOf(to)) return Status::Failed(ErrorCode{EEXIST});
    return Replace(from, to);
}

Status HeldFolder::Replace(const std::string& from, const std::string& to) const {
    const int dir = DirOf(handle_);
    if (::renameat(dir, NameIn(handle_, from).c_str(), dir, NameIn(handle_, to).c_str()) == 0) return {};
    return Status::Failed(LastError());
}

Status HeldFolder::RemoveEntry(const std::string& path) const {
    if (::unlinkat(DirOf(handle_), NameIn(handle_, path).c_str(), 0) == 0) return {};
    return Status::Failed(LastError());
}

Result<FileFacts> HeldFolder::FactsOf(const std::string& path) const {
    const Result<struct stat> info = StatIn(handle_, path, AT_SYMLINK_NOFOLLOW);
    if (!info) return Result<FileFacts>::Failed(info.Code());
    if (!S_ISREG(info->st_mode)) return std::nullopt;
    return FactsOfStat(*info);
}

Answer<NameState> HeldFolder::ClearLeftover(const std::string& path, bool remove) const {
    const std::string name = NameIn(handle_, path);
    const Result<struct stat> info = StatIn(handle_, path, AT_SYMLINK_NOFOLLOW);
    if (!info) {
        if (info.Code() == ErrorCode{ENOENT}) return Answer(NameState::Free);
        return Answer(NameState::Blocked, info.Code());
    }
    if (S_ISDIR(info->st_mode)) return Answer(NameState::Blocked);
    // A live run's new file is a regular file it holds locked; anything
    // else at the name (a link, a FIFO) is no run's and simply goes.
    std::optional<Descriptor> file;
    if (S_ISREG(info->st_mode)) {
        // A leftover of this process's user always lets it read or write.
        const int flags = O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;
        file.emplace(::openat(DirOf(handle_), name.c_str(), flags | O_RDONLY));
        if (file->Get() < 0 && errno == EACCES) file.emplace(::openat(DirOf(handle_), name.c_str(), flags | O_WRONLY));
        // One that it can open neither way may be another user's live run.
        if (file->Get() < 0) return Answer(NameState::Busy, LastError());
        if (const Status lock = LockNow(file->Get()); !lock) return Answer(NameState::Busy, lock.Code());
        struct stat locked {};
        if (::fstat(file->Get(), &locked) != 0) return Answer(NameState::Busy, LastError());
        if (!SameEntry(locked, *info)) return Answer(NameState::Busy);
    }
    if (!remove) return Answer(NameState::Free);
    // Removed while locked: a run that locks it afterwards finds it gone.
    if (::unlinkat(DirOf(handle_), name.c_str(), 0) == 0 || errno == ENOENT) return Answer(NameState::Free);
    return Answer(NameState::Blocked, LastError());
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

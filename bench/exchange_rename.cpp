// The other way of putting a new file in place, for bench/rename_flush to
// time against the plain rename without a second build of strakel-cli:
// loaded with LD_PRELOAD, it takes over renameat, which HeldFolder::Replace
// calls, for a rewrite's new file (a name ending in ".strakel-new"). The new
// file and the form file change places in one renameat2(RENAME_EXCHANGE),
// which ext4 does not answer with a write-out of the new file's data as it
// does a rename that replaces a file (auto_da_alloc); then the old file
// goes from the new file's name as ClearLeftover removes a leftover:
// opened, locked without waiting, still the entry at that name, unlinked.
// Where the file system refuses the exchange, the plain rename. The program
// has none of this: it measures what the exchange would save and cost.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsNewFileName(const char* name) {
    static constexpr char kSuffix[] = ".strakel-new";
    const std::size_t length = std::strlen(name);
    const std::size_t suffix = sizeof kSuffix - 1;
    return length > suffix && std::strcmp(name + length - suffix, kSuffix) == 0;
}

// Removes the entry the exchange left at the new file's name where nobody
// holds it locked; a failure leaves it for the next run, as a kill would.
void RemoveUnheld(int dir, const char* name) {
    const int fd = ::openat(dir, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return;
    struct stat held {};
    struct stat named {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
        ::fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino)
        ::unlinkat(dir, name, 0);
    ::close(fd);
}

}  // namespace

extern "C" int renameat(int fromDir, const char* from, int toDir, const char* to) {
    if (IsNewFileName(from)) {
        if (::renameat2(fromDir, from, toDir, to, RENAME_EXCHANGE) == 0) {
            const int saved = errno;
            RemoveUnheld(fromDir, from);
            errno = saved;
            return 0;
        }
        // ENOENT: nothing at `to` to change places with.
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != ENOENT) return -1;
    }
    return ::renameat2(fromDir, from, toDir, to, 0);
}

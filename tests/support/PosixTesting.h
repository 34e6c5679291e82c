#pragma once
// What only POSIX hosts give the tests: guards that bend the process's
// limits for the length of one test, and child processes, some as another
// user.

#include "FileSizeLimit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace strakel::testing {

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

// Makes a new file of `size` bytes that holds zeros and takes no space on
// disk. False where the file system refuses such a file.
inline bool MakeSparseFile(const std::string& path, off_t size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool sized = ftruncate(fd, size) == 0;
    close(fd);
    return sized;
}

// Ends the process with SIGALRM when the test is still running after the
// given time, so that a hang fails at once instead of at the CTest timeout.
class HangGuard {
public:
    explicit HangGuard(unsigned seconds) { alarm(seconds); }
    ~HangGuard() { alarm(0); }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;
};

// Sets the process's file creation mask for the length of one test.
class FileCreationMask {
public:
    explicit FileCreationMask(mode_t mask) : saved_(umask(mask)) {}
    ~FileCreationMask() { umask(saved_); }
    FileCreationMask(const FileCreationMask&) = delete;
    FileCreationMask& operator=(const FileCreationMask&) = delete;

private:
    mode_t saved_;
};

// The unprivileged user and group that play the other party in the
// permission cases ("nobody" and "nogroup" on Debian).
inline constexpr uid_t kOtherUser = 65534;
inline constexpr gid_t kOtherGroup = 65534;

inline bool IsRoot() { return geteuid() == 0; }

// How a child process ended, and what it wrote to its report.
struct ChildEnd {
    int Status = 0;      // as waitpid gives it
    std::string Report;  // the body's result, or what the body threw

    bool Exited(int code) const { return WIFEXITED(Status) && WEXITSTATUS(Status) == code; }
    bool KilledBy(int signal) const { return WIFSIGNALED(Status) && WTERMSIG(Status) == signal; }
};

inline void PrintTo(const ChildEnd& end, std::ostream* out) {
    if (WIFEXITED(end.Status)) *out << "exit " << WEXITSTATUS(end.Status);
    if (WIFSIGNALED(end.Status)) *out << "signal " << WTERMSIG(end.Status);
    *out << ", report " << ::testing::PrintToString(end.Report);
}

// Starts the body in a child process, which ends with exit status 0 after
// handing the body's result back, or 1 when the body threw. Test assertions
// made in the child do not reach the test: the body reports in its result.
// `whileRunning(pid)` runs in the test's process meanwhile (to kill the
// child, say); the call returns once the child has ended.
inline ChildEnd InChild(const std::function<std::string()>& body,
                        const std::function<void(pid_t)>& whileRunning = nullptr) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::fflush(nullptr);  // nothing buffered is written twice
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        close(pipeEnds[0]);
        std::string report;
        int code = 0;
        try {
            report = body();
        } catch (const std::exception& error) {
            report = std::string("exception: ") + error.what();
            code = 1;
        }
        for (std::size_t done = 0; done < report.size();) {
            const ssize_t put = write(pipeEnds[1], report.data() + done, report.size() - done);
            if (put <= 0) break;
            done += std::size_t(put);
        }
        _exit(code);  // no handlers, no buffers, no leak check of the test's process
    }
    close(pipeEnds[1]);
    if (whileRunning) whileRunning(pid);
    ChildEnd end;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        end.Report.append(buffer, std::size_t(got));
    }
    close(pipeEnds[0]);
    while (waitpid(pid, &end.Status, 0) < 0 && errno == EINTR) {}
    return end;
}

// Makes the calling process the other party for good, a member of the
// supplementary groups given besides its own: only for a child.
inline void BecomeTheOtherUser(const std::vector<gid_t>& groups = {}) {
    if (setgroups(groups.size(), groups.data()) != 0 || setgid(kOtherGroup) != 0 || setuid(kOtherUser) != 0)
        throw std::runtime_error("cannot drop to the other user");
}

// Runs a command as the other party through setpriv and returns its exit
// status, or -1 when it could not be run or did not exit.
inline int RunAsTheOtherUser(std::vector<std::string> command) {
    std::vector<std::string> arguments = {"setpriv", "--reuid=" + std::to_string(kOtherUser),
                                          "--regid=" + std::to_string(kOtherGroup), "--clear-groups"};
    arguments.insert(arguments.end(), command.begin(), command.end());
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // Quiet: the tests look at the status alone.
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Why the cases that need the other party cannot run here, or "".
inline std::string WhyNoOtherUser() {
    if (!IsRoot()) return "only root can act as another user";
    if (RunAsTheOtherUser({"true"}) != 0) return "setpriv cannot run a command as user 65534";
    return "";
}

}  // namespace strakel::testing

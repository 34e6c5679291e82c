#include "CliProcess.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace strakel::cli::test {

namespace {

namespace fs = std::filesystem;

// The program as another user can reach it. The build may lie in a folder
// that no other user may enter (a clone in root's home, mode 0700), so such
// a user runs a copy of it in a folder that everybody may enter, made once
// and removed when the tests end.
class ReachableCopy {
public:
    ReachableCopy() {
        std::string pattern = (fs::temp_directory_path() / "strakel-cli-program-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        folder_ = pattern;
        program_ = folder_ + "/strakel-cli";
        fs::permissions(folder_, fs::perms(0755));
        fs::copy_file(STRAKEL_CLI_PATH, program_);
        fs::permissions(program_, fs::perms(0755));
    }
    ReachableCopy(const ReachableCopy&) = delete;
    ReachableCopy& operator=(const ReachableCopy&) = delete;
    ~ReachableCopy() {
        // Only the process that made it: a forked child that ends normally
        // runs this too.
        if (::getpid() != maker_) return;
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    const std::string& Program() const { return program_; }

private:
    const pid_t maker_ = ::getpid();
    std::string folder_;
    std::string program_;
};

std::string ProgramFor(const CliSetup& setup) {
    if (!setup.User) return STRAKEL_CLI_PATH;
    static const ReachableCopy copy;
    return copy.Program();
}

void CloseIfOpen(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void StartChild(char* const* argv, const CliSetup& setup, int stdoutPipe, int stderrPipe) {
    const int input = ::open(setup.StdinPath.c_str(), O_RDONLY);
    const int output =
        setup.StdoutPath.empty() ? stdoutPipe : ::open(setup.StdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (input < 0 || output < 0 || ::dup2(input, STDIN_FILENO) < 0 || ::dup2(output, STDOUT_FILENO) < 0 ||
        ::dup2(setup.StderrToStdout ? output : stderrPipe, STDERR_FILENO) < 0)
        ::_exit(127);
    if (!setup.WorkingFolder.empty() && ::chdir(setup.WorkingFolder.c_str()) != 0) ::_exit(127);
    if (::signal(SIGPIPE, SIG_DFL) == SIG_ERR || ::signal(SIGXFSZ, SIG_DFL) == SIG_ERR) ::_exit(127);
    if (setup.FileSizeLimit) {
        const rlimit limit{*setup.FileSizeLimit, *setup.FileSizeLimit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(127);
    }
    if (setup.User && (::setgroups(0, nullptr) != 0 || ::setgid(*setup.User) != 0 || ::setuid(*setup.User) != 0))
        ::_exit(127);
    for (const auto& [resource, value] : setup.Limits) {
        const rlimit limit{value, value};
        if (::setrlimit(resource, &limit) != 0) ::_exit(127);
    }
    ::execv(argv[0], argv);
    ::_exit(127);
}

}  // namespace

CliProcess::CliProcess(const std::vector<std::string>& arguments, const CliSetup& setup) {
    std::vector<std::string> words{ProgramFor(setup)};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    int stdoutPipe[2];
    int stderrPipe[2];  // [0] the side this process reads
    if (::pipe2(stdoutPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (setup.StdoutLinesRead && ::fcntl(stdoutPipe[0], F_SETPIPE_SZ, 4096) < 0)
        throw std::runtime_error("cannot shrink the pipe");
    stdoutLinesLeft_ = setup.StdoutLinesRead;
    const bool stderrReady = setup.StderrTerminal
                                 ? ::openpty(&stderrPipe[0], &stderrPipe[1], nullptr, nullptr, nullptr) == 0 &&
                                       ::fcntl(stderrPipe[0], F_SETFD, FD_CLOEXEC) == 0 &&
                                       ::fcntl(stderrPipe[1], F_SETFD, FD_CLOEXEC) == 0
                                 : ::pipe2(stderrPipe, O_CLOEXEC) == 0;
    if (!stderrReady) {
        ::close(stdoutPipe[0]);
        ::close(stdoutPipe[1]);
        throw std::runtime_error("cannot make the stderr channel");
    }
    pid_ = ::fork();
    if (pid_ == 0) StartChild(argv.data(), setup, stdoutPipe[1], stderrPipe[1]);
    ::close(stdoutPipe[1]);
    ::close(stderrPipe[1]);
    stdout_ = stdoutPipe[0];
    stderr_ = stderrPipe[0];
    if (pid_ < 0) {
        CloseIfOpen(stdout_);
        CloseIfOpen(stderr_);
        throw std::runtime_error("fork failed");
    }
}

CliProcess::~CliProcess() {
    if (pid_ > 0) Wait();
}

CliResult CliProcess::Wait() {
    CliResult result;
    // Both pipes at once, so that a child filling one never blocks on it.
    int* const fds[2] = {&stdout_, &stderr_};
    std::string* const texts[2] = {&result.Stdout, &result.Stderr};
    while (stdout_ >= 0 || stderr_ >= 0) {
        pollfd polled[2] = {{stdout_, POLLIN, 0}, {stderr_, POLLIN, 0}};  // poll skips fd -1
        if (::poll(polled, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (*fds[i] < 0 || !(polled[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            // A reader that stops after some lines takes one byte at a time,
            // so that it never holds more than it meant to read.
            const bool counting = i == 0 && stdoutLinesLeft_;
            const ssize_t got = ::read(*fds[i], buffer, counting ? 1 : sizeof buffer);
            if (got > 0)
                texts[i]->append(buffer, static_cast<std::size_t>(got));
            else if (got == 0 || errno != EINTR)
                CloseIfOpen(*fds[i]);  // a terminal's end reads as EIO
            if (counting && got > 0 && buffer[0] == '\n' && --*stdoutLinesLeft_ == 0) CloseIfOpen(*fds[i]);
        }
    }
    CloseIfOpen(stdout_);
    CloseIfOpen(stderr_);

    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    pid_ = -1;
    if (WIFEXITED(status)) result.ExitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.Signal = WTERMSIG(status);
    return result;
}

}  // namespace strakel::cli::test

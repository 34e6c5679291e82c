#pragma once
// Runs the built strakel-cli as a child process and collects what it wrote.

#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace strakel::cli::test {

// The child starts with SIGPIPE and SIGXFSZ at their default disposition,
// as from a shell: whatever the program must survive, it sets up itself.
struct CliSetup {
    std::string StdinPath = "/dev/null";
    std::string StdoutPath;               // empty: captured
    std::string WorkingFolder;            // empty: this process's
    std::optional<rlim_t> FileSizeLimit;  // RLIMIT_FSIZE
    bool StderrTerminal = false;          // a pseudo-terminal instead of a pipe
    bool StderrToStdout = false;          // 2>&1
    // The reader of the captured standard output goes away after this many
    // lines, as `| head -N` does; the pipe then holds one page.
    std::optional<int> StdoutLinesRead;
    std::optional<uid_t> User;  // run as this user and group id, with no groups
    // Further limits (setrlimit's resource and value), set as that user, so
    // that a limit on its processes keeps the program from making threads
    // without keeping it from starting.
    std::vector<std::pair<int, rlim_t>> Limits;
};

struct CliResult {
    int ExitStatus = -1;  // -1 when a signal ended the process
    int Signal = 0;
    std::string Stdout;
    std::string Stderr;
};

class CliProcess {
public:
    CliProcess(const std::vector<std::string>& arguments, const CliSetup& setup = {});
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;
    ~CliProcess();

    pid_t Pid() const { return pid_; }
    // Reads both streams to their end, then reaps the process.
    CliResult Wait();

private:
    pid_t pid_ = -1;
    int stdout_ = -1;
    int stderr_ = -1;
    std::optional<int> stdoutLinesLeft_;
};

inline CliResult RunCli(const std::vector<std::string>& arguments, const CliSetup& setup = {}) {
    return CliProcess(arguments, setup).Wait();
}

}  // namespace strakel::cli::test

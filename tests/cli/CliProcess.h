#pragma once
// Runs the built strakel-cli as a child process and collects what it wrote.

#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <vector>

namespace strakel::cli::test {

struct CliSetup {
    std::string StdinPath = "/dev/null";
    std::string StdoutPath;                 // empty: captured
    std::optional<rlim_t> FileSizeLimit;    // RLIMIT_FSIZE, with SIGXFSZ ignored
    bool StderrTerminal = false;            // a pseudo-terminal instead of a pipe
};

struct CliResult {
    int ExitStatus = -1;    // -1 when a signal ended the process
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
};

inline CliResult RunCli(const std::vector<std::string>& arguments, const CliSetup& setup = {}) {
    return CliProcess(arguments, setup).Wait();
}

}  // namespace strakel::cli::test

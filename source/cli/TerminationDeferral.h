#pragma once
// While a run works, Ctrl-C and the usual termination signals take effect
// only between two files, so that no file is ever left between the rename
// to its backup and the end of its rewrite. A second signal ends the
// program at once, for a run that seems stuck.

namespace strakel::cli {

class TerminationDeferral {
public:
    // Catches SIGINT, SIGTERM, SIGHUP and SIGQUIT, except those the program
    // was started with ignored; on Windows, Ctrl-C, Ctrl-Break and the
    // console's closing.
    TerminationDeferral();
    TerminationDeferral(const TerminationDeferral&) = delete;
    TerminationDeferral& operator=(const TerminationDeferral&) = delete;
    // Puts the previous handling back.
    ~TerminationDeferral();

    bool Requested() const;
    // Ends the program the way the deferred signal would have.
    [[noreturn]] void Honour() const;
};

}  // namespace strakel::cli

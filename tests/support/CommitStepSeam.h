#pragma once
// The commit's seam (Host.h) as the tests set it: for the test programs
// that link the core's test build (strakel_removal_seamed).

#include "Host.h"

#include <utility>

namespace strakel::testing {

// Calls `hook` before each step of every rewrite while it lives: the
// moment at which a test makes the step fail, changes what the step meets,
// or ends the program. The hook is the process's, so a run the hook starts
// meets it too.
class CommitStepHookFor {
public:
    explicit CommitStepHookFor(host::CommitStepHook hook) { host::SetCommitStepHook(std::move(hook)); }
    ~CommitStepHookFor() { host::SetCommitStepHook({}); }
    CommitStepHookFor(const CommitStepHookFor&) = delete;
    CommitStepHookFor& operator=(const CommitStepHookFor&) = delete;
};

}  // namespace strakel::testing

// The seams of the host layer that every host has (Host.h: the commit's
// seam), compiled only into the core's test build, strakel_removal_seamed.
// The programs' core is built without this file, and its calls to the
// seams are empty.

#include "Host.h"

#include <mutex>
#include <utility>

namespace strakel::host {
namespace {

std::mutex seamMutex;
CommitStepHook commitStepHook;

}  // namespace

void SetCommitStepHook(CommitStepHook hook) {
    const std::lock_guard<std::mutex> lock(seamMutex);
    commitStepHook = std::move(hook);
}

void BeforeCommitStep(CommitStep step, const std::string& path) {
    CommitStepHook hook;
    {
        const std::lock_guard<std::mutex> lock(seamMutex);
        hook = commitStepHook;
    }
    if (hook) hook(step, path);
}

}  // namespace strakel::host

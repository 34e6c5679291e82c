#pragma once
// Worker threads that do a run's read-only work ahead of it: read a listed
// file, filter it and build its new text, in any order, while the run takes
// the results strictly in list order and alone changes the disk.

#include "FormText.h"
#include "RemovalTypes.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace strakel {

// One file's work that changes nothing.
struct PreparedFile {
    FormFileContent Content;
    std::size_t Removed = 0;
    bool Converted = false;    // a binary form file whose Output is its text form
    std::string Unreadable;    // why a binary form file to convert cannot be, where it cannot
    std::size_t UnreadableOffset = 0;  // where in its bytes
    // The new text would not read as a form, while the old one does: the
    // file is not to be rewritten.
    bool WouldBreakForm = false;
    std::string Output;        // the new text, where it was built
    std::string Description;   // of the rewrite, where one was asked for
    std::exception_ptr Error;  // what the work ended with, kept for the file's turn
};

// The read-ahead gives way rather than end the run: workers that cannot
// start, or that run out of memory, leave the files to fewer workers, down
// to none, and the run then prepares each file itself at its turn, as
// without workers.
class ReadAhead {
public:
    using Prepare = std::function<PreparedFile(const std::string& path)>;
    // Starts one worker's thread; throws (std::system_error) where none can
    // be made. A seam for tests; the default makes a std::thread.
    using StartWorker = std::function<std::thread(std::function<void()> work)>;

    // At most `perWorker` results per worker that hold text (the file's
    // bytes, a new text or its description) are held ahead of the run, so
    // memory stays bounded by the largest files, whatever the list's length;
    // results without text, up to a few dozen per worker, flow past a large
    // file that a worker is still at.
    // Each worker holds open only the file it reads: no more workers start
    // than leave the run the descriptors of its own work.
    ReadAhead(const TextLines& files, unsigned workers, Prepare prepare, std::size_t perWorker = 2,
              const StartWorker& start = {});
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;
    // Drops whatever was done ahead and waits for the workers.
    ~ReadAhead();

    // The result for files[index], or nothing when no worker is left to
    // prepare it; indices are taken in order, each once. A result whose
    // Error is std::bad_alloc is the last of its worker.
    std::optional<PreparedFile> Take(std::size_t index);

private:
    void Work();
    void Stop();
    // The workers still at work.
    unsigned Workers() const { return activeWorkers_.load(std::memory_order_acquire); }
    // Under the lock: whether a worker may claim the next file: its slot is
    // free (the one before it in the same slot has been taken), and fewer
    // results with text are held than they may be.
    bool MayClaim() const { return nextToClaim_ < nextToTake_ + slots_.size() && heldText_ < textLimit_; }

    const TextLines& files_;
    const Prepare prepare_;
    std::vector<std::optional<PreparedFile>> slots_;  // files[i] in slot i % size
    // Whether a slot holds its result, for the run to look at without the
    // lock while it waits a moment for its turn's file.
    std::unique_ptr<std::atomic<bool>[]> filled_;
    std::mutex mutex_;
    // Two conditions, so that each change wakes only whom it concerns: a
    // worker waits for a free slot, the run for the file whose turn it is.
    std::condition_variable slotFreed_;
    std::condition_variable turnFilled_;
    std::size_t nextToClaim_ = 0;
    std::size_t nextToTake_ = 0;
    std::size_t idleWorkers_ = 0;  // workers waiting for a free slot
    std::size_t heldText_ = 0;     // results with text filled and not yet taken
    std::size_t textLimit_ = 1;
    // Changed under the lock; read without it where the run only looks.
    std::atomic<unsigned> activeWorkers_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace strakel

#pragma once
// Worker threads that do a run's read-only work ahead of it: read a listed
// file, filter it and build its new text, in any order, while the run takes
// the results strictly in list order and alone changes the disk.

#include "FormText.h"
#include "RemovalTypes.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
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
    bool Converted = false;            // a binary form file whose Output is its text form
    std::string Unreadable;            // why a binary form file to convert cannot be, where it cannot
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
    // The same for files still being found: each is given with Add, in
    // list order, and the whole list with Finish, before the first Take;
    // the workers begin on the files given meanwhile. `reservedDescriptors`
    // are left to whatever finds them.
    ReadAhead(unsigned workers, Prepare prepare, std::size_t reservedDescriptors, std::size_t perWorker = 2,
              const StartWorker& start = {});
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;
    // Drops whatever was done ahead and waits for the workers.
    ~ReadAhead();

    // The next file of the list. Only those the workers may reach before
    // the run takes its first result are kept: Finish gives the rest.
    void Add(const std::string& path);
    // The whole list, which Add gave the beginning of; it must outlive the
    // read-ahead.
    void Finish(const TextLines& files);

    // The result for files[index], or nothing when no worker is left to
    // prepare it; indices are taken in order, each once. A result whose
    // Error is std::bad_alloc is the last of its worker.
    std::optional<PreparedFile> Take(std::size_t index);

private:
    void Start(unsigned workers, std::size_t perWorker, std::size_t reservedDescriptors, const StartWorker& start);
    void Work();
    // Under the lock: the path of files[index], which stays where it is
    // while the lock is not held.
    const std::string& PathAt(std::size_t index) const { return files_ ? (*files_)[index] : early_[index]; }
    // Under the lock: whether every file is claimed and no more will come.
    bool AllClaimed() const { return complete_ && nextToClaim_ >= known_; }
    void Stop();
    // The workers still at work.
    unsigned Workers() const { return activeWorkers_.load(std::memory_order_acquire); }
    // Under the lock: whether a worker may claim the next file: its slot is
    // free (the one before it in the same slot has been taken), and fewer
    // results with text are held than they may be.
    bool MayClaim() const { return nextToClaim_ < nextToTake_ + slots_.size() && heldText_ < textLimit_; }

    const TextLines* files_ = nullptr;  // once the list is complete
    std::deque<std::string> early_;     // the files added before, as far as the workers may reach
    std::size_t known_ = 0;             // files whose paths the workers may have
    bool complete_ = false;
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

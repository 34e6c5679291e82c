#pragma once
// Worker threads that take whole turns of a changing run: each takes one
// folder's consecutive files and reads, filters and commits them in list
// order, keeping what each file's turn told; the run's thread tells those
// events in list order, so that its caller sees what a run without workers
// shows. Files in different folders meet no shared name: a file's new file
// and backup are beside it, so one folder on one thread decides its backup
// names as the run itself would.

#include "RemovalTypes.h"
#include "RunEvents.h"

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

// How a file's turn ended, for the run's totals.
enum class FileOutcome { Untouched, Changed, BackupFailed, Unreadable, NotProcessed };

// One file's turn as a worker took it.
struct FileTurn {
    std::vector<RunEvent> Events;  // as the turn told them, in their order
    FileOutcome Outcome = FileOutcome::Untouched;
    // A failure that ends the run, for the run to end with at the file's
    // place in the list.
    std::exception_ptr Error;
};

// Keeps the events of one file's turn.
class KeptEvents : public RunObserver {
public:
    void On(const RunEvent& event) override { Events.push_back(event); }
    std::vector<RunEvent> Events;
};

class CommitPool {
public:
    // Takes one file's whole turn; `leftoversPossible` as the scan told it.
    using TakeTurn = std::function<FileTurn(const std::string& path, bool leftoversPossible)>;
    // Starts one worker's thread; throws where none can be made. A seam for
    // tests; the default makes a std::thread.
    using StartWorker = std::function<std::thread(std::function<void()> work)>;

    // Asked before a worker begins a file, on its thread: true, and no
    // further file is begun, as after Stop.
    using StopRequested = std::function<bool()>;

    // No more workers start than leave the process the descriptors of their
    // commits, the run's own and `reservedDescriptors` for whatever lists
    // the files.
    CommitPool(unsigned workers, TakeTurn takeTurn, StopRequested stopRequested, std::size_t reservedDescriptors,
               const StartWorker& start = {});
    CommitPool(const CommitPool&) = delete;
    CommitPool& operator=(const CommitPool&) = delete;
    // Begins no further file, lets the files in hand end their turns and
    // waits for the workers.
    ~CommitPool();

    // The next file of the list, in list order, while the list is made.
    // `alone`: a file whose turn may depend on any other file's (a link,
    // which may lead to a file of another folder): no worker takes it, and
    // no file after it is begun before the run has taken its turn itself.
    void Add(const std::string& path, bool leftoversPossible, bool alone);
    // The whole list, which Add gave file by file; it must outlive the
    // pool.
    void Finish(const TextLines& files);

    // The turn of the file at `index` (taken in order, each once, after
    // Finish), once its worker has ended it; nothing where no worker takes
    // it: the run takes that turn itself. A turn that ended in an Error
    // makes the workers begin no file after it.
    std::optional<FileTurn> Take(std::size_t index);

    // Begins no further file; the files in hand end their turns. Take then
    // gives the turns of files begun, and nothing for the others.
    void Stop();

private:
    enum class State { Waiting, InHand, Done };
    // A folder's consecutive files, or a file taken alone.
    struct Group {
        std::size_t First = 0;
        bool Alone = false;
        bool Left = false;  // its files not yet begun are the run's to take
    };
    // One of the files the workers may begin, from the run's file on.
    struct Slot {
        State Turn = State::Waiting;
        std::optional<FileTurn> Result;
        // Turn == Done, for the run to look at without the lock while it
        // waits a moment for its file.
        std::atomic<bool> Ended = false;
    };

    void Work();
    void WakeAll();
    // Runs a claimed group's turns; false where the worker is to leave.
    bool WorkThrough(std::size_t group, std::unique_lock<std::mutex>& lock);
    // Under the lock: whether the file at `index`, of the group, is past
    // its end; waits where that is not known yet.
    bool PastGroup(std::size_t group, std::size_t index, std::unique_lock<std::mutex>& lock);
    Group& GroupAt(std::size_t group) { return groups_[group - firstGroup_]; }
    bool GroupKnown(std::size_t group) const { return group < firstGroup_ + groups_.size(); }
    const std::string& PathAt(std::size_t index) const { return files_ ? (*files_)[index] : early_[index]; }
    Slot& SlotOf(std::size_t index) { return slots_[index % slotCount_]; }
    // Under the lock: whether the run is to take the turn of the file at
    // `index` itself, or to wait for no worker: nothing begun it, nor will.
    bool NoWorkerTakes(std::size_t index);
    // Under the lock: whether a worker may begin the file at `index`.
    bool MayBegin(std::size_t index) const {
        return !stopping_ && index < endsAt_ && index < runAt_ + slotCount_ && !(stopRequested_ && stopRequested_());
    }
    // Under the lock: the group a worker may claim now, if any.
    std::optional<std::size_t> ClaimGroup();
    bool AllClaimed() const { return complete_ && !GroupKnown(nextGroup_); }

    const TakeTurn takeTurn_;
    const StopRequested stopRequested_;
    std::mutex mutex_;
    // Each change wakes only whom it concerns: a worker waits to claim a
    // group, for its group's next file, or for the run to move on; the run
    // for the turn it takes.
    std::condition_variable claimable_;
    std::condition_variable groupGrows_;
    std::condition_variable runMoved_;
    std::condition_variable turnEnded_;
    std::size_t claimWaiters_ = 0;
    bool runSleeps_ = false;
    std::size_t growWaiters_ = 0;
    const TextLines* files_ = nullptr;  // once the list is complete
    std::deque<std::string> early_;     // the files added before, as far as the workers may reach
    std::vector<bool> leftoversPossible_;
    std::size_t known_ = 0;  // files added
    bool complete_ = false;
    std::deque<Group> groups_;  // from firstGroup_ on
    std::size_t firstGroup_ = 0;
    std::size_t nextGroup_ = 0;  // the next group to claim
    std::size_t runGroup_ = 0;   // the group of the run's file
    std::string lastFolder_;
    std::unique_ptr<Slot[]> slots_;
    std::size_t slotCount_ = 1;
    std::size_t runAt_ = 0;                              // the file whose turn the run takes: all before have ended
    std::size_t endsAt_ = static_cast<std::size_t>(-1);  // no file from here on is begun
    unsigned active_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace strakel

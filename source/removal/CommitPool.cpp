#include "CommitPool.h"

#include "FormFileScan.h"
#include "Host.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <thread>
#include <utility>

namespace strakel {
namespace {

// How many groups the scan has found for claiming before it wakes a worker
// that waits for one.
constexpr std::size_t kGroupsAWake = 4;

// How often the run looks for its file's turn, giving up the processor
// between looks, before it sleeps until a worker wakes it.
constexpr int kLooksBeforeSleeping = 100;

// How long the run sleeps at most before it looks for its turn's file again.
constexpr std::chrono::milliseconds kLookAgainAfter{20};

// How many files a worker may have ended ahead of the run's thread: each
// keeps only its events, a few paths, so the bound is there for a run of
// many small files whose commits outrun the run's telling.
constexpr std::size_t kTurnsPerWorker = 32;

// The descriptors one commit holds at most at once: the file it reads, the
// folder it holds, the new file and a backup copy, a leftover it clears or
// a backup it reads again; and two to spare. The run's own thread keeps as
// many for the turns it takes itself.
constexpr std::size_t kCommitsDescriptors = 8;

unsigned WorkersTheDescriptorsAllow(unsigned workers, std::size_t reserved) {
    const std::size_t spare = host::SpareDescriptors();
    const std::size_t kept = kCommitsDescriptors + reserved;
    const std::size_t forWorkers = spare > kept ? (spare - kept) / kCommitsDescriptors : 0;
    return static_cast<unsigned>(std::min<std::size_t>(workers, forWorkers));
}

// The folder part of a path, its separator included.
std::string_view FolderOf(const std::string& path) {
    return std::string_view(path).substr(0, path.size() - FileNameOf(path).size());
}

}  // namespace

CommitPool::CommitPool(unsigned workers, TakeTurn takeTurn, StopRequested stopRequested,
                       std::size_t reservedDescriptors, const StartWorker& start)
    : takeTurn_(std::move(takeTurn)), stopRequested_(std::move(stopRequested)) {
    workers = WorkersTheDescriptorsAllow(workers, reservedDescriptors);
    slotCount_ = std::max<std::size_t>(1, workers * kTurnsPerWorker);
    slots_ = std::make_unique<Slot[]>(slotCount_);
    workers_.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) {
        // Counted before it starts, so that a worker done at once is never
        // counted after it has left.
        {
            const std::lock_guard lock(mutex_);
            ++active_;
        }
        try {
            workers_.push_back(start ? start([this] { Work(); }) : std::thread([this] { Work(); }));
        } catch (...) {
            // No thread, or no memory for one: the workers that started
            // take every folder, and with none the run takes every turn.
            const std::lock_guard lock(mutex_);
            --active_;
            break;
        }
    }
}

CommitPool::~CommitPool() {
    Stop();
    for (auto& worker : workers_) {
        if (worker.joinable()) worker.join();
    }
}

void CommitPool::Add(const std::string& path, bool leftoversPossible, bool alone) {
    bool claimable = false;
    bool grows = false;
    {
        const std::lock_guard lock(mutex_);
        const std::string_view folder = FolderOf(path);
        const bool afterAlone = !groups_.empty() && groups_.back().Alone;
        const bool newGroup = known_ == 0 || alone || afterAlone || folder != lastFolder_;
        if (newGroup) groups_.push_back({known_, alone, false});
        // A worker is woken for a group only where it may begin it, and
        // only once a few wait: waking one for each costs more than the
        // turns of small files take. The owner of the group before learns
        // where it ends, or that it goes on.
        claimable = newGroup && !alone && claimWaiters_ > 0 && MayBegin(known_) &&
                    firstGroup_ + groups_.size() - nextGroup_ >= kGroupsAWake;
        grows = growWaiters_ > 0;
        lastFolder_.assign(folder);
        // Until the list is complete, the run takes no turn: no worker
        // begins a file beyond the slots.
        if (early_.size() < slotCount_) early_.push_back(path);
        leftoversPossible_.push_back(leftoversPossible);
        ++known_;
    }
    if (claimable) claimable_.notify_one();
    if (grows) groupGrows_.notify_all();
}

void CommitPool::WakeAll() {
    claimable_.notify_all();
    groupGrows_.notify_all();
    runMoved_.notify_all();
}

void CommitPool::Finish(const TextLines& files) {
    {
        const std::lock_guard lock(mutex_);
        files_ = &files;
        known_ = files.size();
        complete_ = true;
        // Each worker copied the path of the file it has in hand.
        std::deque<std::string>().swap(early_);
    }
    WakeAll();
}

void CommitPool::Stop() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    WakeAll();
}

std::optional<std::size_t> CommitPool::ClaimGroup() {
    while (GroupKnown(nextGroup_)) {
        const Group& group = GroupAt(nextGroup_);
        if (group.Alone) {
            // It holds back the groups after it until the run has taken
            // its turn.
            if (runAt_ <= group.First) return std::nullopt;
            ++nextGroup_;
            continue;
        }
        if (!MayBegin(group.First)) return std::nullopt;
        return nextGroup_++;
    }
    return std::nullopt;
}

bool CommitPool::PastGroup(std::size_t group, std::size_t index, std::unique_lock<std::mutex>& lock) {
    // The group goes on while files of its folder come.
    ++growWaiters_;
    groupGrows_.wait(lock, [&] { return stopping_ || complete_ || index < known_ || GroupKnown(group + 1); });
    --growWaiters_;
    if (group + 1 < firstGroup_) return true;
    if (GroupKnown(group + 1)) return index >= GroupAt(group + 1).First;
    return index >= known_;
}

void CommitPool::Work() {
    std::unique_lock lock(mutex_);
    // The run waits for no turn of a worker that has left.
    struct Leaving {
        CommitPool& pool;
        std::unique_lock<std::mutex>& lock;
        ~Leaving() {
            if (!lock.owns_lock()) lock.lock();
            --pool.active_;
            pool.turnEnded_.notify_one();
        }
    } leaving{*this, lock};
    for (;;) {
        std::optional<std::size_t> group;
        ++claimWaiters_;
        claimable_.wait(lock, [&] { return stopping_ || AllClaimed() || (group = ClaimGroup()).has_value(); });
        --claimWaiters_;
        if (!group || !WorkThrough(*group, lock)) return;
    }
}

bool CommitPool::WorkThrough(std::size_t group, std::unique_lock<std::mutex>& lock) {
    for (std::size_t index = GroupAt(group).First; !PastGroup(group, index, lock); ++index) {
        if (!MayBegin(index)) {
            runMoved_.wait(lock, [&] { return MayBegin(index) || stopping_ || index >= endsAt_; });
            // Stopped, or ended by an earlier file: the files not begun
            // stay as they are.
            if (!MayBegin(index)) return true;
        }
        Slot& slot = SlotOf(index);
        slot.Turn = State::InHand;
        const std::string path = PathAt(index);
        const bool leftoversPossible = leftoversPossible_[index];
        lock.unlock();

        std::optional<FileTurn> turn;
        try {
            turn = takeTurn_(path, leftoversPossible);
        } catch (const std::bad_alloc&) {
            turn.reset();
        } catch (...) {
            turn.emplace();
            turn->Error = std::current_exception();
        }

        lock.lock();
        if (!turn) {
            // Memory ran short: the run takes the rest of this folder's
            // turns itself, and one worker fewer goes on.
            slot.Turn = State::Waiting;
            GroupAt(group).Left = true;
            return false;
        }
        const bool ends = turn->Error != nullptr;
        slot.Result = std::move(turn);
        slot.Turn = State::Done;
        slot.Ended.store(true, std::memory_order_release);
        if (index == runAt_ && runSleeps_) turnEnded_.notify_one();
        if (ends) {
            // The run ends at this file: none after it is begun.
            endsAt_ = std::min(endsAt_, index + 1);
            lock.unlock();
            WakeAll();
            lock.lock();
            return true;
        }
    }
    return true;
}

std::optional<FileTurn> CommitPool::Take(std::size_t index) {
    std::unique_lock lock(mutex_);
    // A file taken alone, whose turn the run took, holds nothing back now.
    const bool pastAlone = GroupAt(runGroup_).Alone && GroupAt(runGroup_).First < index;
    runAt_ = index;
    while (GroupKnown(runGroup_ + 1) && GroupAt(runGroup_ + 1).First <= index) ++runGroup_;
    while (firstGroup_ < runGroup_ && firstGroup_ < nextGroup_) {
        groups_.pop_front();
        ++firstGroup_;
    }
    // Workers held back by the slots go on once a quarter of them is free.
    if (pastAlone || index % std::max<std::size_t>(1, slotCount_ / 4) == 0) {
        lock.unlock();
        claimable_.notify_all();
        runMoved_.notify_all();
        lock.lock();
    }
    Slot& slot = SlotOf(index);
    if (NoWorkerTakes(index)) return std::nullopt;
    // A small file's turn takes a worker some microseconds: waiting that
    // long for it costs less than going to sleep and being woken.
    lock.unlock();
    for (int look = 0; look < kLooksBeforeSleeping && !slot.Ended.load(std::memory_order_acquire); ++look)
        std::this_thread::yield();
    lock.lock();
    // A stop asked from outside (a signal) wakes nobody: the run looks again
    // now and then while it sleeps.
    runSleeps_ = true;
    while (!turnEnded_.wait_for(lock, kLookAgainAfter,
                                [&] { return slot.Turn == State::Done || NoWorkerTakes(index); })) {}
    runSleeps_ = false;
    if (slot.Turn != State::Done) return std::nullopt;
    std::optional<FileTurn> turn = std::move(slot.Result);
    slot.Result.reset();
    slot.Turn = State::Waiting;
    slot.Ended.store(false, std::memory_order_relaxed);
    return turn;
}

bool CommitPool::NoWorkerTakes(std::size_t index) {
    const Group& group = GroupAt(runGroup_);
    return SlotOf(index).Turn == State::Waiting && (group.Alone || group.Left || active_ == 0 || !MayBegin(index));
}

}  // namespace strakel

#include "ReadAhead.h"

#include "Host.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace strakel {

namespace {
// How often the run looks for its turn's file, giving up the processor
// between looks, before it sleeps until a worker wakes it.
constexpr int kLooksBeforeSleeping = 100;

// How many results a worker may be ahead of the run at most, those that
// hold no text included: a file of a few MB takes its worker milliseconds,
// and the others go on with the small files after it meanwhile.
constexpr std::size_t kResultsPerWorker = 32;

// Whether a result holds text, the file's or a new one: those are what the
// results ahead take memory for.
bool HoldsText(const PreparedFile& prepared) {
    return !prepared.Content.Bytes.empty() || !prepared.Output.empty() || !prepared.Description.empty();
}

// The descriptors the run keeps for itself while workers read, at most as
// many as a commit holds at once: the folder it holds, the new file and a
// backup copy, each open for writing and locked, a leftover it clears or a
// file it reads again; and two to spare.
constexpr std::size_t kRunsDescriptors = 8;

unsigned WorkersTheDescriptorsAllow(unsigned workers, std::size_t reserved) {
    const std::size_t spare = host::SpareDescriptors();
    const std::size_t kept = kRunsDescriptors + reserved;
    const std::size_t forWorkers = spare > kept ? spare - kept : 0;
    return static_cast<unsigned>(std::min<std::size_t>(workers, forWorkers));
}
}  // namespace

ReadAhead::ReadAhead(const TextLines& files, unsigned workers, Prepare prepare, std::size_t perWorker,
                     const StartWorker& start)
    : files_(&files), known_(files.size()), complete_(true), prepare_(std::move(prepare)) {
    Start(workers, perWorker, 0, start);
}

ReadAhead::ReadAhead(unsigned workers, Prepare prepare, std::size_t reservedDescriptors, std::size_t perWorker,
                     const StartWorker& start)
    : prepare_(std::move(prepare)) {
    Start(workers, perWorker, reservedDescriptors, start);
}

void ReadAhead::Add(const std::string& path) {
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        // Beyond the slots, no worker claims a file before the run takes
        // its first result, by when Finish has given the list.
        if (early_.size() >= slots_.size()) return;
        early_.push_back(path);
        known_ = early_.size();
        wake = idleWorkers_ > 0;
    }
    if (wake) slotFreed_.notify_one();
}

void ReadAhead::Finish(const TextLines& files) {
    {
        const std::lock_guard lock(mutex_);
        files_ = &files;
        known_ = files.size();
        complete_ = true;
    }
    slotFreed_.notify_all();
}

void ReadAhead::Start(unsigned workers, std::size_t perWorker, std::size_t reservedDescriptors,
                      const StartWorker& start) {
    workers = WorkersTheDescriptorsAllow(workers, reservedDescriptors);
    slots_.resize(std::max<std::size_t>(1, workers * std::max(perWorker, kResultsPerWorker)));
    textLimit_ = std::max<std::size_t>(1, workers * perWorker);
    filled_ = std::make_unique<std::atomic<bool>[]>(slots_.size());
    workers_.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) {
        // Counted before it starts, so that a worker done at once is never
        // counted after it has left.
        {
            const std::lock_guard lock(mutex_);
            activeWorkers_.fetch_add(1, std::memory_order_release);
        }
        try {
            workers_.push_back(start ? start([this] { Work(); }) : std::thread([this] { Work(); }));
        } catch (...) {
            // No thread (std::system_error), or no memory for one: the
            // workers that started take every file.
            const std::lock_guard lock(mutex_);
            activeWorkers_.fetch_sub(1, std::memory_order_release);
            break;
        }
    }
}

ReadAhead::~ReadAhead() { Stop(); }

void ReadAhead::Stop() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    slotFreed_.notify_all();
    for (auto& worker : workers_) {
        if (worker.joinable()) worker.join();
    }
}

void ReadAhead::Work() {
    std::unique_lock lock(mutex_);
    // The run waits for no result of a worker that has left.
    struct Leaving {
        ReadAhead& ahead;
        std::unique_lock<std::mutex>& lock;
        ~Leaving() {
            if (!lock.owns_lock()) lock.lock();
            ahead.activeWorkers_.fetch_sub(1, std::memory_order_release);
            ahead.turnFilled_.notify_one();
        }
    } leaving{*this, lock};
    for (;;) {
        const auto mayGoOn = [&] { return stopping_ || AllClaimed() || (nextToClaim_ < known_ && MayClaim()); };
        if (!mayGoOn()) {
            ++idleWorkers_;
            slotFreed_.wait(lock, mayGoOn);
            --idleWorkers_;
        }
        if (stopping_ || AllClaimed()) return;
        const std::size_t index = nextToClaim_++;
        const std::string& path = PathAt(index);
        lock.unlock();

        PreparedFile prepared;
        bool outOfMemory = false;
        try {
            prepared = prepare_(path);
        } catch (const std::bad_alloc&) {
            prepared = PreparedFile{};
            prepared.Error = std::current_exception();
            outOfMemory = true;
        } catch (...) {
            prepared = PreparedFile{};
            prepared.Error = std::current_exception();
        }

        const bool text = HoldsText(prepared);
        lock.lock();
        if (text) ++heldText_;
        slots_[index % slots_.size()] = std::move(prepared);
        filled_[index % slots_.size()].store(true, std::memory_order_release);
        if (index == nextToTake_) turnFilled_.notify_one();
        // Memory ran short: one worker fewer holds files ahead of the run.
        if (outOfMemory) return;
    }
}

std::optional<PreparedFile> ReadAhead::Take(std::size_t index) {
    // A small file takes a worker a few microseconds: waiting that long
    // for it costs less than going to sleep and being woken.
    std::atomic<bool>& filled = filled_[index % slots_.size()];
    for (int look = 0; look < kLooksBeforeSleeping && !filled.load(std::memory_order_acquire) && Workers() > 0; ++look)
        std::this_thread::yield();
    std::unique_lock lock(mutex_);
    auto& slot = slots_[index % slots_.size()];
    // A file claimed is always handed over, by a worker that leaves too.
    const auto unclaimedAndNobodyLeft = [&] { return index >= nextToClaim_ && Workers() == 0; };
    turnFilled_.wait(lock, [&] { return slot.has_value() || unclaimedAndNobodyLeft(); });
    if (!slot) {
        nextToClaim_ = nextToTake_ = index + 1;
        return std::nullopt;
    }
    PreparedFile prepared = std::move(*slot);
    slot.reset();
    filled.store(false, std::memory_order_relaxed);
    if (HoldsText(prepared)) --heldText_;
    nextToTake_ = index + 1;
    // Idle workers are woken together once they may claim again and half
    // the slots or half the results with text are free, so that a wake-up is
    // worth several files: waking them for each result taken costs more than
    // small files take to prepare. None is left waiting: what they may claim
    // only grows while they sleep, and once the run has taken every result
    // claimed, all is free.
    const std::size_t freeSlots = slots_.size() - (nextToClaim_ - nextToTake_);
    if (idleWorkers_ > 0 && MayClaim() && (freeSlots >= (slots_.size() + 1) / 2 || heldText_ <= textLimit_ / 2))
        slotFreed_.notify_all();
    return prepared;
}

}  // namespace strakel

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

// The descriptors the run keeps for itself while workers read, at most as
// many as a commit holds at once: the folder it holds, the new file and a
// backup copy, each open for writing and locked, a leftover it clears or a
// file it reads again; and two to spare.
constexpr std::size_t kRunsDescriptors = 8;

unsigned WorkersTheDescriptorsAllow(unsigned workers) {
    const std::size_t spare = host::SpareDescriptors();
    const std::size_t forWorkers = spare > kRunsDescriptors ? spare - kRunsDescriptors : 0;
    return static_cast<unsigned>(std::min<std::size_t>(workers, forWorkers));
}
}  // namespace

ReadAhead::ReadAhead(const TextLines& files, unsigned workers, Prepare prepare, std::size_t perWorker,
                     const StartWorker& start)
    : files_(files), prepare_(std::move(prepare)) {
    workers = WorkersTheDescriptorsAllow(workers);
    slots_.resize(std::max<std::size_t>(1, workers * perWorker));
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
        // A file is claimed only when its slot is free: the one before it in
        // the same slot has been taken.
        const auto mayGoOn = [&] {
            return stopping_ || nextToClaim_ >= files_.size() || nextToClaim_ < nextToTake_ + slots_.size();
        };
        if (!mayGoOn()) {
            ++idleWorkers_;
            slotFreed_.wait(lock, mayGoOn);
            --idleWorkers_;
        }
        if (stopping_ || nextToClaim_ >= files_.size()) return;
        const std::size_t index = nextToClaim_++;
        lock.unlock();

        PreparedFile prepared;
        bool outOfMemory = false;
        try {
            prepared = prepare_(files_[index]);
        } catch (const std::bad_alloc&) {
            prepared = PreparedFile{};
            prepared.Error = std::current_exception();
            outOfMemory = true;
        } catch (...) {
            prepared = PreparedFile{};
            prepared.Error = std::current_exception();
        }

        lock.lock();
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
    nextToTake_ = index + 1;
    // Idle workers are woken together once half the slots are free, so that
    // a wake-up is worth several files: waking one for each slot freed costs
    // more than small files take to prepare. No slot is left waiting for
    // them: free slots only grow while they sleep.
    const std::size_t freeSlots = slots_.size() - (nextToClaim_ - nextToTake_);
    if (idleWorkers_ > 0 && freeSlots >= (slots_.size() + 1) / 2) slotFreed_.notify_all();
    return prepared;
}

}  // namespace strakel

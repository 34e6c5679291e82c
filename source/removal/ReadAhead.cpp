#include "ReadAhead.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace strakel {

namespace {
// How often the run looks for its turn's file, giving up the processor
// between looks, before it sleeps until a worker wakes it.
constexpr int kLooksBeforeSleeping = 100;
}  // namespace

ReadAhead::ReadAhead(const TextLines& files, unsigned workers, Prepare prepare, std::size_t perWorker)
    : files_(files),
      prepare_(std::move(prepare)),
      slots_(std::max<std::size_t>(1, workers * perWorker)),
      filled_(std::make_unique<std::atomic<bool>[]>(slots_.size())) {
    workers_.reserve(workers);
    try {
        for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
    } catch (...) {
        Stop();
        throw;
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
        try {
            prepared = prepare_(files_[index]);
        } catch (...) {
            prepared = PreparedFile{};
            prepared.Error = std::current_exception();
        }

        lock.lock();
        slots_[index % slots_.size()] = std::move(prepared);
        filled_[index % slots_.size()].store(true, std::memory_order_release);
        if (index == nextToTake_) turnFilled_.notify_one();
    }
}

PreparedFile ReadAhead::Take(std::size_t index) {
    // A small file takes a worker a few microseconds: waiting that long
    // for it costs less than going to sleep and being woken.
    std::atomic<bool>& filled = filled_[index % slots_.size()];
    for (int look = 0; look < kLooksBeforeSleeping && !filled.load(std::memory_order_acquire); ++look)
        std::this_thread::yield();
    std::unique_lock lock(mutex_);
    auto& slot = slots_[index % slots_.size()];
    turnFilled_.wait(lock, [&] { return slot.has_value(); });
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

#include "ReadAhead.h"

#include <algorithm>
#include <utility>

namespace strakel {

ReadAhead::ReadAhead(const TextLines& files, unsigned workers, Prepare prepare, std::size_t perWorker)
    : files_(files), prepare_(std::move(prepare)), slots_(std::max<std::size_t>(1, workers * perWorker)) {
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
        if (index == nextToTake_) turnFilled_.notify_one();
    }
}

PreparedFile ReadAhead::Take(std::size_t index) {
    std::unique_lock lock(mutex_);
    auto& slot = slots_[index % slots_.size()];
    turnFilled_.wait(lock, [&] { return slot.has_value(); });
    PreparedFile prepared = std::move(*slot);
    slot.reset();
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

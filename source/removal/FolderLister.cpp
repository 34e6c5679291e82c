#include "FolderLister.h"

#include <algorithm>
#include <utility>

namespace strakel {

FolderLister::FolderLister(unsigned threads, Subfolders subfolders) : subfolders_(std::move(subfolders)) {
    threads_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) {
        try {
            threads_.emplace_back([this] { Work(); });
        } catch (...) {
            // No thread (std::system_error), or no memory for one: those
            // that started list ahead, or the walk lists every folder itself.
            break;
        }
    }
}

FolderLister::~FolderLister() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    queued_.notify_all();
    for (auto& thread : threads_) thread.join();
}

FolderListing FolderLister::ListNow(const FolderToList& folder) {
    FolderListing listing;
    listing.Listed = static_cast<bool>(host::ListFolder(folder.Path, listing.Entries, listing.Passed, &listing.Id));
    if (!listing.Id && folder.MayLeadBack) listing.Id = host::IdOf(folder.Path);
    return listing;
}

void FolderLister::PutInLine(const std::string& path, FolderListing& listing, bool always) {
    if (threads_.empty() || !listing.Listed || !listing.Ahead.empty()) return;
    std::vector<FolderToList> subfolders;
    subfolders_(path, listing, subfolders);
    if (subfolders.empty()) return;
    // Made before the lock is taken, so that the threads wait for it as
    // briefly as can be.
    std::vector<std::shared_ptr<FolderJob>> jobs;
    jobs.reserve(subfolders.size());
    for (FolderToList& subfolder : subfolders) {
        jobs.push_back(std::make_shared<FolderJob>());
        jobs.back()->Folder = std::move(subfolder);
    }
    const std::lock_guard lock(mutex_);
    // A folder met again on another path (a link, a bind mount) is not
    // walked again ahead: each identity's subfolders are put in line once.
    if (!always && listing.Id && !seen_.insert(*listing.Id).second) return;
    line_.insert(line_.end(), jobs.begin(), jobs.end());
    // Threads at work come to the rest themselves.
    for (std::size_t woken = 0; woken < std::min(jobs.size(), idleThreads_); ++woken) queued_.notify_one();
    listing.Ahead = std::move(jobs);
}

FolderListing FolderLister::ListWithSubfolders(const FolderToList& folder) {
    FolderListing listing = ListNow(folder);
    PutInLine(folder.Path, listing, false);
    return listing;
}

void FolderLister::Work() {
    for (;;) {
        std::shared_ptr<FolderJob> job;
        {
            std::unique_lock lock(mutex_);
            if (!stopping_ && line_.empty()) {
                ++idleThreads_;
                queued_.wait(lock, [&] { return stopping_ || !line_.empty(); });
                --idleThreads_;
            }
            if (stopping_) return;
            job = std::move(line_.front());
            line_.pop_front();
        }
        // Taken by the walk meanwhile, which lists it itself.
        int waiting = FolderJob::Waiting;
        if (!job->Now.compare_exchange_strong(waiting, FolderJob::InHand, std::memory_order_acq_rel)) continue;
        try {
            job->Listing = ListWithSubfolders(job->Folder);
        } catch (...) {
            // Out of memory: the walk lists this folder again itself, and
            // meets the same end there, on its own thread.
            job->Listing = FolderListing{};
        }
        const std::lock_guard done(doneMutex_);
        job->Now.store(FolderJob::Done, std::memory_order_release);
        if (walkWaits_) done_.notify_one();
    }
}

FolderListing FolderLister::List(const FolderToList& folder) { return ListWithSubfolders(folder); }

FolderListing FolderLister::Take(FolderJob& job) {
    int state = FolderJob::Waiting;
    if (job.Now.compare_exchange_strong(state, FolderJob::InHand, std::memory_order_acq_rel))
        return ListWithSubfolders(job.Folder);
    if (job.Now.load(std::memory_order_acquire) != FolderJob::Done) {
        std::unique_lock lock(doneMutex_);
        walkWaits_ = true;
        done_.wait(lock, [&] { return job.Now.load(std::memory_order_acquire) == FolderJob::Done; });
        walkWaits_ = false;
    }
    FolderListing listing = std::move(job.Listing);
    if (listing.Listed) return listing;
    return ListWithSubfolders(job.Folder);
}

void FolderLister::ListSubfoldersAhead(const std::string& path, FolderListing& listing) {
    PutInLine(path, listing, true);
}

}  // namespace strakel

#include "FolderLister.h"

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

void FolderLister::PutInLine(FolderListing& listing, std::vector<FolderToList>& subfolders) {
    // A folder met again on another path (a link, a bind mount) is not
    // walked again ahead: each identity's subfolders are put in line once.
    if (threads_.empty() || (listing.Id && !seen_.insert(*listing.Id).second)) return;
    listing.SubfoldersAhead = true;
    for (FolderToList& subfolder : subfolders) {
        const auto [job, added] = jobs_.try_emplace(subfolder.Path);
        if (!added) continue;
        job->second.MayLeadBack = subfolder.MayLeadBack;
        line_.push_back(std::move(subfolder.Path));
    }
    if (!subfolders.empty()) queued_.notify_all();
}

void FolderLister::Work() {
    std::vector<FolderToList> subfolders;
    std::unique_lock lock(mutex_);
    for (;;) {
        queued_.wait(lock, [&] { return stopping_ || !line_.empty(); });
        if (stopping_) return;
        const std::string path = std::move(line_.front());
        line_.pop_front();
        const auto job = jobs_.find(path);
        // Taken by the walk meanwhile, which lists it itself.
        if (job == jobs_.end() || job->second.Now != State::Waiting) continue;
        job->second.Now = State::Listing;
        const FolderToList folder{path, job->second.MayLeadBack};
        lock.unlock();

        FolderListing listing;
        subfolders.clear();
        try {
            listing = ListNow(folder);
            subfolders_(path, listing, subfolders);
        } catch (...) {
            // Out of memory: the walk lists this folder again itself, and
            // meets the same end there, on its own thread.
            listing = FolderListing{};
            subfolders.clear();
        }

        lock.lock();
        if (listing.Listed) PutInLine(listing, subfolders);
        const auto made = jobs_.find(path);
        made->second.Listing = std::move(listing);
        made->second.Now = State::Done;
        done_.notify_all();
    }
}

FolderListing FolderLister::Take(const FolderToList& folder) {
    std::unique_lock lock(mutex_);
    bool mayLeadBack = folder.MayLeadBack;
    if (const auto job = jobs_.find(folder.Path); job != jobs_.end()) {
        mayLeadBack = mayLeadBack || job->second.MayLeadBack;
        if (job->second.Now != State::Waiting) {
            // A reference stays valid while other jobs are added; an
            // iterator would not.
            Job& made = job->second;
            done_.wait(lock, [&] { return made.Now == State::Done; });
            FolderListing listing = std::move(made.Listing);
            jobs_.erase(folder.Path);
            // A listing that failed ahead of the walk (a thread that found
            // no descriptor or memory to spare, say) is made again here.
            if (listing.Listed) return listing;
        } else {
            jobs_.erase(job);  // a thread that comes to it passes it by
        }
    }
    // Listed here and now, and what it holds listed ahead from here on.
    lock.unlock();
    FolderListing listing = ListNow({folder.Path, mayLeadBack});
    if (listing.Listed && !threads_.empty()) {
        std::vector<FolderToList> subfolders;
        subfolders_(folder.Path, listing, subfolders);
        lock.lock();
        PutInLine(listing, subfolders);
    }
    return listing;
}

void FolderLister::ListSubfoldersAhead(const std::string& path, const FolderListing& listing) {
    if (threads_.empty() || listing.SubfoldersAhead || !listing.Listed) return;
    std::vector<FolderToList> subfolders;
    subfolders_(path, listing, subfolders);
    const std::lock_guard lock(mutex_);
    bool any = false;
    for (FolderToList& subfolder : subfolders) {
        const auto [job, added] = jobs_.try_emplace(subfolder.Path);
        if (!added) continue;
        job->second.MayLeadBack = subfolder.MayLeadBack;
        line_.push_back(std::move(subfolder.Path));
        any = true;
    }
    if (any) queued_.notify_all();
}

}  // namespace strakel

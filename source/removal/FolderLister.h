#pragma once
// Lists folders on several threads ahead of a walk that takes their
// listings one by one, in an order of its own: each listing is made once,
// by whichever thread comes to it first, the walk's own included.

#include "Host.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace strakel {

// A folder for the lister to list: its path, and whether its identity is
// to be asked where the listing does not tell it.
struct FolderToList {
    std::string Path;
    bool MayLeadBack = false;
};

struct FolderJob;

// One folder's listing, as host::ListFolder made it.
struct FolderListing {
    bool Listed = false;  // ListFolder's outcome
    std::vector<host::FolderEntry> Entries;
    std::vector<host::PassedEntry> Passed;
    // The folder's identity: as the listing opened it, where the host tells
    // it so; else where the folder may lead back (host::MayLeadBack), as
    // asked right after its listing.
    std::optional<host::FileId> Id;
    // The folders within it that the walk may enter, in the order of its
    // entries, where they are being listed ahead; else none.
    std::vector<std::shared_ptr<FolderJob>> Ahead;
};

// A folder listed ahead, or waiting to be.
struct FolderJob {
    enum State : int { Waiting, InHand, Done };
    FolderToList Folder;
    std::atomic<int> Now = Waiting;
    FolderListing Listing;  // once Done
};

class FolderLister {
public:
    // The folders within a listing that the walk may enter, in the order of
    // its entries: those are listed ahead of it.
    using Subfolders = std::function<void(const std::string& path, const FolderListing& listing,
                                          std::vector<FolderToList>& subfolders)>;

    // Lists ahead on `threads` threads; with none, each listing is made
    // when it is taken. A thread that cannot be started leaves the listings
    // to the others, down to none.
    FolderLister(unsigned threads, Subfolders subfolders);
    FolderLister(const FolderLister&) = delete;
    FolderLister& operator=(const FolderLister&) = delete;
    // Drops what was listed ahead and waits for the threads.
    ~FolderLister();

    // The listing of a folder not listed ahead, made now on this thread,
    // and the folders within it listed ahead from now.
    FolderListing List(const FolderToList& folder);
    // The listing of a folder listed ahead: made ahead, or now on this
    // thread where no thread has begun it. A listing that failed ahead (a
    // thread that found no descriptor or memory to spare, say) is made
    // again here.
    FolderListing Take(FolderJob& job);
    // The walk enters a folder whose subfolders are not listed ahead (the
    // lister met its identity first on another path): they are, from now.
    void ListSubfoldersAhead(const std::string& path, FolderListing& listing);

private:
    static FolderListing ListNow(const FolderToList& folder);
    void Work();
    // Made and listed here: the listing with its subfolders put in line,
    // unless a folder of the same identity has been listed ahead already
    // (so that a loop ends), or `always`.
    FolderListing ListWithSubfolders(const FolderToList& folder);
    void PutInLine(const std::string& path, FolderListing& listing, bool always);

    const Subfolders subfolders_;
    std::mutex mutex_;
    std::condition_variable queued_;               // a folder to list, or the end
    std::deque<std::shared_ptr<FolderJob>> line_;  // waiting, in the order put in line
    std::set<host::FileId> seen_;                  // identities whose subfolders are in line
    std::size_t idleThreads_ = 0;                  // so that only as many are woken as there is work for
    // The walk waits here for a listing in a thread's hands: a lock of its
    // own, so that the threads' line is not held up by it (and no
    // std::atomic wait, which some hosts' libraries make unreliably).
    std::mutex doneMutex_;
    std::condition_variable done_;
    bool walkWaits_ = false;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace strakel

#pragma once
// Lists folders on several threads ahead of a walk that takes their
// listings one by one, in an order of its own: each listing is made once,
// by whichever thread comes to it first, the walk's own included.

#include "Host.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace strakel {

// One folder's listing, as host::ListFolder made it.
struct FolderListing {
    bool Listed = false;  // ListFolder's outcome
    std::vector<host::FolderEntry> Entries;
    std::vector<host::PassedEntry> Passed;
    // The folder's identity: as the listing opened it, where the host tells
    // it so; else where the folder may lead back (host::MayLeadBack), as
    // asked right after its listing.
    std::optional<host::FileId> Id;
    // Whether the folders within it are being listed ahead already.
    bool SubfoldersAhead = false;
};

// A folder for the lister to list: its path, and whether its identity is
// to be asked where the listing does not tell it.
struct FolderToList {
    std::string Path;
    bool MayLeadBack = false;
};

class FolderLister {
public:
    // The folders within a listing that the walk may enter, to be listed
    // ahead of it.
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

    // The listing of `folder`, made ahead or now, on this thread; each path
    // is taken once. Ahead of the walk, the folders within a listing are
    // listed unless a folder of the same identity has been listed already
    // (so that a loop ends): SubfoldersAhead tells which.
    FolderListing Take(const FolderToList& folder);
    // The walk enters a folder whose subfolders are not listed ahead (the
    // lister met its identity first on another path): they are, from now.
    void ListSubfoldersAhead(const std::string& path, const FolderListing& listing);

private:
    enum class State { Waiting, Listing, Done };
    struct Job {
        State Now = State::Waiting;
        bool MayLeadBack = false;
        FolderListing Listing;
    };

    static FolderListing ListNow(const FolderToList& folder);
    void Work();
    // Lists the subfolders of a listing ahead where its identity is new;
    // under the lock.
    void PutInLine(FolderListing& listing, std::vector<FolderToList>& subfolders);

    const Subfolders subfolders_;
    std::mutex mutex_;
    std::condition_variable queued_;  // a folder to list, or the end
    std::condition_variable done_;    // a listing made
    std::unordered_map<std::string, Job> jobs_;
    std::deque<std::string> line_;  // the paths in jobs_ waiting, in the order put in line
    std::set<host::FileId> seen_;   // identities whose subfolders are listed ahead
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace strakel

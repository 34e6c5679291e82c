#include "FormFileScan.h"

#include "FolderLister.h"
#include "Host.h"

#include <algorithm>
#include <set>
#include <utility>

namespace strakel {
namespace {

unsigned char FoldCase(unsigned char byte) {
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

}  // namespace

bool MatchesMask(std::string_view name, std::string_view mask) {
    // Greedy wildcard match that backtracks to the last "*" on a mismatch.
    std::size_t n = 0, m = 0;
    std::size_t starMask = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && (mask[m] == '?' || FoldCase(static_cast<unsigned char>(mask[m])) ==
                                                             FoldCase(static_cast<unsigned char>(name[n])))) {
            ++m;
            ++n;
        } else if (starMask != std::string_view::npos) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

bool MatchesAnyMask(std::string_view name, const std::vector<std::string>& masks) {
    for (const auto& mask : masks) {
        if (MatchesMask(name, mask)) return true;
    }
    return false;
}

PathKind KindOfPath(const std::string& path) { return host::KindOf(path); }

FormFileList FindFormFiles(const std::string& folder, const std::vector<std::string>& masks, bool recursive,
                           const ScanOptions& options) {
    FormFileList result;
    const std::optional<host::FileId> rootId =
        host::KindOf(folder) == host::PathKind::Folder ? host::IdOf(folder) : std::nullopt;
    if (!rootId) return result;
    result.Ok = true;

    const auto passOver = [&](std::string path, PassReason reason) {
        result.PassedOver.push_back({std::move(path), reason});
    };
    // Whether the scan would take the entry: a file whose name matches, or
    // a folder it enters.
    const auto inReach = [&](std::string_view name, std::uint32_t attributes) {
        if ((attributes & (host::VolumeLabel | host::OtherKind)) != 0) return false;
        // A rewrite's new file is never a form file, whatever the masks.
        if ((attributes & host::Folder) == 0) return MatchesAnyMask(name, masks) && !MatchesMask(name, kNewFileMask);
        return recursive && (attributes & (host::Hidden | host::System)) == 0;
    };
    const auto isFolder = [](const host::FolderEntry& entry) { return (entry.Attributes & host::Folder) != 0; };
    // The folders a listing leads the walk into, to be listed ahead of it.
    const auto subfolders = [&](const std::string& path, const FolderListing& listing,
                                std::vector<FolderToList>& into) {
        for (const auto& entry : listing.Entries) {
            if (!isFolder(entry) || !inReach(entry.Name, entry.Attributes)) continue;
            std::string entryPath = path + entry.Name + host::Separator;
            if (host::PathFits(entryPath))
                into.push_back({std::move(entryPath), (entry.Attributes & host::MayLeadBack) != 0});
        }
    };
    // Each lister holds one folder open at a time: they leave the process
    // as many descriptors again as they take.
    const std::size_t spare = host::SpareDescriptors();
    const std::size_t threads = std::min<std::size_t>(options.Threads, spare > 8 ? (spare - 8) / 2 : 0);
    FolderLister lister(recursive && threads > 1 ? static_cast<unsigned>(threads) : 0, subfolders);

    // Breadth-first: the list grows at its end while it is walked, and each
    // folder's listing is taken when the walk meets it, made ahead where a
    // lister came to it first. Every folder is entered once, so a link
    // leading back up ends the walk. A folder's identity comes from its
    // listing where the host tells it so (the open folder's own); else it
    // is asked from the first folder that may lead back (before it, the
    // walk is a tree), of those entered until then once and of every one
    // after.
    std::vector<std::string> folders{folder};
    std::vector<FolderListing> listings;
    listings.push_back(lister.List({folder, false}));
    const bool identityWithListing = listings.front().Id.has_value();
    std::vector<std::optional<host::FileId>> ids{rootId};
    std::set<host::FileId> entered{*rootId};
    bool byIdentity = identityWithListing;
    for (std::size_t index = 0; index < folders.size(); ++index) {
        // Copied: appending below may move the list's strings.
        const std::string path = folders[index];
        const FolderListing listing = std::move(listings[index]);
        // The folders within, as listed ahead: the walk meets them in the
        // same order.
        std::size_t nextAhead = 0;
        // What was listed before a listing broke off is taken all the same.
        if (!listing.Listed) passOver(path, PassReason::FolderUnlisted);
        bool newFileNames = false;
        for (const auto& entry : listing.Passed) {
            newFileNames = newFileNames || MatchesMask(entry.Name, kNewFileMask);
            if (inReach(entry.Name, entry.Attributes)) passOver(path + entry.Name, entry.Reason);
        }
        for (const auto& entry : listing.Entries) newFileNames = newFileNames || MatchesMask(entry.Name, kNewFileMask);
        for (const auto& entry : listing.Entries) {
            if (!inReach(entry.Name, entry.Attributes)) continue;
            std::string entryPath = path + entry.Name;
            if (isFolder(entry)) entryPath += host::Separator;
            if (!host::PathFits(entryPath)) {
                passOver(std::move(entryPath), PassReason::PathTooLong);
                continue;
            }
            if (!isFolder(entry)) {
                if (options.FileFound) options.FileFound(entryPath, newFileNames, (entry.Attributes & host::Link) != 0);
                result.Files.push_back(std::move(entryPath));
                continue;
            }
            const bool mayLeadBack = (entry.Attributes & host::MayLeadBack) != 0;
            FolderJob* const ahead = nextAhead < listing.Ahead.size() ? listing.Ahead[nextAhead++].get() : nullptr;
            FolderListing below = ahead != nullptr && ahead->Folder.Path == entryPath
                                      ? lister.Take(*ahead)
                                      : lister.List({entryPath, mayLeadBack});
            std::optional<host::FileId> id = below.Id;
            if (!byIdentity && mayLeadBack) {
                // Each folder entered until now is told by its identity
                // from here on.
                byIdentity = true;
                for (std::size_t i = 1; i < folders.size(); ++i) {
                    if (!ids[i]) ids[i] = host::IdOf(folders[i]);
                    if (ids[i]) entered.insert(*ids[i]);
                }
            }
            if (byIdentity) {
                // A folder that could not be opened is asked as it stands.
                if (!id) id = host::IdOf(entryPath);
                if (!id) {
                    passOver(std::move(entryPath), PassReason::Vanished);
                    continue;
                }
                if (!entered.insert(*id).second) continue;
            }
            lister.ListSubfoldersAhead(entryPath, below);
            folders.push_back(std::move(entryPath));
            listings.push_back(std::move(below));
            ids.push_back(id);
        }
    }
    return result;
}

std::string AddTrailingSeparator(const std::string& folderText) {
    if (!folderText.empty() && host::FindLastOf(folderText, {&host::Separator, 1}) == folderText.size() - 1)
        return folderText;
    return folderText + host::Separator;
}

std::string_view FileNameOf(const std::string& path) {
    const std::size_t brk = host::FindLastOf(path, host::NameBreaks);
    return brk == std::string::npos ? std::string_view(path) : std::string_view(path).substr(brk + 1);
}

TextLines FilesOf(FormFileList&& list, const PassedOverHandler& passedOver) {
    if (passedOver) {
        for (const PassedOverEntry& entry : list.PassedOver) passedOver(entry.Path, entry.Reason);
    }
    return std::move(list.Files);
}

std::optional<TextLines> ListPaths(const std::vector<std::string>& paths, const std::vector<std::string>& masks,
                                   bool scanSubfolders, const PassedOverHandler& passedOver,
                                   const UnmatchedHandler& unmatched) {
    TextLines files;
    std::set<host::FileId> taken;
    // A link takes no file's place: it is listed for its own warning, and
    // the file it leads to still where it is found itself.
    const auto take = [&](std::string&& file) {
        const std::optional<host::FileId> id = host::IdOf(file);
        if (!id || id != host::EntryIdOf(file) || taken.insert(*id).second) files.push_back(std::move(file));
    };
    for (const auto& path : paths) {
        switch (host::KindOf(path)) {
        case host::PathKind::Folder:
            for (auto& file : FilesOf(FindFormFiles(AddTrailingSeparator(path), masks, scanSubfolders), passedOver))
                take(std::move(file));
            break;
        case host::PathKind::File:
            if (MatchesAnyMask(FileNameOf(path), masks)) {
                take(std::string(path));
            } else if (unmatched) {
                unmatched(path);
            }
            break;
        case host::PathKind::Missing:
        case host::PathKind::Other: return std::nullopt;
        }
    }
    return files;
}

}  // namespace strakel

#pragma once
// Lists the form files of a folder, and of all folders below it on request.

#include "Host.h"
#include "RemovalTypes.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace strakel {

// The suffix of the new file a rewrite writes beside its form file. No
// mask lists such a file: it is a rewrite's, never a form file.
inline constexpr std::string_view kNewFileSuffix = ".strakel-new";
inline constexpr std::string_view kNewFileMask = "*.strakel-new";

// An entry within the scan's reach that it could not take.
struct PassedOverEntry {
    std::string Path;  // as Files' paths are made; a folder's ends with the separator
    PassReason Reason = PassReason::Vanished;

    bool operator==(const PassedOverEntry&) const = default;
};

struct FormFileList {
    bool Ok = false;  // false when the folder does not exist or is no folder
    TextLines Files;  // folder path followed by each file's name as stored
    // In the order met: files whose names match a mask and folders the scan
    // would enter, that it could not take; folders it could not list (to
    // their end).
    std::vector<PassedOverEntry> PassedOver;
};

// How a scan goes about its work; the list is the same whatever is asked.
struct ScanOptions {
    // Threads that list folders ahead of the walk; 0 or 1: the walk lists
    // each folder itself. Fewer start where the process has few
    // descriptors to spare.
    unsigned Threads = 1;
    // Called with each file as it is listed, in list order, on the
    // caller's thread, so that work on the files can begin while the scan
    // goes on; and with whether its folder's listing held an entry named
    // as a rewrite's new file is (kNewFileMask), a leftover perhaps (where
    // none was, none stood there when the folder was listed); and whether
    // the entry is a link (host::Link).
    std::function<void(const std::string& path, bool newFileNamesBeside, bool link)> FileFound;
};

// `folder` ends with the host's separator and prefixes every path produced,
// verbatim. Folders come breadth-first (a level's folders in the order of
// their parents); within a folder, entries come in the host's listing order.
// Hidden or system folders are never entered, and volume labels are passed
// over (on POSIX, a name that starts with "." is hidden). Only files (or
// links to them) whose names match any of the masks are listed, not other
// kinds of entry; nor are paths the host cannot open, names the host cannot
// spell or entries gone when looked at, which go to PassedOver, nor a
// rewrite's new files. Folders that cannot be listed contribute what was listed, and go to
// PassedOver; each folder is entered once.
FormFileList FindFormFiles(const std::string& folder, const std::vector<std::string>& masks, bool recursive,
                           const ScanOptions& options = {});

// Case-insensitive file name pattern: "*" any run, "?" one byte, the rest
// literal.
bool MatchesMask(std::string_view name, std::string_view mask);
bool MatchesAnyMask(std::string_view name, const std::vector<std::string>& masks);

// What a path names, links followed, so that a caller can refuse a bad one
// before anything is touched.
using PathKind = host::PathKind;
PathKind KindOfPath(const std::string& path);

// The folder text with the separator appended unless it already ends with one.
std::string AddTrailingSeparator(const std::string& folderText);

// The name part of a path: what follows its last separator (or drive ":").
std::string_view FileNameOf(const std::string& path);

// Told of an entry that a listing passed over, as the listing meets it.
using PassedOverHandler = std::function<void(const std::string& path, PassReason reason)>;
// Told of a file named by path whose name matches none of the masks.
using UnmatchedHandler = std::function<void(const std::string& path)>;

// The files a scan found; what it passed over goes to `passedOver` first.
TextLines FilesOf(FormFileList&& list, const PassedOverHandler& passedOver);

// The files of every path, in the order of the paths, each file once, or
// nullopt for a path that is neither a file nor a folder: a folder is
// scanned as FindFormFiles scans it, a file is taken when its name matches
// the masks (else `unmatched` is told).
std::optional<TextLines> ListPaths(const std::vector<std::string>& paths, const std::vector<std::string>& masks,
                                   bool scanSubfolders, const PassedOverHandler& passedOver,
                                   const UnmatchedHandler& unmatched);

}  // namespace strakel

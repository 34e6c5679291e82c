#pragma once
// The removal run behind the Start command.

#include "RemovalTypes.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace strakel {

// What a caller other than the window may ask of a run besides its inputs.
struct RunOptions {
    // Decide everything, change nothing on disk: a file with something to
    // remove counts as changed unless its backup name is already taken.
    bool DryRun = false;
    // Called for each file that was (or, in a dry run, would be) rewritten.
    std::function<void(const std::string& path, std::size_t removedCount)> FileChanged;
    // Called after each listed file's turn with the files done so far.
    std::function<void(std::size_t done, std::size_t found)> FileDone;
    // Called between a file's rename to its backup and the write of its new
    // text: the one window in which a failure must be undone.
    std::function<void(const std::string& path)> AfterBackup;
};

// The folder text with "/" appended unless it already ends with one.
std::string AddTrailingSeparator(const std::string& folderText);

// The path with its file name's last extension replaced by ".BAK", or
// ".BAK" appended when the file name has no ".".
std::string MakeBackupName(const std::string& path);

// Renames `from` to `to` within its folder, never replacing an existing
// entry. Returns false, changing nothing, when it cannot be done.
bool RenameNoReplace(const std::string& from, const std::string& to);

// Returns no totals when the folder does not exist (after one warning).
// Run-ending failures leave as RemovalError.
std::optional<RemovalTotals> RemoveProperties(const std::string& folderText, bool scanSubfolders,
                                              const TextLines& propertyNames,
                                              const ShowUserMessage& showUserMessage,
                                              const RunOptions& options = {});

}  // namespace strakel

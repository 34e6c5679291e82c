#pragma once
// Every text the removal run gives its user: the window's messages, and the
// texts of the failures that end a run.

#include "RemovalTypes.h"

#include <string>
#include <string_view>

namespace strakel {

// The folder (or a named path) is neither a folder nor a file.
UserMessage InvalidPathWarning();

// The file's backup could not be made, so it was left as it was.
UserMessage BackupWarning(const std::string& path);

// The file was edited while the run rewrote it; the edit stands.
UserMessage ChangedWarning(const std::string& path);

// The path is a symbolic link, which is never replaced.
UserMessage LinkNote(const std::string& path);

// The file has further names that a rewrite would leave with the old text.
UserMessage HardLinksNote(const std::string& path);

// The warning for a file left as it is because its new text would no
// longer read as the form it was (WouldBreakForm).
UserMessage BrokenFormMessage(const std::string& path);

// The statistics message a run shows at its end, for these totals.
UserMessage StatisticsMessage(const RemovalTotals& totals);

// The texts of the failures that end a run.
std::string CannotOpenFileText(const std::string& path);
std::string CannotCreateFileText(const std::string& path);
inline constexpr std::string_view kStreamWriteErrorText = "Stream write error";
inline constexpr std::string_view kOutOfMemoryText = "Out of memory";

}  // namespace strakel

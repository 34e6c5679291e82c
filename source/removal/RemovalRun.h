#pragma once
// The removal run behind the Start command.

#include "CommitProtocol.h"
#include "RemovalTypes.h"
#include "RunEvents.h"
#include "UserTexts.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace strakel {

// What a run does to the files it would change.
enum class RunMode {
    // Rewrite them, each keeping its backup.
    Rewrite,
    // Change nothing on disk and tell what the rewrite would do: a file with
    // something to remove counts as changed unless its backup could not be
    // made.
    Predict,
    // As Predict, judging the text alone (a check, a diff): whether the
    // folder's rights and the backup name would let the rewrite happen
    // plays no part.
    TextOnly,
};

// Makes a text of one rewrite (a diff, say) from the path, the file's whole
// old bytes and its exact new bytes when the file is read, so on a worker
// thread too: it must touch nothing shared.
using RewriteDescriber =
    std::function<std::string(const std::string& path, std::string_view oldBytes, std::string_view newBytes)>;

// What a caller other than the window may ask of a run besides its inputs.
struct RunOptions {
    RunMode Mode = RunMode::Rewrite;
    // The masks a form file's name must match (any one of them); none
    // means "*.DFM".
    std::vector<std::string> Masks;
    // Rewrite without keeping a backup: the new text is renamed onto the
    // form file.
    bool NoBackup = false;
    // Kept lines keep their own line ends, and a last line without one
    // stays without, instead of CR LF after every line.
    bool KeepLineEnds = false;
    // A line matches only where its trimmed text begins with the pattern.
    bool ExactMatch = false;
    // Patterns besides the names, each a pass of its own after theirs.
    std::vector<NamePattern> Rules;
    // Threads that read, filter and build the new texts of later files
    // while the run commits the present one; in a changing run of a folder,
    // threads that take whole turns, each one folder's consecutive files in
    // list order, files in different folders at once. Every event is told
    // in list order, on the caller's thread, as a run without them tells
    // it. 1: none.
    unsigned Workers = 1;
    // Binary form files are rewritten as their text form, with the names
    // removed from that text; text forms are left as they are. A binary
    // form file counts as changed, and DescribeRewrite gets no old bytes
    // for it: its stream has no lines to show.
    bool ToText = false;
    // Where set, each changed file's event carries its text. A run that
    // only predicts builds no new text without it.
    RewriteDescriber DescribeRewrite;
    // Asked before each file's turn, on whichever thread takes it (so it
    // must be safe on any): true ends the run there, without its totals.
    // Turns that workers began meanwhile end first, each whole, and are
    // told.
    std::function<bool()> StopRequested;
};

// The patterns a run looks for: the names (as whole names with
// ExactMatch), then the rules.
std::vector<NamePattern> RunPatterns(const TextLines& propertyNames, const RunOptions& options);

// The masks a run takes: options.Masks, or "*.DFM" where there are none.
const std::vector<std::string>& RunMasks(const RunOptions& options);

// Returns no totals when the folder does not exist (after InvalidPath).
// Run-ending failures leave as RemovalError; where workers take whole
// turns, those they began after the file where it happened end first,
// each whole, and are told before it.
std::optional<RemovalTotals> RemoveProperties(const std::string& folderText, bool scanSubfolders,
                                              const TextLines& propertyNames, RunObserver& observer,
                                              const RunOptions& options = {});

// The same run over several paths, in their order: a folder is scanned as
// RemoveProperties scans it, a file is taken when its name matches the
// masks (else NameUnmatched). Each file is taken once, however often it is
// named. Every path is listed before the first file is read; a path that
// names neither a file nor a folder gives InvalidPath and no totals, with
// nothing touched.
std::optional<RemovalTotals> RemovePropertiesFromPaths(const std::vector<std::string>& paths, bool scanSubfolders,
                                                       const TextLines& propertyNames, RunObserver& observer,
                                                       const RunOptions& options = {});

}  // namespace strakel

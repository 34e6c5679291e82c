#pragma once
// What a removal run tells its caller as it works: one typed event for each
// happening, in the order the run meets them, each carrying its facts (paths,
// counts, reasons), never a finished sentence. The window turns them into
// its messages (WindowMessageOf, UserTexts.h); strakel-cli prints from their
// fields.

#include "RemovalTypes.h"

#include <cstddef>
#include <string>
#include <variant>

namespace strakel {

// Why a file that had something to remove was left as it was, its backup
// (or, without backups, its rewrite) not made.
enum class BackupFailure {
    NameTaken,         // the backup name holds something that is not this file's backup
    ReservedName,      // the file's name is its own backup name, or a rewrite's new file's
    SymbolicLink,      // the path is a symbolic link, which a rewrite would replace
    OtherHardLinks,    // the file has further names, which would keep the old text
    NewFileTooLong,    // the host leaves no room for the new file's longer name
    NewFileNameHeld,   // another run holds the new file's name, or something blocks it
    FolderRefused,     // the folder lets no new file in, or the new file cannot take the file's access
    NotReplaceable,    // without backups: the host will not let a rename replace the file
    FolderReplaced,    // a folder on the path was replaced since the file was read
    GuardsUnreadable,  // what guards the file besides its owner and mode could not be read
    BackupRefused,     // neither a further name nor a copy could take the backup name
    ReplaceRefused,    // the rename of the new file onto the form file was refused
};

namespace event {

// The folder (or one of the paths) names neither a folder nor a file: the
// run ends without touching anything, and without totals.
struct InvalidPath {
    bool operator==(const InvalidPath&) const = default;
};

// Every path is listed, before the first file is read.
struct FilesListed {
    std::size_t Found = 0;
    bool operator==(const FilesListed&) const = default;
};

// An entry within a scan's reach that it had to pass over (a file whose
// name matches, a folder it would enter; a folder it could not list), told
// as the scans meet them, before the first file's turn.
struct PassedOver {
    std::string Path;
    PassReason Reason = PassReason::Vanished;
    bool operator==(const PassedOver&) const = default;
};

// A file named by path whose name matches none of the masks.
struct NameUnmatched {
    std::string Path;
    bool operator==(const NameUnmatched&) const = default;
};

// A listed file left untouched because it holds a zero byte.
struct BinaryFile {
    std::string Path;
    bool operator==(const BinaryFile&) const = default;
};

// In a run that writes binary forms as text, one whose bytes are no stream
// that can be written as text. It counts as an error file.
struct UnreadableForm {
    std::string Path;
    std::string Problem;  // what is wrong, with where: "... at offset N"
    std::size_t Offset = 0;
    bool operator==(const UnreadableForm&) const = default;
};

// The path is a symbolic link: only the file it leads to is rewritten, where
// it is found as a file itself. A BackupFailed for the path follows.
struct LinkNote {
    std::string Path;
    bool operator==(const LinkNote&) const = default;
};

// The file has other hard links, from which a rewrite would part it. A
// BackupFailed for the path follows.
struct HardLinksNote {
    std::string Path;
    bool operator==(const HardLinksNote&) const = default;
};

// The new text would no longer read as the form it was: the file is left
// as it is, and counts as an error file.
struct BrokenForm {
    std::string Path;
    bool operator==(const BrokenForm&) const = default;
};

// The file's backup could not be made (or would not be, in a prediction),
// so it was left as it was; it counts as an error file.
struct BackupFailed {
    std::string Path;
    BackupFailure Reason = BackupFailure::NameTaken;
    bool operator==(const BackupFailed&) const = default;
};

// The file changed while it was rewritten: the edit stands, the rewrite is
// undone, and the file counts as an error file.
struct ChangedMeanwhile {
    std::string Path;
    bool operator==(const ChangedMeanwhile&) const = default;
};

// The file was rewritten (or would be, where the run only predicts).
struct FileChanged {
    std::string Path;
    std::size_t Removed = 0;  // the lines that went
    // The text RunOptions::DescribeRewrite made of the rewrite; empty where
    // none was asked for.
    std::string Description;
    bool operator==(const FileChanged&) const = default;
};

// A listed file's turn is over.
struct FileDone {
    std::size_t Done = 0;   // files done so far, this one included
    std::size_t Found = 0;  // files listed
    bool operator==(const FileDone&) const = default;
};

// Every listed file had its turn: the run's totals.
struct RunDone {
    RemovalTotals Totals;
    bool operator==(const RunDone&) const = default;
};

}  // namespace event

using RunEvent =
    std::variant<event::InvalidPath, event::FilesListed, event::PassedOver, event::NameUnmatched, event::BinaryFile,
                 event::UnreadableForm, event::LinkNote, event::HardLinksNote, event::BrokenForm, event::BackupFailed,
                 event::ChangedMeanwhile, event::FileChanged, event::FileDone, event::RunDone>;

// Told every event of a run, on the caller's thread, in the run's order; the
// run goes on when On returns. An exception thrown by On leaves the run
// (between two files, from FileDone, nothing is left half done).
class RunObserver {
public:
    virtual ~RunObserver() = default;
    virtual void On(const RunEvent& event) = 0;

protected:
    RunObserver() = default;
    RunObserver(const RunObserver&) = default;
    RunObserver& operator=(const RunObserver&) = default;
};

}  // namespace strakel

#pragma once
// How one form file is rewritten: the new text beside it under a name of its
// own, the old file kept under its backup name, and one rename that puts the
// new file in place, every step taken back where a later one fails. Also the
// names the rewrite uses and how it tells a backup that is the file's own.

#include "FormText.h"
#include "Host.h"

#include <optional>
#include <string>
#include <string_view>

namespace strakel {

// The path with its file name's last extension replaced by ".BAK", or
// ".BAK" appended when the file name has no ".".
std::string MakeBackupName(const std::string& path);

// The new text is written here first: beside the form file, so that one
// rename puts it in place, under a name that no form file mask lists and
// that says whose it is. The run holds it locked until the rename: one that
// nobody holds is a leftover of a run that ended, this file's and nothing
// else's, so a later run simply replaces it.
std::string TemporaryNameOf(const std::string& path);

// The new file's name is longer than the form file's: a path that the host
// takes may leave no room for it. Such a file cannot be rewritten, as where
// its folder refuses new entries.
bool NewFileFits(const std::string& path);

// Clears the leftovers a run left at the file's new file name and at its
// backup copy's; returns what stands at the new file's name now.
host::NameState ClearLeftovers(const std::string& path);

// A commit killed after its link step leaves the backup name as a second
// name of the form file itself: that backup is this file's own, and the
// next run goes on with the commit.
bool IsOwnBackup(const std::optional<host::FileId>& backupId, const std::optional<host::FileId>& formFileId,
                 const host::FileFacts& original);

// Whether the backup name is free or already holds this file's backup: a
// second name of the file itself, or a copy of exactly its bytes.
bool BackupNameIsOwn(const std::string& path, const std::string& backupPath, const FormFileContent& content);

// Where a rewrite stands, so that a failure can be undone: every step that
// was taken is taken back, and the form file is as it was before.
class Rewrite {
public:
    enum class Move { Done, Refused, FileChanged };

    explicit Rewrite(const std::string& path);
    Rewrite(const Rewrite&) = delete;
    Rewrite& operator=(const Rewrite&) = delete;
    ~Rewrite();

    // Whether the folder held is the one that holds the file as it was
    // read: a folder on the path replaced since then would lead the
    // rewrite into another one.
    bool HoldsTheFileRead(const host::FileFacts& original) const { return folder_.IdOf(path_) == original.Id; }

    // The folder the rewrite acts in, for the checks made before it begins.
    const host::HeldFolder& Folder() const { return folder_; }

    // What guards the file besides its owner and mode, as read with it,
    // for the new file and a backup copy to keep; false where they could
    // not be read.
    bool TakeGuards(const FormFileContent& content);

    // Returns false when the new file cannot be made: the folder refuses
    // it, another run holds its name, or its guards cannot be set. The
    // failed backup, as a refused rename would have been.
    bool WriteTemporary(const std::string& text);

    // Gives the form file its backup name as a further name, or where a
    // link is refused, a copy of its old bytes. Returns false when the
    // backup cannot be made.
    bool KeepBackup(const std::string& backup, const FormFileContent& content);

    // Puts the new file in place, unless the form file is no longer as it
    // was read: an edit made meanwhile is kept, and the rewrite undone.
    Move MoveIntoPlace();

    // Whether the last check found the form file changed since it was read.
    bool Changed() const { return changed_; }

private:
    void Before(CommitStep step) const;
    bool WriteLocked(const std::string& name, std::string_view bytes, bool& made);
    bool LinkBackup(const FormFileContent& content);
    bool CopyBackup(const FormFileContent& content);
    bool Relinked();
    bool SameContent(const host::FileFacts& now) const;
    bool StillAsExpected();

    const std::string& path_;
    const host::HeldFolder folder_;
    const std::string temporary_;
    std::string backup_;
    host::FileFacts original_;
    host::FileFacts expected_;
    host::FileGuards guards_;
    // Locked until the rewrite ends: declared after the folder, they go
    // first, once the undo has removed what it must.
    std::optional<host::OutputFile> newFileHandle_;
    std::optional<host::OutputFile> backupCopyHandle_;
    bool newFile_ = false;
    bool linked_ = false;
    bool copied_ = false;
    bool changed_ = false;
    bool done_ = false;
};

}  // namespace strakel

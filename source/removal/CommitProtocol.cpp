#include "CommitProtocol.h"

#include "FormFileScan.h"

namespace strakel {
namespace {

// A backup copy that holds exactly the form file's bytes is its backup too:
// the copy of a commit killed before its rename, or one the user made. It
// keeps nothing that the form file does not.
bool IsCopyOfTheFile(const std::string& backupPath, const FormFileContent& content) {
    const std::optional<host::FileFacts> backup = host::FactsOf(backupPath);
    if (!backup || backup->Size != content.Facts.Size || host::EntryIdOf(backupPath) != backup->Id) return false;
    try {
        return ReadFormFile(backupPath).Bytes == content.Bytes;
    } catch (const RemovalError&) {
        return false;
    }
}

}  // namespace

std::string MakeBackupName(const std::string& path) {
    std::string breaks(host::NameBreaks);
    breaks += '.';
    const std::size_t last = host::FindLastOf(path, breaks);
    if (last != std::string::npos && path[last] == '.') return path.substr(0, last) + ".BAK";
    return path + ".BAK";
}

std::string TemporaryNameOf(const std::string& path) {
    std::string name = path;
    return name.append(kNewFileSuffix);
}

bool NewFileFits(const std::string& path) { return host::PathFits(TemporaryNameOf(path)); }

host::NameState ClearLeftovers(const std::string& path) {
    const host::HeldFolder paths;
    paths.ClearLeftover(TemporaryNameOf(MakeBackupName(path)), true);
    return paths.ClearLeftover(TemporaryNameOf(path), true);
}

bool IsOwnBackup(const std::optional<host::FileId>& backupId, const std::optional<host::FileId>& formFileId,
                 const host::FileFacts& original) {
    return backupId == original.Id && formFileId == original.Id;
}

bool BackupNameIsOwn(const std::string& path, const std::string& backupPath, const FormFileContent& content) {
    const std::optional<host::FileId> backupId = host::EntryIdOf(backupPath);
    return !backupId || IsOwnBackup(backupId, host::EntryIdOf(path), content.Facts) ||
           IsCopyOfTheFile(backupPath, content);
}

Rewrite::Rewrite(const std::string& path) : path_(path), folder_(path), temporary_(TemporaryNameOf(path)) {}

Rewrite::~Rewrite() {
    if (done_) return;
    if (newFile_) folder_.RemoveEntry(temporary_);
    // The backup name goes while a form file stands at its path: the one
    // read, or one saved over it meanwhile, whose edit then stands as it
    // would have without this run. Where no file stands there, the
    // backup holds the only text of the form and stays.
    if ((linked_ || copied_) && folder_.FactsOf(path_)) folder_.RemoveEntry(backup_);
}

void Rewrite::Before(CommitStep step) const { host::BeforeCommitStep(step, path_); }

bool Rewrite::TakeGuards(const FormFileContent& content) {
    original_ = content.Facts;
    expected_ = content.Facts;
    if (!content.Guards) return false;
    guards_ = *content.Guards;
    return true;
}

bool Rewrite::WriteTemporary(const std::string& text) {
    Before(CommitStep::WriteTemporary);
    return WriteLocked(temporary_, text, newFile_);
}

bool Rewrite::KeepBackup(const std::string& backup, const FormFileContent& content) {
    Before(CommitStep::LinkBackup);
    backup_ = backup;
    // A link would share the read-only flag that the replace must take
    // off the form file.
    if (!host::MayReplace(original_)) return CopyBackup(content);
    // Where the link moves the file's change time, a change of its guards
    // alone no longer shows after it: whatever changed until now must show
    // first. Where it moves nothing the checks compare, the check before
    // the rename finds whatever moved since the read, the link's moment
    // included, and the file is asked once instead of twice.
    if (host::LinkMovesChangeStamp && !StillAsExpected()) return false;
    if (LinkBackup(content)) return true;
    // A backup refused to a file changed meanwhile is told as the change.
    if (!host::LinkMovesChangeStamp) StillAsExpected();
    return false;
}

bool Rewrite::LinkBackup(const FormFileContent& content) {
    switch (folder_.LinkNoReplace(path_, backup_)) {
    case host::LinkOutcome::Linked:
        linked_ = true;
        // The link moved the file's change time; whatever else moved
        // was not this run's doing.
        return !host::LinkMovesChangeStamp || Relinked();
    case host::LinkOutcome::NameTaken: return BackupNameIsOwn(path_, backup_, content);
    case host::LinkOutcome::NoHardLinks: return CopyBackup(content);
    case host::LinkOutcome::Failed: break;
    }
    return false;
}

Rewrite::Move Rewrite::MoveIntoPlace() {
    Before(CommitStep::MoveIntoPlace);
    if (!StillAsExpected()) return Move::FileChanged;
    if (const host::Status replaced = folder_.Replace(temporary_, path_); !replaced) {
        // Something that is not a file stands at the path now.
        if (folder_.KindOf(path_) != host::PathKind::File)
            throw RemovalError(RemovalErrorKind::CreateFile, path_, replaced.Code().Native);
        return Move::Refused;
    }
    done_ = true;
    return Move::Done;
}

// Writes a new file under its lock; `made` is set once it exists. The
// run cleared the name of leftovers as the file's turn began; one left
// since then is cleared, and the name tried once more.
bool Rewrite::WriteLocked(const std::string& name, std::string_view bytes, bool& made) {
    std::optional<host::OutputFile>& file = name == temporary_ ? newFileHandle_ : backupCopyHandle_;
    file.emplace(folder_, name, host::OutputFile::Mode::CreateNew);
    if (!file->IsOpen() && file->NameTaken() && folder_.ClearLeftover(name, true) == host::NameState::Free)
        file.emplace(folder_, name, host::OutputFile::Mode::CreateNew);
    if (!file->IsOpen()) {
        if (file->AccessRefused() || file->Busy() || file->NameTaken()) return false;
        throw RemovalError(RemovalErrorKind::CreateFile, path_, file->Code().Native);
    }
    made = true;
    const bool stored = file->Write(bytes);
    const host::OutputFile::AccessOutcome access =
        stored ? file->TakeAccessOf(original_, guards_) : host::OutputFile::AccessOutcome::Failed;
    if (!file->Close() || access == host::OutputFile::AccessOutcome::Failed)
        throw RemovalError(RemovalErrorKind::StreamWrite, path_, file->Code().Native);
    return access == host::OutputFile::AccessOutcome::Taken;
}

// The backup as a file of its own, for a file that cannot be linked:
// written whole under a new file's name, then renamed to the backup
// name, which it never replaces. The form file stays at its path.
bool Rewrite::CopyBackup(const FormFileContent& content) {
    if (BackupNameIsOwn(path_, backup_, content) && host::EntryIdOf(backup_)) return true;
    const std::string copy = TemporaryNameOf(backup_);
    bool made = false;
    const bool written = WriteLocked(copy, content.Bytes, made);
    copied_ = written && folder_.RenameNoReplace(copy, backup_);
    if (made && !copied_) folder_.RemoveEntry(copy);
    backupCopyHandle_.reset();
    return copied_;
}

bool Rewrite::Relinked() {
    std::optional<host::FileFacts> now = folder_.FactsOf(path_);
    if (!now || !SameContent(*now)) {
        changed_ = true;
        return false;
    }
    expected_ = *now;
    return true;
}

// The file at the path is the one read, with the same size, write time
// and access; its change time is the one read, or the one the backup
// link gave it.
bool Rewrite::SameContent(const host::FileFacts& now) const {
    return now.Id == original_.Id && now.Size == original_.Size && now.ModifyStamp == original_.ModifyStamp &&
           now.Mode == original_.Mode && now.Owner == original_.Owner && now.Group == original_.Group;
}

bool Rewrite::StillAsExpected() {
    const std::optional<host::FileFacts> now = folder_.FactsOf(path_);
    changed_ = !now || !SameContent(*now) || now->ChangeStamp != expected_.ChangeStamp;
    return !changed_;
}

}  // namespace strakel

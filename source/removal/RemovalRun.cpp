#include "RemovalRun.h"

#include "BinaryForm.h"
#include "FormFileScan.h"
#include "FormReader.h"
#include "FormText.h"
#include "Host.h"
#include "PropertyFilter.h"
#include "ReadAhead.h"

#include <new>
#include <set>

namespace strakel {
namespace {

const std::vector<std::string> kFormFileMasks{"*.DFM"};

UserMessage InvalidPathWarning() {
    return {MessageKind::Warning, "Warning", "Invalid path specified. Can not process."};
}

UserMessage BackupWarning(const std::string& path) {
    return {MessageKind::Warning, "Warning",
            "Can not create back up copy for file: " + path + "\r\nFile is not processed."};
}

UserMessage ChangedWarning(const std::string& path) {
    return {MessageKind::Warning, "Warning",
            "File changed while it was rewritten: " + path + "\r\nFile is not processed."};
}

UserMessage LinkNote(const std::string& path) {
    return {MessageKind::Warning, "Warning",
            "File is a symbolic link: " + path +
                "\r\nOnly the file it leads to is rewritten, where it is found as a file itself."};
}

UserMessage HardLinksNote(const std::string& path) {
    return {MessageKind::Warning, "Warning",
            "File has other hard links: " + path + "\r\nA rewrite would part it from them."};
}

UserMessage BrokenFormWarning(const std::string& path) {
    return {MessageKind::Warning, "Warning",
            "Can not remove properties from file: " + path +
                "\r\nThe result would not be a valid form file. File is not processed."};
}

UserMessage Statistics(const RemovalTotals& totals) {
    return {MessageKind::Information, "Statistics",
            "Total files found: " + std::to_string(totals.FilesFound) +
                "\r\nProperties were removed from: " + std::to_string(totals.FilesChanged) +
                "\r\nError files: " + std::to_string(totals.ErrorFiles)};
}

// The new text is written here first: beside the form file, so that one
// rename puts it in place, under a name that no form file mask lists and
// that says whose it is. The run holds it locked until the rename: one that
// nobody holds is a leftover of a run that ended, this file's and nothing
// else's, so a later run simply replaces it.
std::string TemporaryNameOf(const std::string& path) {
    std::string name = path;
    return name.append(kNewFileSuffix);
}

// The name part of a path: what follows its last separator (or drive ":").
std::string_view NameOf(const std::string& path) {
    const std::size_t brk = host::FindLastOf(path, host::NameBreaks);
    return brk == std::string::npos ? std::string_view(path) : std::string_view(path).substr(brk + 1);
}

// A commit killed after its link step leaves the backup name as a second
// name of the form file itself: that backup is this file's own, and the
// next run goes on with the commit.
bool IsOwnBackup(const std::optional<host::FileId>& backupId, const std::optional<host::FileId>& formFileId,
                 const host::FileFacts& original) {
    return backupId == original.Id && formFileId == original.Id;
}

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

// Whether the backup name is free or already holds this file's backup.
bool BackupNameIsOwn(const std::string& path, const std::string& backupPath, const FormFileContent& content) {
    const std::optional<host::FileId> backupId = host::EntryIdOf(backupPath);
    return !backupId || IsOwnBackup(backupId, host::EntryIdOf(path), content.Facts) ||
           IsCopyOfTheFile(backupPath, content);
}

enum class FileOutcome { Untouched, Changed, BackupFailed, Unreadable, NotProcessed };

// Where a rewrite stands, so that a failure can be undone: every step that
// was taken is taken back, and the form file is as it was before.
class Rewrite {
public:
    enum class Move { Done, Refused, FileChanged };

    Rewrite(const std::string& path, const RunOptions& options)
        : path_(path), folder_(path), temporary_(TemporaryNameOf(path)), options_(options) {}
    Rewrite(const Rewrite&) = delete;
    Rewrite& operator=(const Rewrite&) = delete;

    ~Rewrite() {
        if (done_) return;
        if (newFile_) folder_.RemoveEntry(temporary_);
        // The backup name goes while a form file stands at its path: the one
        // read, or one saved over it meanwhile, whose edit then stands as it
        // would have without this run. Where no file stands there, the
        // backup holds the only text of the form and stays.
        if ((linked_ || copied_) && folder_.FactsOf(path_)) folder_.RemoveEntry(backup_);
    }

    void Before(CommitStep step) const {
        if (options_.BeforeCommitStep) options_.BeforeCommitStep(step, path_);
    }

    // Whether the folder held is the one that holds the file as it was
    // read: a folder on the path replaced since then would lead the
    // rewrite into another one.
    bool HoldsTheFileRead(const host::FileFacts& original) const { return folder_.IdOf(path_) == original.Id; }

    // What guards the file besides its owner and mode, as read with it,
    // for the new file and a backup copy to keep; false where they could
    // not be read.
    bool TakeGuards(const FormFileContent& content) {
        original_ = content.Facts;
        expected_ = content.Facts;
        if (!content.Guards) return false;
        guards_ = *content.Guards;
        return true;
    }

    // Returns false when the new file cannot be made: the folder refuses
    // it, another run holds its name, or its guards cannot be set. The
    // failed backup, as a refused rename would have been.
    bool WriteTemporary(const std::string& text) {
        Before(CommitStep::WriteTemporary);
        return WriteLocked(temporary_, text, newFile_);
    }

    // Gives the form file its backup name as a further name, or where a
    // link is refused, a copy of its old bytes. Returns false when the
    // backup cannot be made.
    bool KeepBackup(const std::string& backup, const FormFileContent& content) {
        Before(CommitStep::LinkBackup);
        backup_ = backup;
        // A link would share the read-only flag that the replace must take
        // off the form file.
        if (!host::MayReplace(original_)) return CopyBackup(content);
        // The link moves the file's change time, after which a change of
        // its guards alone no longer shows: whatever changed until now
        // must show first.
        if (!StillAsExpected()) return false;
        switch (folder_.LinkNoReplace(path_, backup_)) {
        case host::LinkOutcome::Linked:
            linked_ = true;
            // The link moved the file's change time; whatever else moved
            // was not this run's doing.
            return Relinked();
        case host::LinkOutcome::NameTaken: return BackupNameIsOwn(path_, backup_, content);
        case host::LinkOutcome::NoHardLinks: return CopyBackup(content);
        case host::LinkOutcome::Failed: break;
        }
        return false;
    }

    // Puts the new file in place, unless the form file is no longer as it
    // was read: an edit made meanwhile is kept, and the rewrite undone.
    Move MoveIntoPlace() {
        Before(CommitStep::MoveIntoPlace);
        if (!StillAsExpected()) return Move::FileChanged;
        if (!folder_.Replace(temporary_, path_)) {
            // Something that is not a file stands at the path now.
            if (folder_.KindOf(path_) != host::PathKind::File) throw RemovalError("Cannot create file " + path_);
            return Move::Refused;
        }
        done_ = true;
        return Move::Done;
    }

    bool Changed() const { return changed_; }

private:
    // Writes a new file under its lock; `made` is set once it exists. The
    // run cleared the name of leftovers as the file's turn began; one left
    // since then is cleared, and the name tried once more.
    bool WriteLocked(const std::string& name, std::string_view bytes, bool& made) {
        std::optional<host::OutputFile>& file = name == temporary_ ? newFileHandle_ : backupCopyHandle_;
        file.emplace(folder_, name, host::OutputFile::Mode::CreateNew);
        if (!file->IsOpen() && file->NameTaken() && folder_.ClearLeftover(name, true) == host::NameState::Free)
            file.emplace(folder_, name, host::OutputFile::Mode::CreateNew);
        if (!file->IsOpen()) {
            if (file->AccessRefused() || file->Busy() || file->NameTaken()) return false;
            throw RemovalError("Cannot create file " + path_);
        }
        made = true;
        const bool stored = file->Write(bytes);
        const host::OutputFile::AccessOutcome access =
            stored ? file->TakeAccessOf(original_, guards_) : host::OutputFile::AccessOutcome::Failed;
        if (!file->Close() || access == host::OutputFile::AccessOutcome::Failed) throw RemovalError("Stream write error");
        return access == host::OutputFile::AccessOutcome::Taken;
    }

    // The backup as a file of its own, for a file that cannot be linked:
    // written whole under a new file's name, then renamed to the backup
    // name, which it never replaces. The form file stays at its path.
    bool CopyBackup(const FormFileContent& content) {
        if (BackupNameIsOwn(path_, backup_, content) && host::EntryIdOf(backup_)) return true;
        const std::string copy = TemporaryNameOf(backup_);
        bool made = false;
        const bool written = WriteLocked(copy, content.Bytes, made);
        copied_ = written && folder_.RenameNoReplace(copy, backup_);
        if (made && !copied_) folder_.RemoveEntry(copy);
        backupCopyHandle_.reset();
        return copied_;
    }

    bool Relinked() {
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
    bool SameContent(const host::FileFacts& now) const {
        return now.Id == original_.Id && now.Size == original_.Size && now.ModifyStamp == original_.ModifyStamp &&
               now.Mode == original_.Mode && now.Owner == original_.Owner && now.Group == original_.Group;
    }

    bool StillAsExpected() {
        const std::optional<host::FileFacts> now = folder_.FactsOf(path_);
        changed_ = !now || !SameContent(*now) || now->ChangeStamp != expected_.ChangeStamp;
        return !changed_;
    }

    const std::string& path_;
    const host::HeldFolder folder_;
    const std::string temporary_;
    const RunOptions& options_;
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

// The state one run keeps while it works through its files.
class Run {
public:
    Run(const TextLines& propertyNames, const ShowUserMessage& showUserMessage, const RunOptions& options)
        : patterns_(RunPatterns(propertyNames, options), UpperCaseTable::FromLocale()),
          show_(showUserMessage),
          options_(options) {}

    // Everything of a file's turn that changes nothing: safe on any thread,
    // in any order.
    PreparedFile Prepare(const std::string& path) const {
        PreparedFile prepared;
        prepared.Content = ReadFormFile(path);
        if (options_.ToText) {
            if (!prepared.Content.Binary) return prepared;
            // Of a binary file, the first block alone was read: the rest
            // only where the file may be a form stream.
            if (BeginsAsBinaryForm(prepared.Content.Bytes) && prepared.Content.Bytes.size() < prepared.Content.Facts.Size)
                prepared.Content = ReadFormFile(path, true);
            if (prepared.Content.Binary) Convert(path, prepared);
            return prepared;
        }
        const std::string& bytes = prepared.Content.Bytes;
        // Zero bytes mark a binary form file: it holds no assignment lines,
        // and a rewrite must never touch it. Most files of a second run
        // hold nothing to remove: one scan says so without building their
        // text.
        if (prepared.Content.Binary || !patterns_.AnyOccursIn(bytes)) return prepared;

        FormTextBuilder kept(options_.KeepLineEnds ? FormTextBuilder::LineEnds::AsRead
                                                   : FormTextBuilder::LineEnds::CrLf);
        prepared.Removed = patterns_.FilterFormBytes(bytes, kept);
        // Built before anything changes on disk, so that running out of
        // memory here leaves the file untouched; a dry run needs it for the
        // same verdict and for its description.
        if (prepared.Removed == 0) return prepared;
        prepared.Output = kept.Build();
        // A form that loads must still load after the rewrite.
        if (WouldBreakForm(bytes, prepared.Output)) {
            prepared.WouldBreakForm = true;
            std::string().swap(prepared.Output);
            return prepared;
        }
        if (options_.DescribeRewrite) prepared.Description = options_.DescribeRewrite(path, bytes, prepared.Output);
        if (options_.DryRun) std::string().swap(prepared.Output);
        return prepared;
    }

    // The rest of the file's turn, in list order.
    FileOutcome Commit(const std::string& path, const PreparedFile& prepared) {
        // A new file or a backup copy that a run left behind goes, whether
        // this file needs a change or not; one that a live run holds stays.
        const host::NameState newFileName = options_.DryRun ? host::NameState::Free : ClearLeftovers(path);
        const FormFileContent& content = prepared.Content;
        if (!prepared.Unreadable.empty()) {
            if (options_.UnreadableForm) options_.UnreadableForm(path, prepared.Unreadable);
            return FileOutcome::Unreadable;
        }
        if (content.Binary && !prepared.Converted) {
            if (options_.BinaryFile) options_.BinaryFile(path);
            return FileOutcome::Untouched;
        }
        if (prepared.Removed == 0 && !prepared.Converted) return FileOutcome::Untouched;
        if (prepared.WouldBreakForm) {
            show_(BrokenFormWarning(path));
            return FileOutcome::NotProcessed;
        }

        const std::string& output = prepared.Output;
        const std::string backupPath = MakeBackupName(path);
        if (options_.DryRun) {
            if (!options_.TextOnly && !RewriteWouldSucceed(path, backupPath, content)) return BackupFailed(path);
            return Changed(path, prepared);
        }
        if (!MayBeRewritten(path, backupPath, content, newFileName)) return BackupFailed(path);
        if (options_.NoBackup && !host::MayReplace(content.Facts)) return BackupFailed(path);
        // A backup left by an earlier run is the common reason for a failed
        // backup: known before anything is written, the folder stays as it was.
        if (!options_.NoBackup && !BackupNameIsOwn(path, backupPath, content)) return BackupFailed(path);

        // The form file's path holds its old text or its new text, whole,
        // at every moment: the new text goes into a file of its own, the
        // old file takes its backup name as a further name (or the backup
        // is a copy of its own), and one rename puts the new file in its
        // place, if the form file is still the one read.
        Rewrite rewrite(path, options_);
        if (!rewrite.HoldsTheFileRead(content.Facts) || !rewrite.TakeGuards(content)) return BackupFailed(path);
        if (!rewrite.WriteTemporary(output)) return BackupFailed(path);
        if (!options_.NoBackup && !rewrite.KeepBackup(backupPath, content)) {
            return rewrite.Changed() ? ChangedMeanwhile(path) : BackupFailed(path);
        }
        switch (rewrite.MoveIntoPlace()) {
        case Rewrite::Move::Done: return Changed(path, prepared);
        case Rewrite::Move::Refused: return BackupFailed(path);
        case Rewrite::Move::FileChanged: return ChangedMeanwhile(path);
        }
        return BackupFailed(path);
    }

private:
    // A binary form file's text form, with the names removed from it.
    void Convert(const std::string& path, PreparedFile& prepared) const {
        std::string text;
        try {
            text = BinaryFormToText(prepared.Content.Bytes);
        } catch (const BinaryFormError& error) {
            prepared.Unreadable = error.what();
            return;
        }
        prepared.Converted = true;
        if (patterns_.AnyOccursIn(text)) {
            FormTextBuilder kept;
            prepared.Removed = patterns_.FilterFormBytes(text, kept);
            std::string filtered = kept.Build();
            // The text a binary form turns into is a form: it must stay one.
            if (prepared.Removed > 0 && WouldBreakForm(text, filtered)) {
                prepared.WouldBreakForm = true;
                return;
            }
            text = std::move(filtered);
        }
        // No old lines, from bytes that are there, as the bytes of any file.
        if (options_.DescribeRewrite) prepared.Description = options_.DescribeRewrite(path, std::string_view("", 0), text);
        if (!options_.DryRun) prepared.Output = std::move(text);
    }

    // Returns what stands at the new file's name now.
    static host::NameState ClearLeftovers(const std::string& path) {
        const host::HeldFolder paths;
        paths.ClearLeftover(TemporaryNameOf(MakeBackupName(path)), true);
        return paths.ClearLeftover(TemporaryNameOf(path), true);
    }

    // What refuses a rewrite before anything is written, in a dry run as in
    // the real one: a name that is a backup's or a new file's; a link, whose
    // replacement would part the name from the file it leads to; a file
    // with other names, which would keep the old text; and a new file's
    // name that another run holds, or that something else blocks
    // (`newFileName`: what stands there).
    bool MayBeRewritten(const std::string& path, const std::string& backupPath, const FormFileContent& content,
                        host::NameState newFileName) {
        if (backupPath == path || MatchesMask(NameOf(path), kNewFileMask)) return false;
        if (host::EntryIdOf(path) != content.Facts.Id) {
            show_(LinkNote(path));
            return false;
        }
        const bool ownBackupLink =
            content.Facts.Links == 2 && IsOwnBackup(host::EntryIdOf(backupPath), content.Facts.Id, content.Facts);
        if (content.Facts.Links > 1 && !ownBackupLink) {
            show_(HardLinksNote(path));
            return false;
        }
        return NewFileFits(path) && newFileName == host::NameState::Free;
    }

    // What the real run would find: a folder that lets the process add the
    // new file, and a backup name that is free or the file's own (one an
    // earlier file of this run would take counts as taken), or without
    // backups a file that the host lets a rename replace.
    bool RewriteWouldSucceed(const std::string& path, const std::string& backupPath, const FormFileContent& content) {
        const host::NameState newFileName = host::HeldFolder().ClearLeftover(TemporaryNameOf(path), false);
        if (!MayBeRewritten(path, backupPath, content, newFileName) || !host::MayCreateBeside(path)) return false;
        if (options_.NoBackup) return host::MayReplace(content.Facts);
        if (!BackupNameIsOwn(path, backupPath, content)) return false;
        return plannedBackups_.insert(backupPath).second;
    }

    // The new file's name is longer than the form file's: a path that the
    // host takes may leave no room for it. Such a file cannot be rewritten,
    // as where its folder refuses new entries.
    static bool NewFileFits(const std::string& path) { return host::PathFits(TemporaryNameOf(path)); }

    FileOutcome ChangedMeanwhile(const std::string& path) {
        show_(ChangedWarning(path));
        return FileOutcome::BackupFailed;
    }

    FileOutcome BackupFailed(const std::string& path) {
        show_(BackupWarning(path));
        return FileOutcome::BackupFailed;
    }

    FileOutcome Changed(const std::string& path, const PreparedFile& prepared) {
        if (options_.RewriteDescribed) options_.RewriteDescribed(path, prepared.Description);
        if (options_.FileChanged) options_.FileChanged(path, prepared.Removed);
        return FileOutcome::Changed;
    }

    const PropertyPatterns patterns_;
    const ShowUserMessage& show_;
    const RunOptions& options_;
    std::set<std::string> plannedBackups_;  // in a dry run
};

const std::vector<std::string>& MasksOf(const RunOptions& options) {
    return options.Masks.empty() ? kFormFileMasks : options.Masks;
}

// A file's prepared work, done ahead by a worker where the run has them.
// A file that held nothing to change when it was read (a binary one that
// stays binary too) is left as it was read, as a run without workers leaves
// a file that changes just after its turn: that takes no question to the
// host. A file to change counts only while it is still as it was read;
// otherwise, and after any failure, the work is done again at the file's
// turn, so that the outcome is exactly that of a run without workers.
// Where memory runs short even so, whatever is held ahead gives way, and
// the rest of the run goes without workers.
PreparedFile PreparedAtItsTurn(const Run& run, const std::string& path, std::size_t index,
                               std::optional<ReadAhead>& ahead) {
    if (!ahead) return run.Prepare(path);
    std::optional<PreparedFile> prepared = ahead->Take(index);
    if (prepared && !prepared->Error &&
        ((prepared->Removed == 0 && !prepared->Converted) || host::FactsOf(path) == prepared->Content.Facts))
        return std::move(*prepared);
    prepared.reset();
    try {
        return run.Prepare(path);
    } catch (const std::bad_alloc&) {
        ahead.reset();
        return run.Prepare(path);
    }
}

// Works through a complete list, then shows the statistics.
RemovalTotals RunOverList(const TextLines& files, const TextLines& propertyNames,
                          const ShowUserMessage& showUserMessage, const RunOptions& options) {
    RemovalTotals totals;
    totals.FilesFound = files.size();
    Run run(propertyNames, showUserMessage, options);
    std::optional<ReadAhead> ahead;
    if (options.Workers > 1 && files.size() > 1)
        ahead.emplace(files, options.Workers, [&run](const std::string& path) {
            PreparedFile prepared = run.Prepare(path);
            // A file that stays as it is needs none of its text at its turn:
            // held ahead, the bytes would only take memory.
            if (prepared.Removed == 0 && !prepared.Converted) std::string().swap(prepared.Content.Bytes);
            return prepared;
        });
    for (std::size_t index = 0; index < files.size(); ++index) {
        const std::string& path = files[index];
        switch (run.Commit(path, PreparedAtItsTurn(run, path, index, ahead))) {
        case FileOutcome::Changed: ++totals.FilesChanged; break;
        case FileOutcome::BackupFailed:
        case FileOutcome::Unreadable:
        case FileOutcome::NotProcessed: ++totals.ErrorFiles; break;
        case FileOutcome::Untouched: break;
        }
        if (options.FileDone) options.FileDone(index + 1, totals.FilesFound);
    }
    showUserMessage(Statistics(totals));
    return totals;
}

// Run-ending failures of memory reach the caller as the user's text.
template <class Body>
auto EndingOutOfMemory(Body body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        throw RemovalError("Out of memory");
    }
}

// The files a scan found; what it passed over goes to the caller first.
TextLines FilesOf(FormFileList&& list, const RunOptions& options) {
    if (options.EntryPassedOver) {
        for (const PassedOverEntry& entry : list.PassedOver) options.EntryPassedOver(entry.Path, entry.Reason);
    }
    return std::move(list.Files);
}

// The files of every path, each file once, or nullopt for a path that is
// neither a file nor a folder.
std::optional<TextLines> ListPaths(const std::vector<std::string>& paths, bool scanSubfolders,
                                   const RunOptions& options) {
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
            for (auto& file : FilesOf(FindFormFiles(AddTrailingSeparator(path), MasksOf(options), scanSubfolders), options))
                take(std::move(file));
            break;
        case host::PathKind::File:
            if (MatchesAnyMask(NameOf(path), MasksOf(options))) {
                take(std::string(path));
            } else if (options.PassedOver) {
                options.PassedOver(path);
            }
            break;
        case host::PathKind::Missing:
        case host::PathKind::Other: return std::nullopt;
        }
    }
    return files;
}

}  // namespace

const std::vector<std::string>& RunMasks(const RunOptions& options) { return MasksOf(options); }

UserMessage StatisticsMessage(const RemovalTotals& totals) { return Statistics(totals); }

UserMessage BrokenFormMessage(const std::string& path) { return BrokenFormWarning(path); }

std::vector<NamePattern> RunPatterns(const TextLines& propertyNames, const RunOptions& options) {
    std::vector<NamePattern> patterns = NamePatternsOf(propertyNames, options.ExactMatch);
    patterns.insert(patterns.end(), options.Rules.begin(), options.Rules.end());
    return patterns;
}

std::string AddTrailingSeparator(const std::string& folderText) {
    if (!folderText.empty() && host::FindLastOf(folderText, {&host::Separator, 1}) == folderText.size() - 1)
        return folderText;
    return folderText + host::Separator;
}

std::string MakeBackupName(const std::string& path) {
    std::string breaks(host::NameBreaks);
    breaks += '.';
    const std::size_t last = host::FindLastOf(path, breaks);
    if (last != std::string::npos && path[last] == '.') return path.substr(0, last) + ".BAK";
    return path + ".BAK";
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
    return static_cast<bool>(host::RenameNoReplace(from, to));
}

std::optional<RemovalTotals> RemoveProperties(const std::string& folderText, bool scanSubfolders,
                                              const TextLines& propertyNames,
                                              const ShowUserMessage& showUserMessage,
                                              const RunOptions& options) {
    return EndingOutOfMemory([&]() -> std::optional<RemovalTotals> {
        FormFileList list = FindFormFiles(AddTrailingSeparator(folderText), MasksOf(options), scanSubfolders);
        if (!list.Ok) {
            showUserMessage(InvalidPathWarning());
            return std::nullopt;
        }
        return RunOverList(FilesOf(std::move(list), options), propertyNames, showUserMessage, options);
    });
}

std::optional<RemovalTotals> RemovePropertiesFromPaths(const std::vector<std::string>& paths, bool scanSubfolders,
                                                       const TextLines& propertyNames,
                                                       const ShowUserMessage& showUserMessage,
                                                       const RunOptions& options) {
    return EndingOutOfMemory([&]() -> std::optional<RemovalTotals> {
        const std::optional<TextLines> files = ListPaths(paths, scanSubfolders, options);
        if (!files) {
            showUserMessage(InvalidPathWarning());
            return std::nullopt;
        }
        return RunOverList(*files, propertyNames, showUserMessage, options);
    });
}

}  // namespace strakel

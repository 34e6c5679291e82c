#include "RemovalRun.h"

#include "BinaryForm.h"
#include "CommitProtocol.h"
#include "FormFileScan.h"
#include "FormReader.h"
#include "FormText.h"
#include "Host.h"
#include "PropertyFilter.h"
#include "ReadAhead.h"
#include "UserTexts.h"

#include <new>
#include <set>

namespace strakel {
namespace {

const std::vector<std::string> kFormFileMasks{"*.DFM"};

enum class FileOutcome { Untouched, Changed, BackupFailed, Unreadable, NotProcessed };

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
            show_(BrokenFormMessage(path));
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
        Rewrite rewrite(path, options_.BeforeCommitStep);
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

    // What refuses a rewrite before anything is written, in a dry run as in
    // the real one: a name that is a backup's or a new file's; a link, whose
    // replacement would part the name from the file it leads to; a file
    // with other names, which would keep the old text; and a new file's
    // name that another run holds, or that something else blocks
    // (`newFileName`: what stands there).
    bool MayBeRewritten(const std::string& path, const std::string& backupPath, const FormFileContent& content,
                        host::NameState newFileName) {
        if (backupPath == path || MatchesMask(FileNameOf(path), kNewFileMask)) return false;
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
    showUserMessage(StatisticsMessage(totals));
    return totals;
}

// Run-ending failures of memory reach the caller as the user's text.
template <class Body>
auto EndingOutOfMemory(Body body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        throw RemovalError(std::string(kOutOfMemoryText));
    }
}

}  // namespace

const std::vector<std::string>& RunMasks(const RunOptions& options) { return MasksOf(options); }

std::vector<NamePattern> RunPatterns(const TextLines& propertyNames, const RunOptions& options) {
    std::vector<NamePattern> patterns = NamePatternsOf(propertyNames, options.ExactMatch);
    patterns.insert(patterns.end(), options.Rules.begin(), options.Rules.end());
    return patterns;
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
        return RunOverList(FilesOf(std::move(list), options.EntryPassedOver), propertyNames, showUserMessage, options);
    });
}

std::optional<RemovalTotals> RemovePropertiesFromPaths(const std::vector<std::string>& paths, bool scanSubfolders,
                                                       const TextLines& propertyNames,
                                                       const ShowUserMessage& showUserMessage,
                                                       const RunOptions& options) {
    return EndingOutOfMemory([&]() -> std::optional<RemovalTotals> {
        const std::optional<TextLines> files =
            ListPaths(paths, MasksOf(options), scanSubfolders, options.EntryPassedOver, options.PassedOver);
        if (!files) {
            showUserMessage(InvalidPathWarning());
            return std::nullopt;
        }
        return RunOverList(*files, propertyNames, showUserMessage, options);
    });
}

}  // namespace strakel

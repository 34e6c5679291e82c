#include "RemovalRun.h"

#include "BinaryForm.h"
#include "CommitPool.h"
#include "CommitProtocol.h"
#include "FormFileScan.h"
#include "FormReader.h"
#include "FormText.h"
#include "Host.h"
#include "PropertyFilter.h"
#include "ReadAhead.h"
#include "UserTexts.h"

#include <exception>
#include <map>
#include <new>
#include <set>

namespace strakel {
namespace {

const std::vector<std::string> kFormFileMasks{"*.DFM"};

// The state one run keeps while it works through its files.
class Run {
public:
    Run(const TextLines& propertyNames, const RunOptions& options)
        : patterns_(RunPatterns(propertyNames, options), UpperCaseTable::FromLocale()), options_(options) {}

    // Everything of a file's turn that changes nothing: safe on any thread,
    // in any order.
    PreparedFile Prepare(const std::string& path) const {
        PreparedFile prepared;
        // The guards are read with the file only where it may be rewritten:
        // a binary one converted, or a text in which a pattern occurs.
        if (options_.ToText) {
            const auto converted = [](const FormFileContent& read) { return read.Binary; };
            prepared.Content = ReadFormFile(path, false, converted);
            if (!prepared.Content.Binary) return prepared;
            // Of a binary file, the first block alone was read: the rest
            // only where the file may be a form stream.
            if (BeginsAsBinaryForm(prepared.Content.Bytes) &&
                prepared.Content.Bytes.size() < prepared.Content.Facts.Size)
                prepared.Content = ReadFormFile(path, true, converted);
            if (prepared.Content.Binary) Convert(path, prepared);
            return prepared;
        }
        // Zero bytes mark a binary form file: it holds no assignment lines,
        // and a rewrite must never touch it. Most files of a second run
        // hold nothing to remove: one scan says so without building their
        // text.
        bool patternOccurs = false;
        prepared.Content = ReadFormFile(path, false, [&](const FormFileContent& read) {
            patternOccurs = !read.Binary && patterns_.AnyOccursIn(read.Bytes);
            return patternOccurs;
        });
        const std::string& bytes = prepared.Content.Bytes;
        if (!patternOccurs) return prepared;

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
        if (Predicts()) std::string().swap(prepared.Output);
        return prepared;
    }

    // The rest of the file's turn, told to `observer`: in list order, or
    // where the run commits on several threads, one folder's files in list
    // order on one thread, their events kept for the caller's thread.
    // `leftoversPossible`: false where the file's folder, when the scan
    // listed it, held no entry named as a new file is; a leftover left
    // since then by a run that ended is cleared where the rewrite creates
    // its new file.
    FileOutcome Commit(const std::string& path, PreparedFile& prepared, bool leftoversPossible, RunObserver& observer) {
        // A new file or a backup copy that a run left behind goes, whether
        // this file needs a change or not; one that a live run holds stays.
        const host::NameState newFileName =
            Predicts() || !leftoversPossible ? host::NameState::Free : ClearLeftovers(path);
        const FormFileContent& content = prepared.Content;
        if (!prepared.Unreadable.empty()) {
            observer.On(event::UnreadableForm{path, prepared.Unreadable, prepared.UnreadableOffset});
            return FileOutcome::Unreadable;
        }
        if (content.Binary && !prepared.Converted) {
            observer.On(event::BinaryFile{path});
            return FileOutcome::Untouched;
        }
        if (prepared.Removed == 0 && !prepared.Converted) return FileOutcome::Untouched;
        if (prepared.WouldBreakForm) {
            observer.On(event::BrokenForm{path});
            return FileOutcome::NotProcessed;
        }

        const std::string& output = prepared.Output;
        const std::string backupPath = MakeBackupName(path);
        if (Predicts()) {
            if (options_.Mode == RunMode::TextOnly) return Changed(path, prepared, observer);
            const std::optional<BackupFailure> refusal = WhyRewriteWouldFail(path, backupPath, content, observer);
            return refusal ? BackupFailed(path, *refusal, observer) : Changed(path, prepared, observer);
        }
        // The form file's path holds its old text or its new text, whole,
        // at every moment: the new text goes into a file of its own, the
        // old file takes its backup name as a further name (or the backup
        // is a copy of its own), and one rename puts the new file in its
        // place, if the form file is still the one read. Held before the
        // checks, so that they ask what the rewrite has found already.
        Rewrite rewrite(path);
        if (const std::optional<BackupFailure> refusal =
                WhyRewriteIsRefused(rewrite.Folder(), path, backupPath, content, newFileName, observer))
            return BackupFailed(path, *refusal, observer);
        if (options_.NoBackup && !host::MayReplace(content.Facts))
            return BackupFailed(path, BackupFailure::NotReplaceable, observer);
        // A backup left by an earlier run is the common reason for a failed
        // backup: known before anything is written, the folder stays as it was.
        if (!options_.NoBackup && !BackupNameIsOwn(path, backupPath, content))
            return BackupFailed(path, BackupFailure::NameTaken, observer);
        if (!rewrite.HoldsTheFileRead(content.Facts))
            return BackupFailed(path, BackupFailure::FolderReplaced, observer);
        if (!rewrite.TakeGuards(content)) return BackupFailed(path, BackupFailure::GuardsUnreadable, observer);
        if (!rewrite.WriteTemporary(output)) return BackupFailed(path, BackupFailure::FolderRefused, observer);
        if (!options_.NoBackup && !rewrite.KeepBackup(backupPath, content)) {
            return rewrite.Changed() ? ChangedMeanwhile(path, observer)
                                     : BackupFailed(path, BackupFailure::BackupRefused, observer);
        }
        switch (rewrite.MoveIntoPlace()) {
        case Rewrite::Move::Done: return Changed(path, prepared, observer);
        case Rewrite::Move::Refused: return BackupFailed(path, BackupFailure::ReplaceRefused, observer);
        case Rewrite::Move::FileChanged: return ChangedMeanwhile(path, observer);
        }
        return BackupFailed(path, BackupFailure::ReplaceRefused, observer);
    }

private:
    // A binary form file's text form, with the names removed from it.
    void Convert(const std::string& path, PreparedFile& prepared) const {
        std::string text;
        try {
            text = BinaryFormToText(prepared.Content.Bytes);
        } catch (const BinaryFormError& error) {
            prepared.Unreadable = error.what();
            prepared.UnreadableOffset = error.Offset();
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
        if (options_.DescribeRewrite)
            prepared.Description = options_.DescribeRewrite(path, std::string_view("", 0), text);
        if (!Predicts()) prepared.Output = std::move(text);
    }

    bool Predicts() const { return options_.Mode != RunMode::Rewrite; }

    // What refuses a rewrite before anything is written, in a dry run as in
    // the real one: a name that is a backup's or a new file's; a link, whose
    // replacement would part the name from the file it leads to; a file
    // with other names, which would keep the old text; and a new file's
    // name that another run holds, or that something else blocks
    // (`newFileName`: what stands there). The entries are asked in `folder`.
    std::optional<BackupFailure> WhyRewriteIsRefused(const host::HeldFolder& folder, const std::string& path,
                                                     const std::string& backupPath, const FormFileContent& content,
                                                     host::NameState newFileName, RunObserver& observer) {
        if (backupPath == path || MatchesMask(FileNameOf(path), kNewFileMask)) return BackupFailure::ReservedName;
        if (folder.EntryIdOf(path) != content.Facts.Id) {
            observer.On(event::LinkNote{path});
            return BackupFailure::SymbolicLink;
        }
        const bool ownBackupLink =
            content.Facts.Links == 2 && IsOwnBackup(folder.EntryIdOf(backupPath), content.Facts.Id, content.Facts);
        if (content.Facts.Links > 1 && !ownBackupLink) {
            observer.On(event::HardLinksNote{path});
            return BackupFailure::OtherHardLinks;
        }
        if (!NewFileFits(path)) return BackupFailure::NewFileTooLong;
        if (newFileName != host::NameState::Free) return BackupFailure::NewFileNameHeld;
        return std::nullopt;
    }

    // What the real run would find: a folder that lets the process add the
    // new file, and a backup name that is free or the file's own (one an
    // earlier file of this run would take counts as taken), or without
    // backups a file that the host lets a rename replace.
    std::optional<BackupFailure> WhyRewriteWouldFail(const std::string& path, const std::string& backupPath,
                                                     const FormFileContent& content, RunObserver& observer) {
        const host::HeldFolder paths;
        const host::NameState newFileName = paths.ClearLeftover(TemporaryNameOf(path), false);
        if (const std::optional<BackupFailure> refusal =
                WhyRewriteIsRefused(paths, path, backupPath, content, newFileName, observer))
            return refusal;
        if (!host::MayCreateBeside(path)) return BackupFailure::FolderRefused;
        if (options_.NoBackup) {
            if (!host::MayReplace(content.Facts)) return BackupFailure::NotReplaceable;
            return std::nullopt;
        }
        if (!BackupNameIsOwn(path, backupPath, content) || !plannedBackups_.insert(backupPath).second)
            return BackupFailure::NameTaken;
        return std::nullopt;
    }

    FileOutcome ChangedMeanwhile(const std::string& path, RunObserver& observer) {
        observer.On(event::ChangedMeanwhile{path});
        return FileOutcome::BackupFailed;
    }

    FileOutcome BackupFailed(const std::string& path, BackupFailure reason, RunObserver& observer) {
        observer.On(event::BackupFailed{path, reason});
        return FileOutcome::BackupFailed;
    }

    FileOutcome Changed(const std::string& path, PreparedFile& prepared, RunObserver& observer) {
        observer.On(event::FileChanged{path, prepared.Removed, std::move(prepared.Description)});
        return FileOutcome::Changed;
    }

    const PropertyPatterns patterns_;
    const RunOptions& options_;
    std::set<std::string> plannedBackups_;  // where the run predicts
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

// What a worker does with a file ahead of its turn.
ReadAhead::Prepare PrepareAhead(const Run& run) {
    return [&run](const std::string& path) {
        PreparedFile prepared = run.Prepare(path);
        // A file that stays as it is needs none of its text at its turn:
        // held ahead, the bytes would only take memory.
        if (prepared.Removed == 0 && !prepared.Converted) std::string().swap(prepared.Content.Bytes);
        return prepared;
    };
}

// A whole turn on a worker: its events kept for the run's thread, and a
// failure that ends the run kept for the file's place in the list. Only a
// changing run's turns are taken so: the predictions of a dry run keep
// the backup names they plan in list order on the run's thread.
CommitPool::TakeTurn TurnOnAWorker(Run& run) {
    return [&run](const std::string& path, bool leftoversPossible) {
        KeptEvents kept;
        FileTurn turn;
        try {
            PreparedFile prepared = run.Prepare(path);
            turn.Outcome = run.Commit(path, prepared, leftoversPossible, kept);
        } catch (const RemovalError&) {
            turn.Error = std::current_exception();
        }
        turn.Events = std::move(kept.Events);
        return turn;
    };
}

void Count(FileOutcome outcome, RemovalTotals& totals) {
    switch (outcome) {
    case FileOutcome::Changed: ++totals.FilesChanged; break;
    case FileOutcome::BackupFailed:
    case FileOutcome::Unreadable:
    case FileOutcome::NotProcessed: ++totals.ErrorFiles; break;
    case FileOutcome::Untouched: break;
    }
}

// Works through a complete list, then tells the totals. `ahead` holds what
// workers prepare ahead, where a run has them; `commits`, the workers that
// take whole turns, where they do. `newFileNamesBeside`, where given,
// tells of each file whether its folder held a new file's name when it was
// listed: where it held none, the file's turn asks for no leftovers.
RemovalTotals RunOverList(Run& run, const TextLines& files, const std::vector<bool>* newFileNamesBeside,
                          std::optional<ReadAhead>& ahead, std::optional<CommitPool>& commits, RunObserver& observer,
                          const RunOptions& options) {
    RemovalTotals totals;
    totals.FilesFound = files.size();
    observer.On(event::FilesListed{totals.FilesFound});
    std::size_t done = 0;
    const auto tell = [&](const FileTurn& turn) {
        for (const RunEvent& event : turn.Events) observer.On(event);
        if (turn.Error) return;
        Count(turn.Outcome, totals);
        observer.On(event::FileDone{++done, totals.FilesFound});
    };
    // The turns workers ended ahead of the run, kept where the workers had
    // to give way.
    std::map<std::size_t, FileTurn> ended;
    const auto endedTurn = [&](std::size_t index) -> std::optional<FileTurn> {
        if (commits) return commits->Take(index);
        const auto at = ended.find(index);
        if (at == ended.end()) return std::nullopt;
        FileTurn turn = std::move(at->second);
        ended.erase(at);
        return turn;
    };
    // Where the run ends early, the turns that workers began from `index`
    // on end too, each whole with its backup: they are told in list order
    // before the run ends.
    const auto tellTurnsBegunFrom = [&](std::size_t index) {
        if (commits) commits->Stop();
        for (; index < files.size(); ++index) {
            if (std::optional<FileTurn> turn = endedTurn(index)) tell(*turn);
        }
    };
    // No file is begun once the caller would have the run end.
    const auto stopsAt = [&](std::size_t index) {
        if (!options.StopRequested || !options.StopRequested()) return false;
        tellTurnsBegunFrom(index);
        return true;
    };
    for (std::size_t index = 0; index < files.size(); ++index) {
        if (stopsAt(index)) return totals;
        if (std::optional<FileTurn> turn = endedTurn(index)) {
            tell(*turn);
            if (turn->Error) {
                tellTurnsBegunFrom(index + 1);
                std::rethrow_exception(turn->Error);
            }
            continue;
        }
        // Asked while it waited for the workers: this file is not begun
        // either.
        if (commits && stopsAt(index)) return totals;
        const std::string& path = files[index];
        const bool leftoversPossible = newFileNamesBeside == nullptr || (*newFileNamesBeside)[index];
        FileTurn turn;
        try {
            PreparedFile prepared;
            try {
                prepared = PreparedAtItsTurn(run, path, index, ahead);
            } catch (const std::bad_alloc&) {
                if (!commits) throw;
                // Memory ran short on the run's own turn: the workers give
                // way, what they ended kept, and the rest of the run goes
                // without them.
                commits->Stop();
                for (std::size_t later = index + 1; later < files.size(); ++later) {
                    if (std::optional<FileTurn> begun = commits->Take(later)) ended.emplace(later, std::move(*begun));
                }
                commits.reset();
                prepared = run.Prepare(path);
            }
            turn.Outcome = run.Commit(path, prepared, leftoversPossible, observer);
        } catch (const RemovalError&) {
            tellTurnsBegunFrom(index + 1);
            throw;
        }
        tell(turn);
    }
    observer.On(event::RunDone{totals});
    return totals;
}

// The same over a list complete before the run begins.
RemovalTotals RunOverList(const TextLines& files, const TextLines& propertyNames, RunObserver& observer,
                          const RunOptions& options) {
    Run run(propertyNames, options);
    std::optional<ReadAhead> ahead;
    if (options.Workers > 1 && files.size() > 1) ahead.emplace(files, options.Workers, PrepareAhead(run));
    std::optional<CommitPool> commits;
    return RunOverList(run, files, nullptr, ahead, commits, observer, options);
}

// Run-ending failures of memory reach the caller as the user's text.
template <class Body>
auto EndingOutOfMemory(Body body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        throw RemovalError(RemovalErrorKind::OutOfMemory);
    }
}

// The listing's passed-over entries, as the run's events.
PassedOverHandler PassedOverTo(RunObserver& observer) {
    return [&observer](const std::string& path, PassReason reason) { observer.On(event::PassedOver{path, reason}); };
}

}  // namespace

const std::vector<std::string>& RunMasks(const RunOptions& options) { return MasksOf(options); }

std::vector<NamePattern> RunPatterns(const TextLines& propertyNames, const RunOptions& options) {
    std::vector<NamePattern> patterns = NamePatternsOf(propertyNames, options.ExactMatch);
    patterns.insert(patterns.end(), options.Rules.begin(), options.Rules.end());
    return patterns;
}

std::optional<RemovalTotals> RemoveProperties(const std::string& folderText, bool scanSubfolders,
                                              const TextLines& propertyNames, RunObserver& observer,
                                              const RunOptions& options) {
    return EndingOutOfMemory([&]() -> std::optional<RemovalTotals> {
        // The workers begin on the files the scan has found while it goes
        // on; the scan lists folders on as many threads. A changing run's
        // workers take whole turns, each a folder's files in list order.
        Run run(propertyNames, options);
        TextLines files;
        std::vector<bool> newFileNamesBeside;
        std::optional<ReadAhead> ahead;
        std::optional<CommitPool> commits;
        if (options.Workers > 1 && options.Mode == RunMode::Rewrite) {
            commits.emplace(options.Workers, TurnOnAWorker(run), options.StopRequested, options.Workers);
        } else if (options.Workers > 1) {
            ahead.emplace(options.Workers, PrepareAhead(run), options.Workers);
        }
        ScanOptions scan;
        scan.Threads = options.Workers;
        scan.FileFound = [&](const std::string& path, bool newFileNames, bool link) {
            newFileNamesBeside.push_back(newFileNames);
            if (ahead) ahead->Add(path);
            // A link may lead to a file of another folder, whose turn would
            // change what the link's turn finds.
            if (commits) commits->Add(path, newFileNames, link);
        };
        FormFileList list = FindFormFiles(AddTrailingSeparator(folderText), MasksOf(options), scanSubfolders, scan);
        if (!list.Ok) {
            observer.On(event::InvalidPath{});
            return std::nullopt;
        }
        files = FilesOf(std::move(list), PassedOverTo(observer));
        if (ahead) ahead->Finish(files);
        if (commits) commits->Finish(files);
        return RunOverList(run, files, &newFileNamesBeside, ahead, commits, observer, options);
    });
}

std::optional<RemovalTotals> RemovePropertiesFromPaths(const std::vector<std::string>& paths, bool scanSubfolders,
                                                       const TextLines& propertyNames, RunObserver& observer,
                                                       const RunOptions& options) {
    return EndingOutOfMemory([&]() -> std::optional<RemovalTotals> {
        const std::optional<TextLines> files =
            ListPaths(paths, MasksOf(options), scanSubfolders, PassedOverTo(observer),
                      [&observer](const std::string& path) { observer.On(event::NameUnmatched{path}); });
        if (!files) {
            observer.On(event::InvalidPath{});
            return std::nullopt;
        }
        return RunOverList(*files, propertyNames, observer, options);
    });
}

}  // namespace strakel

#include "RemovalRun.h"

#include "FormFileScan.h"
#include "FormText.h"
#include "PropertyFilter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace strakel {
namespace {

constexpr char kSeparator = '/';
constexpr const char* kFormFileMask = "*.DFM";

UserMessage InvalidPathWarning() {
    return {MessageKind::Warning, "Warning", "Invalid path specified. Can not process."};
}

UserMessage BackupWarning(const std::string& path) {
    return {MessageKind::Warning, "Warning",
            "Can not create back up copy for file: " + path + "\r\nFile is not processed."};
}

UserMessage Statistics(const RemovalTotals& totals) {
    return {MessageKind::Information, "Statistics",
            "Total files found: " + std::to_string(totals.FilesFound) +
                "\r\nProperties were removed from: " + std::to_string(totals.FilesChanged) +
                "\r\nError files: " + std::to_string(totals.ErrorFiles)};
}

bool EntryExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// After a run-ending failure between the backup rename and the end of the
// rewrite: takes away what the run created under the path and puts the
// backup back, so the file is exactly as before the run. Where that cannot
// be done, the old content stays under the backup name.
void RestoreFromBackup(const std::string& path, const std::string& backupPath, bool created) {
    if (created) ::unlink(path.c_str());
    RenameNoReplace(backupPath, path);
}

enum class FileOutcome { Untouched, Changed, BackupFailed };

// The state one run keeps while it works through its files.
class Run {
public:
    Run(const TextLines& propertyNames, const ShowUserMessage& showUserMessage, const RunOptions& options)
        : patterns_(propertyNames, UpperCaseTable::FromLocale()), show_(showUserMessage), options_(options) {}

    FileOutcome ProcessFile(const std::string& path) {
        const std::string bytes = ReadFormBytes(path);
        // Zero bytes mark a binary form file: it holds no assignment lines,
        // and a rewrite must never touch it.
        if (std::memchr(bytes.data(), '\0', bytes.size()) != nullptr) return FileOutcome::Untouched;
        // Most files of a second run hold nothing to remove: one scan says
        // so without building their text.
        if (!patterns_.AnyOccursIn(bytes)) return FileOutcome::Untouched;

        FormTextBuilder kept;
        const std::size_t removed = patterns_.FilterFormBytes(bytes, kept);
        if (removed == 0) return FileOutcome::Untouched;

        const std::string backupPath = MakeBackupName(path);
        if (options_.DryRun) {
            // A backup the real run would have made earlier takes its name
            // as surely as one already on disk.
            if (EntryExists(backupPath) || !plannedBackups_.insert(backupPath).second) return BackupFailed(path);
            return Changed(path, removed);
        }
        // Built before the rename, so that running out of memory here
        // leaves the file untouched.
        const std::string output = kept.Build();
        if (!RenameNoReplace(path, backupPath)) return BackupFailed(path);

        bool created = false;
        try {
            if (options_.AfterBackup) options_.AfterBackup(path);
            WriteFormBytes(path, output, created);
        } catch (...) {
            RestoreFromBackup(path, backupPath, created);
            throw;
        }
        return Changed(path, removed);
    }

private:
    FileOutcome BackupFailed(const std::string& path) {
        show_(BackupWarning(path));
        return FileOutcome::BackupFailed;
    }

    FileOutcome Changed(const std::string& path, std::size_t removed) {
        if (options_.FileChanged) options_.FileChanged(path, removed);
        return FileOutcome::Changed;
    }

    const PropertyPatterns patterns_;
    const ShowUserMessage& show_;
    const RunOptions& options_;
    std::set<std::string> plannedBackups_;  // in a dry run
};

std::optional<RemovalTotals> RunRemoval(const std::string& folderText, bool scanSubfolders,
                                        const TextLines& propertyNames,
                                        const ShowUserMessage& showUserMessage, const RunOptions& options) {
    const FormFileList list = FindFormFiles(AddTrailingSeparator(folderText), kFormFileMask, scanSubfolders);
    if (!list.Ok) {
        showUserMessage(InvalidPathWarning());
        return std::nullopt;
    }

    RemovalTotals totals;
    totals.FilesFound = list.Files.size();
    Run run(propertyNames, showUserMessage, options);
    std::size_t done = 0;
    for (const auto& path : list.Files) {
        switch (run.ProcessFile(path)) {
        case FileOutcome::Changed: ++totals.FilesChanged; break;
        case FileOutcome::BackupFailed: ++totals.ErrorFiles; break;
        case FileOutcome::Untouched: break;
        }
        if (options.FileDone) options.FileDone(++done, totals.FilesFound);
    }
    showUserMessage(Statistics(totals));
    return totals;
}

}  // namespace

std::string AddTrailingSeparator(const std::string& folderText) {
    if (!folderText.empty() && folderText.back() == kSeparator) return folderText;
    return folderText + kSeparator;
}

std::string MakeBackupName(const std::string& path) {
    const std::size_t last = path.find_last_of(std::string{'.', kSeparator});
    if (last != std::string::npos && path[last] == '.') return path.substr(0, last) + ".BAK";
    return path + ".BAK";
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;

    // The file system does not know the flag: a hard link cannot replace
    // anything either.
    if (::link(from.c_str(), to.c_str()) == 0) {
        if (::unlink(from.c_str()) == 0) return true;
        ::unlink(to.c_str());
        return false;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return false;

    // Nor hard links: the best left is to make sure the name is free.
    if (EntryExists(to)) return false;
    return ::rename(from.c_str(), to.c_str()) == 0;
}

std::optional<RemovalTotals> RemoveProperties(const std::string& folderText, bool scanSubfolders,
                                              const TextLines& propertyNames,
                                              const ShowUserMessage& showUserMessage,
                                              const RunOptions& options) {
    try {
        return RunRemoval(folderText, scanSubfolders, propertyNames, showUserMessage, options);
    } catch (const std::bad_alloc&) {
        throw RemovalError("Out of memory");
    }
}

}  // namespace strakel

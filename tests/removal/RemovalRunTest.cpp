// The removal run over real folders: backups, rewrites, messages and totals,
// and what stays on disk when a run ends part-way.

#include "CommitStepSeam.h"
#include "FormFileScan.h"
#include "Host.h"
#include "RemovalRun.h"
#include "PosixTesting.h"
#include "RunMessages.h"
#include "TempFolder.h"
#include "TestApi.h"

#include <gtest/gtest.h>

#include <iterator>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace strakel {
namespace {

using namespace std::string_literals;
using testing::BackupWarning;
using testing::EntryExists;
using testing::FileSizeLimit;
using testing::HangGuard;
using testing::IsRegularFile;
using testing::kInvalidPath;
using testing::MakeFolders;
using testing::MessageLog;
using testing::NumberedName;
using testing::ReadFile;
using testing::RemovalErrorText;
using testing::SetOldModificationTime;
using testing::Sorted;
using testing::StateOf;
using testing::StateOfTree;
using testing::Statistics;
using testing::TempFolder;
using testing::WriteFile;

using testing::kWithLeft;
using testing::kWithoutLeft;

using ChangedFiles = std::vector<std::pair<std::string, std::size_t>>;

TEST(RenameNoReplace, MovesAFileToAFreeName) {
    TempFolder folder;
    WriteFile(folder / "Unit1.dfm", kWithLeft);
    EXPECT_TRUE(host::RenameNoReplace(folder / "Unit1.dfm", folder / "Unit1.BAK"));
    EXPECT_FALSE(EntryExists(folder / "Unit1.dfm"));
    EXPECT_EQ(ReadFile(folder / "Unit1.BAK"), kWithLeft);
}

// What may already hold a backup name: rename(2) would replace the first and
// the last of them silently.
const struct {
    const char* What;
    void (*Occupy)(const std::string& name);
} kOccupants[] = {
    {"an earlier backup", [](const std::string& name) { WriteFile(name, "earlier backup\r\n"); }},
    {"a folder", [](const std::string& name) { MakeFolders(name); }},
    {"a dangling link", [](const std::string& name) { ASSERT_EQ(symlink("nowhere", name.c_str()), 0); }},
};

TEST(RenameNoReplace, NeverReplacesWhatStandsAtTheTarget) {
    for (const auto& occupant : kOccupants) {
        SCOPED_TRACE(occupant.What);
        TempFolder folder;
        WriteFile(folder / "Unit1.dfm", kWithLeft);
        occupant.Occupy(folder / "Unit1.BAK");
        const auto before = StateOfTree(folder.Path());

        EXPECT_FALSE(host::RenameNoReplace(folder / "Unit1.dfm", folder / "Unit1.BAK"));
        EXPECT_EQ(StateOfTree(folder.Path()), before);
    }
}

TEST(RenameNoReplace, FailsForAMissingFile) {
    TempFolder folder;
    EXPECT_FALSE(host::RenameNoReplace(folder / "missing.dfm", folder / "missing.BAK"));
    EXPECT_FALSE(EntryExists(folder / "missing.BAK"));
}

TEST(RemoveProperties, RewritesChangedFilesAndKeepsTheOldOnesAsBackups) {
    for (const bool withSlash : {false, true}) {
        SCOPED_TRACE(withSlash ? "folder text ending in /" : "folder text without final /");
        TempFolder folder;
        WriteFile(folder / "Unit1.dfm", kWithLeft);
        WriteFile(folder / "Sub/Unit2.DFM", "object B\n  Left = 1\n  Caption = 'x'\nend\n");
        WriteFile(folder / "Same.dfm", kWithoutLeft);
        WriteFile(folder / "Unit1.pas", "  Left = 8\r\n");
        for (const char* file : {"Unit1.dfm", "Sub/Unit2.DFM", "Same.dfm", "Unit1.pas"})
            SetOldModificationTime(folder / file);
        const auto before = StateOfTree(folder.Path());

        MessageLog log;
        const auto totals = RemoveProperties(folder.Path() + (withSlash ? "/" : ""), true, {"Left"}, log);
        const ChangedFiles changed = log.Changed();
        std::vector<std::pair<std::size_t, std::size_t>> progress;
        for (const auto& done : log.All<event::FileDone>()) progress.emplace_back(done.Done, done.Found);
        EXPECT_EQ(log.All<event::FilesListed>(), std::vector<event::FilesListed>{{3}});

        ASSERT_TRUE(totals.has_value());
        EXPECT_EQ(*totals, (RemovalTotals{3, 2, 0}));
        EXPECT_EQ(log.Messages, std::vector<UserMessage>{Statistics(3, 2, 0)});
        EXPECT_EQ(Sorted(changed), Sorted(ChangedFiles{{folder / "Unit1.dfm", 1}, {folder / "Sub/Unit2.DFM", 1}}));
        EXPECT_EQ(progress, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 3}, {2, 3}, {3, 3}}));

        auto after = StateOfTree(folder.Path());
        EXPECT_EQ(after["Unit1.BAK"], before.at("Unit1.dfm"));
        EXPECT_EQ(after["Sub/Unit2.BAK"], before.at("Sub/Unit2.DFM"));
        EXPECT_EQ(after["Unit1.dfm"].Content, kWithoutLeft);
        EXPECT_EQ(after["Sub/Unit2.DFM"].Content, "object B\r\n  Caption = 'x'\r\nend\r\n");
        EXPECT_EQ(after["Same.dfm"], before.at("Same.dfm"));
        EXPECT_EQ(after["Unit1.pas"], before.at("Unit1.pas"));
        // Nothing else appeared: no backup of the untouched file, no left-over temporary.
        EXPECT_EQ(after.size(), before.size() + 2);
    }
}

TEST(RemoveProperties, WritesCrLfAfterEveryRemainingLine) {
    const struct {
        const char* File;
        std::string Before;
        std::string After;
    } cases[] = {
        {"lf.dfm", "object A\nLeft = 1\nTop = 2\nend\n", "object A\r\nTop = 2\r\nend\r\n"},
        {"cr.dfm", "object A\rLeft = 1\rend\r", "object A\r\nend\r\n"},
        {"mixed.dfm", "object A\r\nLeft = 1\nTop = 2\rend", "object A\r\nTop = 2\r\nend\r\n"},
        {"no-final-end.dfm", "object A\r\nLeft = 1\r\nend", "object A\r\nend\r\n"},
        {"empty-last-line.dfm", "object A\r\nLeft = 1\r\n\r\n", "object A\r\n\r\n"},
        {"lf-cr.dfm", "object A\n\rLeft = 1\n", "object A\r\n\r\n"},
        {"bom.dfm", "\xEF\xBB\xBFobject A\r\nLeft = 1\r\n", "\xEF\xBB\xBFobject A\r\n"},
        {"every-line.dfm", "Left = 1\r\n  Left = 2\r\n", ""},
        {"every-line-by-value.dfm", "Items.Left = (\r\n'a'\r\n'b')", ""},
    };
    TempFolder folder;
    for (const auto& c : cases) WriteFile(folder / c.File, c.Before);

    MessageLog log;
    const auto totals = RemoveProperties(folder.Path(), false, {"Left"}, log);

    ASSERT_TRUE(totals.has_value());
    EXPECT_EQ(*totals, (RemovalTotals{std::size(cases), std::size(cases), 0}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        EXPECT_EQ(ReadFile(folder / c.File), c.After);
        EXPECT_EQ(ReadFile(MakeBackupName(folder / c.File)), c.Before);
    }
}

TEST(RemoveProperties, LeavesFilesWithAZeroByteOrNothingToRemoveUntouched) {
    TempFolder folder;
    WriteFile(folder / "Binary.dfm", "TPF0\x06TForm1\0\r\n  Left = 8\r\n"s);
    WriteFile(folder / "Empty.dfm", "");
    WriteFile(folder / "Nothing.dfm", kWithoutLeft);
    for (const char* file : {"Binary.dfm", "Empty.dfm", "Nothing.dfm"}) SetOldModificationTime(folder / file);
    const auto before = StateOfTree(folder.Path());

    MessageLog log;
    const auto totals = RemoveProperties(folder.Path(), true, {"Left"}, log);

    EXPECT_EQ(totals, (RemovalTotals{3, 0, 0}));
    EXPECT_EQ(log.Messages, std::vector<UserMessage>{Statistics(3, 0, 0)});
    EXPECT_EQ(StateOfTree(folder.Path()), before);
}

TEST(RemoveProperties, ATakenBackupNameGivesAWarningAndLeavesBothAlone) {
    for (const auto& occupant : kOccupants) {
        SCOPED_TRACE(occupant.What);
        TempFolder folder;
        WriteFile(folder / "Unit1.dfm", kWithLeft);
        SetOldModificationTime(folder / "Unit1.dfm");
        occupant.Occupy(folder / "Unit1.BAK");
        WriteFile(folder / "Sub/Unit2.dfm", kWithLeft);
        const auto before = StateOfTree(folder.Path());

        MessageLog log;
        const auto totals = RemoveProperties(folder.Path(), true, {"Left"}, log);

        EXPECT_EQ(totals, (RemovalTotals{2, 1, 1}));
        EXPECT_EQ(log.Messages, (std::vector<UserMessage>{BackupWarning(folder / "Unit1.dfm"), Statistics(2, 1, 1)}));
        auto after = StateOfTree(folder.Path());
        EXPECT_EQ(after["Unit1.dfm"], before.at("Unit1.dfm"));
        EXPECT_EQ(after["Unit1.BAK"], before.at("Unit1.BAK"));
        EXPECT_EQ(after["Sub/Unit2.dfm"].Content, kWithoutLeft);
    }
}

// Names differing in letter case are different files here, yet share a
// backup name: the first one backed up keeps it.
TEST(RemoveProperties, TwoFormFilesWithOneBackupNameNeverLoseABackup) {
    TempFolder folder;
    const std::string lower = folder / "Unit1.dfm";
    const std::string upper = folder / "Unit1.DFM";
    WriteFile(lower, "object Lower\r\n  Left = 1\r\nend\r\n");
    WriteFile(upper, "object Upper\r\n  Left = 2\r\nend\r\n");
    const std::string lowerBefore = ReadFile(lower);
    const std::string upperBefore = ReadFile(upper);

    MessageLog log;
    EXPECT_EQ(RemoveProperties(folder.Path(), false, {"Left"}, log), (RemovalTotals{2, 1, 1}));
    const ChangedFiles changed = log.Changed();

    ASSERT_EQ(changed.size(), 1u);
    const bool lowerFirst = changed[0].first == lower;
    const std::string& other = lowerFirst ? upper : lower;
    EXPECT_EQ(log.Messages, (std::vector<UserMessage>{BackupWarning(other), Statistics(2, 1, 1)}));
    EXPECT_EQ(ReadFile(folder / "Unit1.BAK"), lowerFirst ? lowerBefore : upperBefore);
    EXPECT_EQ(ReadFile(other), lowerFirst ? upperBefore : lowerBefore);
}

TEST(RemoveProperties, WarnsOncePerTakenBackupInListOrderThenShowsStatistics) {
    TempFolder folder;
    for (int i = 0; i < 12; ++i) WriteFile(folder / NumberedName("c", i, ".dfm"), kWithLeft);
    for (int i = 0; i < 10; ++i) {
        WriteFile(folder / NumberedName("Sub/t", i, ".dfm"), kWithLeft);
        WriteFile(folder / NumberedName("Sub/t", i, ".BAK"), "earlier backup\r\n");
    }
    WriteFile(folder / "n.dfm", kWithoutLeft);
    std::vector<UserMessage> expected;
    for (const std::string& path : FindFormFiles(folder.Path() + "/", "*.DFM", true).Files)
        if (EntryExists(MakeBackupName(path))) expected.push_back(BackupWarning(path));
    ASSERT_EQ(expected.size(), 10u);
    expected.push_back({MessageKind::Information, "Statistics",
                        "Total files found: 23\r\nProperties were removed from: 12\r\nError files: 10"});

    MessageLog log;
    const auto totals = RemoveProperties(folder.Path(), true, {"Left"}, log);

    EXPECT_EQ(totals, (RemovalTotals{23, 12, 10}));
    EXPECT_EQ(log.Messages, expected);
}

TEST(RemoveProperties, ReadOnlyFileIsRenamedAndRewrittenAsAnOrdinaryFile) {
    TempFolder folder;
    const std::string path = folder / "Unit1.dfm";
    WriteFile(path, kWithLeft);
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);

    MessageLog log;
    EXPECT_EQ(RemoveProperties(folder.Path(), false, {"Left"}, log), (RemovalTotals{1, 1, 0}));

    const auto backup = StateOf(folder / "Unit1.BAK");
    EXPECT_EQ(backup.Content, kWithLeft);
    EXPECT_EQ(backup.Mode, 0444u);
    const auto rewritten = StateOf(path);
    EXPECT_EQ(rewritten.Kind, 'f');
    EXPECT_EQ(rewritten.Content, kWithoutLeft);
    EXPECT_NE(rewritten.Mode & S_IWUSR, 0u);

    // Something more to remove, but the backup name is now taken.
    MessageLog second;
    EXPECT_EQ(RemoveProperties(folder.Path(), false, {"Top"}, second), (RemovalTotals{1, 0, 1}));
    EXPECT_EQ(second.Messages, (std::vector<UserMessage>{BackupWarning(path), Statistics(1, 0, 1)}));
    EXPECT_EQ(ReadFile(path), kWithoutLeft);
    EXPECT_EQ(ReadFile(folder / "Unit1.BAK"), kWithLeft);
}

TEST(RemoveProperties, ASecondRunFindsNothingMoreToRemove) {
    TempFolder folder;
    WriteFile(folder / "Unit1.dfm", kWithLeft);
    WriteFile(folder / "Sub/Unit2.dfm", "object B\r\n  Lines.Strings = (\r\n    'Left = 1')\r\n  Left = 2\r\nend\r\n");
    MessageLog first;
    ASSERT_EQ(RemoveProperties(folder.Path(), true, {"Strings", "Left"}, first), (RemovalTotals{2, 2, 0}));
    const auto before = StateOfTree(folder.Path());

    for (const TextLines& names : {TextLines{"Strings", "Left"}, TextLines{"Left", "Strings"}}) {
        MessageLog second;
        EXPECT_EQ(RemoveProperties(folder.Path(), true, names, second), (RemovalTotals{2, 0, 0}));
        EXPECT_EQ(second.Messages, std::vector<UserMessage>{Statistics(2, 0, 0)});
        EXPECT_EQ(StateOfTree(folder.Path()), before);
    }
}

TEST(RemoveProperties, NoNamesOrBlankNamesChangeNothing) {
    TempFolder folder;
    WriteFile(folder / "Unit1.dfm", kWithLeft);
    WriteFile(folder / "Sub/Unit2.dfm", kWithLeft);
    const auto before = StateOfTree(folder.Path());

    for (const TextLines& names : {TextLines{}, TextLines{"", "  ", "\t"}}) {
        MessageLog log;
        EXPECT_EQ(RemoveProperties(folder.Path(), true, names, log), (RemovalTotals{2, 0, 0}));
        EXPECT_EQ(log.Messages, std::vector<UserMessage>{Statistics(2, 0, 0)});
        EXPECT_EQ(StateOfTree(folder.Path()), before);
    }
}

TEST(RemoveProperties, AFolderWithoutFormFilesStillShowsStatistics) {
    TempFolder folder;
    WriteFile(folder / "Unit1.pas", "  Left = 8\r\n");
    MessageLog log;
    EXPECT_EQ(RemoveProperties(folder.Path(), true, {"Left"}, log), (RemovalTotals{0, 0, 0}));
    EXPECT_EQ(log.Messages, (std::vector<UserMessage>{
                                {MessageKind::Information, "Statistics",
                                 "Total files found: 0\r\nProperties were removed from: 0\r\nError files: 0"}}));
}

TEST(RemoveProperties, AFolderThatIsNotThereGivesTheInvalidPathWarningOnly) {
    TempFolder folder;
    WriteFile(folder / "Unit1.dfm", kWithLeft);
    MakeFolders(folder / "proj");
    for (const std::string& folderText :
         {folder / "missing", folder / "Unit1.dfm", folder / "proj ", folder.Path() + "/ proj", folder / "missing/"}) {
        SCOPED_TRACE(folderText);
        MessageLog log;
        EXPECT_EQ(RemoveProperties(folderText, true, {"Left"}, log), std::nullopt);
        // Nothing is listed or done before the warning.
        EXPECT_EQ(log.Events, std::vector<RunEvent>{event::InvalidPath{}});
        EXPECT_EQ(log.Messages, std::vector<UserMessage>{kInvalidPath});
    }
    EXPECT_EQ(ReadFile(folder / "Unit1.dfm"), kWithLeft);
}

TEST(RemoveProperties, AnEmptyFolderTextScansTheRoot) {
    // No names, so nothing under / can change.
    const std::size_t inRoot = FindFormFiles("/", "*.DFM", false).Files.size();
    MessageLog log;
    EXPECT_EQ(RemoveProperties("", false, {}, log), (RemovalTotals{inRoot, 0, 0}));
    EXPECT_EQ(log.Messages, std::vector<UserMessage>{Statistics(inRoot, 0, 0)});
}

TEST(RemoveProperties, ARelativeFolderKeepsItsPathsRelative) {
    TempFolder folder;
    WriteFile(folder / "proj/a.dfm", kWithLeft);
    WriteFile(folder / "proj/Sub/b.dfm", kWithLeft);
    WriteFile(folder / "proj/Sub/b.BAK", "earlier backup\r\n");
    testing::CurrentFolder inside(folder.Path());

    MessageLog log;
    const auto totals = RemoveProperties("proj", true, {"Left"}, log);
    const ChangedFiles changed = log.Changed();

    EXPECT_EQ(totals, (RemovalTotals{2, 1, 1}));
    EXPECT_EQ(log.Messages, (std::vector<UserMessage>{BackupWarning("proj/Sub/b.dfm"), Statistics(2, 1, 1)}));
    EXPECT_EQ(changed, (ChangedFiles{{"proj/a.dfm", 1}}));
    EXPECT_EQ(ReadFile("proj/a.BAK"), kWithLeft);
}

TEST(RemoveProperties, ListsEveryFileBeforeReadingTheFirst) {
    TempFolder folder;
    WriteFile(folder / "a.dfm", kWithLeft);
    WriteFile(folder / "Sub/b.dfm", kWithLeft);
    MessageLog log;
    log.During = testing::When<event::FileDone>([&](const event::FileDone& done) {
        if (done.Done == 1) WriteFile(folder / "Sub/Deeper/late.dfm", kWithLeft);
    });
    EXPECT_EQ(RemoveProperties(folder.Path(), true, {"Left"}, log), (RemovalTotals{2, 2, 0}));
    EXPECT_EQ(ReadFile(folder / "Sub/Deeper/late.dfm"), kWithLeft);
}

TEST(RemoveProperties, NeverReadsAPipe) {
    HangGuard guard(20);
    TempFolder folder;
    WriteFile(folder / "a.dfm", kWithLeft);
    ASSERT_EQ(mkfifo((folder / "pipe.dfm").c_str(), 0644), 0);
    ASSERT_EQ(symlink("pipe.dfm", (folder / "pipelink.dfm").c_str()), 0);

    MessageLog log;
    EXPECT_EQ(RemoveProperties(folder.Path(), true, {"Left"}, log), (RemovalTotals{1, 1, 0}));
}

// a.dfm is processed first, then Sub/b.dfm, then Sub/Deep/c.dfm; each has
// "Left" to remove. b.dfm is large enough to be cut short by a small file
// size limit.
struct ThreeFiles {
    TempFolder Folder;
    std::string First = Folder / "a.dfm";
    std::string Failing = Folder / "Sub/b.dfm";
    std::string Later = Folder / "Sub/Deep/c.dfm";
    testing::TreeState Before;

    ThreeFiles() {
        WriteFile(First, kWithLeft);
        std::string large = "object B\r\n  Left = 1\r\n";
        for (int i = 0; i < 1000; ++i) large += "  Caption = 'line " + std::to_string(i) + "'\r\n";
        WriteFile(Failing, large + "end\r\n");
        WriteFile(Later, kWithLeft);
        for (const std::string& path : {First, Failing, Later}) SetOldModificationTime(path);
        Before = StateOfTree(Folder.Path());
    }

    // The first file changed, the failing one exactly as before with no
    // backup, the later one never touched, and nothing else on disk.
    void ExpectFailingFileRestored() const {
        auto after = StateOfTree(Folder.Path());
        EXPECT_EQ(after["a.dfm"].Content, kWithoutLeft);
        EXPECT_EQ(after["a.BAK"], Before.at("a.dfm"));
        after.erase("a.BAK");
        after.erase("a.dfm");
        auto expected = Before;
        expected.erase("a.dfm");
        EXPECT_EQ(after, expected);
    }
};

TEST(RemoveProperties, AShortWriteRestoresTheFailingFile) {
    ThreeFiles files;
    MessageLog log;
    std::string error;
    {
        FileSizeLimit limit(4096);
        error = RemovalErrorText([&] { RemoveProperties(files.Folder.Path(), true, {"Left"}, log); });
    }
    EXPECT_EQ(error, "Stream write error");
    EXPECT_TRUE(log.Messages.empty());
    files.ExpectFailingFileRestored();
}

TEST(RemoveProperties, AFailureDuringTheRewriteLeavesTheFailingFileAsItWas) {
    const struct {
        const char* What;
        CommitStep Step;
        bool UseDescriptors;  // take every free descriptor instead of throwing
        const char* Error;    // "" for "Cannot create file <path>"
    } cases[] = {
        {"no descriptor left for the new file", CommitStep::WriteTemporary, true, ""},
        {"memory runs out before the new file", CommitStep::WriteTemporary, false, "Out of memory"},
        {"memory runs out before the backup", CommitStep::LinkBackup, false, "Out of memory"},
        {"memory runs out before the move", CommitStep::MoveIntoPlace, false, "Out of memory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        ThreeFiles files;
        MessageLog log;
        const std::string error = RemovalErrorText([&] {
            // Released as the error leaves, before anything looks at it.
            std::optional<testing::NoFreeDescriptor> noDescriptor;
            const testing::CommitStepHookFor hook([&](CommitStep step, const std::string& path) {
                if (path != files.Failing || step != c.Step) return;
                if (!c.UseDescriptors) throw std::bad_alloc();
                noDescriptor.emplace();
            });
            RemoveProperties(files.Folder.Path(), true, {"Left"}, log);
        });

        EXPECT_EQ(error, *c.Error ? std::string(c.Error) : "Cannot create file " + files.Failing);
        EXPECT_TRUE(log.Messages.empty());
        files.ExpectFailingFileRestored();
    }
}

// The form file is no longer the one read: the rewrite is undone with the
// warning, the run goes on, and the old content stays under the backup name.
TEST(RemoveProperties, AFolderInThePathOfTheNewFileLeavesTheOldContentUnderTheBackupName) {
    ThreeFiles files;
    const testing::CommitStepHookFor hook([&](CommitStep step, const std::string& path) {
        if (path != files.Failing || step != CommitStep::MoveIntoPlace) return;
        std::filesystem::remove(path);
        MakeFolders(path);
    });
    MessageLog log;
    const std::string error = RemovalErrorText([&] { RemoveProperties(files.Folder.Path(), true, {"Left"}, log); });

    EXPECT_EQ(error, "(no RemovalError)");
    EXPECT_EQ(log.Messages, (std::vector<UserMessage>{testing::ChangedWarning(files.Failing), Statistics(3, 2, 1)}));
    // The folder is not the run's to remove, so the backup cannot go back.
    EXPECT_TRUE(std::filesystem::is_directory(files.Failing));
    EXPECT_FALSE(EntryExists(files.Failing + ".strakel-new"));
    EXPECT_EQ(StateOf(files.Folder / "Sub/b.BAK"), files.Before.at("Sub/b.dfm"));
    EXPECT_EQ(ReadFile(files.Later), kWithoutLeft);
    EXPECT_EQ(ReadFile(files.First), kWithoutLeft);
}

TEST(RemoveProperties, MemoryRunningOutBetweenFilesEndsTheRun) {
    ThreeFiles files;
    MessageLog log;
    log.During = testing::When<event::FileDone>([](const event::FileDone& done) {
        if (done.Done == 1) throw std::bad_alloc();
    });
    EXPECT_EQ(RemovalErrorText([&] { RemoveProperties(files.Folder.Path(), true, {"Left"}, log); }), "Out of memory");
    EXPECT_TRUE(log.Messages.empty());
    files.ExpectFailingFileRestored();
}

void Delete(const std::string& path) { std::filesystem::remove(path); }

void ReplaceByPipe(const std::string& path) {
    std::filesystem::remove(path);
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
}

TEST(RemoveProperties, AFileGoneAfterTheListingEndsTheRunWithCannotOpenFile) {
    HangGuard guard(20);
    const struct {
        const char* What;
        TextLines Names;
        bool FirstBackupTaken;  // take the file away while the first file's warning shows
        void (*TakeAway)(const std::string& path);
    } cases[] = {
        {"deleted after the first file's turn", {"Left"}, false, Delete},
        {"deleted while the first file's warning shows", {"Left"}, true, Delete},
        {"no names, yet every file is read", {}, false, Delete},
        {"replaced by a pipe", {"Left"}, false, ReplaceByPipe},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TempFolder folder;
        const std::string first = folder / "a.dfm";
        const std::string gone = folder / "Sub/b.dfm";
        WriteFile(first, kWithLeft);
        WriteFile(gone, kWithLeft);
        if (c.FirstBackupTaken) WriteFile(folder / "a.BAK", "earlier backup\r\n");

        MessageLog log;
        log.During = [&](const RunEvent& event) {
            if (std::holds_alternative<event::BackupFailed>(event)) c.TakeAway(gone);
            if (const auto* done = std::get_if<event::FileDone>(&event); done && done->Done == 1 && !c.FirstBackupTaken)
                c.TakeAway(gone);
        };
        const std::string error = RemovalErrorText([&] { RemoveProperties(folder.Path(), true, c.Names, log); });

        EXPECT_EQ(error, "Cannot open file " + gone);
        for (const UserMessage& message : log.Messages) EXPECT_NE(message.Title, "Statistics");
        EXPECT_TRUE(log.All<event::RunDone>().empty());
        const bool firstChanged = !c.Names.empty() && !c.FirstBackupTaken;
        EXPECT_EQ(ReadFile(first), firstChanged ? kWithoutLeft : kWithLeft);
        EXPECT_EQ(EntryExists(folder / "a.BAK"), firstChanged || c.FirstBackupTaken);
        EXPECT_FALSE(EntryExists(folder / "Sub/b.BAK"));
    }
}

// What one run, dry or real, showed and changed.
struct RunRecord {
    std::optional<RemovalTotals> Totals;
    MessageLog Log;
    ChangedFiles Changed;
};

RunRecord RunOnce(const std::string& folder, bool scanSubfolders, const TextLines& names, bool dryRun) {
    RunRecord record;
    RunOptions options;
    options.Mode = dryRun ? RunMode::Predict : RunMode::Rewrite;
    record.Totals = RemoveProperties(folder, scanSubfolders, names, record.Log, options);
    record.Changed = record.Log.Changed();
    return record;
}

TEST(RemoveProperties, ADryRunChangesNothingAndForetellsTheRealRun) {
    TempFolder folder;
    WriteFile(folder / "a.dfm", kWithLeft);
    WriteFile(folder / "Sub/b.dfm", "object B\n  Lines.Strings = (\n    'Left = 1')\n  Top = 2\nend\n");
    WriteFile(folder / "Sub/taken.dfm", kWithLeft);
    WriteFile(folder / "Sub/taken.BAK", "earlier backup\r\n");
    WriteFile(folder / "Sub/Deep/none.dfm", "object C\r\nend\r\n");
    ASSERT_EQ(chmod((folder / "a.dfm").c_str(), 0444), 0);
    for (const auto& [relative, state] : StateOfTree(folder.Path()))
        if (state.Kind == 'f') SetOldModificationTime(folder / relative);
    const auto before = StateOfTree(folder.Path());
    const TextLines names = {"Strings", "Left", "Top"};

    const RunRecord dry = RunOnce(folder.Path(), true, names, true);
    EXPECT_EQ(StateOfTree(folder.Path()), before);
    EXPECT_EQ(dry.Totals, (RemovalTotals{4, 2, 1}));
    EXPECT_EQ(Sorted(dry.Changed), Sorted(ChangedFiles{{folder / "a.dfm", 2}, {folder / "Sub/b.dfm", 2}}));

    const RunRecord real = RunOnce(folder.Path(), true, names, false);
    EXPECT_EQ(real.Totals, dry.Totals);
    EXPECT_EQ(real.Changed, dry.Changed);
    EXPECT_EQ(real.Log.Messages, dry.Log.Messages);
    EXPECT_EQ(ReadFile(folder / "Sub/b.dfm"), "object B\r\nend\r\n");
}

// Unit1.dfm and Unit1.DFM share Unit1.BAK: the real run backs up the first
// and warns about the second, and a dry run must say the same.
TEST(RemoveProperties, ADryRunCountsABackupNameThatAnEarlierFileOfTheRunTakes) {
    TempFolder folder;
    WriteFile(folder / "Unit1.dfm", "object Lower\r\n  Left = 1\r\nend\r\n");
    WriteFile(folder / "Unit1.DFM", "object Upper\r\n  Left = 2\r\nend\r\n");
    const auto before = StateOfTree(folder.Path());

    const RunRecord dry = RunOnce(folder.Path(), false, {"Left"}, true);
    EXPECT_EQ(dry.Totals, (RemovalTotals{2, 1, 1}));
    EXPECT_EQ(StateOfTree(folder.Path()), before);

    const RunRecord real = RunOnce(folder.Path(), false, {"Left"}, false);
    EXPECT_EQ(real.Totals, (RemovalTotals{2, 1, 1}));
    EXPECT_EQ(real.Changed, dry.Changed);
    EXPECT_EQ(real.Log.Messages, dry.Log.Messages);
}

// A commit killed after its link step leaves the backup name as a second
// name of the form file itself, and one killed after its backup copy (where
// links are refused) a copy of the same bytes: the next run finishes that
// commit, and a dry run must foretell it, while a backup name that holds
// other bytes still fails both.
TEST(RemoveProperties, ADryRunTakesTheBackupThatAKilledCommitLeftAsTheFilesOwn) {
    TempFolder folder;
    WriteFile(folder / "a.dfm", kWithLeft);
    ASSERT_EQ(link((folder / "a.dfm").c_str(), (folder / "a.BAK").c_str()), 0);
    WriteFile(folder / "b.dfm", kWithLeft);
    WriteFile(folder / "b.BAK", kWithLeft);  // the same bytes, another file
    WriteFile(folder / "c.dfm", kWithLeft);
    WriteFile(folder / "c.BAK", std::string(kWithLeft) + " ");  // other bytes
    const auto before = StateOfTree(folder.Path());

    const RunRecord dry = RunOnce(folder.Path(), false, {"Left"}, true);
    EXPECT_EQ(dry.Totals, (RemovalTotals{3, 2, 1}));
    EXPECT_EQ(Sorted(dry.Changed), (ChangedFiles{{folder / "a.dfm", 1}, {folder / "b.dfm", 1}}));
    EXPECT_EQ(StateOfTree(folder.Path()), before);

    const RunRecord real = RunOnce(folder.Path(), false, {"Left"}, false);
    EXPECT_EQ(real.Totals, (RemovalTotals{3, 2, 1}));
    EXPECT_EQ(real.Changed, dry.Changed);
    EXPECT_EQ(real.Log.Messages, dry.Log.Messages);
    EXPECT_EQ(ReadFile(folder / "a.dfm"), kWithoutLeft);
    EXPECT_EQ(ReadFile(folder / "a.BAK"), kWithLeft);
    EXPECT_EQ(ReadFile(folder / "b.dfm"), kWithoutLeft);
    EXPECT_EQ(ReadFile(folder / "b.BAK"), kWithLeft);
    EXPECT_EQ(ReadFile(folder / "c.dfm"), kWithLeft);
}

}  // namespace
}  // namespace strakel

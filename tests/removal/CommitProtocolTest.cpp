// How each rewrite is committed: what a kill at any moment of a run leaves
// on disk and how the next run finishes it, whose the new file is, what
// another user can and cannot make a root run do, and the files that a run
// must not read whole or cannot reach.

#include "CommitStepSeam.h"
#include "FormFileScan.h"
#include "FormText.h"
#include "Host.h"
#include "PosixTesting.h"
#include "RemovalRun.h"
#include "RunMessages.h"
#include "TempFolder.h"
#include "TestApi.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <csignal>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/xattr.h>
#include <sys/stat.h>
#include <unistd.h>

namespace strakel {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using testing::BackupWarning;
using testing::ChildEnd;
using testing::EntryExists;
using testing::HangGuard;
using testing::InChild;
using testing::IsRoot;
using testing::kOtherGroup;
using testing::kOtherUser;
using testing::MakeFolders;
using testing::MakeSparseFile;
using testing::MessageLog;
using testing::ReadFile;
using testing::RemovalErrorText;
using testing::RunAsTheOtherUser;
using testing::SetOldModificationTime;
using testing::StateOf;
using testing::StateOfTree;
using testing::Statistics;
using testing::TempFolder;
using testing::WriteFile;

using testing::kWithLeft;
using testing::kWithoutLeft;
const char kTemporarySuffix[] = ".strakel-new";

TEST(MakeBackupName, ReplacesTheLastExtensionOfTheFileName) {
    const std::pair<std::string, std::string> cases[] = {
        {"Unit1.dfm", "Unit1.BAK"},
        {"Main.Form.DFM", "Main.Form.BAK"},
        {"/tmp/proj/Unit1.Dfm", "/tmp/proj/Unit1.BAK"},
        {"my.forms/Readme", "my.forms/Readme.BAK"},
        {"Readme", "Readme.BAK"},
        {".dfm", ".BAK"},
        {"dir/.dfm", "dir/.BAK"},
        {"a.", "a.BAK"},
        {"dir/", "dir/.BAK"},
        {"", ".BAK"},
        {"c:Unit1", "c:Unit1.BAK"},
        {"a.b\\c", "a.BAK"},
        {"\xC3\x9Cnit.dfm", "\xC3\x9Cnit.BAK"},
    };
    for (const auto& [path, backup] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(MakeBackupName(path), backup);
    }
}

struct stat StatOf(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) throw std::runtime_error("cannot stat " + path);
    return info;
}

// One form file of a kill test: its text before and after a run that
// removes "Left".
struct Form {
    std::string Name;  // relative to the tree
    std::string Old;
    std::string New;
};

// A form whose every seventh line goes, its old lines ended by `lineEnd`.
Form MakeForm(std::string name, std::size_t lines, const std::string& lineEnd) {
    Form form{std::move(name), "", ""};
    const auto add = [&](const std::string& line, bool removed) {
        form.Old.append(line).append(lineEnd);
        if (!removed) form.New.append(line).append("\r\n");
    };
    add("object Form1: TForm1", false);
    for (std::size_t i = 0; i < lines; ++i) {
        if (i % 7 == 3) {
            add("  Left = " + std::to_string(i), true);
        } else {
            add("  Caption = 'line " + std::to_string(i) + "'", false);
        }
    }
    add("end", false);
    return form;
}

// Where one file's rewrite stood when the run ended.
enum class Stage {
    Old,            // not begun, or undone
    PartlyWritten,  // the new file cut off inside its write
    Written,        // the whole new text in the new file
    Linked,         // and the backup name a second name of the form file
    Copied,         // or the backup a copy of the old text
    New,            // committed
};

// A tree of form files that runs are killed over, and what may be on disk
// after each kill. The files are listed in the order of `forms`.
class KillTree {
public:
    KillTree(std::vector<Form> forms, bool noBackup) : forms_(std::move(forms)), noBackup_(noBackup) {}

    const std::string& Root() const { return folder_.Path(); }
    std::string PathOf(std::size_t i) const { return folder_ / forms_[i].Name; }
    std::string BackupOf(std::size_t i) const { return MakeBackupName(PathOf(i)); }
    std::string TemporaryOf(std::size_t i) const { return PathOf(i) + kTemporarySuffix; }
    std::size_t Size() const { return forms_.size(); }
    const Form& operator[](std::size_t i) const { return forms_[i]; }

    RunOptions Options() const {
        RunOptions options;
        options.NoBackup = noBackup_;
        return options;
    }

    // Every form file old, and nothing else in the tree.
    void Lay() {
        std::filesystem::remove_all(folder_.Path());
        std::filesystem::create_directory(folder_.Path());
        for (std::size_t i = 0; i < forms_.size(); ++i) WriteFile(PathOf(i), forms_[i].Old);
    }

    std::optional<RemovalTotals> Run(MessageLog& log, RunOptions options) const {
        return RemoveProperties(Root(), true, {"Left"}, log, options);
    }

    // The run's files exactly at these stages, and nothing else on disk.
    void ExpectStages(const std::vector<Stage>& stages) const {
        testing::TreeState tree = StateOfTree(Root());
        for (std::size_t i = 0; i < forms_.size(); ++i) {
            SCOPED_TRACE(forms_[i].Name);
            const Stage stage = stages[i];
            const bool committed = stage == Stage::New;
            EXPECT_EQ(Take(tree, PathOf(i)), committed ? forms_[i].New : forms_[i].Old);
            const std::optional<std::string> temporary = Take(tree, TemporaryOf(i));
            if (stage == Stage::Written || stage == Stage::Linked || stage == Stage::Copied) {
                EXPECT_EQ(temporary, forms_[i].New);
            } else if (stage == Stage::PartlyWritten) {
                ASSERT_TRUE(temporary.has_value());
                EXPECT_LT(temporary->size(), forms_[i].New.size());
                EXPECT_EQ(*temporary, forms_[i].New.substr(0, temporary->size()));
            } else {
                EXPECT_EQ(temporary, std::nullopt);
            }
            const bool backedUp =
                !noBackup_ && (stage == Stage::Linked || stage == Stage::Copied || stage == Stage::New);
            EXPECT_EQ(Take(tree, BackupOf(i)), backedUp ? std::optional(forms_[i].Old) : std::nullopt);
            if (stage == Stage::Linked) {
                EXPECT_EQ(StatOf(BackupOf(i)).st_ino, StatOf(PathOf(i)).st_ino);
            }
            if (stage == Stage::Copied) {
                EXPECT_NE(StatOf(BackupOf(i)).st_ino, StatOf(PathOf(i)).st_ino);
            }
        }
        ExpectOnlyFolders(tree);
    }

    // After a kill at any moment: every form file whole, old or new; a
    // backup, where there is one, old, and there is one beside every new
    // file unless the run keeps none; perhaps a new file not yet in place;
    // nothing else. Returns how many form files are still old.
    std::size_t ExpectWhole() const {
        testing::TreeState tree = StateOfTree(Root());
        std::size_t stillOld = 0;
        for (std::size_t i = 0; i < forms_.size(); ++i) {
            SCOPED_TRACE(forms_[i].Name);
            const std::optional<std::string> form = Take(tree, PathOf(i));
            const bool isNew = form == forms_[i].New;
            EXPECT_TRUE(isNew || form == forms_[i].Old) << (form ? form->size() : 0) << " bytes, neither old nor new";
            if (!isNew) ++stillOld;
            const std::optional<std::string> backup = Take(tree, BackupOf(i));
            if (noBackup_) {
                EXPECT_EQ(backup, std::nullopt);
            } else if (backup || isNew) {
                EXPECT_TRUE(backup == forms_[i].Old) << "the backup is missing or not the old text";
            }
            const bool temporaryLeft = Take(tree, TemporaryOf(i)).has_value();
            // A backup copy is written under a new file's name of its own,
            // and renamed to the backup name only once it is whole.
            const std::optional<std::string> copy = Take(tree, BackupOf(i) + kTemporarySuffix);
            if (copy) {
                EXPECT_EQ(*copy, forms_[i].Old.substr(0, copy->size())) << "the backup copy is not of the old text";
            }
            if (isNew) {
                EXPECT_FALSE(temporaryLeft) << "a new file is left beside the committed one";
                EXPECT_FALSE(copy) << "a backup copy's new file is left beside the committed one";
            }
        }
        ExpectOnlyFolders(tree);
        return stillOld;
    }

    // Whether the kill came inside the write of a new file or of a
    // backup copy.
    bool ANewFileIsCutOff() const {
        const auto cutOff = [](const std::string& path, std::size_t whole) {
            struct stat info {};
            return lstat(path.c_str(), &info) == 0 && std::size_t(info.st_size) < whole;
        };
        for (std::size_t i = 0; i < forms_.size(); ++i) {
            if (cutOff(TemporaryOf(i), forms_[i].New.size()) ||
                cutOff(BackupOf(i) + kTemporarySuffix, forms_[i].Old.size()))
                return true;
        }
        return false;
    }

    // A dry run now says what the next run does; the next run then
    // finishes what the killed one began, with no failure. Both run in a
    // child that `prepare`s itself first where one is given (the user whose
    // run was killed, say).
    void ExpectTheNextRunToFinish(std::size_t stillOld, const std::function<void()>& prepare = nullptr) const {
        const auto dryAndReal = [&] {
            std::string report;
            for (const bool dryRun : {true, false}) {
                MessageLog log;
                RunOptions options = Options();
                options.Mode = dryRun ? RunMode::Predict : RunMode::Rewrite;
                const std::optional<RemovalTotals> totals = Run(log, options);
                report += totals ? ::testing::PrintToString(*totals) : "no totals";
                for (const auto& message : log.Messages) report += " | " + ::testing::PrintToString(message);
                report += '\n';
            }
            return report;
        };
        std::string report;
        if (prepare) {
            const ChildEnd end = InChild([&] {
                prepare();
                return dryAndReal();
            });
            EXPECT_TRUE(end.Exited(0)) << ::testing::PrintToString(end);
            report = end.Report;
        } else {
            report = dryAndReal();
        }
        const std::string finished = ::testing::PrintToString(RemovalTotals{forms_.size(), stillOld, 0}) + " | " +
                                     ::testing::PrintToString(Statistics(forms_.size(), stillOld, 0)) + '\n';
        EXPECT_EQ(report, finished + finished) << "the dry run, then the next run";
        ExpectStages(std::vector<Stage>(forms_.size(), Stage::New));
    }

private:
    // The content of the file at the path, taken out of the tree; nullopt
    // where there is none.
    std::optional<std::string> Take(testing::TreeState& tree, const std::string& path) const {
        const auto at = tree.find(path.substr(Root().size() + 1));
        if (at == tree.end()) return std::nullopt;
        EXPECT_EQ(at->second.Kind, 'f') << path;
        std::optional<std::string> content = std::move(at->second.Content);
        tree.erase(at);
        return content;
    }

    static void ExpectOnlyFolders(const testing::TreeState& tree) {
        for (const auto& [path, state] : tree) EXPECT_EQ(state.Kind, 'd') << "left on disk: " << path;
    }

    TempFolder folder_;
    std::vector<Form> forms_;
    bool noBackup_;
};

// Listed in this order: the folders level by level.
std::vector<Form> SmallForms() {
    return {MakeForm("a.dfm", 20, "\r\n"), MakeForm("Sub/b.dfm", 2000, "\n"), MakeForm("Sub/Deep/c.dfm", 20, "\r")};
}

const char* NameOf(CommitStep step) {
    switch (step) {
    case CommitStep::WriteTemporary: return "WriteTemporary";
    case CommitStep::LinkBackup: return "LinkBackup";
    case CommitStep::MoveIntoPlace: return "MoveIntoPlace";
    }
    return "?";
}

constexpr int kEndedAtTheSeam = 86;

// Ends a run over the tree before each step of each file in turn, in a
// child that `prepare`s itself first: every file before the one ended at is
// new, that one at the stage the step leaves (`backedUp` after the backup
// step), and the next run, prepared the same way, finishes.
void EndBeforeEveryStep(KillTree& tree, const std::vector<CommitStep>& steps, Stage backedUp,
                        const std::function<void()>& lay, const std::function<void()>& prepare) {
    for (std::size_t file = 0; file < tree.Size(); ++file) {
        for (const CommitStep step : steps) {
            SCOPED_TRACE(std::string("before ") + NameOf(step) + " of " + tree[file].Name);
            tree.Lay();
            if (lay) lay();
            const ChildEnd end = InChild([&] {
                if (prepare) prepare();
                RunOptions options = tree.Options();
                const testing::CommitStepHookFor hook([&](CommitStep at, const std::string& path) {
                    if (at == step && path == tree.PathOf(file)) _exit(kEndedAtTheSeam);
                });
                MessageLog log;
                tree.Run(log, options);
                return "the run finished";
            });
            ASSERT_TRUE(end.Exited(kEndedAtTheSeam)) << ::testing::PrintToString(end);

            std::vector<Stage> stages(tree.Size(), Stage::Old);
            for (std::size_t done = 0; done < file; ++done) stages[done] = Stage::New;
            stages[file] = step == CommitStep::WriteTemporary                    ? Stage::Old
                           : step == CommitStep::LinkBackup || steps.size() == 2 ? Stage::Written
                                                                                 : backedUp;
            tree.ExpectStages(stages);
            tree.ExpectTheNextRunToFinish(tree.Size() - file, prepare);
        }
    }
}

TEST(CommitProtocol, AnEndBeforeAnyStepOfAnyFileLeavesEveryFileWholeAndTheNextRunFinishes) {
    for (const bool noBackup : {false, true}) {
        SCOPED_TRACE(noBackup ? "no backups" : "backups");
        KillTree tree(SmallForms(), noBackup);
        std::vector<CommitStep> steps = {CommitStep::WriteTemporary, CommitStep::MoveIntoPlace};
        if (!noBackup) steps.insert(steps.begin() + 1, CommitStep::LinkBackup);
        EndBeforeEveryStep(tree, steps, Stage::Linked, nullptr, nullptr);
    }
}

// With SIGXFSZ at its default, as any shell leaves it, a write past the
// file size limit kills the process in the middle of the new file.
TEST(CommitProtocol, AKillInsideAWriteLeavesTheFormFileOldAndTheNextRunFinishes) {
    for (const bool noBackup : {false, true}) {
        SCOPED_TRACE(noBackup ? "no backups" : "backups");
        KillTree tree(SmallForms(), noBackup);
        ASSERT_LT(tree[0].New.size(), 4096u);
        ASSERT_GT(tree[1].New.size(), 4096u);
        tree.Lay();
        const ChildEnd end = InChild([&] {
            std::signal(SIGXFSZ, SIG_DFL);
            const rlimit limit{4096, 4096};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return "setrlimit failed";
            MessageLog log;
            tree.Run(log, tree.Options());
            return "the run finished";
        });
        ASSERT_TRUE(end.KilledBy(SIGXFSZ)) << ::testing::PrintToString(end);
        tree.ExpectStages({Stage::New, Stage::PartlyWritten, Stage::Old});
        tree.ExpectTheNextRunToFinish(2);
    }
}

// Forms of a few megabytes each, so that kills land inside reads and writes.
std::vector<Form> LargeForms() {
    std::vector<Form> forms;
    for (int i = 0; i < 6; ++i) {
        forms.push_back(MakeForm((i < 3 ? "f" : "Sub/f") + std::to_string(i) + ".dfm", 100000 + 5000 * i,
                                 i % 2 == 0 ? "\r\n" : "\n"));
    }
    return forms;
}

// Kills runs over the tree at random moments of a run (one worker and
// three in turn), each run in a child that `prepare`s itself first, after
// `lay` has finished laying the tree: every file whole each time, and the
// next run, prepared the same way, finishes what the killed one began.
void KillAtRandomMoments(KillTree& tree, const std::string& what, unsigned seed, const std::function<void()>& lay,
                         const std::function<void()>& prepare) {
    const auto layTree = [&] {
        tree.Lay();
        if (lay) lay();
    };
    const auto runInChild = [&](unsigned workers, const std::function<void(pid_t)>& meanwhile) {
        return InChild(
            [&] {
                if (prepare) prepare();
                RunOptions options = tree.Options();
                options.Workers = workers;
                MessageLog log;
                tree.Run(log, options);
                return "";
            },
            meanwhile);
    };

    // How long a whole run takes here, so that the kills spread over it.
    layTree();
    const auto started = std::chrono::steady_clock::now();
    const ChildEnd whole = runInChild(1, nullptr);
    ASSERT_TRUE(whole.Exited(0)) << ::testing::PrintToString(whole);
    const auto wholeRun = std::chrono::steady_clock::now() - started;
    tree.ExpectStages(std::vector<Stage>(tree.Size(), Stage::New));

    std::mt19937 random(seed);
    const long long wholeRunMicroseconds = std::chrono::duration_cast<std::chrono::microseconds>(wholeRun).count();
    std::uniform_int_distribution<long long> moment(0, wholeRunMicroseconds);
    const auto budgetEnds = std::chrono::steady_clock::now() + 6s;
    int kills = 0, interrupted = 0, insideWrites = 0;
    for (; kills < 24 && (kills < 6 || std::chrono::steady_clock::now() < budgetEnds); ++kills) {
        SCOPED_TRACE("kill " + std::to_string(kills));
        layTree();
        const auto delay = std::chrono::microseconds(moment(random));
        const ChildEnd end = runInChild(kills % 2 == 0 ? 1 : 3, [&](pid_t pid) {
            std::this_thread::sleep_for(delay);
            kill(pid, SIGKILL);
        });
        ASSERT_TRUE(end.KilledBy(SIGKILL) || end.Exited(0)) << ::testing::PrintToString(end);
        if (tree.ANewFileIsCutOff()) ++insideWrites;
        const std::size_t stillOld = tree.ExpectWhole();
        if (end.KilledBy(SIGKILL) && stillOld > 0) ++interrupted;
        tree.ExpectTheNextRunToFinish(stillOld, prepare);
        if (::testing::Test::HasFailure()) break;  // the first broken state tells it all
    }
    EXPECT_GT(interrupted, 0) << "no kill landed before the end of a run";
    ::testing::Test::RecordProperty("kills " + what, std::to_string(kills) + " (" + std::to_string(interrupted) +
                                                         " inside a run, " + std::to_string(insideWrites) +
                                                         " inside a write)");
}

TEST(CommitProtocol, KillsAtRandomMomentsLeaveEveryFileWholeAndTheNextRunFinishes) {
    HangGuard guard(50);
    for (const bool noBackup : {false, true}) {
        SCOPED_TRACE(noBackup ? "no backups" : "backups");
        KillTree tree(LargeForms(), noBackup);
        KillAtRandomMoments(tree, noBackup ? "without backups" : "with backups", noBackup ? 7 : 3, nullptr, nullptr);
    }
}

// What a run stored for a file that is not its own, as far as the host
// tells: any write, owner or mode change moves one of these.
// A run's totals as text, which a child process can hand back.
std::string TotalsText(const std::optional<RemovalTotals>& totals) {
    return totals ? ::testing::PrintToString(*totals) : "no totals";
}

struct Untouched {
    std::string Path;
    std::optional<host::FileFacts> Facts = host::FactsOf(Path);
    std::string Content = ReadFile(Path);

    void Expect() const {
        EXPECT_EQ(host::FactsOf(Path), Facts) << Path << " was changed";
        EXPECT_EQ(ReadFile(Path), Content) << Path << " was written";
    }
};

TEST(CommitProtocol, TheNewFileHasTheOwnersAccessAndTheBackupIsTheOriginalFile) {
    const struct {
        mode_t Mode;
        mode_t Expected;
    } modes[] = {
        {0600, 0600},
        {0640, 0640},
        {0644, 0644},
        {0444, 0644},
        {0755, 0755},
        // A set-id bit is not handed on to a file the run wrote.
        {06755, 0755},
    };
    std::vector<std::pair<uid_t, gid_t>> owners = {{getuid(), getgid()}};
    if (IsRoot()) {
        owners.emplace_back(kOtherUser, kOtherGroup);
        owners.emplace_back(0, kOtherGroup);
    }
    // The run's own mask must play no part.
    testing::FileCreationMask mask(077);
    for (const bool noBackup : {false, true}) {
        for (const auto& [owner, group] : owners) {
            for (const auto& mode : modes) {
                SCOPED_TRACE((noBackup ? "no backups, owner " : "backups, owner ") + std::to_string(owner) + ":" +
                             std::to_string(group) + ", mode " + ::testing::PrintToString(mode.Mode));
                TempFolder folder;
                const std::string path = folder / "Unit1.dfm";
                WriteFile(path, kWithLeft);
                ASSERT_EQ(chown(path.c_str(), owner, group), 0);
                ASSERT_EQ(chmod(path.c_str(), mode.Mode), 0);
                SetOldModificationTime(path);
                const struct stat original = StatOf(path);

                MessageLog log;
                RunOptions options;
                options.NoBackup = noBackup;
                EXPECT_EQ(RemoveProperties(folder.Path(), false, {"Left"}, log, options), (RemovalTotals{1, 1, 0}));

                const struct stat rewritten = StatOf(path);
                EXPECT_EQ(ReadFile(path), kWithoutLeft);
                EXPECT_NE(rewritten.st_ino, original.st_ino);
                EXPECT_EQ(rewritten.st_uid, owner);
                EXPECT_EQ(rewritten.st_gid, group);
                EXPECT_EQ(rewritten.st_mode & 07777, mode.Expected);
                EXPECT_FALSE(EntryExists(path + kTemporarySuffix));
                if (noBackup) {
                    EXPECT_FALSE(EntryExists(folder / "Unit1.BAK"));
                    continue;
                }
                const struct stat backup = StatOf(folder / "Unit1.BAK");
                EXPECT_EQ(ReadFile(folder / "Unit1.BAK"), kWithLeft);
                EXPECT_EQ(backup.st_ino, original.st_ino);
                EXPECT_EQ(backup.st_mode, original.st_mode);
                EXPECT_EQ(backup.st_uid, owner);
                EXPECT_EQ(backup.st_gid, group);
                EXPECT_EQ(backup.st_mtim.tv_sec, original.st_mtim.tv_sec);
                EXPECT_EQ(backup.st_mtim.tv_nsec, original.st_mtim.tv_nsec);
                EXPECT_EQ(backup.st_nlink, 1u);
            }
        }
    }
}

// A leftover of a killed run, whatever it holds, gives way to the new file.
TEST(CommitProtocol, ALeftoverNewFileOfAKilledRunIsReplaced) {
    for (const bool noBackup : {false, true}) {
        SCOPED_TRACE(noBackup ? "no backups" : "backups");
        TempFolder folder;
        const std::string path = folder / "Unit1.dfm";
        WriteFile(path, kWithLeft);
        WriteFile(path + kTemporarySuffix, "object Half\r\n  Le");
        ASSERT_EQ(chmod((path + kTemporarySuffix).c_str(), 0444), 0);

        MessageLog log;
        RunOptions options;
        options.NoBackup = noBackup;
        EXPECT_EQ(RemoveProperties(folder.Path(), false, {"Left"}, log, options), (RemovalTotals{1, 1, 0}));
        EXPECT_EQ(ReadFile(path), kWithoutLeft);
        EXPECT_FALSE(EntryExists(path + kTemporarySuffix));
        EXPECT_EQ(EntryExists(folder / "Unit1.BAK"), !noBackup);
    }
}

// A folder that the other user owns, inside the test's own, and a file of
// root's outside it that no run over that folder may write.
struct SharedTree {
    TempFolder Folder;
    std::string Tree = Folder / "tree";
    std::string Form = Tree + "/x.dfm";
    std::string Outside = Folder / "outside.txt";

    SharedTree() {
        // The other user must be able to pass through the test's folder.
        if (chmod(Folder.Path().c_str(), 0755) != 0) throw std::runtime_error("chmod failed");
        testing::MakeFolders(Tree);
        if (chown(Tree.c_str(), kOtherUser, kOtherGroup) != 0) throw std::runtime_error("chown failed");
        WriteFile(Outside, "root's own file\n");
        SetOldModificationTime(Outside);
    }

    // Has the other user put a link to `target` at `path`, replacing what
    // stands there.
    void PlantLink(const std::string& target, const std::string& path) const {
        EXPECT_EQ(RunAsTheOtherUser({"ln", "-sfn", target, path}), 0) << "the other user could not link " << path;
    }
};

TEST(CommitProtocol, AnotherUserSwappingInLinksDuringTheCommitNeverGetsAFileOutsideWritten) {
    if (const std::string why = testing::WhyNoOtherUser(); !why.empty()) GTEST_SKIP() << why;
    const struct {
        const char* What;
        CommitStep Step;
        const char* Planted;  // the link's name beside the form file
        bool WithBackupsOnly;
    } attacks[] = {
        {"the new file's name planted as a link", CommitStep::WriteTemporary, "x.dfm.strakel-new", false},
        {"the form file replaced by a link before the backup", CommitStep::LinkBackup, "x.dfm", true},
        {"the backup name planted as a link", CommitStep::LinkBackup, "x.BAK", true},
        {"the form file replaced by a link before the move", CommitStep::MoveIntoPlace, "x.dfm", false},
        {"the new file replaced by a link before the move", CommitStep::MoveIntoPlace, "x.dfm.strakel-new", false},
    };
    for (const bool noBackup : {false, true}) {
        for (const auto& attack : attacks) {
            if (noBackup && attack.WithBackupsOnly) continue;
            SCOPED_TRACE(std::string(attack.What) + (noBackup ? ", no backups" : ", backups"));
            const SharedTree shared;
            WriteFile(shared.Form, kWithLeft);
            ASSERT_EQ(chown(shared.Form.c_str(), kOtherUser, kOtherGroup), 0);
            const Untouched outside{shared.Outside};

            RunOptions options;
            options.NoBackup = noBackup;
            const testing::CommitStepHookFor hook([&](CommitStep step, const std::string& path) {
                if (step == attack.Step && path == shared.Form)
                    shared.PlantLink(shared.Outside, shared.Tree + "/" + attack.Planted);
            });
            MessageLog log;
            EXPECT_EQ(RemovalErrorText([&] { RemoveProperties(shared.Tree, true, {"Left"}, log, options); }),
                      "(no RemovalError)");
            outside.Expect();
        }
    }
}

// A folder on the form file's path renamed away and replaced by a link to
// another folder in the middle of the rewrite: every later step still acts
// in the folder the file was read from, and the other folder is never
// written, whether it holds a form file of that name or not.
TEST(CommitProtocol, AFolderReplacedByALinkDuringTheRewriteLeadsNothingIntoAnotherFolder) {
    const struct {
        const char* What;
        CommitStep Step;
    } steps[] = {{"before the new file is written", CommitStep::WriteTemporary},
                 {"before the backup is linked", CommitStep::LinkBackup},
                 {"before the new file is moved", CommitStep::MoveIntoPlace}};
    const std::string otherText = "object Other: TForm\r\n  Left = 1\r\nend\r\n";
    for (const bool noBackup : {false, true}) {
        for (const auto& [what, step] : steps) {
            for (const bool otherHasTheForm : {true, false}) {
                if (noBackup && step == CommitStep::LinkBackup) continue;
                SCOPED_TRACE(std::string(what) + (noBackup ? ", no backups" : ", backups") +
                             (otherHasTheForm ? ", the other folder holds x.dfm" : ", the other folder is empty"));
                TempFolder folder;
                const std::string sub = folder / "Sub";
                const std::string moved = folder / "Moved";
                const std::string other = folder / "Other";
                WriteFile(sub + "/x.dfm", kWithLeft);
                MakeFolders(other);
                if (otherHasTheForm) WriteFile(other + "/x.dfm", otherText);
                const testing::TreeState otherBefore = StateOfTree(other);

                RunOptions options;
                options.NoBackup = noBackup;
                const testing::CommitStepHookFor hook([&](CommitStep now, const std::string&) {
                    if (now != step) return;
                    ASSERT_EQ(rename(sub.c_str(), moved.c_str()), 0);
                    ASSERT_EQ(symlink(other.c_str(), sub.c_str()), 0);
                });
                MessageLog log;
                EXPECT_EQ(RemoveProperties(sub, false, {"Left"}, log, options), (RemovalTotals{1, 1, 0}));

                EXPECT_EQ(StateOfTree(other), otherBefore);
                EXPECT_EQ(ReadFile(moved + "/x.dfm"), kWithoutLeft);
                if (!noBackup) {
                    EXPECT_EQ(ReadFile(moved + "/x.BAK"), kWithLeft);
                }
                EXPECT_FALSE(EntryExists(moved + "/x.dfm.strakel-new"));
            }
        }
    }
}

// A link is never replaced by a file of its own: the private file it leads
// to stays as it was, and no copy of its lines appears beside the link.
TEST(CommitProtocol, AFormFilePlantedAsALinkToAPrivateFileStaysPrivate) {
    if (const std::string why = testing::WhyNoOtherUser(); !why.empty()) GTEST_SKIP() << why;
    const SharedTree shared;
    const std::string secret = shared.Folder / "private.txt";
    WriteFile(secret, "Left = 1\r\npassword = hunter2\r\n");
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
    const Untouched original{secret};
    shared.PlantLink(secret, shared.Form);
    ASSERT_NE(RunAsTheOtherUser({"cat", shared.Form}), 0) << "the private file is readable to begin with";

    MessageLog log;
    EXPECT_EQ(RemoveProperties(shared.Tree, true, {"Left"}, log), (RemovalTotals{1, 0, 1}));
    EXPECT_EQ(log.Messages, (std::vector<UserMessage>{testing::LinkNote(shared.Form), BackupWarning(shared.Form),
                                                      Statistics(1, 0, 1)}));

    EXPECT_TRUE(S_ISLNK(StatOf(shared.Form).st_mode));
    EXPECT_FALSE(EntryExists(shared.Tree + "/x.BAK"));
    EXPECT_FALSE(EntryExists(shared.Form + kTemporarySuffix));
    original.Expect();
}

// A user who may rewrite a file of another's cannot give the new file to
// that owner, but keeps the file's group where it is one of the user's
// own: else the group's permission bits would pass to the user's group.
TEST(CommitProtocol, ARewriteByAnotherUserKeepsTheFilesGroupWhereThatUserIsInIt) {
    if (const std::string why = testing::WhyNoOtherUser(); !why.empty()) GTEST_SKIP() << why;
    constexpr gid_t kSharedGroup = 65533;
    const struct {
        const char* What;
        gid_t Group;
        mode_t Mode;
        gid_t Expected;
    } groups[] = {{"a group the user is in", kSharedGroup, 0660, kSharedGroup},
                  {"a group the user is not in", 0, 0666, kOtherGroup}};
    for (const bool noBackup : {false, true}) {
        for (const auto& group : groups) {
            SCOPED_TRACE(std::string(group.What) + (noBackup ? ", no backups" : ", backups"));
            const SharedTree shared;
            WriteFile(shared.Form, kWithLeft);
            ASSERT_EQ(chown(shared.Form.c_str(), 0, group.Group), 0);
            ASSERT_EQ(chmod(shared.Form.c_str(), group.Mode), 0);

            const ChildEnd end = InChild([&] {
                testing::BecomeTheOtherUser({kSharedGroup});
                MessageLog log;
                RunOptions options;
                options.NoBackup = noBackup;
                return TotalsText(RemoveProperties(shared.Tree, true, {"Left"}, log, options));
            });
            EXPECT_TRUE(end.Exited(0)) << ::testing::PrintToString(end);
            EXPECT_EQ(end.Report, ::testing::PrintToString(RemovalTotals{1, 1, 0}));

            const struct stat rewritten = StatOf(shared.Form);
            EXPECT_EQ(ReadFile(shared.Form), kWithoutLeft);
            EXPECT_EQ(rewritten.st_uid, kOtherUser);
            EXPECT_EQ(rewritten.st_gid, group.Expected);
            EXPECT_EQ(rewritten.st_mode & 07777, group.Mode);
        }
    }
}

// Linux lets a user link only files the user owns or may write
// (protected_hardlinks): a file of another's that the user may read, in a
// folder the user may write, is backed up as a copy of its old bytes, and
// one rename then puts the new file in place; the path never stands empty.
TEST(CommitProtocol, AFileTheUserMayNotLinkIsBackedUpByACopy) {
    if (const std::string why = testing::WhyNoOtherUser(); !why.empty()) GTEST_SKIP() << why;
    if (ReadFile("/proc/sys/fs/protected_hardlinks") != "1\n") GTEST_SKIP() << "links to any file are allowed here";
    const SharedTree shared;
    WriteFile(shared.Form, kWithLeft);
    ASSERT_EQ(chmod(shared.Form.c_str(), 0644), 0);
    const struct stat original = StatOf(shared.Form);

    const ChildEnd end = InChild([&] {
        testing::BecomeTheOtherUser();
        std::string report;
        for (const bool dryRun : {true, false}) {
            MessageLog log;
            RunOptions options;
            options.Mode = dryRun ? RunMode::Predict : RunMode::Rewrite;
            const testing::CommitStepHookFor hook([&](CommitStep step, const std::string& path) {
                if (step == CommitStep::MoveIntoPlace) report += "at the move: " + ReadFile(path) + '\n';
            });
            report += TotalsText(RemoveProperties(shared.Tree, true, {"Left"}, log, options));
            report += '\n';
        }
        return report;
    });
    EXPECT_TRUE(end.Exited(0)) << ::testing::PrintToString(end);
    const std::string changed = ::testing::PrintToString(RemovalTotals{1, 1, 0});
    EXPECT_EQ(end.Report, changed + '\n' + "at the move: " + kWithLeft + '\n' + changed + '\n');

    EXPECT_EQ(ReadFile(shared.Form), kWithoutLeft);
    EXPECT_EQ(StatOf(shared.Form).st_uid, kOtherUser);
    const struct stat backup = StatOf(shared.Tree + "/x.BAK");
    EXPECT_EQ(ReadFile(shared.Tree + "/x.BAK"), kWithLeft);
    EXPECT_NE(backup.st_ino, original.st_ino);
    EXPECT_EQ(backup.st_mode & 07777, 0644u);
    EXPECT_EQ(backup.st_nlink, 1u);
    EXPECT_FALSE(EntryExists(shared.Form + kTemporarySuffix));
    EXPECT_FALSE(EntryExists(shared.Tree + "/x.BAK" + kTemporarySuffix));
}

// A folder that lets the user read its files but add no entries: the real
// run cannot make the new file, and a dry run must say so too, with or
// without backups. A dry run about the text alone lists the file still.
TEST(CommitProtocol, ADryRunCountsAFolderThatRefusesNewEntriesAsTheRealRunDoes) {
    if (!IsRoot()) GTEST_SKIP() << "only root can run a part of the test as another user";
    TempFolder folder;
    ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
    const std::string readOnly = folder / "ro";
    const std::string path = readOnly + "/x.dfm";
    WriteFile(path, kWithLeft);
    ASSERT_EQ(chmod(readOnly.c_str(), 0555), 0);
    const testing::TreeState before = StateOfTree(folder.Path());

    // Totals and messages of each run, as text, so that the child can hand
    // them back.
    const auto describe = [](const std::optional<RemovalTotals>& totals, const MessageLog& log) {
        std::string text = TotalsText(totals);
        for (const auto& message : log.Messages) text += " | " + ::testing::PrintToString(message);
        return text + "\n";
    };
    const struct {
        const char* What;
        RunMode Mode;
        bool NoBackup;
    } runs[] = {{"dry run", RunMode::Predict, false},
                {"real run", RunMode::Rewrite, false},
                {"dry run without backups", RunMode::Predict, true},
                {"real run without backups", RunMode::Rewrite, true},
                {"dry run about the text alone", RunMode::TextOnly, false}};
    const ChildEnd end = InChild([&] {
        testing::BecomeTheOtherUser();
        std::string report;
        for (const auto& run : runs) {
            MessageLog log;
            RunOptions options;
            options.Mode = run.Mode;
            options.NoBackup = run.NoBackup;
            const auto totals = RemoveProperties(readOnly, false, {"Left"}, log, options);
            report += std::string(run.What) + ": " + describe(totals, log);
        }
        return report;
    });

    MessageLog refused;
    refused.Messages = {BackupWarning(path), Statistics(1, 0, 1)};
    MessageLog listed;
    listed.Messages = {Statistics(1, 1, 0)};
    std::string expected;
    for (const auto& run : runs) {
        expected += std::string(run.What) + ": " +
                    (run.Mode == RunMode::TextOnly ? describe(RemovalTotals{1, 1, 0}, listed)
                                                   : describe(RemovalTotals{1, 0, 1}, refused));
    }
    EXPECT_TRUE(end.Exited(0)) << ::testing::PrintToString(end);
    EXPECT_EQ(end.Report, expected);
    EXPECT_EQ(StateOfTree(folder.Path()), before);
}

// The programs ask the host to keep these signals from killing them: a
// write past the limit then fails, and the run restores the file it was
// writing.
TEST(CommitProtocol, WithWriteFailuresKeptFromKillingAWritePastTheLimitEndsTheRunAndRestoresTheFile) {
    for (const bool noBackup : {false, true}) {
        SCOPED_TRACE(noBackup ? "no backups" : "backups");
        KillTree tree(SmallForms(), noBackup);
        tree.Lay();
        const ChildEnd end = InChild([&] {
            std::signal(SIGXFSZ, SIG_DFL);
            host::KeepWriteFailuresFromKilling();
            const rlimit limit{4096, 4096};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return "setrlimit failed"s;
            MessageLog log;
            return RemovalErrorText([&] { tree.Run(log, tree.Options()); });
        });
        EXPECT_TRUE(end.Exited(0)) << ::testing::PrintToString(end);
        EXPECT_EQ(end.Report, "Stream write error");
        tree.ExpectStages({Stage::New, Stage::Old, Stage::Old});
    }
}

TEST(CommitProtocol, WithWriteFailuresKeptFromKillingAWriteIntoAClosedPipeFails) {
    const ChildEnd end = InChild([] {
        std::signal(SIGPIPE, SIG_DFL);
        host::KeepWriteFailuresFromKilling();
        int ends[2];
        if (pipe(ends) != 0) return "pipe failed"s;
        close(ends[0]);
        const bool failed = write(ends[1], "x", 1) < 0 && errno == EPIPE;
        return failed ? "EPIPE"s : "the write did not fail with EPIPE"s;
    });
    EXPECT_TRUE(end.Exited(0)) << ::testing::PrintToString(end);
    EXPECT_EQ(end.Report, "EPIPE");
}

TEST(BinaryFormFiles, ASparseFileOfZerosIsNotReadPastItsFirstBlock) {
    HangGuard guard(20);
    TempFolder folder;
    const std::string path = folder / "x.dfm";
    if (!MakeSparseFile(path, off_t{3} << 30)) GTEST_SKIP() << "the file system refuses a sparse file of 3 GB";
    SetOldModificationTime(path);
    WriteFile(folder / "a.dfm", kWithLeft);

    const FormFileContent content = ReadFormFile(path);
    EXPECT_TRUE(content.Binary);
    EXPECT_GT(content.Bytes.size(), 0u);
    EXPECT_LE(content.Bytes.size(), 64u * 1024);
    EXPECT_EQ(content.Bytes.find_first_not_of('\0'), std::string::npos);

    const std::optional<host::FileFacts> before = host::FactsOf(path);
    MessageLog log;
    EXPECT_EQ(RemoveProperties(folder.Path(), false, {"Left"}, log), (RemovalTotals{2, 1, 0}));
    EXPECT_EQ(log.All<event::BinaryFile>(), std::vector<event::BinaryFile>{{path}});
    EXPECT_EQ(host::FactsOf(path), before);
    EXPECT_FALSE(EntryExists(folder / "x.BAK"));
    EXPECT_FALSE(EntryExists(path + kTemporarySuffix));
    EXPECT_EQ(ReadFile(folder / "a.dfm"), kWithoutLeft);
}

TEST(BinaryFormFiles, AZeroByteAnywhereLeavesTheFileUntouchedAndOnlyTheFirstBlockTellsEarly) {
    constexpr std::size_t block = 64 * 1024;
    constexpr std::size_t npos = std::string::npos;
    const struct {
        const char* Name;
        std::size_t Size;
        std::size_t ZeroAt;  // npos: none
        std::size_t BytesRead;
    } cases[] = {
        {"first.dfm", 3 * block, 0, block},
        {"end-of-first-block.dfm", 3 * block, block - 1, block},
        {"after-first-block.dfm", 3 * block, block, 3 * block},
        {"last-byte.dfm", 3 * block, 3 * block - 1, 3 * block},
        {"small.dfm", 100, 50, 100},
        {"exactly-one-block.dfm", block, block - 1, block},
        {"text.dfm", 3 * block, npos, 3 * block},
    };
    TempFolder folder;
    std::vector<std::string> expectedBinary;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string bytes;
        while (bytes.size() < c.Size) bytes += "  Left = 1\r\n";
        bytes.resize(c.Size);
        if (c.ZeroAt != npos) bytes[c.ZeroAt] = '\0';
        const std::string path = folder / c.Name;
        WriteFile(path, bytes);
        SetOldModificationTime(path);
        if (c.ZeroAt != npos) expectedBinary.push_back(path);

        const FormFileContent content = ReadFormFile(path);
        EXPECT_EQ(content.Binary, c.ZeroAt != npos);
        EXPECT_EQ(content.Bytes, bytes.substr(0, c.BytesRead));
    }
    const testing::TreeState before = StateOfTree(folder.Path());

    MessageLog log;
    EXPECT_EQ(RemoveProperties(folder.Path(), false, {"Left"}, log), (RemovalTotals{std::size(cases), 1, 0}));
    std::vector<std::string> binary;
    for (const auto& e : log.All<event::BinaryFile>()) binary.push_back(e.Path);
    EXPECT_EQ(testing::Sorted(binary), testing::Sorted(expectedBinary));
    testing::TreeState after = StateOfTree(folder.Path());
    EXPECT_EQ(after.erase("text.dfm") + after.erase("text.BAK"), 2u);
    testing::TreeState expected = before;
    expected.erase("text.dfm");
    EXPECT_EQ(after, expected);
}

// A chain of folders below `root` whose full path is longer than path calls
// accept: built and read through descriptors, each call relative to the
// folder above.
class DeepFolder {
public:
    // Folders down to one whose path is `length` bytes long; the folder
    // `aboveLength` bytes long is passed on the way.
    DeepFolder(const std::string& root, std::size_t aboveLength, std::size_t length) {
        descriptors_.push_back(open(root.c_str(), O_DIRECTORY | O_CLOEXEC));
        std::size_t size = root.size();
        for (const std::size_t target : {aboveLength, length}) {
            while (size < target) {
                // Room for the "/" before each name; never a name of nothing.
                const std::size_t need = target - size;
                const std::size_t name = need > 402 ? 200 : need > 201 ? need / 2 : need - 1;
                Enter(std::string(name, 'd'));
                size += 1 + name;
            }
            if (target == aboveLength) above_ = descriptors_.back();
        }
        if (size != length) throw std::runtime_error("the chain came out at another length");
    }
    ~DeepFolder() {
        for (const int fd : descriptors_) close(fd);
        for (const int fd : extra_) close(fd);
    }
    DeepFolder(const DeepFolder&) = delete;
    DeepFolder& operator=(const DeepFolder&) = delete;

    int Deepest() const { return descriptors_.back(); }
    int Above() const { return above_; }

    // A further folder in `parent`, one of the chain's.
    int Add(int parent, const std::string& name) {
        if (mkdirat(parent, name.c_str(), 0755) != 0) throw std::runtime_error("mkdirat failed");
        const int fd = openat(parent, name.c_str(), O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) throw std::runtime_error("openat failed");
        extra_.push_back(fd);
        return fd;
    }

    static void Write(int folder, const std::string& name, std::string_view bytes) {
        const int fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 || write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
            throw std::runtime_error("cannot write " + name);
        close(fd);
    }
    static std::optional<std::string> Read(int folder, const std::string& name) {
        const int fd = openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return std::nullopt;
        std::string bytes(1 << 16, '\0');
        const ssize_t got = read(fd, bytes.data(), bytes.size());
        close(fd);
        bytes.resize(got < 0 ? 0 : std::size_t(got));
        return bytes;
    }

private:
    void Enter(const std::string& name) {
        const int parent = descriptors_.back();
        if (mkdirat(parent, name.c_str(), 0755) != 0) throw std::runtime_error("mkdirat failed");
        descriptors_.push_back(openat(parent, name.c_str(), O_DIRECTORY | O_CLOEXEC));
        if (descriptors_.back() < 0) throw std::runtime_error("openat failed");
    }

    std::vector<int> descriptors_;
    std::vector<int> extra_;
    int above_ = -1;
};

TEST(FormFileScan, AFileWhosePathIsTooLongForTheHostIsNotListedAndTheRunGoesOn) {
    TempFolder folder;
    WriteFile(folder / "a.dfm", kWithLeft);
    DeepFolder deep(folder.Path(), 3900, 4091);
    DeepFolder::Write(deep.Deepest(), "deep.dfm", kWithLeft);  // 4,100 bytes of path
    DeepFolder::Write(deep.Above(), "near.dfm", kWithLeft);    // 3,909 bytes

    const FormFileList list = FindFormFiles(folder.Path() + "/", "*.DFM", true);
    ASSERT_TRUE(list.Ok);
    ASSERT_EQ(list.Files.size(), 2u);
    EXPECT_EQ(list.Files[0], folder / "a.dfm");
    EXPECT_EQ(list.Files[1].size(), 3909u);

    MessageLog log;
    EXPECT_EQ(RemoveProperties(folder.Path(), true, {"Left"}, log), (RemovalTotals{2, 2, 0}));
    EXPECT_EQ(ReadFile(folder / "a.dfm"), kWithoutLeft);
    EXPECT_EQ(DeepFolder::Read(deep.Above(), "near.dfm"), kWithoutLeft);
    EXPECT_EQ(DeepFolder::Read(deep.Deepest(), "deep.dfm"), kWithLeft);
    EXPECT_EQ(DeepFolder::Read(deep.Deepest(), "deep.BAK"), std::nullopt);
}

// Runs over a folder of three form files with something to remove, of
// which `notProcessed` cannot be rewritten: the run gives the backup
// warning for it and goes on with the others, and a dry run foretells it.
void ExpectOneFileNotProcessedOfThree(const std::string& folder, const std::string& notProcessed, bool noBackup) {
    MessageLog dryLog;
    RunOptions dry;
    dry.Mode = RunMode::Predict;
    if (!noBackup) {
        EXPECT_EQ(RemoveProperties(folder, true, {"Left"}, dryLog, dry), (RemovalTotals{3, 2, 1}));
    }
    MessageLog log;
    RunOptions options;
    options.NoBackup = noBackup;
    const std::string error = RemovalErrorText([&] {
        EXPECT_EQ(RemoveProperties(folder, true, {"Left"}, log, options), (RemovalTotals{3, 2, 1}));
    });
    EXPECT_EQ(error, "(no RemovalError)");
    EXPECT_EQ(log.Messages, (std::vector<UserMessage>{BackupWarning(notProcessed), Statistics(3, 2, 1)}));
    if (!noBackup) {
        EXPECT_EQ(dryLog.Messages, log.Messages);
    }
}

// The new file's name is longer than the form file's: a form file whose
// path the host takes may have a new file's path that it does not. That
// file cannot be rewritten, like one whose folder refuses new entries; the
// run goes on with the rest, and a dry run says the same.
TEST(CommitProtocol, AFormFileWhoseNewFileNameIsTooLongForTheHostIsNotProcessedAndTheRunGoesOn) {
    for (const bool noBackup : {false, true}) {
        SCOPED_TRACE(noBackup ? "no backups" : "backups");
        TempFolder folder;
        WriteFile(folder / "a.dfm", kWithLeft);
        DeepFolder deep(folder.Path(), 3900, 4091);
        const std::string name = std::string(185, 'n') + ".dfm";  // 4,090 bytes of path
        DeepFolder::Write(deep.Above(), name, kWithLeft);
        const int later = deep.Add(deep.Above(), "s");
        DeepFolder::Write(later, "later.dfm", kWithLeft);  // listed after it
        const FormFileList list = FindFormFiles(folder.Path() + "/", "*.DFM", true);
        ASSERT_EQ(list.Files.size(), 3u);
        const std::string& tooLong = list.Files[1];
        ASSERT_EQ(tooLong.size(), 4090u);
        ASSERT_FALSE(host::PathFits(tooLong + kTemporarySuffix));

        ExpectOneFileNotProcessedOfThree(folder.Path(), tooLong, noBackup);
        EXPECT_EQ(DeepFolder::Read(deep.Above(), name), kWithLeft);
        EXPECT_EQ(DeepFolder::Read(later, "later.dfm"), kWithoutLeft);
        EXPECT_EQ(ReadFile(folder / "a.dfm"), kWithoutLeft);
    }
}

// The same where the new file's name alone is too long: a form file's name
// may take nearly all of a name's room, leaving none for the new file's
// suffix, however short its folder's path.
TEST(CommitProtocol, AFormFileWhoseNameLeavesNoRoomForTheNewFilesSuffixIsNotProcessedAndTheRunGoesOn) {
    for (const bool noBackup : {false, true}) {
        SCOPED_TRACE(noBackup ? "no backups" : "backups");
        TempFolder folder;
        WriteFile(folder / "a.dfm", kWithLeft);
        WriteFile(folder / "z.dfm", kWithLeft);
        const std::string longName = folder / (std::string(NAME_MAX - 8, 'n') + ".dfm");
        WriteFile(longName, kWithLeft);
        ASSERT_FALSE(host::PathFits(longName + kTemporarySuffix));

        ExpectOneFileNotProcessedOfThree(folder.Path(), longName, noBackup);
        EXPECT_EQ(ReadFile(longName), kWithLeft);
        EXPECT_EQ(ReadFile(folder / "a.dfm"), kWithoutLeft);
        EXPECT_EQ(ReadFile(folder / "z.dfm"), kWithoutLeft);
    }
}

// ---- Others at work on the same files ----

// What an editor or another program does to the form file while it is
// rewritten.
enum class Edit { Appended, SavedByRename, ModeChanged, AttributeSet };

const char* NameOf(Edit edit) {
    switch (edit) {
    case Edit::Appended: return "a line appended in place";
    case Edit::SavedByRename: return "saved anew by a rename";
    case Edit::ModeChanged: return "its mode changed";
    case Edit::AttributeSet: return "an extended attribute set";
    }
    return "?";
}

// An edit made at any step of the commit is never lost: the file keeps it,
// the new file and the backup made for it go, and the run says so and goes
// on with the next file.
TEST(CommitProtocol, AnEditMadeAtAnyStepOfTheCommitIsKeptWithTheWarning) {
    const std::string edited = std::string(kWithLeft) + "  Edited = 1\r\n";
    for (const bool noBackup : {false, true}) {
        for (const CommitStep step : {CommitStep::WriteTemporary, CommitStep::LinkBackup, CommitStep::MoveIntoPlace}) {
            if (noBackup && step == CommitStep::LinkBackup) continue;
            for (const Edit edit : {Edit::Appended, Edit::SavedByRename, Edit::ModeChanged, Edit::AttributeSet}) {
                SCOPED_TRACE(std::string(NameOf(edit)) + " before " + NameOf(step) +
                             (noBackup ? ", no backups" : ", backups"));
                TempFolder folder;
                const std::string path = folder / "a.dfm";
                const std::string later = folder / "b.dfm";
                WriteFile(path, kWithLeft);
                WriteFile(later, kWithLeft);
                SetOldModificationTime(path);
                RunOptions options;
                options.NoBackup = noBackup;
                const testing::CommitStepHookFor hook([&](CommitStep now, const std::string& file) {
                    if (now != step || file != path) return;
                    switch (edit) {
                    case Edit::Appended: {
                        const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
                        ASSERT_GE(fd, 0);
                        ASSERT_EQ(write(fd, "  Edited = 1\r\n", 14), 14);
                        close(fd);
                        break;
                    }
                    case Edit::SavedByRename:
                        WriteFile(path + ".swp", edited);
                        ASSERT_EQ(rename((path + ".swp").c_str(), path.c_str()), 0);
                        break;
                    case Edit::ModeChanged: ASSERT_EQ(chmod(path.c_str(), 0600), 0); break;
                    case Edit::AttributeSet:
                        ASSERT_EQ(setxattr(path.c_str(), "user.edit", "1", 1, 0), 0) << "no user attributes here";
                        break;
                    }
                });
                MessageLog log;
                EXPECT_EQ(RemoveProperties(folder.Path(), false, {"Left"}, log, options), (RemovalTotals{2, 1, 1}));
                ASSERT_FALSE(log.Messages.empty());
                EXPECT_EQ(log.Messages.front(), testing::ChangedWarning(path));
                const bool textEdited = edit == Edit::Appended || edit == Edit::SavedByRename;
                EXPECT_EQ(ReadFile(path), textEdited ? edited : kWithLeft);
                if (edit == Edit::AttributeSet) {
                    EXPECT_EQ(getxattr(path.c_str(), "user.edit", nullptr, 0), 1) << "the attribute is gone";
                }
                EXPECT_EQ(ReadFile(later), kWithoutLeft);
                EXPECT_FALSE(EntryExists(path + kTemporarySuffix));
                EXPECT_FALSE(EntryExists(folder / "a.BAK")) << "a backup stays beside a file that was not rewritten";
                EXPECT_EQ(StatOf(path).st_nlink, 1u);
            }
        }
    }
}

// A process that holds a new file locked until the test lets it go.
class LockHolder {
public:
    explicit LockHolder(const std::string& path) {
        int ready[2], release[2];
        if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(release, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        std::fflush(nullptr);
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            close(ready[0]);
            close(release[1]);
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            const bool locked = fd >= 0 && flock(fd, LOCK_EX) == 0 && write(fd, "object Live", 11) == 11;
            const char byte = locked ? 'y' : 'n';
            if (write(ready[1], &byte, 1) != 1) _exit(2);
            char ignored;
            while (read(release[0], &ignored, 1) < 0 && errno == EINTR) {}
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        release_ = release[1];
        char byte = 'n';
        if (read(ready[0], &byte, 1) != 1 || byte != 'y') throw std::runtime_error("the holder could not lock");
        close(ready[0]);
    }
    ~LockHolder() {
        close(release_);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

private:
    pid_t pid_ = -1;
    int release_ = -1;
};

// A new file that another process holds locked belongs to a live run: the
// form file is left with the warning, in a dry run too, and the live file
// stays. Leftovers nobody holds go, beside files that need no change too.
TEST(CommitProtocol, ANewFileAnotherProcessHoldsIsLeftAloneAndLeftoversNobodyHoldsGo) {
    for (const bool noBackup : {false, true}) {
        for (const bool dryRun : {true, false}) {
            SCOPED_TRACE(std::string(noBackup ? "no backups" : "backups") + (dryRun ? ", dry run" : ", real run"));
            TempFolder folder;
            const std::string held = folder / "held.dfm";
            WriteFile(held, kWithLeft);
            WriteFile(folder / "left.dfm", kWithLeft);
            WriteFile(folder / "left.dfm.strakel-new", "object Half");
            WriteFile(folder / "clean.dfm", kWithoutLeft);
            WriteFile(folder / "clean.dfm.strakel-new", "object Half");
            WriteFile(folder / "clean.BAK.strakel-new", "object Half");
            const LockHolder live(held + kTemporarySuffix);

            MessageLog log;
            RunOptions options;
            options.NoBackup = noBackup;
            options.Mode = dryRun ? RunMode::Predict : RunMode::Rewrite;
            EXPECT_EQ(RemoveProperties(folder.Path(), false, {"Left"}, log, options), (RemovalTotals{3, 1, 1}));
            EXPECT_EQ(log.Messages, (std::vector<UserMessage>{BackupWarning(held), Statistics(3, 1, 1)}));
            EXPECT_EQ(ReadFile(held), kWithLeft);
            EXPECT_EQ(ReadFile(held + kTemporarySuffix), "object Live");
            EXPECT_FALSE(EntryExists(folder / "held.BAK"));
            EXPECT_EQ(ReadFile(folder / "left.dfm"), dryRun ? kWithLeft : kWithoutLeft);
            EXPECT_EQ(EntryExists(folder / "left.dfm.strakel-new"), dryRun);
            EXPECT_EQ(EntryExists(folder / "clean.dfm.strakel-new"), dryRun);
            EXPECT_EQ(EntryExists(folder / "clean.BAK.strakel-new"), dryRun);
        }
    }
}

// A run looks for a file's leftovers at its turn where the scan saw a new
// file's name in its folder. One that a run which ended leaves there only
// later is cleared where the rewrite creates its new file.
TEST(CommitProtocol, ALeftoverLeftAfterTheScanIsClearedByTheRewrite) {
    for (const unsigned workers : {1u, 4u}) {
        for (const bool noBackup : {false, true}) {
            SCOPED_TRACE(std::to_string(workers) + (noBackup ? " workers, no backups" : " workers, backups"));
            TempFolder folder;
            WriteFile(folder / "a.dfm", kWithLeft);
            WriteFile(folder / "Sub/b.dfm", kWithLeft);
            WriteFile(folder / "Sub/Listed/c.dfm", kWithLeft);
            WriteFile(folder / "Sub/Listed/c.dfm.strakel-new", "object Half");
            MessageLog log;
            RunOptions options;
            options.NoBackup = noBackup;
            options.Workers = workers;
            // Long after the scan: as the rewrite of b.dfm begins, on
            // whichever thread takes its turn.
            const testing::CommitStepHookFor hook([&](CommitStep step, const std::string& path) {
                if (step == CommitStep::WriteTemporary && path == folder / "Sub/b.dfm")
                    WriteFile(folder / "Sub/b.dfm.strakel-new", "object Half");
            });
            EXPECT_EQ(RemoveProperties(folder.Path(), true, {"Left"}, log, options), (RemovalTotals{3, 3, 0}));
            EXPECT_EQ(log.Messages, (std::vector<UserMessage>{Statistics(3, 3, 0)}));
            for (const char* file : {"a.dfm", "Sub/b.dfm", "Sub/Listed/c.dfm"}) {
                EXPECT_EQ(ReadFile(folder / file), kWithoutLeft) << file;
                EXPECT_FALSE(EntryExists(folder / file + std::string(kTemporarySuffix))) << file;
            }
            EXPECT_EQ(EntryExists(folder / "Sub/b.BAK"), !noBackup);
        }
    }
}

// A second run over the same file, started at each step of the first one's
// commit: one of them rewrites the file, the other leaves it with a
// warning, and the file ends with its new text, never empty, never old
// with a new file left beside it.
TEST(CommitProtocol, ASecondRunStartedAtAnyStepOfACommitNeverLosesTheText) {
    for (const bool noBackup : {false, true}) {
        for (const CommitStep step : {CommitStep::WriteTemporary, CommitStep::LinkBackup, CommitStep::MoveIntoPlace}) {
            if (noBackup && step == CommitStep::LinkBackup) continue;
            SCOPED_TRACE(std::string("second run before ") + NameOf(step) + (noBackup ? ", no backups" : ", backups"));
            TempFolder folder;
            const std::string path = folder / "x.dfm";
            WriteFile(path, kWithLeft);
            RunOptions options;
            options.NoBackup = noBackup;
            MessageLog inner;
            std::optional<RemovalTotals> innerTotals;
            // The second run meets the hook too: only the first starts one.
            bool secondStarted = false;
            const testing::CommitStepHookFor hook([&](CommitStep now, const std::string&) {
                if (now != step || secondStarted) return;
                secondStarted = true;
                RunOptions second;
                second.NoBackup = noBackup;
                innerTotals = RemoveProperties(folder.Path(), false, {"Left"}, inner, second);
            });
            MessageLog outer;
            const std::optional<RemovalTotals> outerTotals =
                RemoveProperties(folder.Path(), false, {"Left"}, outer, options);
            ASSERT_TRUE(innerTotals && outerTotals);
            EXPECT_EQ(innerTotals->FilesChanged + outerTotals->FilesChanged, 1u);
            EXPECT_EQ(innerTotals->ErrorFiles + outerTotals->ErrorFiles, 1u);
            EXPECT_EQ(ReadFile(path), kWithoutLeft);
            EXPECT_FALSE(EntryExists(path + kTemporarySuffix));
            if (noBackup) {
                EXPECT_FALSE(EntryExists(folder / "x.BAK"));
            } else {
                EXPECT_EQ(ReadFile(folder / "x.BAK"), kWithLeft);
            }
        }
    }
}

// A backup name that is the file's own name, and a rewrite's new file,
// are never rewritten, whatever the masks; no mask lists a new file.
TEST(CommitProtocol, BackupsAndNewFilesAreNeverRewrittenWhateverTheMasks) {
    TempFolder folder;
    WriteFile(folder / "u.dfm", kWithoutLeft);
    WriteFile(folder / "u.BAK", kWithLeft);  // an earlier run's, the only copy of the old text
    WriteFile(folder / "a.dfm.strakel-new", kWithLeft);
    WriteFile(folder / "plain", kWithLeft);
    SetOldModificationTime(folder / "a.dfm.strakel-new");
    const Untouched backup{folder / "u.BAK"};
    const Untouched newFile{folder / "a.dfm.strakel-new"};

    for (const bool dryRun : {true, false}) {
        SCOPED_TRACE(dryRun ? "dry run" : "real run");
        const FormFileList listed =
            FindFormFiles(folder.Path() + "/", std::vector<std::string>{"*", "*.strakel-new"}, false);
        EXPECT_EQ(testing::Sorted(listed.Files),
                  testing::Sorted(TextLines{folder / "u.dfm", folder / "u.BAK", folder / "plain"}));
        RunOptions options;
        options.Mode = dryRun ? RunMode::Predict : RunMode::Rewrite;
        options.Masks = {"*.*"};
        MessageLog log;
        EXPECT_EQ(RemoveProperties(folder.Path(), false, {"Left"}, log, options), (RemovalTotals{2, 0, 1}));
        EXPECT_EQ(log.Messages, (std::vector<UserMessage>{BackupWarning(folder / "u.BAK"), Statistics(2, 0, 1)}));

        options.Masks = {"*"};
        MessageLog named;
        EXPECT_EQ(RemovePropertiesFromPaths({folder / "a.dfm.strakel-new", folder / "u.BAK"}, false, {"Left"}, named,
                                            options),
                  (RemovalTotals{2, 0, 2}));
        EXPECT_EQ(named.Messages, (std::vector<UserMessage>{BackupWarning(folder / "a.dfm.strakel-new"),
                                                            BackupWarning(folder / "u.BAK"), Statistics(2, 0, 2)}));
        backup.Expect();
        newFile.Expect();
    }
}

// A link to a form file, and a form file with another name, are left with
// the warning and a note why; the file a link leads to is rewritten where
// the run finds it itself.
TEST(CommitProtocol, ALinkAndAFileWithOtherHardLinksAreLeftWithANote) {
    for (const bool dryRun : {true, false}) {
        SCOPED_TRACE(dryRun ? "dry run" : "real run");
        TempFolder folder;
        const std::string real = folder / "shared/real.dfm";
        const std::string link = folder / "proj/link.dfm";
        const std::string hard = folder / "proj/hard.dfm";
        WriteFile(real, kWithLeft);
        WriteFile(folder / "other/hard.txt", kWithLeft);
        MakeFolders(folder / "proj");
        ASSERT_EQ(symlink("../shared/real.dfm", link.c_str()), 0);
        ASSERT_EQ(::link((folder / "other/hard.txt").c_str(), hard.c_str()), 0);
        RunOptions options;
        options.Mode = dryRun ? RunMode::Predict : RunMode::Rewrite;

        MessageLog log;
        EXPECT_EQ(RemoveProperties(folder / "proj", false, {"Left"}, log, options), (RemovalTotals{2, 0, 2}));
        EXPECT_EQ(testing::Sorted(std::vector<std::string>{log.Messages[0].Text, log.Messages[2].Text}),
                  testing::Sorted(
                      std::vector<std::string>{testing::LinkNote(link).Text, testing::HardLinksNote(hard).Text}));
        EXPECT_TRUE(S_ISLNK(StatOf(link).st_mode));
        EXPECT_EQ(StatOf(hard).st_nlink, 2u);
        EXPECT_FALSE(EntryExists(folder / "proj/link.BAK"));
        EXPECT_FALSE(EntryExists(folder / "proj/hard.BAK"));

        // Named with the file it leads to: that one is rewritten once.
        MessageLog named;
        EXPECT_EQ(RemovePropertiesFromPaths({link, real}, false, {"Left"}, named, options), (RemovalTotals{2, 1, 1}));
        EXPECT_EQ(named.Messages.front(), testing::LinkNote(link));
        EXPECT_EQ(ReadFile(real), dryRun ? kWithLeft : kWithoutLeft);
        EXPECT_EQ(ReadFile(hard), kWithLeft);
    }
}

// What blocks the new file's name: the dry run foresees it, and the real
// run leaves that file with the warning and goes on.
TEST(CommitProtocol, AFolderAtTheNewFilesNameIsForeseenByTheDryRunAndLeavesTheFileWithTheWarning) {
    for (const bool noBackup : {false, true}) {
        SCOPED_TRACE(noBackup ? "no backups" : "backups");
        TempFolder folder;
        WriteFile(folder / "a.dfm", kWithLeft);
        MakeFolders(folder / "a.dfm.strakel-new");
        WriteFile(folder / "b.dfm", kWithLeft);
        WriteFile(folder / "z.dfm", kWithLeft);
        ExpectOneFileNotProcessedOfThree(folder.Path(), folder / "a.dfm", noBackup);
        EXPECT_EQ(ReadFile(folder / "a.dfm"), kWithLeft);
        EXPECT_TRUE(std::filesystem::is_directory(folder / "a.dfm.strakel-new"));
        EXPECT_FALSE(EntryExists(folder / "a.BAK"));
    }
}

// Extended attributes of the original, the POSIX ACL among them, and no
// others: the new file is guarded as the old one was, never more widely.
TEST(CommitProtocol, TheNewFileKeepsTheExtendedAttributesAndTheAclOfTheOriginal) {
    const auto run = [](const std::vector<std::string>& command) {
        std::string line;
        for (const auto& part : command) line += "'" + part + "' ";
        return std::system((line + ">/dev/null 2>&1").c_str());
    };
    const auto acl = [](const std::string& path) {
        std::string text;
        FILE* const pipe = popen(("getfacl -cp '" + path + "' 2>/dev/null").c_str(), "r");
        if (pipe == nullptr) return text;
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
        pclose(pipe);
        return text;
    };
    for (const bool noBackup : {false, true}) {
        SCOPED_TRACE(noBackup ? "no backups" : "backups");
        TempFolder folder;
        const std::string path = folder / "a.dfm";
        const std::string plain = folder / "plain.dfm";
        WriteFile(path, kWithLeft);
        WriteFile(plain, kWithLeft);
        ASSERT_EQ(chmod(path.c_str(), 0640), 0);
        ASSERT_EQ(chmod(plain.c_str(), 0640), 0);
        if (run({"setfacl", "-m", "u:65534:rw", path}) != 0 ||
            run({"setfattr", "-n", "user.note", "-v", "kept", path}) != 0)
            GTEST_SKIP()
                << "the file system here takes no ACL or user attribute (setfacl and setfattr: packages acl, attr)";
        // A default ACL of the folder, which a new file inherits and the
        // plain file never had.
        ASSERT_EQ(run({"setfacl", "-d", "-m", "u:65534:rwx", folder.Path()}), 0);
        const std::string aclBefore = acl(path);
        const std::string plainBefore = acl(plain);
        ASSERT_NE(aclBefore.find("user:nobody:rw-"), std::string::npos) << aclBefore;
        const mode_t modeBefore = StatOf(path).st_mode & 07777;

        MessageLog log;
        RunOptions options;
        options.NoBackup = noBackup;
        EXPECT_EQ(RemoveProperties(folder.Path(), false, {"Left"}, log, options), (RemovalTotals{2, 2, 0}));
        EXPECT_EQ(ReadFile(path), kWithoutLeft);
        EXPECT_EQ(acl(path), aclBefore);
        EXPECT_EQ(StatOf(path).st_mode & 07777, modeBefore);
        EXPECT_EQ(acl(plain), plainBefore);
        EXPECT_EQ(StatOf(plain).st_mode & 07777, 0640u);
        char value[16] = {};
        EXPECT_EQ(getxattr(path.c_str(), "user.note", value, sizeof value), 4);
        EXPECT_STREQ(value, "kept");
    }
}

// The copy road: the run as the other user, over root's files (0644) in
// folders of that user's own, which protected_hardlinks refuses to link.
// Empty where it can be taken here, else why not.
std::string WhyNoCopyRoad() {
    if (std::string why = testing::WhyNoOtherUser(); !why.empty()) return why;
    if (ReadFile("/proc/sys/fs/protected_hardlinks") != "1\n") return "links to any file are allowed here";
    return "";
}

// Gives the tree's folders to the other user, who may then add entries
// beside root's form files but not link them.
void GiveFoldersAway(const KillTree& tree) {
    ASSERT_EQ(chmod(tree.Root().c_str(), 0755), 0);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree.Root())) {
        if (entry.is_directory()) {
            ASSERT_EQ(chown(entry.path().c_str(), kOtherUser, kOtherGroup), 0);
        }
    }
    ASSERT_EQ(chown(tree.Root().c_str(), kOtherUser, kOtherGroup), 0);
}

// Where links are refused, the backup is a copy: a kill before any step of
// that road leaves every file whole, the form file's path never empty, and
// the next run finishes.
TEST(CommitProtocol, AnEndBeforeAnyStepOfTheCopyRoadLeavesEveryFileWholeAndTheNextRunFinishes) {
    if (const std::string why = WhyNoCopyRoad(); !why.empty()) GTEST_SKIP() << why;
    KillTree tree(SmallForms(), false);
    EndBeforeEveryStep(
        tree, {CommitStep::WriteTemporary, CommitStep::LinkBackup, CommitStep::MoveIntoPlace}, Stage::Copied,
        [&] { GiveFoldersAway(tree); }, [] { testing::BecomeTheOtherUser(); });
}

// The same at random moments: a kill inside the backup copy's write leaves
// a cut-off copy under its new file's name, never at the backup name, and
// the next run removes it.
TEST(CommitProtocol, KillsAtRandomMomentsOfTheCopyRoadLeaveEveryFileWholeAndTheNextRunFinishes) {
    if (const std::string why = WhyNoCopyRoad(); !why.empty()) GTEST_SKIP() << why;
    HangGuard guard(50);
    KillTree tree(LargeForms(), false);
    // The road taken: each backup a copy of the other user's, not root's file.
    tree.Lay();
    GiveFoldersAway(tree);
    const ChildEnd end = InChild([&] {
        testing::BecomeTheOtherUser();
        MessageLog log;
        return TotalsText(tree.Run(log, tree.Options()));
    });
    ASSERT_EQ(end.Report, ::testing::PrintToString(RemovalTotals{tree.Size(), tree.Size(), 0}));
    for (std::size_t i = 0; i < tree.Size(); ++i) EXPECT_EQ(StatOf(tree.BackupOf(i)).st_uid, kOtherUser);

    KillAtRandomMoments(
        tree, "on the copy road", 5, [&] { GiveFoldersAway(tree); }, [] { testing::BecomeTheOtherUser(); });
}

}  // namespace
}  // namespace strakel

// Faults met by --check and --no-backup: a file that cannot be read, and a
// run killed at any moment.

#include "CliProcess.h"
#include "DeepFolder.h"
#include "CliTesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace strakel::cli::test {
namespace {

namespace fs = std::filesystem;

const std::string Form = CrLf({"object Form1: TForm1", "  Left = 8", "  Caption = 'Main'", "end"});

// A check never passes a file it could not read, neither as clean (0) nor
// as found (1).
TEST(CliCheck, AnUnreadableFileEndsTheRunWithStatus3) {
    TempFolder dir;
    WriteFile(dir / "a.DFM", Form);
    WriteFile(dir / "b.DFM", CrLf({"object Form2: TForm2", "end"}));
    ASSERT_EQ(::chmod((dir / "b.DFM").c_str(), 0), 0);
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    CliSetup setup;
    if (IsRoot()) setup.User = kOtherUser;  // root reads everything

    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--check", dir.Path(), "Left"},
          std::vector<std::string>{"--check", "--paths", "--name", "Left", dir / "b.DFM", dir / "a.DFM"},
          std::vector<std::string>{"--check", "--jobs", "4", dir.Path(), "Left"}}) {
        SCOPED_TRACE(arguments.front() + " " + arguments[1]);
        const CliResult result = RunCli(arguments, setup);
        EXPECT_EQ(result.ExitStatus, 3);
        EXPECT_EQ(result.Stderr, "strakel-cli: Cannot open file " + (dir / "b.DFM") + ": Permission denied\n");
    }
}

// A folder that lets the user read its files but add no entries, as a
// read-only checkout does: a check and a diff judge the text alone, while a
// dry run without backups foretells the real run's refusal.
TEST(CliCheck, AFolderThatRefusesNewEntriesIsStillCheckedAndDiffed) {
    TempFolder dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    const std::string folder = dir / "ro";
    const std::string path = folder + "/a.DFM";
    WriteFile(path, Form);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    CliSetup setup;
    if (IsRoot()) setup.User = kOtherUser;  // root may add entries anywhere
    const std::string warning = "warning: Can not create back up copy for file: " + path + "\nFile is not processed.\n";

    const CliResult check = RunCli({"--check", folder, "Left"}, setup);
    EXPECT_EQ(check.ExitStatus, 1);
    EXPECT_EQ(check.Stdout, path + ": 1\n");
    EXPECT_EQ(check.Stderr, "");

    const CliResult diff = RunCli({"--diff", folder, "Left"}, setup);
    EXPECT_EQ(diff.ExitStatus, 0);
    EXPECT_NE(diff.Stdout.find("-  Left = 8\r\n"), std::string::npos) << diff.Stdout;
    EXPECT_EQ(diff.Stderr, "");

    const CliResult dryRun = RunCli({"--dry-run", "--no-backup", folder, "Left"}, setup);
    const CliResult realRun = RunCli({"--no-backup", folder, "Left"}, setup);
    for (const CliResult* run : {&dryRun, &realRun}) {
        EXPECT_EQ(run->ExitStatus, 1);
        EXPECT_EQ(run->Stdout, "Total files found: 1\nProperties were removed from: 0\nError files: 1\n");
        EXPECT_EQ(run->Stderr, warning);
    }
    EXPECT_EQ(ReadFile(path), Form);
}

// SIGKILL at random moments of --no-backup runs: every form file is whole,
// its old text or its new one, and the next run finishes the work.
TEST(CliNoBackup, EveryFileIsWholeAfterAKill) {
    constexpr int FileCount = 120;
    const FormPair form = NoisyForm(4000, 7);
    auto formPath = [](const TempFolder& dir, int i) { return dir / NumberedName("f", i, ".DFM"); };
    auto makeTree = [&](const TempFolder& dir) {
        for (int i = 0; i < FileCount; ++i) WriteFile(formPath(dir, i), form.Original);
    };

    // How long a whole run takes here, to kill within it.
    std::chrono::steady_clock::duration whole;
    {
        TempFolder dir;
        makeTree(dir);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(RunCli({"--no-backup", dir.Path(), "Left"}).ExitStatus, 0);
        whole = std::chrono::steady_clock::now() - start;
    }

    std::mt19937 random(7);
    int cutShort = 0;
    for (int attempt = 0; attempt < 12; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        TempFolder dir;
        makeTree(dir);
        const auto delay = whole * (random() % 1000) / 1000;
        CliProcess cli({"--no-backup", "--jobs", attempt % 2 == 0 ? "1" : "4", dir.Path(), "Left"});
        std::this_thread::sleep_for(delay);
        ::kill(cli.Pid(), SIGKILL);
        const CliResult killed = cli.Wait();
        cutShort += killed.Signal == SIGKILL;

        int changed = 0;
        for (int i = 0; i < FileCount; ++i) {
            const std::string bytes = ReadFile(formPath(dir, i));
            ASSERT_TRUE(bytes == form.Original || bytes == form.Filtered) << formPath(dir, i);
            changed += bytes == form.Filtered;
        }
        const CliResult next = RunCli({"--no-backup", dir.Path(), "Left"});
        ASSERT_EQ(next.ExitStatus, 0) << next.Stderr;
        EXPECT_EQ(next.Stdout, "Total files found: " + std::to_string(FileCount) + "\nProperties were removed from: " +
                                   std::to_string(FileCount - changed) + "\nError files: 0\n");
        for (int i = 0; i < FileCount; ++i) ASSERT_EQ(ReadFile(formPath(dir, i)), form.Filtered) << formPath(dir, i);
        // No backups, and nothing that a scan lists.
        for (const fs::directory_entry& entry : fs::directory_iterator(dir.Path()))
            EXPECT_NE(entry.path().extension(), ".BAK") << entry.path();
    }
    EXPECT_GT(cutShort, 0) << "no kill came before the end of its run";
}

// Nothing passed over in silence: every entry within the scan's reach that
// it cannot take gets a note, and a check, which cannot pass what it could
// not read, ends with status 3; the real run goes on with the rest.
struct PassedOverCase {
    const char* Name;
    // Lays the tree beside a.DFM and returns the notes expected; a deep
    // folder it makes goes before the tree.
    std::function<std::string(const TempFolder&, std::optional<support::DeepFolder>&)> Lay;
    bool AsOtherUser = false;  // root lists every folder
};

void PrintTo(const PassedOverCase& c, std::ostream* out) { *out << c.Name; }

class CliPassedOver : public testing::TestWithParam<PassedOverCase> {};

TEST_P(CliPassedOver, GetsANoteAndFailsTheCheck) {
    const PassedOverCase& c = GetParam();
    CliSetup setup;
    if (c.AsOtherUser) {
        if (!IsRoot()) GTEST_SKIP() << "only root can act as another user";
        setup.User = kOtherUser;
    }
    TempFolder dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    WriteFile(dir / "a.DFM", Form);
    std::optional<support::DeepFolder> deep;
    const std::string notes = c.Lay(dir, deep);
    if (setup.User) {
        ASSERT_EQ(::chown(dir.Path().c_str(), *setup.User, *setup.User), 0);
        ASSERT_EQ(::chown((dir / "a.DFM").c_str(), *setup.User, *setup.User), 0);
    }

    const CliResult check = RunCli({"--check", dir.Path(), "Left"}, setup);
    EXPECT_EQ(check.ExitStatus, 3);
    EXPECT_EQ(check.Stdout, dir / "a.DFM" + ": 1\n");
    EXPECT_EQ(check.Stderr, notes);

    const CliResult run = RunCli({dir.Path(), "Left"}, setup);
    EXPECT_EQ(run.ExitStatus, 0);
    EXPECT_EQ(run.Stdout, "Total files found: 1\nProperties were removed from: 1\nError files: 0\n");
    EXPECT_EQ(run.Stderr, notes);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, CliPassedOver,
    testing::Values(PassedOverCase{"ALinkToNothing",
                                   [](const TempFolder& dir, std::optional<support::DeepFolder>&) {
                                       EXPECT_EQ(::symlink("missing.DFM", (dir / "gone.DFM").c_str()), 0);
                                       return "note: passed over, vanished or a link that leads nowhere: " +
                                              (dir / "gone.DFM") + "\n";
                                   }},
                    PassedOverCase{"AFolderThatCannotBeListed",
                                   [](const TempFolder& dir, std::optional<support::DeepFolder>&) {
                                       WriteFile(dir / "Locked/b.DFM", Form);
                                       EXPECT_EQ(::chmod((dir / "Locked").c_str(), 0), 0);
                                       return "note: passed over, folder cannot be listed: " + (dir / "Locked/") + "\n";
                                   },
                                   true},
                    PassedOverCase{"APathTooLong",
                                   [](const TempFolder& dir, std::optional<support::DeepFolder>& deep) {
                                       deep.emplace(dir.Path(), 4000);
                                       const std::string name = std::string(100, 'n') + ".DFM";
                                       deep->Make(name, Form);
                                       return "note: passed over, path too long: " + deep->Path() + "/" + name + "\n";
                                   }}),
    [](const testing::TestParamInfo<PassedOverCase>& info) { return std::string(info.param.Name); });

// The read-ahead gives way: workers that cannot start or that run out of
// memory, and descriptors that would run short, leave the run the outcome
// of --jobs 1, down to the last byte.
struct ScarceCase {
    const char* Name;
    std::string Jobs;
    std::vector<std::pair<int, rlim_t>> Limits;
    int FileCount;
    int LinesAFile;
    // Root may start any number of threads: a limit on processes binds
    // another user alone.
    bool AsOtherUser = false;
};

void PrintTo(const ScarceCase& c, std::ostream* out) { *out << c.Name; }

class CliReadAhead : public testing::TestWithParam<ScarceCase> {};

TEST_P(CliReadAhead, GivesWayToTheRunOfOneJob) {
    const ScarceCase& c = GetParam();
#ifdef __SANITIZE_ADDRESS__
    // AddressSanitizer reserves terabytes of address space and starts a
    // thread of its own at the end.
    GTEST_SKIP() << "limits of the address space and of processes bind AddressSanitizer first";
#endif
    CliSetup setup;
    if (c.AsOtherUser) {
        if (!IsRoot()) GTEST_SKIP() << "only root can act as another user";
        setup.User = kOtherUser;
    }
    const FormPair form = NoisyForm(c.LinesAFile, 7);
    const auto makeTree = [&](const TempFolder& dir) {
        for (int i = 0; i < c.FileCount; ++i) WriteFile(dir / NumberedName("f", i, ".DFM"), form.Original);
        if (setup.User) {
            for (const auto& entry : fs::recursive_directory_iterator(dir.Path())) {
                ASSERT_EQ(::chown(entry.path().c_str(), *setup.User, *setup.User), 0);
            }
            ASSERT_EQ(::chown(dir.Path().c_str(), *setup.User, *setup.User), 0);
        }
    };
    TempFolder alone;
    TempFolder scarce;
    makeTree(alone);
    makeTree(scarce);

    setup.WorkingFolder = alone.Path();
    const CliResult one = RunCli({"--jobs", "1", ".", "Left"}, setup);
    ASSERT_EQ(one.ExitStatus, 0) << one.Stderr;
    setup.WorkingFolder = scarce.Path();
    setup.Limits = c.Limits;
    const CliResult many = RunCli({"--jobs", c.Jobs, ".", "Left"}, setup);
    EXPECT_EQ(many.ExitStatus, one.ExitStatus) << many.Stderr;
    EXPECT_EQ(many.Stdout, one.Stdout);
    EXPECT_EQ(many.Stderr, one.Stderr);
    const auto bytesOf = [](const TreeSnapshot& tree) {
        std::map<std::string, std::string> bytes;
        for (const auto& [path, state] : tree) bytes[path] = state.Bytes;
        return bytes;
    };
    // Compared, not printed: the files are megabytes long.
    const auto written = bytesOf(Snapshot(scarce.Path()));
    EXPECT_TRUE(written == bytesOf(Snapshot(alone.Path())));
    EXPECT_TRUE(written.at("f0.DFM") == form.Filtered);
}

constexpr rlim_t MB = 1000 * 1024;  // as ulimit -v counts

INSTANTIATE_TEST_SUITE_P(Scarce, CliReadAhead,
                         testing::Values(
                             // Room for the run of one job, and for few or no thread stacks.
                             ScarceCase{"AddressSpaceForFewThreads", "8", {{RLIMIT_AS, 60 * MB}}, 6, 200000},
                             // Threads start, and the files they hold ahead outgrow the room.
                             ScarceCase{"AddressSpaceForFewFilesAhead", "8", {{RLIMIT_AS, 120 * MB}}, 6, 200000},
                             ScarceCase{"NoThreadCanBeMade", "4", {{RLIMIT_NPROC, 1}}, 200, 20, true},
                             // Three descriptors taken by the standard streams, five to spare:
                             // 64 workers reading at once left the run none for its new files.
                             ScarceCase{"EightDescriptors", "64", {{RLIMIT_NOFILE, 8}}, 200, 20},
                             // Room for a few workers beside what the run holds at once.
                             ScarceCase{"SixteenDescriptors", "64", {{RLIMIT_NOFILE, 16}}, 200, 20}),
                         [](const testing::TestParamInfo<ScarceCase>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace strakel::cli::test

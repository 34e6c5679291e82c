// What strakel-cli does while a longer run works: Ctrl-C never leaves a
// form file missing or cut short, and the progress line shows on a
// terminal only.

#include "CliProcess.h"
#include "CliTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <string>
#include <thread>
#include <vector>

namespace strakel::cli::test {
namespace {

namespace fs = std::filesystem;

constexpr int FileCount = 150;

// Large enough that writing takes a fair share of each file's turn.
FormPair MakeForm() { return NoisyForm(2000, 5); }

// The files in one folder, or one in each of many folders, which workers
// commit at once.
std::string FormFolder(const TempFolder& dir, int i, bool spread) {
    return spread ? dir / NumberedName("F", i, "") : dir.Path();
}

std::string FormPath(const TempFolder& dir, int i, bool spread) {
    return FormFolder(dir, i, spread) + "/" + NumberedName("f", i, ".DFM");
}

void WriteForms(const TempFolder& dir, const FormPair& form, bool spread) {
    for (int i = 0; i < FileCount; ++i) WriteFile(FormPath(dir, i, spread), form.Original);
}

int CountBackups(const TempFolder& dir) {
    int count = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir.Path()))
        count += entry.path().extension() == ".BAK";
    return count;
}

// Returns once the run has made its first backup, so it is under way.
void WaitUntilUnderWay(const TempFolder& dir) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (CountBackups(dir) == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
}

TEST(CliInterrupt, EveryFileIsWholeAfterCtrlC) {
    const FormPair form = MakeForm();
    // Each attempt interrupts a little later into the run.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const bool spread = attempt % 2 == 1;
        SCOPED_TRACE("attempt " + std::to_string(attempt) + (spread ? ", a folder a file" : ", one folder"));
        TempFolder dir;
        WriteForms(dir, form, spread);
        CliProcess cli({dir.Path(), "Left"});
        WaitUntilUnderWay(dir);
        std::this_thread::sleep_for(std::chrono::microseconds(250 * attempt));
        ::kill(cli.Pid(), SIGINT);
        const CliResult result = cli.Wait();
        EXPECT_TRUE(result.Signal == SIGINT || result.ExitStatus == 0)
            << "exit " << result.ExitStatus << ", signal " << result.Signal << ": " << result.Stderr;

        for (int i = 0; i < FileCount; ++i) {
            const std::string path = FormPath(dir, i, spread);
            const std::string backup = FormFolder(dir, i, spread) + "/" + NumberedName("f", i, ".BAK");
            ASSERT_TRUE(fs::is_regular_file(path)) << path << (fs::exists(backup) ? " (backup left)" : "");
            const std::string bytes = ReadFile(path);
            if (fs::exists(backup)) {
                EXPECT_EQ(bytes, form.Filtered) << path;
                EXPECT_EQ(ReadFile(backup), form.Original) << backup;
            } else {
                EXPECT_EQ(bytes, form.Original) << path;
            }
        }
        // No commit was cut off on another thread.
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir.Path()))
            EXPECT_NE(entry.path().extension(), ".strakel-new") << entry.path();
    }
}

// A run held up for longer than the progress delay, on a terminal and on a
// pipe.
class CliProgress : public testing::TestWithParam<bool> {};

TEST_P(CliProgress, ShownOnATerminalOnly) {
    const bool onTerminal = GetParam();
    TempFolder dir;
    WriteForms(dir, MakeForm(), false);
    CliSetup setup;
    setup.StderrTerminal = onTerminal;
    CliProcess cli({dir.Path(), "Left"}, setup);
    WaitUntilUnderWay(dir);
    ::kill(cli.Pid(), SIGSTOP);
    siginfo_t stopped{};
    ::waitid(P_PID, static_cast<id_t>(cli.Pid()), &stopped, WSTOPPED | WEXITED | WNOWAIT);
    // With a file still to do, a FileDone comes after the pause.
    const bool heldMidRun = CountBackups(dir) < FileCount;
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    ::kill(cli.Pid(), SIGCONT);
    const CliResult result = cli.Wait();
    if (!heldMidRun) GTEST_SKIP() << "the run was over before it could be held up";

    EXPECT_EQ(result.ExitStatus, 0);
    const std::string count = std::to_string(FileCount);
    EXPECT_EQ(result.Stdout,
              "Total files found: " + count + "\nProperties were removed from: " + count + "\nError files: 0\n");
    if (onTerminal)
        EXPECT_THAT(result.Stderr, testing::MatchesRegex("(\r[0-9]+/" + count + " files)+\r\x1b\\[K"));
    else
        EXPECT_EQ(result.Stderr, "");
}

INSTANTIATE_TEST_SUITE_P(Stderr, CliProgress, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Terminal" : "Pipe"; });

}  // namespace
}  // namespace strakel::cli::test

// Ctrl-C in the middle of a run never leaves a form file missing or cut
// short: each file is either as it was or rewritten with its backup.

#include "CliProcess.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace strakel::cli::test {
namespace {

namespace fs = std::filesystem;

constexpr int FileCount = 150;

struct FormPair {
    std::string Original;
    std::string Filtered;  // without its "Left =" lines
};

// Large enough that writing takes a fair share of each file's turn.
FormPair MakeForm() {
    std::vector<std::string> original{"object Form1: TForm1"};
    std::vector<std::string> filtered = original;
    for (int i = 0; i < 2000; ++i) {
        const std::string line = i % 5 == 0 ? "  Left = " + std::to_string(i)
                                            : "  Caption = 'a caption of some length " + std::to_string(i) + "'";
        original.push_back(line);
        if (i % 5 != 0) filtered.push_back(line);
    }
    original.emplace_back("end");
    filtered.emplace_back("end");
    return {CrLf(original), CrLf(filtered)};
}

bool AnyBackupIn(const std::string& folder) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".BAK") return true;
    return false;
}

TEST(CliInterrupt, EveryFileIsWholeAfterCtrlC) {
    const FormPair form = MakeForm();
    // Each attempt interrupts a little later into the run.
    for (int attempt = 0; attempt < 8; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        TempFolder dir;
        for (int i = 0; i < FileCount; ++i) WriteFile(dir / ("f" + std::to_string(i) + ".DFM"), form.Original);

        CliProcess cli({dir.Path(), "Left"});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!AnyBackupIn(dir.Path()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::microseconds(500 * attempt));
        ::kill(cli.Pid(), SIGINT);
        const CliResult result = cli.Wait();
        EXPECT_TRUE(result.Signal == SIGINT || result.ExitStatus == 0)
            << "exit " << result.ExitStatus << ", signal " << result.Signal << ": " << result.Stderr;

        for (int i = 0; i < FileCount; ++i) {
            const std::string path = dir / ("f" + std::to_string(i) + ".DFM");
            const std::string backup = dir / ("f" + std::to_string(i) + ".BAK");
            ASSERT_TRUE(fs::is_regular_file(path)) << path << (fs::exists(backup) ? " (backup left)" : "");
            const std::string bytes = ReadFile(path);
            if (fs::exists(backup)) {
                EXPECT_EQ(bytes, form.Filtered) << path;
                EXPECT_EQ(ReadFile(backup), form.Original) << backup;
            } else {
                EXPECT_EQ(bytes, form.Original) << path;
            }
        }
    }
}

}  // namespace
}  // namespace strakel::cli::test

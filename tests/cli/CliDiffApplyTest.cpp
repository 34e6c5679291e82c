// The diff that --diff prints, applied by the real `patch -p0` and
// `git apply -p0`, gives exactly the bytes that the real run writes, for
// files whose line ends the rewrite keeps, and otherwise those of the run
// with --keep-line-ends, as its header says.

#include "CliProcess.h"
#include "CliTesting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace strakel::cli::test {
namespace {

namespace fs = std::filesystem;

// The exit status of `command` run by the shell in `folder`.
int RunIn(const std::string& folder, const std::string& command) {
    const int status = std::system(("cd '" + folder + "' && " + command).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> LongForm() {
    std::vector<std::string> lines{"object Form1: TForm1"};
    for (int i = 0; i < 40; ++i)
        lines.push_back(i % 13 == 5 ? "  Left = " + std::to_string(i) : "  Tag = " + std::to_string(i));
    lines.emplace_back("end");
    return lines;
}

struct ApplyCase {
    const char* Name;
    std::string FileName;
    std::string Bytes;
    std::vector<std::string> Options;  // of both the diff and the real run
    // The diff gives the bytes of the real run with --keep-line-ends rather
    // than those of the real run: its hunks show the old lines.
    bool GivesKeptLineEnds = false;
};

void PrintTo(const ApplyCase& c, std::ostream* out) { *out << c.Name; }

class CliDiffApplies : public testing::TestWithParam<ApplyCase> {};

TEST_P(CliDiffApplies, ToTheBytesOfTheRealRun) {
    const ApplyCase& c = GetParam();
    TempFolder run;
    TempFolder patched;
    TempFolder applied;
    for (const TempFolder* dir : {&run, &patched, &applied}) WriteFile(*dir / c.FileName, c.Bytes);

    auto arguments = [&](std::vector<std::string> words) {
        words.insert(words.end(), c.Options.begin(), c.Options.end());
        for (const char* word : {"--paths", "--name", "Left", "--"}) words.emplace_back(word);
        words.push_back(c.FileName);
        return words;
    };
    CliSetup inRun;
    inRun.WorkingFolder = run.Path();
    const CliResult diff = RunCli(arguments({"--diff"}), inRun);
    ASSERT_EQ(diff.ExitStatus, 0) << diff.Stderr;
    ASSERT_FALSE(diff.Stdout.empty());
    TempFolder scratch;
    WriteFile(scratch / "change.diff", diff.Stdout);

    EXPECT_EQ(RunIn(patched.Path(), "patch -p0 -s --no-backup-if-mismatch < '" + (scratch / "change.diff") + "'"), 0)
        << diff.Stdout;
    EXPECT_EQ(RunIn(applied.Path(), "git apply -p0 --whitespace=nowarn '" + (scratch / "change.diff") + "'"), 0)
        << diff.Stdout;

    std::vector<std::string> real = arguments({"--no-backup"});
    if (c.GivesKeptLineEnds) real.insert(real.begin(), "--keep-line-ends");
    const CliResult written = RunCli(real, inRun);
    ASSERT_EQ(written.ExitStatus, 0) << written.Stderr;
    const std::string expected = ReadFile(run / c.FileName);
    ASSERT_NE(expected, c.Bytes);
    EXPECT_EQ(ReadFile(patched / c.FileName), expected) << diff.Stdout;
    EXPECT_EQ(ReadFile(applied / c.FileName), expected) << diff.Stdout;
    // Nothing else was made beside the file.
    EXPECT_EQ(std::distance(fs::directory_iterator(patched.Path()), fs::directory_iterator()), 1);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Files, CliDiffApplies,
    testing::Values(
        ApplyCase{"CrLf", "Unit1.dfm", CrLf({"object Form1: TForm1", "  Left = 8", "  Caption = 'Main'", "end"}), {}},
        ApplyCase{"CrLfSeveralHunks", "Unit1.dfm", CrLf(LongForm()), {}},
        ApplyCase{"CrLfMultiLineValue", "Unit1.dfm",
                  CrLf({"object Form1: TForm1", "  Left = (", "    1", "    2)", "  Top = 3", "end"}), {}},
        // patch and git apply leave an empty file, as the run writes one.
        ApplyCase{"CrLfEveryLineGoes", "Unit1.dfm", CrLf({"  Left = 1", "  Left = 2"}), {}},
        ApplyCase{"BlankInName", "my form.dfm", CrLf({"object Form1: TForm1", "  Left = 8", "end"}), {}},
        ApplyCase{"ControlBytesInName", "a\tb\x1b.dfm", CrLf({"object Form1: TForm1", "  Left = 8", "end"}), {}},
        ApplyCase{"LfKept", "Unit1.dfm", "object A\n  Left = 1\n  Top = 2\nend\n", {"--keep-line-ends"}},
        ApplyCase{"LastLineWithoutEndKept", "Unit1.dfm", "object A\r\n  Top = 2\r\n  Left = 1", {"--keep-line-ends"}},
        ApplyCase{"MixedEndsKept", "Unit1.dfm", "object A\r\n  Left = 1\n  Top = 2\nend\r\n", {"--keep-line-ends"}},
        // Without --keep-line-ends the header says that the line ends
        // change; the hunks are those of the removal alone.
        ApplyCase{"LfBecomesCrLf", "Unit1.dfm", "object A\n  Left = 1\n  Top = 2\nend\n", {}, true},
        ApplyCase{"LastLineGainsItsEnd", "Unit1.dfm", "object A\r\n  Left = 1\r\nend", {}, true},
        // A CR before a CR LF ends a form line of its own, but no line of
        // patch's: patch took the removed line for one already removed,
        // reversed the diff and inserted it a second time.
        ApplyCase{"CrBeforeCrLfKept", "Unit1.dfm", "object A\r\n  a\r\r\n  Left = 1\r\nend\r\n", {"--keep-line-ends"}},
        ApplyCase{"CrBeforeCrLfBecomesCrLf", "Unit1.dfm", "object A\r\n  a\r\r\n  Left = 1\r\nend\r\n", {}, true},
        ApplyCase{"RemovedLineBeforeCrLf", "Unit1.dfm", "object A\r\n  Left = 1\r\r\nend\r\n", {}},
        ApplyCase{"LoneCrInsideAnLfLineKept", "Unit1.dfm", "object A\n  a\r  Left = 1\r  b\nend\n", {"--keep-line-ends"}},
        ApplyCase{"CrKept", "Unit1.dfm", "object A\r  Left = 1\r  Top = 2\rend\r", {"--keep-line-ends"}},
        ApplyCase{"CrBecomesCrLf", "Unit1.dfm", "object A\r  Left = 1\r  Top = 2\rend\r", {}, true}),
    [](const testing::TestParamInfo<ApplyCase>& info) { return std::string(info.param.Name); });
// clang-format on

}  // namespace
}  // namespace strakel::cli::test

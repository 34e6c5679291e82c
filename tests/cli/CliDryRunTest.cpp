// --dry-run changes nothing on disk and reports exactly what a real run
// over the same tree then does.

#include "CliProcess.h"
#include "CliTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace strakel::cli::test {
namespace {

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string BackupOf(const std::string& path) { return path.substr(0, path.rfind('.')) + ".BAK"; }

// Relative path, bytes. With "Left" and "Top" as names.
const std::map<std::string, std::string> Tree{
    {"a.DFM", CrLf({"object A: TForm", "  Left = 1", "  Top = 2", "  Width = 3", "end"})},
    {"b.dfm", CrLf({"object B: TForm", "  Left = 1", "end"})},
    {"c.DFM", CrLf({"object C: TForm", "  Width = 3", "end"})},
    {"d.DFM", CrLf({"object D: TForm", "  Left = 1", "end"})},
    {"d.BAK", "an earlier backup"},
    {"sub/e.DFM", CrLf({"object E: TForm", "  Left = 1", "  ExplicitLeft = 1", "  Top = 2", "end"})},
    {"sub/deeper/g.DFM", "object G: TForm\n  Left = 1\n  Height = 4\nend\n"},
    {"sub/n.txt", "  Left = 1\r\n"},
    {".hidden/h.DFM", CrLf({"object H: TForm", "  Left = 1", "end"})},
};

struct DryRunCase {
    const char* Name;
    std::vector<std::string> Options;
    std::vector<std::string> Changes;  // "path: N" lines, path relative
    std::string Statistics;
};

void PrintTo(const DryRunCase& c, std::ostream* out) { *out << c.Name; }

class CliDryRun : public testing::TestWithParam<DryRunCase> {};

TEST_P(CliDryRun, ChangesNothingAndForetellsTheRealRun) {
    const DryRunCase& c = GetParam();
    TempFolder dir;
    for (const auto& [path, bytes] : Tree) WriteFile(dir / path, bytes);
    SetPastTimes(dir.Path());
    const TreeSnapshot before = Snapshot(dir.Path());

    auto arguments = [&](bool dryRun) {
        std::vector<std::string> words = c.Options;
        if (dryRun) words.push_back("--dry-run");
        for (const char* word : {dir.Path().c_str(), "Left", "Top"}) words.emplace_back(word);
        return words;
    };
    const std::string warning =
        "warning: Can not create back up copy for file: " + (dir / "d.DFM") + "\nFile is not processed.\n";

    const CliResult dry = RunCli(arguments(true));
    EXPECT_EQ(dry.ExitStatus, 1);
    EXPECT_EQ(dry.Stderr, warning);
    EXPECT_EQ(Snapshot(dir.Path()), before);

    // The "path: N" lines come first, in scan order, then the statistics.
    std::vector<std::string> lines = SplitLines(dry.Stdout);
    ASSERT_GE(lines.size(), 3u) << dry.Stdout;
    const std::vector<std::string> statistics(lines.end() - 3, lines.end());
    EXPECT_EQ(statistics, SplitLines(c.Statistics));
    std::vector<std::string> changes(lines.begin(), lines.end() - 3);
    std::vector<std::string> expectedChanges;
    for (const std::string& change : c.Changes) expectedChanges.push_back(dir / change);
    std::sort(changes.begin(), changes.end());
    std::sort(expectedChanges.begin(), expectedChanges.end());
    ASSERT_EQ(changes, expectedChanges);

    const CliResult real = RunCli(arguments(false));
    EXPECT_EQ(real.ExitStatus, dry.ExitStatus);
    EXPECT_EQ(real.Stderr, dry.Stderr);
    EXPECT_EQ(real.Stdout, c.Statistics);

    // Exactly the listed files changed, each losing N lines and keeping
    // its old bytes under its backup name; nothing else moved.
    TreeSnapshot expected = before;
    const TreeSnapshot after = Snapshot(dir.Path());
    for (const std::string& change : c.Changes) {
        const std::string path = change.substr(0, change.rfind(": "));
        const std::size_t removed = std::stoul(change.substr(change.rfind(": ") + 2));
        const std::string& old = before.at(path).Bytes;
        ASSERT_EQ(after.count(path), 1u) << path;
        const std::string& now = after.at(path).Bytes;
        EXPECT_EQ(std::count(now.begin(), now.end(), '\n') + removed,
                  static_cast<std::size_t>(std::count(old.begin(), old.end(), '\n')))
            << path;
        EXPECT_EQ(after.at(BackupOf(path)).Bytes, old) << path;
        // The rename and the new file touch the file's folder too.
        const std::size_t slash = path.rfind('/');
        for (const std::string& entry :
             {path, BackupOf(path), slash == std::string::npos ? "." : path.substr(0, slash)})
            expected[entry] = after.at(entry);
    }
    EXPECT_EQ(after, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, CliDryRun,
    testing::Values(DryRunCase{"WithSubfolders",
                               {},
                               {"a.DFM: 2", "b.dfm: 1", "sub/e.DFM: 3", "sub/deeper/g.DFM: 1"},
                               "Total files found: 6\nProperties were removed from: 4\nError files: 1\n"},
                    DryRunCase{"FolderAlone",
                               {"--no-subfolders"},
                               {"a.DFM: 2", "b.dfm: 1"},
                               "Total files found: 4\nProperties were removed from: 2\nError files: 1\n"}),
    [](const testing::TestParamInfo<DryRunCase>& info) { return std::string(info.param.Name); });

// A tree of every kind of file, many times over: the output of each mode,
// and what a real run leaves, are the same on one thread as on several.
TEST(CliJobs, SameOutputInTheSameOrderOnAnyNumberOfThreads) {
    auto makeTree = [](const TempFolder& dir) {
        for (int i = 0; i < 40; ++i) {
            const std::string n = std::to_string(i);
            WriteFile(dir / ("n" + n + ".DFM"), CrLf({"object N: TForm", "  Left = " + n, "  Top = 2", "end"}));
            WriteFile(dir / ("sub/lf" + n + ".dfm"), "object L: TForm\n  Left = " + n + "\nend\n");
            WriteFile(dir / ("c" + n + ".DFM"), CrLf({"object C: TForm", "  Width = " + n, "end"}));
            WriteFile(dir / ("t" + n + ".DFM"), CrLf({"object T: TForm", "  Top = " + n, "end"}));
            WriteFile(dir / ("t" + n + ".BAK"), "an earlier backup");
            WriteFile(dir / ("b" + n + ".DFM"), std::string("TPF0\0\x06TForm", 11));
        }
    };
    TempFolder one;
    TempFolder several;
    makeTree(one);
    makeTree(several);
    auto run = [](const std::vector<std::string>& mode, const TempFolder& dir, const char* jobs) {
        std::vector<std::string> arguments = mode;
        for (const char* word : {"--jobs", jobs, "--name", "Left", "--name", "Top"}) arguments.emplace_back(word);
        arguments.push_back(dir.Path());
        CliResult result = RunCli(arguments);
        result.Stdout = ReplaceAll(result.Stdout, dir.Path(), "{dir}");
        result.Stderr = ReplaceAll(result.Stderr, dir.Path(), "{dir}");
        return result;
    };

    // The modes that change nothing, over one tree.
    for (const std::vector<std::string>& mode :
         {std::vector<std::string>{"--dry-run"}, {"--check"}, {"--diff"}, {"--diff", "--keep-line-ends"}}) {
        SCOPED_TRACE(mode.front());
        const CliResult sequential = run(mode, one, "1");
        const CliResult parallel = run(mode, one, "6");
        EXPECT_EQ(parallel.ExitStatus, sequential.ExitStatus);
        EXPECT_EQ(parallel.Stdout, sequential.Stdout);
        EXPECT_EQ(parallel.Stderr, sequential.Stderr);
        EXPECT_NE(sequential.Stderr.find("note: left untouched, binary form file: "), std::string::npos);
    }

    // Real runs over two like trees, whose listing orders may differ.
    const CliResult sequential = run({}, one, "1");
    const CliResult parallel = run({}, several, "6");
    EXPECT_EQ(sequential.ExitStatus, 1);
    EXPECT_EQ(parallel.ExitStatus, sequential.ExitStatus);
    EXPECT_EQ(parallel.Stdout, sequential.Stdout);
    auto sortedLines = [](const std::string& text) {
        std::vector<std::string> lines = SplitLines(text);
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    EXPECT_EQ(sortedLines(parallel.Stderr), sortedLines(sequential.Stderr));
    TreeSnapshot a = Snapshot(one.Path());
    TreeSnapshot b = Snapshot(several.Path());
    ASSERT_EQ(a.size(), b.size());
    for (auto& [path, state] : a) {
        ASSERT_EQ(b.count(path), 1u) << path;
        EXPECT_EQ(b.at(path).Bytes, state.Bytes) << path;
    }
}

}  // namespace
}  // namespace strakel::cli::test

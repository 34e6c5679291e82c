// The unified diff of a rewrite: hunks, ranges, line ends and the header
// notes, and the same hunks as `diff -u` for texts of distinct lines.

#include "UnifiedDiff.h"

#include "CliTesting.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace strakel::cli {
namespace {

using test::CrLf;

std::string Lf(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\n";
    return bytes;
}

// "l1" to "lN".
std::vector<std::string> Numbered(int count) {
    std::vector<std::string> lines;
    for (int i = 1; i <= count; ++i) lines.push_back("l" + std::to_string(i));
    return lines;
}

std::vector<std::string> Without(std::vector<std::string> lines, std::initializer_list<int> numbers) {
    for (auto it = std::rbegin(numbers); it != std::rend(numbers); ++it) lines.erase(lines.begin() + (*it - 1));
    return lines;
}

struct DiffCase {
    const char* Name;
    std::string Path;
    std::string Old;
    std::string New;
    std::string Diff;
};

void PrintTo(const DiffCase& c, std::ostream* out) { *out << c.Name; }

class Diff : public testing::TestWithParam<DiffCase> {};

TEST_P(Diff, IsExactly) {
    const DiffCase& c = GetParam();
    EXPECT_EQ(UnifiedDiff(c.Path, c.Old, c.New), c.Diff);
}

const std::string Header = "--- a.dfm\n+++ a.dfm\n";

INSTANTIATE_TEST_SUITE_P(
    Rewrites, Diff,
    testing::Values(
        DiffCase{"OneLineInTheMiddle", "a.dfm", Lf(Numbered(10)), Lf(Without(Numbered(10), {5})),
                 Header + "@@ -2,7 +2,6 @@\n l2\n l3\n l4\n-l5\n l6\n l7\n l8\n"},
        DiffCase{"FirstLine", "a.dfm", Lf(Numbered(5)), Lf(Without(Numbered(5), {1})),
                 Header + "@@ -1,4 +1,3 @@\n-l1\n l2\n l3\n l4\n"},
        DiffCase{"LastLine", "a.dfm", Lf(Numbered(5)), Lf(Without(Numbered(5), {5})),
                 Header + "@@ -2,4 +2,3 @@\n l2\n l3\n l4\n-l5\n"},
        // Six unchanged lines between two changes join their hunks, seven
        // part them.
        DiffCase{"ChangesSixApart", "a.dfm", Lf(Numbered(9)), Lf(Without(Numbered(9), {1, 8})),
                 Header + "@@ -1,9 +1,7 @@\n-l1\n l2\n l3\n l4\n l5\n l6\n l7\n-l8\n l9\n"},
        DiffCase{"ChangesSevenApart", "a.dfm", Lf(Numbered(10)), Lf(Without(Numbered(10), {1, 9})),
                 Header + "@@ -1,4 +1,3 @@\n-l1\n l2\n l3\n l4\n@@ -6,5 +5,4 @@\n l6\n l7\n l8\n-l9\n l10\n"},
        DiffCase{"EveryLineGoes", "a.dfm", Lf(Numbered(3)), "", Header + "@@ -1,3 +0,0 @@\n-l1\n-l2\n-l3\n"},
        DiffCase{"TheOnlyLineGoes", "a.dfm", Lf({"x"}), "", Header + "@@ -1 +0,0 @@\n-x\n"},
        DiffCase{"CrLfKept", "a.dfm", CrLf({"a", "Left = 1", "b"}), CrLf({"a", "b"}),
                 Header + "@@ -1,3 +1,2 @@\n a\r\n-Left = 1\r\n b\r\n"},
        DiffCase{"LastLineWithoutEndKept", "a.dfm", "a\r\nLeft = 1\r\nb", "a\r\nb",
                 Header + "@@ -1,3 +1,2 @@\n a\r\n-Left = 1\r\n b\n\\ No newline at end of file\n"},
        DiffCase{"LastLineWithoutEndGoes", "a.dfm", "a\r\nb\r\nLeft = 1", "a\r\nb\r\n",
                 Header + "@@ -1,3 +1,2 @@\n a\r\n b\r\n-Left = 1\n\\ No newline at end of file\n"},
        // The rewrite ends every line with CR LF: the hunks show the old
        // lines, and the header says what else changes.
        DiffCase{"LfBecomesCrLf", "a.dfm", Lf({"a", "Left = 1", "b"}), CrLf({"a", "b"}),
                 "--- a.dfm\n+++ a.dfm\t(line ends become CR LF)\n@@ -1,3 +1,2 @@\n a\n-Left = 1\n b\n"},
        DiffCase{"LastLineGainsItsEnd", "a.dfm", "a\r\nLeft = 1\r\nb", CrLf({"a", "b"}),
                 "--- a.dfm\n+++ a.dfm\t(line ends become CR LF)\n@@ -1,3 +1,2 @@\n a\r\n-Left = 1\r\n"
                 " b\n\\ No newline at end of file\n"},
        // A CR alone ends a form line but not a line of patch's: it stays
        // inside its diff line, and a line that loses a form line is
        // removed and added again without it.
        DiffCase{"LoneCrKept", "a.dfm", "a\rLeft = 1\rb\r", "a\rb\r",
                 Header + "@@ -1 +1 @@\n-a\rLeft = 1\rb\r\n\\ No newline at end of file\n"
                          "+a\rb\r\n\\ No newline at end of file\n"},
        DiffCase{"LoneCrBecomesCrLf", "a.dfm", "a\rLeft = 1\rb\r", CrLf({"a", "b"}),
                 "--- a.dfm\n+++ a.dfm\t(line ends become CR LF)\n@@ -1 +1 @@\n"
                 "-a\rLeft = 1\rb\r\n\\ No newline at end of file\n+a\rb\r\n\\ No newline at end of file\n"},
        DiffCase{"LoneCrInsideAnLfLine", "a.dfm", "x\na\rLeft = 1\rb\nc\n", "x\na\rb\nc\n",
                 Header + "@@ -1,3 +1,3 @@\n x\n-a\rLeft = 1\rb\n+a\rb\n c\n"},
        DiffCase{"CrBeforeCrLfKept", "a.dfm", "x\r\na\r\r\nLeft = 1\r\ny\r\n", "x\r\na\r\r\ny\r\n",
                 Header + "@@ -1,4 +1,3 @@\n x\r\n a\r\r\n-Left = 1\r\n y\r\n"},
        // The form line "Left = 1" ends with the CR, the empty one after it
        // with the CR LF.
        DiffCase{"CrBeforeCrLfRemoved", "a.dfm", "x\r\nLeft = 1\r\r\ny\r\n", "x\r\n\r\ny\r\n",
                 Header + "@@ -1,3 +1,3 @@\n x\r\n-Left = 1\r\r\n+\r\n y\r\n"},
        DiffCase{"CrBeforeCrLfBecomesCrLf", "a.dfm", "x\r\na\r\r\nLeft = 1\r\ny\r\n", CrLf({"x", "a", "", "y"}),
                 "--- a.dfm\n+++ a.dfm\t(line ends become CR LF)\n@@ -1,4 +1,3 @@\n x\r\n a\r\r\n-Left = 1\r\n y\r\n"},
        // Two form lines of one diff line, the second of them at the start
        // of the next.
        DiffCase{"LoneCrLineJoinsTheNext", "a.dfm", "a\rLeft = 1\nb\nc\n", "a\rb\nc\n",
                 Header + "@@ -1,3 +1,2 @@\n-a\rLeft = 1\n-b\n+a\rb\n c\n"},
        DiffCase{"NothingRemoved", "a.dfm", Lf({"a"}), Lf({"a"}), Header},
        // Not a subsequence: the whole file is replaced.
        DiffCase{"NewTextNotASubsequence", "a.dfm", Lf({"a", "b"}), Lf({"c"}), Header + "@@ -1,2 +1 @@\n-a\n-b\n+c\n"},
        DiffCase{"OldTextEmpty", "a.dfm", "", Lf({"c"}), Header + "@@ -0,0 +1 @@\n+c\n"},
        DiffCase{"PathWithBlank", "my forms/a.dfm", Lf({"a", "b"}), Lf({"a"}),
                 "--- my forms/a.dfm\t\n+++ my forms/a.dfm\t\n@@ -1,2 +1 @@\n a\n-b\n"},
        DiffCase{"PathWithControlBytes", "a\tb\x1b.dfm", Lf({"a", "b"}), Lf({"a"}),
                 "--- \"a\\tb\\033.dfm\"\n+++ \"a\\tb\\033.dfm\"\n@@ -1,2 +1 @@\n a\n-b\n"}),
    [](const testing::TestParamInfo<DiffCase>& info) { return std::string(info.param.Name); });

// What `diff -u` prints for the two files, from its first "@@" on.
std::string DiffUHunks(const std::string& oldBytes, const std::string& newBytes) {
    test::TempFolder dir;
    test::WriteFile(dir / "old", oldBytes);
    test::WriteFile(dir / "new", newBytes);
    const std::string command = "diff -u '" + (dir / "old") + "' '" + (dir / "new") + "'";
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) throw std::runtime_error("cannot run diff");
    std::string out;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) out.append(buffer, got);
    const std::size_t hunks = out.find("\n@@ ");
    return hunks == std::string::npos ? "" : out.substr(hunks + 1);
}

// Random texts of distinct lines with random lines dropped, with LF and
// with CR LF line ends, with and without a line end after the last line:
// the hunks are those of `diff -u`, byte for byte.
TEST(DiffAgainstDiffU, SameHunksForDistinctLines) {
    std::mt19937 random(20261222);
    for (int round = 0; round < 60; ++round) {
        const int count = 1 + static_cast<int>(random() % 40);
        const std::string end = round % 2 == 0 ? "\n" : "\r\n";
        const bool lastUnended = round % 3 == 0;
        const unsigned dropOneIn = 2 + random() % 8;
        std::string oldBytes;
        std::string newBytes;
        for (int i = 1; i <= count; ++i) {
            const std::string line = "line " + std::to_string(i) + (i == count && lastUnended ? "" : end);
            oldBytes += line;
            // The last line stays when it has no line end: a rewrite that
            // keeps line ends never gives a last line one.
            if (random() % dropOneIn != 0 || (i == count && lastUnended)) newBytes += line;
        }
        SCOPED_TRACE(testing::PrintToString(oldBytes) + " to " + testing::PrintToString(newBytes));
        const std::string diff = UnifiedDiff("f.dfm", oldBytes, newBytes);
        ASSERT_TRUE(diff.starts_with(Header.substr(0, 4)));
        const std::size_t hunks = diff.find("\n@@ ");
        EXPECT_EQ(hunks == std::string::npos ? "" : diff.substr(hunks + 1), DiffUHunks(oldBytes, newBytes));
    }
}

// The exit status of `command` run by the shell in `folder`.
int RunIn(const std::string& folder, const std::string& command) {
    const int status = std::system(("cd '" + folder + "' && " + command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What the real patch and git apply make of the diff applied to `oldBytes`.
struct Applied {
    std::string ByPatch;
    std::string ByGit;
};

Applied Apply(const std::string& diff, const std::string& oldBytes) {
    test::TempFolder dir;
    test::WriteFile(dir / "change.diff", diff);
    Applied applied;
    for (const bool git : {false, true}) {
        test::TempFolder tree;
        test::WriteFile(tree / "f.dfm", oldBytes);
        const int status =
            RunIn(tree.Path(), git ? "git apply -p0 --whitespace=nowarn '" + (dir / "change.diff") + "'"
                                   : "patch -p0 --batch -s --no-backup-if-mismatch < '" + (dir / "change.diff") + "'");
        (git ? applied.ByGit : applied.ByPatch) = status == 0 ? test::ReadFile(tree / "f.dfm") : "refused";
    }
    return applied;
}

// Random form texts with every line end, a CR before a CR LF and CRs
// inside the lines of an LF text among them, random form lines dropped as
// a rewrite drops them: applied by the real patch and git apply, the diff
// gives the new bytes exactly, or where the rewrite ends every line with CR
// LF, says so and gives the old bytes without the dropped lines.
TEST(DiffApplied, GivesTheNewBytesWhateverTheLineEnds) {
    std::mt19937 random(20261225);
    static const char* const ends[] = {"\r\n", "\n", "\r"};
    for (int round = 0; round < 30; ++round) {
        const int count = 1 + static_cast<int>(random() % 14);
        std::string oldBytes;
        std::string keptEnds;  // the rewrite with --keep-line-ends
        std::string crLf;      // without
        int emptyLines = 0;
        for (int i = 1; i <= count; ++i) {
            // Empty lines among them, so that a CR alone meets a CR LF; an
            // empty line never ends with LF alone, which after a CR would
            // make one CR LF of the two.
            const std::string text = random() % 3 == 0 ? "" : "line " + std::to_string(i);
            std::string end = ends[random() % 3];
            if (text.empty() && end == "\n") end = "\r\n";
            if (text.empty()) ++emptyLines;
            if (i == count && random() % 3 == 0) end = "";
            oldBytes += text + end;
            if (random() % 3 == 0) continue;
            keptEnds += text + end;
            crLf += text + "\r\n";
        }
        if (keptEnds == oldBytes) continue;  // no rewrite, no diff
        SCOPED_TRACE(testing::PrintToString(oldBytes) + " to " + testing::PrintToString(keptEnds));
        const std::string exact = UnifiedDiff("f.dfm", oldBytes, keptEnds);
        EXPECT_EQ(exact.find("(line ends"), std::string::npos) << exact;
        const Applied applied = Apply(exact, oldBytes);
        EXPECT_EQ(applied.ByPatch, keptEnds) << exact;
        EXPECT_EQ(applied.ByGit, keptEnds) << exact;

        if (crLf == keptEnds) continue;
        const std::string noted = UnifiedDiff("f.dfm", oldBytes, crLf);
        const Applied oldEnds = Apply(noted, oldBytes);
        EXPECT_EQ(oldEnds.ByPatch, oldEnds.ByGit) << noted;
        // Other lines than those dropped may give the same bytes.
        if (noted.find("+++ f.dfm\t(line ends become CR LF)\n") == std::string::npos) {
            EXPECT_EQ(oldEnds.ByPatch, crLf) << noted;
            continue;
        }
        // An empty line kept may be matched to another one dropped, with
        // the same text and another line end; else the lines are told apart.
        if (emptyLines < 2)
            EXPECT_EQ(oldEnds.ByPatch, keptEnds) << noted;
        else
            EXPECT_NE(oldEnds.ByPatch, "refused") << noted;
    }
}

}  // namespace
}  // namespace strakel::cli

// The unified diff of a rewrite: hunks, ranges, line ends and the header
// notes, and the same hunks as `diff -u` for texts of distinct lines.

#include "UnifiedDiff.h"

#include "TempTree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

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
        DiffCase{"LoneCrShownAsLf", "a.dfm", "a\rLeft = 1\rb\r", CrLf({"a", "b"}),
                 "--- a.dfm\t(CR line ends shown as LF)\n+++ a.dfm\t(line ends become CR LF)\n"
                 "@@ -1,3 +1,2 @@\n a\n-Left = 1\n b\n"},
        DiffCase{"LoneCrKept", "a.dfm", "a\rLeft = 1\rb\r", "a\rb\r",
                 "--- a.dfm\t(CR line ends shown as LF)\n+++ a.dfm\n@@ -1,3 +1,2 @@\n a\n-Left = 1\n b\n"},
        DiffCase{"NothingRemoved", "a.dfm", Lf({"a"}), Lf({"a"}), Header},
        // Not a subsequence: the whole file is replaced.
        DiffCase{"NewTextNotASubsequence", "a.dfm", Lf({"a", "b"}), Lf({"c"}),
                 Header + "@@ -1,2 +1 @@\n-a\n-b\n+c\n"},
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

}  // namespace
}  // namespace strakel::cli

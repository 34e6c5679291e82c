// Where strakel-cli takes the names from, and that each reaches the run
// byte for byte and in order.

#include "CliProcess.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace strakel::cli::test {
namespace {

// The passes run in list order, and the result shows it: "Tag" first eats
// the "Tag = (" value (lines 6-7), so "Items" then takes line 8 as its
// value's end; "Items" first takes lines 6-7 and leaves line 8.
const std::vector<std::string> FormLines{
    "object Form1: TForm1",          // 0
    "  Left = 8",                    // 1
    "  ExplicitLeft = 2",            // 2
    "  Caption = 'Go Left = yes'",   // 3
    "  Tag = 5",                     // 4
    "  Items = (",                   // 5
    "    Tag = (",                   // 6
    "    a)",                        // 7
    "    b)",                        // 8
    "end",                           // 9
};

std::vector<int> AllBut(std::initializer_list<int> removed) {
    std::vector<int> kept;
    for (int i = 0; i < static_cast<int>(FormLines.size()); ++i)
        if (std::find(removed.begin(), removed.end(), i) == removed.end()) kept.push_back(i);
    return kept;
}

struct NamesCase {
    const char* Name;
    std::optional<std::string> NamesFile;  // written to names.txt
    std::string Stdin;
    std::vector<std::string> Arguments;    // "{names}" is names.txt, "{dir}" the form folder
    std::vector<int> KeptLines;            // of FormLines
};

const std::vector<int> LeftAndTagGone = AllBut({1, 2, 3, 4, 6, 7});
const std::vector<int> TagBeforeItems = AllBut({4, 5, 6, 7, 8});
const std::vector<int> ItemsBeforeTag = AllBut({4, 5, 6, 7});

void PrintTo(const NamesCase& c, std::ostream* out) { *out << c.Name; }

class CliNames : public testing::TestWithParam<NamesCase> {};

TEST_P(CliNames, RemoveWhatTheNamesSay) {
    const NamesCase& c = GetParam();
    TempFolder forms;
    TempFolder inputs;
    const std::string formPath = forms / "Unit1.DFM";
    const std::string original = CrLf(FormLines);
    WriteFile(formPath, original);
    if (c.NamesFile) WriteFile(inputs / "names.txt", *c.NamesFile);
    WriteFile(inputs / "stdin.txt", c.Stdin);

    std::vector<std::string> arguments;
    for (const std::string& argument : c.Arguments)
        arguments.push_back(
            ReplaceAll(ReplaceAll(argument, "{dir}", forms.Path()), "{names}", inputs / "names.txt"));
    CliSetup setup;
    setup.StdinPath = inputs / "stdin.txt";
    const CliResult result = RunCli(arguments, setup);
    ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;

    std::vector<std::string> kept;
    for (int line : c.KeptLines) kept.push_back(FormLines[line]);
    if (kept == FormLines) {
        EXPECT_EQ(ReadFile(formPath), original);
        EXPECT_EQ(Snapshot(forms.Path()).count("Unit1.BAK"), 0u);
    } else {
        EXPECT_EQ(ReadFile(formPath), CrLf(kept));
        EXPECT_EQ(ReadFile(forms / "Unit1.BAK"), original);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, CliNames,
    testing::Values(
        NamesCase{"Argument", std::nullopt, "", {"{dir}", "Left"}, AllBut({1, 2, 3})},
        NamesCase{"LetterCaseIgnored", std::nullopt, "", {"{dir}", "lEFT"}, AllBut({1, 2, 3})},
        NamesCase{"LeadingBlankKept", std::nullopt, "", {"{dir}", " Left"}, AllBut({3})},
        NamesCase{"TrailingBlankKept", std::nullopt, "", {"{dir}", "Left "}, AllBut({})},
        NamesCase{"BlankArgumentHasNoEffect", std::nullopt, "", {"{dir}", "", " \t", "Left"},
                  AllBut({1, 2, 3})},
        NamesCase{"FileWithLf", "Left\nTag\n", "", {"--names-file", "{names}", "{dir}"},
                  LeftAndTagGone},
        NamesCase{"FileWithCrLf", "Left\r\nTag\r\n", "", {"--names-file", "{names}", "{dir}"},
                  LeftAndTagGone},
        NamesCase{"FileWithoutLastLineEnd", "Left\nTag", "", {"--names-file", "{names}", "{dir}"},
                  LeftAndTagGone},
        NamesCase{"FileWithBlankLines", "\r\nLeft\n\n  \nTag\r\n\n", "",
                  {"--names-file", "{names}", "{dir}"}, LeftAndTagGone},
        NamesCase{"FileNamesKeepTheirBlanks", " Left\n", "", {"--names-file", "{names}", "{dir}"},
                  AllBut({3})},
        NamesCase{"EmptyFile", "", "", {"--names-file", "{names}", "{dir}"}, AllBut({})},
        NamesCase{"StandardInput", std::nullopt, "Left\r\nTag\r\n", {"--names-file", "-", "{dir}"},
                  LeftAndTagGone},
        NamesCase{"ArgumentsInOrder", std::nullopt, "", {"{dir}", "Tag", "Items"}, TagBeforeItems},
        NamesCase{"ArgumentsInOtherOrder", std::nullopt, "", {"{dir}", "Items", "Tag"},
                  ItemsBeforeTag},
        NamesCase{"FileBeforeArguments", "Tag\n", "", {"--names-file", "{names}", "{dir}", "Items"},
                  TagBeforeItems},
        NamesCase{"FileBeforeArgumentsWhereverGiven", "Items\n", "",
                  {"{dir}", "Tag", "--names-file", "{names}"}, ItemsBeforeTag},
        NamesCase{"SeveralFilesInOrder", "Items\n", "Tag\n",
                  {"--names-file", "-", "--names-file={names}", "{dir}"}, TagBeforeItems}),
    [](const testing::TestParamInfo<NamesCase>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace strakel::cli::test

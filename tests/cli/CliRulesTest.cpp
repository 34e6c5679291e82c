// Rules and presets over whole forms: what each removes and what remains,
// by the run over files and by the clean filter alike; and the rules and
// options refused.

#include "CliProcess.h"
#include "CliTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace strakel::cli::test {
namespace {

const std::vector<std::string> RuleForm{
    "object Form1: TForm1",                // 0
    "  Left = 8",                          // 1
    "  ExplicitLeft = 8",                  // 2
    "  Margins.Left = 3",                  // 3
    "  OldCreateOrder = False",            // 4
    "  Caption = 'ExplicitLeft = 1'",      // 5
    "  PixelsPerInch = 96",                // 6
    "  DesignSize = (",                    // 7
    "    120",                             // 8
    "    80)",                             // 9
    "  FormFactor.Width = 320",            // 10
    "  FormFactor.Height = 480",           // 11
    "  DesignerMasterStyle = 0",           // 12
    "  object Panel1: TPanel",             // 13
    "    ExplicitTop = 4",                 // 14
    "    ExplicitWidth = 100",             // 15
    "    Tag = 5",                         // 16
    "    OldCreateOrder = false",          // 17
    "    Hint = 'a'",                      // 18
    "  end",                               // 19
    "  object Data1: TDataModule1",        // 20
    "    OldCreateOrder = True",           // 21
    "    Tag = 05",                        // 22
    "  end",                               // 23
    "end",                                 // 24
};

struct RuleCase {
    const char* Name;
    std::vector<std::string> Options;
    std::vector<int> Removed;  // lines of RuleForm
};

void PrintTo(const RuleCase& c, std::ostream* out) { *out << c.Name; }

std::string Remaining(const std::vector<int>& removed) {
    std::vector<std::string> kept;
    for (int i = 0; i < static_cast<int>(RuleForm.size()); ++i)
        if (std::find(removed.begin(), removed.end(), i) == removed.end()) kept.push_back(RuleForm[i]);
    return CrLf(kept);
}

class CliRules : public testing::TestWithParam<RuleCase> {};

TEST_P(CliRules, RemoveWhatTheRuleSaysAndNothingElse) {
    const RuleCase& c = GetParam();
    TempFolder folder;
    const std::string original = CrLf(RuleForm);
    WriteFile(folder / "Unit1.dfm", original);
    WriteFile(folder / "form.txt", original);
    const std::string expected = Remaining(c.Removed);

    std::vector<std::string> arguments{"--no-config", "--no-backup"};
    arguments.insert(arguments.end(), c.Options.begin(), c.Options.end());
    std::vector<std::string> run = arguments;
    run.push_back(folder.Path());
    const CliResult result = RunCli(run);
    ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
    EXPECT_EQ(ReadFile(folder / "Unit1.dfm"), c.Removed.empty() ? original : expected);

    std::vector<std::string> filter = arguments;
    filter.push_back("--stdin");
    CliSetup setup;
    setup.StdinPath = folder / "form.txt";
    const CliResult filtered = RunCli(filter, setup);
    ASSERT_EQ(filtered.ExitStatus, 0) << filtered.Stderr;
    EXPECT_EQ(filtered.Stdout, c.Removed.empty() ? original : expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliRules,
    testing::Values(
        // A rule's NAME is the whole name; --name finds a name in longer ones
        // and in a value too.
        RuleCase{"WholeName", {"--rule", "Left"}, {1}},
        RuleCase{"NameOptionKeepsItsMeaning", {"--name", "Left"}, {1, 2, 3, 5}},
        RuleCase{"WholeNameInAnyLetterCase", {"--rule", "explicitleft"}, {2}},
        RuleCase{"DottedName", {"--rule", "Margins.Left"}, {3}},
        RuleCase{"Prefix", {"--rule", "Explicit*"}, {2, 14, 15}},
        RuleCase{"PrefixOfDottedNames", {"--rule", "FormFactor.*"}, {10, 11}},
        RuleCase{"PrefixIsNoSuffix", {"--rule", "Left*"}, {1}},
        RuleCase{"MultiLineValueGoesWithItsName", {"--rule", "DesignSize"}, {7, 8, 9}},
        // Identifiers in any letter case; numbers and strings byte for byte.
        RuleCase{"ValueIdentifier", {"--rule", "OldCreateOrder = False"}, {4, 17}},
        RuleCase{"ValueWithoutBlanks", {"--rule", "OldCreateOrder=FALSE"}, {4, 17}},
        RuleCase{"ValueNumber", {"--rule", "Tag = 5"}, {16}},
        RuleCase{"ValueNumberAsWritten", {"--rule", "Tag = 05"}, {22}},
        RuleCase{"ValueString", {"--rule", "Hint = 'a'"}, {18}},
        RuleCase{"ValueStringIsCaseExact", {"--rule", "Hint = 'A'"}, {}},
        RuleCase{"ValueHoldingAnEqualsSign", {"--rule", "Caption = 'ExplicitLeft = 1'"}, {5}},
        RuleCase{"PrefixWithValue", {"--rule", "Explicit* = 4"}, {14}},
        RuleCase{"ValueOfAMultiLineValueIsNotItsLines", {"--rule", "DesignSize = 120"}, {}},
        RuleCase{"SeveralRules", {"--rule", "Tag = 5", "--rule=Left", "--name", "Hint"}, {1, 16, 18}},
        // Presets: the names the designer writes that a running form does
        // without, and OldCreateOrder only where it holds its default.
        RuleCase{"PresetVcl", {"--preset", "vcl"}, {2, 4, 14, 15, 17}},
        RuleCase{"PresetFmx", {"--preset", "fmx"}, {12}},
        RuleCase{"PresetsAndRulesTogether", {"--preset", "vcl", "--preset=fmx", "--rule", "FormFactor.*"},
                 {2, 4, 10, 11, 12, 14, 15, 17}}),
    [](const testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.Name); });

struct RefusedCase {
    const char* Name;
    std::vector<std::string> Arguments;
    const char* Problem;
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.Name; }

class CliRefusedRules : public testing::TestWithParam<RefusedCase> {};

TEST_P(CliRefusedRules, EndWithTheUsageStatusTouchingNothing) {
    const RefusedCase& c = GetParam();
    TempFolder folder;
    WriteFile(folder / "Unit1.dfm", CrLf(RuleForm));
    SetPastTimes(folder.Path());
    const TreeSnapshot before = Snapshot(folder.Path());
    std::vector<std::string> arguments{"--no-config"};
    for (const std::string& argument : c.Arguments) arguments.push_back(ReplaceAll(argument, "{dir}", folder.Path()));
    const CliResult result = RunCli(arguments);
    EXPECT_EQ(result.ExitStatus, 2);
    EXPECT_NE(result.Stderr.find(c.Problem), std::string::npos) << result.Stderr;
    EXPECT_EQ(result.Stdout, "");
    EXPECT_EQ(Snapshot(folder.Path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliRefusedRules,
    testing::Values(
        RefusedCase{"EmptyRule", {"--rule", "", "{dir}"}, "rule '' is not NAME"},
        RefusedCase{"NoName", {"--rule", "= 5", "{dir}"}, "rule '= 5' is not NAME"},
        RefusedCase{"NoValue", {"--rule", "Tag =", "{dir}"}, "rule 'Tag =' has no value after '='"},
        RefusedCase{"BlankInName", {"--rule", "Explicit Left", "{dir}"}, "is not NAME"},
        RefusedCase{"StarAlone", {"--rule", "*", "{dir}"}, "rule '*' is not NAME"},
        RefusedCase{"StarInside", {"--rule", "Ex*Left", "{dir}"}, "is not NAME"},
        RefusedCase{"ByClassAfterAt", {"--rule", "PixelsPerInch@TDataModule", "{dir}"},
                    "names a class; rules by class are not supported yet"},
        RefusedCase{"ByClassBeforeADot", {"--rule", "TDataModule.PixelsPerInch = 96", "{dir}"},
                    "names a class; rules by class are not supported yet"},
        RefusedCase{"UnknownPreset", {"--preset", "qt", "{dir}"}, "no preset 'qt' (vcl|fmx|lcl)"},
        RefusedCase{"UnknownFormat", {"--check", "--format", "xml", "{dir}"}, "takes gnu or github, not 'xml'"},
        RefusedCase{"FormatWithoutCheck", {"--format", "gnu", "{dir}"}, "option '--format' needs '--check'"},
        RefusedCase{"FormatWithDiff", {"--check", "--diff", "--format=gnu", "{dir}"},
                    "options '--format' and '--diff' cannot be combined"},
        RefusedCase{"StdinWithAPath", {"--stdin", "{dir}"}, "option '--stdin' takes no FOLDER or PATH"},
        RefusedCase{"StdinWithCheck", {"--stdin", "--check"}, "options '--stdin' and '--check' cannot be combined"},
        RefusedCase{"StdinWithToText", {"--stdin", "--to-text"}, "options '--stdin' and '--to-text' cannot be combined"},
        RefusedCase{"StdinPathWithoutStdin", {"--stdin-path", "a.dfm", "{dir}"},
                    "option '--stdin-path' needs '--stdin'"},
        RefusedCase{"ConfigAndNoConfig", {"--config", "{dir}/x.toml", "{dir}"},
                    "options '--config' and '--no-config' cannot be combined"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.Name); });

// The filter passes through what it must not change, byte for byte: a
// binary form file, a path no mask takes, a text with nothing to remove.
TEST(CliStdin, PassesThroughWhatItMustNotChange) {
    TempFolder folder;
    struct Case {
        const char* Name;
        std::string Input;
        std::vector<std::string> Options;
    } cases[] = {
        {"binary", std::string("TPF0\0\x06TForm1\0  ExplicitLeft = 8\r\n", 30), {}},
        {"no mask takes the path", CrLf({"object A: TA", "  ExplicitLeft = 8", "end"}), {"--stdin-path", "a.pas"}},
        {"nothing to remove, LF", "object A: TA\n  Left = 8\nend", {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFile(folder / "input", c.Input);
        std::vector<std::string> arguments{"--no-config", "--stdin", "--preset", "vcl"};
        arguments.insert(arguments.end(), c.Options.begin(), c.Options.end());
        CliSetup setup;
        setup.StdinPath = folder / "input";
        const CliResult result = RunCli(arguments, setup);
        EXPECT_EQ(result.ExitStatus, 0) << result.Stderr;
        EXPECT_EQ(result.Stdout, c.Input);
    }
}

// Without --keep-line-ends a cleaned text has CR LF line ends; with it,
// only the removed lines go. Either way a second pass changes nothing.
TEST(CliStdin, ASecondPassChangesNothing) {
    TempFolder folder;
    const std::string input = "object A: TA\n  ExplicitLeft = 8\r  Left = 1\r\n  DesignSize = (\n 1\n 2)\nend";
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keep-line-ends" : "CR LF");
        std::vector<std::string> arguments{"--no-config", "--stdin", "--preset", "vcl", "--rule", "DesignSize"};
        if (keep) arguments.push_back("--keep-line-ends");
        std::string text = input;
        std::string first;
        for (int pass = 0; pass < 3; ++pass) {
            WriteFile(folder / "input", text);
            CliSetup setup;
            setup.StdinPath = folder / "input";
            const CliResult result = RunCli(arguments, setup);
            ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
            if (pass == 0) first = result.Stdout;
            EXPECT_EQ(result.Stdout, first) << "pass " << pass;
            text = result.Stdout;
        }
        EXPECT_EQ(first, keep ? "object A: TA\n  Left = 1\r\nend" : "object A: TA\r\n  Left = 1\r\nend\r\n");
    }
}

}  // namespace
}  // namespace strakel::cli::test

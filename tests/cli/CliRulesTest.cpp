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
    "object Form1: TForm1",            // 0
    "  Left = 8",                      // 1
    "  ExplicitLeft = 8",              // 2
    "  Margins.Left = 3",              // 3
    "  OldCreateOrder = False",        // 4
    "  Caption = 'ExplicitLeft = 1'",  // 5
    "  PixelsPerInch = 96",            // 6
    "  DesignSize = (",                // 7
    "    120",                         // 8
    "    80)",                         // 9
    "  FormFactor.Width = 320",        // 10
    "  FormFactor.Height = 480",       // 11
    "  DesignerMasterStyle = 0",       // 12
    "  object Panel1: TPanel",         // 13
    "    ExplicitTop = 4",             // 14
    "    ExplicitWidth = 100",         // 15
    "    Tag = 5",                     // 16
    "    OldCreateOrder = false",      // 17
    "    Hint = 'a'",                  // 18
    "  end",                           // 19
    "  object Data1: TDataModule1",    // 20
    "    OldCreateOrder = True",       // 21
    "    Tag = 05",                    // 22
    "  end",                           // 23
    "end",                             // 24
};

struct RuleCase {
    const char* Name;
    std::vector<std::string> Options;
    std::vector<int> Removed;  // lines of RuleForm
};

void PrintTo(const RuleCase& c, std::ostream* out) { *out << c.Name; }

// `form` without the lines `removed`, CR LF after each.
std::string Remaining(const std::vector<std::string>& form, const std::vector<int>& removed) {
    std::vector<std::string> kept;
    for (int i = 0; i < static_cast<int>(form.size()); ++i)
        if (std::find(removed.begin(), removed.end(), i) == removed.end()) kept.push_back(form[i]);
    return CrLf(kept);
}

// The run over a folder and the clean filter both leave `form` without the
// lines `removed` (as it was where there are none).
void ExpectBothRemove(const std::vector<std::string>& form, const std::vector<std::string>& options,
                      const std::vector<int>& removed) {
    TempFolder folder;
    const std::string original = CrLf(form);
    WriteFile(folder / "Unit1.dfm", original);
    WriteFile(folder / "form.txt", original);
    const std::string expected = removed.empty() ? original : Remaining(form, removed);

    std::vector<std::string> arguments{"--no-config", "--no-backup"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    std::vector<std::string> run = arguments;
    run.push_back(folder.Path());
    const CliResult result = RunCli(run);
    ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
    EXPECT_EQ(result.Stderr, "");
    EXPECT_EQ(ReadFile(folder / "Unit1.dfm"), expected);

    std::vector<std::string> filter = arguments;
    filter.push_back("--stdin");
    CliSetup setup;
    setup.StdinPath = folder / "form.txt";
    const CliResult filtered = RunCli(filter, setup);
    ASSERT_EQ(filtered.ExitStatus, 0) << filtered.Stderr;
    EXPECT_EQ(filtered.Stdout, expected);
}

class CliRules : public testing::TestWithParam<RuleCase> {};

TEST_P(CliRules, RemoveWhatTheRuleSaysAndNothingElse) {
    ExpectBothRemove(RuleForm, GetParam().Options, GetParam().Removed);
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
        RuleCase{"PresetsAndRulesTogether",
                 {"--preset", "vcl", "--preset=fmx", "--rule", "FormFactor.*"},
                 {2, 4, 10, 11, 12, 14, 15, 17}}),
    [](const testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.Name); });

// Rules by class, and the presets' rules for data modules and frames, over
// whole forms of the shapes the designers write.
struct ClassCase {
    const char* Name;
    std::vector<std::string> Form;
    std::vector<std::string> Options;
    std::vector<int> Removed;  // lines of Form
};

void PrintTo(const ClassCase& c, std::ostream* out) { *out << c.Name; }

// A form with a button, a label and a grid's columns.
const std::vector<std::string> ControlsForm{
    "object Form1: TForm1",       // 0
    "  Caption = 'Form1'",        // 1
    "  object Button1: TButton",  // 2
    "    Caption = 'OK'",         // 3
    "    Tag = 5",                // 4
    "    ExplicitLeft = 8",       // 5
    "  end",                      // 6
    "  object Label1: TLabel",    // 7
    "    Caption = 'Name'",       // 8
    "    Tag = 5",                // 9
    "  end",                      // 10
    "  object Grid1: TDBGrid",    // 11
    "    Width = 200",            // 12
    "    Columns = <",            // 13
    "      item",                 // 14
    "        Width = 64",         // 15
    "      end>",                 // 16
    "    Hint =",                 // 17
    "      'several' +",          // 18
    "      ' lines'",             // 19
    "  end",                      // 20
    "end",                        // 21
};

// A Delphi 11 data module; a Delphi 7 one (its place, OldCreateOrder).
const std::vector<std::string> DataModule11{
    "object DataModule1: TDataModule1",     // 0
    "  Height = 480",                       // 1
    "  Width = 640",                        // 2
    "  PixelsPerInch = 96",                 // 3
    "  object Connection1: TFDConnection",  // 4
    "    Left = 48",                        // 5
    "    Top = 32",                         // 6
    "  end",                                // 7
    "end",                                  // 8
};
const std::vector<std::string> DataModule7{
    "object dmMain: TdmMain",     // 0
    "  OldCreateOrder = False",   // 1
    "  OnCreate = dmMainCreate",  // 2
    "  Left = 192",               // 3
    "  Top = 107",                // 4
    "  Height = 150",             // 5
    "  Width = 215",              // 6
    "  PixelsPerInch = 96",       // 7
    "end",                        // 8
};

// Forms that scale: by the designer, one named as a data module, one with
// its TextHeight and Font taken away, and one that holds a data module's
// properties and its client size.
const std::vector<std::string> ScalingForm{
    "object Form1: TForm1",    // 0
    "  Left = 0",              // 1
    "  Top = 0",               // 2
    "  Caption = 'Form1'",     // 3
    "  ClientHeight = 300",    // 4
    "  ClientWidth = 400",     // 5
    "  Color = clBtnFace",     // 6
    "  Font.Height = -11",     // 7
    "  Font.Name = 'Tahoma'",  // 8
    "  PixelsPerInch = 96",    // 9
    "  TextHeight = 13",       // 10
    "end",                     // 11
};
const std::vector<std::string> FormNamedAsDataModule{
    "object DataModule1: TDataModule1",  // 0
    "  Caption = 'Data'",                // 1
    "  ClientHeight = 300",              // 2
    "  ClientWidth = 400",               // 3
    "  PixelsPerInch = 96",              // 4
    "  TextHeight = 13",                 // 5
    "end",                               // 6
};
const std::vector<std::string> FormWithoutTextHeight{
    "object Form1: TForm1",  // 0
    "  Height = 300",        // 1
    "  Width = 400",         // 2
    "  Color = clBtnFace",   // 3
    "  PixelsPerInch = 96",  // 4
    "end",                   // 5
};

// Lazarus: a data module, a frame, and a form that holds a frame inline.
const std::vector<std::string> LclDataModule{
    "object DataModule1: TDataModule1",  // 0
    "  OldCreateOrder = False",          // 1
    "  Height = 150",                    // 2
    "  Width = 150",                     // 3
    "  DesignLeft = 440",                // 4
    "  DesignTop = 124",                 // 5
    "end",                               // 6
};
const std::vector<std::string> LclFrame{
    "object Frame1: TFrame1",  // 0
    "  Left = 0",              // 1
    "  Height = 240",          // 2
    "  Top = 0",               // 3
    "  Width = 320",           // 4
    "  ClientHeight = 240",    // 5
    "  ClientWidth = 320",     // 6
    "  TabOrder = 0",          // 7
    "  DesignLeft = 370",      // 8
    "  DesignTop = 201",       // 9
    "end",                     // 10
};
const std::vector<std::string> LclFormWithInlineFrame{
    "object Form1: TForm1",        // 0
    "  Caption = 'Form1'",         // 1
    "  inline Frame1_1: TFrame1",  // 2
    "    Left = 8",                // 3
    "    TabOrder = 0",            // 4
    "    DesignLeft = 370",        // 5
    "    DesignTop = 201",         // 6
    "  end",                       // 7
    "end",                         // 8
};

class CliClassRules : public testing::TestWithParam<ClassCase> {};

TEST_P(CliClassRules, RemoveOnlyInObjectsOfTheClass) {
    ExpectBothRemove(GetParam().Form, GetParam().Options, GetParam().Removed);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliClassRules,
    testing::Values(
        // The class the object's header names, in either spelling of the rule.
        ClassCase{"AfterAt", ControlsForm, {"--rule", "Caption@TButton"}, {3}},
        ClassCase{"BeforeADot", ControlsForm, {"--rule", "TLabel.Caption"}, {8}},
        ClassCase{"ClassInAnyLetterCase", ControlsForm, {"--rule", "caption@tbutton"}, {3}},
        ClassCase{"ClassPrefix", ControlsForm, {"--rule", "Tag@TB*"}, {4}},
        ClassCase{"ClassOfTheFormsOwnObject", ControlsForm, {"--rule", "Caption@TForm1"}, {1}},
        ClassCase{"ClassIsNoPrefixWithoutStar", ControlsForm, {"--rule", "Caption@TBut"}, {}},
        ClassCase{"ClassAndValue", ControlsForm, {"--rule", "Tag@TLabel = 5"}, {9}},
        ClassCase{"ClassAndNamePrefix", ControlsForm, {"--rule", "Explicit*@TButton"}, {5}},
        // A removed property takes its value's lines with it; the items of a
        // collection are objects of their own, not the grid.
        ClassCase{"MultiLineValue", ControlsForm, {"--rule", "TDBGrid.Hint"}, {17, 18, 19}},
        ClassCase{"CollectionGoesWhole", ControlsForm, {"--rule", "Columns@TDBGrid"}, {13, 14, 15, 16}},
        ClassCase{"ItemsAreNotTheirHolder", ControlsForm, {"--rule", "Width@TDBGrid"}, {12}},
        ClassCase{"ClassBesideNames", ControlsForm, {"--rule", "Caption@TLabel", "--name", "Tag"}, {4, 8, 9}},
        // --preset vcl: PixelsPerInch of data modules, whatever the project
        // named their class; never of a form.
        ClassCase{"VclDataModule", DataModule11, {"--preset", "vcl"}, {3}},
        ClassCase{"VclOldDataModule", DataModule7, {"--preset", "vcl"}, {1, 7}},
        ClassCase{"VclInheritedDataModule",
                  {"inherited dmOrders: TdmOrders", "  Height = 150", "  Width = 215", "  PixelsPerInch = 96", "end"},
                  {"--preset", "vcl"},
                  {3}},
        ClassCase{"VclKeepsAFormsPixelsPerInch", ScalingForm, {"--preset", "vcl"}, {}},
        ClassCase{"VclKeepsItOfAFormNamedAsADataModule", FormNamedAsDataModule, {"--preset", "vcl"}, {}},
        ClassCase{"VclKeepsItOfAFormWithoutTextHeight", FormWithoutTextHeight, {"--preset", "vcl"}, {}},
        ClassCase{"VclKeepsItOfAFrame",
                  {"object Frame1: TFrame1", "  Left = 0", "  Top = 0", "  Width = 320", "  Height = 240",
                   "  PixelsPerInch = 96", "  TabOrder = 0", "end"},
                  {"--preset", "vcl"},
                  {}},
        ClassCase{"VclKeepsItOfAChildObject",
                  {"object Form1: TForm1", "  Caption = 'Form1'", "  object Inner: TInner", "    Height = 1",
                   "    Width = 1", "    PixelsPerInch = 96", "  end", "end"},
                  {"--preset", "vcl"},
                  {}},
        ClassCase{"VclNeedsADataModulesSize",
                  {"object Thing1: TThing1", "  PixelsPerInch = 96", "end"},
                  {"--preset", "vcl"},
                  {}},
        // The shape is read up to the end of the object's own properties:
        // where the text does not read that far, nothing is taken by class.
        ClassCase{"UnreadableBeforeTheEndOfItsProperties",
                  {"object DataModule1: TDataModule1", "  Height = 150", "  Width = 215", "  PixelsPerInch = 96",
                   "  Tag = 'never closed", "end"},
                  {"--preset", "vcl"},
                  {}},
        ClassCase{"DataModuleClassByName", FormNamedAsDataModule, {"--rule", "PixelsPerInch@TDataModule1"}, {4}},
        // --preset lcl: DesignLeft and DesignTop of data modules and frames,
        // not of a frame held inline by a form.
        ClassCase{"LclDataModule", LclDataModule, {"--preset", "lcl"}, {4, 5}},
        ClassCase{"LclFrame", LclFrame, {"--preset", "lcl"}, {8, 9}},
        ClassCase{"LclKeepsAnInlineFramesPlace", LclFormWithInlineFrame, {"--preset", "lcl"}, {}},
        ClassCase{"LclLeavesVclsRules", DataModule7, {"--preset", "lcl"}, {}},
        ClassCase{"VclLeavesLclsRules", LclFrame, {"--preset", "vcl"}, {}}),
    [](const testing::TestParamInfo<ClassCase>& info) { return std::string(info.param.Name); });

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

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, CliRefusedRules,
    testing::Values(
        RefusedCase{"EmptyRule", {"--rule", "", "{dir}"}, "rule '' is not NAME"},
        RefusedCase{"NoName", {"--rule", "= 5", "{dir}"}, "rule '= 5' is not NAME"},
        RefusedCase{"NoValue", {"--rule", "Tag =", "{dir}"}, "rule 'Tag =' has no value after '='"},
        RefusedCase{"BlankInName", {"--rule", "Explicit Left", "{dir}"}, "is not NAME"},
        RefusedCase{"StarAlone", {"--rule", "*", "{dir}"}, "rule '*' is not NAME"},
        RefusedCase{"StarInside", {"--rule", "Ex*Left", "{dir}"}, "is not NAME"},
        RefusedCase{"NoClassAfterAt", {"--rule", "PixelsPerInch@", "{dir}"},
                    "rule 'PixelsPerInch@' names no class after '@'"},
        RefusedCase{"ClassWithADot", {"--rule", "PixelsPerInch@Vcl.TForm", "{dir}"}, "names no class"},
        RefusedCase{"StarInsideAClass", {"--rule", "Tag@T*Button", "{dir}"}, "names no class"},
        RefusedCase{"NoNameBeforeAt", {"--rule", "@TButton", "{dir}"}, "rule '@TButton' is not NAME"},
        RefusedCase{"NoNameAfterTheClass", {"--rule", "TButton. = 5", "{dir}"}, "is not NAME"},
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
// clang-format on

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

// The filter never hands git a form that would no longer read where the
// input did: the input goes through unchanged, with the run's warning. A
// text that was no whole form to begin with is cleaned as before.
TEST(CliStdin, PassesThroughAFormThatWouldNoLongerRead) {
    TempFolder folder;
    struct Case {
        const char* Name;
        std::string Input;
        std::vector<std::string> Options;
        std::string Output;   // empty: the input
        std::string Warning;  // the path in the warning; empty: none
    } cases[] = {
        {"a list's closing line matched",
         CrLf({"object Form1: TForm1", "  Lines.Strings = (", "    'a'", "    'Left = 5')", "  Left = 1", "end"}),
         {"--name", "Left"},
         "",
         "standard input"},
        {"a continued string's piece matched, named by --stdin-path",
         CrLf({"object Form1: TForm1", "  Hint = 'a' +", "    'Tag = 1'", "  Tag = 1", "end"}),
         {"--name", "Tag", "--stdin-path", "forms/Unit1.dfm"},
         "",
         "forms/Unit1.dfm"},
        {"a fragment is cleaned all the same",
         CrLf({"  Lines.Strings = (", "    'Left = 5')", "  Left = 1"}),
         {"--name", "Left"},
         CrLf({"  Lines.Strings = ("}),
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFile(folder / "input", c.Input);
        std::vector<std::string> arguments{"--no-config", "--stdin"};
        arguments.insert(arguments.end(), c.Options.begin(), c.Options.end());
        CliSetup setup;
        setup.StdinPath = folder / "input";
        const CliResult result = RunCli(arguments, setup);
        EXPECT_EQ(result.ExitStatus, 0) << result.Stderr;
        EXPECT_EQ(result.Stdout, c.Output.empty() ? c.Input : c.Output);
        EXPECT_EQ(result.Stderr, c.Warning.empty() ? ""
                                                   : "warning: Can not remove properties from file: " + c.Warning +
                                                         "\nThe result would not be a valid form file. "
                                                         "File is not processed.\n");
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

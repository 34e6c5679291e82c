// The config file: which one holds for a path (nested folders, the .git
// boundary, relative paths, --config, --no-config), what its settings do,
// and that every fault in it ends the run naming its file, line and key.

#include "CliProcess.h"
#include "CliTesting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace strakel::cli::test {
namespace {

const std::string Form = CrLf({"object A: TA", "  ExplicitLeft = 8", "  Tag = 5", "  Hint = 'h'", "end"});

// A project below a ".git" folder, so that no file above the test's
// folder counts:
//   .git/  .strakel.toml (Tag)
//   a/.strakel.toml (Hint)   a/b/Unit1.dfm
//   c/Unit2.dfm
//   outer/.strakel.toml (Tag)   outer/repo/.git (a file, as in a worktree)   outer/repo/Unit3.dfm
class ConfigTree : public testing::Test {
protected:
    ConfigTree() {
        std::filesystem::create_directory(root.Path() + "/.git");
        WriteFile(root / ".strakel.toml", "rules = [\"Tag\"]\n");
        WriteFile(root / "a/.strakel.toml", "# the folder's own\nrules = [\n  \"Hint\",\n]\n");
        WriteFile(root / "a/b/Unit1.dfm", Form);
        WriteFile(root / "c/Unit2.dfm", Form);
        WriteFile(root / "outer/.strakel.toml", "rules = [\"Tag\"]\n");
        WriteFile(root / "outer/repo/.git", "gitdir: /nowhere\n");
        WriteFile(root / "outer/repo/Unit3.dfm", Form);
    }

    CliResult Run(std::vector<std::string> arguments, const std::string& folder = "") {
        for (std::string& argument : arguments) argument = ReplaceAll(argument, "{root}", root.Path());
        CliSetup setup;
        setup.WorkingFolder = folder.empty() ? root.Path() : root / folder;
        return RunCli(arguments, setup);
    }

    TempFolder root;
};

TEST_F(ConfigTree, EachPathTakesTheNearestConfigFileUpToTheGitFolder) {
    const CliResult listed = Run({"--list-rules", "--paths", "a/b/Unit1.dfm", "c/Unit2.dfm", "outer/repo/Unit3.dfm"});
    ASSERT_EQ(listed.ExitStatus, 0) << listed.Stderr;
    EXPECT_EQ(listed.Stdout,
              "# a/.strakel.toml: a/b/Unit1.dfm\n"
              "rule Hint\ta/.strakel.toml:3\n"
              "# .strakel.toml: c/Unit2.dfm\n"
              "rule Tag\t.strakel.toml:1\n"
              "# no config file: outer/repo/Unit3.dfm\n");

    // One run for each config file's paths, and one statistics message.
    const CliResult run = Run({"--paths", "--no-backup", "a/b/Unit1.dfm", "c/Unit2.dfm", "outer/repo/Unit3.dfm"});
    ASSERT_EQ(run.ExitStatus, 0) << run.Stderr;
    EXPECT_EQ(run.Stdout, "Total files found: 3\nProperties were removed from: 2\nError files: 0\n");
    EXPECT_EQ(ReadFile(root / "a/b/Unit1.dfm"), CrLf({"object A: TA", "  ExplicitLeft = 8", "  Tag = 5", "end"}));
    EXPECT_EQ(ReadFile(root / "c/Unit2.dfm"), CrLf({"object A: TA", "  ExplicitLeft = 8", "  Hint = 'h'", "end"}));
    EXPECT_EQ(ReadFile(root / "outer/repo/Unit3.dfm"), Form);
}

TEST_F(ConfigTree, RelativePathsWalkUpThroughTheCurrentFolder) {
    const struct {
        const char* Folder;
        std::vector<std::string> Arguments;
        const char* Listed;
    } cases[] = {
        {"a/b", {"--list-rules", "--paths", "Unit1.dfm"}, "rule Hint\t../.strakel.toml:3\n"},
        {"a/b", {"--list-rules"}, "rule Hint\t../.strakel.toml:3\n"},
        {"c", {"--list-rules", "."}, "rule Tag\t./../.strakel.toml:1\n"},
        {"a/b", {"--list-rules", "--paths", "../../c/Unit2.dfm"}, "rule Tag\t../../.strakel.toml:1\n"},
        {"a/b", {"--list-rules", "--paths", "{root}/c/Unit2.dfm"}, "rule Tag\t{root}/.strakel.toml:1\n"},
        {"outer/repo", {"--list-rules"}, ""},
        // --config takes the one named for every path, --no-config none.
        {"a/b", {"--list-rules", "--config", "{root}/outer/.strakel.toml"}, "rule Tag\t{root}/outer/.strakel.toml:1\n"},
        {"a/b", {"--list-rules", "--no-config", "--name", "Left"}, "name Left\tcommand line\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Folder) + ": " + c.Arguments.back());
        const CliResult result = Run(c.Arguments, c.Folder);
        EXPECT_EQ(result.ExitStatus, 0) << result.Stderr;
        EXPECT_EQ(result.Stdout, ReplaceAll(c.Listed, "{root}", root.Path()));
    }
}

TEST_F(ConfigTree, TheCommandLineAddsToTheConfigFile) {
    WriteFile(root / "a/.strakel.toml", "presets = \"fmx\"\nnames = [\"Left\"]\nrules = [\"Hint\"]\n");
    const CliResult result = Run({"--list-rules", "--preset", "vcl", "--rule", "Tag*", "--name", "Top", "a"});
    ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
    EXPECT_EQ(result.Stdout,
              "name Left\ta/.strakel.toml:2\n"
              "name Top\tcommand line\n"
              "rule DesignerMasterStyle\tpreset fmx, a/.strakel.toml:1\n"
              "rule Hint\ta/.strakel.toml:3\n"
              "rule ExplicitLeft\tpreset vcl\n"
              "rule ExplicitTop\tpreset vcl\n"
              "rule ExplicitWidth\tpreset vcl\n"
              "rule ExplicitHeight\tpreset vcl\n"
              "rule OldCreateOrder = False\tpreset vcl\n"
              "rule PixelsPerInch@TDataModule\tpreset vcl\n"
              "rule Tag*\t--rule\n");
}

// masks, exact, keep-line-ends and backup do what their options do; a
// --mask given replaces the file's masks.
TEST_F(ConfigTree, TheFilesOptionsTakeEffect) {
    WriteFile(root / "a/.strakel.toml",
              "masks = [\"*.lfm\"]\nnames = [\"Left\"]\nexact = true\nkeep-line-ends = true\nbackup = false\n");
    WriteFile(root / "a/Unit4.lfm", "object A: TA\n  Left = 1\n  ExplicitLeft = 8\nend\n");
    WriteFile(root / "a/Unit5.dfm", "object A: TA\n  Left = 1\nend\n");
    const CliResult result = Run({"a"});
    ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
    EXPECT_EQ(ReadFile(root / "a/Unit4.lfm"), "object A: TA\n  ExplicitLeft = 8\nend\n");
    EXPECT_EQ(ReadFile(root / "a/Unit5.dfm"), "object A: TA\n  Left = 1\nend\n");
    EXPECT_FALSE(std::filesystem::exists(root / "a/Unit4.BAK"));

    const CliResult masked = Run({"--mask", "*.dfm", "a"});
    ASSERT_EQ(masked.ExitStatus, 0) << masked.Stderr;
    EXPECT_EQ(ReadFile(root / "a/Unit5.dfm"), "object A: TA\nend\n");
}

struct FaultCase {
    const char* Name;
    const char* Text;
    const char* Error;  // after "strakel-cli: a/.strakel.toml:"
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.Name; }

class ConfigFaults : public ConfigTree, public testing::WithParamInterface<FaultCase> {};

TEST_P(ConfigFaults, EndTheRunNamingFileLineAndKey) {
    const FaultCase& c = GetParam();
    WriteFile(root / "a/.strakel.toml", c.Text);
    SetPastTimes(root.Path());
    const TreeSnapshot before = Snapshot(root.Path());
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"a"}, {"--paths", "--check", "a/b/Unit1.dfm"}, {"--list-rules", "a"}}) {
        SCOPED_TRACE(arguments.front());
        const CliResult result = Run(arguments);
        EXPECT_EQ(result.ExitStatus, 2);
        EXPECT_EQ(result.Stderr, std::string("strakel-cli: a/.strakel.toml:") + c.Error + "\n");
        EXPECT_EQ(result.Stdout, "");
    }
    CliSetup setup;
    setup.WorkingFolder = root.Path();
    setup.StdinPath = root / "a/b/Unit1.dfm";
    EXPECT_EQ(RunCli({"--stdin", "--stdin-path", "a/b/Unit1.dfm"}, setup).ExitStatus, 2);
    EXPECT_EQ(Snapshot(root.Path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConfigFaults,
    testing::Values(
        FaultCase{"UnknownKey", "rules = [\"Tag\"]\n\nbackups = false\n",
                  "3: unknown key 'backups' (known: presets, rules, names, exact, masks, keep-line-ends, backup)"},
        FaultCase{"Section", "[strakel]\nrules = [\"Tag\"]\n",
                  "1: unknown key 'strakel' (known: presets, rules, "
                  "names, exact, masks, keep-line-ends, backup)"},
        FaultCase{"BoolAsString", "keep-line-ends = \"yes\"\n", "1: key 'keep-line-ends': takes true or false"},
        FaultCase{"BoolAsNumber", "\nbackup = 0\n", "2: key 'backup': takes true or false"},
        FaultCase{"RulesAsString", "rules = \"Tag\"\n", "1: key 'rules': takes an array of strings"},
        FaultCase{"RuleOfAnotherType", "rules = [\n  \"Tag\",\n  5,\n]\n", "3: key 'rules': takes an array of strings"},
        FaultCase{"BadRule", "rules = [\"Tag\",\n \"Tag =\"]\n", "2: key 'rules': rule 'Tag =' has no value after '='"},
        FaultCase{"UnknownPreset", "presets = [\"vcl\", \"qt\"]\n", "1: key 'presets': no preset 'qt' (vcl|fmx|lcl)"},
        FaultCase{"EmptyMask", "masks = [\"*.dfm\", \"\"]\n", "1: key 'masks': a mask may not be empty"},
        // The TOML reader's own words.
        FaultCase{"KeyTwice", "rules = [\"Tag\"]\n\nrules = [\"Hint\"]\n",
                  "3: Error while parsing key-value pair: cannot redefine existing array 'rules'"},
        FaultCase{"NotToml", "rules = [\"Tag\"\n", "1: Error while parsing array: encountered end-of-file"}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.Name); });

// The message gives the system's reason where there is one; a folder is no
// file to read, and the system gave no reason for that.
TEST_F(ConfigTree, AConfigFileThatCannotBeReadEndsTheRun) {
    WriteFile(root / "locked.toml", "rules = [\"Tag\"]\n");
    ASSERT_EQ(::chmod((root / "locked.toml").c_str(), 0), 0);
    ASSERT_EQ(::chmod(root.Path().c_str(), 0755), 0);
    const struct {
        const char* Argument;
        const char* Reason;
    } cases[] = {
        {"--config=none.toml", ": No such file or directory"},
        {"--config=a", ""},
        {"--config=locked.toml", ": Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Argument);
        CliSetup setup;
        setup.WorkingFolder = root.Path();
        if (IsRoot()) setup.User = kOtherUser;  // root reads everything
        const CliResult result = RunCli({c.Argument, "a"}, setup);
        EXPECT_EQ(result.ExitStatus, 2);
        EXPECT_EQ(result.Stderr,
                  std::string("strakel-cli: cannot read config file ") + (c.Argument + 9) + c.Reason + "\n");
    }
}

}  // namespace
}  // namespace strakel::cli::test

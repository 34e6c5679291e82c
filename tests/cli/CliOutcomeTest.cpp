// Exit status, standard output and standard error of strakel-cli for each
// way a run can end, and what it leaves on disk.

#include "CliProcess.h"
#include "CommandLine.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace strakel::cli::test {
namespace {

using Files = std::map<std::string, std::string>;

const std::string Form = CrLf({"object Form1: TForm1", "  Left = 8", "  Caption = 'Main'", "end"});
const std::string FormFiltered = CrLf({"object Form1: TForm1", "  Caption = 'Main'", "end"});
const std::string Plain = CrLf({"object Form2: TForm2", "  Caption = 'Other'", "end"});

// Larger than the file size limit of the short-write case even after its
// one removable line is gone.
std::string LargeForm() {
    std::vector<std::string> lines{"object Form1: TForm1", "  Left = 8"};
    for (int i = 0; i < 200; ++i) lines.push_back("  Caption = 'line " + std::to_string(i) + "'");
    lines.push_back("end");
    return CrLf(lines);
}

std::string Statistics(int found, int changed, int errors) {
    return "Total files found: " + std::to_string(found) + "\nProperties were removed from: " +
           std::to_string(changed) + "\nError files: " + std::to_string(errors) + "\n";
}

std::string UsageError(const std::string& problem) {
    return "strakel-cli: " + problem +
           "\nUsage: strakel-cli [OPTIONS] FOLDER [NAME...]\n"
           "  or:  strakel-cli --paths [OPTIONS] [PATH...]\n"
           "Try 'strakel-cli --help' for more information.\n";
}

CliSetup FileSizeLimit(rlim_t bytes) {
    CliSetup setup;
    setup.FileSizeLimit = bytes;
    return setup;
}

CliSetup StdoutTo(const std::string& path) {
    CliSetup setup;
    setup.StdoutPath = path;
    return setup;
}

const std::string InvalidPath = "warning: Invalid path specified. Can not process.\n";

std::string Expand(const std::string& text, const std::string& dir) {
    return ReplaceAll(text, "{dir}", dir);
}

struct OutcomeCase {
    const char* Name;
    Files Before;
    std::vector<std::string> Arguments;   // "{dir}" stands for the fixture folder
    int ExitStatus;
    std::string Stdout;
    std::string Stderr;
    std::optional<Files> After;           // none: the tree stays exactly as it was
    CliSetup Setup{};
};

void PrintTo(const OutcomeCase& c, std::ostream* out) { *out << c.Name; }

class CliOutcome : public testing::TestWithParam<OutcomeCase> {};

TEST_P(CliOutcome, ExitStatusStreamsAndFiles) {
    const OutcomeCase& c = GetParam();
    TempFolder dir;
    for (const auto& [path, bytes] : c.Before) WriteFile(dir / path, bytes);
    SetPastTimes(dir.Path());
    const TreeSnapshot before = Snapshot(dir.Path());

    std::vector<std::string> arguments;
    for (const std::string& argument : c.Arguments) arguments.push_back(Expand(argument, dir.Path()));
    const CliResult result = RunCli(arguments, c.Setup);

    EXPECT_EQ(result.ExitStatus, c.ExitStatus);
    EXPECT_EQ(result.Stdout, Expand(c.Stdout, dir.Path()));
    EXPECT_EQ(result.Stderr, Expand(c.Stderr, dir.Path()));
    const TreeSnapshot after = Snapshot(dir.Path());
    if (!c.After) {
        EXPECT_EQ(after, before);
        return;
    }
    Files files;
    for (const auto& [path, state] : after)
        if (state.Kind == 'f') files[path] = state.Bytes;
    EXPECT_EQ(files, *c.After);
}

const Files OneForm{{"a.DFM", Form}};
const Files OneFormChanged{{"a.DFM", FormFiltered}, {"a.BAK", Form}};

INSTANTIATE_TEST_SUITE_P(
    Runs, CliOutcome,
    testing::Values(
        OutcomeCase{"RemovesAndKeepsBackup", {{"a.DFM", Form}, {"c.DFM", Plain}}, {"{dir}", "Left"},
                    0, Statistics(2, 1, 0), "",
                    Files{{"a.DFM", FormFiltered}, {"a.BAK", Form}, {"c.DFM", Plain}}},
        OutcomeCase{"NothingToRemove", {{"a.DFM", Form}, {"c.DFM", Plain}}, {"{dir}", "Width"}, 0,
                    Statistics(2, 0, 0), "", std::nullopt},
        OutcomeCase{"NoNames", OneForm, {"{dir}"}, 0, Statistics(1, 0, 0), "", std::nullopt},
        OutcomeCase{"NoFormFiles", {{"a.txt", Form}}, {"{dir}", "Left"}, 0, Statistics(0, 0, 0), "",
                    std::nullopt},
        OutcomeCase{"TakenBackupName", {{"a.DFM", Form}, {"a.BAK", "earlier backup"}},
                    {"{dir}", "Left"}, 1, Statistics(1, 0, 1),
                    "warning: Can not create back up copy for file: {dir}/a.DFM\n"
                    "File is not processed.\n",
                    std::nullopt},
        OutcomeCase{"DefaultScansSubfolders", {{"a.DFM", Form}, {"sub/b.DFM", Form}},
                    {"{dir}", "Left"}, 0, Statistics(2, 2, 0), "",
                    Files{{"a.DFM", FormFiltered}, {"a.BAK", Form}, {"sub/b.DFM", FormFiltered},
                          {"sub/b.BAK", Form}}},
        OutcomeCase{"NoSubfolders", {{"a.DFM", Form}, {"sub/b.DFM", Form}},
                    {"--no-subfolders", "{dir}", "Left"}, 0, Statistics(1, 1, 0), "",
                    Files{{"a.DFM", FormFiltered}, {"a.BAK", Form}, {"sub/b.DFM", Form}}},
        OutcomeCase{"FolderWithTrailingSeparator", OneForm, {"--dry-run", "{dir}/", "Left"}, 0,
                    "{dir}/a.DFM: 1\n" + Statistics(1, 1, 0), "", std::nullopt},
        OutcomeCase{"OptionsAfterArguments", OneForm, {"{dir}", "Left", "--dry-run"}, 0,
                    "{dir}/a.DFM: 1\n" + Statistics(1, 1, 0), "", std::nullopt},
        OutcomeCase{"DoubleDashEndsOptions", OneForm, {"--", "{dir}", "Left", "--dry-run"}, 0,
                    Statistics(1, 1, 0), "", OneFormChanged},
        OutcomeCase{"MissingFolder", OneForm, {"{dir}/none", "Left"}, 2, "", InvalidPath,
                    std::nullopt},
        OutcomeCase{"FolderIsAFile", OneForm, {"{dir}/a.DFM", "Left"}, 2, "", InvalidPath,
                    std::nullopt},
        OutcomeCase{"FolderIsNotTrimmed", OneForm, {"{dir} ", "Left"}, 2, "", InvalidPath,
                    std::nullopt},
        OutcomeCase{"ShortWriteRestoresTheFile", {{"a.DFM", LargeForm()}}, {"{dir}", "Left"}, 3, "",
                    "strakel-cli: Stream write error\n", Files{{"a.DFM", LargeForm()}},
                    FileSizeLimit(1000)},
        OutcomeCase{"UnwritableOutput", OneForm, {"{dir}", "Left"}, 3, "",
                    "strakel-cli: write error: No space left on device\n", OneFormChanged,
                    StdoutTo("/dev/full")},
        OutcomeCase{"Help", OneForm, {"--help"}, 0, std::string(HelpText()), "", std::nullopt},
        OutcomeCase{"HelpWinsOverARun", OneForm, {"{dir}", "Left", "--help"}, 0,
                    std::string(HelpText()), "", std::nullopt},
        OutcomeCase{"Version", {}, {"--version"}, 0, "strakel-cli " STRAKEL_VERSION "\n", "",
                    std::nullopt},
        OutcomeCase{"NoArguments", OneForm, {}, 2, "", UsageError("missing FOLDER"), std::nullopt},
        OutcomeCase{"OptionsOnly", OneForm, {"--dry-run", "--no-subfolders"}, 2, "",
                    UsageError("missing FOLDER"), std::nullopt},
        OutcomeCase{"UnknownOption", OneForm, {"--frobnicate", "{dir}", "Left"}, 2, "",
                    UsageError("unrecognized option '--frobnicate'"), std::nullopt},
        OutcomeCase{"ShortOption", OneForm, {"-n", "{dir}", "Left"}, 2, "",
                    UsageError("unrecognized option '-n'"), std::nullopt},
        OutcomeCase{"NamesFileWithoutValue", OneForm, {"{dir}", "--names-file"}, 2, "",
                    UsageError("option '--names-file' requires an argument"), std::nullopt},
        OutcomeCase{"FlagWithValue", OneForm, {"--dry-run=yes", "{dir}", "Left"}, 2, "",
                    UsageError("option '--dry-run' doesn't allow an argument"), std::nullopt},
        OutcomeCase{"MissingNamesFile", OneForm, {"--names-file", "{dir}/names.txt", "{dir}"}, 2, "",
                    "strakel-cli: cannot read names file '{dir}/names.txt': No such file or "
                    "directory\n",
                    std::nullopt},
        OutcomeCase{"NamesFileIsAFolder", OneForm, {"--names-file={dir}", "{dir}"}, 2, "",
                    "strakel-cli: cannot read names file '{dir}': Is a directory\n",
                    std::nullopt}),
    [](const testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace strakel::cli::test

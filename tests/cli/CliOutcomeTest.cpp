// Exit status, standard output and standard error of strakel-cli for each
// way a run can end, and what it leaves on disk.

#include "CliProcess.h"
#include "CommandLine.h"
#include "CliTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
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
// "Left" matches the line that closes the list: without it the form would
// not load.
const std::string ListForm = CrLf({"object Memo1: TMemo", "  Lines.Strings = (", "    'a'", "    'Left = 5')", "end"});
const std::string BrokenFormWarning =
    "warning: Can not remove properties from file: {dir}/a.DFM\n"
    "The result would not be a valid form file. File is not processed.\n";

// Larger than the file size limit of the short-write case even after its
// one removable line is gone.
std::string LargeForm() {
    std::vector<std::string> lines{"object Form1: TForm1", "  Left = 8"};
    for (int i = 0; i < 200; ++i) lines.push_back("  Caption = 'line " + std::to_string(i) + "'");
    lines.push_back("end");
    return CrLf(lines);
}

std::string Statistics(int found, int changed, int errors) {
    return "Total files found: " + std::to_string(found) +
           "\nProperties were removed from: " + std::to_string(changed) + "\nError files: " + std::to_string(errors) +
           "\n";
}

std::string UsageError(const std::string& problem) {
    return "strakel-cli: " + problem +
           "\nUsage: strakel-cli [OPTIONS] FOLDER [NAME...]\n"
           "  or:  strakel-cli --paths [OPTIONS] [PATH...]\n"
           "  or:  strakel-cli --stdin [--stdin-path PATH] [OPTIONS]\n"
           "Try 'strakel-cli --help' for more information.\n";
}

CliSetup FileSizeLimit(rlim_t bytes) {
    CliSetup setup;
    setup.FileSizeLimit = bytes;
    return setup;
}

CliSetup InFolder(const std::string& path) {
    CliSetup setup;
    setup.WorkingFolder = path;
    return setup;
}

CliSetup StdoutTo(const std::string& path) {
    CliSetup setup;
    setup.StdoutPath = path;
    return setup;
}

const std::string InvalidPath = "warning: Invalid path specified. Can not process.\n";

std::string Expand(const std::string& text, const std::string& dir) { return ReplaceAll(text, "{dir}", dir); }

struct OutcomeCase {
    const char* Name;
    Files Before;
    std::vector<std::string> Arguments;  // "{dir}" stands for the fixture folder
    int ExitStatus;
    std::string Stdout;
    std::string Stderr;
    std::optional<Files> After;  // none: the tree stays exactly as it was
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
    CliSetup setup = c.Setup;
    setup.WorkingFolder = Expand(setup.WorkingFolder, dir.Path());
    const CliResult result = RunCli(arguments, setup);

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
        OutcomeCase{"RemovesAndKeepsBackup",
                    {{"a.DFM", Form}, {"c.DFM", Plain}},
                    {"{dir}", "Left"},
                    0,
                    Statistics(2, 1, 0),
                    "",
                    Files{{"a.DFM", FormFiltered}, {"a.BAK", Form}, {"c.DFM", Plain}}},
        OutcomeCase{"NothingToRemove",
                    {{"a.DFM", Form}, {"c.DFM", Plain}},
                    {"{dir}", "Width"},
                    0,
                    Statistics(2, 0, 0),
                    "",
                    std::nullopt},
        OutcomeCase{"NoNames", OneForm, {"{dir}"}, 0, Statistics(1, 0, 0), "", std::nullopt},
        OutcomeCase{"NoFormFiles", {{"a.txt", Form}}, {"{dir}", "Left"}, 0, Statistics(0, 0, 0), "", std::nullopt},
        OutcomeCase{"TakenBackupName",
                    {{"a.DFM", Form}, {"a.BAK", "earlier backup"}},
                    {"{dir}", "Left"},
                    1,
                    Statistics(1, 0, 1),
                    "warning: Can not create back up copy for file: {dir}/a.DFM\n"
                    "File is not processed.\n",
                    std::nullopt},
        // A form that would no longer load is left as it is, with a warning,
        // in every mode.
        OutcomeCase{"FormWouldBreak",
                    {{"a.DFM", ListForm}, {"c.DFM", Form}},
                    {"{dir}", "Left"},
                    1,
                    Statistics(2, 1, 1),
                    BrokenFormWarning,
                    Files{{"a.DFM", ListForm}, {"c.DFM", FormFiltered}, {"c.BAK", Form}}},
        OutcomeCase{"FormWouldBreakInDryRun",
                    {{"a.DFM", ListForm}},
                    {"--dry-run", "{dir}", "Left"},
                    1,
                    Statistics(1, 0, 1),
                    BrokenFormWarning,
                    std::nullopt},
        OutcomeCase{"FormWouldBreakInCheck",
                    {{"a.DFM", ListForm}},
                    {"--check", "{dir}", "Left"},
                    1,
                    "",
                    BrokenFormWarning,
                    std::nullopt},
        OutcomeCase{"FormWouldBreakInDiff",
                    {{"a.DFM", ListForm}},
                    {"--diff", "{dir}", "Left"},
                    1,
                    "",
                    BrokenFormWarning,
                    std::nullopt},
        OutcomeCase{"DefaultScansSubfolders",
                    {{"a.DFM", Form}, {"sub/b.DFM", Form}},
                    {"{dir}", "Left"},
                    0,
                    Statistics(2, 2, 0),
                    "",
                    Files{{"a.DFM", FormFiltered}, {"a.BAK", Form}, {"sub/b.DFM", FormFiltered}, {"sub/b.BAK", Form}}},
        OutcomeCase{"NoSubfolders",
                    {{"a.DFM", Form}, {"sub/b.DFM", Form}},
                    {"--no-subfolders", "{dir}", "Left"},
                    0,
                    Statistics(1, 1, 0),
                    "",
                    Files{{"a.DFM", FormFiltered}, {"a.BAK", Form}, {"sub/b.DFM", Form}}},
        OutcomeCase{"FolderWithTrailingSeparator",
                    OneForm,
                    {"--dry-run", "{dir}/", "Left"},
                    0,
                    "{dir}/a.DFM: 1\n" + Statistics(1, 1, 0),
                    "",
                    std::nullopt},
        OutcomeCase{"OptionsAfterArguments",
                    OneForm,
                    {"{dir}", "Left", "--dry-run"},
                    0,
                    "{dir}/a.DFM: 1\n" + Statistics(1, 1, 0),
                    "",
                    std::nullopt},
        OutcomeCase{"DoubleDashEndsOptions",
                    OneForm,
                    {"--", "{dir}", "Left", "--dry-run"},
                    0,
                    Statistics(1, 1, 0),
                    "",
                    OneFormChanged},
        OutcomeCase{"MissingFolder", OneForm, {"{dir}/none", "Left"}, 2, "", InvalidPath, std::nullopt},
        OutcomeCase{"FolderIsAFile", OneForm, {"{dir}/a.DFM", "Left"}, 2, "", InvalidPath, std::nullopt},
        OutcomeCase{"FolderIsNotTrimmed", OneForm, {"{dir} ", "Left"}, 2, "", InvalidPath, std::nullopt},
        OutcomeCase{"ShortWriteRestoresTheFile",
                    {{"a.DFM", LargeForm()}},
                    {"{dir}", "Left"},
                    3,
                    "",
                    "strakel-cli: Stream write error: File too large\n",
                    Files{{"a.DFM", LargeForm()}},
                    FileSizeLimit(1000)},
        OutcomeCase{"UnwritableOutput",
                    OneForm,
                    {"{dir}", "Left"},
                    3,
                    "",
                    "strakel-cli: write error: No space left on device\n",
                    OneFormChanged,
                    StdoutTo("/dev/full")},
        OutcomeCase{"Help", OneForm, {"--help"}, 0, std::string(HelpText()), "", std::nullopt},
        OutcomeCase{"HelpWinsOverARun",
                    OneForm,
                    {"{dir}", "Left", "--help"},
                    0,
                    std::string(HelpText()),
                    "",
                    std::nullopt},
        OutcomeCase{"Version", {}, {"--version"}, 0, "strakel-cli " STRAKEL_VERSION "\n", "", std::nullopt},
        OutcomeCase{"NoArguments", OneForm, {}, 2, "", UsageError("missing FOLDER"), std::nullopt},
        OutcomeCase{"OptionsOnly",
                    OneForm,
                    {"--dry-run", "--no-subfolders"},
                    2,
                    "",
                    UsageError("missing FOLDER"),
                    std::nullopt},
        OutcomeCase{"UnknownOption",
                    OneForm,
                    {"--frobnicate", "{dir}", "Left"},
                    2,
                    "",
                    UsageError("unrecognized option '--frobnicate'"),
                    std::nullopt},
        OutcomeCase{"ShortOption",
                    OneForm,
                    {"-n", "{dir}", "Left"},
                    2,
                    "",
                    UsageError("unrecognized option '-n'"),
                    std::nullopt},
        OutcomeCase{"NamesFileWithoutValue",
                    OneForm,
                    {"{dir}", "--names-file"},
                    2,
                    "",
                    UsageError("option '--names-file' requires an argument"),
                    std::nullopt},
        OutcomeCase{"FlagWithValue",
                    OneForm,
                    {"--dry-run=yes", "{dir}", "Left"},
                    2,
                    "",
                    UsageError("option '--dry-run' doesn't allow an argument"),
                    std::nullopt},
        OutcomeCase{"MissingNamesFile",
                    OneForm,
                    {"--names-file", "{dir}/names.txt", "{dir}"},
                    2,
                    "",
                    "strakel-cli: cannot read names file '{dir}/names.txt': No such file or "
                    "directory\n",
                    std::nullopt},
        OutcomeCase{"NamesFileIsAFolder",
                    OneForm,
                    {"--names-file={dir}", "{dir}"},
                    2,
                    "",
                    "strakel-cli: cannot read names file '{dir}': Is a directory\n",
                    std::nullopt}),
    [](const testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.Name); });

// The lines of each kind that a name may or may not match.
const std::string Matches = CrLf({"object Form1: TForm1", "  Left = 8", "  ExplicitLeft = 8", "  Margins.Left = 3",
                                  "  Caption = 'Left = 5'", "end"});
std::string MatchesWithout(std::initializer_list<int> gone) {
    const std::vector<std::string> lines{"object Form1: TForm1",   "  Left = 8",
                                         "  ExplicitLeft = 8",     "  Margins.Left = 3",
                                         "  Caption = 'Left = 5'", "end"};
    std::vector<std::string> kept;
    for (int i = 0; i < static_cast<int>(lines.size()); ++i)
        if (std::find(gone.begin(), gone.end(), i) == gone.end()) kept.push_back(lines[i]);
    return CrLf(kept);
}

const std::string FormDiff =
    "--- {dir}/a.DFM\n+++ {dir}/a.DFM\n@@ -1,4 +1,3 @@\n object Form1: TForm1\r\n"
    "-  Left = 8\r\n   Caption = 'Main'\r\n end\r\n";
const std::string Binary = std::string("TPF0\0\x06TForm1", 12);
const std::string BinaryNote = "note: left untouched, binary form file: {dir}/bin.DFM\n";

INSTANTIATE_TEST_SUITE_P(
    PathsAndModes, CliOutcome,
    testing::Values(
        // Several paths: files in argument order, each once.
        OutcomeCase{"FilesInArgumentOrder",
                    {{"a.DFM", Form}, {"b.DFM", Form}},
                    {"--paths", "--dry-run", "--name", "Left", "{dir}/b.DFM", "{dir}/a.DFM"},
                    0,
                    "{dir}/b.DFM: 1\n{dir}/a.DFM: 1\n" + Statistics(2, 2, 0),
                    "",
                    std::nullopt},
        OutcomeCase{"OptionsAmongPaths",
                    {{"a.DFM", Form}, {"b.DFM", Form}},
                    {"{dir}/b.DFM", "--name", "Left", "{dir}/a.DFM", "--paths", "--check"},
                    1,
                    "{dir}/b.DFM: 1\n{dir}/a.DFM: 1\n",
                    "",
                    std::nullopt},
        OutcomeCase{"FileNamedTwice",
                    OneForm,
                    {"--paths", "--name", "Left", "{dir}/a.DFM", "{dir}/a.DFM"},
                    0,
                    Statistics(1, 1, 0),
                    "",
                    OneFormChanged},
        OutcomeCase{"FileNamedTwiceSpelledTwoWays",
                    OneForm,
                    {"--paths", "--check", "--name", "Left", "{dir}/./a.DFM", "{dir}/a.DFM"},
                    1,
                    "{dir}/./a.DFM: 1\n",
                    "",
                    std::nullopt},
        OutcomeCase{"FolderThenAFileInIt",
                    OneForm,
                    {"--paths", "--name", "Left", "{dir}", "{dir}/a.DFM"},
                    0,
                    Statistics(1, 1, 0),
                    "",
                    OneFormChanged},
        OutcomeCase{"FileThenItsFolder",
                    {{"a.DFM", Form}, {"sub/b.DFM", Form}},
                    {"--paths", "--check", "--name", "Left", "{dir}/sub/b.DFM", "{dir}"},
                    1,
                    "{dir}/sub/b.DFM: 1\n{dir}/a.DFM: 1\n",
                    "",
                    std::nullopt},
        OutcomeCase{"NoPaths", OneForm, {"--paths", "--name", "Left"}, 0, Statistics(0, 0, 0), "", std::nullopt},
        OutcomeCase{"PathsAfterDoubleDash",
                    {{"-a.DFM", Form}},
                    {"--paths", "--check", "--name", "Left", "--", "-a.DFM"},
                    1,
                    "-a.DFM: 1\n",
                    "",
                    std::nullopt,
                    InFolder("{dir}")},
        // A bad path ends the run before anything is touched, the good paths
        // named before it included.
        OutcomeCase{"MissingPath",
                    OneForm,
                    {"--paths", "--name", "Left", "{dir}/a.DFM", "{dir}/none", "/dev/null"},
                    2,
                    "",
                    "strakel-cli: no such file or folder: {dir}/none\n"
                    "strakel-cli: neither a file nor a folder: /dev/null\n",
                    std::nullopt},
        OutcomeCase{"FileMatchingNoMask",
                    {{"a.txt", Form}},
                    {"--paths", "--name", "Left", "{dir}/a.txt"},
                    0,
                    Statistics(0, 0, 0),
                    "note: passed over, name matches no mask: {dir}/a.txt\n",
                    std::nullopt},
        OutcomeCase{"NameOptionInFolderForm",
                    OneForm,
                    {"--name", "Left", "{dir}"},
                    0,
                    Statistics(1, 1, 0),
                    "",
                    OneFormChanged},
        // --check: the list alone, exit 1 when there is something to remove.
        OutcomeCase{"CheckFindsSomething",
                    {{"a.DFM", Form}, {"c.DFM", Plain}},
                    {"--check", "--paths", "--name", "Left", "{dir}/a.DFM", "{dir}/c.DFM"},
                    1,
                    "{dir}/a.DFM: 1\n",
                    "",
                    std::nullopt},
        OutcomeCase{"CheckFindsNothing", {{"c.DFM", Plain}}, {"--check", "{dir}", "Left"}, 0, "", "", std::nullopt},
        OutcomeCase{"CheckIgnoresBackupNames",
                    {{"a.DFM", Form}, {"a.BAK", "earlier backup"}},
                    {"--check", "{dir}", "Left"},
                    1,
                    "{dir}/a.DFM: 1\n",
                    "",
                    std::nullopt},
        OutcomeCase{"CheckOfMissingFolder",
                    OneForm,
                    {"--check", "{dir}/none", "Left"},
                    2,
                    "",
                    InvalidPath,
                    std::nullopt},
        // --diff: the diff alone; with --check, --check's status.
        OutcomeCase{"Diff",
                    {{"a.DFM", Form}, {"c.DFM", Plain}},
                    {"--diff", "--paths", "--name", "Left", "{dir}/a.DFM", "{dir}/c.DFM"},
                    0,
                    FormDiff,
                    "",
                    std::nullopt},
        OutcomeCase{"DiffIgnoresBackupNames",
                    {{"a.DFM", Form}, {"a.BAK", "earlier backup"}},
                    {"--diff", "{dir}", "Left"},
                    0,
                    FormDiff,
                    "",
                    std::nullopt},
        OutcomeCase{"DiffWithCheck", OneForm, {"--diff", "--check", "{dir}", "Left"}, 1, FormDiff, "", std::nullopt},
        OutcomeCase{"DiffWithCheckFindsNothing",
                    {{"c.DFM", Plain}},
                    {"--diff", "--check", "{dir}", "Left"},
                    0,
                    "",
                    "",
                    std::nullopt},
        OutcomeCase{"DiffOfEveryLine",
                    {{"a.DFM", CrLf({"  Left = 1", "  Left = 2"})}},
                    {"--diff", "{dir}", "Left"},
                    0,
                    "--- {dir}/a.DFM\n+++ {dir}/a.DFM\n@@ -1,2 +0,0 @@\n-  Left = 1\r\n-  Left = 2\r\n",
                    "",
                    std::nullopt},
        // --no-backup: no .BAK made, and none in the way.
        OutcomeCase{"NoBackup",
                    OneForm,
                    {"--no-backup", "{dir}", "Left"},
                    0,
                    Statistics(1, 1, 0),
                    "",
                    Files{{"a.DFM", FormFiltered}}},
        OutcomeCase{"NoBackupBesideAnEarlierBackup",
                    {{"a.DFM", Form}, {"a.BAK", "earlier backup"}},
                    {"--no-backup", "{dir}", "Left"},
                    0,
                    Statistics(1, 1, 0),
                    "",
                    Files{{"a.DFM", FormFiltered}, {"a.BAK", "earlier backup"}}},
        OutcomeCase{"NoBackupShortWrite",
                    {{"a.DFM", LargeForm()}},
                    {"--no-backup", "{dir}", "Left"},
                    3,
                    "",
                    "strakel-cli: Stream write error: File too large\n",
                    Files{{"a.DFM", LargeForm()}},
                    FileSizeLimit(1000)},
        OutcomeCase{"DryRunWithoutBackups",
                    {{"a.DFM", Form}, {"a.BAK", "earlier backup"}},
                    {"--dry-run", "--no-backup", "{dir}", "Left"},
                    0,
                    "{dir}/a.DFM: 1\n" + Statistics(1, 1, 0),
                    "",
                    std::nullopt},
        // --mask in place of *.DFM, in any letter case.
        OutcomeCase{"Masks",
                    {{"a.fmx", Form}, {"c.DFM", Form}, {"sub/b.LFM", Form}},
                    {"--dry-run", "--mask", "*.FMX", "--mask=*.lfm", "{dir}", "Left"},
                    0,
                    "{dir}/a.fmx: 1\n{dir}/sub/b.LFM: 1\n" + Statistics(2, 2, 0),
                    "",
                    std::nullopt},
        OutcomeCase{"MaskInPathsForm",
                    {{"a.fmx", Form}, {"c.DFM", Form}},
                    {"--paths", "--check", "--mask", "*.fmx", "--name", "Left", "{dir}/c.DFM", "{dir}/a.fmx"},
                    1,
                    "{dir}/a.fmx: 1\n",
                    "note: passed over, name matches no mask: {dir}/c.DFM\n",
                    std::nullopt},
        // --keep-line-ends: only the removed lines change.
        OutcomeCase{"KeepLineEnds",
                    {{"a.DFM", "object A\n  Left = 1\r  Top = 2\r\nend"}},
                    {"--keep-line-ends", "--no-backup", "{dir}", "Left"},
                    0,
                    Statistics(1, 1, 0),
                    "",
                    Files{{"a.DFM", "object A\n  Top = 2\r\nend"}}},
        OutcomeCase{"LineEndsBecomeCrLf",
                    {{"a.DFM", "object A\n  Left = 1\r  Top = 2\r\nend"}},
                    {"--no-backup", "{dir}", "Left"},
                    0,
                    Statistics(1, 1, 0),
                    "",
                    Files{{"a.DFM", CrLf({"object A", "  Top = 2", "end"})}}},
        // --exact: the name at the start of the line, letter case ignored.
        OutcomeCase{"ContainedName",
                    {{"a.DFM", Matches}},
                    {"--no-backup", "{dir}", "Left"},
                    0,
                    Statistics(1, 1, 0),
                    "",
                    Files{{"a.DFM", MatchesWithout({1, 2, 3, 4})}}},
        OutcomeCase{"ExactName",
                    {{"a.DFM", Matches}},
                    {"--exact", "--no-backup", "{dir}", "lEFT"},
                    0,
                    Statistics(1, 1, 0),
                    "",
                    Files{{"a.DFM", MatchesWithout({1})}}},
        OutcomeCase{"ExactDottedName",
                    {{"a.DFM", Matches}},
                    {"--exact", "--no-backup", "{dir}", "Margins.Left"},
                    0,
                    Statistics(1, 1, 0),
                    "",
                    Files{{"a.DFM", MatchesWithout({3})}}},
        // A binary form file is named and left alone; the status stays.
        OutcomeCase{"BinaryFile",
                    {{"bin.DFM", Binary}},
                    {"{dir}", "Left"},
                    0,
                    Statistics(1, 0, 0),
                    BinaryNote,
                    std::nullopt},
        OutcomeCase{"BinaryFileInCheck",
                    {{"bin.DFM", Binary}},
                    {"--check", "{dir}", "Left"},
                    0,
                    "",
                    BinaryNote,
                    std::nullopt},
        OutcomeCase{"BinaryFileInDiff",
                    {{"bin.DFM", Binary}},
                    {"--diff", "{dir}", "Left"},
                    0,
                    "",
                    BinaryNote,
                    std::nullopt},
        OutcomeCase{"Jobs",
                    OneForm,
                    {"--jobs", "3", "--dry-run", "{dir}", "Left"},
                    0,
                    "{dir}/a.DFM: 1\n" + Statistics(1, 1, 0),
                    "",
                    std::nullopt},
        // Usage errors of the new options.
        OutcomeCase{"JobsZero",
                    OneForm,
                    {"--jobs=0", "{dir}", "Left"},
                    2,
                    "",
                    UsageError("option '--jobs' takes a number from 1 to 1024, not '0'"),
                    std::nullopt},
        OutcomeCase{"JobsTooMany",
                    OneForm,
                    {"--jobs", "1025", "{dir}", "Left"},
                    2,
                    "",
                    UsageError("option '--jobs' takes a number from 1 to 1024, not '1025'"),
                    std::nullopt},
        OutcomeCase{"JobsNotANumber",
                    OneForm,
                    {"--jobs", "-2", "{dir}", "Left"},
                    2,
                    "",
                    UsageError("option '--jobs' takes a number from 1 to 1024, not '-2'"),
                    std::nullopt},
        OutcomeCase{"NameWithoutValue",
                    OneForm,
                    {"{dir}", "--name"},
                    2,
                    "",
                    UsageError("option '--name' requires an argument"),
                    std::nullopt},
        OutcomeCase{"DryRunAndCheck",
                    OneForm,
                    {"--dry-run", "--check", "{dir}", "Left"},
                    2,
                    "",
                    UsageError("options '--dry-run' and '--check' cannot be combined"),
                    std::nullopt},
        OutcomeCase{"DryRunAndDiff",
                    OneForm,
                    {"--diff", "--dry-run", "{dir}", "Left"},
                    2,
                    "",
                    UsageError("options '--dry-run' and '--diff' cannot be combined"),
                    std::nullopt},
        OutcomeCase{"SwitchWithValue",
                    OneForm,
                    {"--check=yes", "{dir}", "Left"},
                    2,
                    "",
                    UsageError("option '--check' doesn't allow an argument"),
                    std::nullopt}),
    [](const testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.Name); });

// The binary form of Form: the stream alone, and behind a 16-bit resource
// header (type, name, flags, size).
const std::string BinaryForm(
    "TPF0\x06TForm1\x05"
    "Form1\x04Left\x02\x08\x07"
    "Caption\x06\x04Main\0\0",
    40);
const std::string ResourceForm = std::string("\xFF\x0A\x00TFORM1\0\x30\x10\x28\0\0\0", 16) + BinaryForm;
const std::string CutOff = BinaryForm.substr(0, 39);
const std::string CutOffNote =
    "note: left untouched, cannot convert (the stream is cut off at offset 39): {dir}/bad.DFM\n";
const std::string ConversionDiff =
    "--- {dir}/bin.DFM\n+++ {dir}/bin.DFM\n@@ -0,0 +1,4 @@\n+object Form1: TForm1\r\n"
    "+  Left = 8\r\n+  Caption = 'Main'\r\n+end\r\n";

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    ToText, CliOutcome,
    testing::Values(
        // Each binary form file becomes its text, with a backup; text forms
        // stay as they are, the names' lines in them too.
        OutcomeCase{"ConvertsAndKeepsBackup", {{"bin.DFM", BinaryForm}, {"c.DFM", Plain}}, {"--to-text", "{dir}"}, 0,
                    Statistics(2, 1, 0), "", Files{{"bin.DFM", Form}, {"bin.BAK", BinaryForm}, {"c.DFM", Plain}}},
        OutcomeCase{"RemovesTheNamesFromTheConvertedText", {{"bin.DFM", BinaryForm}, {"a.DFM", Form}},
                    {"--to-text", "--no-backup", "{dir}", "Left"}, 0, Statistics(2, 1, 0), "",
                    Files{{"bin.DFM", FormFiltered}, {"a.DFM", Form}}},
        OutcomeCase{"BehindAResourceHeader", {{"res.DFM", ResourceForm}}, {"--to-text", "--no-backup", "{dir}"}, 0,
                    Statistics(1, 1, 0), "", Files{{"res.DFM", Form}}},
        OutcomeCase{"NamedByPath", {{"bin.DFM", BinaryForm}}, {"--to-text", "--paths", "--no-backup", "{dir}/bin.DFM"},
                    0, Statistics(1, 1, 0), "", Files{{"bin.DFM", Form}}},
        OutcomeCase{"DryRun", {{"bin.DFM", BinaryForm}, {"c.DFM", Plain}}, {"--to-text", "--dry-run", "{dir}"}, 0,
                    "{dir}/bin.DFM: 0\n" + Statistics(2, 1, 0), "", std::nullopt},
        OutcomeCase{"CheckWhileBinaryFormsRemain", {{"bin.DFM", BinaryForm}, {"c.DFM", Plain}},
                    {"--to-text", "--check", "{dir}", "Left"}, 1, "{dir}/bin.DFM: 1\n", "", std::nullopt},
        OutcomeCase{"CheckOfTextFormsAlone", {{"a.DFM", Form}}, {"--to-text", "--check", "{dir}", "Left"}, 0, "", "",
                    std::nullopt},
        OutcomeCase{"DiffShowsTheText", {{"bin.DFM", BinaryForm}}, {"--to-text", "--diff", "{dir}"}, 0, ConversionDiff,
                    "", std::nullopt},
        // A stream that cannot be converted is named with its offset and
        // left as it is; the run goes on, and ends with status 1.
        OutcomeCase{"StreamCutOff", {{"bad.DFM", CutOff}, {"bin.DFM", BinaryForm}},
                    {"--to-text", "--paths", "--no-backup", "{dir}/bad.DFM", "{dir}/bin.DFM"}, 1, Statistics(2, 1, 1),
                    CutOffNote, Files{{"bad.DFM", CutOff}, {"bin.DFM", Form}}},
        OutcomeCase{"CheckOfAStreamCutOff", {{"bad.DFM", CutOff}}, {"--to-text", "--check", "{dir}"}, 1, "",
                    CutOffNote, std::nullopt},
        OutcomeCase{"NotAFormStream", {{"bad.DFM", std::string("MZ\0\0", 4)}}, {"--to-text", "{dir}"}, 1,
                    Statistics(1, 0, 1),
                    "note: left untouched, cannot convert (no form stream signature at offset 0): {dir}/bad.DFM\n",
                    std::nullopt}),
    [](const testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.Name); });
// clang-format on

}  // namespace
}  // namespace strakel::cli::test

// What strakel-cli prints when its output goes away, and how paths that
// hold control bytes reach the output.

#include "CliProcess.h"
#include "CliTesting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace strakel::cli::test {
namespace {

namespace fs = std::filesystem;

const std::string Form = CrLf({"object Form1: TForm1", "  Left = 8", "  Caption = 'Main'", "end"});
const std::string FormFiltered = CrLf({"object Form1: TForm1", "  Caption = 'Main'", "end"});
const std::string EarlierBackup = "an earlier backup";

// `strakel-cli DIR Left 2>&1 | head -1` over a run with many warnings: the
// reader goes away after the first line, the program must neither die of
// SIGPIPE nor carry on as if all were well.
TEST(CliBrokenPipe, FinishesTheFileInHandStopsAndFails) {
    TempFolder dir;
    constexpr int FileCount = 300;
    auto form = [&](int i) { return dir / NumberedName("f", i, ".DFM"); };
    auto backup = [&](int i) { return dir / NumberedName("f", i, ".BAK"); };
    // Every other file has its backup name taken: a warning each, far more
    // than the one page the pipe holds.
    for (int i = 0; i < FileCount; ++i) {
        WriteFile(form(i), Form);
        if (i % 2 == 1) WriteFile(backup(i), EarlierBackup);
    }

    CliSetup setup;
    setup.StderrToStdout = true;
    setup.StdoutLinesRead = 1;
    const CliResult result = RunCli({dir.Path(), "Left"}, setup);

    EXPECT_EQ(result.Signal, 0);
    EXPECT_EQ(result.ExitStatus, 3);
    EXPECT_TRUE(result.Stdout.starts_with("warning: Can not create back up copy for file: " + dir.Path()))
        << result.Stdout;
    int changed = 0;
    for (int i = 0; i < FileCount; ++i) {
        SCOPED_TRACE(form(i));
        const std::string bytes = ReadFile(form(i));
        if (i % 2 == 1) {
            EXPECT_EQ(bytes, Form);
            EXPECT_EQ(ReadFile(backup(i)), EarlierBackup);
        } else if (fs::exists(backup(i))) {
            EXPECT_EQ(bytes, FormFiltered);
            EXPECT_EQ(ReadFile(backup(i)), Form);
            ++changed;
        } else {
            EXPECT_EQ(bytes, Form);
        }
    }
    // The run stopped soon after the reader went away.
    EXPECT_LT(changed, FileCount / 2);
}

// A file name, and how it shows in every output that names the file.
struct EscapeCase {
    const char* Name;
    std::string FileName;
    std::string Printed;  // of "{dir}/" followed by FileName
};

void PrintTo(const EscapeCase& c, std::ostream* out) { *out << c.Name; }

class CliEscapes : public testing::TestWithParam<EscapeCase> {};

TEST_P(CliEscapes, EveryOutputShowsTheSameEscapedPath) {
    const EscapeCase& c = GetParam();
    TempFolder dir;
    const std::string path = dir / c.FileName;
    const std::string printed = ReplaceAll(c.Printed, "{dir}", dir.Path());
    const std::string statistics = "Total files found: 1\nProperties were removed from: 1\nError files: 0\n";
    WriteFile(path, Form);

    const CliResult dryRun = RunCli({"--dry-run", dir.Path(), "Left"});
    EXPECT_EQ(dryRun.ExitStatus, 0);
    EXPECT_EQ(dryRun.Stdout, printed + ": 1\n" + statistics);
    EXPECT_EQ(dryRun.Stderr, "");

    const std::string backup = path.substr(0, path.rfind('.')) + ".BAK";
    WriteFile(backup, EarlierBackup);
    const CliResult warned = RunCli({dir.Path(), "Left"});
    EXPECT_EQ(warned.ExitStatus, 1);
    EXPECT_EQ(warned.Stderr,
              "warning: Can not create back up copy for file: " + printed + "\nFile is not processed.\n");
    fs::remove(backup);

    // A file the run cannot open: as root, the run drops to another user.
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    CliSetup unprivileged;
    if (IsRoot()) unprivileged.User = kOtherUser;
    const CliResult failed = RunCli({dir.Path(), "Left"}, unprivileged);
    EXPECT_EQ(failed.ExitStatus, 3);
    EXPECT_EQ(failed.Stderr, "strakel-cli: Cannot open file " + printed + ": Permission denied\n");
    EXPECT_EQ(ReadFile(path), Form);
}

INSTANTIATE_TEST_SUITE_P(Names, CliEscapes,
                         testing::Values(
                             // A line end in a name cannot forge a line of the list.
                             EscapeCase{"LineFeed", "x.dfm: 99\nforged.dfm", "\"{dir}/x.dfm: 99\\nforged.dfm\""},
                             EscapeCase{"CarriageReturnAndTab", "a\rb\tc.dfm", "\"{dir}/a\\rb\\tc.dfm\""},
                             // Nor can an escape sequence reach the terminal.
                             EscapeCase{"Escape", "\x1b[2J\x1b[31mred.dfm", "\"{dir}/\\033[2J\\033[31mred.dfm\""},
                             EscapeCase{"OtherControlBytes", "\x01\x1f\x7f.dfm", "\"{dir}/\\001\\037\\177.dfm\""},
                             // Inside quotes a backslash and a quote are escaped too.
                             EscapeCase{"BackslashAndQuoteBesideControlByte", "a\\n\"\x02.dfm",
                                        "\"{dir}/a\\\\n\\\"\\002.dfm\""},
                             // Without a control byte a name is printed as it is.
                             EscapeCase{"BackslashAlone", "a\\nb.dfm", "{dir}/a\\nb.dfm"},
                             EscapeCase{"QuoteInside", "say \"hi\".dfm", "{dir}/say \"hi\".dfm"},
                             EscapeCase{"HighBytes", "F\xc3\xbcr.dfm", "{dir}/F\xc3\xbcr.dfm"}),
                         [](const testing::TestParamInfo<EscapeCase>& info) { return std::string(info.param.Name); });

// A path that begins with a quote is quoted, so that no printed path is
// mistaken for a quoted one.
TEST(CliEscapes, PathBeginningWithAQuoteIsQuoted) {
    TempFolder dir;
    WriteFile(dir / "\"q/a.dfm", Form);
    CliSetup setup;
    setup.WorkingFolder = dir.Path();
    const CliResult result = RunCli({"--dry-run", "\"q", "Left"}, setup);
    EXPECT_EQ(result.ExitStatus, 0);
    EXPECT_EQ(result.Stdout,
              "\"\\\"q/a.dfm\": 1\nTotal files found: 1\nProperties were removed from: 1\nError files: 0\n");
}

// The notes on links name the path alone, quoted where it must be, as the
// backup warning that follows them does; the rest of the note reads as
// usual, whatever the name holds.
TEST(CliEscapes, TheNotesOnLinksQuoteThePathAlone) {
    const struct {
        const char* What;
        std::string FileName;
        bool Symbolic;  // else a second hard link, named other.txt
        std::string Note;
    } cases[] = {
        {"a symbolic link, a line feed in its name", "l\nk.dfm", true,
         "File is a symbolic link: \"{path}\"\nOnly the file it leads to is rewritten, where it is found as a file "
         "itself."},
        {"a symbolic link, ': ' in its name", "l: 1.dfm", true,
         "File is a symbolic link: {path}\nOnly the file it leads to is rewritten, where it is found as a file "
         "itself."},
        {"other hard links, a carriage return in the name", "h\r.dfm", false,
         "File has other hard links: \"{path}\"\nA rewrite would part it from them."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TempFolder dir;
        const std::string path = dir / c.FileName;
        std::string printed = dir / c.FileName;
        for (const auto& [raw, escaped] : {std::pair{"\n", "\\n"}, std::pair{"\r", "\\r"}})
            printed = ReplaceAll(printed, raw, escaped);
        if (c.Symbolic) {
            WriteFile(dir / "Sub/a.dfm", Form);
            ASSERT_EQ(::symlink("Sub/a.dfm", path.c_str()), 0);
        } else {
            WriteFile(path, Form);
            ASSERT_EQ(::link(path.c_str(), (dir / "other.txt").c_str()), 0);
        }
        const CliResult result = RunCli({dir.Path(), "Left"});
        EXPECT_EQ(result.ExitStatus, 1);
        EXPECT_EQ(result.Stderr, "warning: " + ReplaceAll(c.Note, "{path}", printed) +
                                     "\nwarning: Can not create back up copy for file: " +
                                     (printed == path ? path : "\"" + printed + "\"") + "\nFile is not processed.\n");
        // The link stays a link; the file it leads to is rewritten where the
        // scan finds it itself.
        if (c.Symbolic)
            EXPECT_TRUE(fs::is_symlink(path));
        else
            EXPECT_EQ(ReadFile(path), Form);
    }
}

TEST(CliEscapes, ArgumentsInErrorsAreEscaped) {
    const CliResult option = RunCli({"--\x1b[2Jx", "."});
    EXPECT_EQ(option.ExitStatus, 2);
    EXPECT_EQ(option.Stderr,
              "strakel-cli: unrecognized option '\"--\\033[2Jx\"'\n"
              "Usage: strakel-cli [OPTIONS] FOLDER [NAME...]\n"
              "  or:  strakel-cli --paths [OPTIONS] [PATH...]\n"
              "  or:  strakel-cli --stdin [--stdin-path PATH] [OPTIONS]\n"
              "Try 'strakel-cli --help' for more information.\n");

    TempFolder dir;
    const CliResult namesFile = RunCli({"--names-file", dir / "n\nx", dir.Path()});
    EXPECT_EQ(namesFile.ExitStatus, 2);
    EXPECT_EQ(namesFile.Stderr,
              "strakel-cli: cannot read names file '\"" + dir.Path() + "/n\\nx\"': No such file or directory\n");
}

}  // namespace
}  // namespace strakel::cli::test

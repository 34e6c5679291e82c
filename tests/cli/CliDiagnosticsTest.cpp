// --check --format gnu|github: a line for each line a run would remove,
// with the line number of the file as it is.

#include "CliProcess.h"
#include "CliTesting.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace strakel::cli::test {
namespace {

// Mixed line ends, as files edited on several systems have them: lines end
// at CR LF, LF or a lone CR.
const std::string MixedForm =
    "object Form1: TForm1\r\n"       // 1
    "  Left = 8\n"                   // 2
    "  ExplicitLeft = 8\r"           // 3
    "  Caption = 'x'\r\n"            // 4
    "  DesignSize = (\n"             // 5
    "    120\r"                      // 6
    "    80)\r\n"                    // 7
    "  object Panel1: TPanel\r\n"    // 8
    "    ExplicitTop = 4\r\n"        // 9
    "    OldCreateOrder = True\r\n"  // 10
    "    Tag = 5\r\n"                // 11
    "  end\r\n"                      // 12
    "end";                           // 13

// The lines of `bytes`, cut by the test itself.
std::vector<std::string> LinesOf(const std::string& bytes) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' || bytes[i] == '\n') {
            lines.push_back(line);
            line.clear();
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        } else {
            line += bytes[i];
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

TEST(CliDiagnostics, GnuLinesNameTheLineOfTheFileAsItIs) {
    TempFolder folder;
    WriteFile(folder / "Unit1.dfm", MixedForm);
    const CliResult result = RunCli({"--no-config", "--check", "--format", "gnu", "--preset", "vcl", "--rule",
                                     "DesignSize", "--name", "Tag", "--paths", folder / "Unit1.dfm"});
    EXPECT_EQ(result.ExitStatus, 1) << result.Stderr;
    const std::string path = folder / "Unit1.dfm";
    EXPECT_EQ(result.Stdout,
              path + ":3: removes ExplicitLeft (rule ExplicitLeft)\n" + path +
                  ":5: removes DesignSize (rule DesignSize)\n" + path + ":6: removes DesignSize (rule DesignSize)\n" +
                  path + ":7: removes DesignSize (rule DesignSize)\n" + path +
                  ":9: removes ExplicitTop (rule ExplicitTop)\n" + path + ":11: removes Tag (name Tag)\n");

    // The lines named are those the run removes: the lines of the file
    // that its rewrite no longer holds.
    std::vector<int> reported;
    std::istringstream report(result.Stdout);
    for (std::string entry; std::getline(report, entry);) reported.push_back(std::stoi(entry.substr(path.size() + 1)));
    const CliResult run = RunCli({"--no-config", "--no-backup", "--keep-line-ends", "--preset", "vcl", "--rule",
                                  "DesignSize", "--name", "Tag", "--paths", path});
    ASSERT_EQ(run.ExitStatus, 0) << run.Stderr;
    const std::vector<std::string> before = LinesOf(MixedForm);
    const std::vector<std::string> after = LinesOf(ReadFile(path));
    std::vector<int> removed;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (kept < after.size() && after[kept] == before[i])
            ++kept;
        else
            removed.push_back(static_cast<int>(i + 1));
    }
    EXPECT_EQ(kept, after.size());
    EXPECT_EQ(reported, removed);

    // Nothing printed where nothing goes; a check's status says it.
    WriteFile(folder / "Unit1.dfm", "object Form1: TForm1\r\n  Left = 8\r\nend\r\n");
    const CliResult clean = RunCli({"--no-config", "--check", "--format", "gnu", "--preset", "vcl", folder.Path()});
    EXPECT_EQ(clean.ExitStatus, 0) << clean.Stderr;
    EXPECT_EQ(clean.Stdout, "");
}

// GitHub reads "%", CR and LF as escapes in the message and also ":" and ","
// in file=; a path with a control byte is quoted first, as everywhere.
TEST(CliDiagnostics, GithubAnnotationsEscapeWhatTheWorkflowCommandsRead) {
    TempFolder folder;
    const std::string form = CrLf({"object A: TA", "  ExplicitLeft = 8", "end"});
    WriteFile(folder / "a,b%c.dfm", form);
    WriteFile(folder / "new\nline.dfm", form);
    const CliResult result = RunCli({"--no-config", "--check", "--format=github", "--preset", "vcl", "--jobs", "1",
                                     "--paths", folder / "a,b%c.dfm", folder / "new\nline.dfm"});
    EXPECT_EQ(result.ExitStatus, 1) << result.Stderr;
    const std::string escapedFolder = ReplaceAll(folder.Path(), ":", "%3A");
    EXPECT_EQ(result.Stdout, "::warning file=" + escapedFolder +
                                 "/a%2Cb%25c.dfm,line=2::removes ExplicitLeft (rule ExplicitLeft)\n" +
                                 "::warning file=\"" + escapedFolder +
                                 "/new\\nline.dfm\",line=2::removes ExplicitLeft (rule ExplicitLeft)\n");

    const CliResult gnu =
        RunCli({"--no-config", "--check", "--format=gnu", "--preset", "vcl", "--paths", folder / "new\nline.dfm"});
    EXPECT_EQ(gnu.Stdout, "\"" + folder.Path() + "/new\\nline.dfm\":2: removes ExplicitLeft (rule ExplicitLeft)\n");
}

// A file the run would leave as it is, since its new text would no longer
// read as the form it is, gets no line: the run's warning instead, and the
// check fails as the run counts an error file. The file beside it that the
// run changes keeps its lines.
TEST(CliDiagnostics, AFileTheRunWouldRefuseGetsTheWarningAndNoLines) {
    TempFolder folder;
    // The closing line of the list is matched: the list would lose its end.
    WriteFile(folder / "Broken.dfm",
              CrLf({"object Form1: TForm1", "  Lines.Strings = (", "    'a'", "    'Left = 5')", "  Left = 1", "end"}));
    WriteFile(folder / "Fine.dfm", CrLf({"object Form1: TForm1", "  Left = 1", "end"}));
    for (const char* format : {"gnu", "github"}) {
        SCOPED_TRACE(format);
        const CliResult check = RunCli({"--no-config", "--check", "--format", format, "--name", "Left", "--jobs", "1",
                                        "--paths", folder / "Broken.dfm", folder / "Fine.dfm"});
        EXPECT_EQ(check.ExitStatus, 1);
        EXPECT_EQ(check.Stdout.find("Broken.dfm"), std::string::npos) << check.Stdout;
        EXPECT_NE(check.Stdout.find("Fine.dfm"), std::string::npos) << check.Stdout;
        EXPECT_EQ(check.Stderr, "warning: Can not remove properties from file: " + folder / "Broken.dfm" +
                                    "\nThe result would not be a valid form file. File is not processed.\n");
    }
    // The real run's verdict on the same files.
    const CliResult run = RunCli({"--no-config", "--no-backup", "--name", "Left", "--jobs", "1", "--paths",
                                  folder / "Broken.dfm", folder / "Fine.dfm"});
    EXPECT_EQ(run.ExitStatus, 1);
    EXPECT_NE(run.Stderr.find("Can not remove properties from file: " + folder / "Broken.dfm"), std::string::npos);
    EXPECT_EQ(ReadFile(folder / "Fine.dfm"), CrLf({"object Form1: TForm1", "end"}));
}

// With --to-text a binary form file is reported as one line, the file to
// convert; the text forms beside it are left to a run without it.
TEST(CliDiagnostics, ABinaryFormToConvertIsOneLine) {
    TempFolder folder;
    static constexpr char stream[] =
        "TPF0\x06TForm1\x05"
        "Form1\x04Left\x02\x08\x0c"
        "ExplicitLeft\x02\x03\0";
    WriteFile(folder / "B.dfm", std::string(stream, sizeof stream));
    WriteFile(folder / "T.dfm", CrLf({"object A: TA", "  ExplicitLeft = 8", "end"}));
    const CliResult result = RunCli({"--no-config", "--to-text", "--check", "--format", "gnu", "--preset", "vcl",
                                     "--jobs", "1", "--paths", folder / "B.dfm", folder / "T.dfm"});
    EXPECT_EQ(result.ExitStatus, 1) << result.Stderr;
    EXPECT_EQ(result.Stdout, folder / "B.dfm" + ":1: converts the binary form to text\n");
}

}  // namespace
}  // namespace strakel::cli::test

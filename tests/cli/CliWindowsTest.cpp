// strakel-cli.exe as a Windows program: run as a child process with pipes,
// its exit statuses and streams, paths with "\", and standard streams and
// names files that carry bytes unchanged.

#include "WindowsFixture.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace strakel::cli::test {
namespace {

using strakel::testing::Exists;
using strakel::testing::FileHeldForWriting;
using strakel::testing::FromUtf8;
using strakel::testing::MakeFolder;
using strakel::testing::ReadFile;
using strakel::testing::SetAttributes;
using strakel::testing::WinTempFolder;
using strakel::testing::WriteFile;

struct CliResult {
    DWORD ExitStatus = 0;
    std::string Stdout;
    std::string Stderr;
};

struct UniqueHandle {
    HANDLE Handle = nullptr;
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : Handle(handle) {}
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { Close(); }
    void Close() {
        if (Handle != nullptr && Handle != INVALID_HANDLE_VALUE) ::CloseHandle(Handle);
        Handle = nullptr;
    }
};

std::string ReadAll(HANDLE pipe) {
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    return text;
}

// Quotes one argument the way the C runtime splits a command line.
std::wstring Quoted(const std::wstring& argument) {
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L'"';
}

// Runs strakel-cli.exe with the arguments, given in UTF-16 as Windows hands
// them over; standard input comes from the file `stdinPath` (the NUL device
// when empty).
CliResult RunCliWide(const std::vector<std::wstring>& arguments, const std::string& stdinPath = "") {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    UniqueHandle input(::CreateFileA(stdinPath.empty() ? "NUL" : stdinPath.c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, nullptr));
    if (input.Handle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + stdinPath);
    UniqueHandle outRead, outWrite, errRead, errWrite;
    if (!::CreatePipe(&outRead.Handle, &outWrite.Handle, &inherited, 0) ||
        !::CreatePipe(&errRead.Handle, &errWrite.Handle, &inherited, 0)) {
        throw std::runtime_error("cannot make pipes");
    }
    ::SetHandleInformation(outRead.Handle, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(errRead.Handle, HANDLE_FLAG_INHERIT, 0);

    std::wstring commandLine = Quoted(FromUtf8(STRAKEL_CLI_PATH));
    for (const std::wstring& argument : arguments) commandLine += L' ' + Quoted(argument);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.Handle;
    startup.hStdOutput = outWrite.Handle;
    startup.hStdError = errWrite.Handle;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(FromUtf8(STRAKEL_CLI_PATH).c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                          nullptr, &startup, &process)) {
        throw std::runtime_error("cannot start " STRAKEL_CLI_PATH);
    }
    const UniqueHandle child(process.hProcess);
    const UniqueHandle thread(process.hThread);
    outWrite.Close();
    errWrite.Close();

    CliResult result;
    // Both pipes at once, so that a child filling one never blocks on it.
    std::thread errors([&] { result.Stderr = ReadAll(errRead.Handle); });
    result.Stdout = ReadAll(outRead.Handle);
    errors.join();
    ::WaitForSingleObject(child.Handle, INFINITE);
    ::GetExitCodeProcess(child.Handle, &result.ExitStatus);
    return result;
}

// The same with arguments in UTF-8.
CliResult RunCli(const std::vector<std::string>& arguments, const std::string& stdinPath = "") {
    std::vector<std::wstring> wide;
    for (const std::string& argument : arguments) wide.push_back(FromUtf8(argument));
    return RunCliWide(wide, stdinPath);
}

const std::string kNoisy = "object F: TF\r\n  Left = 1\r\n  ExplicitLeft = 2\r\nend\r\n";
const std::string kCleaned = "object F: TF\r\n  Left = 1\r\nend\r\n";

std::string Statistics(int found, int changed, int errors) {
    return "Total files found: " + std::to_string(found) +
           "\nProperties were removed from: " + std::to_string(changed) + "\nError files: " + std::to_string(errors) +
           "\n";
}

struct OutcomeCase {
    const char* Name;
    // Lays out the tree under `root` and returns the arguments.
    std::vector<std::string> (*Arrange)(const std::string& root);
    DWORD ExitStatus;
    // The expected streams, with "ROOT" for the tree's path.
    std::string Stdout;
    std::string Stderr;
    std::string ContentAfter;  // of ROOT\a.dfm
    bool BackupAfter;          // whether ROOT\a.BAK is there after the run
};

void PrintTo(const OutcomeCase& c, std::ostream* out) { *out << c.Name; }

std::string ReplaceRoot(std::string text, const std::string& root) {
    for (std::size_t at = 0; (at = text.find("ROOT", at)) != std::string::npos; at += root.size())
        text.replace(at, 4, root);
    return text;
}

class CliOnWindows : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(CliOnWindows, ExitStatusStreamsAndFiles) {
    const OutcomeCase& c = GetParam();
    WinTempFolder root;
    WriteFile(root / "a.dfm", kNoisy);
    const std::vector<std::string> arguments = c.Arrange(root.Path());

    const CliResult result = RunCli(arguments);
    EXPECT_EQ(result.ExitStatus, c.ExitStatus);
    EXPECT_EQ(result.Stdout, ReplaceRoot(c.Stdout, root.Path()));
    EXPECT_EQ(result.Stderr, ReplaceRoot(c.Stderr, root.Path()));
    EXPECT_EQ(ReadFile(root / "a.dfm"), c.ContentAfter);
    EXPECT_EQ(Exists(root / "a.BAK"), c.BackupAfter);
    EXPECT_FALSE(Exists(root / "a.dfm.strakel-new"));
}

const std::string kNoisyDiff =
    "--- ROOT\\a.dfm\n+++ ROOT\\a.dfm\n@@ -1,4 +1,3 @@\n object F: TF\r\n   Left = 1\r\n"
    "-  ExplicitLeft = 2\r\n end\r\n";
const std::string kBackupWarning =
    "warning: Can not create back up copy for file: ROOT\\a.dfm\nFile is not processed.\n";

INSTANTIATE_TEST_SUITE_P(
    Windows, CliOnWindows,
    ::testing::Values(
        OutcomeCase{"Done",
                    [](const std::string& root) {
                        return std::vector<std::string>{root, "ExplicitLeft"};
                    },
                    0, Statistics(1, 1, 0), "", kCleaned, true},
        OutcomeCase{"DryRunListsBackslashPaths",
                    [](const std::string& root) {
                        MakeFolder(root + "\\Sub");
                        WriteFile(root + "\\Sub\\b.dfm", kNoisy);
                        return std::vector<std::string>{"--dry-run", "--no-subfolders", root, "ExplicitLeft"};
                    },
                    0, "ROOT\\a.dfm: 1\n" + Statistics(1, 1, 0), "", kNoisy, false},
        OutcomeCase{"BackupNameTaken",
                    [](const std::string& root) {
                        WriteFile(root + "\\a.BAK", "older");
                        return std::vector<std::string>{root, "ExplicitLeft"};
                    },
                    1, Statistics(1, 0, 1), kBackupWarning, kNoisy, true},
        OutcomeCase{"FolderNotThere",
                    [](const std::string& root) {
                        return std::vector<std::string>{root + "\\missing", "Left"};
                    },
                    2, "", "warning: Invalid path specified. Can not process.\n", kNoisy, false},
        OutcomeCase{"NamesFileWithCrLfAndCtrlZ",
                    // Text mode would end the file at the Ctrl-Z byte.
                    [](const std::string& root) {
                        WriteFile(root + "\\names.txt", "Top\r\n\x1A\r\nExplicitLeft\r\n");
                        return std::vector<std::string>{"--names-file", root + "\\names.txt", root};
                    },
                    0, Statistics(1, 1, 0), "", kCleaned, true},
        // The modes for hooks and CI, on paths with "\".
        OutcomeCase{"PathsCheckNotesAFileOfNoMask",
                    [](const std::string& root) {
                        WriteFile(root + "\\notes.txt", kNoisy);
                        return std::vector<std::string>{"--paths",      "--check",        "--name",
                                                        "ExplicitLeft", root + "\\a.dfm", root + "\\notes.txt"};
                    },
                    1, "ROOT\\a.dfm: 1\n", "note: passed over, name matches no mask: ROOT\\notes.txt\n", kNoisy, false},
        OutcomeCase{"CheckFindsNothing",
                    [](const std::string& root) {
                        return std::vector<std::string>{"--check", root, "Absent"};
                    },
                    0, "", "", kNoisy, false},
        OutcomeCase{
            "Diff",
            [](const std::string& root) {
                return std::vector<std::string>{"--diff", "--paths", "--name", "ExplicitLeft", root + "\\a.dfm"};
            },
            0, kNoisyDiff, "", kNoisy, false},
        OutcomeCase{"NoBackup",
                    [](const std::string& root) {
                        return std::vector<std::string>{"--no-backup", root, "ExplicitLeft"};
                    },
                    0, Statistics(1, 1, 0), "", kCleaned, false},
        // Windows will not let a rename replace a read-only file, and
        // without a backup there is no other road.
        OutcomeCase{"NoBackupOfAReadOnlyFile",
                    [](const std::string& root) {
                        SetAttributes(root + "\\a.dfm", FILE_ATTRIBUTE_READONLY);
                        return std::vector<std::string>{"--no-backup", root, "ExplicitLeft"};
                    },
                    1, Statistics(1, 0, 1), kBackupWarning, kNoisy, false},
        OutcomeCase{"MaskInPlaceOfDfm",
                    [](const std::string& root) {
                        WriteFile(root + "\\b.fmx", kNoisy);
                        return std::vector<std::string>{"--mask", "*.FMX", "--dry-run", root, "ExplicitLeft"};
                    },
                    0, "ROOT\\b.fmx: 1\n" + Statistics(1, 1, 0), "", kNoisy, false},
        // The config file is found by walking up "\" paths to the folder
        // that holds .git.
        OutcomeCase{"ConfigFileFromTheFolderAbove",
                    [](const std::string& root) {
                        MakeFolder(root + "\\.git");
                        WriteFile(root + "\\.strakel.toml", "presets = [\"vcl\"]\n");
                        MakeFolder(root + "\\Sub");
                        WriteFile(root + "\\Sub\\b.dfm", kNoisy);
                        return std::vector<std::string>{"--paths", "--check", "--format", "gnu", root + "\\Sub\\b.dfm"};
                    },
                    1, "ROOT\\Sub\\b.dfm:3: removes ExplicitLeft (rule ExplicitLeft)\n", "", kNoisy, false},
        OutcomeCase{"ConfigFileFault",
                    [](const std::string& root) {
                        MakeFolder(root + "\\.git");
                        WriteFile(root + "\\.strakel.toml", "presets = [\"vcl\"]\r\nbackups = false\r\n");
                        return std::vector<std::string>{root};
                    },
                    2, "",
                    "strakel-cli: ROOT\\.strakel.toml:2: unknown key 'backups' (known: presets, rules, names, exact, "
                    "masks, keep-line-ends, backup)\n",
                    kNoisy, false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(CliOnWindowsStreams, NamesFromStandardInputAreReadInBinary) {
    WinTempFolder root;
    WriteFile(root / "a.dfm", kNoisy);
    WriteFile(root / "names.txt", "\x1A\r\nExplicitLeft\r\n");
    const CliResult result = RunCli({"--names-file", "-", root.Path()}, root / "names.txt");
    EXPECT_EQ(result.ExitStatus, 0u) << result.Stderr;
    EXPECT_EQ(result.Stdout, Statistics(1, 1, 0));
    EXPECT_EQ(ReadFile(root / "a.dfm"), kCleaned);
}

// The clean filter reads and writes its streams in binary: CR LF and a
// Ctrl-Z byte pass as they are, and the config file comes from the folder
// of --stdin-path.
TEST(CliOnWindowsStreams, TheCleanFilterKeepsEveryByte) {
    WinTempFolder root;
    MakeFolder(root / ".git");
    MakeFolder(root / "Sub");
    WriteFile(root / "Sub\\.strakel.toml", "rules = [\"Explicit*\"]\n");
    const std::string noisy = "object F: TF\r\n  Caption = '\x1A'\r\n  ExplicitLeft = 2\r\nend\r\n";
    WriteFile(root / "input.dfm", noisy);
    const CliResult result = RunCli({"--stdin", "--stdin-path", root / "Sub\\a.dfm"}, root / "input.dfm");
    EXPECT_EQ(result.ExitStatus, 0u) << result.Stderr;
    EXPECT_EQ(result.Stdout, "object F: TF\r\n  Caption = '\x1A'\r\nend\r\n");
    const CliResult unmasked = RunCli({"--stdin", "--stdin-path", root / "Sub\\a.pas"}, root / "input.dfm");
    EXPECT_EQ(unmasked.Stdout, noisy);
}

// Another program writing a form file makes its open fail: the run ends
// with the error, and nothing is changed.
TEST(CliOnWindowsStreams, AFileOpenForWritingEndsTheRunWithStatus3) {
    WinTempFolder root;
    WriteFile(root / "a.dfm", kNoisy);
    const CliResult result = [&] {
        const FileHeldForWriting writer(root / "a.dfm");
        return RunCli({root.Path(), "ExplicitLeft"});
    }();
    EXPECT_EQ(result.ExitStatus, 3u);
    EXPECT_EQ(result.Stdout, "");
    EXPECT_EQ(result.Stderr, "strakel-cli: Cannot open file " + root / "a.dfm" + ": Sharing violation\n");
    EXPECT_EQ(ReadFile(root / "a.dfm"), kNoisy);
    EXPECT_FALSE(Exists(root / "a.BAK"));
}

// Arguments come from the UTF-16 command line, paths in UTF-8 as they are
// and names spelt in the ANSI code page; a name it cannot spell matches
// nothing, with a note. The best-fit spelling Windows makes of either would
// name another file or property.
TEST(CliOnWindowsArguments, AreTakenAsTypedNeverSpeltAlike) {
    if (::GetACP() != 1252) GTEST_SKIP() << "the ANSI code page is " << ::GetACP() << ", not 1252";
    const std::string kWithEtat = "object F: TF\r\n  \xC9tat = 3\r\n  Left = 1\r\n  ExplicitLeft = 2\r\nend\r\n";
    struct Case {
        const char* Name;
        std::vector<std::string> Arguments;  // "ROOT" for the tree's path
        std::string Stderr;
        std::string Changed;       // the file that changes, if any
        std::string ContentAfter;  // of it
    };
    const Case cases[] = {
        // A full-width "a": "a.dfm" beside it is another file.
        {"FileName",
         {"--paths", "--name", "ExplicitLeft", "ROOT\\\xEF\xBD\x81.dfm"},
         "",
         "\xEF\xBD\x81.dfm",
         "object F: TF\r\n  \xC9tat = 3\r\n  Left = 1\r\nend\r\n"},
        // Omega: "O" beside it is another folder.
        {"FolderName",
         {"--no-subfolders", "--name", "ExplicitLeft", "ROOT\\\xCE\xA9"},
         "",
         "\xCE\xA9\\a.dfm",
         "object F: TF\r\n  \xC9tat = 3\r\n  Left = 1\r\nend\r\n"},
        // A full-width "E" would be spelt "ExplicitLeft": nothing changes.
        {"PropertyName",
         {"--name", "\xEF\xBC\xA5xplicitLeft", "ROOT"},
         "note: name the form files' code page cannot spell, matches nothing: \xEF\xBC\xA5xplicitLeft\n",
         "",
         ""},
        // An e acute is 1252's 0xE9, whose upper case is 0xC9.
        {"SpeltName",
         {"--no-subfolders", "ROOT\\O", "\xC3\xA9tat"},
         "",
         "O\\a.dfm",
         "object F: TF\r\n  Left = 1\r\n  ExplicitLeft = 2\r\nend\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WinTempFolder root;
        const std::string files[] = {"a.dfm", "\xEF\xBD\x81.dfm", "O\\a.dfm", "\xCE\xA9\\a.dfm"};
        MakeFolder(root / "O");
        MakeFolder(root / "\xCE\xA9");
        for (const std::string& file : files) WriteFile(root / file, kWithEtat);
        std::vector<std::string> arguments;
        for (std::string argument : c.Arguments) arguments.push_back(ReplaceRoot(argument, root.Path()));
        const CliResult result = RunCli(arguments);
        EXPECT_EQ(result.ExitStatus, 0u) << result.Stderr;
        EXPECT_EQ(result.Stderr, c.Stderr);
        for (const std::string& file : files)
            EXPECT_EQ(ReadFile(root / file), file == c.Changed ? c.ContentAfter : kWithEtat) << file;
    }
}

// A rule's value from the UTF-16 command line is spelt in the ANSI code
// page, as names are: the form's "\xE9t\xE9" is 1252's bytes. One it cannot
// spell matches nothing, with a note, and a check over it does not pass
// for clean in silence.
TEST(CliOnWindowsArguments, RuleValuesAreSpeltInTheCodePage) {
    if (::GetACP() != 1252) GTEST_SKIP() << "the ANSI code page is " << ::GetACP() << ", not 1252";
    const std::string form = "object F: TF\r\n  Caption = '\xE9t\xE9'\r\n  Hint = '\xC9t\xE9'\r\nend\r\n";
    const struct {
        const char* Rule;
        std::string Stderr;
        std::string ContentAfter;
    } cases[] = {
        {"Caption = '\xC3\xA9t\xC3\xA9'", "", "object F: TF\r\n  Hint = '\xC9t\xE9'\r\nend\r\n"},
        {"Hint* = '\xC3\x89t\xC3\xA9'", "", "object F: TF\r\n  Caption = '\xE9t\xE9'\r\nend\r\n"},
        // A full-width "E", which Windows would spell "E".
        {"Caption = '\xEF\xBC\xA5'",
         "note: rule the form files' code page cannot spell, matches nothing: Caption = '\xEF\xBC\xA5'\n", form},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Rule);
        WinTempFolder root;
        WriteFile(root / "a.dfm", form);
        const CliResult result = RunCli({"--no-backup", "--rule", c.Rule, root.Path()});
        EXPECT_EQ(result.ExitStatus, 0u) << result.Stderr;
        EXPECT_EQ(result.Stderr, c.Stderr);
        EXPECT_EQ(ReadFile(root / "a.dfm"), c.ContentAfter);
    }
}

// A config file's names and rules, in UTF-8 as TOML is, are spelt in the
// ANSI code page as those of the command line are, for a run over a folder
// and over standard input; one it cannot spell matches nothing, with a note
// that says where it is written.
TEST(CliOnWindowsConfig, NamesAndRulesAreSpeltInTheCodePage) {
    if (::GetACP() != 1252) GTEST_SKIP() << "the ANSI code page is " << ::GetACP() << ", not 1252";
    const std::string form = "object F: TF\r\n  \xC9tat = 3\r\n  Caption = '\xE9t\xE9'\r\nend\r\n";
    const std::string withoutEtat = "object F: TF\r\n  Caption = '\xE9t\xE9'\r\nend\r\n";
    const struct {
        const char* Config;
        std::string Stderr;
        std::string ContentAfter;
        std::string RulesListed;  // in UTF-8 as written, those that match something
        std::string Diagnostics;  // of --check --format gnu, in UTF-8 too
    } cases[] = {
        {"names = [\"\xC3\x89tat\"]\n", "", withoutEtat, "name \xC3\x89tat\tROOT\\.strakel.toml:1\n",
         "ROOT\\a.dfm:2: removes \xC3\x89tat (name \xC3\x89tat)\n"},
        {"rules = [\"Caption = '\xC3\xA9t\xC3\xA9'\"]\n", "", "object F: TF\r\n  \xC9tat = 3\r\nend\r\n",
         "rule Caption = '\xC3\xA9t\xC3\xA9'\tROOT\\.strakel.toml:1\n",
         "ROOT\\a.dfm:3: removes Caption (rule Caption = '\xC3\xA9t\xC3\xA9')\n"},
        // A full-width "E", which Windows would spell "E".
        {"names = [\"\xC3\x89tat\", \"\xEF\xBC\xA5tat\"]\n",
         "note: name the form files' code page cannot spell, matches nothing: \xEF\xBC\xA5tat (ROOT\\.strakel.toml:1)\n",
         withoutEtat, "name \xC3\x89tat\tROOT\\.strakel.toml:1\n",
         "ROOT\\a.dfm:2: removes \xC3\x89tat (name \xC3\x89tat)\n"},
        {"\nrules = [\"Caption = '\xEF\xBC\xA5'\"]\n",
         "note: rule the form files' code page cannot spell, matches nothing: Caption = '\xEF\xBC\xA5' "
         "(ROOT\\.strakel.toml:2)\n",
         form, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Config);
        WinTempFolder root;
        WriteFile(root / ".strakel.toml", c.Config);
        WriteFile(root / "a.dfm", form);
        WriteFile(root / "input.dfm", form);
        const CliResult checked = RunCli({"--paths", "--check", "--format", "gnu", root / "a.dfm"});
        EXPECT_EQ(checked.ExitStatus, c.Diagnostics.empty() ? 0u : 1u) << checked.Stderr;
        EXPECT_EQ(checked.Stdout, ReplaceRoot(c.Diagnostics, root.Path()));
        const CliResult run = RunCli({"--no-backup", root.Path()});
        EXPECT_EQ(run.ExitStatus, 0u) << run.Stderr;
        EXPECT_EQ(run.Stderr, ReplaceRoot(c.Stderr, root.Path()));
        EXPECT_EQ(ReadFile(root / "a.dfm"), c.ContentAfter);
        const CliResult piped = RunCli({"--stdin", "--stdin-path", root / "b.dfm"}, root / "input.dfm");
        EXPECT_EQ(piped.ExitStatus, 0u) << piped.Stderr;
        EXPECT_EQ(piped.Stderr, ReplaceRoot(c.Stderr, root.Path()));
        EXPECT_EQ(piped.Stdout, c.ContentAfter);
        const CliResult listed = RunCli({"--list-rules", root.Path()});
        EXPECT_EQ(listed.ExitStatus, 0u) << listed.Stderr;
        EXPECT_EQ(listed.Stdout, ReplaceRoot(c.RulesListed, root.Path()));
    }
}

// A names file with a byte order mark is Unicode, its names spelt in the
// ANSI code page as given names are; one without is the code page's bytes.
// Each is read from a folder named in another script.
TEST(CliOnWindowsNamesFiles, AreReadByTheirByteOrderMark) {
    if (::GetACP() != 1252) GTEST_SKIP() << "the ANSI code page is " << ::GetACP() << ", not 1252";
    const std::string form = "object F: TF\r\n  \xC9tat = 3\r\n  Left = 1\r\n  ExplicitLeft = 2\r\nend\r\n";
    const std::string withoutEtat = "object F: TF\r\n  Left = 1\r\n  ExplicitLeft = 2\r\nend\r\n";
    const std::string unspellable =
        "note: name the form files' code page cannot spell, matches nothing: \xEF\xBC\xA5xplicitLeft\n";
    // "état", then a full-width "E" in "ExplicitLeft", one a line.
    const std::string utf16le("\xFF\xFE\xE9\0t\0a\0t\0\r\0\n\0\x25\xFFx\0p\0l\0i\0c\0i\0t\0L\0e\0f\0t\0", 38);
    std::string utf16be = "\xFE\xFF";
    for (std::size_t i = 2; i < utf16le.size(); i += 2) utf16be += {utf16le[i + 1], utf16le[i]};
    const struct {
        const char* Name;
        std::string Bytes;
        DWORD ExitStatus;
        std::string Stderr;  // "NAMES" for the names file's path
        std::string ContentAfter;
    } cases[] = {
        {"Utf8Mark", "\xEF\xBB\xBF\xC3\xA9tat\r\n\xEF\xBC\xA5xplicitLeft\r\n", 0, unspellable, withoutEtat},
        {"Utf16LittleEndianMark", utf16le, 0, unspellable, withoutEtat},
        {"Utf16BigEndianMark", utf16be, 0, unspellable, withoutEtat},
        // 1252's bytes, as before: "état", and "Ã©tat" read as 1252.
        {"NoMark", "\xE9tat\r\n", 0, "", withoutEtat},
        {"NoMarkUtf8", "\xC3\xA9tat\r\n", 0, "", form},
        {"Utf16WithoutMark", std::string("L\0e\0f\0t\0", 8), 2,
         "strakel-cli: cannot read names file 'NAMES': UTF-16 text without a byte order mark; save it with one\n",
         form},
        {"Utf16CutOff", std::string("\xFF\xFEL\0e", 5), 2,
         "strakel-cli: cannot read names file 'NAMES': UTF-16 text cut off in the middle of a character\n", form},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WinTempFolder root;
        WriteFile(root / "a.dfm", form);
        MakeFolder(root / "\xCE\xA9");
        const std::string names = root / "\xCE\xA9\\names.txt";
        WriteFile(names, c.Bytes);
        const CliResult result = RunCli({"--names-file", names, root.Path()});
        EXPECT_EQ(result.ExitStatus, c.ExitStatus) << result.Stderr;
        std::string stderrText = c.Stderr;
        if (const auto at = stderrText.find("NAMES"); at != std::string::npos) stderrText.replace(at, 5, names);
        EXPECT_EQ(result.Stderr, stderrText);
        EXPECT_EQ(ReadFile(root / "a.dfm"), c.ContentAfter);
    }
}

// A form file 300 and 1,000 characters down, named by --paths and found in
// its folder: the host takes paths past MAX_PATH.
TEST(CliOnWindowsStreams, AFileOnAPathLongerThanMaxPathIsRewritten) {
    for (const std::size_t length : {300u, 1000u}) {
        SCOPED_TRACE(length);
        WinTempFolder root;
        std::string folder = root.Path();
        while (folder.size() + 1 + 120 + 6 < length) {
            folder += "\\" + std::string(120, 'd');
            MakeFolder(folder);
        }
        const std::string stem = folder + "\\" + std::string(length - folder.size() - 5, 'f');
        ASSERT_EQ(stem.size() + 4, length);
        WriteFile(stem + ".dfm", kNoisy);
        const CliResult named = RunCli({"--paths", "--dry-run", "--name", "ExplicitLeft", stem + ".dfm"});
        EXPECT_EQ(named.ExitStatus, 0u) << named.Stderr;
        EXPECT_EQ(named.Stdout, stem + ".dfm: 1\n" + Statistics(1, 1, 0));

        const CliResult scanned = RunCli({root.Path(), "ExplicitLeft"});
        EXPECT_EQ(scanned.ExitStatus, 0u) << scanned.Stderr;
        EXPECT_EQ(scanned.Stdout, Statistics(1, 1, 0));
        EXPECT_EQ(ReadFile(stem + ".dfm"), kCleaned);
        EXPECT_EQ(ReadFile(stem + ".BAK"), kNoisy);
    }
}

// A form file named in any script is checked and rewritten, and its path
// is written in UTF-8 where the output is not a console.
TEST(CliOnWindowsStreams, AFormFileNamedInAnyScriptIsCheckedAndRewritten) {
    WinTempFolder root;
    const std::string omega = root / "\xCE\xA9mega.dfm";
    const std::string nihon = root / "\xE6\x97\xA5\xE6\x9C\xAC.dfm";
    WriteFile(omega, kNoisy);
    WriteFile(nihon, kNoisy);

    const CliResult check = RunCli({"--check", "--no-subfolders", root.Path(), "ExplicitLeft"});
    EXPECT_EQ(check.ExitStatus, 1u);
    EXPECT_EQ(check.Stderr, "");
    EXPECT_EQ(check.Stdout.find(omega + ": 1\n") != std::string::npos &&
                  check.Stdout.find(nihon + ": 1\n") != std::string::npos,
              true)
        << check.Stdout;
    const CliResult run = RunCli({root.Path(), "ExplicitLeft"});
    EXPECT_EQ(run.ExitStatus, 0u) << run.Stderr;
    EXPECT_EQ(run.Stdout, Statistics(2, 2, 0));
    EXPECT_EQ(ReadFile(omega), kCleaned);
    EXPECT_EQ(ReadFile(root / "\xCE\xA9mega.BAK"), kNoisy);
    EXPECT_EQ(ReadFile(nihon), kCleaned);
}

// Under code page 932 (CTest runs these with a Japanese locale as
// windows.cli.cp932.*; elsewhere they are skipped): form files named in
// Japanese, Greek and Cyrillic, which 932 spells, and in Arabic, which it
// does not, are all found; a Japanese property name is matched in the
// form's 932 bytes, and one that 932 cannot spell matches nothing.
TEST(CliOnWindowsCodePage932, NamesInSeveralScriptsAreFoundAndSpelt) {
    if (std::getenv("STRAKEL_WINE_LOCALE") != nullptr) {
        ASSERT_EQ(::GetACP(), 932u);
    }
    if (::GetACP() != 932) GTEST_SKIP() << "the ANSI code page is " << ::GetACP() << ", not 932";
    // \u8868 ("table") in 932 ends in the byte of "\\".
    const std::string form = "object F: TF\r\n  \x95\x5CLeft = 2\r\n  Left = 1\r\nend\r\n";
    const std::string cleaned = "object F: TF\r\n  Left = 1\r\nend\r\n";
    WinTempFolder root;
    const std::string folders[] = {"\xE6\x97\xA5\xE6\x9C\xAC", "\xCE\xA9", "\xD0\x96", "\xD8\xA7\xD9\x84"};
    std::vector<std::string> files;
    for (const std::string& folder : folders) {
        MakeFolder(root / folder);
        files.push_back(root / folder + "\\" + folder + ".dfm");
        WriteFile(files.back(), form);
    }

    const CliResult unspelt = RunCli({"--check", root.Path(), "caf\xC3\xA9"});
    EXPECT_EQ(unspelt.ExitStatus, 0u);
    EXPECT_EQ(unspelt.Stderr, "note: name the form files' code page cannot spell, matches nothing: caf\xC3\xA9\n");

    const CliResult run = RunCli({"--no-backup", root.Path(), "\xE8\xA1\xA8Left"});
    EXPECT_EQ(run.ExitStatus, 0u) << run.Stderr;
    EXPECT_EQ(run.Stderr, "");
    EXPECT_EQ(run.Stdout, Statistics(4, 4, 0));
    for (const std::string& file : files) EXPECT_EQ(ReadFile(file), cleaned) << file;
}

// The system's reason for the error that ends a run is written as the paths
// are, in UTF-8, not in the code page's bytes: here Windows' Japanese words.
TEST(CliOnWindowsCodePage932, TheReasonForARunEndingErrorIsUtf8AsThePathIs) {
    if (::GetACP() != 932) GTEST_SKIP() << "the ANSI code page is " << ::GetACP() << ", not 932";
    const std::string reason = host::ErrorText(host::ErrorCode{ERROR_SHARING_VIOLATION});
    ASSERT_TRUE(host::win32::WideSpelling(reason)) << reason;
    WinTempFolder root;
    const std::string folder = root / "\xE6\x97\xA5\xE6\x9C\xAC";
    MakeFolder(folder);
    WriteFile(folder + "\\a.dfm", kNoisy);
    const CliResult result = [&] {
        const FileHeldForWriting writer(folder + "\\a.dfm");
        return RunCli({folder, "ExplicitLeft"});
    }();
    EXPECT_EQ(result.ExitStatus, 3u);
    EXPECT_EQ(result.Stderr, "strakel-cli: Cannot open file " + folder + "\\a.dfm: " + reason + "\n");
    EXPECT_EQ(ReadFile(folder + "\\a.dfm"), kNoisy);
}

}  // namespace
}  // namespace strakel::cli::test

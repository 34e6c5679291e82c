// Where strakel-cli takes the names from, that each reaches the run byte
// for byte and in order, and which names files it refuses.

#include "CliProcess.h"
#include "CliTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <chrono>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>
#include <thread>
#include <optional>
#include <string>
#include <vector>

namespace strakel::cli::test {
namespace {

// The passes run in list order, and the result shows it: "Tag" first eats
// the "Tag = (" value (lines 6-7), so "Items" then takes line 8 as its
// value's end; "Items" first takes lines 6-7 and leaves line 8.
const std::vector<std::string> FormLines{
    "object Form1: TForm1",         // 0
    "  Left = 8",                   // 1
    "  ExplicitLeft = 2",           // 2
    "  Caption = 'Go Left = yes'",  // 3
    "  Tag = 5",                    // 4
    "  Items = (",                  // 5
    "    Tag = (",                  // 6
    "    a)",                       // 7
    "    b)",                       // 8
    "end",                          // 9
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
    std::vector<std::string> Arguments;  // "{names}" is names.txt, "{dir}" the form folder
    std::vector<int> KeptLines;          // of FormLines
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
        arguments.push_back(ReplaceAll(ReplaceAll(argument, "{dir}", forms.Path()), "{names}", inputs / "names.txt"));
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

// clang-format off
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
        // The byte order mark that editors on Windows put before UTF-8.
        NamesCase{"FileWithUtf8ByteOrderMark", "\xEF\xBB\xBFLeft\r\nTag\r\n", "", {"--names-file", "{names}", "{dir}"},
                  LeftAndTagGone},
        NamesCase{"StandardInputWithUtf8ByteOrderMark", std::nullopt, "\xEF\xBB\xBFLeft\nTag\n",
                  {"--names-file", "-", "{dir}"}, LeftAndTagGone},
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
                  {"--names-file", "-", "--names-file={names}", "{dir}"}, TagBeforeItems},
        // --name and --names-file in the order given, then the NAMEs.
        NamesCase{"NameOptionBeforeFile", "Items\n", "", {"--name", "Tag", "--names-file", "{names}", "{dir}"},
                  TagBeforeItems},
        NamesCase{"FileBeforeNameOption", "Items\n", "", {"--names-file", "{names}", "--name=Tag", "{dir}"},
                  ItemsBeforeTag},
        NamesCase{"NameOptionBeforeArguments", std::nullopt, "", {"{dir}", "Items", "--name", "Tag"},
                  TagBeforeItems},
        NamesCase{"PathsFormTakesNamesFromOptions", std::nullopt, "", {"--paths", "--name", "Left", "{dir}"},
                  AllBut({1, 2, 3})}),
    [](const testing::TestParamInfo<NamesCase>& info) { return std::string(info.param.Name); });
// clang-format on

// The kinds of names file that are refused before anything is touched, and
// those that are read: a regular file or a FIFO of at most 64 MiB, or
// standard input up to as much.
enum class NamesSource { RegularFile, SparseFile, Fifo, LinkToDevice };

struct NamesFileCase {
    const char* Name;
    NamesSource Source;
    std::uintmax_t Size;                 // of a sparse file
    std::vector<std::string> Arguments;  // "{names}" is the names file, "{dir}" the form folder
    std::string Stdin;                   // a path; "{names}" as above
    int ExitStatus;
    std::string Stderr;              // "{names}" as above
    std::string Content = "Left\n";  // of a regular file
};

void PrintTo(const NamesFileCase& c, std::ostream* out) { *out << c.Name; }

class CliNamesFile : public testing::TestWithParam<NamesFileCase> {};

constexpr std::uintmax_t MiB = 1 << 20;

TEST_P(CliNamesFile, RefusedOrRead) {
    const NamesFileCase& c = GetParam();
    TempFolder forms;
    TempFolder inputs;
    const std::string formPath = forms / "Unit1.DFM";
    WriteFile(formPath, CrLf(FormLines));
    SetPastTimes(forms.Path());
    const TreeSnapshot before = Snapshot(forms.Path());

    const std::string names = inputs / "names";
    std::thread fifoWriter;
    switch (c.Source) {
    case NamesSource::RegularFile: WriteFile(names, c.Content); break;
    case NamesSource::SparseFile:
        WriteFile(names, "");
        std::filesystem::resize_file(names, c.Size);
        break;
    case NamesSource::Fifo:
        ASSERT_EQ(::mkfifo(names.c_str(), 0600), 0);
        // Opens once the program reads, and gives up after a while so that
        // a program that never opens it cannot hang the test.
        fifoWriter = std::thread([&] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            int fd;
            while ((fd = ::open(names.c_str(), O_WRONLY | O_NONBLOCK)) < 0 &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (fd < 0) return;
            EXPECT_EQ(::write(fd, "Left\n", 5), 5);
            ::close(fd);
        });
        break;
    case NamesSource::LinkToDevice: std::filesystem::create_symlink("/dev/zero", names); break;
    }

    auto expand = [&](const std::string& text) {
        return ReplaceAll(ReplaceAll(text, "{dir}", forms.Path()), "{names}", names);
    };
    std::vector<std::string> arguments;
    for (const std::string& argument : c.Arguments) arguments.push_back(expand(argument));
    CliSetup setup;
    if (!c.Stdin.empty()) setup.StdinPath = expand(c.Stdin);
    const CliResult result = RunCli(arguments, setup);
    if (fifoWriter.joinable()) fifoWriter.join();

    EXPECT_EQ(result.ExitStatus, c.ExitStatus);
    EXPECT_EQ(result.Stderr, expand(c.Stderr));
    if (c.ExitStatus == 0) {
        EXPECT_EQ(ReadFile(formPath), CrLf([] {
                      std::vector<std::string> kept;
                      for (int line : AllBut({1, 2, 3})) kept.push_back(FormLines[line]);
                      return kept;
                  }()));
    } else {
        EXPECT_EQ(Snapshot(forms.Path()), before);
    }
}

const std::string WrongKind = "strakel-cli: cannot read names file '{names}': not a regular file or a FIFO\n";
const std::string TooLarge = "strakel-cli: cannot read names file '{names}': larger than 64 MiB\n";
const std::string StdinTooLarge = "strakel-cli: cannot read standard input: larger than 64 MiB\n";
const std::string Utf16 = "strakel-cli: cannot read names file '{names}': UTF-16 text; save it as UTF-8\n";

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Kinds, CliNamesFile,
    testing::Values(
        NamesFileCase{"Device", NamesSource::RegularFile, 0, {"--names-file", "/dev/zero", "{dir}", "Left"}, "", 2,
                      "strakel-cli: cannot read names file '/dev/zero': not a regular file or a FIFO\n"},
        NamesFileCase{"LinkToDevice", NamesSource::LinkToDevice, 0, {"--names-file", "{names}", "{dir}", "Left"}, "",
                      2, WrongKind},
        NamesFileCase{"SparseOverTheLimit", NamesSource::SparseFile, 64 * MiB + 1,
                      {"--names-file", "{names}", "{dir}", "Left"}, "", 2, TooLarge},
        NamesFileCase{"SparseHuge", NamesSource::SparseFile, 1ull << 40, {"--names-file", "{names}", "{dir}", "Left"},
                      "", 2, TooLarge},
        // One name of 64 MiB zero bytes, which finds nothing.
        NamesFileCase{"AtTheLimit", NamesSource::SparseFile, 64 * MiB, {"--names-file", "{names}", "{dir}", "Left"},
                      "", 0, ""},
        NamesFileCase{"StdinOverTheLimit", NamesSource::SparseFile, 64 * MiB + 1,
                      {"--names-file", "-", "{dir}", "Left"}, "{names}", 2, StdinTooLarge},
        NamesFileCase{"StdinFromDevice", NamesSource::RegularFile, 0, {"--names-file", "-", "{dir}", "Left"},
                      "/dev/zero", 2, StdinTooLarge},
        // UTF-16 names match nothing: refused, whichever the byte order,
        // with its byte order mark or without.
        NamesFileCase{"Utf16LittleEndian", NamesSource::RegularFile, 0, {"--names-file", "{names}", "{dir}"}, "", 2,
                      Utf16, std::string("\xFF\xFEL\0e\0f\0t\0\n\0", 12)},
        NamesFileCase{"Utf16BigEndian", NamesSource::RegularFile, 0, {"--names-file", "{names}", "{dir}"}, "", 2,
                      Utf16, std::string("\xFE\xFF\0L\0e\0f\0t\0\n", 12)},
        NamesFileCase{"Utf16LittleEndianWithoutMark", NamesSource::RegularFile, 0,
                      {"--names-file", "{names}", "{dir}"}, "", 2, Utf16, std::string("L\0e\0f\0t\0\r\0\n\0", 12)},
        NamesFileCase{"Utf16BigEndianWithoutMark", NamesSource::RegularFile, 0, {"--names-file", "{names}", "{dir}"},
                      "", 2, Utf16, std::string("\0L\0e\0f\0t\0\n", 10)},
        NamesFileCase{"StdinUtf16", NamesSource::RegularFile, 0, {"--names-file", "-", "{dir}", "Left"}, "{names}", 2,
                      "strakel-cli: cannot read standard input: UTF-16 text; save it as UTF-8\n",
                      std::string("\xFF\xFEL\0e\0f\0t\0", 10)},
        NamesFileCase{"Fifo", NamesSource::Fifo, 0, {"--names-file", "{names}", "{dir}"}, "", 0, ""},
        NamesFileCase{"RegularFile", NamesSource::RegularFile, 0, {"--names-file", "{names}", "{dir}"}, "", 0, ""}),
    [](const testing::TestParamInfo<NamesFileCase>& info) { return std::string(info.param.Name); });
// clang-format on

}  // namespace
}  // namespace strakel::cli::test

// The in-process parts of strakel-cli: splitting a names file into names,
// printable messages, and the progress line's timing.

#include "CommandLine.h"
#include "PrintableText.h"
#include "ProgressLine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace strakel::cli {
namespace {

using namespace std::string_literals;

struct SplitCase {
    std::string Text;
    TextLines Names;
};

void PrintTo(const SplitCase& c, std::ostream* out) { *out << testing::PrintToString(c.Text); }

class NameLines : public testing::TestWithParam<SplitCase> {};

TEST_P(NameLines, SplitAtLfAndCrLf) { EXPECT_EQ(SplitNameLines(GetParam().Text), GetParam().Names); }

INSTANTIATE_TEST_SUITE_P(
    Texts, NameLines,
    testing::Values(SplitCase{"", {}},
                    SplitCase{"\n", {""}},
                    SplitCase{"\r\n", {""}},
                    SplitCase{"Left", {"Left"}},
                    SplitCase{"Left\nTop\n", {"Left", "Top"}},
                    SplitCase{"Left\r\nTop\r\n", {"Left", "Top"}},
                    SplitCase{"Left\r\nTop", {"Left", "Top"}},
                    SplitCase{"Left\n\n", {"Left", ""}},
                    SplitCase{"\nLeft\r\n\r\n \t\nTop", {"", "Left", "", " \t", "Top"}},
                    // Only LF ends a line: a CR elsewhere is a byte of the name.
                    SplitCase{"Le\rft\nTop\r", {"Le\rft", "Top\r"}},
                    SplitCase{"\r\r\n", {"\r"}},
                    SplitCase{" Left \n", {" Left "}},
                    SplitCase{"A\0B\n\xE4\xF6\n"s, {"A\0B"s, "\xE4\xF6"}}));

struct MessageCase {
    std::string Text;
    std::string Printed;
};

void PrintTo(const MessageCase& c, std::ostream* out) { *out << testing::PrintToString(c.Text); }

class Messages : public testing::TestWithParam<MessageCase> {};

TEST_P(Messages, PrintedOnLinesOfTheirOwnWithThePathQuoted) {
    EXPECT_EQ(PrintableMessage(GetParam().Text), GetParam().Printed);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Messages,
    testing::Values(
        MessageCase{"Total files found: 2\r\nProperties were removed from: 1\r\nError files: 0",
                    "Total files found: 2\nProperties were removed from: 1\nError files: 0"},
        MessageCase{"Can not create back up copy for file: /f/a.dfm\r\nFile is not processed.",
                    "Can not create back up copy for file: /f/a.dfm\nFile is not processed."},
        // A CR LF inside the path is the path's, not a line break.
        MessageCase{"Can not create back up copy for file: /f/a\r\nb.dfm\r\nFile is not processed.",
                    "Can not create back up copy for file: \"/f/a\\r\\nb.dfm\"\nFile is not processed."},
        MessageCase{"Can not remove properties from file: /f/a\r\nb.dfm\r\nThe result would not be a valid form "
                    "file. File is not processed.",
                    "Can not remove properties from file: \"/f/a\\r\\nb.dfm\"\nThe result would not be a valid form "
                    "file. File is not processed."},
        MessageCase{"Cannot open file /f/\x1b[2J.dfm", "Cannot open file \"/f/\\033[2J.dfm\""},
        MessageCase{"Cannot create file /f/\"q.dfm", "Cannot create file /f/\"q.dfm"},
        MessageCase{"Stream write error", "Stream write error"},
        // A text of no known shape is quoted line by line.
        MessageCase{"Odd \x07 text\r\nnext", "\"Odd \\007 text\"\nnext"}));

// One step of a run as the progress line sees it: an update at a moment
// (milliseconds after the start) or a clear, and what it writes.
struct ProgressStep {
    int AtMs;           // -1: Clear()
    std::size_t Done;
    std::string Written;
};

struct ProgressCase {
    const char* Name;
    std::vector<ProgressStep> Steps;
};

void PrintTo(const ProgressCase& c, std::ostream* out) { *out << c.Name; }

class Progress : public testing::TestWithParam<ProgressCase> {};

TEST_P(Progress, DrawsLateAndErasesWhatItDrew) {
    const auto start = ProgressLine::Clock::time_point{} + std::chrono::hours(1);
    std::string written;
    ProgressLine line([&](std::string_view text) { written += text; }, start);
    for (const ProgressStep& step : GetParam().Steps) {
        written.clear();
        if (step.AtMs < 0)
            line.Clear();
        else
            line.Update(step.Done, 9, start + std::chrono::milliseconds(step.AtMs));
        EXPECT_EQ(written, step.Written) << "at " << step.AtMs << " ms, " << step.Done << " done";
    }
}

const std::string Erase = "\r\033[K";

INSTANTIATE_TEST_SUITE_P(
    Runs, Progress,
    testing::Values(
        ProgressCase{"QuickRunLeavesNoTrace", {{100, 1, ""}, {499, 8, ""}, {-1, 0, ""}}},
        ProgressCase{"LongRunRedrawsInPlace",
                     {{200, 1, ""},
                      {500, 2, "\r2/9 files"},
                      {550, 3, ""},  // too soon after the last drawing
                      {600, 4, "\r4/9 files"},
                      {2000, 9, "\r9/9 files"},
                      {-1, 0, Erase},
                      {-1, 0, ""}}},
        ProgressCase{"RedrawnAfterAMessage",
                     {{700, 2, "\r2/9 files"}, {-1, 0, Erase}, {900, 3, "\r3/9 files"}, {-1, 0, Erase}}}),
    [](const testing::TestParamInfo<ProgressCase>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace strakel::cli

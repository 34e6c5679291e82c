// The in-process parts of strakel-cli: splitting a names file into names,
// what it prints of a run's events, and the progress line's timing.

#include "CommandLine.h"
#include "ProgressLine.h"
#include "RunEvents.h"
#include "RunReport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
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

INSTANTIATE_TEST_SUITE_P(Texts, NameLines,
                         testing::Values(SplitCase{"", {}}, SplitCase{"\n", {""}}, SplitCase{"\r\n", {""}},
                                         SplitCase{"Left", {"Left"}}, SplitCase{"Left\nTop\n", {"Left", "Top"}},
                                         SplitCase{"Left\r\nTop\r\n", {"Left", "Top"}},
                                         SplitCase{"Left\r\nTop", {"Left", "Top"}}, SplitCase{"Left\n\n", {"Left", ""}},
                                         SplitCase{"\nLeft\r\n\r\n \t\nTop", {"", "Left", "", " \t", "Top"}},
                                         // Only LF ends a line: a CR elsewhere is a byte of the name.
                                         SplitCase{"Le\rft\nTop\r", {"Le\rft", "Top\r"}}, SplitCase{"\r\r\n", {"\r"}},
                                         SplitCase{" Left \n", {" Left "}},
                                         SplitCase{"A\0B\n\xE4\xF6\n"s, {"A\0B"s, "\xE4\xF6"}}));

// What strakel-cli prints of each event of a run: the paths from the
// events' fields, each made printable on its own, so that a path holding
// a line break, ": " or the words of a message cannot change what the rest
// of the line says.
struct EventCase {
    const char* What;
    RunEvent Event;
    std::optional<std::string> Printed;  // on standard error
};

void PrintTo(const EventCase& c, std::ostream* out) { *out << c.What; }

class EventTexts : public testing::TestWithParam<EventCase> {};

TEST_P(EventTexts, PrintEachPathOnItsOwn) { EXPECT_EQ(ErrorStreamTextOf(GetParam().Event), GetParam().Printed); }

INSTANTIATE_TEST_SUITE_P(
    Events, EventTexts,
    testing::Values(
        EventCase{"invalid path", event::InvalidPath{}, "warning: Invalid path specified. Can not process.\n"},
        EventCase{"backup failed", event::BackupFailed{"/f/a.dfm", BackupFailure::NameTaken},
                  "warning: Can not create back up copy for file: /f/a.dfm\nFile is not processed.\n"},
        // A CR LF inside the path is the path's, not a line break.
        EventCase{"backup failed, CR LF in the path",
                  event::BackupFailed{"/f/a\r\nb.dfm", BackupFailure::FolderRefused},
                  "warning: Can not create back up copy for file: \"/f/a\\r\\nb.dfm\"\nFile is not processed.\n"},
        // A path that ends as the message does is still the path alone.
        EventCase{"backup failed, the message's end in the path",
                  event::BackupFailed{"/f/x\r\nFile is not processed.", BackupFailure::NameTaken},
                  "warning: Can not create back up copy for file: \"/f/x\\r\\nFile is not processed.\"\nFile is not "
                  "processed.\n"},
        EventCase{"changed meanwhile, LF in the path", event::ChangedMeanwhile{"/f/a\nb.dfm"},
                  "warning: File changed while it was rewritten: \"/f/a\\nb.dfm\"\nFile is not processed.\n"},
        EventCase{"link, ': ' in the path", event::LinkNote{"/f/a: 1.dfm"},
                  "warning: File is a symbolic link: /f/a: 1.dfm\nOnly the file it leads to is rewritten, where it is "
                  "found as a file itself.\n"},
        EventCase{"link, escape in the path", event::LinkNote{"/f/\x1b[2J.dfm"},
                  "warning: File is a symbolic link: \"/f/\\033[2J.dfm\"\nOnly the file it leads to is rewritten, "
                  "where it is found as a file itself.\n"},
        EventCase{"hard links, LF in the path", event::HardLinksNote{"/f/a\n.dfm"},
                  "warning: File has other hard links: \"/f/a\\n.dfm\"\nA rewrite would part it from them.\n"},
        EventCase{"broken form, CR LF in the path", event::BrokenForm{"/f/a\r\nb.dfm"},
                  "warning: Can not remove properties from file: \"/f/a\\r\\nb.dfm\"\nThe result would not be a "
                  "valid form file. File is not processed.\n"},
        EventCase{"binary file", event::BinaryFile{"/f/b.dfm"}, "note: left untouched, binary form file: /f/b.dfm\n"},
        EventCase{"unreadable form", event::UnreadableForm{"/f/a\tb.dfm", "the stream is cut off at offset 39", 39},
                  "note: left untouched, cannot convert (the stream is cut off at offset 39): \"/f/a\\tb.dfm\"\n"},
        EventCase{"a named file no mask takes", event::NameUnmatched{"/f/x.pas: 1"},
                  "note: passed over, name matches no mask: /f/x.pas: 1\n"},
        EventCase{"passed over, path too long", event::PassedOver{"/f/long/", PassReason::PathTooLong},
                  "note: passed over, path too long: /f/long/\n"},
        EventCase{"passed over, folder unlisted", event::PassedOver{"/f/a\nb/", PassReason::FolderUnlisted},
                  "note: passed over, folder cannot be listed: \"/f/a\\nb/\"\n"},
        EventCase{"passed over, vanished", event::PassedOver{"/f/gone.dfm", PassReason::Vanished},
                  "note: passed over, vanished or a link that leads nowhere: /f/gone.dfm\n"},
        EventCase{"files listed", event::FilesListed{3}, std::nullopt},
        EventCase{"file changed", event::FileChanged{"/f/a.dfm", 2, ""}, std::nullopt},
        EventCase{"file done", event::FileDone{1, 3}, std::nullopt},
        EventCase{"run done", event::RunDone{{3, 1, 0}}, std::nullopt}));

TEST(ChangeLineOf, NamesThePathAloneWithItsCount) {
    const struct {
        std::string Path;
        std::size_t Removed;
        std::string Printed;
    } cases[] = {
        {"/f/a.dfm", 2, "/f/a.dfm: 2\n"},
        // A line break in a name cannot forge a line of the list.
        {"/f/x.dfm: 99\nforged.dfm", 1, "\"/f/x.dfm: 99\\nforged.dfm\": 1\n"},
        {"/f/a: 3.dfm", 0, "/f/a: 3.dfm: 0\n"},
        {"\"q/a.dfm", 1, "\"\\\"q/a.dfm\": 1\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(ChangeLineOf({c.Path, c.Removed, "a description"}), c.Printed) << c.Path;
}

TEST(StatisticsText, ALineForEachCount) {
    EXPECT_EQ(StatisticsText({2, 1, 0}), "Total files found: 2\nProperties were removed from: 1\nError files: 0\n");
    EXPECT_EQ(StatisticsText({0, 0, 0}), "Total files found: 0\nProperties were removed from: 0\nError files: 0\n");
}

// The reason follows where the error keeps the failed call's code.
TEST(ErrorTextOf, TheRunsTextWithThePathMadePrintableAndTheSystemsReason) {
    const struct {
        RemovalError Error;
        std::string Printed;
    } cases[] = {
        {RemovalError(RemovalErrorKind::OpenFile, "/f/a.dfm", 2),
         "Cannot open file /f/a.dfm: No such file or directory"},
        {RemovalError(RemovalErrorKind::CreateFile, "/f/a\nb.dfm", 13),
         "Cannot create file \"/f/a\\nb.dfm\": Permission denied"},
        {RemovalError(RemovalErrorKind::OpenFile, "/f/\x1b[2J.dfm"), "Cannot open file \"/f/\\033[2J.dfm\""},
        {RemovalError(RemovalErrorKind::OpenFile, "/f/a: b.dfm"), "Cannot open file /f/a: b.dfm"},
        {RemovalError(RemovalErrorKind::CreateFile, "/f/\"q.dfm"), "Cannot create file /f/\"q.dfm"},
        {RemovalError(RemovalErrorKind::CreateFile, "/f/a\r\nb.dfm"), "Cannot create file \"/f/a\\r\\nb.dfm\""},
        {RemovalError(RemovalErrorKind::StreamWrite, "/f/a\nb.dfm", 28), "Stream write error: No space left on device"},
        {RemovalError(RemovalErrorKind::StreamWrite, "/f/a.dfm"), "Stream write error"},
        {RemovalError(RemovalErrorKind::OutOfMemory), "Out of memory"},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorTextOf(c.Error), c.Printed) << c.Error.what();
}

// One step of a run as the progress line sees it: an update at a moment
// (milliseconds after the start) or a clear, and what it writes.
struct ProgressStep {
    int AtMs;  // -1: Clear()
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
    testing::Values(ProgressCase{"QuickRunLeavesNoTrace", {{100, 1, ""}, {499, 8, ""}, {-1, 0, ""}}},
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

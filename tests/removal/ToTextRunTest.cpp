// A run that turns binary form files into text: the whole file is read
// however large, on the run's thread as on the workers, and a stream that
// cannot be converted is an error file left as it was.

#include "BinaryForm.h"
#include "FormStreamWriter.h"
#include "PosixTesting.h"
#include "RemovalRun.h"
#include "RunMessages.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <string>
#include <utility>
#include <vector>

namespace strakel {
namespace {

using namespace strakel::testing;

// Larger than the block in which a binary form file first shows its zero
// bytes; the names "Left" and "Picture.Data" stand in it.
std::string LargeBinaryForm() {
    std::string picture;
    for (int i = 0; i < 200000; ++i) picture += static_cast<char>(i * 7);
    return Form(Property("Left", Int8(8)) + Property("Picture.Data", Binary(picture)) +
                Property("Caption", String8("Main")));
}

TEST(ToText, EveryBinaryFormFileIsConvertedWholeWithOrWithoutWorkers) {
    const std::string large = LargeBinaryForm();
    const std::string text = BinaryFormToText(large);
    const std::string small = Form(Property("Left", Int8(1)));
    for (const unsigned workers : {1u, 3u}) {
        SCOPED_TRACE(workers);
        TempFolder folder;
        WriteFile(folder / "a.DFM", large);
        WriteFile(folder / "b.DFM", small);
        WriteFile(folder / "c.DFM", kWithLeft);
        MessageLog log;
        RunOptions options;
        options.ToText = true;
        options.NoBackup = true;
        options.Workers = workers;
        const auto totals = RemoveProperties(folder.Path(), true, {"Left"}, log, options);
        const std::vector<std::pair<std::string, std::size_t>> changed = log.Changed();
        ASSERT_TRUE(totals);
        EXPECT_EQ(*totals, (RemovalTotals{3, 2, 0}));
        EXPECT_EQ(ReadFile(folder / "a.DFM"), text.substr(0, 22) + text.substr(text.find("  Picture.Data")));
        EXPECT_EQ(ReadFile(folder / "b.DFM"), "object Form1: TForm1\r\nend\r\n");
        EXPECT_EQ(ReadFile(folder / "c.DFM"), kWithLeft);
        const std::vector<std::pair<std::string, std::size_t>> expected{{folder / "a.DFM", 1}, {folder / "b.DFM", 1}};
        EXPECT_EQ(changed, expected);
    }
}

// "Left" matches the line that closes the list in the converted text.
TEST(ToText, AFormWhoseTextWouldNoLongerLoadIsAnErrorFileLeftAsItWas) {
    const std::string form = Form(Property("Lines.Strings", List({String8("a"), String8("Left = 5")})));
    for (const bool dryRun : {false, true}) {
        SCOPED_TRACE(dryRun ? "dry run" : "real run");
        TempFolder folder;
        WriteFile(folder / "a.DFM", form);
        MessageLog log;
        RunOptions options;
        options.ToText = true;
        options.Mode = dryRun ? RunMode::Predict : RunMode::Rewrite;
        const auto totals = RemoveProperties(folder.Path(), true, {"Left"}, log, options);
        ASSERT_TRUE(totals);
        EXPECT_EQ(*totals, (RemovalTotals{1, 0, 1}));
        EXPECT_EQ(log.Messages, (std::vector<UserMessage>{BrokenFormWarning(folder / "a.DFM"), Statistics(1, 0, 1)}));
        EXPECT_EQ(ReadFile(folder / "a.DFM"), form);
    }
}

TEST(ToText, AStreamThatCannotBeConvertedIsAnErrorFileLeftAsItWas) {
    const std::string large = LargeBinaryForm();
    const std::string cut = large.substr(0, large.size() - 1);
    TempFolder folder;
    WriteFile(folder / "a.DFM", cut);
    WriteFile(folder / "b.DFM", Form(Property("Left", Int8(1))));
    MessageLog log;
    RunOptions options;
    options.ToText = true;
    const auto totals = RemoveProperties(folder.Path(), true, {}, log, options);
    ASSERT_TRUE(totals);
    EXPECT_EQ(*totals, (RemovalTotals{2, 1, 1}));
    EXPECT_EQ(log.All<event::BinaryFile>(), std::vector<event::BinaryFile>{}) << "left untouched as binary";
    const std::vector<event::UnreadableForm> expected{
        {folder / "a.DFM", "the stream is cut off at offset " + std::to_string(cut.size()), cut.size()}};
    EXPECT_EQ(log.All<event::UnreadableForm>(), expected);
    EXPECT_EQ(ReadFile(folder / "a.DFM"), cut);
    EXPECT_EQ(ReadFile(folder / "b.DFM"), "object Form1: TForm1\r\n  Left = 1\r\nend\r\n");
    EXPECT_EQ(log.Messages, (std::vector<UserMessage>{Statistics(2, 1, 1)}));
}

// A file that holds zeros and no stream is not read past its first block:
// it cannot become text, however large it is.
TEST(ToText, AFileOfZerosIsNotReadWhole) {
    HangGuard guard(20);
    TempFolder folder;
    const std::string path = folder / "x.dfm";
    if (!MakeSparseFile(path, off_t{3} << 30)) GTEST_SKIP() << "the file system refuses a sparse file of 3 GB";
    RunOptions options;
    options.ToText = true;
    MessageLog log;
    EXPECT_EQ(RemoveProperties(folder.Path(), false, {}, log, options), (RemovalTotals{1, 0, 1}));
    const std::vector<event::UnreadableForm> expected{{path, "no form stream signature at offset 0", 0}};
    EXPECT_EQ(log.All<event::UnreadableForm>(), expected);
    rusage usage{};
    ASSERT_EQ(getrusage(RUSAGE_SELF, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 512L * 1024);  // in KiB
}

}  // namespace
}  // namespace strakel

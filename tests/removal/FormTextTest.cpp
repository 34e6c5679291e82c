// The form file text format: splitting bytes into lines, joining lines with
// CR LF, and reading and writing whole files.

#include "FormText.h"
#include "PropertyFilter.h"
#include "RemovalRun.h"
#include "RunMessages.h"
#include "TempFolder.h"
#include "TestApi.h"

#include <gtest/gtest.h>

#include <string>

namespace strakel {
namespace {

using namespace std::string_literals;
using testing::ReadFile;
using testing::RemovalErrorText;
using testing::TempFolder;
using testing::WriteFile;

struct SplitCase {
    const char* What;
    std::string Bytes;
    TextLines Lines;
};

const SplitCase kSplitCases[] = {
    {"empty file", "", {}},
    {"one line without line end", "Left = 8", {"Left = 8"}},
    {"CR LF ends", "a\r\nb\r\n", {"a", "b"}},
    {"LF ends", "a\nb\n", {"a", "b"}},
    {"CR ends", "a\rb\r", {"a", "b"}},
    {"mixed ends", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
    {"last line without line end", "a\r\nb", {"a", "b"}},
    {"LF then CR are two ends", "a\n\rb", {"a", "", "b"}},
    {"two CRs are two ends", "a\r\rb", {"a", "", "b"}},
    {"CR LF CR LF gives an empty last line", "a\r\n\r\n", {"a", ""}},
    {"a line end alone", "\r\n", {""}},
    {"a lone LF", "\n", {""}},
    {"a lone CR", "\r", {""}},
    {"file ending in LF CR", "a\n\r", {"a", ""}},
    {"blank lines keep their blanks", "  \r\n\t\r\n", {"  ", "\t"}},
    {"byte order mark belongs to the first line", "\xEF\xBB\xBFobject A\r\n", {"\xEF\xBB\xBFobject A"}},
    {"zero and high bytes are ordinary", "a\0b\xFF\r\n\x80"s, {"a\0b\xFF"s, "\x80"}},
};

TEST(SplitFormText, FollowsTheReadingRule) {
    for (const SplitCase& c : kSplitCases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(SplitFormText(c.Bytes), c.Lines);
    }
}

// The filter cuts a file's bytes by the same rule: what it keeps is those
// lines, each with CR LF, or each with its own line end where they are kept.
TEST(SplitFormText, TheFilterKeepsTheLinesOfTheReadingRule) {
    const PropertyPatterns nothing(NamePatternsOf({"Absent"}, false), UpperCaseTable::Ascii());
    for (const SplitCase& c : kSplitCases) {
        SCOPED_TRACE(c.What);
        FormTextBuilder crLf;
        EXPECT_EQ(nothing.FilterFormBytes(c.Bytes, crLf), 0u);
        EXPECT_EQ(crLf.Build(), JoinFormText(c.Lines));
        FormTextBuilder asRead(FormTextBuilder::LineEnds::AsRead);
        nothing.FilterFormBytes(c.Bytes, asRead);
        EXPECT_EQ(asRead.Build(), c.Bytes);
    }
}

// A run that removes a line rewrites the rest as the lines of the reading
// rule, each ended by CR LF; a zero byte makes the file a binary form,
// which stays as it is.
TEST(SplitFormText, TheRunRewritesTheLinesOfTheReadingRule) {
    for (const SplitCase& c : kSplitCases) {
        SCOPED_TRACE(c.What);
        TempFolder folder;
        const std::string original = "Removed = 1\r\n" + c.Bytes;
        WriteFile(folder / "Unit1.dfm", original);
        const bool binary = c.Bytes.find('\0') != std::string::npos;

        testing::MessageLog log;
        const auto totals = RemoveProperties(folder.Path(), false, {"Removed"}, log);

        ASSERT_TRUE(totals.has_value());
        EXPECT_EQ(totals->FilesChanged, binary ? 0u : 1u);
        EXPECT_EQ(ReadFile(folder / "Unit1.dfm"), binary ? original : JoinFormText(c.Lines));
    }
}

TEST(JoinFormText, EndsEveryLineWithCrLf) {
    const struct {
        TextLines Lines;
        std::string Bytes;
    } cases[] = {
        {{}, ""},
        {{""}, "\r\n"},
        {{"a"}, "a\r\n"},
        {{"a", "", "b"}, "a\r\n\r\nb\r\n"},
        {{"a", ""}, "a\r\n\r\n"},
        {{"  x  ", "\0\xFE"s}, "  x  \r\n\0\xFE\r\n"s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Lines));
        EXPECT_EQ(JoinFormText(c.Lines), c.Bytes);
    }
}

TEST(FormText, CrLfTextWithFinalLineEndSurvivesSplitAndJoin) {
    for (const std::string bytes : {"", "a\r\n", "a\r\n\r\n", "\r\n\r\n\r\n", "object A\r\n  Left = 8\r\nend\r\n"}) {
        SCOPED_TRACE(::testing::PrintToString(bytes));
        EXPECT_EQ(JoinFormText(SplitFormText(bytes)), bytes);
    }
}

TEST(FormTextFile, WriteThenReadKeepsEveryByte) {
    TempFolder folder;
    const std::string path = folder / "Unit1.dfm";
    const TextLines lines = {"object A", "", "  Caption = '\xC4\xE9'  ", "x\0y"s, "end"};

    WriteFormText(path, lines);

    EXPECT_EQ(ReadFile(path), JoinFormText(lines));
    EXPECT_EQ(ReadFormText(path), lines);
}

TEST(FormTextFile, WriteReplacesTheWholeOfALongerFile) {
    TempFolder folder;
    const std::string path = folder / "Unit1.dfm";
    WriteFile(path, std::string(5000, 'x'));

    WriteFormText(path, {"a"});
    EXPECT_EQ(ReadFile(path), "a\r\n");

    WriteFormText(path, {});
    EXPECT_EQ(ReadFile(path), "");
}

TEST(FormTextFile, ReadsALargeFileWhole) {
    TempFolder folder;
    const std::string path = folder / "Big.dfm";
    std::string bytes;
    for (int i = 0; i < 200000; ++i) bytes += "  Caption = 'line " + std::to_string(i) + "'\r\n";
    WriteFile(path, bytes);

    EXPECT_EQ(ReadFormBytes(path), bytes);
    EXPECT_EQ(ReadFormText(path).size(), 200000u);
}

TEST(FormTextFile, EmptyFileReadsAsNoLines) {
    TempFolder folder;
    WriteFile(folder / "Empty.dfm", "");
    EXPECT_EQ(ReadFormText(folder / "Empty.dfm"), TextLines{});
}

TEST(FormTextFile, ReadFailsWithCannotOpenFile) {
    TempFolder folder;
    testing::MakeFolders(folder / "Folder.dfm");
    for (const std::string& path : {folder / "missing.dfm", folder / "no/such/folder/x.dfm", folder / "Folder.dfm"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(RemovalErrorText([&] { ReadFormText(path); }), "Cannot open file " + path);
    }
}

TEST(FormTextFile, CreateFailsWithCannotCreateFile) {
    TempFolder folder;
    testing::MakeFolders(folder / "Folder.dfm");
    for (const std::string& path : {folder / "Folder.dfm", folder / "no/such/folder/x.dfm"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(RemovalErrorText([&] { WriteFormText(path, {"a"}); }), "Cannot create file " + path);
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder / "Folder.dfm"));
}

TEST(FormTextFile, CreatedTellsWhetherTheCallPutAFileUnderThePath) {
    TempFolder folder;
    bool created = false;
    WriteFormBytes(folder / "New.dfm", "a\r\n", created);
    EXPECT_TRUE(created);
    EXPECT_EQ(ReadFile(folder / "New.dfm"), "a\r\n");

    testing::MakeFolders(folder / "Folder.dfm");
    created = false;
    EXPECT_EQ(RemovalErrorText([&] { WriteFormBytes(folder / "Folder.dfm", "a\r\n", created); }),
              "Cannot create file " + folder / "Folder.dfm");
    EXPECT_FALSE(created);
}

}  // namespace
}  // namespace strakel

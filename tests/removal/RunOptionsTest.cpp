// What a caller other than the window may ask of a run: exact matches, kept
// line ends, other masks, rewrites without backups, several paths, and the
// bytes of every rewrite.

#include "FormFileScan.h"
#include "FormText.h"
#include "PropertyFilter.h"
#include "RemovalRun.h"
#include "RunMessages.h"
#include "TempFolder.h"
#include "TestApi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace strakel {
namespace {

using namespace std::string_literals;
using testing::BackupWarning;
using testing::EntryExists;
using testing::kInvalidPath;
using testing::MessageLog;
using testing::ReadFile;
using testing::SetOldModificationTime;
using testing::Sorted;
using testing::StateOfTree;
using testing::Statistics;
using testing::TempFolder;
using testing::TreeState;
using testing::WriteFile;

using testing::kWithLeft;
using testing::kWithoutLeft;

// Every regular file of the tree gets an old time, so that a rewrite shows.
void AgeEveryFile(const TempFolder& folder) {
    for (const auto& [relative, state] : StateOfTree(folder.Path()))
        if (state.Kind == 'f') SetOldModificationTime(folder / relative);
}

// The tree as it is now, less the entries named, which the test looks at
// one by one.
TreeState TreeWithout(const TempFolder& folder, const std::vector<std::string>& relatives) {
    TreeState tree = StateOfTree(folder.Path());
    for (const auto& relative : relatives) tree.erase(relative);
    return tree;
}

struct ExactValue {
    std::string Name;
    std::string Line;
    bool Dropped;
};

// The line follows a header that no name matches.
const ExactValue kExactValues[] = {
    {"Left", "Left = 8", true},
    {"Left", "ExplicitLeft = 8", false},
    {"Left", "Margins.Left = 3", false},
    {"Left", "Caption = 'Left = 5'", false},
    {"Margins.Left", "Margins.Left = 3", true},
    {"Margins", "Margins.Left = 3", false},
    {"left", "LEFT = 8", true},
    {"LeFt", "lEfT = 8", true},
    {"Left", "    Left = 8  ", true},
    {"Left", "\tLeft = 8", true},
    {"Left", "Left =8", true},
    {"Left", "Left =", true},
    {"Left", "Left= 8", false},
    {"Left", "Left  = 8", false},
    {"Left", "LeftMargin = 3", false},
    {"Left", "'Left = 5'", false},
    {"Left", "ExplicitLeft = 8 Left = 9", false},
    {" Left", "Left = 8", false},
    {" Left", "Caption = 'a Left = 5'", false},
    // Names of eight bytes and more take another road through the search.
    {"ExplicitLeft", "  ExplicitLeft = 8", true},
    {"ExplicitLeft", "MyExplicitLeft = 8", false},
    {"Font.Height", "Font.Height = -11", true},
    {"Font.Height", "Label1.Font.Height = -11", false},
};

TEST(ExactMatch, ALineGoesOnlyWhereItsTrimmedTextBeginsWithTheName) {
    for (const ExactValue& c : kExactValues) {
        SCOPED_TRACE("name \"" + c.Name + "\", line \"" + c.Line + "\"");
        const std::string original = "object A: TA\r\n" + c.Line + "\r\n";
        const std::string expected = c.Dropped ? "object A: TA\r\n" : original;

        FormTextBuilder kept;
        const std::size_t removed =
            PropertyPatterns(NamePatternsOf({c.Name}, true), UpperCaseTable::Ascii()).FilterFormBytes(original, kept);
        EXPECT_EQ(removed, c.Dropped ? 1u : 0u);
        EXPECT_EQ(kept.Build(), expected);

        TempFolder folder;
        WriteFile(folder / "Unit1.dfm", original);
        RunOptions options;
        options.ExactMatch = true;
        MessageLog log;
        const auto totals = RemoveProperties(folder.Path(), false, {c.Name}, log, options);
        ASSERT_TRUE(totals.has_value());
        EXPECT_EQ(totals->FilesChanged, c.Dropped ? 1u : 0u);
        EXPECT_EQ(ReadFile(folder / "Unit1.dfm"), expected);
    }
}

TEST(ExactMatch, AMultiLineValueGoesWithItsOpenerAsWithoutIt) {
    const struct {
        const char* What;
        TextLines Names;
        TextLines Lines;
        TextLines Expected;
        std::size_t RemovedCount;
    } cases[] = {
        {"a list whose name only ends the property's stays",
         {"Strings"},
         {"object M: TMemo", "  Lines.Strings = (", "    'a'", "    'b')", "  Left = 1", "end"},
         {"object M: TMemo", "  Lines.Strings = (", "    'a'", "    'b')", "  Left = 1", "end"},
         0},
        {"the whole name takes the list with it",
         {"Lines.Strings"},
         {"object M: TMemo", "  Lines.Strings = (", "    'a'", "    'b')", "  Left = 1", "end"},
         {"object M: TMemo", "  Left = 1", "end"},
         1},
        {"a data value goes with its rows",
         {"Glyph.Data"},
         {"Glyph.Data = {", "  0A0B", "  0C0D}", "Top = 1"},
         {"Top = 1"},
         1},
        {"a skipped value's lines go whatever they hold",
         {"Lines.Strings", "Left"},
         {"Lines.Strings = (", "  'Caption = (", "  Left = 1)", "Left = 2", "ExplicitLeft = 3"},
         {"ExplicitLeft = 3"},
         2},
        {"a value is skipped up to the first closer",
         {"Items"},
         {"Items = (", "  'x')", "  'y')", "Top = 1"},
         {"  'y')", "Top = 1"},
         1},
        {"letter case is ignored in the name and the line",
         {"lines.STRINGS"},
         {"LINES.strings = (", "'a')", "end"},
         {"end"},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string original = JoinFormText(c.Lines);
        FormTextBuilder kept;
        const std::size_t removed =
            PropertyPatterns(NamePatternsOf(c.Names, true), UpperCaseTable::Ascii()).FilterFormBytes(original, kept);
        EXPECT_EQ(removed, c.RemovedCount);
        EXPECT_EQ(kept.Build(), JoinFormText(c.Expected));

        TempFolder folder;
        WriteFile(folder / "Unit1.dfm", original);
        RunOptions options;
        options.ExactMatch = true;
        MessageLog log;
        const auto totals = RemoveProperties(folder.Path(), false, c.Names, log, options);
        ASSERT_TRUE(totals.has_value());
        EXPECT_EQ(totals->FilesChanged, c.RemovedCount > 0 ? 1u : 0u);
        EXPECT_EQ(ReadFile(folder / "Unit1.dfm"), JoinFormText(c.Expected));
    }
}

TEST(KeepLineEnds, OnlyTheRemovedLinesChange) {
    const struct {
        const char* File;
        std::string Before;
        std::string After;
    } cases[] = {
        {"lf.dfm", "object A\nLeft = 1\nTop = 2\nend\n", "object A\nTop = 2\nend\n"},
        {"cr.dfm", "object A\rLeft = 1\rend\r", "object A\rend\r"},
        {"crlf.dfm", "object A\r\nLeft = 1\r\nend\r\n", "object A\r\nend\r\n"},
        {"mixed.dfm", "object A\r\nLeft = 1\nTop = 2\rend\n", "object A\r\nTop = 2\rend\n"},
        {"kept-last-line-without-end.dfm", "object A\nLeft = 1\nend", "object A\nend"},
        {"removed-last-line-without-end.dfm", "object A\nend\nLeft = 1", "object A\nend\n"},
        {"value.dfm", "a\nLines.Strings = (\r'x'\r\n'y')\nb\r", "a\nb\r"},
        {"empty-lines.dfm", "\n\nLeft = 1\n\r\n", "\n\n\r\n"},
        {"bom.dfm", "\xEF\xBB\xBFobject A\nLeft = 1\n", "\xEF\xBB\xBFobject A\n"},
        {"every-line.dfm", "Left = 1\nLeft = 2", ""},
    };
    TempFolder folder;
    for (const auto& c : cases) WriteFile(folder / c.File, c.Before);
    WriteFile(folder / "nothing.dfm", "object A\nTop = 2");
    AgeEveryFile(folder);
    const TreeState before = StateOfTree(folder.Path());

    RunOptions options;
    options.KeepLineEnds = true;
    MessageLog log;
    EXPECT_EQ(RemoveProperties(folder.Path(), false, {"Left", "Strings"}, log, options),
              (RemovalTotals{std::size(cases) + 1, std::size(cases), 0}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        EXPECT_EQ(ReadFile(folder / c.File), c.After);
        EXPECT_EQ(ReadFile(MakeBackupName(folder / c.File)), c.Before);
    }
    EXPECT_EQ(StateOfTree(folder.Path())["nothing.dfm"], before.at("nothing.dfm"));
}

TEST(Masks, EachMaskListsTheFilesItMatchesInAnyLetterCase) {
    const std::vector<std::string> files = {"a.dfm",     "b.DFM", "c.fmx",     "Sub/d.FMX", "e.lfm",
                                            "Sub/f.LfM", "g.pas", "h.dfm.txt", "Sub/i.xfm"};
    const struct {
        const char* What;
        std::vector<std::string> Masks;
        std::vector<std::string> Listed;
    } cases[] = {
        {"none: the Delphi forms", {}, {"a.dfm", "b.DFM"}},
        {"FireMonkey forms", {"*.fmx"}, {"c.fmx", "Sub/d.FMX"}},
        {"Lazarus forms, the mask in capitals", {"*.LFM"}, {"e.lfm", "Sub/f.LfM"}},
        {"three kinds at once",
         {"*.dfm", "*.fmx", "*.lfm"},
         {"a.dfm", "b.DFM", "c.fmx", "Sub/d.FMX", "e.lfm", "Sub/f.LfM"}},
        {"one kind twice: each file once", {"*.fmx", "*.FMX"}, {"c.fmx", "Sub/d.FMX"}},
        {"wildcards", {"?.?fm"}, {"a.dfm", "b.DFM", "e.lfm", "Sub/f.LfM", "Sub/i.xfm"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TempFolder folder;
        for (const auto& file : files) WriteFile(folder / file, kWithLeft);
        AgeEveryFile(folder);
        const TreeState before = StateOfTree(folder.Path());

        RunOptions options;
        options.Masks = c.Masks;
        MessageLog log;
        EXPECT_EQ(RemoveProperties(folder.Path(), true, {"Left"}, log, options),
                  (RemovalTotals{c.Listed.size(), c.Listed.size(), 0}));
        std::vector<std::string> changed;
        for (const auto& path : log.ChangedPaths()) changed.push_back(path.substr(folder.Path().size() + 1));
        EXPECT_EQ(Sorted(changed), Sorted(c.Listed));

        std::vector<std::string> looked;
        for (const auto& file : c.Listed) {
            EXPECT_EQ(ReadFile(folder / file), kWithoutLeft) << file;
            looked.push_back(file);
            looked.push_back(MakeBackupName(file));
        }
        TreeState expected = before;
        for (const auto& file : c.Listed) expected.erase(file);
        EXPECT_EQ(TreeWithout(folder, looked), expected);
    }
}

TEST(NoBackup, TheFileIsRewrittenInPlaceWithoutABackupAndNothingBlocksALaterRun) {
    const std::string form = "object Form1: TForm1\r\n  Left = 8\r\n  Top = 9\r\n  Width = 10\r\nend\r\n";
    TempFolder folder;
    WriteFile(folder / "a.dfm", form);
    WriteFile(folder / "Sub/b.dfm", form);
    WriteFile(folder / "Sub/b.BAK", "an earlier backup\r\n");  // neither blocks nor is touched
    AgeEveryFile(folder);
    TreeState expected = StateOfTree(folder.Path());
    expected.erase("a.dfm");
    expected.erase("Sub/b.dfm");

    RunOptions options;
    options.NoBackup = true;
    for (const bool dryRun : {true, false}) {
        SCOPED_TRACE(dryRun ? "dry run" : "real run");
        options.Mode = dryRun ? RunMode::Predict : RunMode::Rewrite;
        MessageLog log;
        EXPECT_EQ(RemoveProperties(folder.Path(), true, {"Left"}, log, options), (RemovalTotals{2, 2, 0}));
        EXPECT_EQ(log.Messages, std::vector<UserMessage>{Statistics(2, 2, 0)});
    }
    const std::string withoutLeft = "object Form1: TForm1\r\n  Top = 9\r\n  Width = 10\r\nend\r\n";
    EXPECT_EQ(ReadFile(folder / "a.dfm"), withoutLeft);
    EXPECT_EQ(ReadFile(folder / "Sub/b.dfm"), withoutLeft);
    EXPECT_EQ(TreeWithout(folder, {"a.dfm", "Sub/b.dfm"}), expected);

    // Later runs, without backups and with them, find nothing of this
    // mode's in their way; the earlier backup still holds its name.
    options.Mode = RunMode::Rewrite;
    MessageLog again;
    EXPECT_EQ(RemoveProperties(folder.Path(), true, {"Top"}, again, options), (RemovalTotals{2, 2, 0}));
    MessageLog withBackups;
    EXPECT_EQ(RemoveProperties(folder.Path(), true, {"Width"}, withBackups), (RemovalTotals{2, 1, 1}));
    EXPECT_EQ(withBackups.Messages,
              (std::vector<UserMessage>{BackupWarning(folder / "Sub/b.dfm"), Statistics(2, 1, 1)}));
    EXPECT_EQ(ReadFile(folder / "a.BAK"), "object Form1: TForm1\r\n  Width = 10\r\nend\r\n");
    EXPECT_EQ(ReadFile(folder / "a.dfm"), "object Form1: TForm1\r\nend\r\n");
    EXPECT_EQ(ReadFile(folder / "Sub/b.BAK"), "an earlier backup\r\n");
}

// A tree of paths to name: a folder with a form file in it and one below,
// a form file beside it, a link to one, and entries that are no files.
struct PathTree {
    TempFolder Folder;

    PathTree() {
        WriteFile(Folder / "dir/a.dfm", kWithLeft);
        WriteFile(Folder / "dir/Sub/b.dfm", kWithLeft);
        WriteFile(Folder / "dir/c.fmx", kWithLeft);
        WriteFile(Folder / "top.dfm", kWithLeft);
        WriteFile(Folder / "notes.txt", kWithLeft);
        if (symlink("dir/a.dfm", (Folder / "link.dfm").c_str()) != 0 ||
            mkfifo((Folder / "pipe.dfm").c_str(), 0644) != 0 ||
            symlink("nowhere.dfm", (Folder / "dangling.dfm").c_str()) != 0)
            throw std::runtime_error("cannot lay the path tree");
        AgeEveryFile(Folder);
    }

    std::vector<std::string> Paths(const std::vector<std::string>& relatives) const {
        std::vector<std::string> paths;
        for (const auto& relative : relatives) paths.push_back(Folder / relative);
        return paths;
    }
};

TEST(RemovePropertiesFromPaths, TakesFilesAndFoldersInTheirOrderEachFileOnce) {
    const struct {
        const char* What;
        std::vector<std::string> Paths;
        std::vector<std::string> Changed;  // in the order of the run
        std::vector<std::string> PassedOver;
        std::vector<std::string> Masks = {};
        bool ScanSubfolders = true;
    } cases[] = {
        {"a file named twice", {"top.dfm", "top.dfm"}, {"top.dfm"}, {}},
        {"a folder, then a file in it", {"dir", "dir/a.dfm"}, {"dir/a.dfm", "dir/Sub/b.dfm"}, {}},
        {"a file, then its folder", {"dir/Sub/b.dfm", "dir"}, {"dir/Sub/b.dfm", "dir/a.dfm"}, {}},
        {"one file under two paths", {"dir/a.dfm", "dir/./a.dfm"}, {"dir/a.dfm"}, {}},
        {"files that match no mask", {"notes.txt", "dir/c.fmx", "top.dfm"}, {"top.dfm"}, {"notes.txt", "dir/c.fmx"}},
        {"other masks", {"dir/c.fmx", "top.dfm", "dir"}, {"dir/c.fmx"}, {"top.dfm"}, {"*.FMX"}},
        {"a folder given with its separator", {"dir/"}, {"dir/a.dfm", "dir/Sub/b.dfm"}, {}},
        {"a folder without its subfolders", {"dir"}, {"dir/a.dfm"}, {}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const PathTree tree;
        const std::vector<std::string> changedPaths = tree.Paths(c.Changed);
        std::vector<std::string> looked = c.Changed;
        for (const auto& file : c.Changed) looked.push_back(MakeBackupName(file));
        // The other names of the changed files are looked at below.
        looked.insert(looked.end(), {"link.dfm"});
        const TreeState before = TreeWithout(tree.Folder, looked);

        RunOptions options;
        options.Masks = c.Masks;
        MessageLog log;
        const auto totals = RemovePropertiesFromPaths(tree.Paths(c.Paths), c.ScanSubfolders, {"Left"}, log, options);
        const std::vector<std::string> changed = log.ChangedPaths();
        std::vector<std::string> passedOver;
        for (const auto& e : log.All<event::NameUnmatched>()) passedOver.push_back(e.Path);

        EXPECT_EQ(totals, (RemovalTotals{c.Changed.size(), c.Changed.size(), 0}));
        EXPECT_EQ(log.Messages, std::vector<UserMessage>{Statistics(c.Changed.size(), c.Changed.size(), 0)});
        EXPECT_EQ(changed, changedPaths);
        EXPECT_EQ(passedOver, tree.Paths(c.PassedOver));
        for (const auto& path : changedPaths) {
            EXPECT_EQ(ReadFile(path), kWithoutLeft) << path;
            EXPECT_EQ(ReadFile(MakeBackupName(path)), kWithLeft) << path;
        }
        EXPECT_EQ(TreeWithout(tree.Folder, looked), before);
    }
}

TEST(RemovePropertiesFromPaths, APathThatIsNeitherFileNorFolderGivesTheInvalidPathWarningAndTouchesNothing) {
    const std::vector<std::vector<std::string>> cases = {
        {"top.dfm", "missing.dfm"}, {"missing"}, {"dir", "pipe.dfm"}, {"top.dfm", "dangling.dfm"}, {"dir", ""},
    };
    for (const auto& paths : cases) {
        SCOPED_TRACE(::testing::PrintToString(paths));
        const PathTree tree;
        const TreeState before = StateOfTree(tree.Folder.Path());
        std::vector<std::string> absolute = tree.Paths(paths);
        if (paths.back().empty()) absolute.back() = "";

        MessageLog log;
        EXPECT_EQ(RemovePropertiesFromPaths(absolute, true, {"Left"}, log), std::nullopt);
        // Nothing is listed, changed or done before the warning.
        EXPECT_EQ(log.Events, std::vector<RunEvent>{event::InvalidPath{}});
        EXPECT_EQ(log.Messages, std::vector<UserMessage>{kInvalidPath});
        EXPECT_EQ(StateOfTree(tree.Folder.Path()), before);
    }
}

// The changed files in their order, and the bytes that DescribeRewrite
// was handed, carried in the descriptions: it may run on a worker thread,
// where it must record nothing itself.
struct Rewrites {
    std::vector<std::string> Events;
    std::map<std::string, std::pair<std::string, std::string>> Bytes;  // old and new, by path

    // The path, then the old bytes' length, then both texts.
    static std::string Describe(const std::string& path, std::string_view oldBytes, std::string_view newBytes) {
        return path + "\n" + std::to_string(oldBytes.size()) + "\n" + std::string(oldBytes) + std::string(newBytes);
    }

    void Record(const MessageLog& log) {
        for (const event::FileChanged& changed : log.All<event::FileChanged>()) {
            const std::string& description = changed.Description;
            Events.push_back("changed " + changed.Path);
            const std::size_t pathEnd = description.find('\n');
            const std::size_t sizeEnd = description.find('\n', pathEnd + 1);
            EXPECT_EQ(description.substr(0, pathEnd), changed.Path);
            const std::size_t oldSize = std::stoul(description.substr(pathEnd + 1, sizeEnd - pathEnd - 1));
            Bytes[changed.Path] = {description.substr(sizeEnd + 1, oldSize), description.substr(sizeEnd + 1 + oldSize)};
        }
    }
};

// Described where the file is read, by a worker too, and told in list order.
TEST(RewriteDescribed, GivesTheOldBytesAndExactlyTheBytesWrittenWithEachChangedFile) {
    const struct {
        const char* What;
        bool KeepLineEnds;
        bool NoBackup;
        unsigned Workers;
    } cases[] = {
        {"line ends made CR LF", false, false, 1},
        {"line ends kept", true, false, 1},
        {"no backups", false, true, 1},
        {"workers reading ahead", false, false, 3},
    };
    const std::map<std::string, std::string> files = {
        {"a.dfm", kWithLeft},
        {"Sub/b.dfm", "object B\n  Left = 1\n  Caption = 'x'\nend"},
        {"Sub/c.dfm", "object C\r  Lines.Strings = (\r    'Left = 1')\r  Top = 2\r"},
        {"nothing.dfm", kWithoutLeft},
        {"binary.dfm", "TPF0\0  Left = 8\r\n"s},
        {"taken.dfm", kWithLeft},
        {"taken.BAK", "an earlier backup\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TempFolder folder;
        for (const auto& [relative, bytes] : files) WriteFile(folder / relative, bytes);
        const auto runOnce = [&](bool dryRun, Rewrites& rewrites) {
            RunOptions options;
            options.Mode = dryRun ? RunMode::Predict : RunMode::Rewrite;
            options.KeepLineEnds = c.KeepLineEnds;
            options.NoBackup = c.NoBackup;
            options.Workers = c.Workers;
            options.DescribeRewrite = Rewrites::Describe;
            MessageLog log;
            const auto totals = RemoveProperties(folder.Path(), true, {"Left", "Strings"}, log, options);
            rewrites.Record(log);
            return totals;
        };
        std::vector<std::string> rewritten = {"a.dfm", "Sub/b.dfm", "Sub/c.dfm"};
        if (c.NoBackup) rewritten.push_back("taken.dfm");
        std::vector<std::string> expectedEvents;
        for (const auto& path : FindFormFiles(folder.Path() + "/", "*.DFM", true).Files) {
            if (std::find(rewritten.begin(), rewritten.end(), path.substr(folder.Path().size() + 1)) == rewritten.end())
                continue;
            expectedEvents.push_back("changed " + path);
        }
        const std::size_t errors = c.NoBackup ? 0 : 1;

        Rewrites dry;
        EXPECT_EQ(runOnce(true, dry), (RemovalTotals{6, rewritten.size(), errors}));
        Rewrites real;
        EXPECT_EQ(runOnce(false, real), (RemovalTotals{6, rewritten.size(), errors}));

        EXPECT_EQ(real.Events, expectedEvents);
        EXPECT_EQ(dry.Events, real.Events);
        EXPECT_EQ(dry.Bytes, real.Bytes);
        for (const auto& relative : rewritten) {
            SCOPED_TRACE(relative);
            const auto& [oldBytes, newBytes] = real.Bytes[folder / relative];
            EXPECT_EQ(oldBytes, files.at(relative));
            EXPECT_EQ(newBytes, ReadFile(folder / relative));
            if (!c.NoBackup) {
                EXPECT_EQ(ReadFile(MakeBackupName(folder / relative)), oldBytes);
            }
        }
        EXPECT_EQ(real.Bytes[folder / "Sub/b.dfm"].second,
                  c.KeepLineEnds ? "object B\n  Caption = 'x'\nend" : "object B\r\n  Caption = 'x'\r\nend\r\n");
    }
}

}  // namespace
}  // namespace strakel

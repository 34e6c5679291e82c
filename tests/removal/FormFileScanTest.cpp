// The form file scan: which entries are listed, in which order, and how the
// walk deals with hidden folders, special files and links.

#include "FormFileScan.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace strakel {
namespace {

using testing::HangGuard;
using testing::MakeFolders;
using testing::Sorted;
using testing::TempFolder;
using testing::WriteFile;

// The scan of a temporary folder, with the folder's path taken off every
// entry so that expectations can be written as relative names.
TextLines ScanRelative(const TempFolder& folder, bool recursive) {
    const std::string prefix = folder.Path() + "/";
    const FormFileList list = FindFormFiles(prefix, "*.DFM", recursive);
    EXPECT_TRUE(list.Ok);
    TextLines relative;
    for (const std::string& path : list.Files) {
        EXPECT_EQ(path.compare(0, prefix.size(), prefix), 0) << path;
        relative.push_back(path.substr(prefix.size()));
    }
    return relative;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::size_t DepthOf(const std::string& path) { return std::size_t(std::count(path.begin(), path.end(), '/')); }

// The order that a breadth-first walk fixes whatever the host's listing
// order: a folder's files stand together, shallower folders come first, and
// the folders of one level follow the order of their parents.
void ExpectBreadthFirst(const TextLines& files) {
    std::vector<std::string> folders;
    for (const std::string& file : files) {
        const std::string folder = FolderOf(file);
        if (folders.empty() || folders.back() != folder) {
            EXPECT_EQ(std::count(folders.begin(), folders.end(), folder), 0) << folder << " is split up";
            folders.push_back(folder);
        }
    }
    const auto positionOf = [&folders](const std::string& folder) {
        return std::find(folders.begin(), folders.end(), folder) - folders.begin();
    };
    for (std::size_t i = 1; i < folders.size(); ++i) {
        const std::string& earlier = folders[i - 1];
        const std::string& later = folders[i];
        EXPECT_LE(DepthOf(earlier), DepthOf(later)) << earlier << " before " << later;
        if (DepthOf(earlier) == DepthOf(later) && DepthOf(later) > 0) {
            EXPECT_LE(positionOf(FolderOf(earlier)), positionOf(FolderOf(later))) << earlier << " before " << later;
        }
    }
}

TEST(MatchesMask, FollowsTheFileNamePatternRules) {
    const struct {
        const char* Name;
        const char* Mask;
        bool Matches;
    } cases[] = {
        {"Main.dfm", "*.DFM", true},      {"MAIN.DFM", "*.DFM", true},      {"x.y.Dfm", "*.DFM", true},
        {".dfm", "*.DFM", true},          {"Main.dfm.bak", "*.DFM", false}, {"Main.BAK", "*.DFM", false},
        {"Main.pas", "*.DFM", false},     {"Maindfm", "*.DFM", false},      {"Main.dfmx", "*.DFM", false},
        {"a.dfm", "?.DFM", true},         {"ab.dfm", "?.DFM", false},       {".dfm", "?.DFM", false},
        {"", "*", true},                  {"", "?", false},
        {"any.thing", "*.*", true},       {"a[b].dfm", "a[b].DFM", true},   {"ab.dfm", "a[b].DFM", false},
        {"a+b.dfm", "A+B.dfm", true},     {"a*b", "a\\*b", false},          {"Unit1.dfm", "unit?.*", true},
        {"\xE9.dfm", "\xE9.DFM", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " against " + c.Mask);
        EXPECT_EQ(MatchesMask(c.Name, c.Mask), c.Matches);
    }
}

TEST(FindFormFiles, ReportsAFolderThatIsNotThere) {
    TempFolder folder;
    WriteFile(folder / "Unit1.dfm", "object A\r\n");
    for (const std::string& path : {folder / "missing/", folder / "Unit1.dfm/", folder.Path() + " /", folder / "missing/deeper/"}) {
        SCOPED_TRACE(path);
        const FormFileList list = FindFormFiles(path, "*.DFM", true);
        EXPECT_FALSE(list.Ok);
        EXPECT_TRUE(list.Files.empty());
    }
}

TEST(FindFormFiles, AnEmptyFolderIsNoFailure) {
    TempFolder folder;
    EXPECT_TRUE(ScanRelative(folder, true).empty());
    WriteFile(folder / "Unit1.pas", "unit Unit1;");
    WriteFile(folder / "Unit1.BAK", "object A\r\n");
    EXPECT_TRUE(ScanRelative(folder, true).empty());
}

// Four levels of folders, each holding a form file, with three folders on
// the second level so that the grouping by parents can show.
void MakeNestedTree(const TempFolder& folder) {
    for (const char* file : {"a.dfm", "B.DFM", "Sub1/c.DFM", "Sub2/d.dfm", "Sub1/Deep/e.DFM",
                             "Sub1/Deep/Deeper/f.dfm", "Sub2/Deep2/g.dfm", "Sub3/h.Dfm", "Sub3/Deep3/i.dfm"})
        WriteFile(folder / file, "object A\r\nend\r\n");
}

TEST(FindFormFiles, WalksTheTreeLevelByLevel) {
    TempFolder folder;
    MakeNestedTree(folder);

    const TextLines files = ScanRelative(folder, true);

    EXPECT_EQ(Sorted(files), Sorted(TextLines{"a.dfm", "B.DFM", "Sub1/c.DFM", "Sub2/d.dfm", "Sub1/Deep/e.DFM",
                                     "Sub1/Deep/Deeper/f.dfm", "Sub2/Deep2/g.dfm", "Sub3/h.Dfm", "Sub3/Deep3/i.dfm"}));
    ExpectBreadthFirst(files);
}

TEST(FindFormFiles, WithoutSubfoldersListsTheFolderAlone) {
    TempFolder folder;
    MakeNestedTree(folder);
    EXPECT_EQ(Sorted(ScanRelative(folder, false)), Sorted(TextLines{"a.dfm", "B.DFM"}));
}

TEST(FindFormFiles, ListsNamesAsStoredAndOnlyMatchingFiles) {
    TempFolder folder;
    for (const char* file : {"x.dfm", "MAIN.DFM", "x.y.Dfm", ".dfm", "Main.dfm.bak", "Main.BAK", "Main.pas", "y.dfm/z.DFM"})
        WriteFile(folder / file, "object A\r\n");
    chmod((folder / "MAIN.DFM").c_str(), 0444);

    EXPECT_EQ(Sorted(ScanRelative(folder, true)), Sorted(TextLines{"x.dfm", "MAIN.DFM", "x.y.Dfm", ".dfm", "y.dfm/z.DFM"}));
    EXPECT_EQ(Sorted(ScanRelative(folder, false)), Sorted(TextLines{"x.dfm", "MAIN.DFM", "x.y.Dfm", ".dfm"}));
}

TEST(FindFormFiles, NeverEntersHiddenFolders) {
    TempFolder folder;
    for (const char* file : {".git/h.DFM", ".git/plain/p.DFM", ".svn/s.dfm", "Sub/.hidden/q.dfm", ".h.DFM",
                             "Sub/.h.dfm", "Sub/plain.dfm", "..dots/r.dfm"})
        WriteFile(folder / file, "object A\r\n");

    EXPECT_EQ(Sorted(ScanRelative(folder, true)), Sorted(TextLines{".h.DFM", "Sub/.h.dfm", "Sub/plain.dfm"}));
}

TEST(FindFormFiles, ListsOnlyRegularFilesAndLinksToThem) {
    HangGuard guard(20);
    TempFolder folder;
    WriteFile(folder / "plain.dfm", "object A\r\n");
    ASSERT_EQ(mkfifo((folder / "pipe.dfm").c_str(), 0644), 0);
    ASSERT_EQ(symlink("plain.dfm", (folder / "link.dfm").c_str()), 0);
    ASSERT_EQ(symlink("missing.dfm", (folder / "dangling.dfm").c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", (folder / "device.dfm").c_str()), 0);
    ASSERT_EQ(symlink("pipe.dfm", (folder / "pipelink.dfm").c_str()), 0);
    MakeFolders(folder / "folder.dfm");

    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = folder / "socket.dfm";
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(sock);

    EXPECT_EQ(Sorted(ScanRelative(folder, true)), Sorted(TextLines{"plain.dfm", "link.dfm"}));
}

TEST(FindFormFiles, ALinkBackUpEndsTheWalk) {
    HangGuard guard(20);
    TempFolder folder;
    for (const char* file : {"a.dfm", "Sub/b.dfm", "Sub/Deep/c.dfm"}) WriteFile(folder / file, "object A\r\n");
    ASSERT_EQ(symlink("..", (folder / "Sub/up").c_str()), 0);
    ASSERT_EQ(symlink(folder.Path().c_str(), (folder / "Sub/Deep/top").c_str()), 0);
    ASSERT_EQ(symlink(".", (folder / "self").c_str()), 0);

    EXPECT_EQ(Sorted(ScanRelative(folder, true)), Sorted(TextLines{"a.dfm", "Sub/b.dfm", "Sub/Deep/c.dfm"}));
}

TEST(FindFormFiles, EntersALinkedFolderOnce) {
    TempFolder folder;
    TempFolder elsewhere;
    WriteFile(folder / "Real/r.dfm", "object A\r\n");
    WriteFile(elsewhere / "e.dfm", "object A\r\n");
    ASSERT_EQ(symlink("Real", (folder / "Alias").c_str()), 0);
    ASSERT_EQ(symlink(elsewhere.Path().c_str(), (folder / "Outside").c_str()), 0);

    const TextLines files = Sorted(ScanRelative(folder, true));

    // Real and Alias are one folder; whichever the listing meets first is walked.
    ASSERT_EQ(files.size(), 2u) << ::testing::PrintToString(files);
    EXPECT_EQ(files[0], "Outside/e.dfm");
    EXPECT_TRUE(files[1] == "Real/r.dfm" || files[1] == "Alias/r.dfm") << files[1];
}

TEST(FindFormFiles, AFolderGivenAsALinkIsScannedThroughTheLink) {
    TempFolder folder;
    WriteFile(folder / "Real/Sub/r.dfm", "object A\r\n");
    ASSERT_EQ(symlink("Real", (folder / "Alias").c_str()), 0);

    const FormFileList list = FindFormFiles(folder / "Alias/", "*.DFM", true);

    EXPECT_TRUE(list.Ok);
    EXPECT_EQ(list.Files, TextLines{folder / "Alias/Sub/r.dfm"});
}

TEST(FindFormFiles, UsesARelativeFolderVerbatim) {
    TempFolder folder;
    WriteFile(folder / "proj/x.DFM", "object A\r\n");
    WriteFile(folder / "proj/Sub/y.DFM", "object A\r\n");
    testing::CurrentFolder inside(folder.Path());

    for (const std::string prefix : {"proj/", "./proj/", "proj/../proj/", "proj//"}) {
        SCOPED_TRACE(prefix);
        const FormFileList list = FindFormFiles(prefix, "*.DFM", true);
        EXPECT_TRUE(list.Ok);
        EXPECT_EQ(list.Files, (TextLines{prefix + "x.DFM", prefix + "Sub/y.DFM"}));
    }
}

TEST(FindFormFiles, TheRootFolderWithoutSubfolders) {
    const FormFileList list = FindFormFiles("/", "*.DFM", false);
    EXPECT_TRUE(list.Ok);
    for (const std::string& path : list.Files) {
        EXPECT_EQ(path.rfind('/'), 0u) << path;
        EXPECT_TRUE(MatchesMask(path.substr(1), "*.DFM")) << path;
    }
}

}  // namespace
}  // namespace strakel

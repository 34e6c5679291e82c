// The form file scan: which entries are listed, in which order, and how the
// walk deals with hidden folders, special files and links.

#include "FormFileScan.h"
#include "ScanRelative.h"
#include "TempFolder.h"
#include "TestApi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace strakel {
namespace {

using testing::MakeFolders;
using testing::ScanRelative;
using testing::Sorted;
using testing::TempFolder;
using testing::WriteFile;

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
        {"Main.dfm", "*.DFM", true},
        {"MAIN.DFM", "*.DFM", true},
        {"x.y.Dfm", "*.DFM", true},
        {".dfm", "*.DFM", true},
        {"Main.dfm.bak", "*.DFM", false},
        {"Main.BAK", "*.DFM", false},
        {"Main.pas", "*.DFM", false},
        {"Maindfm", "*.DFM", false},
        {"Main.dfmx", "*.DFM", false},
        {"a.dfm", "?.DFM", true},
        {"ab.dfm", "?.DFM", false},
        {".dfm", "?.DFM", false},
        {"", "*", true},
        {"", "?", false},
        {"any.thing", "*.*", true},
        {"a[b].dfm", "a[b].DFM", true},
        {"ab.dfm", "a[b].DFM", false},
        {"a+b.dfm", "A+B.dfm", true},
        {"a*b", "a\\*b", false},
        {"Unit1.dfm", "unit?.*", true},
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
    for (const std::string& path :
         {folder / "missing/", folder / "Unit1.dfm/", folder.Path() + " /", folder / "missing/deeper/"}) {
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
    for (const char* file : {"a.dfm", "B.DFM", "Sub1/c.DFM", "Sub2/d.dfm", "Sub1/Deep/e.DFM", "Sub1/Deep/Deeper/f.dfm",
                             "Sub2/Deep2/g.dfm", "Sub3/h.Dfm", "Sub3/Deep3/i.dfm"})
        WriteFile(folder / file, "object A\r\nend\r\n");
}

TEST(FindFormFiles, WalksTheTreeLevelByLevel) {
    TempFolder folder;
    MakeNestedTree(folder);

    const TextLines files = ScanRelative(folder, true);

    EXPECT_EQ(Sorted(files),
              Sorted(TextLines{"a.dfm", "B.DFM", "Sub1/c.DFM", "Sub2/d.dfm", "Sub1/Deep/e.DFM",
                               "Sub1/Deep/Deeper/f.dfm", "Sub2/Deep2/g.dfm", "Sub3/h.Dfm", "Sub3/Deep3/i.dfm"}));
    ExpectBreadthFirst(files);
    // Listed on several threads ahead of the walk: the same list.
    for (const unsigned threads : {2u, 8u}) EXPECT_EQ(ScanRelative(folder, true, threads), files) << threads;
}

TEST(FindFormFiles, WithoutSubfoldersListsTheFolderAlone) {
    TempFolder folder;
    MakeNestedTree(folder);
    EXPECT_EQ(Sorted(ScanRelative(folder, false)), Sorted(TextLines{"a.dfm", "B.DFM"}));
}

TEST(FindFormFiles, ListsNamesAsStoredAndOnlyMatchingFiles) {
    TempFolder folder;
    for (const char* file :
         {"x.dfm", "MAIN.DFM", "x.y.Dfm", ".dfm", "Main.dfm.bak", "Main.BAK", "Main.pas", "y.dfm/z.DFM"})
        WriteFile(folder / file, "object A\r\n");
    std::filesystem::permissions(folder / "MAIN.DFM", std::filesystem::perms::owner_read |
                                                          std::filesystem::perms::group_read |
                                                          std::filesystem::perms::others_read);

    EXPECT_EQ(Sorted(ScanRelative(folder, true)),
              Sorted(TextLines{"x.dfm", "MAIN.DFM", "x.y.Dfm", ".dfm", "y.dfm/z.DFM"}));
    EXPECT_EQ(Sorted(ScanRelative(folder, false)), Sorted(TextLines{"x.dfm", "MAIN.DFM", "x.y.Dfm", ".dfm"}));
}

}  // namespace
}  // namespace strakel

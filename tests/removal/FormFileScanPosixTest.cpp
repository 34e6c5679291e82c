// The form file scan where POSIX decides: names beginning with "." are
// hidden, and FIFOs, sockets, devices and symbolic links stand in folders.

#include "DeepFolder.h"
#include "FormFileScan.h"
#include "PosixTesting.h"
#include "ScanRelative.h"
#include "TempFolder.h"
#include "TestApi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace strakel {
namespace {

using testing::HangGuard;
using testing::MakeFolders;
using testing::ScanRelative;
using testing::Sorted;
using testing::TempFolder;
using testing::WriteFile;

TEST(AddTrailingSeparator, AppendsOneSlashUnlessThereIsOne) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "/"},           {"/", "/"},         {"/tmp/proj", "/tmp/proj/"}, {"/tmp/proj/", "/tmp/proj/"},
        {"proj", "proj/"},   {" proj ", " proj /"}, {"c:", "c:/"},           {"a\\", "a\\/"},
        {"//", "//"},        {"a/./..", "a/./../"},
    };
    for (const auto& [folderText, folder] : cases) {
        SCOPED_TRACE(folderText);
        EXPECT_EQ(AddTrailingSeparator(folderText), folder);
    }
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

TEST(FindFormFiles, AFolderOnTwoPathsIsWalkedWhereTheWalkMeetsItFirst) {
    HangGuard guard(20);
    TempFolder folder;
    WriteFile(folder / "Deep/Er/Real/r.dfm", "object A\r\n");
    WriteFile(folder / "Deep/Er/Real/Below/b.dfm", "object A\r\n");
    // Met one level down, long before the walk reaches the folder itself;
    // and a second link, further down, to the same folder.
    ASSERT_EQ(symlink("Deep/Er/Real", (folder / "Near").c_str()), 0);
    ASSERT_EQ(symlink("../Real", (folder / "Deep/Er/Real/Below/Again").c_str()), 0);

    EXPECT_EQ(ScanRelative(folder, true), (TextLines{"Near/r.dfm", "Near/Below/b.dfm"}));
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

// Every entry within the scan's reach that it cannot take is named with
// why: files whose names match, folders it would enter, folders it cannot
// list. Entries beyond its reach (names that match no mask, hidden folders,
// links to nothing that match no mask) are not.
struct PassedOverCase {
    const char* Name;
    std::function<void(const TempFolder&)> Lay;
    bool Recursive;
    TextLines Files;                                              // relative
    std::vector<std::pair<std::string, PassReason>> PassedOver;   // relative
    bool AsOtherUser = false;  // root lists every folder
};

void PrintTo(const PassedOverCase& c, std::ostream* out) { *out << c.Name; }

class ScanPassingOver : public ::testing::TestWithParam<PassedOverCase> {};

// Files and passed-over entries as one text, each set in sorted order,
// so that a child process can hand them back.
std::string Described(const FormFileList& list, const std::string& prefix) {
    TextLines passed;
    for (const PassedOverEntry& entry : list.PassedOver)
        passed.push_back(entry.Path.substr(prefix.size()) + " " + std::to_string(static_cast<int>(entry.Reason)));
    std::string text = list.Ok ? "" : "not ok\n";
    for (const std::string& file : Sorted(list.Files)) text += "file " + file.substr(prefix.size()) + "\n";
    for (const std::string& entry : Sorted(passed)) text += "passed " + entry + "\n";
    return text;
}

TEST_P(ScanPassingOver, NamesWhatItCannotTake) {
    const PassedOverCase& c = GetParam();
    if (c.AsOtherUser) {
        if (const std::string why = testing::WhyNoOtherUser(); !why.empty()) GTEST_SKIP() << why;
    }
    TempFolder folder;
    ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
    c.Lay(folder);
    const std::string prefix = folder.Path() + "/";

    FormFileList expectedList{true, {}, {}};
    for (const std::string& file : c.Files) expectedList.Files.push_back(prefix + file);
    for (const auto& [path, reason] : c.PassedOver) expectedList.PassedOver.push_back({prefix + path, reason});
    const std::string expected = Described(expectedList, prefix);
    const auto scan = [&] { return Described(FindFormFiles(prefix, "*.DFM", c.Recursive), prefix); };
    if (!c.AsOtherUser) {
        EXPECT_EQ(scan(), expected);
        return;
    }
    const testing::ChildEnd end = testing::InChild([&] {
        testing::BecomeTheOtherUser();
        return scan();
    });
    ASSERT_TRUE(end.Exited(0)) << ::testing::PrintToString(end);
    EXPECT_EQ(end.Report, expected);
}

void Link(const TempFolder& folder, const char* target, const char* name) {
    ASSERT_EQ(symlink(target, (folder / name).c_str()), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Posix, ScanPassingOver,
    ::testing::Values(
        PassedOverCase{"LinksToNothing",
                       [](const TempFolder& folder) {
                           WriteFile(folder / "a.dfm", "object A\r\n");
                           Link(folder, "missing.dfm", "gone.dfm");
                           Link(folder, "missing", "gone.txt");
                           Link(folder, "missing", "GoneFolder");
                           Link(folder, "loop.dfm", "loop.dfm");
                       },
                       true, {"a.dfm"},
                       {{"gone.dfm", PassReason::Vanished}, {"loop.dfm", PassReason::Vanished}}},
        PassedOverCase{"LinkToNothingInAFolderNotEntered",
                       [](const TempFolder& folder) {
                           MakeFolders(folder / "Sub");
                           Link(folder, "missing.dfm", "Sub/gone.dfm");
                       },
                       false, {}, {}},
        PassedOverCase{"FoldersThatCannotBeListed",
                       [](const TempFolder& folder) {
                           WriteFile(folder / "Locked/a.dfm", "object A\r\n");
                           WriteFile(folder / "PassOnly/b.dfm", "object A\r\n");
                           WriteFile(folder / "Open/c.dfm", "object A\r\n");
                           WriteFile(folder / ".Hidden/Locked/d.dfm", "object A\r\n");
                           for (const char* sub : {"Locked", "PassOnly", ".Hidden/Locked"})
                               ASSERT_EQ(chmod((folder / sub).c_str(), strcmp(sub, "PassOnly") == 0 ? 0111 : 0), 0);
                           ASSERT_EQ(chmod((folder / "Open").c_str(), 0755), 0);
                       },
                       true, {"Open/c.dfm"},
                       {{"Locked/", PassReason::FolderUnlisted}, {"PassOnly/", PassReason::FolderUnlisted}},
                       true},
        // Without subfolders, a folder that cannot be listed is not within
        // reach.
        PassedOverCase{"AFolderThatCannotBeListedNotEntered",
                       [](const TempFolder& folder) {
                           WriteFile(folder / "Locked/a.dfm", "object A\r\n");
                           ASSERT_EQ(chmod((folder / "Locked").c_str(), 0), 0);
                       },
                       false, {}, {}, true}),
    [](const ::testing::TestParamInfo<PassedOverCase>& info) { return std::string(info.param.Name); });

// Paths longer than the host takes: a file whose name does not fit in its
// folder's path, and a folder whose path does not, are named; a file beside
// them that fits is listed.
TEST(FindFormFiles, NamesPathsTooLongForTheHost) {
    TempFolder folder;
    const support::DeepFolder deep(folder.Path(), 4000);
    const std::string longName(100, 'n');
    deep.Make("short.dfm", "object A\r\n");
    deep.Make(longName + ".dfm", "object A\r\n");
    deep.Make(longName + ".txt", "object A\r\n");
    deep.Make(longName + "/");

    const std::string prefix = folder.Path() + "/";
    const std::string inDeep = deep.Path().substr(prefix.size()) + "/";
    const FormFileList expected{true,
                                {prefix + inDeep + "short.dfm"},
                                {{prefix + inDeep + longName + ".dfm", PassReason::PathTooLong},
                                 {prefix + inDeep + longName + "/", PassReason::PathTooLong}}};
    EXPECT_EQ(Described(FindFormFiles(prefix, "*.DFM", true), prefix), Described(expected, prefix));
}

}  // namespace
}  // namespace strakel

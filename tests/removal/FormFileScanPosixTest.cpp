// The form file scan where POSIX decides: names beginning with "." are
// hidden, and FIFOs, sockets, devices and symbolic links stand in folders.

#include "FormFileScan.h"
#include "PosixTesting.h"
#include "ScanRelative.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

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

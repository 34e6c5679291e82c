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
#include <random>
#include <set>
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

// The text is taken as it stands and just its last character counts: " proj " keeps its spaces,
// "a/./.." is not resolved, "//" is not shortened, and a closing backslash is an ordinary
// character here, so "a\" becomes "a\/". Empty text becomes "/", which names the root folder.
TEST(AddTrailingSeparator, AppendsOneSlashUnlessThereIsOne) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "/"},
        {"/", "/"},
        {"/tmp/proj", "/tmp/proj/"},
        {"/tmp/proj/", "/tmp/proj/"},
        {"proj", "proj/"},
        {" proj ", " proj /"},
        {"c:", "c:/"},
        {"a\\", "a\\/"},
        {"//", "//"},
        {"a/./..", "a/./../"},
    };
    for (const auto& [folderText, folder] : cases) {
        SCOPED_TRACE(folderText);
        EXPECT_EQ(AddTrailingSeparator(folderText), folder);
    }
}

// The leading dot hides a folder but not a file: .h.DFM and Sub/.h.dfm are listed, while .git,
// .svn and Sub/.hidden are not entered. Being hidden passes down, so .git/plain is out of reach
// although its own name has no dot. "..dots" counts as hidden too.
TEST(FindFormFiles, NeverEntersHiddenFolders) {
    TempFolder folder;
    for (const char* file : {".git/h.DFM", ".git/plain/p.DFM", ".svn/s.dfm", "Sub/.hidden/q.dfm", ".h.DFM",
                             "Sub/.h.dfm", "Sub/plain.dfm", "..dots/r.dfm"})
        WriteFile(folder / file, "object A\r\n");

    EXPECT_EQ(Sorted(ScanRelative(folder, true)), Sorted(TextLines{".h.DFM", "Sub/.h.dfm", "Sub/plain.dfm"}));
}

TEST(FindFormFiles, ListsOnlyRegularFilesAndLinksToThem) {
    // Opening a FIFO for reading blocks until a writer comes, so a scan that opened pipe.dfm or
    // pipelink.dfm would hang rather than fail. The guard has to stand before the scan starts.
    HangGuard guard(20);
    TempFolder folder;
    WriteFile(folder / "plain.dfm", "object A\r\n");
    ASSERT_EQ(mkfifo((folder / "pipe.dfm").c_str(), 0644), 0);
    ASSERT_EQ(symlink("plain.dfm", (folder / "link.dfm").c_str()), 0);
    ASSERT_EQ(symlink("missing.dfm", (folder / "dangling.dfm").c_str()), 0);
    // The link's name matches and its target exists, but what it leads to is a character device,
    // so following the link has to end at a regular file before the name is listed.
    ASSERT_EQ(symlink("/dev/null", (folder / "device.dfm").c_str()), 0);
    ASSERT_EQ(symlink("pipe.dfm", (folder / "pipelink.dfm").c_str()), 0);
    // A folder whose name matches the mask is still a folder, so it must not turn up among the
    // files.
    MakeFolders(folder / "folder.dfm");

    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = folder / "socket.dfm";
    // sun_path is a fixed array. The strict comparison leaves at least one byte of the zeroed
    // address after the copied path, which ends it as a C string.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    // Binding is what creates the socket's entry in the folder. Closing the descriptor afterwards
    // does not remove that entry, so the scan still meets socket.dfm.
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(sock);

    EXPECT_EQ(Sorted(ScanRelative(folder, true)), Sorted(TextLines{"plain.dfm", "link.dfm"}));
}

// The three links lead back to the top folder, two relative and one absolute. A walk that went by
// paths alone would go on through Sub/up/Sub/up and so on. Folders have to be told apart by
// identity, so that each file comes out once, under its direct path.
TEST(FindFormFiles, ALinkBackUpEndsTheWalk) {
    HangGuard guard(20);
    TempFolder folder;
    for (const char* file : {"a.dfm", "Sub/b.dfm", "Sub/Deep/c.dfm"}) WriteFile(folder / file, "object A\r\n");
    // A relative target is resolved from the folder that holds the link, so ".." in Sub means the
    // top folder, not the top folder's parent.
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
    // The target lies outside the scanned tree, and the link is followed all the same: the walk is
    // not confined to the folder it was given.
    ASSERT_EQ(symlink(elsewhere.Path().c_str(), (folder / "Outside").c_str()), 0);

    const TextLines files = Sorted(ScanRelative(folder, true));

    // Real and Alias are one folder; whichever the listing meets first is walked.
    ASSERT_EQ(files.size(), 2u) << ::testing::PrintToString(files);
    EXPECT_EQ(files[0], "Outside/e.dfm");
    EXPECT_TRUE(files[1] == "Real/r.dfm" || files[1] == "Alias/r.dfm") << files[1];
}

// Near stands one level down and Deep/Er/Real three, so a breadth-first walk enters the folder as
// Near/. When it later lists Deep/Er/, Real's identity is already taken, and no path through Deep
// appears in the result.
TEST(FindFormFiles, AFolderOnTwoPathsIsWalkedWhereTheWalkMeetsItFirst) {
    HangGuard guard(20);
    TempFolder folder;
    WriteFile(folder / "Deep/Er/Real/r.dfm", "object A\r\n");
    WriteFile(folder / "Deep/Er/Real/Below/b.dfm", "object A\r\n");
    // Met one level down, long before the walk reaches the folder itself;
    // and a second link, further down, to the same folder.
    ASSERT_EQ(symlink("Deep/Er/Real", (folder / "Near").c_str()), 0);
    ASSERT_EQ(symlink("../Real", (folder / "Deep/Er/Real/Below/Again").c_str()), 0);

    for (const unsigned threads : {1u, 2u, 8u}) {
        SCOPED_TRACE(threads);
        // The list is compared unsorted, so its order is tested along with its contents. The
        // rounds repeat because the threads may be scheduled differently from one scan to the
        // next.
        for (int round = 0; round < 20; ++round)
            EXPECT_EQ(ScanRelative(folder, true, threads), (TextLines{"Near/r.dfm", "Near/Below/b.dfm"}));
    }
}

TEST(FindFormFiles, AFolderGivenAsALinkIsScannedThroughTheLink) {
    TempFolder folder;
    WriteFile(folder / "Real/Sub/r.dfm", "object A\r\n");
    ASSERT_EQ(symlink("Real", (folder / "Alias").c_str()), 0);

    const FormFileList list = FindFormFiles(folder / "Alias/", "*.DFM", true);

    EXPECT_TRUE(list.Ok);
    // The paths begin with the folder as it was given, so Alias stays in them and is not replaced
    // by Real, the folder it leads to.
    EXPECT_EQ(list.Files, TextLines{folder / "Alias/Sub/r.dfm"});
}

TEST(FindFormFiles, UsesARelativeFolderVerbatim) {
    TempFolder folder;
    WriteFile(folder / "proj/x.DFM", "object A\r\n");
    WriteFile(folder / "proj/Sub/y.DFM", "object A\r\n");
    testing::CurrentFolder inside(folder.Path());

    // The prefix is put in front of the names without tidying, so "proj//" gives "proj//x.DFM" and
    // "proj/../proj/" keeps its detour. The files of a folder come before those of its subfolders,
    // hence x.DFM ahead of Sub/y.DFM.
    for (const std::string prefix : {"proj/", "./proj/", "proj/../proj/", "proj//"}) {
        SCOPED_TRACE(prefix);
        const FormFileList list = FindFormFiles(prefix, "*.DFM", true);
        EXPECT_TRUE(list.Ok);
        EXPECT_EQ(list.Files, (TextLines{prefix + "x.DFM", prefix + "Sub/y.DFM"}));
    }
}

TEST(FindFormFiles, TheRootFolderWithoutSubfolders) {
    // What stands in the root folder depends on the machine, so the test checks the form of the
    // paths and not which files there are. An empty list passes.
    const FormFileList list = FindFormFiles("/", "*.DFM", false);
    EXPECT_TRUE(list.Ok);
    for (const std::string& path : list.Files) {
        // The last slash being at index 0 means it is the path's one slash. That rules out both
        // "//name", from a doubled separator, and a file out of a subfolder.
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
    // Fills the empty temporary folder before the scan. Its symbolic links and modes are what make
    // a case.
    std::function<void(const TempFolder&)> Lay;
    bool Recursive;
    TextLines Files;                                             // relative
    // Folders are written with their closing slash, as in "Locked/", and files without one,
    // because that is how the scan gives their paths.
    std::vector<std::pair<std::string, PassReason>> PassedOver;  // relative
    // Set for cases that rest on permission bits. The scan then runs in a child process that
    // changes its user first, and the case is skipped where WhyNoOtherUser gives a reason.
    bool AsOtherUser = false;                                    // root lists every folder
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it a
// failing case would be shown as the raw bytes of the struct.
void PrintTo(const PassedOverCase& c, std::ostream* out) { *out << c.Name; }

class ScanPassingOver : public ::testing::TestWithParam<PassedOverCase> {};

// Files and passed-over entries as one text, each set in sorted order,
// so that a child process can hand them back.
std::string Described(const FormFileList& list, const std::string& prefix) {
    TextLines passed;
    // The prefix is cut off by its length and not compared, so each path has to begin with it. A
    // path shorter than the prefix would make substr throw.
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
    // The other user has to list and pass through the top folder, whatever mode it was made with.
    // Otherwise the scan would stop there and never reach the folders the case is about.
    ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
    c.Lay(folder);
    const std::string prefix = folder.Path() + "/";

    // Ok is expected to be true in each case, also where entries are passed over: a folder that
    // cannot be listed below the top does not make the scan as a whole fail.
    FormFileList expectedList{true, {}, {}};
    for (const std::string& file : c.Files) expectedList.Files.push_back(prefix + file);
    for (const auto& [path, reason] : c.PassedOver) expectedList.PassedOver.push_back({prefix + path, reason});
    // The expected list goes through the same function as the scan's result, so both texts have
    // one format. Since that function sorts, these cases do not test the order.
    const std::string expected = Described(expectedList, prefix);
    const auto scan = [&] { return Described(FindFormFiles(prefix, "*.DFM", c.Recursive), prefix); };
    if (!c.AsOtherUser) {
        EXPECT_EQ(scan(), expected);
        return;
    }
    // The change of user takes place in the child, so this process keeps its own rights for what
    // follows. The child's text comes back as Report, which is compared only once the child is
    // known to have ended normally with code 0.
    const testing::ChildEnd end = testing::InChild([&] {
        testing::BecomeTheOtherUser();
        return scan();
    });
    ASSERT_TRUE(end.Exited(0)) << ::testing::PrintToString(end);
    EXPECT_EQ(end.Report, expected);
}

// ASSERT_EQ needs a function that returns void. When it fails it leaves this function only: the
// caller goes on, with the test marked as failed.
void Link(const TempFolder& folder, const char* target, const char* name) {
    ASSERT_EQ(symlink(target, (folder / name).c_str()), 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Posix, ScanPassingOver,
    ::testing::Values(
        PassedOverCase{"LinksToNothing",
                       [](const TempFolder& folder) {
                           WriteFile(folder / "a.dfm", "object A\r\n");
                           Link(folder, "missing.dfm", "gone.dfm");
                           // Neither this name nor GoneFolder matches the mask. With the target
                           // missing nothing tells whether a file or a folder was meant, so both
                           // are left out without a word.
                           Link(folder, "missing", "gone.txt");
                           Link(folder, "missing", "GoneFolder");
                           // A link to itself can never be resolved, since following it ends in an
                           // error. It is reported as Vanished, like a link whose target is
                           // missing.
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
                           // Mode 0111 lets a user pass through a folder but not read its names,
                           // so PassOnly cannot be listed any more than Locked, which has mode 0.
                           // The locked folder below .Hidden must not be named, because the walk
                           // does not get that far.
                           for (const char* sub : {"Locked", "PassOnly", ".Hidden/Locked"})
                               ASSERT_EQ(chmod((folder / sub).c_str(), strcmp(sub, "PassOnly") == 0 ? 0111 : 0), 0);
                           // Set outright so that the other user can list Open whatever the umask
                           // was. Its file shows that the scan goes on past the folders it cannot
                           // list.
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
// clang-format on

// Paths longer than the host takes: a file whose name does not fit in its
// folder's path, and a folder whose path does not, are named; a file beside
// them that fits is listed.
TEST(FindFormFiles, NamesPathsTooLongForTheHost) {
    TempFolder folder;
    const support::DeepFolder deep(folder.Path(), 4000);
    // A name of 100 characters, even with its extension, is within what common file systems allow
    // for one name. It is the whole path that grows too long, not the name.
    const std::string longName(100, 'n');
    deep.Make("short.dfm", "object A\r\n");
    deep.Make(longName + ".dfm", "object A\r\n");
    // Its path is as long as that of the .dfm file, but the name matches no mask, so it must not
    // be named among the entries passed over.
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

// ---- The scan on several threads ----

// Everything a scan gives, in its order: its files as FileFound handed them
// on (with whether a new file's name stood beside them and whether they are
// links) and as listed, and the entries passed over.
std::string InOrder(const std::string& prefix, bool recursive, unsigned threads) {
    std::string found;
    ScanOptions options;
    options.Threads = threads;
    // The callback appends to one string without a lock, so it relies on the scan not calling it
    // from two threads at once, whatever Threads says. The order of the calls becomes the order of
    // the text.
    options.FileFound = [&](const std::string& path, bool newFileNamesBeside, bool link) {
        found += path.substr(prefix.size()) + (link ? " link" : "") +
                 (newFileNamesBeside ? " beside new file names\n" : "\n");
    };
    const FormFileList list = FindFormFiles(prefix, {"*.DFM"}, recursive, options);
    std::string text = list.Ok ? "" : "not ok\n";
    // The files stand in the text twice, as handed on and as listed, so a difference in order or
    // number between the callback and Files shows up in the comparison.
    text += found + "listed:\n";
    for (const std::string& file : list.Files) text += file.substr(prefix.size()) + "\n";
    for (const PassedOverEntry& entry : list.PassedOver)
        text +=
            "passed " + entry.Path.substr(prefix.size()) + " " + std::to_string(static_cast<int>(entry.Reason)) + "\n";
    return text;
}

// The same of the plain breadth-first walk, on one thread, each folder
// asked its identity by its path when the walk meets it, and the folder a
// walk enters listed at its turn: the list a scan is to give however it
// goes about it.
std::string WalkedOneByOne(const std::string& prefix, bool recursive) {
    // A file is judged by its name and a folder by its attributes: a hidden file counts, a hidden
    // or system folder does not, and without recursion no folder does. Other kinds are turned away
    // first, whatever their names.
    const auto inReach = [&](const std::string& name, std::uint32_t attributes) {
        if ((attributes & (host::VolumeLabel | host::OtherKind)) != 0) return false;
        if ((attributes & host::Folder) == 0) return MatchesMask(name, "*.DFM") && !MatchesMask(name, kNewFileMask);
        return recursive && (attributes & (host::Hidden | host::System)) == 0;
    };
    std::string found;
    std::string passed;
    // The vector serves as the queue of the breadth-first walk: folders are added at its end while
    // the loop goes through it. The loop uses an index because an added folder may move the
    // elements and leave iterators invalid.
    std::vector<std::string> folders{prefix};
    // The starting folder counts as entered from the outset, so a link back to the top is not
    // walked again. Its identity is used unchecked, so the prefix must name a folder that exists.
    std::set<host::FileId> entered{*host::IdOf(prefix)};
    for (std::size_t index = 0; index < folders.size(); ++index) {
        // This has to be a copy. A reference into the vector would dangle as soon as a subfolder
        // is added further down, while the path is still needed for the entries that follow.
        const std::string path = folders[index];
        std::vector<host::FolderEntry> entries;
        std::vector<host::PassedEntry> passedEntries;
        const auto passOver = [&](const std::string& at, PassReason reason) {
            passed += "passed " + at.substr(prefix.size()) + " " + std::to_string(static_cast<int>(reason)) + "\n";
        };
        // Within one folder the lines come in a fixed order: the folder itself if it cannot be
        // listed, then the entries the listing passed over, then long paths and vanished folders
        // as the entries are gone through.
        if (!host::ListFolder(path, entries, passedEntries)) passOver(path, PassReason::FolderUnlisted);
        bool newFileNames = false;
        for (const auto& entry : passedEntries) {
            // The name counts before any question of reach, so an entry that is itself passed over
            // can still mark the folder's files.
            newFileNames = newFileNames || MatchesMask(entry.Name, kNewFileMask);
            if (inReach(entry.Name, entry.Attributes)) passOver(path + entry.Name, entry.Reason);
        }
        // A separate pass, because the mark goes on each of the folder's files and the new file's
        // name may come after them in the listing.
        for (const auto& entry : entries) newFileNames = newFileNames || MatchesMask(entry.Name, kNewFileMask);
        for (const auto& entry : entries) {
            if (!inReach(entry.Name, entry.Attributes)) continue;
            const bool isFolder = (entry.Attributes & host::Folder) != 0;
            // The closing slash is added before the length is checked, so it counts towards it,
            // and the names inside the folder can later be appended directly.
            const std::string entryPath = path + entry.Name + (isFolder ? "/" : "");
            // Length is asked first, so that a folder with too long a path is named PathTooLong
            // before its identity is looked up and cannot end up as Vanished.
            if (!host::PathFits(entryPath)) {
                passOver(entryPath, PassReason::PathTooLong);
            } else if (!isFolder) {
                // Whether the entry itself is a link, asked of it.
                struct stat info {};
                const bool link = ::lstat(entryPath.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
                found += entryPath.substr(prefix.size()) + (link ? " link" : "") +
                         (newFileNames ? " beside new file names\n" : "\n");
            } else if (const std::optional<host::FileId> id = host::IdOf(entryPath); !id) {
                passOver(entryPath, PassReason::Vanished);
            } else if (entered.insert(*id).second) {
                // Reached only when the identity was new to the set, so a folder keeps the path on
                // which the walk met it first, and later paths to it are dropped silently.
                folders.push_back(entryPath);
            }
        }
    }
    // The plain list is made from the found lines by cutting at the first mark: "Sub/b.dfm link
    // beside new file names" gives "Sub/b.dfm". With no mark both searches give npos and the whole
    // line stays. This needs paths that contain neither " link" nor " beside" nor a line break.
    std::string listed;
    for (std::size_t at = 0; at < found.size();) {
        const std::size_t end = found.find('\n', at);
        const std::string line = found.substr(at, end - at);
        listed += line.substr(0, std::min(line.find(" link"), line.find(" beside"))) + "\n";
        at = end + 1;
    }
    // The layout has to match InOrder's exactly. There is no "not ok" line here, so a scan that
    // reports Ok as false differs from this text as well.
    return found + "listed:\n" + listed + passed;
}

// A tree of `folders` folders laid out at random from `seed`, with form
// files and other files, hidden folders, FIFOs, leftover names, and links
// up, across, to the tree's top and to nothing, so that the walk meets
// folders on several paths and loops.
void LayRandomTree(const TempFolder& folder, unsigned seed, std::size_t folders) {
    // The generator's numbers are fixed by the C++ standard, but the distribution's are not. A
    // seed therefore gives the same tree with one standard library and may give another tree with
    // a different one.
    std::mt19937 random(seed);
    // Gives a number from 0 to count - 1. The count must be at least 1, since 0 - 1 would wrap
    // round to the largest value.
    const auto pick = [&](std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
    };
    // The empty string stands for the top folder, which counts as one of the folders, so the loop
    // below makes one fewer.
    std::vector<std::string> made{""};
    for (std::size_t i = 1; i < folders; ++i) {
        // The parent is drawn from the folders made so far, the hidden ones included, so the depth
        // varies and whole branches can lie out of the scan's reach.
        const std::string parent = made[pick(made.size())];
        std::string name = pick(12) == 0 ? "." : "";
        name += pick(3) == 0 ? "Forms" : "Sub";
        // The running number makes each name unique, so no two folders fall together.
        name += std::to_string(i);
        const std::string path = parent.empty() ? name : parent + "/" + name;
        MakeFolders(folder / path);
        made.push_back(path);
    }
    for (std::size_t i = 0; i < made.size(); ++i) {
        const std::string at = made[i].empty() ? folder.Path() : folder / made[i];
        // From none to three files, numbered downwards, so number 1 is there whenever there are
        // any.
        for (std::size_t file = pick(4); file > 0; --file)
            WriteFile(at + "/f" + std::to_string(i) + "_" + std::to_string(file) + (pick(4) == 0 ? ".pas" : ".dfm"),
                      "object A\r\n");
        switch (pick(10)) {
        case 0: WriteFile(at + "/f" + std::to_string(i) + "_1.dfm.strakel-new", ""); break;
        case 1: ASSERT_EQ(mkfifo((at + "/p" + std::to_string(i) + ".dfm").c_str(), 0644), 0); break;
        case 2: ASSERT_EQ(symlink("missing", (at + "/gone" + std::to_string(i) + ".dfm").c_str()), 0); break;
        default: break;
        }
        // Links to another folder of the tree, relative or absolute, to the
        // folder's own parent, or to a file.
        for (std::size_t link = pick(3) == 0 ? 1 + pick(2) : 0; link > 0; --link) {
            const std::string name = at + "/l" + std::to_string(i) + "_" + std::to_string(link);
            const std::string& target = made[pick(made.size())];
            switch (pick(4)) {
            case 0: ASSERT_EQ(symlink(made[i].empty() ? "." : "..", name.c_str()), 0); break;  // never out of the tree
            case 1:
                ASSERT_EQ(symlink((target.empty() ? folder.Path() : folder / target).c_str(), name.c_str()), 0);
                break;
            case 2: {
                // File number 1 may be missing or may have been written as .pas. The link then
                // leads to nothing, and since its name matches the mask it is an entry to be
                // passed over.
                std::string file = "f";
                file += std::to_string(i);
                file += "_1.dfm";
                ASSERT_EQ(symlink(file.c_str(), (name + ".dfm").c_str()), 0);
                break;
            }
            default: {
                // One "../" for each slash and one more for the last part lead back to the top:
                // for "Sub1/Forms2" that is "../../", after which the target's path from the top
                // follows.
                std::string up;
                for (char c : made[i])
                    if (c == '/') up += "../";
                if (!made[i].empty()) up += "../";
                ASSERT_EQ(symlink((up + (target.empty() ? "." : target)).c_str(), name.c_str()), 0);
            }
            }
        }
    }
}

struct ThreadsCase {
    const char* Name;
    std::function<void(const TempFolder&)> Lay;
};

void PrintTo(const ThreadsCase& c, std::ostream* out) { *out << c.Name; }

class ScanOnSeveralThreads : public ::testing::TestWithParam<ThreadsCase> {};

// Folders listed on several threads at once, in whatever order they come
// to them, give the list of the walk that lists them one by one: the same
// files in the same order, the same entries passed over in the same order.
TEST_P(ScanOnSeveralThreads, GivesTheListOfOneThread) {
    HangGuard guard(60);
    TempFolder folder;
    GetParam().Lay(folder);
    const std::string prefix = folder.Path() + "/";
    // Worked out once, after the tree is laid, so nothing may change in the tree while the rounds
    // run.
    const std::string expected = WalkedOneByOne(prefix, true);
    for (const unsigned threads : {1u, 2u, 3u, 8u, 32u}) {
        SCOPED_TRACE(threads);
        // ASSERT_EQ ends the test at the first difference, rather than printing the same long
        // texts again for each further round and number of threads.
        for (int round = 0; round < 10; ++round) ASSERT_EQ(InOrder(prefix, true, threads), expected);
    }
    EXPECT_EQ(InOrder(prefix, false, 8), WalkedOneByOne(prefix, false));
}

INSTANTIATE_TEST_SUITE_P(
    Posix, ScanOnSeveralThreads,
    ::testing::Values(
        // A link one level down to a folder far below, met long before the
        // folder itself, among many folders for the threads to race through.
        ThreadsCase{"ALinkMetLongBeforeTheFolder",
                    [](const TempFolder& folder) {
                        for (int i = 0; i < 40; ++i) WriteFile(folder / ("Wide" + std::to_string(i) + "/w.dfm"), "");
                        for (const char* file : {"Deep/Er/Still/Real/r.dfm", "Deep/Er/Still/Real/Below/b.dfm",
                                                 "Deep/Er/Still/Real/Below/Lower/c.dfm"})
                            WriteFile(folder / file, "object A\r\n");
                        Link(folder, "Deep/Er/Still/Real", "Near");
                        Link(folder, "../../Real", "Deep/Er/Still/Real/Below/Lower/Again");
                        // Below is already met as Near/Below, two levels down, before the walk
                        // gets to Side at level four, so Side has to be skipped.
                        Link(folder, "Real/Below", "Deep/Er/Still/Side");
                    }},
        ThreadsCase{"ManyLinksToOneFolder",
                    [](const TempFolder& folder) {
                        WriteFile(folder / "Lib/Source/s.dfm", "object A\r\n");
                        WriteFile(folder / "Lib/Source/Design/d.dfm", "object A\r\n");
                        for (int i = 0; i < 20; ++i) {
                            const std::string app = "App" + std::to_string(i) + "/Forms";
                            WriteFile(folder / (app + "/f.dfm"), "object A\r\n");
                            // Lib stands at level one and these links at level three, so the
                            // folder is entered under its own name, and the twenty links, spread
                            // over as many folders, all have to find it taken.
                            Link(folder, (folder / "Lib").c_str(), (app + "/Lib").c_str());
                        }
                    }},
        ThreadsCase{"FoldersLinkedToEachOther",
                    [](const TempFolder& folder) {
                        WriteFile(folder / "A/a.dfm", "object A\r\n");
                        WriteFile(folder / "B/b.dfm", "object A\r\n");
                        WriteFile(folder / "B/Sub/c.dfm", "object A\r\n");
                        // A and B are both entered from the top folder's listing, before either
                        // link is met. The links between them, Up and Self then lead to folders
                        // already entered, and the three files come out once each.
                        Link(folder, "../B", "A/ToB");
                        Link(folder, "../A", "B/ToA");
                        Link(folder, "..", "B/Sub/Up");
                        Link(folder, ".", "Self");
                    }},
        ThreadsCase{"EntriesPassedOverAndLeftovers",
                    [](const TempFolder& folder) {
                        WriteFile(folder / "a.dfm", "object A\r\n");
                        // Marks a.dfm but not the files in Sub, which has no such name of its own,
                        // so the text also shows whether the mark stays with the right folder when
                        // several are listed at once.
                        WriteFile(folder / "a.dfm.strakel-new", "");
                        WriteFile(folder / "Sub/b.dfm", "object A\r\n");
                        WriteFile(folder / "Sub/Deeper/c.dfm", "object A\r\n");
                        WriteFile(folder / "Sub/Deeper/c.BAK.strakel-new", "");
                        Link(folder, "missing.dfm", "Sub/gone.dfm");
                        Link(folder, "missing", "Sub/GoneFolder");
                        ASSERT_EQ(mkfifo((folder / "Sub/Deeper/pipe.dfm").c_str(), 0644), 0);
                        const support::DeepFolder deep(folder / "Sub", 4000);
                        deep.Make("short.dfm", "object A\r\n");
                        deep.Make(std::string(100, 'n') + ".dfm", "object A\r\n");
                        deep.Make(std::string(100, 'n') + "/");
                    }},
        ThreadsCase{"RandomTree1", [](const TempFolder& folder) { LayRandomTree(folder, 1, 300); }},
        ThreadsCase{"RandomTree2", [](const TempFolder& folder) { LayRandomTree(folder, 2, 300); }},
        ThreadsCase{"RandomTree3", [](const TempFolder& folder) { LayRandomTree(folder, 3, 400); }}),
    [](const ::testing::TestParamInfo<ThreadsCase>& info) { return std::string(info.param.Name); });

// Whether a new file's name stood beside a form file is told of the folder
// it was listed in: such a name, of any kind, makes the run look for the
// folder's leftovers.
TEST(FindFormFiles, TellsWhereNewFileNamesStandBesideTheFiles) {
    TempFolder folder;
    WriteFile(folder / "a.dfm", "object A\r\n");
    WriteFile(folder / "Clean/b.dfm", "object A\r\n");
    WriteFile(folder / "File/c.dfm", "object A\r\n");
    WriteFile(folder / "File/c.dfm.strakel-new", "");
    WriteFile(folder / "Backup/d.dfm", "object A\r\n");
    // Neither the case of the name nor the extension in front of the ending matters: a backup's
    // new file in capitals marks d.dfm as well.
    WriteFile(folder / "Backup/d.BAK.STRAKEL-NEW", "");
    WriteFile(folder / "Blocked/e.dfm", "object A\r\n");
    // What bears the name here is a folder, further down a FIFO and a link to nothing. None of
    // these could be listed as a form file, yet each has to mark the file beside it.
    MakeFolders(folder / "Blocked/e.dfm.strakel-new");
    WriteFile(folder / "Pipe/f.dfm", "object A\r\n");
    ASSERT_EQ(mkfifo((folder / "Pipe/f.dfm.strakel-new").c_str(), 0644), 0);
    WriteFile(folder / "Dangling/g.dfm", "object A\r\n");
    Link(folder, "missing", "Dangling/g.dfm.strakel-new");

    const std::string prefix = folder.Path() + "/";
    for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        const std::string text = InOrder(prefix, true, threads);
        // Each expected line is looked for with its line breaks, so that it cannot match within a
        // longer line. The break put in front of the text lets its first line be found in the same
        // way.
        for (const char* line : {"\na.dfm\n", "\nClean/b.dfm\n", "\nFile/c.dfm beside new file names\n",
                                 "\nBackup/d.dfm beside new file names\n", "\nBlocked/e.dfm beside new file names\n",
                                 "\nPipe/f.dfm beside new file names\n", "\nDangling/g.dfm beside new file names\n"})
            EXPECT_NE(("\n" + text).find(line), std::string::npos) << line << " in\n" << text;
    }
}

}  // namespace
}  // namespace strakel

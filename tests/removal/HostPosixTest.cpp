// The host layer on POSIX keeps the system's reason for every failure that
// a user meets: a missing file, a refused permission, a full device, a name
// already taken; and spells it in the system's words.

#include "Host.h"
#include "KeptCode.h"
#include "PosixTesting.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace strakel {
namespace {

using testing::MakeFolders;
using testing::TempFolder;
using testing::WriteFile;

using testing::Described;
using testing::FailedWith;
using testing::Kept;
using testing::Of;

struct CodeCase {
    const char* Name;
    // Lays out what the call meets, as the test's user.
    std::function<void(const TempFolder&)> Lay;
    std::function<Kept(const TempFolder&)> Call;
    int Expected;
    // Made by a user whom permission bits bind: the other user where the
    // tests run as root.
    bool Unprivileged = false;
    // A device the case needs, where the host may lack it.
    const char* Device = nullptr;
};

void PrintTo(const CodeCase& c, std::ostream* out) { *out << c.Name; }

// Lets the owner into every folder below `folder` again, so that the
// temporary folder can go.
void OpenUp(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ignored;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ignored)) {
        if (!entry.is_directory(ignored) || entry.is_symlink(ignored)) continue;
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        OpenUp(entry.path().string());
    }
}

class HostErrorCodes : public ::testing::TestWithParam<CodeCase> {
protected:
    void TearDown() override {
        if (folder_) OpenUp(folder_->Path());
    }
    const TempFolder& Folder() { return folder_.emplace(); }

private:
    std::optional<TempFolder> folder_;
};

TEST_P(HostErrorCodes, AreKeptByTheFailedCall) {
    const CodeCase& c = GetParam();
    if (c.Device != nullptr && access(c.Device, W_OK) != 0) GTEST_SKIP() << "no " << c.Device << " here";
    const bool asOtherUser = c.Unprivileged && testing::IsRoot();
    if (asOtherUser) {
        if (const std::string why = testing::WhyNoOtherUser(); !why.empty()) GTEST_SKIP() << why;
    }
    const TempFolder& folder = Folder();
    ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
    if (c.Lay) c.Lay(folder);
    const std::string expected = Described(FailedWith(host::ErrorCode{c.Expected}));
    if (!asOtherUser) {
        EXPECT_EQ(Described(c.Call(folder)), expected);
        return;
    }
    const testing::ChildEnd end = testing::InChild([&] {
        testing::BecomeTheOtherUser();
        return Described(c.Call(folder));
    });
    ASSERT_TRUE(end.Exited(0)) << ::testing::PrintToString(end);
    EXPECT_EQ(end.Report, expected);
}

void Chmod(const std::string& path, mode_t mode) {
    if (chmod(path.c_str(), mode) != 0) throw std::runtime_error("cannot chmod " + path);
}

// A file and a folder nobody but root may enter or read, and a folder
// nobody but root may write in, holding a file.
void LayClosed(const TempFolder& folder) {
    WriteFile(folder / "secret.dfm", "object A\r\n");
    Chmod(folder / "secret.dfm", 0);
    MakeFolders(folder / "Shut");
    Chmod(folder / "Shut", 0);
    WriteFile(folder / "Fixed/a.dfm", "object A\r\n");
    Chmod(folder / "Fixed", 0555);
}

void LayTwoFiles(const TempFolder& folder) {
    WriteFile(folder / "a.dfm", "object A\r\n");
    WriteFile(folder / "b.dfm", "object B\r\n");
}

Kept OpenAndWrite(const std::string& path, host::OutputFile::Mode mode) {
    host::OutputFile file(path, mode);
    if (!file.IsOpen()) return FailedWith(file.Code());
    if (!file.Write("object A\r\nend\r\n")) return FailedWith(file.Code());
    if (!file.Close()) return FailedWith(file.Code());
    return {};
}

Kept ListOf(const std::string& folder) {
    std::vector<host::FolderEntry> entries;
    std::vector<host::PassedEntry> passed;
    return Of(host::ListFolder(folder, entries, passed));
}

Kept Linked(const host::Answer<host::LinkOutcome>& outcome) {
    return {outcome != host::LinkOutcome::Linked, outcome.Code()};
}

INSTANTIATE_TEST_SUITE_P(
    Posix, HostErrorCodes,
    ::testing::Values(
        // A missing file, or a missing folder on its path.
        CodeCase{"OpenMissingFile", nullptr,
                 [](const TempFolder& f) {
                     const host::InputFile file(f / "missing.dfm");
                     return Kept{!file.IsOpen(), file.Code()};
                 },
                 ENOENT},
        CodeCase{"FactsOfMissingFile", nullptr,
                 [](const TempFolder& f) { return Of(host::FactsOf(f / "missing.dfm")); }, ENOENT},
        CodeCase{"KindOfMissingFile", nullptr,
                 [](const TempFolder& f) {
                     const host::Answer<host::PathKind> kind = host::KindOf(f / "missing.dfm");
                     return Kept{kind == host::PathKind::Missing, kind.Code()};
                 },
                 ENOENT},
        CodeCase{"IdOfMissingFile", nullptr, [](const TempFolder& f) { return Of(host::IdOf(f / "missing.dfm")); },
                 ENOENT},
        CodeCase{"EntryIdOfMissingFile", nullptr,
                 [](const TempFolder& f) { return Of(host::EntryIdOf(f / "missing.dfm")); }, ENOENT},
        CodeCase{"ListMissingFolder", nullptr, [](const TempFolder& f) { return ListOf(f / "Missing/"); }, ENOENT},
        CodeCase{"CreateInMissingFolder", nullptr,
                 [](const TempFolder& f) {
                     return OpenAndWrite(f / "Missing/a.dfm", host::OutputFile::Mode::CreateNew);
                 },
                 ENOENT},
        CodeCase{"RemoveMissingFile", nullptr,
                 [](const TempFolder& f) { return Of(host::RemoveEntry(f / "missing.dfm")); }, ENOENT},
        CodeCase{"RenameMissingFile", nullptr,
                 [](const TempFolder& f) { return Of(host::RenameNoReplace(f / "missing.dfm", f / "b.dfm")); }, ENOENT},
        CodeCase{"ReplaceWithMissingFile", LayTwoFiles,
                 [](const TempFolder& f) { return Of(host::Replace(f / "missing.dfm", f / "b.dfm")); }, ENOENT},
        CodeCase{"LinkMissingFile", nullptr,
                 [](const TempFolder& f) { return Linked(host::LinkNoReplace(f / "missing.dfm", f / "b.dfm")); },
                 ENOENT},
        CodeCase{"HoldMissingFolder", nullptr,
                 [](const TempFolder& f) {
                     const host::HeldFolder held(f / "Missing/a.dfm");
                     return Kept{bool(held.Code()), held.Code()};
                 },
                 ENOENT},
        CodeCase{"MayCreateInMissingFolder", nullptr,
                 [](const TempFolder& f) { return Of(host::MayCreateBeside(f / "Missing/a.dfm")); }, ENOENT},
        // A file where a folder should be blocks a new file's name.
        CodeCase{"LeftoverBelowAFile", LayTwoFiles,
                 [](const TempFolder& f) {
                     const host::Answer<host::NameState> state = host::HeldFolder().ClearLeftover(f / "a.dfm/x", true);
                     return Kept{state == host::NameState::Blocked, state.Code()};
                 },
                 ENOTDIR},

        // Permission refused to a user that is not root.
        CodeCase{"OpenUnreadableFile", LayClosed,
                 [](const TempFolder& f) {
                     const host::InputFile file(f / "secret.dfm");
                     return Kept{!file.IsOpen(), file.Code()};
                 },
                 EACCES, true},
        CodeCase{"ListUnreadableFolder", LayClosed, [](const TempFolder& f) { return ListOf(f / "Shut/"); }, EACCES,
                 true},
        CodeCase{"FactsInUnreadableFolder", LayClosed,
                 [](const TempFolder& f) { return Of(host::FactsOf(f / "Shut/a.dfm")); }, EACCES, true},
        // Missing as far as the user can tell, with the reason why.
        CodeCase{"KindInUnreadableFolder", LayClosed,
                 [](const TempFolder& f) {
                     const host::Answer<host::PathKind> kind = host::KindOf(f / "Shut/a.dfm");
                     return Kept{kind == host::PathKind::Missing, kind.Code()};
                 },
                 EACCES, true},
        CodeCase{"CreateInFixedFolder", LayClosed,
                 [](const TempFolder& f) {
                     const host::OutputFile file(f / "Fixed/b.dfm", host::OutputFile::Mode::CreateNew);
                     return Kept{!file.IsOpen() && file.AccessRefused(), file.Code()};
                 },
                 EACCES, true},
        CodeCase{"EmptyUnwritableFile", LayClosed,
                 [](const TempFolder& f) {
                     return OpenAndWrite(f / "secret.dfm", host::OutputFile::Mode::CreateOrEmpty);
                 },
                 EACCES, true},
        CodeCase{"MayCreateInFixedFolder", LayClosed,
                 [](const TempFolder& f) { return Of(host::MayCreateBeside(f / "Fixed/b.dfm")); }, EACCES, true},
        CodeCase{"RemoveFromFixedFolder", LayClosed,
                 [](const TempFolder& f) { return Of(host::RemoveEntry(f / "Fixed/a.dfm")); }, EACCES, true},
        CodeCase{"RenameInFixedFolder", LayClosed,
                 [](const TempFolder& f) { return Of(host::RenameNoReplace(f / "Fixed/a.dfm", f / "Fixed/b.dfm")); },
                 EACCES, true},
        CodeCase{"HeldRenameInFixedFolder", LayClosed,
                 [](const TempFolder& f) {
                     const host::HeldFolder held(f / "Fixed/a.dfm");
                     return Of(held.RenameNoReplace(f / "Fixed/a.dfm", f / "Fixed/b.dfm"));
                 },
                 EACCES, true},

        // A full device: the write fails, the file open for it stays open.
        CodeCase{"WriteToFullDevice", nullptr,
                 [](const TempFolder&) { return OpenAndWrite("/dev/full", host::OutputFile::Mode::CreateOrEmpty); },
                 ENOSPC, false, "/dev/full"},

        // A name already taken.
        CodeCase{"CreateOverAFile", LayTwoFiles,
                 [](const TempFolder& f) {
                     const host::OutputFile file(f / "a.dfm", host::OutputFile::Mode::CreateNew);
                     return Kept{!file.IsOpen() && file.NameTaken(), file.Code()};
                 },
                 EEXIST},
        CodeCase{"RenameOntoAFile", LayTwoFiles,
                 [](const TempFolder& f) { return Of(host::RenameNoReplace(f / "a.dfm", f / "b.dfm")); }, EEXIST},
        CodeCase{"HeldRenameOntoAFile", LayTwoFiles,
                 [](const TempFolder& f) {
                     const host::HeldFolder held(f / "a.dfm");
                     return Of(held.RenameNoReplace(f / "a.dfm", f / "b.dfm"));
                 },
                 EEXIST},
        CodeCase{"LinkOntoAFile", LayTwoFiles,
                 [](const TempFolder& f) {
                     const host::Answer<host::LinkOutcome> outcome = host::LinkNoReplace(f / "a.dfm", f / "b.dfm");
                     return Kept{outcome == host::LinkOutcome::NameTaken, outcome.Code()};
                 },
                 EEXIST}),
    [](const auto& info) { return std::string(info.param.Name); });

// What is no file keeps no code: the system opened it, the program refused
// it. The call still fails.
TEST(HostErrorCodeRules, AFolderWhereAFileWasAskedForKeepsNone) {
    TempFolder folder;
    MakeFolders(folder / "Sub");
    const host::InputFile file(folder / "Sub");
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(file.Code());
    const host::Result<host::FileFacts> facts = host::FactsOf(folder / "Sub");
    EXPECT_FALSE(facts);
    EXPECT_FALSE(facts.Code());
}

// A call that succeeds keeps nothing of a failure before it.
TEST(HostErrorCodeRules, ASuccessKeepsNoCode) {
    TempFolder folder;
    WriteFile(folder / "a.dfm", "object A\r\n");
    ASSERT_FALSE(host::FactsOf(folder / "missing.dfm"));
    const host::Result<host::FileFacts> facts = host::FactsOf(folder / "a.dfm");
    ASSERT_TRUE(facts);
    EXPECT_FALSE(facts.Code());
    const host::Status renamed = host::RenameNoReplace(folder / "a.dfm", folder / "b.dfm");
    EXPECT_TRUE(renamed);
    EXPECT_FALSE(renamed.Code());
}

struct TextCase {
    int Code;
    const char* Text;
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << c.Code; }

class HostErrorText : public ::testing::TestWithParam<TextCase> {};

// In the C locale, where the tests run: the words a user reads after the
// file's name.
TEST_P(HostErrorText, IsTheSystemsReason) {
    EXPECT_EQ(host::ErrorText(host::ErrorCode{GetParam().Code}), GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(Posix, HostErrorText,
                         ::testing::Values(TextCase{0, ""}, TextCase{ENOENT, "No such file or directory"},
                                           TextCase{EACCES, "Permission denied"},
                                           TextCase{ENOSPC, "No space left on device"}, TextCase{EEXIST, "File exists"},
                                           // A code the system has no words for still names its number.
                                           TextCase{1234567, "Unknown error 1234567"}));

}  // namespace
}  // namespace strakel

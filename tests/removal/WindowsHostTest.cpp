// What only Windows has: attribute flags, share modes, drive letters, the
// never-replacing move and its refusals, names in UTF-16, the error codes
// the host layer keeps; and the run's faults on real folders, under wine or
// on Windows.

#include "FormFileScan.h"
#include "Host.h"
#include "CommitStepSeam.h"
#include "KeptCode.h"
#include "RemovalRun.h"
#include "RunMessages.h"
#include "TestApi.h"
#include "WindowsFaultSeams.h"
#include "WindowsFixture.h"

#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace strakel {
namespace {

using testing::AttributesOf;
using testing::Exists;
using testing::FileHeldForWriting;
using testing::MakeFolder;
using testing::MoveFaultFor;
using testing::PreparedPath;
using testing::ReadFile;
using testing::RemovalErrorText;
using testing::SetAttributes;
using testing::WinTempFolder;
using testing::WriteFaultFor;
using testing::WriteFile;

const auto* const kWindowsMoves = ::testing::AddGlobalTestEnvironment(new testing::WindowsMoves);

const std::string kNoisy = "object F: TF\r\n  Left = 1\r\n  ExplicitLeft = 2\r\nend\r\n";
const std::string kCleaned = "object F: TF\r\n  Left = 1\r\nend\r\n";

struct RunRecord {
    std::optional<RemovalTotals> Totals;
    std::vector<UserMessage> Messages;
    std::vector<std::string> Changed;
};

// `during` is handed each event as the run tells it.
RunRecord RunOver(const std::string& folderText, bool scanSubfolders = true, const RunOptions& options = {},
                  std::function<void(const RunEvent&)> during = {}) {
    RunRecord record;
    testing::MessageLog log;
    log.During = std::move(during);
    record.Totals = RemoveProperties(folderText, scanSubfolders, {"ExplicitLeft"}, log, options);
    record.Messages = log.Messages;
    record.Changed = log.ChangedPaths();
    return record;
}

std::vector<std::string> Sorted(std::vector<std::string> items) {
    std::sort(items.begin(), items.end());
    return items;
}

// The current folder, and the current folder of a drive, as the run sees
// them.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::string& path) {
        wchar_t saved[MAX_PATH];
        const DWORD size = ::GetCurrentDirectoryW(MAX_PATH, saved);
        saved_.assign(saved, size < MAX_PATH ? size : 0);
        if (!::SetCurrentDirectoryW(testing::Wide(path).c_str())) throw std::runtime_error("cannot enter " + path);
    }
    ~CurrentFolder() { ::SetCurrentDirectoryW(saved_.c_str()); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    std::wstring saved_;
};

std::string BackupWarning(const std::string& path) {
    return "Can not create back up copy for file: " + path + "\r\nFile is not processed.";
}

// ---- Attribute flags of the scan ----

struct FlagCase {
    const char* Name;
    bool OnFolder;  // else on the form file itself
    DWORD Attributes;
    bool Listed;
};

void PrintTo(const FlagCase& c, std::ostream* out) { *out << c.Name; }

class AttributeFlags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(AttributeFlags, DecideWhatTheScanEntersAndLists) {
    const FlagCase& c = GetParam();
    WinTempFolder root;
    MakeFolder(root / "Sub");
    const std::string file = root / "Sub\\a.dfm";
    WriteFile(file, kNoisy);
    SetAttributes(c.OnFolder ? root / "Sub" : file, c.Attributes);

    std::vector<host::FolderEntry> entries;
    std::vector<host::PassedEntry> passed;
    ASSERT_TRUE(host::ListFolder(c.OnFolder ? root.Path() + "\\" : root / "Sub\\", entries, passed));
    EXPECT_TRUE(passed.empty());
    ASSERT_EQ(entries.size(), 1u);
    // As the file system keeps them: wine keeps no read-only flag on a folder.
    const DWORD kept = AttributesOf(c.OnFolder ? root / "Sub" : file) &
                       (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    EXPECT_EQ(entries[0].Attributes & ~std::uint32_t{host::Folder}, kept);
    EXPECT_EQ((entries[0].Attributes & host::Folder) != 0, c.OnFolder);

    const FormFileList list = FindFormFiles(root.Path() + "\\", "*.DFM", true);
    ASSERT_TRUE(list.Ok);
    EXPECT_EQ(list.Files, c.Listed ? std::vector<std::string>{file} : std::vector<std::string>{});
    SetAttributes(c.OnFolder ? root / "Sub" : file, FILE_ATTRIBUTE_NORMAL);
}

INSTANTIATE_TEST_SUITE_P(Windows, AttributeFlags,
                         ::testing::Values(FlagCase{"HiddenFolder", true, FILE_ATTRIBUTE_HIDDEN, false},
                                           FlagCase{"SystemFolder", true, FILE_ATTRIBUTE_SYSTEM, false},
                                           FlagCase{"HiddenSystemFolder", true,
                                                    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, false},
                                           FlagCase{"ReadOnlyFolder", true, FILE_ATTRIBUTE_READONLY, true},
                                           FlagCase{"ArchiveFolder", true, FILE_ATTRIBUTE_ARCHIVE, true},
                                           FlagCase{"HiddenFile", false, FILE_ATTRIBUTE_HIDDEN, true},
                                           FlagCase{"SystemFile", false, FILE_ATTRIBUTE_SYSTEM, true},
                                           FlagCase{"ReadOnlyFile", false, FILE_ATTRIBUTE_READONLY, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(WindowsScan, MatchesTheLongNameOnly) {
    WinTempFolder root;
    WriteFile(root / "a.dfm", kNoisy);
    // An 8.3 alias of this one may end in ".DFM"; it is no form file.
    WriteFile(root / "abcdefghij.dfmx", kNoisy);
    const RunRecord run = RunOver(root.Path());
    EXPECT_EQ(run.Changed, std::vector<std::string>{root / "a.dfm"});
    EXPECT_EQ(run.Totals, (RemovalTotals{1, 1, 0}));
    EXPECT_EQ(ReadFile(root / "a.dfm"), kCleaned);
    EXPECT_EQ(ReadFile(root / "abcdefghij.dfmx"), kNoisy);
}

// ---- Names in any script ----

// Names that the ANSI code page spells in part or not at all (these run
// under code page 1252 and, as windows.cp932.*, under 932), in UTF-8 as
// the program keeps them. "a.dfm" beside the full-width one, and "O"
// beside the Omega folder, hold other texts: a look-alike spelling would
// reach them.
const char* const kScriptNames[] = {
    "\xCE\xA9mega",                                              // Greek
    "\xD0\x96\xD1\x83\xD0\xBA",                                  // Cyrillic
    "\xE6\x97\xA5\xE6\x9C\xAC",                                  // Japanese
    "caf\xC3\xA9",                                               // Latin, in 1252 but not in 932
    "\xEF\xBD\x81",                                              // a full-width "a"
    "\xF0\x9F\x98\x80",                                          // beyond the 16 bits: a surrogate pair
    "\xD8\xA7\xD9\x84\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\xD8\xA9",  // Arabic
};
const std::string kOmegaFolder = "\xCE\xA9sub";
const std::string kOther = "object O: TO\r\n  ExplicitLeft = 9\r\nend\r\n";

TEST(WindowsNames, InAnyScriptAreFoundReadBackedUpAndRewritten) {
    WinTempFolder root;
    std::vector<std::string> forms;
    for (const char* name : kScriptNames) {
        forms.push_back(root / (std::string(name) + ".dfm"));
        WriteFile(forms.back(), kNoisy);
    }
    MakeFolder(root / kOmegaFolder);
    forms.push_back(root / kOmegaFolder + "\\inner.dfm");
    WriteFile(forms.back(), kNoisy);
    // 80 characters, 240 bytes (a Linux file system under wine takes no
    // more): a path is as long as its UTF-16 units.
    std::string longName;
    for (int i = 0; i < 80; ++i) longName += "\xE6\x97\xA5";
    MakeFolder(root / longName);
    forms.push_back(root / longName + "\\" + longName.substr(0, 3 * 40) + ".dfm");
    WriteFile(forms.back(), kNoisy);
    MakeFolder(root / "O");
    WriteFile(root / "O\\inner.dfm", kOther);
    WriteFile(root / "a.dfm", kOther);

    const RunRecord run = RunOver(root.Path(), true, {});
    std::vector<std::string> changed = forms;
    changed.push_back(root / "a.dfm");
    changed.push_back(root / "O\\inner.dfm");
    EXPECT_EQ(Sorted(run.Changed), Sorted(changed));
    EXPECT_EQ(run.Totals, (RemovalTotals{changed.size(), changed.size(), 0}));
    for (const std::string& form : forms) {
        SCOPED_TRACE(form);
        EXPECT_EQ(ReadFile(form), kCleaned);
        EXPECT_EQ(ReadFile(form.substr(0, form.size() - 4) + ".BAK"), kNoisy);
    }
    EXPECT_EQ(ReadFile(root / "a.BAK"), kOther);
    EXPECT_EQ(ReadFile(root / "O\\inner.BAK"), kOther);
    EXPECT_TRUE(FindFormFiles(root.Path() + "\\", "*.DFM", true).PassedOver.empty());

    // Each named by itself, as strakel-cli --paths names it.
    for (const std::string& form : forms) WriteFile(form, kNoisy);
    RunOptions noBackup;
    noBackup.NoBackup = true;
    testing::MessageLog log;
    const auto named = RemovePropertiesFromPaths(forms, false, {"ExplicitLeft"}, log, noBackup);
    EXPECT_EQ(named, (RemovalTotals{forms.size(), forms.size(), 0}));
    for (const std::string& form : forms) EXPECT_EQ(ReadFile(form), kCleaned) << form;
}

// The host's own spelling of UTF-16: UTF-8, a lone surrogate in the three
// bytes of its code point; bytes that are no such spelling name nothing.
TEST(WindowsNames, SpeltInUtf8BothWays) {
    const struct {
        std::wstring Wide;
        std::string Bytes;
    } spelt[] = {
        {L"a\\b", "a\\b"},
        {L"\u00E9", "\xC3\xA9"},
        {L"\u65E5", "\xE6\x97\xA5"},
        {L"\U0001F600", "\xF0\x9F\x98\x80"},
        {std::wstring(1, wchar_t(0xD800)), "\xED\xA0\x80"},
        {std::wstring(1, wchar_t(0xDFFF)) + L"x", "\xED\xBF\xBFx"},
        // A low surrogate before a high one makes no pair.
        {std::wstring{wchar_t(0xDC00), wchar_t(0xD800)}, "\xED\xB0\x80\xED\xA0\x80"},
    };
    for (const auto& c : spelt) {
        SCOPED_TRACE(::testing::PrintToString(c.Bytes));
        EXPECT_EQ(host::win32::Utf8Spelling(c.Wide), c.Bytes);
        EXPECT_EQ(host::win32::WideSpelling(c.Bytes), c.Wide);
    }
    const std::string none[] = {
        "\xE9",                      // 1252's e acute
        "\x95\x5C",                  // 932's 表
        "\xC3",                      // cut off
        "\xC0\xAF",                  // "/" spelt too long
        "\xE0\x80\xAF",              // the same in three bytes
        "\xF4\x90\x80\x80",          // past U+10FFFF
        "\xED\xA0\xBD\xED\xB8\x80",  // a pair spelt apart
        "\x80",
    };
    for (const std::string& bytes : none)
        EXPECT_FALSE(host::win32::WideSpelling(bytes)) << ::testing::PrintToString(bytes);
}

// What Windows itself tells of the file at `path`, links followed.
host::FileFacts WindowsFactsOf(const std::string& path) {
    const HANDLE file = ::CreateFileW(testing::Wide(path).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool asked = file != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(file, &info);
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    if (!asked) throw std::runtime_error("cannot ask " + path);
    host::FileFacts facts;
    facts.Size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    facts.Id = {info.dwVolumeSerialNumber,
                (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    facts.Mode = info.dwFileAttributes;
    facts.ChangeStamp =
        (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
    facts.ModifyStamp = facts.ChangeStamp;
    facts.Links = info.nNumberOfLinks;
    return facts;
}

// The facts with the volume left out: the host names a local volume by its
// device, Windows by its serial number (WindowsFacts.NameTheVolumeAsWindowsDoes).
host::FileFacts WithoutVolume(host::FileFacts facts) {
    facts.Id.Volume = 0;
    return facts;
}

// A file's facts and kind as the host asks them are those Windows tells,
// whatever the file and however its path is spelt: read, asked by path, or
// as an entry; a name in another script, a path past MAX_PATH, a relative
// one; a file that is read-only and hidden, and one with a second name.
// Every way of asking names the same volume.
TEST(WindowsFacts, AreThoseWindowsTellsOfTheFile) {
    WinTempFolder root;
    MakeFolder(root / "\xCE\xA9");
    MakeFolder(root / std::string(200, 'd'));
    const std::string plain = root / "a.dfm";
    const std::string readOnly = root / "\xCE\xA9\\r.dfm";
    const std::string linked = root / "\xCE\xA9\\l.dfm";
    const std::string deep = root / (std::string(200, 'd') + "\\" + std::string(100, 'f') + ".dfm");
    for (const std::string* path : {&plain, &readOnly, &linked, &deep}) WriteFile(*path, kNoisy);
    ASSERT_TRUE(::CreateHardLinkW(testing::Wide(root / "l.BAK").c_str(), testing::Wide(linked).c_str(), nullptr));
    SetAttributes(readOnly, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    const CurrentFolder inRoot(root.Path());
    for (const std::string& path : {plain, readOnly, linked, deep, std::string("a.dfm")}) {
        SCOPED_TRACE(path);
        const host::FileFacts windows = WindowsFactsOf(path);
        const host::InputFile read(path);
        ASSERT_TRUE(read.IsOpen());
        EXPECT_EQ(WithoutVolume(read.Facts()), WithoutVolume(windows));
        EXPECT_EQ(host::FactsOf(path), read.Facts());
        EXPECT_EQ(host::HeldFolder().FactsOf(path), read.Facts());
        EXPECT_EQ(host::IdOf(path), read.Facts().Id);
        EXPECT_EQ(host::EntryIdOf(path), read.Facts().Id);
        EXPECT_EQ(host::KindOf(path), host::PathKind::File);
    }
    EXPECT_EQ(WindowsFactsOf(linked).Links, 2u);
    EXPECT_EQ(host::IdOf(root.Path() + "\\")->Index, WindowsFactsOf(root.Path()).Id.Index);
    EXPECT_EQ(host::IdOf(root.Path() + "\\")->Volume, host::IdOf(plain)->Volume);
    EXPECT_EQ(host::KindOf(root.Path()), host::PathKind::Folder);
    EXPECT_EQ(host::KindOf(root / "\xCE\xA9"), host::PathKind::Folder);
    EXPECT_EQ(host::KindOf(root / "none.dfm"), host::PathKind::Missing);
    EXPECT_EQ(host::KindOf("NUL"), host::PathKind::Other);
    EXPECT_FALSE(host::FactsOf(root.Path()));
    SetAttributes(readOnly, FILE_ATTRIBUTE_NORMAL);
}

// Two entries are on the same volume for the host exactly where Windows
// gives them the same volume serial number: files and folders on the
// temporary folder's drive and on the drive the test program is on (under
// wine C: and Z:, each a volume of its own), asked in every way.
TEST(WindowsFacts, NameTheVolumeAsWindowsDoes) {
    WinTempFolder root;
    MakeFolder(root / "sub");
    WriteFile(root / "a.dfm", kNoisy);
    WriteFile(root / "sub\\b.dfm", kNoisy);
    wchar_t program[MAX_PATH];
    const DWORD size = ::GetModuleFileNameW(nullptr, program, MAX_PATH);
    ASSERT_GT(size, 0u);
    ASSERT_LT(size, DWORD(MAX_PATH));
    const std::string self = host::win32::Utf8Spelling({program, size});
    const std::string selfFolder = self.substr(0, self.find_last_of('\\'));
    const std::vector<std::string> paths{root / "a.dfm", root / "sub\\b.dfm", root / "sub", root.Path(),
                                         self,           selfFolder};
    for (const std::string& a : paths) {
        for (const std::string& b : paths) {
            SCOPED_TRACE(a + " and " + b);
            const host::FileId idA = host::IdOf(a).value();
            const host::FileId idB = host::EntryIdOf(b).value();
            EXPECT_EQ(idA.Volume == idB.Volume, WindowsFactsOf(a).Id.Volume == WindowsFactsOf(b).Id.Volume);
            EXPECT_EQ(idA == idB, a == b);
        }
    }
}

// What a local volume is named by: the device an NT name begins with, its
// first two parts whole, never a part of one.
TEST(WindowsFacts, AVolumesDeviceIsTheNamesFirstTwoParts) {
    const struct {
        std::wstring_view Name;
        std::wstring_view Device;
    } cases[] = {
        {L"\\Device\\HarddiskVolume2\\forms\\a.dfm", L"\\Device\\HarddiskVolume2"},
        {L"\\Device\\HarddiskVolume23\\a.dfm", L"\\Device\\HarddiskVolume23"},
        {L"\\Device\\HarddiskVolume2\\", L"\\Device\\HarddiskVolume2"},
        {L"\\Device\\HarddiskVolume2", L"\\Device\\HarddiskVolume2"},
        {L"\\??\\Z:\\tmp\\a.dfm", L"\\??\\Z:"},
        {L"\\Device", L""},
        {L"\\Device\\", L""},
        {L"\\Device\\\\a.dfm", L""},
        {L"\\\\a\\b", L""},
        {L"Device\\HarddiskVolume2\\a.dfm", L""},
        {L"", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(host::win32::Utf8Spelling(c.Name));
        EXPECT_EQ(host::win32::DeviceOfObjectName(c.Name), c.Device);
    }
}

// The same text but one digit, so of the same size.
const std::string kNoisyReplacement = "object F: TF\r\n  Left = 1\r\n  ExplicitLeft = 3\r\nend\r\n";

// Puts a file of `text` at `path` by a rename over it, with the write time
// and attributes of the file it replaces, as a program that saves by
// renaming a new file over the old one does: only its identity and its
// text tell it from the file that was there.
void ReplaceKeepingSizeAndTimes(const std::string& path, const std::string& text) {
    const host::FileFacts before = WindowsFactsOf(path);
    ASSERT_EQ(text.size(), before.Size);
    WriteFile(path + ".swp", text);
    const HANDLE swp = ::CreateFileW(testing::Wide(path + ".swp").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(swp, INVALID_HANDLE_VALUE);
    const FILETIME written{static_cast<DWORD>(before.ModifyStamp), static_cast<DWORD>(before.ModifyStamp >> 32)};
    const bool timeSet = ::SetFileTime(swp, nullptr, nullptr, &written) != 0;
    ::CloseHandle(swp);
    ASSERT_TRUE(timeSet);
    ASSERT_TRUE(
        ::MoveFileExW(testing::Wide(path + ".swp").c_str(), testing::Wide(path).c_str(), MOVEFILE_REPLACE_EXISTING));
    const host::FileFacts after = WindowsFactsOf(path);
    ASSERT_EQ(after.Size, before.Size);
    ASSERT_EQ(after.ModifyStamp, before.ModifyStamp);
    ASSERT_EQ(after.Mode, before.Mode);
    ASSERT_NE(after.Id, before.Id);
}

// What another program does to the form file while it is rewritten.
enum class Edit { ReplacedByALookAlike, Appended, MadeReadOnly, Removed, ReplacedByAFolder };

const char* NameOf(Edit edit) {
    switch (edit) {
    case Edit::ReplacedByALookAlike: return "replaced by a file of the same size, write time and attributes";
    case Edit::Appended: return "a line appended in place";
    case Edit::MadeReadOnly: return "made read-only";
    case Edit::Removed: return "removed";
    case Edit::ReplacedByAFolder: return "replaced by a folder";
    }
    return "?";
}

// An edit made since the form file was read is caught at any step of the
// commit, a replacement of the same size, write time and attributes by its
// identity alone: what stands at the path stays as it is, flags included,
// and nothing of the rewrite is left beside it, but the backup where it
// holds the only text of the form.
TEST(WindowsRewrite, AnEditAtAnyStepOfTheCommitIsKeptWithTheWarning) {
    for (const bool noBackup : {false, true}) {
        for (const CommitStep step : {CommitStep::WriteTemporary, CommitStep::LinkBackup, CommitStep::MoveIntoPlace}) {
            if (noBackup && step == CommitStep::LinkBackup) continue;
            for (const Edit edit : {Edit::ReplacedByALookAlike, Edit::Appended, Edit::MadeReadOnly, Edit::Removed,
                                    Edit::ReplacedByAFolder}) {
                SCOPED_TRACE(std::string(NameOf(edit)) + " before step " + std::to_string(static_cast<int>(step)) +
                             (noBackup ? ", no backups" : ", backups"));
                WinTempFolder root;
                const std::string path = root / "a.dfm";
                const std::string later = root / "b.dfm";
                WriteFile(path, kNoisy);
                WriteFile(later, kNoisy);
                RunOptions options;
                options.NoBackup = noBackup;
                const testing::CommitStepHookFor hook([&](CommitStep now, const std::string& file) {
                    if (now != step || file != path) return;
                    switch (edit) {
                    case Edit::ReplacedByALookAlike: ReplaceKeepingSizeAndTimes(path, kNoisyReplacement); break;
                    case Edit::Appended: {
                        const HANDLE handle = ::CreateFileW(testing::Wide(path).c_str(), FILE_APPEND_DATA,
                                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                            nullptr, OPEN_EXISTING, 0, nullptr);
                        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
                        DWORD put = 0;
                        const bool written = ::WriteFile(handle, "x\r\n", 3, &put, nullptr) != 0;
                        ::CloseHandle(handle);
                        ASSERT_TRUE(written);
                        break;
                    }
                    case Edit::MadeReadOnly: SetAttributes(path, FILE_ATTRIBUTE_READONLY); break;
                    case Edit::Removed: ASSERT_TRUE(::DeleteFileW(testing::Wide(path).c_str())); break;
                    case Edit::ReplacedByAFolder:
                        ASSERT_TRUE(::DeleteFileW(testing::Wide(path).c_str()));
                        MakeFolder(path);
                        break;
                    }
                });
                const RunRecord run = RunOver(root.Path(), false, options);
                EXPECT_EQ(run.Totals, (RemovalTotals{2, 1, 1}));
                ASSERT_FALSE(run.Messages.empty());
                EXPECT_EQ(run.Messages.front(), testing::ChangedWarning(path));
                switch (edit) {
                case Edit::ReplacedByALookAlike: EXPECT_EQ(ReadFile(path), kNoisyReplacement); break;
                case Edit::Appended: EXPECT_EQ(ReadFile(path), kNoisy + "x\r\n"); break;
                case Edit::MadeReadOnly:
                    EXPECT_EQ(ReadFile(path), kNoisy);
                    EXPECT_NE(AttributesOf(path) & FILE_ATTRIBUTE_READONLY, 0u) << "the flag is gone";
                    SetAttributes(path, FILE_ATTRIBUTE_NORMAL);
                    break;
                case Edit::Removed: EXPECT_FALSE(Exists(path)); break;
                case Edit::ReplacedByAFolder: EXPECT_NE(AttributesOf(path) & FILE_ATTRIBUTE_DIRECTORY, 0u); break;
                }
                EXPECT_EQ(ReadFile(later), kCleaned);
                EXPECT_FALSE(Exists(path + ".strakel-new"));
                // The old text kept where no file stands at the path any more.
                const bool backupKept = !noBackup && step == CommitStep::MoveIntoPlace &&
                                        (edit == Edit::Removed || edit == Edit::ReplacedByAFolder);
                if (backupKept) {
                    EXPECT_EQ(ReadFile(root / "a.BAK"), kNoisy);
                } else {
                    EXPECT_FALSE(Exists(root / "a.BAK"));
                }
            }
        }
    }
}

// A form file whose only other name is its backup name (a commit killed
// after its link) goes on with the commit, its backup that name; one with
// any other name is left with the note, both names as they were. The same
// in a dry run's prediction.
TEST(WindowsRewrite, TheBackupNameAsASecondNameGoesOnAndAnyOtherNameIsLeft) {
    for (const bool dryRun : {false, true}) {
        for (const char* other : {"a.BAK", "other.txt"}) {
            SCOPED_TRACE(std::string(other) + (dryRun ? ", dry run" : ", real run"));
            WinTempFolder root;
            const std::string path = root / "a.dfm";
            WriteFile(path, kNoisy);
            ASSERT_TRUE(::CreateHardLinkW(testing::Wide(root / other).c_str(), testing::Wide(path).c_str(), nullptr));
            const bool ownBackup = std::string(other) == "a.BAK";
            RunOptions options;
            options.Mode = dryRun ? RunMode::Predict : RunMode::Rewrite;
            const RunRecord run = RunOver(root.Path(), false, options);
            if (ownBackup) {
                EXPECT_EQ(run.Totals, (RemovalTotals{1, 1, 0}));
                EXPECT_EQ(ReadFile(path), dryRun ? kNoisy : kCleaned);
            } else {
                EXPECT_EQ(run.Totals, (RemovalTotals{1, 0, 1}));
                ASSERT_FALSE(run.Messages.empty());
                EXPECT_EQ(run.Messages.front(), testing::HardLinksNote(path));
                EXPECT_EQ(ReadFile(path), kNoisy);
                EXPECT_FALSE(Exists(root / "a.BAK"));
            }
            EXPECT_EQ(ReadFile(root / other), kNoisy);
            EXPECT_EQ(WindowsFactsOf(path).Links, ownBackup && !dryRun ? 1u : 2u);
            EXPECT_FALSE(Exists(path + ".strakel-new"));
        }
    }
}

// The folder of a form file renamed away after the file was read, and
// another put in its place holding a file of the same name, size, write
// time and attributes: the run rewrites neither file and leaves nothing in
// either folder. (Before the new file is made: Windows lets no folder
// holding an open file be renamed.)
TEST(WindowsRewrite, AFolderReplacedSinceTheReadLeadsNothingIntoTheNewOne) {
    WinTempFolder root;
    MakeFolder(root / "forms");
    const std::string path = root / "forms\\a.dfm";
    WriteFile(path, kNoisy);
    const testing::CommitStepHookFor hook([&](CommitStep now, const std::string& file) {
        if (now != CommitStep::WriteTemporary || file != path) return;
        const host::FileFacts read = WindowsFactsOf(path);
        ASSERT_TRUE(::MoveFileExW(testing::Wide(root / "forms").c_str(), testing::Wide(root / "forms.old").c_str(), 0));
        MakeFolder(root / "forms");
        WriteFile(path, kNoisy);
        const HANDLE copy =
            ::CreateFileW(testing::Wide(path).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(copy, INVALID_HANDLE_VALUE);
        const FILETIME written{static_cast<DWORD>(read.ModifyStamp), static_cast<DWORD>(read.ModifyStamp >> 32)};
        const bool timeSet = ::SetFileTime(copy, nullptr, nullptr, &written) != 0;
        ::CloseHandle(copy);
        ASSERT_TRUE(timeSet);
        ReplaceKeepingSizeAndTimes(path, kNoisyReplacement);
    });
    const RunRecord run = RunOver(root / "forms", false);
    EXPECT_EQ(run.Totals, (RemovalTotals{1, 0, 1}));
    ASSERT_FALSE(run.Messages.empty());
    EXPECT_EQ(run.Messages.front(), testing::ChangedWarning(path));
    EXPECT_EQ(ReadFile(path), kNoisyReplacement);
    EXPECT_EQ(ReadFile(root / "forms.old\\a.dfm"), kNoisy);
    for (const char* left :
         {"forms\\a.dfm.strakel-new", "forms\\a.BAK", "forms.old\\a.dfm.strakel-new", "forms.old\\a.BAK"})
        EXPECT_FALSE(Exists(root / left)) << left;
}

// The DACL of the file at `path` in the words of SDDL, and whether it is
// protected from inheritance.
std::wstring DaclText(const std::string& path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(testing::Wide(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        throw std::runtime_error("no DACL of " + path);
    wchar_t* text = nullptr;
    const bool spelt =
        ::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                               &text, nullptr);
    ::LocalFree(descriptor);
    if (!spelt) throw std::runtime_error("no SDDL of " + path);
    std::wstring dacl(text);
    ::LocalFree(text);
    return dacl;
}

// A form file's own DACL, protected from what the folder hands on, is the
// rewritten file's and the backup's, whether the backup is a second name of
// the file or a copy of it (a read-only file's); and a file that inherits
// its DACL goes on inheriting the folder's.
TEST(WindowsRewrite, TheRewrittenFileKeepsTheDaclOfTheOriginal) {
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "writable");
        WinTempFolder root;
        const std::string own = root / "own.dfm";
        const std::string inherits = root / "inherits.dfm";
        WriteFile(own, kNoisy);
        WriteFile(inherits, kNoisy);
        PSECURITY_DESCRIPTOR set = nullptr;
        ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;WD)(A;;FR;;;BU)",
                                                                           SDDL_REVISION_1, &set, nullptr));
        BOOL present = FALSE, defaulted = FALSE;
        PACL dacl = nullptr;
        ASSERT_TRUE(::GetSecurityDescriptorDacl(set, &present, &dacl, &defaulted));
        const DWORD error = ::SetNamedSecurityInfoW(testing::Wide(own).data(), SE_FILE_OBJECT,
                                                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                                    nullptr, nullptr, dacl, nullptr);
        ::LocalFree(set);
        ASSERT_EQ(error, DWORD(ERROR_SUCCESS));
        // Wine spells a file's DACL from its unix mode, which the read-only
        // flag changes too.
        if (readOnly) SetAttributes(own, FILE_ATTRIBUTE_READONLY);
        const std::wstring ownDacl = DaclText(own);
        const std::wstring inheritedDacl = DaclText(inherits);
        if (ownDacl == inheritedDacl) GTEST_SKIP() << "this host keeps no DACL of a file's own";
        const RunRecord run = RunOver(root.Path(), false);
        EXPECT_EQ(run.Totals, (RemovalTotals{2, 2, 0}));
        EXPECT_EQ(ReadFile(own), kCleaned);
        EXPECT_EQ(DaclText(own), ownDacl);
        EXPECT_EQ(DaclText(root / "own.BAK"), ownDacl);
        EXPECT_EQ(DaclText(inherits), inheritedDacl);
        SetAttributes(own, FILE_ATTRIBUTE_NORMAL);
        SetAttributes(root / "own.BAK", FILE_ATTRIBUTE_NORMAL);
    }
}

// A unix symbolic link leading back up, prepared by the test run's set-up
// (wine 8 makes no junctions); wine shows it as a folder, as Windows shows
// a junction.
TEST(WindowsScan, AFolderLinkLeadingBackUpEndsTheWalk) {
    const std::string prepared = PreparedPath("STRAKEL_TEST_WINE_FOLDERS");
    if (prepared.empty()) GTEST_SKIP() << "no prepared tree with a folder link";
    const std::string tree = prepared + "\\loop";
    const FormFileList list = FindFormFiles(tree + "\\", "*.DFM", true);
    ASSERT_TRUE(list.Ok);
    EXPECT_EQ(Sorted(list.Files), (std::vector<std::string>{tree + "\\Sub\\b.dfm", tree + "\\a.dfm"}));
    // Listed on several threads ahead of the walk, the same list in the
    // same order: the link's identity is asked, and the walk ends there.
    for (const unsigned threads : {2u, 8u}) {
        SCOPED_TRACE(threads);
        ScanOptions options;
        options.Threads = threads;
        const FormFileList ahead = FindFormFiles(tree + "\\", {"*.DFM"}, true, options);
        EXPECT_TRUE(ahead.Ok);
        EXPECT_EQ(ahead.Files, list.Files);
        EXPECT_EQ(ahead.PassedOver, list.PassedOver);
    }
}

// ---- Paths ----

struct PathCase {
    const char* Name;
    std::string Path;
    std::string WithSeparator;
    std::string Backup;
};

void PrintTo(const PathCase& c, std::ostream* out) { *out << c.Name; }

class WindowsPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(WindowsPaths, BreakAtBackslashAndDriveColonOnly) {
    EXPECT_EQ(AddTrailingSeparator(GetParam().Path), GetParam().WithSeparator);
    EXPECT_EQ(MakeBackupName(GetParam().Path), GetParam().Backup);
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowsPaths,
                         ::testing::Values(PathCase{"DriveAlone", "c:", "c:\\", "c:.BAK"},
                                           PathCase{"DriveRelativeFile", "c:a.dfm", "c:a.dfm\\", "c:a.BAK"},
                                           PathCase{"DottedFolder", "c:\\forms.old\\main", "c:\\forms.old\\main\\",
                                                    "c:\\forms.old\\main.BAK"},
                                           PathCase{"DottedDriveFolder", "c:forms.old\\main", "c:forms.old\\main\\",
                                                    "c:forms.old\\main.BAK"},
                                           PathCase{"Root", "\\", "\\", "\\.BAK"},
                                           // "/" is no separator of this program, though Windows takes it.
                                           PathCase{"SlashKept", "c:/forms/", "c:/forms/\\", "c:/forms/.BAK"},
                                           PathCase{"SlashNoBreak", "c:\\x.y/main", "c:\\x.y/main\\", "c:\\x.BAK"}),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- Letter case ----

TEST(WindowsCase, HighBytesFollowASingleByteAnsiCodePage) {
    if (::GetACP() != 1252) GTEST_SKIP() << "the ANSI code page is " << ::GetACP() << ", not 1252";
    const auto upper = host::HighByteUpperCase();
    ASSERT_TRUE(upper);
    EXPECT_EQ((*upper)[0xE9 - 0x80], 0xC9);  // e acute
    EXPECT_EQ((*upper)[0xFF - 0x80], 0x9F);  // y diaeresis, upper case at 0x9F
    EXPECT_EQ((*upper)[0xB5 - 0x80], 0xB5);  // micro sign: its upper case is Greek, not in 1252
    EXPECT_EQ((*upper)[0xC9 - 0x80], 0xC9);

    WinTempFolder root;
    WriteFile(root / "a.dfm", "object F: TF\r\n  \xC9TAT = 1\r\n  Left = 1\r\nend\r\n");
    testing::MessageLog log;
    const auto totals = RemoveProperties(root.Path(), true, {"\xE9tat"}, log);
    EXPECT_EQ(totals, (RemovalTotals{1, 1, 0}));
    EXPECT_EQ(ReadFile(root / "a.dfm"), "object F: TF\r\n  Left = 1\r\nend\r\n");
}

// ---- Rewrites ----

// Another program that reads a form file without delete sharing keeps any
// name of it from going: a backup link made then could never be taken back
// and would refuse every later run. The file is left with the warning, and
// nothing but the form file stands in the folder.
TEST(WindowsRewrite, AFileAnotherProgramHoldsWithoutDeleteSharingIsLeftWithNoBackupName) {
    for (const bool noBackup : {false, true}) {
        SCOPED_TRACE(noBackup ? "no backups" : "backups");
        WinTempFolder root;
        WriteFile(root / "b.dfm", kNoisy);
        const HANDLE reader =
            ::CreateFileA((root / "b.dfm").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(reader, INVALID_HANDLE_VALUE);
        RunOptions options;
        options.NoBackup = noBackup;
        const RunRecord run = RunOver(root.Path(), true, options);
        ::CloseHandle(reader);
        EXPECT_EQ(run.Totals, (RemovalTotals{1, 0, 1}));
        EXPECT_EQ(run.Messages.front().Text, BackupWarning(root / "b.dfm"));
        EXPECT_EQ(ReadFile(root / "b.dfm"), kNoisy);
        EXPECT_FALSE(Exists(root / "b.BAK"));
        EXPECT_FALSE(Exists(root / "b.dfm.strakel-new"));
    }
}

// A new file that a live run holds is that run's: the form file is left
// with the warning. One that nobody holds, read-only as a read-only form
// file's is, is a leftover and gives way, also beside a file that needs no
// change.
TEST(WindowsRewrite, ANewFileAnotherRunHoldsIsLeftAloneAndALeftoverGoes) {
    WinTempFolder root;
    WriteFile(root / "held.dfm", kNoisy);
    WriteFile(root / "left.dfm", kNoisy);
    WriteFile(root / "clean.dfm", kCleaned);
    WriteFile(root / "left.dfm.strakel-new", "object Half");
    SetAttributes(root / "left.dfm.strakel-new", FILE_ATTRIBUTE_READONLY);
    WriteFile(root / "clean.dfm.strakel-new", "object Half");
    std::optional<host::OutputFile> live;
    live.emplace(root / "held.dfm.strakel-new", host::OutputFile::Mode::CreateNew);
    ASSERT_TRUE(live->IsOpen());
    ASSERT_TRUE(live->Write("object Live"));
    ASSERT_TRUE(live->Close());  // held still

    const RunRecord run = RunOver(root.Path());
    live.reset();
    EXPECT_EQ(run.Totals, (RemovalTotals{3, 1, 1}));
    EXPECT_EQ(run.Messages.front().Text, BackupWarning(root / "held.dfm"));
    EXPECT_EQ(ReadFile(root / "held.dfm"), kNoisy);
    EXPECT_EQ(ReadFile(root / "held.dfm.strakel-new"), "object Live");
    EXPECT_FALSE(Exists(root / "held.BAK"));
    EXPECT_EQ(ReadFile(root / "left.dfm"), kCleaned);
    EXPECT_FALSE(Exists(root / "left.dfm.strakel-new"));
    EXPECT_FALSE(Exists(root / "clean.dfm.strakel-new"));
}

// The backup is a copy, so that the flag can come off the form file for
// the replace alone: the rewritten file and the backup both keep it.
TEST(WindowsRewrite, AReadOnlyFileKeepsItsFlagOnTheBackupAndOnTheRewrittenFile) {
    for (const bool asWindows : {true, false}) {
        SCOPED_TRACE(asWindows ? "moves refused as Windows refuses them" : "moves as wine makes them");
        const MoveFaultFor moves(asWindows ? host::win32::MoveFault(testing::RefuseReplacingReadOnly)
                                           : host::win32::MoveFault());
        WinTempFolder root;
        WriteFile(root / "a.dfm", kNoisy);
        SetAttributes(root / "a.dfm", FILE_ATTRIBUTE_READONLY);

        const RunRecord run = RunOver(root.Path());
        EXPECT_EQ(run.Totals, (RemovalTotals{1, 1, 0}));
        EXPECT_EQ(ReadFile(root / "a.dfm"), kCleaned);
        EXPECT_EQ(ReadFile(root / "a.BAK"), kNoisy);
        EXPECT_NE(AttributesOf(root / "a.BAK") & FILE_ATTRIBUTE_READONLY, 0u);
        EXPECT_NE(AttributesOf(root / "a.dfm") & FILE_ATTRIBUTE_READONLY, 0u);
        EXPECT_FALSE(Exists(root / "a.dfm.strakel-new"));
        EXPECT_FALSE(Exists(root / "a.BAK.strakel-new"));
    }
}

TEST(WindowsRewrite, AFileAnotherProgramWritesCannotBeOpened) {
    WinTempFolder root;
    WriteFile(root / "a.dfm", kNoisy);
    const std::string error = [&] {
        const FileHeldForWriting writer(root / "a.dfm");
        return RemovalErrorText([&] { RunOver(root.Path()); });
    }();

    EXPECT_EQ(error, "Cannot open file " + root / "a.dfm");
    EXPECT_EQ(ReadFile(root / "a.dfm"), kNoisy);
    EXPECT_FALSE(Exists(root / "a.BAK"));
    EXPECT_FALSE(Exists(root / "a.dfm.strakel-new"));
}

TEST(WindowsRewrite, ATakenBackupNameLeavesBothFilesAlone) {
    WinTempFolder root;
    WriteFile(root / "a.dfm", kNoisy);
    WriteFile(root / "a.BAK", "older");
    const RunRecord run = RunOver(root.Path());
    EXPECT_EQ(run.Totals, (RemovalTotals{1, 0, 1}));
    ASSERT_FALSE(run.Messages.empty());
    EXPECT_EQ(run.Messages.front().Text, BackupWarning(root / "a.dfm"));
    EXPECT_EQ(ReadFile(root / "a.dfm"), kNoisy);
    EXPECT_EQ(ReadFile(root / "a.BAK"), "older");
    EXPECT_FALSE(Exists(root / "a.dfm.strakel-new"));
}

TEST(WindowsMovesTest, NeverReplaceWhereTheyMustNot) {
    WinTempFolder root;
    WriteFile(root / "a", "A");
    WriteFile(root / "b", "B");
    EXPECT_FALSE(host::RenameNoReplace(root / "a", root / "b"));
    EXPECT_EQ(host::LinkNoReplace(root / "a", root / "b"), host::LinkOutcome::NameTaken);
    EXPECT_EQ(ReadFile(root / "a"), "A");
    EXPECT_EQ(ReadFile(root / "b"), "B");

    EXPECT_EQ(host::LinkNoReplace(root / "a", root / "c"), host::LinkOutcome::Linked);
    EXPECT_EQ(host::EntryIdOf(root / "a"), host::EntryIdOf(root / "c"));
    EXPECT_TRUE(host::RenameNoReplace(root / "c", root / "d"));
    EXPECT_TRUE(host::Replace(root / "d", root / "b"));
    EXPECT_EQ(ReadFile(root / "b"), "A");
    EXPECT_FALSE(Exists(root / "d"));
}

struct HeldCase {
    const char* Name;
    unsigned long Error;
    int RefusedMoves;  // -1: every move
    bool Rewritten;
};

void PrintTo(const HeldCase& c, std::ostream* out) { *out << c.Name; }

class HeldNewFile : public ::testing::TestWithParam<HeldCase> {};

// A virus scanner or an indexer that holds the new file for a moment is
// waited for; one that keeps it is the failed backup, with nothing left
// behind. A read-only form file takes the other road, renamed to its backup
// name before the new file is moved: there the old name is given back.
TEST_P(HeldNewFile, IsWaitedForABoundedTime) {
    const HeldCase& c = GetParam();
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only form file" : "ordinary form file");
        int refused = 0;
        const MoveFaultFor moves(
            [&](const std::string& from, const std::string& to, unsigned long flags) -> unsigned long {
                if (!from.ends_with(".strakel-new")) return testing::RefuseReplacingReadOnly(from, to, flags);
                if (c.RefusedMoves >= 0 && refused >= c.RefusedMoves) return ERROR_SUCCESS;
                ++refused;
                return c.Error;
            });
        WinTempFolder root;
        WriteFile(root / "a.dfm", kNoisy);
        if (readOnly) SetAttributes(root / "a.dfm", FILE_ATTRIBUTE_READONLY);

        const auto start = std::chrono::steady_clock::now();
        const RunRecord run = RunOver(root.Path());
        const auto took = std::chrono::steady_clock::now() - start;

        EXPECT_LT(took, std::chrono::seconds(10));  // a guard against an endless retry, not a speed goal
        if (c.Rewritten) {
            EXPECT_EQ(run.Totals, (RemovalTotals{1, 1, 0}));
            EXPECT_EQ(ReadFile(root / "a.dfm"), kCleaned);
            EXPECT_EQ(ReadFile(root / "a.BAK"), kNoisy);
        } else {
            EXPECT_EQ(run.Totals, (RemovalTotals{1, 0, 1}));
            ASSERT_FALSE(run.Messages.empty());
            EXPECT_EQ(run.Messages.front().Text, BackupWarning(root / "a.dfm"));
            EXPECT_EQ(ReadFile(root / "a.dfm"), kNoisy);
            EXPECT_EQ((AttributesOf(root / "a.dfm") & FILE_ATTRIBUTE_READONLY) != 0, readOnly);
            EXPECT_FALSE(Exists(root / "a.BAK"));
        }
        EXPECT_FALSE(Exists(root / "a.dfm.strakel-new"));
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, HeldNewFile,
                         ::testing::Values(HeldCase{"SharingViolationForAMoment", ERROR_SHARING_VIOLATION, 3, true},
                                           HeldCase{"AccessDeniedForAMoment", ERROR_ACCESS_DENIED, 3, true},
                                           HeldCase{"SharingViolationThroughout", ERROR_SHARING_VIOLATION, -1, false},
                                           HeldCase{"AccessDeniedThroughout", ERROR_ACCESS_DENIED, -1, false},
                                           HeldCase{"OtherErrorAtOnce", ERROR_WRITE_PROTECT, 1, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- Error codes ----

using testing::Described;
using testing::FailedWith;
using testing::Kept;
using testing::Of;

host::ErrorCode Win32Code(DWORD code) { return {static_cast<int>(code)}; }

// A folder the wine user may not create in, prepared by the test run's
// set-up; "" where it did not run.
std::string ClosedFolder() {
    const std::string prepared = PreparedPath("STRAKEL_TEST_WINE_FOLDERS");
    return prepared.empty() ? "" : prepared + "\\closed";
}

struct CodeCase {
    const char* Name;
    std::function<Kept(const WinTempFolder&)> Call;
    DWORD Expected;
    bool NeedsClosedFolder = false;
};

void PrintTo(const CodeCase& c, std::ostream* out) { *out << c.Name; }

class HostErrorCodes : public ::testing::TestWithParam<CodeCase> {};

// In a folder holding a.dfm and b.dfm, and r.dfm with the read-only flag.
TEST_P(HostErrorCodes, AreKeptByTheFailedCall) {
    const CodeCase& c = GetParam();
    if (c.NeedsClosedFolder && ClosedFolder().empty()) GTEST_SKIP() << "no closed folder prepared";
    WinTempFolder root;
    WriteFile(root / "a.dfm", kNoisy);
    WriteFile(root / "b.dfm", kNoisy);
    WriteFile(root / "r.dfm", kNoisy);
    SetAttributes(root / "r.dfm", FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(Described(c.Call(root)), Described(FailedWith(Win32Code(c.Expected))));
    SetAttributes(root / "r.dfm", FILE_ATTRIBUTE_NORMAL);
}

Kept OpenAndWrite(const std::string& path, host::OutputFile::Mode mode) {
    host::OutputFile file(path, mode);
    if (!file.IsOpen()) return FailedWith(file.Code());
    if (!file.Write(kNoisy)) return FailedWith(file.Code());
    if (!file.Close()) return FailedWith(file.Code());
    return {};
}

Kept Opened(const host::InputFile& file) { return {!file.IsOpen(), file.Code()}; }

INSTANTIATE_TEST_SUITE_P(
    Windows, HostErrorCodes,
    ::testing::Values(
        // A missing file, or a missing folder on its path.
        CodeCase{"OpenMissingFile", [](const WinTempFolder& r) { return Opened(host::InputFile(r / "missing.dfm")); },
                 ERROR_FILE_NOT_FOUND},
        CodeCase{"FactsOfMissingFile", [](const WinTempFolder& r) { return Of(host::FactsOf(r / "missing.dfm")); },
                 ERROR_FILE_NOT_FOUND},
        CodeCase{"KindOfMissingFile",
                 [](const WinTempFolder& r) {
                     const host::Answer<host::PathKind> kind = host::KindOf(r / "missing.dfm");
                     return Kept{kind == host::PathKind::Missing, kind.Code()};
                 },
                 ERROR_FILE_NOT_FOUND},
        CodeCase{"IdInMissingFolder", [](const WinTempFolder& r) { return Of(host::IdOf(r / "Missing\\a.dfm")); },
                 ERROR_PATH_NOT_FOUND},
        CodeCase{"ListMissingFolder",
                 [](const WinTempFolder& r) {
                     std::vector<host::FolderEntry> entries;
                     std::vector<host::PassedEntry> passed;
                     return Of(host::ListFolder(r / "Missing\\", entries, passed));
                 },
                 ERROR_PATH_NOT_FOUND},
        CodeCase{"CreateInMissingFolder",
                 [](const WinTempFolder& r) {
                     return OpenAndWrite(r / "Missing\\a.dfm", host::OutputFile::Mode::CreateNew);
                 },
                 ERROR_PATH_NOT_FOUND},
        CodeCase{"RemoveMissingFile", [](const WinTempFolder& r) { return Of(host::RemoveEntry(r / "missing.dfm")); },
                 ERROR_FILE_NOT_FOUND},
        CodeCase{"RenameMissingFile",
                 [](const WinTempFolder& r) { return Of(host::RenameNoReplace(r / "missing.dfm", r / "c.dfm")); },
                 ERROR_FILE_NOT_FOUND},
        CodeCase{"LinkMissingFile",
                 [](const WinTempFolder& r) {
                     const host::Answer<host::LinkOutcome> outcome =
                         host::LinkNoReplace(r / "missing.dfm", r / "c.dfm");
                     return Kept{outcome == host::LinkOutcome::Failed, outcome.Code()};
                 },
                 ERROR_FILE_NOT_FOUND},

        // Access refused: a read-only file, a file another program writes,
        // a folder the user may not create in.
        CodeCase{"EmptyReadOnlyFile",
                 [](const WinTempFolder& r) {
                     const host::OutputFile file(r / "r.dfm", host::OutputFile::Mode::CreateOrEmpty);
                     return Kept{!file.IsOpen() && file.AccessRefused(), file.Code()};
                 },
                 ERROR_ACCESS_DENIED},
        CodeCase{"OpenFileAnotherProgramWrites",
                 [](const WinTempFolder& r) {
                     const FileHeldForWriting writer(r / "a.dfm");
                     return Opened(host::InputFile(r / "a.dfm"));
                 },
                 ERROR_SHARING_VIOLATION},
        CodeCase{"HoldFileAnotherProgramReads",
                 [](const WinTempFolder& r) {
                     const HANDLE reader = ::CreateFileW(testing::Wide(r / "a.dfm").c_str(), GENERIC_READ,
                                                         FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
                     const host::HeldFolder held(r / "a.dfm");
                     const Kept kept = Of(held.IdOf(r / "a.dfm"));
                     ::CloseHandle(reader);
                     return kept;
                 },
                 ERROR_SHARING_VIOLATION},
        CodeCase{"CreateInClosedFolder",
                 [](const WinTempFolder&) {
                     const host::OutputFile file(ClosedFolder() + "\\a.dfm", host::OutputFile::Mode::CreateNew);
                     return Kept{!file.IsOpen() && file.AccessRefused(), file.Code()};
                 },
                 ERROR_ACCESS_DENIED, true},

        // A full disk, as the write seam shows it.
        CodeCase{"WriteToAFullDisk",
                 [](const WinTempFolder& r) {
                     const WriteFaultFor fullDisk([](std::size_t wanted) { return wanted / 2; });
                     return OpenAndWrite(r / "c.dfm", host::OutputFile::Mode::CreateNew);
                 },
                 ERROR_DISK_FULL},

        // A name already taken.
        CodeCase{"CreateOverAFile",
                 [](const WinTempFolder& r) {
                     const host::OutputFile file(r / "a.dfm", host::OutputFile::Mode::CreateNew);
                     return Kept{!file.IsOpen() && file.NameTaken(), file.Code()};
                 },
                 ERROR_FILE_EXISTS},
        CodeCase{"RenameOntoAFile",
                 [](const WinTempFolder& r) { return Of(host::RenameNoReplace(r / "a.dfm", r / "b.dfm")); },
                 ERROR_ALREADY_EXISTS},
        CodeCase{"LinkOntoAFile",
                 [](const WinTempFolder& r) {
                     const host::Answer<host::LinkOutcome> outcome = host::LinkNoReplace(r / "a.dfm", r / "b.dfm");
                     return Kept{outcome == host::LinkOutcome::NameTaken, outcome.Code()};
                 },
                 ERROR_ALREADY_EXISTS}),
    [](const auto& info) { return std::string(info.param.Name); });

// Windows' words, as the user reads them after a file's name: one line in
// UTF-8, without the line break and full stop FormatMessage ends with.
TEST(HostErrorText, IsOneLineOfTheSystemsWordsInUtf8) {
    EXPECT_EQ(host::ErrorText({}), "");
    const std::string missing = host::ErrorText(Win32Code(ERROR_FILE_NOT_FOUND));
    const std::string denied = host::ErrorText(Win32Code(ERROR_ACCESS_DENIED));
    for (const std::string& text : {missing, denied}) {
        SCOPED_TRACE(text);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
        EXPECT_NE(text.back(), '.');
        EXPECT_NE(text.back(), ' ');
        EXPECT_EQ(text.find("Unknown error"), std::string::npos);
        EXPECT_GT(::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                        nullptr, 0),
                  0);
    }
    EXPECT_NE(missing, denied);
    // A code Windows has no words for still names its number.
    EXPECT_EQ(host::ErrorText(Win32Code(0x2000FFFF)), "Unknown error 536936447");
}

// ---- Bad input and faults ----

TEST(WindowsFaults, AFullDiskLeavesTheFileAsItWas) {
    WinTempFolder root;
    WriteFile(root / "a.dfm", kNoisy);
    const WriteFaultFor fullDisk([](std::size_t wanted) { return wanted / 2; });
    const std::string error = RemovalErrorText([&] { RunOver(root.Path()); });
    EXPECT_EQ(error, "Stream write error");
    EXPECT_EQ(ReadFile(root / "a.dfm"), kNoisy);
    EXPECT_FALSE(Exists(root / "a.BAK"));
    EXPECT_FALSE(Exists(root / "a.dfm.strakel-new"));
}

TEST(WindowsFaults, AFileDeletedAfterTheListingEndsTheRunWithCannotOpenFile) {
    WinTempFolder root;
    WriteFile(root / "a.dfm", kNoisy);
    WriteFile(root / "b.dfm", kNoisy);
    const FormFileList list = FindFormFiles(root.Path() + "\\", "*.DFM", false);
    ASSERT_EQ(list.Files.size(), 2u);
    const std::string first = list.Files[0];
    const std::string gone = list.Files[1];

    const std::string error = RemovalErrorText([&] {
        RunOver(root.Path(), false, {}, testing::When<event::FileDone>([&](const event::FileDone& done) {
                    if (done.Done == 1) ::DeleteFileA(gone.c_str());
                }));
    });
    EXPECT_EQ(error, "Cannot open file " + gone);
    EXPECT_EQ(ReadFile(first), kCleaned);
    EXPECT_FALSE(Exists(gone));
}

TEST(WindowsFaults, ARelativeFolderKeepsItsPathsRelative) {
    WinTempFolder root;
    MakeFolder(root / "Forms");
    WriteFile(root / "Forms\\a.dfm", kNoisy);
    const CurrentFolder inRoot(root.Path());
    const RunRecord run = RunOver("Forms");
    EXPECT_EQ(run.Changed, std::vector<std::string>{"Forms\\a.dfm"});
    EXPECT_EQ(ReadFile(root / "Forms\\a.BAK"), kNoisy);
}

// ---- Long paths ----

// A form file whose path is that many characters long, at the bottom of
// folders with names of 100 characters, beside a short one at the top.
class LongPath : public ::testing::TestWithParam<std::size_t> {};

TEST_P(LongPath, IsFoundReadBackedUpAndRewritten) {
    const std::size_t length = GetParam();
    WinTempFolder root;
    std::string folder = root.Path();
    while (folder.size() + 1 + 100 + 6 < length) {
        folder += '\\' + std::string(100, 'd');
        MakeFolder(folder);
    }
    const std::string stem = folder + '\\' + std::string(length - folder.size() - 5, 'f');
    const std::string form = stem + ".dfm";
    ASSERT_EQ(form.size(), length);
    WriteFile(form, kNoisy);
    WriteFile(root / "a.dfm", kNoisy);

    const RunRecord run = RunOver(root.Path());
    EXPECT_EQ(Sorted(run.Changed), Sorted({root / "a.dfm", form}));
    EXPECT_EQ(run.Totals, (RemovalTotals{2, 2, 0}));
    EXPECT_EQ(ReadFile(form), kCleaned);
    EXPECT_EQ(ReadFile(stem + ".BAK"), kNoisy);
    EXPECT_FALSE(Exists(form + ".strakel-new"));

    // One beside it named by itself, as strakel-cli --paths names it.
    const std::string other = folder + '\\' + std::string(length - folder.size() - 5, 'g') + ".dfm";
    WriteFile(other, kNoisy);
    EXPECT_EQ(host::KindOf(other), host::PathKind::File);
    testing::MessageLog log;
    EXPECT_EQ(RemovePropertiesFromPaths({other}, false, {"ExplicitLeft"}, log), (RemovalTotals{1, 1, 0}));
    EXPECT_EQ(log.ChangedPaths(), std::vector<std::string>{other});
    EXPECT_EQ(ReadFile(other), kCleaned);

    // And through a relative path, which the run keeps as it is; the two
    // rewritten above have their backups now and are left alone.
    const std::string third = folder + '\\' + std::string(length - folder.size() - 5, 'h') + ".dfm";
    WriteFile(third, kNoisy);
    const CurrentFolder inRoot(root.Path());
    const std::string relative = folder.substr(root.Path().size() + 1);
    const RunRecord below = RunOver(relative, false);
    EXPECT_EQ(below.Changed, std::vector<std::string>{relative + third.substr(folder.size())});
    EXPECT_EQ(ReadFile(third), kCleaned);
}

INSTANTIATE_TEST_SUITE_P(Windows, LongPath, ::testing::Values(300, 1000),
                         [](const auto& info) { return std::to_string(info.param) + "Characters"; });

// A name of 255 characters, as long as a name can be, leaves no room for
// the new file's suffix: that file is not processed, with the backup
// warning, and the run goes on with the next.
TEST(WindowsLongName, ThatLeavesNoRoomForTheNewFilesSuffixIsNotProcessed) {
    WinTempFolder root;
    const std::string longest = root / (std::string(251, 'n') + ".dfm");
    WriteFile(longest, kNoisy);
    WriteFile(root / "z.dfm", kNoisy);
    const RunRecord run = RunOver(root.Path());
    EXPECT_EQ(run.Totals, (RemovalTotals{2, 1, 1}));
    ASSERT_FALSE(run.Messages.empty());
    EXPECT_EQ(run.Messages.front().Text, BackupWarning(longest));
    EXPECT_EQ(ReadFile(longest), kNoisy);
    EXPECT_EQ(ReadFile(root / "z.dfm"), kCleaned);
}

// A blank is part of the folder's name, as the text says: no folder of that
// name is there, so nothing is touched.
TEST(WindowsFaults, AFolderTextWithABlankAtEitherEndNamesNoFolder) {
    WinTempFolder root;
    MakeFolder(root / "Forms");
    WriteFile(root / "Forms\\a.dfm", kNoisy);
    const CurrentFolder inRoot(root.Path());
    for (const char* text : {" Forms", "Forms ", " Forms "}) {
        SCOPED_TRACE(std::string("\"") + text + "\"");
        const RunRecord run = RunOver(text);
        EXPECT_EQ(run.Totals, std::nullopt);
        ASSERT_EQ(run.Messages.size(), 1u);
        EXPECT_EQ(run.Messages[0].Text, "Invalid path specified. Can not process.");
    }
    EXPECT_EQ(ReadFile(root / "Forms\\a.dfm"), kNoisy);
    EXPECT_FALSE(Exists(root / "Forms\\a.BAK"));
}

// Drive letters that the test run's set-up maps onto empty folders of their
// own (wine's dosdevices links; on Windows, subst would do); none where the
// set-up did not run.
std::string PreparedDrive(const std::string& drive) {
    if (PreparedPath("STRAKEL_TEST_WINE_FOLDERS").empty()) return "";
    const DWORD attributes = AttributesOf(drive + "\\");
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return "";
    return drive;
}

TEST(WindowsDrives, ADriveLetterAloneScansThatDrivesRoot) {
    const std::string drive = PreparedDrive("Q:");
    if (drive.empty()) GTEST_SKIP() << "no drive letter prepared";
    WriteFile(drive + "\\a.dfm", kNoisy);
    const RunRecord run = RunOver(drive, false);
    EXPECT_EQ(run.Changed, std::vector<std::string>{drive + "\\a.dfm"});
    EXPECT_EQ(ReadFile(drive + "\\a.dfm"), kCleaned);
    EXPECT_EQ(ReadFile(drive + "\\a.BAK"), kNoisy);
    ::DeleteFileA((drive + "\\a.dfm").c_str());
    ::DeleteFileA((drive + "\\a.BAK").c_str());
}

TEST(WindowsDrives, AnEmptyFolderTextScansTheRootOfTheCurrentDrive) {
    const std::string drive = PreparedDrive("R:");
    if (drive.empty()) GTEST_SKIP() << "no drive letter prepared";
    MakeFolder(drive + "\\Sub");
    WriteFile(drive + "\\Sub\\a.dfm", kNoisy);
    {
        const CurrentFolder inSub(drive + "\\Sub");
        const RunRecord run = RunOver("");
        EXPECT_EQ(run.Changed, std::vector<std::string>{"\\Sub\\a.dfm"});
    }
    EXPECT_EQ(ReadFile(drive + "\\Sub\\a.dfm"), kCleaned);
    testing::RemoveTree(drive + "\\Sub");
}

}  // namespace
}  // namespace strakel

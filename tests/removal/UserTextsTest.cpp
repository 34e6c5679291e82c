// The window's message for each event of a run, byte for byte, and the
// texts of the errors that end a run.

#include "RunMessages.h"
#include "UserTexts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace strakel {
namespace {

const UserMessage kBackupWarning{MessageKind::Warning, "Warning",
                                 "Can not create back up copy for file: c:\\p\\a.dfm\r\nFile is not processed."};

TEST(WindowMessageOf, EachEventItsExactTextOrNone) {
    const struct {
        const char* What;
        RunEvent Event;
        std::optional<UserMessage> Shown;
    } cases[] = {
        {"invalid path", event::InvalidPath{},
         UserMessage{MessageKind::Warning, "Warning", "Invalid path specified. Can not process."}},
        {"backup failed", event::BackupFailed{"c:\\p\\a.dfm", BackupFailure::NameTaken}, kBackupWarning},
        // Whatever the reason, the window's warning is the one it always was.
        {"backup failed, another reason", event::BackupFailed{"c:\\p\\a.dfm", BackupFailure::ReplaceRefused},
         kBackupWarning},
        {"changed meanwhile", event::ChangedMeanwhile{"/p/a.dfm"},
         UserMessage{MessageKind::Warning, "Warning",
                     "File changed while it was rewritten: /p/a.dfm\r\nFile is not processed."}},
        {"symbolic link", event::LinkNote{"/p/l.dfm"},
         UserMessage{MessageKind::Warning, "Warning",
                     "File is a symbolic link: /p/l.dfm\r\nOnly the file it leads to is rewritten, where it is found "
                     "as a file itself."}},
        {"other hard links", event::HardLinksNote{"/p/h.dfm"},
         UserMessage{MessageKind::Warning, "Warning",
                     "File has other hard links: /p/h.dfm\r\nA rewrite would part it from them."}},
        {"broken form", event::BrokenForm{"/p/b.dfm"},
         UserMessage{MessageKind::Warning, "Warning",
                     "Can not remove properties from file: /p/b.dfm\r\nThe result would not be a valid form file. "
                     "File is not processed."}},
        // The path goes in as it is, bytes the window cannot show included.
        {"a path with a line break", event::BackupFailed{"/p/a\r\nb.dfm", BackupFailure::NameTaken},
         UserMessage{MessageKind::Warning, "Warning",
                     "Can not create back up copy for file: /p/a\r\nb.dfm\r\nFile is not processed."}},
        {"statistics", event::RunDone{{12, 3, 1}},
         UserMessage{MessageKind::Information, "Statistics",
                     "Total files found: 12\r\nProperties were removed from: 3\r\nError files: 1"}},
        {"statistics of nothing", event::RunDone{{0, 0, 0}},
         UserMessage{MessageKind::Information, "Statistics",
                     "Total files found: 0\r\nProperties were removed from: 0\r\nError files: 0"}},
        {"files listed", event::FilesListed{3}, std::nullopt},
        {"passed over", event::PassedOver{"/p/x/", PassReason::FolderUnlisted}, std::nullopt},
        {"name unmatched", event::NameUnmatched{"/p/a.pas"}, std::nullopt},
        {"binary file", event::BinaryFile{"/p/a.dfm"}, std::nullopt},
        {"unreadable form", event::UnreadableForm{"/p/a.dfm", "the stream is cut off at offset 3", 3}, std::nullopt},
        {"file changed", event::FileChanged{"/p/a.dfm", 1, "diff"}, std::nullopt},
        {"file done", event::FileDone{1, 2}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(WindowMessageOf(c.Event), c.Shown);
    }
}

TEST(MessageObserver, ShowsTheMessagesOfTheEventsInTheirOrder) {
    std::vector<UserMessage> shown;
    MessageObserver observer([&](const UserMessage& message) { shown.push_back(message); });
    for (const RunEvent& e : std::vector<RunEvent>{event::FilesListed{1}, event::LinkNote{"/p/l.dfm"},
                                                   event::BackupFailed{"c:\\p\\a.dfm", BackupFailure::SymbolicLink},
                                                   event::FileDone{1, 1}, event::RunDone{{1, 0, 1}}})
        observer.On(e);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], *WindowMessageOf(event::LinkNote{"/p/l.dfm"}));
    EXPECT_EQ(shown[1], kBackupWarning);
    EXPECT_EQ(shown[2], testing::Statistics(1, 0, 1));
}

TEST(RemovalError, CarriesItsKindPathAndCodeWithTheUsersText) {
    const struct {
        RemovalErrorKind Kind;
        std::string Path;
        int Code;
        std::string Text;
    } cases[] = {
        {RemovalErrorKind::OpenFile, "/p/a.dfm", 13, "Cannot open file /p/a.dfm"},
        {RemovalErrorKind::CreateFile, "c:\\p\\a.dfm", 0, "Cannot create file c:\\p\\a.dfm"},
        {RemovalErrorKind::StreamWrite, "/p/a.dfm", 28, "Stream write error"},
        {RemovalErrorKind::OutOfMemory, "", 0, "Out of memory"},
    };
    for (const auto& c : cases) {
        const RemovalError error(c.Kind, c.Path, c.Code);
        EXPECT_EQ(error.what(), c.Text);
        EXPECT_EQ(error.Kind(), c.Kind);
        EXPECT_EQ(error.Path(), c.Path);
        EXPECT_EQ(error.Code(), c.Code);
    }
    EXPECT_EQ(RemovalError(RemovalErrorKind::OpenFile, "/p/a.dfm").Code(), 0);
}

}  // namespace
}  // namespace strakel

// Reading and writing form files where POSIX can make the calls fail: no
// free descriptor, a full device, a file size limit; the code each failure
// keeps.

#include "CommitStepSeam.h"
#include "FormText.h"
#include "PosixTesting.h"
#include "RemovalRun.h"
#include "RunMessages.h"
#include "TempFolder.h"
#include "TestApi.h"
#include "UserTexts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>

namespace strakel {
namespace {

using testing::FileSizeLimit;
using testing::NoFreeDescriptor;
using testing::ReadFile;
using testing::RemovalErrorText;
using testing::TempFolder;
using testing::WriteFile;

TEST(FormTextFile, ReadFailsWithCannotOpenFileWhenNoDescriptorIsFree) {
    TempFolder folder;
    const std::string path = folder / "Unit1.dfm";
    WriteFile(path, "a\r\n");
    // The limit ends as the error leaves, before anything looks at it.
    EXPECT_EQ(RemovalErrorText([&] {
                  NoFreeDescriptor noDescriptor;
                  ReadFormText(path);
              }),
              "Cannot open file " + path);
}

TEST(FormTextFile, CreateFailsWithCannotCreateFileWhenNoDescriptorIsFree) {
    TempFolder folder;
    const std::string path = folder / "Unit1.dfm";
    EXPECT_EQ(RemovalErrorText([&] {
                  NoFreeDescriptor noDescriptor;
                  WriteFormText(path, {"a"});
              }),
              "Cannot create file " + path);
    EXPECT_FALSE(testing::EntryExists(path));
}

TEST(FormTextFile, FullDeviceGivesStreamWriteError) {
    EXPECT_EQ(RemovalErrorText([] { WriteFormText("/dev/full", {"Left = 8"}); }), "Stream write error");
    // Nothing to store, so nothing can fail.
    EXPECT_NO_THROW(WriteFormText("/dev/full", {}));
}

TEST(FormTextFile, ShortWriteGivesStreamWriteErrorAndStoresAtMostPart) {
    TempFolder folder;
    const std::string path = folder / "Unit1.dfm";
    const TextLines lines(50, "  Caption = 'x'");
    {
        FileSizeLimit limit(100);
        EXPECT_EQ(RemovalErrorText([&] { WriteFormText(path, lines); }), "Stream write error");
    }
    EXPECT_LE(ReadFile(path).size(), 100u);
}

// The error that ends a run keeps the failed call's code, for strakel-cli
// to give the system's reason; its text stays the user's. The reads are the
// run's own; the writes are those of a run's commit.
TEST(FormTextFile, EachFailureKeepsTheCodeOfTheCallThatFailed) {
    TempFolder folder;
    const std::string missing = folder / "missing/Unit1.dfm";
    const std::string form = folder / "Unit1.dfm";
    WriteFile(form, "object A\r\n  Left = 1\r\n  Caption = 'a long enough caption'\r\nend\r\n");
    // A run over the folder whose commit of the form file meets `before`
    // just before the step. The log outlives the limits `before` sets: it
    // is looked at, and goes, once they are lifted.
    testing::MessageLog log;
    const auto runFailingAt = [&](CommitStep failing, const std::function<void()>& before) {
        return [&, failing, before] {
            const testing::CommitStepHookFor hook([&](CommitStep step, const std::string&) {
                if (step == failing) before();
            });
            RemoveProperties(folder.Path(), false, {"Left"}, log);
        };
    };
    std::optional<NoFreeDescriptor> noDescriptor;
    std::optional<FileSizeLimit> limit;
    const struct {
        const char* What;
        std::function<void()> Fail;
        RemovalErrorKind Kind;
        std::string Path;
        int Code;
    } cases[] = {
        {"a file that is not there", [&] { ReadFormFile(missing); }, RemovalErrorKind::OpenFile, missing, ENOENT},
        {"no descriptor free for the read",
         [&] {
             NoFreeDescriptor none;
             ReadFormFile(form);
         },
         RemovalErrorKind::OpenFile, form, EMFILE},
        {"no descriptor free for the new file",
         runFailingAt(CommitStep::WriteTemporary, [&] { noDescriptor.emplace(); }), RemovalErrorKind::CreateFile, form,
         EMFILE},
        {"a file size limit for the new file", runFailingAt(CommitStep::WriteTemporary, [&] { limit.emplace(8); }),
         RemovalErrorKind::StreamWrite, form, EFBIG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        std::optional<RemovalError> caught;
        try {
            c.Fail();
        } catch (const RemovalError& error) {
            caught = error;
        }
        noDescriptor.reset();
        limit.reset();
        EXPECT_TRUE(log.All<event::RunDone>().empty());
        ASSERT_TRUE(caught.has_value());
        EXPECT_EQ(caught->Kind(), c.Kind);
        EXPECT_EQ(caught->Path(), c.Path);
        EXPECT_EQ(caught->Code(), c.Code);
        EXPECT_EQ(caught->what(), strakel::RemovalErrorText(c.Kind, c.Path));
    }
}

}  // namespace
}  // namespace strakel

// Reading and writing form files where POSIX can make the calls fail: no
// free descriptor, a full device, a file size limit.

#include "FormText.h"
#include "PosixTesting.h"
#include "TempFolder.h"
#include "TestApi.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace strakel

// The double-byte rule: in code page 932 (Japanese) a trail byte of 0x5C is
// part of its character and never the separator. CTest runs these under
// wine with a Japanese locale, which gives wine's programs that ANSI code
// page; elsewhere they are skipped.

#include "FormFileScan.h"
#include "Host.h"
#include "PropertyFilter.h"
#include "RemovalRun.h"
#include "RunMessages.h"
#include "TestApi.h"
#include "WindowsFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace strakel {
namespace {

using testing::MakeFolder;
using testing::ReadFile;
using testing::WinTempFolder;
using testing::WriteFile;

// 表 and ソ end in the byte of "\"; ｱ is a single-byte katakana.
const std::string kHyo = "\x95\x5C";
const std::string kSo = "\x83\x5C";
const std::string kKatakanaA = "\xB1";

class CodePage932 : public ::testing::Test {
protected:
    void SetUp() override {
        // CTest asks wine-run for the Japanese locale; there the code page
        // must follow, or the tests would pass by skipping.
        if (std::getenv("STRAKEL_WINE_LOCALE") != nullptr) {
            ASSERT_EQ(::GetACP(), 932u);
        }
        if (::GetACP() != 932) GTEST_SKIP() << "the ANSI code page is " << ::GetACP() << ", not 932";
    }
};

TEST_F(CodePage932, FindLastOfStepsOverTrailBytes) {
    const struct {
        std::string Path;
        std::string_view Chars;
        std::size_t Index;
    } cases[] = {
        {kHyo, "\\", std::string::npos},
        {"a\\" + kHyo, "\\", 1},
        {kHyo + "\\", "\\", 2},
        {kSo + ".dfm", ".\\:", 2},
        {"b." + kSo, ".\\:", 1},
        {kKatakanaA + "\\", "\\", 1},
        {"a\\\x95", "\\", 1},  // a lead byte with nothing after it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Path));
        EXPECT_EQ(host::FindLastOf(c.Path, c.Chars), c.Index);
    }
}

TEST_F(CodePage932, AFolderNamedWithATrailBackslashGetsItsOwnSeparator) {
    EXPECT_EQ(AddTrailingSeparator("c:\\forms\\" + kHyo), "c:\\forms\\" + kHyo + "\\");
    EXPECT_EQ(AddTrailingSeparator("c:\\forms\\" + kHyo + "\\"), "c:\\forms\\" + kHyo + "\\");
    EXPECT_EQ(MakeBackupName("c:\\forms\\b." + kSo), "c:\\forms\\b.BAK");
    EXPECT_EQ(MakeBackupName("c:\\forms\\" + kSo), "c:\\forms\\" + kSo + ".BAK");
}

TEST_F(CodePage932, AFolderNamedWithATrailBackslashIsScanned) {
    WinTempFolder root;
    const std::string folder = root / kHyo;
    MakeFolder(folder);
    WriteFile(folder + "\\a.dfm", "object F: TF\r\n  ExplicitLeft = 2\r\nend\r\n");
    WriteFile(folder + "\\" + kSo + ".dfm", "object G: TG\r\n  ExplicitLeft = 2\r\nend\r\n");

    testing::MessageLog log;
    const auto totals = RemoveProperties(folder, true, {"ExplicitLeft"}, log);
    ASSERT_TRUE(totals);
    EXPECT_EQ(*totals, (RemovalTotals{2, 2, 0}));
    std::vector<std::string> changed = log.ChangedPaths();
    std::sort(changed.begin(), changed.end());
    EXPECT_EQ(changed, (std::vector<std::string>{folder + "\\a.dfm", folder + "\\" + kSo + ".dfm"}));
    EXPECT_EQ(ReadFile(folder + "\\a.dfm"), "object F: TF\r\nend\r\n");
    EXPECT_EQ(ReadFile(folder + "\\" + kSo + ".BAK"), "object G: TG\r\n  ExplicitLeft = 2\r\nend\r\n");

    const FormFileList fromRoot = FindFormFiles(root.Path() + "\\", "*.DFM", true);
    EXPECT_EQ(fromRoot.Files.size(), 2u);
}

// Windows' words in the user's language, as UTF-8 whatever the code page,
// without the closing full stop of either script.
TEST_F(CodePage932, ErrorTextIsUtf8WithoutItsFullStop) {
    const std::string text = host::ErrorText(host::ErrorCode{ERROR_FILE_NOT_FOUND});
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    EXPECT_NE(text.back(), '.');
    EXPECT_FALSE(text.ends_with("\xE3\x80\x82")) << text;  // U+3002, the ideographic full stop
    const int wideSize =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
    EXPECT_GT(wideSize, 0);
}

TEST_F(CodePage932, HighBytesHaveNoCaseOfTheirOwn) {
    EXPECT_FALSE(host::HighByteUpperCase());
    const UpperCaseTable upper = UpperCaseTable::FromLocale();
    for (int byte = 0x80; byte < 256; ++byte) EXPECT_EQ(upper(static_cast<unsigned char>(byte)), byte);
}

}  // namespace
}  // namespace strakel

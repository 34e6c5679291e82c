// Code page 932 (Japanese) is double-byte: there a trail byte may be the
// byte of "\\". Paths are UTF-8 inside the program, whatever the code page,
// and their rules follow UTF-8; names are matched in the code page's bytes.
// CTest runs these under wine with a Japanese locale, which gives wine's
// programs that ANSI code page; elsewhere they are skipped.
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

// In UTF-8, あ and Ж end in bytes that 932 takes for lead bytes (0x82,
// 0x96): read as 932, the "\\" after them would be their trail byte.
const std::string kA = "\xE3\x81\x82";
const std::string kZhe = "\xD0\x96";
// 表 in 932, whose trail byte is that of "\\", and in UTF-8.
const std::string kHyo932 = "\x95\x5C";
const std::string kHyo = "\xE8\xA1\xA8";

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

TEST_F(CodePage932, PathsBreakAtEveryBackslashColonAndDotOfTheirUtf8) {
    const struct {
        std::string Path;
        std::string_view Chars;
        std::size_t Index;
    } cases[] = {
        {kA + "\\", "\\", 3},   {"a\\" + kZhe + "\\b", "\\", 4}, {kZhe + ".dfm", ".\\:", 2},
        {"c:" + kA, ".\\:", 1}, {kHyo + "\\", "\\", 3},          {kHyo, "\\", std::string::npos},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Path));
        EXPECT_EQ(host::FindLastOf(c.Path, c.Chars), c.Index);
    }
    EXPECT_EQ(AddTrailingSeparator("c:\\forms\\" + kA), "c:\\forms\\" + kA + "\\");
    EXPECT_EQ(MakeBackupName("c:\\forms\\b." + kZhe), "c:\\forms\\b.BAK");
    EXPECT_EQ(MakeBackupName("c:\\" + kA + "\\" + kZhe), "c:\\" + kA + "\\" + kZhe + ".BAK");
}

TEST_F(CodePage932, AFolderNamedWithALeadByteAtItsEndIsScanned) {
    WinTempFolder root;
    const std::string folder = root / kA;
    MakeFolder(folder);
    WriteFile(folder + "\\a.dfm", "object F: TF\r\n  ExplicitLeft = 2\r\nend\r\n");
    WriteFile(folder + "\\" + kZhe + ".dfm", "object G: TG\r\n  ExplicitLeft = 2\r\nend\r\n");

    testing::MessageLog log;
    const auto totals = RemoveProperties(folder, true, {"ExplicitLeft"}, log);
    ASSERT_TRUE(totals);
    EXPECT_EQ(*totals, (RemovalTotals{2, 2, 0}));
    std::vector<std::string> changed = log.ChangedPaths();
    std::sort(changed.begin(), changed.end());
    EXPECT_EQ(changed, (std::vector<std::string>{folder + "\\a.dfm", folder + "\\" + kZhe + ".dfm"}));
    EXPECT_EQ(ReadFile(folder + "\\a.dfm"), "object F: TF\r\nend\r\n");
    EXPECT_EQ(ReadFile(folder + "\\" + kZhe + ".BAK"), "object G: TG\r\n  ExplicitLeft = 2\r\nend\r\n");
}

// A name given in UTF-8 is matched in the form's 932 bytes; one that 932
// cannot spell (an e acute, Arabic) has no spelling, not a look-alike.
TEST_F(CodePage932, NamesAreSpeltInTheCodePage) {
    EXPECT_EQ(host::FormTextSpelling(kHyo + "Left"), kHyo932 + "Left");
    EXPECT_EQ(host::FormTextSpelling("Left"), "Left");
    EXPECT_FALSE(host::FormTextSpelling("caf\xC3\xA9"));
    EXPECT_FALSE(host::FormTextSpelling("\xD8\xA7"));
    EXPECT_FALSE(host::FormTextSpelling("\xE9"));  // no UTF-8

    WinTempFolder root;
    WriteFile(root / "a.dfm", "object F: TF\r\n  " + kHyo932 + "Left = 2\r\n  Left = 1\r\nend\r\n");
    testing::MessageLog log;
    const auto totals = RemoveProperties(root.Path(), true, {*host::FormTextSpelling(kHyo + "Left")}, log);
    EXPECT_EQ(totals, (RemovalTotals{1, 1, 0}));
    EXPECT_EQ(ReadFile(root / "a.dfm"), "object F: TF\r\n  Left = 1\r\nend\r\n");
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

// The upper-case table in POSIX locales: a multi-byte one, and a Latin-1 one
// built for the test.

#include "PropertyFilter.h"
#include "TempFolder.h"
#include "TestApi.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

namespace strakel {
namespace {

using testing::TempFolder;

TEST(UpperCaseTable, HighBytesCompareAsTheyAreWithoutASingleByteLocale) {
    const UpperCaseTable ascii = UpperCaseTable::Ascii();
    EXPECT_EQ(FilterFormText({"\xC9T\xC9 = 1"}, {"\xE9t\xE9"}, ascii).RemovedCount, 0u);
    EXPECT_EQ(FilterFormText({"\xE9T\xE9 = 1"}, {"\xE9t\xE9"}, ascii).RemovedCount, 1u);

    // A multi-byte locale must not upper-case single bytes of its characters.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    const UpperCaseTable utf8 = UpperCaseTable::FromLocale();
    std::setlocale(LC_CTYPE, "C");
    for (int byte = 0; byte < 256; ++byte)
        EXPECT_EQ(utf8(static_cast<unsigned char>(byte)), ascii(static_cast<unsigned char>(byte))) << "byte " << byte;
}

// Builds a Latin-1 locale in the temporary folder and makes it current for
// LC_CTYPE; "C" is restored at the end.
class Latin1Locale {
public:
    explicit Latin1Locale(const TempFolder& folder) {
        const std::string command =
            "localedef -i en_US -f ISO-8859-1 '" + folder.Path() + "/en_US.ISO-8859-1' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0 && !testing::EntryExists(folder / "en_US.ISO-8859-1/LC_CTYPE")) return;
        setenv("LOCPATH", folder.Path().c_str(), 1);
        active_ = std::setlocale(LC_CTYPE, "en_US.ISO-8859-1") != nullptr;
    }
    ~Latin1Locale() {
        std::setlocale(LC_CTYPE, "C");
        unsetenv("LOCPATH");
    }
    Latin1Locale(const Latin1Locale&) = delete;
    Latin1Locale& operator=(const Latin1Locale&) = delete;

    bool Active() const { return active_; }

private:
    bool active_ = false;
};

TEST(UpperCaseTable, HighBytesFollowASingleByteLocale) {
    TempFolder folder;
    Latin1Locale latin1(folder);
    if (!latin1.Active()) GTEST_SKIP() << "no Latin-1 locale could be built here";
    const UpperCaseTable upper = UpperCaseTable::FromLocale();

    EXPECT_EQ(upper('a'), 'A');
    EXPECT_EQ(upper('{'), '{');
    EXPECT_EQ(upper(0xE9), 0xC9);  // é -> É
    EXPECT_EQ(upper(0xF6), 0xD6);  // ö -> Ö
    EXPECT_EQ(upper(0xC9), 0xC9);
    EXPECT_EQ(upper(0xD7), 0xD7);  // × has no case
    const FilterResult result = FilterFormText({"\xC9T\xC9 = 1", "Top = 2"}, {"\xE9t\xE9"}, upper);
    EXPECT_EQ(result.Lines, TextLines{"Top = 2"});
    EXPECT_EQ(result.RemovedCount, 1u);
}

}  // namespace
}  // namespace strakel

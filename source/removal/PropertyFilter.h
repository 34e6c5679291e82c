#pragma once
// Removes named properties from the lines of one form file.

#include "RemovalTypes.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace strakel {

// The byte-for-byte upper-case mapping used for comparing text; it never
// changes a string's length. a-z map to A-Z, other ASCII bytes stay, and
// bytes 0x80-0xFF follow the user's LC_CTYPE only where that locale is a
// single-byte one.
class UpperCaseTable {
public:
    // a-z to A-Z, every other byte unchanged.
    static UpperCaseTable Ascii();
    // Ascii() plus the current LC_CTYPE's single-byte mapping of 0x80-0xFF.
    static UpperCaseTable FromLocale();

    unsigned char operator()(unsigned char byte) const { return map_[byte]; }
    // True when only a-z change, which allows a faster conversion.
    bool IsAsciiOnly() const { return asciiOnly_; }

    std::string Apply(std::string_view text) const;
    void ApplyInto(std::string_view text, char* out) const;

private:
    std::array<unsigned char, 256> map_{};
    bool asciiOnly_ = true;
};

struct FilterResult {
    TextLines Lines;
    std::size_t RemovedCount = 0;
};

// Runs one pass per non-blank name, in list order, each over what the
// previous pass left. A line goes when its trimmed text contains the name
// followed by " =" (letter case ignored); a removed line whose trimmed text
// ends with "(" or "{" takes every following line with it up to and
// including the first whose trimmed text ends with ")" or "}".
FilterResult FilterFormText(const TextLines& lines, const TextLines& propertyNames,
                            const UpperCaseTable& upper);
FilterResult FilterFormText(const TextLines& lines, const TextLines& propertyNames);

}  // namespace strakel

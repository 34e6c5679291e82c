#pragma once
// Removes named properties from the lines of one form file.

#include "RemovalTypes.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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

private:
    std::array<unsigned char, 256> map_{};
};

// The property patterns of one names list ("NAME =", upper-cased), prepared
// once and then applied to any number of form texts.
class PropertyPatterns {
public:
    PropertyPatterns(const TextLines& propertyNames, const UpperCaseTable& upper);

    // True when some pattern occurs somewhere in the text. When none does,
    // no line of the text can match, so the text need not be split.
    bool AnyOccursIn(std::string_view text) const;

    // Runs the passes over `lines`, views into `text` in text order, and
    // keeps in it only the lines that survive. Returns RemovedCount.
    std::size_t Filter(std::vector<std::string_view>& lines, std::string_view text) const;

private:
    std::size_t Find(const std::string& pattern, std::string_view text, std::size_t from) const;
    std::size_t RunPass(const std::string& pattern, std::vector<std::string_view>& lines,
                        std::string_view text) const;

    UpperCaseTable upper_;
    std::vector<std::string> patterns_;  // blank names left out, list order kept
    // For each byte, the patterns whose last name byte (just before " =") it
    // is, upper-cased: a cheap first test at every " =" of a text.
    std::array<std::vector<std::size_t>, 256> byLastNameByte_;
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

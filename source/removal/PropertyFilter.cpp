#include "PropertyFilter.h"

#include <clocale>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace strakel {
namespace {

constexpr std::string_view kAssignment = " =";

// Bytes of code 32 or below count as blanks at either end of a line.
bool IsTrimmed(unsigned char byte) { return byte <= 32; }

std::string_view Trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsTrimmed(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && IsTrimmed(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

bool OpensValue(std::string_view trimmed) {
    return !trimmed.empty() && (trimmed.back() == '(' || trimmed.back() == '{');
}

bool ClosesValue(std::string_view trimmed) {
    return !trimmed.empty() && (trimmed.back() == ')' || trimmed.back() == '}');
}

}  // namespace

UpperCaseTable UpperCaseTable::Ascii() {
    UpperCaseTable table;
    for (int byte = 0; byte < 256; ++byte) {
        table.map_[byte] = static_cast<unsigned char>(byte >= 'a' && byte <= 'z' ? byte - 'a' + 'A' : byte);
    }
    return table;
}

UpperCaseTable UpperCaseTable::FromLocale() {
    UpperCaseTable table = Ascii();
    // In a multi-byte locale a byte of 0x80 or above is only part of a
    // character and has no case of its own.
    if (MB_CUR_MAX == 1) {
        for (int byte = 0x80; byte < 256; ++byte) {
            const int mapped = std::toupper(byte);
            // A byte never turns into ASCII, so " =" only ever matches itself.
            if (mapped >= 0x80 && mapped < 256) table.map_[byte] = static_cast<unsigned char>(mapped);
        }
    }
    return table;
}

PropertyPatterns::PropertyPatterns(const TextLines& propertyNames, const UpperCaseTable& upper)
    : upper_(upper) {
    for (const auto& name : propertyNames) {
        if (Trim(name).empty()) continue;  // a blank name has no effect
        std::string pattern;
        pattern.reserve(name.size() + kAssignment.size());
        for (const char byte : name) pattern.push_back(static_cast<char>(upper_(static_cast<unsigned char>(byte))));
        pattern.append(kAssignment);
        const auto lastNameByte = static_cast<unsigned char>(pattern[pattern.size() - kAssignment.size() - 1]);
        byLastNameByte_[lastNameByte].push_back(patterns_.size());
        patterns_.push_back(std::move(pattern));
    }
}

// Each pattern ends in " =", and "=" is rare in form text next to letters,
// so the search jumps from one "=" to the next with memchr and compares the
// bytes before it only there.
namespace {

// Whether the pattern's bytes, all but the final " =", stand in `text`
// just before `end` (upper-cased).
bool NameEndsAt(std::string_view pattern, const char* end, const UpperCaseTable& upper) {
    const std::size_t nameSize = pattern.size() - kAssignment.size();
    const char* name = end - nameSize;
    for (std::size_t i = nameSize; i-- > 0;) {
        if (upper(static_cast<unsigned char>(name[i])) != static_cast<unsigned char>(pattern[i])) return false;
    }
    return true;
}

// Calls onAssignment(position of "=") for each " =" in text whose "=" stands
// at or after `from`; stops when it returns true and gives that position.
template <class OnAssignment>
std::size_t ForEachAssignment(std::string_view text, std::size_t from, OnAssignment onAssignment) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* at = begin + from;
    while (at < end) {
        const auto* equals = static_cast<const char*>(std::memchr(at, '=', static_cast<std::size_t>(end - at)));
        if (equals == nullptr) break;
        if (equals > begin && equals[-1] == ' ' && onAssignment(static_cast<std::size_t>(equals - begin))) {
            return static_cast<std::size_t>(equals - begin);
        }
        at = equals + 1;
    }
    return std::string_view::npos;
}

}  // namespace

bool PropertyPatterns::AnyOccursIn(std::string_view text) const {
    if (patterns_.empty()) return false;
    const std::size_t found = ForEachAssignment(text, 0, [&](std::size_t equals) {
        const std::size_t blank = equals - 1;
        if (blank == 0) return false;
        const auto before = upper_(static_cast<unsigned char>(text[blank - 1]));
        for (const std::size_t index : byLastNameByte_[before]) {
            const std::string& pattern = patterns_[index];
            if (equals + 1 >= pattern.size() && NameEndsAt(pattern, text.data() + blank, upper_)) return true;
        }
        return false;
    });
    return found != std::string_view::npos;
}

std::size_t PropertyPatterns::Find(const std::string& pattern, std::string_view text, std::size_t from) const {
    // The pattern's "=" is its last byte, so it cannot stand before this.
    const std::size_t firstEquals = from + pattern.size() - 1;
    if (firstEquals >= text.size()) return std::string_view::npos;
    const std::size_t equals = ForEachAssignment(text, firstEquals, [&](std::size_t at) {
        return NameEndsAt(pattern, text.data() + at - 1, upper_);
    });
    return equals == std::string_view::npos ? equals : equals + 1 - pattern.size();
}

std::size_t PropertyPatterns::RunPass(const std::string& pattern, std::vector<std::string_view>& lines,
                                      std::string_view text) const {
    std::size_t match = Find(pattern, text, 0);
    if (match == std::string_view::npos) return 0;  // nothing to drop, nothing to skip

    std::size_t removed = 0;
    bool skipping = false;
    std::size_t kept = 0;
    for (const auto line : lines) {
        const std::string_view trimmed = Trim(line);
        if (skipping) {
            skipping = !ClosesValue(trimmed);
            continue;
        }
        // `match` is the first occurrence at or after some earlier line's
        // start; bring it up to this line's trimmed start.
        const auto begin = static_cast<std::size_t>(trimmed.data() - text.data());
        if (match != std::string_view::npos && match < begin) match = Find(pattern, text, begin);
        if (match != std::string_view::npos && match + pattern.size() <= begin + trimmed.size()) {
            ++removed;
            skipping = OpensValue(trimmed);
            continue;
        }
        lines[kept++] = line;
    }
    lines.resize(kept);
    return removed;
}

std::size_t PropertyPatterns::Filter(std::vector<std::string_view>& lines, std::string_view text) const {
    std::size_t removed = 0;
    for (const auto& pattern : patterns_) removed += RunPass(pattern, lines, text);
    return removed;
}

FilterResult FilterFormText(const TextLines& lines, const TextLines& propertyNames,
                            const UpperCaseTable& upper) {
    // The lines side by side in one buffer, so that the same search serves
    // a file's text and a list of separate lines alike.
    std::string text;
    std::size_t size = 0;
    for (const auto& line : lines) size += line.size();
    text.reserve(size);
    for (const auto& line : lines) text.append(line);

    std::vector<std::string_view> views;
    views.reserve(lines.size());
    std::size_t offset = 0;
    for (const auto& line : lines) {
        views.emplace_back(text.data() + offset, line.size());
        offset += line.size();
    }

    const PropertyPatterns patterns(propertyNames, upper);
    FilterResult result;
    result.RemovedCount = patterns.Filter(views, text);
    // Survivors are mapped back to the caller's lines by their offsets.
    result.Lines.reserve(views.size());
    for (const auto view : views) result.Lines.emplace_back(view);
    return result;
}

FilterResult FilterFormText(const TextLines& lines, const TextLines& propertyNames) {
    return FilterFormText(lines, propertyNames, UpperCaseTable::FromLocale());
}

}  // namespace strakel

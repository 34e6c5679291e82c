#include "PropertyFilter.h"

#include "Host.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>
#include <utility>

namespace strakel {
namespace {

// Bytes of code 32 or below count as blanks at either end of a line.
bool IsTrimmed(unsigned char byte) { return byte <= 32; }

std::string_view Trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsTrimmed(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && IsTrimmed(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

bool IsIdentifier(std::string_view text) {
    if (text.empty() || (text[0] >= '0' && text[0] <= '9')) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
}

// A value rule's comparison: identifiers (True, alNone) in any letter case,
// anything else (numbers, strings) byte for byte.
bool ValueIs(std::string_view value, std::string_view wanted) {
    if (!IsIdentifier(wanted)) return value == wanted;
    return value.size() == wanted.size() && std::equal(value.begin(), value.end(), wanted.begin(), [](char a, char b) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(a) == lower(b);
           });
}

bool EndsWithAnyOf(std::string_view trimmed, std::string_view lastBytes) {
    return !trimmed.empty() && lastBytes.find(trimmed.back()) != std::string_view::npos;
}

// Every pattern ends in " =", so a search jumps from one "=" to the next
// with memchr and compares the name bytes before it only there.
//
// Calls onAssignment(position of the blank) for each " =" in `text`; stops
// as soon as it returns true.
template <class OnAssignment>
bool AnyAssignment(std::string_view text, OnAssignment onAssignment) {
    if (text.size() < 2) return false;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* at = begin + 1;
    while (at < end) {
        const auto* equals = static_cast<const char*>(std::memchr(at, '=', static_cast<std::size_t>(end - at)));
        if (equals == nullptr) return false;
        if (equals[-1] == ' ' && onAssignment(static_cast<std::size_t>(equals - 1 - begin))) return true;
        at = equals + 1;
    }
    return false;
}

// Calls body(std::true_type) or body(std::false_type) as `with` says, so
// that a search over a whole text decides once whether it tries the Prefix
// patterns, not at every " =".
template <class Body>
auto WithOrWithout(bool with, Body body) {
    return with ? body(std::true_type{}) : body(std::false_type{});
}

// The (up to) eight bytes of `text` before `end`, placed in a word as they
// would stand in memory right before `end`.
std::uint64_t LoadTail(std::string_view text, std::size_t end) {
    std::uint64_t word = 0;
    if (end >= 8) {
        std::memcpy(&word, text.data() + end - 8, 8);
    } else if (std::endian::native == std::endian::little && text.size() >= 8) {
        std::memcpy(&word, text.data(), 8);
        word <<= 8 * (8 - end);
    } else {
        std::memcpy(reinterpret_cast<char*>(&word) + 8 - end, text.data(), end);
    }
    return word;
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
    // In a multi-byte character set a byte of 0x80 or above is only part
    // of a character and has no case of its own.
    if (const auto upper = host::HighByteUpperCase()) {
        for (int byte = 0x80; byte < 256; ++byte) {
            const unsigned char mapped = (*upper)[byte - 0x80];
            // A byte never turns into ASCII, so " =" only ever matches itself.
            if (mapped >= 0x80 && mapped != byte) {
                table.map_[byte] = mapped;
                table.asciiOnly_ = false;
            }
        }
    }
    return table;
}

std::uint64_t UpperCaseTable::ApplyToWord(std::uint64_t word) const {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    if (asciiOnly_ || (word & highs) == 0) {
        // Bit 7 of each byte of `lower` is set where the byte is a-z.
        const std::uint64_t seven = word & ~highs;
        const std::uint64_t lower = ((seven + ones * (0x80 - 'a')) ^ (seven + ones * (0x80 - 'z' - 1))) & ~word & highs;
        return word ^ (lower >> 2);
    }
    std::uint64_t result = 0;
    for (int i = 0; i < 8; ++i) {
        result |= std::uint64_t{map_[(word >> (8 * i)) & 0xFF]} << (8 * i);
    }
    return result;
}

std::vector<NamePattern> NamePatternsOf(const TextLines& propertyNames, bool wholeNames) {
    std::vector<NamePattern> patterns;
    patterns.reserve(propertyNames.size());
    for (const auto& name : propertyNames)
        patterns.push_back({name, wholeNames ? NameMatch::WholeName : NameMatch::Anywhere, std::nullopt, std::nullopt});
    return patterns;
}

PropertyPatterns::PropertyPatterns(const std::vector<NamePattern>& patterns, const UpperCaseTable& upper)
    : upper_(upper) {
    std::vector<std::pair<unsigned char, Candidate>> grouped;
    for (std::size_t source = 0; source < patterns.size(); ++source) {
        const std::string& name = patterns[source].Name;
        if (Trim(name).empty()) continue;  // a blank name has no effect
        std::string upperName;
        upperName.reserve(name.size());
        for (const char byte : name) upperName.push_back(static_cast<char>(upper_(static_cast<unsigned char>(byte))));

        if (patterns[source].Match == NameMatch::Prefix) {
            prefixes_.push_back(names_.size());
        } else {
            Candidate candidate;
            candidate.index = names_.size();
            const std::size_t tailSize = std::min<std::size_t>(name.size(), 8);
            std::memcpy(reinterpret_cast<char*>(&candidate.tail) + 8 - tailSize,
                        upperName.data() + name.size() - tailSize, tailSize);
            std::memset(reinterpret_cast<char*>(&candidate.tailMask) + 8 - tailSize, 0xFF, tailSize);
            grouped.emplace_back(static_cast<unsigned char>(upperName.back()), candidate);
        }
        names_.push_back(std::move(upperName));
        conditions_.push_back(patterns[source]);
        sources_.push_back(source);
    }
    std::stable_sort(grouped.begin(), grouped.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [lastByte, candidate] : grouped) {
        ++groupBegin_[lastByte + 1];
        candidates_.push_back(candidate);
    }
    for (std::size_t byte = 1; byte < groupBegin_.size(); ++byte) groupBegin_[byte] += groupBegin_[byte - 1];
}

template <bool WithPrefixes>
std::size_t PropertyPatterns::FirstPatternEndingAt(std::string_view text, std::size_t blank, std::size_t limit,
                                                   bool wholeLine, FormObjects* objects) const {
    if (blank == 0) return limit;
    if (WithPrefixes) limit = FirstPrefixEndingAt(text, blank, limit, wholeLine, objects);
    const std::size_t group = upper_(static_cast<unsigned char>(text[blank - 1]));
    const Candidate* candidate = candidates_.data() + groupBegin_[group];
    const Candidate* const groupEnd = candidates_.data() + groupBegin_[group + 1];
    if (candidate == groupEnd || candidate->index >= limit) return limit;

    const std::uint64_t tail = upper_.ApplyToWord(LoadTail(text, blank));
    // Indices in a group ascend, so the first that fits is the lowest.
    for (; candidate != groupEnd && candidate->index < limit; ++candidate) {
        if ((tail & candidate->tailMask) != candidate->tail) continue;
        const std::string& name = names_[candidate->index];
        if (name.size() > blank) continue;
        // The last eight bytes are known to be equal; compare the rest.
        const char* const start = text.data() + blank - name.size();
        std::size_t i = name.size() > 8 ? name.size() - 8 : 0;
        while (i > 0 && upper_(static_cast<unsigned char>(start[i - 1])) == static_cast<unsigned char>(name[i - 1]))
            --i;
        if (i != 0) continue;
        // The name is there; on a whole line, what else the pattern asks.
        if (!wholeLine) return candidate->index;
        const NamePattern& pattern = conditions_[candidate->index];
        if (pattern.Match == NameMatch::WholeName && name.size() != blank) continue;
        if (RestFits(candidate->index, text, blank, objects)) return candidate->index;
    }
    return limit;
}

std::size_t PropertyPatterns::FirstPrefixEndingAt(std::string_view text, std::size_t blank, std::size_t limit,
                                                  bool wholeLine, FormObjects* objects) const {
    for (const std::size_t prefix : prefixes_) {
        if (prefix >= limit) break;
        if (PrefixFits(prefix, text, blank, wholeLine, objects)) return prefix;
    }
    return limit;
}

bool PropertyPatterns::PrefixFits(std::size_t index, std::string_view text, std::size_t blank, bool wholeLine,
                                  FormObjects* objects) const {
    // The name before " =" runs back to a blank, or with `wholeLine` to
    // the text's start, and begins with the pattern's name.
    const std::string& name = names_[index];
    std::size_t start = blank;
    while (start > 0 && !IsTrimmed(static_cast<unsigned char>(text[start - 1]))) --start;
    if ((wholeLine && start != 0) || blank - start < name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (upper_(static_cast<unsigned char>(text[start + i])) != static_cast<unsigned char>(name[i])) return false;
    return !wholeLine || RestFits(index, text, blank, objects);
}

bool PropertyPatterns::RestFits(std::size_t index, std::string_view text, std::size_t blank,
                                FormObjects* objects) const {
    const NamePattern& pattern = conditions_[index];
    if (pattern.Value && !ValueIs(Trim(text.substr(blank + 2)), *pattern.Value)) return false;
    if (!pattern.ObjectClass) return true;
    // The name stands first on the trimmed line: where the property begins.
    if (objects == nullptr) return false;
    const std::optional<FormObject> object = objects->OfPropertyAt(text.data());
    return object && ClassTakes(*pattern.ObjectClass, *object);
}

bool PropertyPatterns::AnyOccursIn(std::string_view text) const {
    if (names_.empty()) return false;
    const std::size_t none = names_.size();
    return WithOrWithout(!prefixes_.empty(), [&](auto prefixes) {
        return AnyAssignment(text, [&](std::size_t blank) {
            return FirstPatternEndingAt<decltype(prefixes)::value>(text, blank, none) != none;
        });
    });
}

// A line goes to the first pass and on to the next only while it survives.
// A line that passes 0..k-1 let through leaves their state unchanged, so it
// is enough to find the first pass that acts on the line: the lowest one
// that is skipping a value or whose pattern the line contains.
bool PropertyPatterns::PassChain::Take(std::string_view line) {
    const std::string_view trimmed = Trim(line);
    const std::size_t none = patterns_.names_.size();
    const std::size_t firstSkipping = skipping_.empty() ? none : skipping_.front().Pass;
    std::size_t firstMatch = firstSkipping;
    if (firstSkipping > 0) {
        AnyAssignment(trimmed, [&](std::size_t blank) {
            firstMatch = patterns_.prefixes_.empty()
                             ? patterns_.FirstPatternEndingAt<false>(trimmed, blank, firstMatch, true, objects_)
                             : patterns_.FirstPatternEndingAt<true>(trimmed, blank, firstMatch, true, objects_);
            return firstMatch == 0;
        });
    }

    if (firstMatch < firstSkipping) {
        ++removed_;
        lastPass_ = firstMatch;
        lastInValue_ = false;
        // A matched line holds " =", so its trimmed text is not empty.
        Skip skip{firstMatch};
        switch (trimmed.back()) {
        case '(':
        case '{': skip.What = Skip::Kind::Value; break;
        case '<':
            skip.What = Skip::Kind::Collection;
            skip.Depth = 1;
            break;
        case '=':
        case '+': skip.What = Skip::Kind::String; break;
        default: return false;
        }
        skipping_.insert(skipping_.begin(), skip);
        return false;
    }
    if (firstSkipping != none) {
        lastPass_ = firstSkipping;
        lastInValue_ = true;
        if (skipping_.front().EndsAt(trimmed)) skipping_.erase(skipping_.begin());
        return false;
    }
    return true;
}

bool PropertyPatterns::PassChain::Skip::EndsAt(std::string_view trimmed) {
    switch (What) {
    case Kind::Value: return EndsWithAnyOf(trimmed, ")}");
    case Kind::Collection:
        // An empty collection, "<>", opens and closes on its line.
        if (trimmed.ends_with("<>")) return false;
        if (EndsWithAnyOf(trimmed, "<")) ++Depth;
        if (EndsWithAnyOf(trimmed, ">")) --Depth;
        return Depth == 0;
    case Kind::String: return !EndsWithAnyOf(trimmed, "+");
    }
    return true;
}

std::size_t PropertyPatterns::FilterFormBytes(std::string_view bytes, FormTextBuilder& kept,
                                              std::vector<RemovedLine>* removed) const {
    const std::size_t none = names_.size();
    // Read only where a line with a class rule's name asks.
    FormObjects objects(bytes);
    PassChain chain(*this, &objects);
    std::size_t position = 0;  // always at a line start
    while (position < bytes.size()) {
        // No pass is skipping here, so a line can only be touched where a
        // pattern stands in it. A stretch in which none stands survives whole.
        const std::string_view rest = bytes.substr(position);
        std::size_t candidate = std::string_view::npos;
        WithOrWithout(!prefixes_.empty(), [&](auto prefixes) {
            AnyAssignment(rest, [&](std::size_t blank) {
                if (FirstPatternEndingAt<decltype(prefixes)::value>(rest, blank, none) == none) return false;
                candidate = blank;
                return true;
            });
        });
        if (candidate == std::string_view::npos) {
            kept.AddLines(rest);
            break;
        }
        const std::size_t lineStart = LineStartOf(rest, candidate);
        kept.AddLines(rest.substr(0, lineStart));

        // The candidate's line, which the passes test in full, then every
        // line of a value that it opens.
        FormLineReader reader(rest.substr(lineStart));
        FormLine line;
        while (reader.Next(line)) {
            if (chain.Take(line.Text)) {
                kept.Add(line);
            } else if (removed) {
                removed->push_back({static_cast<std::size_t>(line.Text.data() - bytes.data()),
                                    sources_[chain.LastPass()], chain.LastInValue()});
            }
            if (!chain.Skipping()) break;
        }
        position = static_cast<std::size_t>(reader.Position() - bytes.data());
    }
    return chain.Removed();
}

}  // namespace strakel

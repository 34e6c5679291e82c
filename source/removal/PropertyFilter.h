#pragma once
// Removes named properties from the lines of one form file.

#include "FormObjects.h"
#include "FormText.h"
#include "RemovalTypes.h"

#include <array>
#include <cstddef>
#include <cstdint>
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

    // Eight bytes at once, in memory order: the fast way where only a-z
    // change or the word holds ASCII alone.
    std::uint64_t ApplyToWord(std::uint64_t word) const;

private:
    std::array<unsigned char, 256> map_{};
    bool asciiOnly_ = true;
};

// The patterns of the names: each matched anywhere, or as a whole name.
std::vector<NamePattern> NamePatternsOf(const TextLines& propertyNames, bool wholeNames);

// A line the filter removed: where it starts in the bytes, and the index
// (into the list the patterns were made from) of the pattern that took it
// or, where it is a further line of a multi-line value, took the line that
// opened the value.
struct RemovedLine {
    std::size_t Offset = 0;
    std::size_t Pattern = 0;
    bool InValue = false;
    bool operator==(const RemovedLine&) const = default;
};

// The property patterns of one names list ("NAME =", upper-cased), prepared
// once and then applied to any number of form texts.
//
// They run as one pass per non-blank pattern, in list order, each over what
// the previous pass left. A line goes when its trimmed text holds the name
// followed by " =" (letter case ignored; where the pattern asks, at the
// start, with its value and in an object of its class), and takes the rest
// of its value with it, as the last byte of its trimmed text says:
// - "(" or "{": every following line up to and including the first whose
//   trimmed text ends with ")" or "}";
// - "<": a collection; the following lines go while a depth count that
//   starts at 1 stays above 0: a line ending with "<" adds 1, one ending
//   with ">" (but not "<>") takes 1 away, and the line that brings it to 0
//   goes too;
// - "=" or "+": a string continued on the next line; that line goes, and
//   after each such line that ends with "+" the one after it.
// The lines taken along are neither tested nor counted.
class PropertyPatterns {
public:
    // One pass per pattern, in list order; a pattern with a blank name has none.
    PropertyPatterns(const std::vector<NamePattern>& patterns, const UpperCaseTable& upper);

    // True when some pattern occurs somewhere in the text. When none does,
    // no line of the text can match, so the text need not be split.
    bool AnyOccursIn(std::string_view text) const;

    // Runs the passes over the whole bytes of a form file, handing the
    // surviving lines to `kept`, and returns how many lines they removed.
    // Only lines that may hold a pattern, and those of a value being
    // skipped, are looked at one by one; the stretches between them go to
    // `kept` whole. Where `removed` is given, each removed line is added to
    // it, in text order.
    std::size_t FilterFormBytes(std::string_view bytes, FormTextBuilder& kept,
                                std::vector<RemovedLine>* removed = nullptr) const;

private:
    // The passes run side by side in one sweep over the lines. This is
    // their state: which of them are skipping a multi-line value.
    class PassChain {
    public:
        // `objects`, where given, are those of the text the lines are
        // views into.
        PassChain(const PropertyPatterns& patterns, FormObjects* objects) : patterns_(patterns), objects_(objects) {}
        // True when the line survives every pass.
        bool Take(std::string_view line);
        bool Skipping() const { return !skipping_.empty(); }
        std::size_t Removed() const { return removed_; }
        // The pass that took the last line Take refused, and whether that
        // line was one of a value it skipped.
        std::size_t LastPass() const { return lastPass_; }
        bool LastInValue() const { return lastInValue_; }

    private:
        // A pass in skip mode, and what ends it.
        struct Skip {
            enum class Kind : unsigned char {
                Value,       // a "(" or "{" value: the first line ending with ")" or "}"
                Collection,  // a "<" value: the line that brings Depth to 0
                String,      // a continued string: the next line, unless it ends with "+"
            };
            std::size_t Pass = 0;
            Kind What = Kind::Value;
            std::size_t Depth = 0;
            // Whether `trimmed`, dropped in this skip mode, ends it.
            bool EndsAt(std::string_view trimmed);
        };

        const PropertyPatterns& patterns_;
        FormObjects* objects_;
        std::vector<Skip> skipping_;  // passes in skip mode, ascending by Pass
        std::size_t removed_ = 0;
        std::size_t lastPass_ = 0;
        bool lastInValue_ = false;
    };

    // The lowest index below `limit` of a pattern that ends with the " ="
    // whose blank stands at text[blank], starting at or after text[0]; or
    // `limit` when there is none. With `wholeLine`, text is a line's trimmed
    // text and every condition of a pattern is met (a class by `objects`,
    // the objects of the text the line is in); otherwise only its name is
    // looked at. The Prefix patterns are tried only WithPrefixes.
    template <bool WithPrefixes>
    std::size_t FirstPatternEndingAt(std::string_view text, std::size_t blank, std::size_t limit,
                                     bool wholeLine = false, FormObjects* objects = nullptr) const;
    // FirstPatternEndingAt of the Prefix patterns alone.
    std::size_t FirstPrefixEndingAt(std::string_view text, std::size_t blank, std::size_t limit, bool wholeLine,
                                    FormObjects* objects) const;
    // Whether Prefix pattern `index` takes the name that ends at
    // text[blank], and what else it asks for on a whole line.
    bool PrefixFits(std::size_t index, std::string_view text, std::size_t blank, bool wholeLine,
                    FormObjects* objects) const;
    // Whether the value and the object of the property on the trimmed line
    // `text`, whose " =" is at text[blank], are those pattern `index` asks for.
    bool RestFits(std::size_t index, std::string_view text, std::size_t blank, FormObjects* objects) const;

    // A pattern as the search meets it: the last (up to) eight bytes of
    // its name as they stand in memory just before " =", loaded as one
    // word. Most candidates fail on this one comparison.
    struct Candidate {
        std::uint64_t tail = 0;
        std::uint64_t tailMask = 0;
        std::size_t index = 0;  // into names_
    };

    UpperCaseTable upper_;
    // Each pattern is its name, upper-cased, followed by " ="; blank names
    // are left out and the list order is kept.
    std::vector<std::string> names_;
    // For each of names_: its pattern, and its index in the list given.
    std::vector<NamePattern> conditions_;
    std::vector<std::size_t> sources_;
    // The Prefix patterns, ascending: the search cannot group them by
    // their last bytes, so each is tried at every " =".
    std::vector<std::size_t> prefixes_;
    // The candidates grouped by the last byte of their name, upper-cased,
    // ascending by index within a group: group b is
    // candidates_[groupBegin_[b]] up to candidates_[groupBegin_[b + 1]].
    std::vector<Candidate> candidates_;
    std::array<std::size_t, 257> groupBegin_{};
};

}  // namespace strakel

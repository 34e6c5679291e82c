#include "FormReader.h"

#include <array>

namespace strakel {
namespace {

// What each byte may be, looked up in one table: the reader looks at every
// byte of a text at least once.
enum ByteClass : unsigned char {
    kBlank = 1,  // code 32 or below
    kHexDigit = 2,
    kDigit = 4,
    kStartsName = 8,   // letters, "_", and every byte of 0x80 and above: names may hold letters of any script
    kEndsQuoted = 16,  // a quote, or a line end, at which a quoted part ends or breaks
};

constexpr std::array<unsigned char, 256> kByteClasses = [] {
    std::array<unsigned char, 256> classes{};
    for (int byte = 0; byte < 256; ++byte) {
        unsigned char c = 0;
        if (byte <= 32) c |= kBlank;
        if (byte >= '0' && byte <= '9') c |= kDigit | kHexDigit;
        if ((byte >= 'A' && byte <= 'F') || (byte >= 'a' && byte <= 'f')) c |= kHexDigit;
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || byte == '_' || byte >= 0x80)
            c |= kStartsName;
        if (byte == '\'' || byte == '\r' || byte == '\n') c |= kEndsQuoted;
        classes[static_cast<std::size_t>(byte)] = c;
    }
    return classes;
}();

bool Has(char byte, unsigned char classes) { return (kByteClasses[static_cast<unsigned char>(byte)] & classes) != 0; }
bool IsDigit(char byte) { return Has(byte, kDigit); }

bool SameLetters(std::string_view text, std::string_view upperWord) {
    if (text.size() != upperWord.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte >= 'a' && byte <= 'z' ? byte - 'a' + 'A' : byte) != static_cast<unsigned char>(upperWord[i]))
            return false;
    }
    return true;
}

class Reader {
public:
    Reader(std::string_view text, const FormPropertyWhile& onProperty)
        : at_(text.data()), end_(text.data() + text.size()), counted_(text.data()), onProperty_(onProperty) {
        if (text.starts_with("\xEF\xBB\xBF")) at_ += 3;
        Next();
    }

    bool WholeForm() {
        if (!ObjectHeaderFollows() || !Object(0)) return false;
        return token_.What == Kind::EndOfText;
    }

private:
    enum class Kind {
        EndOfText,
        Name,    // letters, digits and "_", not beginning with a digit
        String,  // quoted parts and character codes side by side
        Integer,
        Float,
        Other,   // any other byte, alone
        Broken,  // a quoted part without its closing quote on its line, a "#" without a code
    };

    struct Token {
        Kind What = Kind::EndOfText;
        const char* Begin = nullptr;
        const char* End = nullptr;
        std::string_view Text() const { return {Begin, static_cast<std::size_t>(End - Begin)}; }
    };

    bool Is(char byte) const { return token_.What == Kind::Other && *token_.Begin == byte; }
    bool IsWord(std::string_view upperWord) const {
        return token_.What == Kind::Name && SameLetters(token_.Text(), upperWord);
    }
    bool ObjectHeaderFollows() const { return IsWord("OBJECT") || IsWord("INHERITED") || IsWord("INLINE"); }

    void Next() {
        previousEnd_ = token_.End;
        at_ = SkipOver(at_, kBlank);
        token_.Begin = at_;
        token_.What = at_ == end_ ? Kind::EndOfText : Lex();
        token_.End = at_;
    }

    // The first byte from `from` on that is of none of `classes`, or of one
    // of them; or the end. Locals, so that the loop keeps them in registers.
    const char* SkipOver(const char* from, unsigned char classes) const {
        const char* const end = end_;
        while (from < end && Has(*from, classes)) ++from;
        return from;
    }
    const char* SkipTo(const char* from, unsigned char classes) const {
        const char* const end = end_;
        while (from < end && !Has(*from, classes)) ++from;
        return from;
    }

    // The token at at_, which is no blank; at_ moves past it.
    Kind Lex() {
        const char byte = *at_;
        if (Has(byte, kStartsName)) {
            at_ = SkipOver(at_, kStartsName | kDigit);
            return Kind::Name;
        }
        if (byte == '\'' || byte == '#') return LexString();
        if (byte == '$') {
            ++at_;
            const char* const digits = at_;
            at_ = SkipOver(at_, kHexDigit);
            return at_ == digits ? Kind::Broken : Kind::Integer;
        }
        if (byte == '-' || IsDigit(byte)) return LexNumber();
        ++at_;
        return Kind::Other;
    }

    Kind LexString() {
        while (at_ < end_ && (*at_ == '\'' || *at_ == '#')) {
            if (*at_ == '#') {
                ++at_;
                const bool hex = at_ < end_ && *at_ == '$';
                if (hex) ++at_;
                const char* const digits = at_;
                at_ = SkipOver(at_, hex ? kHexDigit : kDigit);
                if (at_ == digits) return Kind::Broken;
                continue;
            }
            // A quoted part ends at its line; '' stands for one quote.
            for (++at_;; ++at_) {
                at_ = SkipTo(at_, kEndsQuoted);
                if (at_ == end_ || *at_ != '\'') return Kind::Broken;
                if (at_ + 1 < end_ && at_[1] == '\'') {
                    ++at_;
                    continue;
                }
                ++at_;
                break;
            }
        }
        return Kind::String;
    }

    Kind LexNumber() {
        bool digits = IsDigit(*at_);
        ++at_;
        const char* const first = at_;
        at_ = SkipOver(at_, kDigit);
        digits = digits || at_ != first;
        Kind kind = Kind::Integer;
        for (; at_ < end_; ++at_) {
            const char byte = *at_;
            if (IsDigit(byte)) {
                digits = true;
            } else if (byte != '.' && byte != 'e' && byte != 'E' && byte != '+' && byte != '-') {
                break;
            }
            kind = Kind::Float;
        }
        if (at_ < end_) {
            switch (*at_) {
            case 'c':
            case 'C':
            case 'd':
            case 'D':
            case 's':
            case 'S':
            case 'f':
            case 'F':
                ++at_;
                kind = Kind::Float;
                break;
            default: break;
            }
        }
        return digits ? kind : Kind::Broken;
    }

    // object = ("object" | "inherited" | "inline") [name ":"] class ["[" integer "]"] property* object* "end"
    bool Object(std::size_t depth) {
        if (depth >= kMaxFormNesting) return false;
        Next();
        if (token_.What != Kind::Name) return false;
        std::string_view objectClass = token_.Text();
        Next();
        if (Is(':')) {
            Next();
            if (token_.What != Kind::Name) return false;
            objectClass = token_.Text();
            Next();
        }
        if (Is('[') && !Index()) return false;
        // Its own properties all come before its children.
        objectDepth_ = depth;
        while (!IsWord("END") && !ObjectHeaderFollows()) {
            if (!Property(objectClass, depth)) return false;
        }
        while (!IsWord("END")) {
            if (!ObjectHeaderFollows() || !Object(depth + 1)) return false;
        }
        Next();
        return true;
    }

    // "[" integer "]", at its "[".
    bool Index() {
        Next();
        if (token_.What != Kind::Integer) return false;
        Next();
        if (!Is(']')) return false;
        Next();
        return true;
    }

    // item {separator item}: a dotted name, the pieces of a string.
    bool Joined(Kind item, char separator) {
        if (token_.What != item) return false;
        Next();
        while (Is(separator)) {
            Next();
            if (token_.What != item) return false;
            Next();
        }
        return true;
    }
    bool DottedName() { return Joined(Kind::Name, '.'); }

    // property = name {"." name} "=" value
    bool Property(std::string_view objectClass, std::size_t depth) {
        const char* const nameBegin = token_.Begin;
        if (!DottedName()) return false;
        const char* const nameEnd = previousEnd_;
        if (!Is('=')) return false;
        Next();
        const char* const valueBegin = token_.Begin;
        // Counted before the value, whose own properties come first.
        const std::size_t firstLine = onProperty_ ? LineOf(nameBegin) : 0;
        if (!Value(objectClass, depth + 1)) return false;
        if (onProperty_) {
            FormProperty property;
            property.Name = {nameBegin, static_cast<std::size_t>(nameEnd - nameBegin)};
            property.Value = {valueBegin, static_cast<std::size_t>(previousEnd_ - valueBegin)};
            property.ObjectClass = objectClass;
            property.FirstLine = firstLine;
            property.LastLine = LineOf(previousEnd_ - 1);
            property.ObjectDepth = objectDepth_;
            if (!onProperty_(property)) return false;
        }
        return true;
    }

    bool Value(std::string_view objectClass, std::size_t depth) {
        if (depth >= kMaxFormNesting) return false;
        switch (token_.What) {
        case Kind::Integer:
        case Kind::Float: Next(); return true;
        case Kind::Name: return DottedName();
        case Kind::String: return Joined(Kind::String, '+');
        case Kind::Other: break;
        case Kind::EndOfText:
        case Kind::Broken: return false;
        }
        switch (*token_.Begin) {
        case '(':
            Next();
            while (!Is(')')) {
                if (!Value(objectClass, depth + 1)) return false;
            }
            Next();
            return true;
        case '[': return Set();
        case '{': return Data();
        case '<': return Collection(objectClass, depth);
        default: return false;
        }
    }

    // set = "[" [(identifier | number) {"," (identifier | number)}] "]", at its "[".
    bool Set() {
        Next();
        if (Is(']')) {
            Next();
            return true;
        }
        for (;;) {
            if (token_.What != Kind::Name && token_.What != Kind::Integer) return false;
            Next();
            if (Is(']')) {
                Next();
                return true;
            }
            if (!Is(',')) return false;
            Next();
        }
    }

    // data = "{" hexadecimal digits and blanks "}", at its "{".
    bool Data() {
        at_ = SkipOver(at_, kHexDigit | kBlank);
        if (at_ == end_ || *at_ != '}') return false;
        token_.End = ++at_;
        Next();
        return true;
    }

    // collection = "<" ("item" ["[" integer "]"] property* "end")* ">", at its "<".
    // An item's properties belong to the object that holds the collection.
    bool Collection(std::string_view objectClass, std::size_t depth) {
        Next();
        while (!Is('>')) {
            if (!IsWord("ITEM")) return false;
            Next();
            if (Is('[') && !Index()) return false;
            while (!IsWord("END")) {
                if (!Property(objectClass, depth + 1)) return false;
            }
            Next();
        }
        Next();
        return true;
    }

    // The line of `position`, counting line ends from where the last call
    // stopped: positions are asked for in the order of the text.
    std::size_t LineOf(const char* position) {
        for (; counted_ < position; ++counted_) {
            if (*counted_ == '\n' || (*counted_ == '\r' && (counted_ + 1 == end_ || counted_[1] != '\n'))) ++line_;
        }
        return line_;
    }

    const char* at_;
    const char* const end_;
    Token token_;
    const char* previousEnd_ = nullptr;
    const char* counted_;
    std::size_t line_ = 0;
    std::size_t objectDepth_ = 0;
    const FormPropertyWhile& onProperty_;
};

}  // namespace

bool ReadForm(std::string_view text, const FormPropertySink& onProperty) {
    if (!onProperty) return Reader(text, FormPropertyWhile{}).WholeForm();
    const FormPropertyWhile always = [&](const FormProperty& property) {
        onProperty(property);
        return true;
    };
    return Reader(text, always).WholeForm();
}

bool ReadFormWhile(std::string_view text, const FormPropertyWhile& onProperty) {
    return Reader(text, onProperty).WholeForm();
}

bool WouldBreakForm(std::string_view oldText, std::string_view newText) {
    return !ReadForm(newText) && ReadForm(oldText);
}

}  // namespace strakel

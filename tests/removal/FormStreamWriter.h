#pragma once
// The test suite's own writer of form streams: the bytes of values, for
// building streams by hand, and a writer that turns a form's text into its
// stream by the format's rules, the way back from the converter.
//
// The rules: an integer takes the smallest of 8, 16 and 32 bits that holds
// it, else 64; a number with a point or an exponent is a 10-byte float, or
// with the suffix s, c or d a single, a currency (the text counts
// ten-thousandths) or a date; a string whose characters all lie below 256
// is an 8-bit string (short up to 255 characters), otherwise a wide one;
// True, False, nil and Null are their own value types, any other name an
// identifier.

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace strakel::testing {

enum StreamValue : unsigned char {
    vaNull,
    vaList,
    vaInt8,
    vaInt16,
    vaInt32,
    vaExtended,
    vaString,
    vaIdent,
    vaFalse,
    vaTrue,
    vaBinary,
    vaSet,
    vaLString,
    vaNil,
    vaCollection,
    vaSingle,
    vaCurrency,
    vaDate,
    vaWString,
    vaInt64,
    vaUTF8String,
    vaDouble,
};

// Little-endian bytes of an unsigned value.
inline std::string LittleEndian(std::uint64_t value, unsigned size) {
    std::string bytes;
    for (unsigned i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

inline std::string Type(StreamValue type) { return std::string(1, static_cast<char>(type)); }
inline std::string Short(std::string_view text) { return static_cast<char>(text.size()) + std::string(text); }

inline std::string Int8(int value) { return Type(vaInt8) + LittleEndian(static_cast<std::uint8_t>(value), 1); }
inline std::string Int16(int value) { return Type(vaInt16) + LittleEndian(static_cast<std::uint16_t>(value), 2); }
inline std::string Int32(std::int32_t value) {
    return Type(vaInt32) + LittleEndian(static_cast<std::uint32_t>(value), 4);
}
inline std::string Int64(std::int64_t value) {
    return Type(vaInt64) + LittleEndian(static_cast<std::uint64_t>(value), 8);
}
// The smallest integer type that holds the value.
inline std::string Integer(std::int64_t value) {
    if (value >= -128 && value <= 127) return Int8(static_cast<int>(value));
    if (value >= -32768 && value <= 32767) return Int16(static_cast<int>(value));
    if (value >= INT32_MIN && value <= INT32_MAX) return Int32(static_cast<std::int32_t>(value));
    return Int64(value);
}

inline std::string Extended(long double value) {
    static_assert(sizeof(long double) >= 10, "the 10-byte float needs the x87 long double");
    char raw[sizeof(long double)] = {};
    std::memcpy(raw, &value, 10);
    return Type(vaExtended) + std::string(raw, 10);
}
inline std::string Single(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return Type(vaSingle) + LittleEndian(bits, 4);
}
inline std::string DoubleBits(StreamValue type, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, 8);
    return Type(type) + LittleEndian(bits, 8);
}
inline std::string Double(double value) { return DoubleBits(vaDouble, value); }
inline std::string Date(double value) { return DoubleBits(vaDate, value); }
inline std::string Currency(std::int64_t tenThousandths) {
    return Type(vaCurrency) + LittleEndian(static_cast<std::uint64_t>(tenThousandths), 8);
}

inline std::string String8(std::string_view bytes) {
    if (bytes.size() <= 255) return Type(vaString) + Short(bytes);
    return Type(vaLString) + LittleEndian(bytes.size(), 4) + std::string(bytes);
}
inline std::string LString(std::string_view bytes) {
    return Type(vaLString) + LittleEndian(bytes.size(), 4) + std::string(bytes);
}
inline std::string WString(const std::u16string& units) {
    std::string bytes = Type(vaWString) + LittleEndian(units.size(), 4);
    for (const char16_t unit : units) bytes += LittleEndian(unit, 2);
    return bytes;
}
inline std::string Utf8String(std::string_view bytes) {
    return Type(vaUTF8String) + LittleEndian(bytes.size(), 4) + std::string(bytes);
}
inline std::string Ident(std::string_view name) { return Type(vaIdent) + Short(name); }
inline std::string Binary(std::string_view data) {
    return Type(vaBinary) + LittleEndian(data.size(), 4) + std::string(data);
}
inline std::string Set(const std::vector<std::string>& names) {
    std::string bytes = Type(vaSet);
    for (const auto& name : names) bytes += Short(name);
    return bytes + '\0';
}
inline std::string List(const std::vector<std::string>& values) {
    std::string bytes = Type(vaList);
    for (const auto& value : values) bytes += value;
    return bytes + '\0';
}
inline std::string Property(std::string_view name, const std::string& value) { return Short(name) + value; }

// An object: an optional prefix, class and name, properties, children.
inline std::string Object(std::string_view className, std::string_view name, const std::string& properties,
                          const std::string& children = {}, std::string prefix = {}) {
    return prefix + Short(className) + Short(name) + properties + '\0' + children + '\0';
}
inline std::string Form(const std::string& properties, const std::string& children = {}) {
    return std::string("TPF0").append(Object("TForm1", "Form1", properties, children));
}

// The text of a form turned back into its stream. Throws
// std::runtime_error where the text is not a form.
class TextToStream {
public:
    static std::string Convert(std::string_view text) {
        TextToStream writer(text);
        std::string stream = "TPF0";
        writer.Object(stream);
        writer.SkipBlanks();
        if (writer.at_ != text.size()) writer.Fail("text after the form");
        return stream;
    }

private:
    explicit TextToStream(std::string_view text) : text_(text) {}

    [[noreturn]] void Fail(const std::string& what) const {
        throw std::runtime_error(what + " at " + std::to_string(at_));
    }

    void SkipBlanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\r' || text_[at_] == '\n')) ++at_;
    }
    char Peek() {
        SkipBlanks();
        return at_ < text_.size() ? text_[at_] : '\0';
    }
    void Expect(char c) {
        if (Peek() != c) Fail(std::string("'") + c + "' expected");
        ++at_;
    }
    static bool IsNameByte(char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' ||
               static_cast<unsigned char>(c) >= 0x80;
    }
    std::string Name() {
        SkipBlanks();
        const std::size_t start = at_;
        while (at_ < text_.size() && IsNameByte(text_[at_])) ++at_;
        if (at_ == start) Fail("name expected");
        return std::string(text_.substr(start, at_ - start));
    }
    bool NextIsWord(std::string_view word) {
        SkipBlanks();
        return text_.substr(at_, word.size()) == word &&
               (at_ + word.size() == text_.size() || !IsNameByte(text_[at_ + word.size()]));
    }
    std::int64_t IntegerText() {
        SkipBlanks();
        const std::size_t start = at_;
        if (at_ < text_.size() && text_[at_] == '-') ++at_;
        while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) ++at_;
        return std::stoll(std::string(text_.substr(start, at_ - start)));
    }

    void Object(std::string& stream) {
        const std::string keyword = Name();
        unsigned flags = keyword == "inherited" ? 1 : keyword == "inline" ? 4 : 0;
        if (flags == 0 && keyword != "object") Fail("object expected");
        std::string className = Name();
        std::string name;
        if (Peek() == ':') {
            ++at_;
            name = std::move(className);
            className = Name();
        }
        std::string position;
        if (Peek() == '[') {
            ++at_;
            flags |= 2;
            position = Integer(IntegerText());
            Expect(']');
        }
        if (flags != 0) stream += static_cast<char>(0xF0 | flags) + position;
        stream += Short(className) + Short(name);
        while (!NextIsWord("end") && !NextIsWord("object") && !NextIsWord("inherited") && !NextIsWord("inline"))
            Property(stream);
        stream += '\0';
        while (!NextIsWord("end")) Object(stream);
        Name();
        stream += '\0';
    }

    void Property(std::string& stream) {
        stream += Short(Name());
        Expect('=');
        Value(stream);
    }

    void Value(std::string& stream) {
        const char c = Peek();
        if (c == '(') {
            ++at_;
            stream += Type(vaList);
            while (Peek() != ')') Value(stream);
            ++at_;
            stream += '\0';
        } else if (c == '[') {
            ++at_;
            stream += Type(vaSet);
            while (Peek() != ']') {
                stream += Short(Name());
                if (Peek() == ',') ++at_;
            }
            ++at_;
            stream += '\0';
        } else if (c == '{') {
            ++at_;
            std::string data;
            while (Peek() != '}') {
                data += static_cast<char>(std::stoi(std::string(text_.substr(at_, 2)), nullptr, 16));
                at_ += 2;
            }
            ++at_;
            stream += Binary(data);
        } else if (c == '<') {
            ++at_;
            stream += Type(vaCollection);
            while (Peek() != '>') {
                if (Name() != "item") Fail("item expected");
                if (Peek() == '[') {
                    ++at_;
                    stream += Integer(IntegerText());
                    Expect(']');
                }
                stream += Type(vaList);
                while (!NextIsWord("end")) Property(stream);
                Name();
                stream += '\0';
            }
            ++at_;
            stream += '\0';
        } else if (c == '\'' || c == '#') {
            StringValue(stream);
        } else if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
            Number(stream);
        } else {
            const std::string name = Name();
            stream += name == "True"    ? Type(vaTrue)
                      : name == "False" ? Type(vaFalse)
                      : name == "nil"   ? Type(vaNil)
                      : name == "Null"  ? Type(vaNull)
                                        : Ident(name);
        }
    }

    void Number(std::string& stream) {
        const std::size_t start = at_;
        if (text_[at_] == '-') ++at_;
        bool isFloat = false;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '.' || c == 'E' || (c == '-' && text_[at_ - 1] == 'E')) {
                isFloat = true;
            } else if (!std::isdigit(static_cast<unsigned char>(c))) {
                break;
            }
            ++at_;
        }
        const std::string digits(text_.substr(start, at_ - start));
        const char suffix = at_ < text_.size() ? text_[at_] : '\0';
        if (suffix == 's' || suffix == 'c' || suffix == 'd') ++at_;
        if (suffix == 's') {
            stream += Single(std::strtof(digits.c_str(), nullptr));
        } else if (suffix == 'c') {
            stream += Currency(static_cast<std::int64_t>(std::llround(std::strtold(digits.c_str(), nullptr))));
        } else if (suffix == 'd') {
            stream += Date(std::strtod(digits.c_str(), nullptr));
        } else if (isFloat) {
            stream += Extended(std::strtold(digits.c_str(), nullptr));
        } else {
            stream += Integer(std::stoll(digits));
        }
    }

    // Quoted pieces and #n characters that touch, and those joined by "+"
    // across lines.
    void StringValue(std::string& stream) {
        std::u32string units;
        for (bool first = true;; first = false) {
            char c = at_ < text_.size() ? text_[at_] : '\0';
            if (first) c = Peek();
            if (c != '\'' && c != '#' && Peek() == '+') {
                ++at_;
                c = Peek();
                if (c != '\'' && c != '#') Fail("string expected after +");
            }
            if (c == '\'') {
                ++at_;
                for (;;) {
                    if (at_ >= text_.size() || text_[at_] == '\r' || text_[at_] == '\n') Fail("unclosed string");
                    if (text_[at_] == '\'') {
                        if (at_ + 1 < text_.size() && text_[at_ + 1] == '\'') {
                            units += U'\'';
                            at_ += 2;
                            continue;
                        }
                        ++at_;
                        break;
                    }
                    units += static_cast<unsigned char>(text_[at_++]);
                }
            } else if (c == '#') {
                ++at_;
                units += static_cast<char32_t>(IntegerText());
            } else {
                break;
            }
        }
        bool narrow = true;
        for (const char32_t unit : units) narrow = narrow && unit < 256;
        if (narrow) {
            std::string bytes;
            for (const char32_t unit : units) bytes += static_cast<char>(unit);
            stream += String8(bytes);
        } else {
            stream += WString(std::u16string(units.begin(), units.end()));
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace strakel::testing

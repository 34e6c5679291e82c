#include "BinaryForm.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace strakel {

BinaryFormError::BinaryFormError(const std::string& problem, std::size_t offset)
    : std::runtime_error(problem + " at offset " + std::to_string(offset)), offset_(offset) {}

namespace {

// The value types of the stream, by the byte that opens each value.
enum class Value : unsigned char {
    Null,
    List,
    Int8,
    Int16,
    Int32,
    Extended,
    String,
    Ident,
    False,
    True,
    Binary,
    Set,
    LString,
    Nil,
    Collection,
    Single,
    Currency,
    Date,
    WString,
    Int64,
    Utf8String,
    Double,
};

// The filer flags in the low half of an object's prefix byte (high half F).
constexpr unsigned kInherited = 1;
constexpr unsigned kChildPos = 2;
constexpr unsigned kInline = 4;

// The designer puts 64 characters of a string on a line and 32 bytes of
// binary data on a row.
constexpr std::size_t kCharsPerLine = 64;
constexpr std::size_t kBytesPerRow = 32;

// Objects, lists and collections nest no deeper than this. Forms nest a few
// dozen levels at most; the limit keeps a stream of nothing but list
// openings from exhausting the stack.
constexpr unsigned kDeepest = 256;

// An unsigned integer of any size, with just what spelling a float exactly
// takes: its words, least significant first, without high zero words.
class BigUnsigned {
public:
    explicit BigUnsigned(std::uint64_t value) {
        for (; value != 0; value >>= 32) words_.push_back(static_cast<std::uint32_t>(value));
    }

    void Multiply(std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (std::uint32_t& word : words_) {
            carry += std::uint64_t{word} * factor;
            word = static_cast<std::uint32_t>(carry);
            carry >>= 32;
        }
        if (carry != 0) words_.push_back(static_cast<std::uint32_t>(carry));
    }

    void MultiplyByPowerOfFive(unsigned exponent) {
        for (; exponent >= 13; exponent -= 13) Multiply(1220703125);  // 5^13
        std::uint32_t rest = 1;
        while (exponent-- > 0) rest *= 5;
        Multiply(rest);
    }

    void ShiftLeft(unsigned bits) {
        if (words_.empty()) return;
        words_.insert(words_.begin(), bits / 32, 0);
        const unsigned part = bits % 32;
        if (part == 0) return;
        std::uint32_t carry = 0;
        for (std::uint32_t& word : words_) {
            const std::uint32_t next = word >> (32 - part);
            word = (word << part) | carry;
            carry = next;
        }
        if (carry != 0) words_.push_back(carry);
    }

    void ShiftRightOne() {
        for (std::size_t i = 0; i < words_.size(); ++i) {
            words_[i] >>= 1;
            if (i + 1 < words_.size()) words_[i] |= words_[i + 1] << 31;
        }
        Trim();
    }

    // `other` is not larger.
    void Subtract(const BigUnsigned& other) {
        std::int64_t borrow = 0;
        for (std::size_t i = 0; i < words_.size(); ++i) {
            std::int64_t difference =
                std::int64_t{words_[i]} - borrow - (i < other.words_.size() ? other.words_[i] : 0);
            borrow = difference < 0;
            words_[i] = static_cast<std::uint32_t>(difference + (borrow << 32));
        }
        Trim();
    }

    int Compare(const BigUnsigned& other) const {
        if (words_.size() != other.words_.size()) return words_.size() < other.words_.size() ? -1 : 1;
        for (std::size_t i = words_.size(); i-- > 0;)
            if (words_[i] != other.words_[i]) return words_[i] < other.words_[i] ? -1 : 1;
        return 0;
    }

    // Divides by `divisor` where the quotient is below 2^62; leaves the
    // remainder.
    std::uint64_t DivideSmall(BigUnsigned divisor) {
        constexpr unsigned top = 61;
        divisor.ShiftLeft(top);
        std::uint64_t quotient = 0;
        for (unsigned bit = top + 1; bit-- > 0;) {
            if (Compare(divisor) >= 0) {
                Subtract(divisor);
                quotient |= std::uint64_t{1} << bit;
            }
            divisor.ShiftRightOne();
        }
        return quotient;
    }

private:
    void Trim() {
        while (!words_.empty() && words_.back() == 0) words_.pop_back();
    }

    std::vector<std::uint32_t> words_;
};

// The designer spells floats as general numbers of 15 significant digits.
constexpr int kPrecision = 15;
constexpr std::uint64_t kLeastOfPrecision = 100000000000000;  // 10^14
constexpr std::uint64_t kBeyondPrecision = 1000000000000000;  // 10^15
// From here on a currency's count rounds to 9.22337203685478E18, beyond
// what 64 bits hold.
constexpr std::uint64_t kCurrencyBeyondText = 9223372036854775000u;

// floor(mantissa * 2^exponent * 10^scale), below 2^62, and whether what
// the floor drops is a half or more.
struct Scaled {
    std::uint64_t Floor = 0;
    bool HalfOrMore = false;
};

// With 10^scale = 5^scale * 2^scale, the scaled value is the fraction
// N / D, N = mantissa * 5^fives * 2^twos where those are positive and D
// the rest. Most floats of a form need no more than 128 bits for both.
std::optional<Scaled> ScaledIn128Bits(std::uint64_t mantissa, int exponent, int scale) {
    __extension__ typedef unsigned __int128 Wide;  // g++ and mingw-w64 alike
    static constexpr auto kFives = [] {
        std::array<Wide, 55> fives{};
        fives[0] = 1;
        for (std::size_t i = 1; i < fives.size(); ++i) fives[i] = fives[i - 1] * 5;
        return fives;
    }();
    const int twos = exponent + scale;
    if (scale <= -static_cast<int>(kFives.size()) || scale >= static_cast<int>(kFives.size()) || twos <= -128 ||
        twos >= 128)
        return std::nullopt;
    const auto fits = [](Wide value, Wide factor) { return value <= ~Wide{0} / factor; };
    Wide numerator = mantissa;
    Wide denominator = 1;
    Wide& fived = scale >= 0 ? numerator : denominator;
    const Wide fives = kFives[static_cast<std::size_t>(scale >= 0 ? scale : -scale)];
    if (!fits(fived, fives)) return std::nullopt;
    fived *= fives;
    Wide& doubled = twos >= 0 ? numerator : denominator;
    const unsigned shift = static_cast<unsigned>(twos >= 0 ? twos : -twos);
    if (shift > 0 && (doubled >> (128 - shift)) != 0) return std::nullopt;
    doubled <<= shift;
    const Wide quotient = numerator / denominator;
    if (quotient >> 62 != 0) return std::nullopt;
    const Wide rest = numerator % denominator;
    return Scaled{static_cast<std::uint64_t>(quotient), rest >= denominator - rest};
}

// The same for any float, in integers of any size.
Scaled ScaledExactly(std::uint64_t mantissa, int exponent, int scale) {
    BigUnsigned numerator(mantissa);
    BigUnsigned denominator(1);
    (scale >= 0 ? numerator : denominator).MultiplyByPowerOfFive(static_cast<unsigned>(scale >= 0 ? scale : -scale));
    const int twos = exponent + scale;
    (twos >= 0 ? numerator : denominator).ShiftLeft(static_cast<unsigned>(twos >= 0 ? twos : -twos));
    Scaled scaled;
    scaled.Floor = numerator.DivideSmall(denominator);
    numerator.ShiftLeft(1);
    scaled.HalfOrMore = numerator.Compare(denominator) >= 0;
    return scaled;
}

// The text of mantissa * 2^exponent (mantissa not 0): its first 15
// significant digits, rounded half away from zero, without trailing zeros;
// `decimalExponent` such that the value is 0.DIGITS * 10^decimalExponent.
std::string SignificantDigits(std::uint64_t mantissa, int exponent, int& decimalExponent) {
    // 2^(bits-1) <= value < 2^bits, so the value's k is this one or the
    // next, and the scaled value has 15 or 16 digits before its point.
    const int bits = 64 - std::countl_zero(mantissa) + exponent;
    int k = static_cast<int>(std::floor((bits - 1) * 0.30102999566398120)) + 1;
    const int scale = kPrecision - k;
    const std::optional<Scaled> fast = ScaledIn128Bits(mantissa, exponent, scale);
    Scaled scaled = fast ? *fast : ScaledExactly(mantissa, exponent, scale);
    if (scaled.Floor >= kBeyondPrecision) {
        // A tenth of it: the digit dropped decides the rounding alone,
        // since what was dropped before it is less than one.
        scaled.HalfOrMore = scaled.Floor % 10 >= 5;
        scaled.Floor /= 10;
        ++k;
    }
    std::uint64_t digits = scaled.Floor;
    if (scaled.HalfOrMore && ++digits == kBeyondPrecision) {
        digits = kLeastOfPrecision;
        ++k;
    }
    char text[24];
    const char* end = std::to_chars(text, text + sizeof text, digits).ptr;
    while (end[-1] == '0') --end;
    decimalExponent = k;
    return std::string(text, static_cast<std::size_t>(end - text));
}

// A float as the designer's general format spells it: fixed notation from
// 0.00001 up to 15 digits before the point, otherwise "D.DDDE[-]X".
void AppendFloat(std::string& text, bool negative, std::uint64_t mantissa, int exponent) {
    if (mantissa == 0) {
        text += '0';
        return;
    }
    int k = 0;
    const std::string digits = SignificantDigits(mantissa, exponent, k);
    const int count = static_cast<int>(digits.size());
    if (negative) text += '-';
    if (k > kPrecision || k < -4) {
        text += digits[0];
        if (count > 1) text.append(".").append(digits, 1);
        text.append("E").append(std::to_string(k - 1));
    } else if (k <= 0) {
        text.append("0.").append(static_cast<std::size_t>(-k), '0').append(digits);
    } else if (count <= k) {
        text.append(digits).append(static_cast<std::size_t>(k - count), '0');
    } else {
        text.append(digits, 0, static_cast<std::size_t>(k)).append(".").append(digits, static_cast<std::size_t>(k));
    }
}

// A name of the stream that the text form can hold as it stands: letters,
// digits and "_" (and bytes beyond ASCII), not opening with a digit; where
// `dotted`, several such joined by "." (Font.Name, a property; an
// identifier naming another module's component).
bool IsTextName(std::string_view name, bool dotted) {
    bool segmentStart = true;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u == '.' && dotted && !segmentStart) {
            segmentStart = true;
            continue;
        }
        const bool digit = u >= '0' && u <= '9';
        if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || digit || u == '_' || u >= 0x80) ||
            (digit && segmentStart))
            return false;
        segmentStart = false;
    }
    return !segmentStart;
}

// Whether `name` is `word` (lower case) in any letter case.
bool SameWord(std::string_view name, std::string_view word) {
    if (name.size() != word.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if ((name[i] | 0x20) != word[i]) return false;
    return true;
}

// A character the designer writes between quotes; any other is "#n".
bool IsPlain(std::uint32_t unit) { return unit >= 0x20 && unit < 0x7F && unit != '\''; }

constexpr std::string_view kSignature = "TPF0";
constexpr std::string_view kResourceHeader("\xFF\x0A\x00", 3);

class Converter {
public:
    explicit Converter(std::string_view bytes) : bytes_(bytes), end_(bytes.size()) { text_.reserve(bytes.size() * 2); }

    std::string Convert() {
        const std::size_t fileEnd = bytes_.size();
        if (bytes_.starts_with(kResourceHeader)) SkipResourceHeader();
        if (Take(kSignature.size()) != kSignature) throw BinaryFormError("no form stream signature", at_ - 4);
        Object(0);
        if (at_ != end_) throw BinaryFormError("bytes left after the end of the form", at_);
        if (end_ != fileEnd) throw BinaryFormError("bytes left after the end of the resource", end_);
        return std::move(text_);
    }

private:
    // The 16-bit resource header: type RT_RCDATA (FF 0A 00), the name (FF
    // and an ordinal, or text up to a zero byte), flags, and the size of
    // the stream that follows.
    void SkipResourceHeader() {
        at_ = 3;
        if (Peek() == 0xFF) {
            Take(3);
        } else {
            const std::size_t zero = bytes_.find('\0', at_);
            if (zero == std::string_view::npos) throw BinaryFormError("the stream is cut off", end_);
            at_ = zero + 1;
        }
        Take(2);
        const std::uint32_t size = Unsigned32();
        if (size > end_ - at_) throw BinaryFormError("the stream is cut off", end_);
        end_ = at_ + size;
    }

    // Reading. Every read past the end of the stream says where it ends.
    void Need(std::size_t count) const {
        if (count > end_ - at_) throw BinaryFormError("the stream is cut off", end_);
    }
    unsigned char Peek() const {
        Need(1);
        return static_cast<unsigned char>(bytes_[at_]);
    }
    unsigned char Byte() {
        const unsigned char byte = Peek();
        ++at_;
        return byte;
    }
    std::string_view Take(std::size_t count) {
        Need(count);
        const std::string_view taken = bytes_.substr(at_, count);
        at_ += count;
        return taken;
    }
    std::uint64_t Unsigned(unsigned size) {
        const std::string_view taken = Take(size);
        std::uint64_t value = 0;
        for (unsigned i = size; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(taken[i]);
        return value;
    }
    std::uint32_t Unsigned32() { return static_cast<std::uint32_t>(Unsigned(4)); }
    std::string_view ShortString() { return Take(Byte()); }

    // A class, object or set element name, or (`dotted`) a property name
    // or an identifier.
    enum class Dots : bool { No, Yes };
    std::string_view Name(Dots dots, bool mayBeEmpty = false) {
        const std::size_t at = at_;
        const std::string_view name = ShortString();
        if (!(mayBeEmpty && name.empty()) && !IsTextName(name, dots == Dots::Yes))
            throw BinaryFormError("a name the text form cannot hold", at);
        return name;
    }

    // A property's name: in the text, one of the words that end a list of
    // properties would end it there, also as its first part (End.Value).
    std::string_view PropertyName() {
        const std::size_t at = at_;
        const std::string_view name = Name(Dots::Yes);
        const std::string_view first = name.substr(0, name.find('.'));
        for (const std::string_view word : {"end", "object", "inherited", "inline"})
            if (SameWord(first, word)) throw BinaryFormError("a property name the text form cannot hold", at);
        return name;
    }

    // The end of a list: the zero byte, taken when it stands next.
    bool AtListEnd() {
        if (Peek() != 0) return false;
        ++at_;
        return true;
    }

    // An integer of 8, 16 or 32 bits, as an order index or position takes.
    bool NextIsInteger() const {
        const auto type = static_cast<Value>(Peek());
        return type == Value::Int8 || type == Value::Int16 || type == Value::Int32;
    }
    std::int64_t Integer() {
        const std::size_t at = at_;
        switch (static_cast<Value>(Byte())) {
        case Value::Int8: return static_cast<std::int8_t>(Unsigned(1));
        case Value::Int16: return static_cast<std::int16_t>(Unsigned(2));
        case Value::Int32: return static_cast<std::int32_t>(Unsigned(4));
        default: throw BinaryFormError("an integer expected", at);
        }
    }

    // Nesting, counted and bounded.
    class Level {
    public:
        Level(Converter& converter, std::size_t at) : depth_(converter.depth_) {
            if (++depth_ > kDeepest) throw BinaryFormError("nested too deeply", at);
        }
        ~Level() { --depth_; }
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;

    private:
        unsigned& depth_;
    };

    // Writing.
    void Indent(unsigned level) { text_.append(std::size_t{2} * level, ' '); }
    void NewLine(unsigned level) {
        text_ += "\r\n";
        Indent(level);
    }
    void AppendInteger(std::int64_t value) {
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        text_.append(buffer, result.ptr);
    }

    void Object(unsigned level) {
        const std::size_t at = at_;
        const Level nested(*this, at);
        unsigned flags = 0;
        std::int64_t position = 0;
        if ((Peek() & 0xF0) == 0xF0) {
            flags = Byte() & 0x0F;
            if ((flags & ~(kInherited | kChildPos | kInline)) != 0) throw BinaryFormError("unknown filer flags", at);
            if ((flags & kChildPos) != 0) position = Integer();
        }
        const std::string_view className = Name(Dots::No);
        const std::string_view objectName = Name(Dots::No, true);
        Indent(level);
        text_ += (flags & kInherited) != 0 ? "inherited " : (flags & kInline) != 0 ? "inline " : "object ";
        if (!objectName.empty()) text_.append(objectName).append(": ");
        text_ += className;
        if ((flags & kChildPos) != 0) {
            text_ += " [";
            AppendInteger(position);
            text_ += ']';
        }
        text_ += "\r\n";
        while (!AtListEnd()) Property(level + 1);
        while (!AtListEnd()) Object(level + 1);
        Indent(level);
        text_ += "end\r\n";
    }

    void Property(unsigned level) {
        Indent(level);
        text_.append(PropertyName()).append(" = ");
        PropertyValue(level);
        text_ += "\r\n";
    }

    // A value whose first line stands at `level`; further lines of it stand
    // one level deeper.
    void PropertyValue(unsigned level) {
        const std::size_t at = at_;
        switch (static_cast<Value>(Byte())) {
        case Value::List: {
            const Level nested(*this, at);
            text_ += '(';
            while (!AtListEnd()) {
                NewLine(level + 1);
                PropertyValue(level + 1);
            }
            text_ += ')';
            break;
        }
        case Value::Int8: AppendInteger(static_cast<std::int8_t>(Unsigned(1))); break;
        case Value::Int16: AppendInteger(static_cast<std::int16_t>(Unsigned(2))); break;
        case Value::Int32: AppendInteger(static_cast<std::int32_t>(Unsigned(4))); break;
        case Value::Int64: AppendInteger(static_cast<std::int64_t>(Unsigned(8))); break;
        case Value::Extended: Extended(at); break;
        case Value::Single: {
            const auto bits = static_cast<std::uint32_t>(Unsigned(4));
            IeeeFloat(at, bits >> 31, (bits >> 23) & 0xFF, bits & 0x7FFFFF, 8, 23);
            text_ += 's';
            break;
        }
        case Value::Double: IeeeDouble(at); break;
        case Value::Date:
            IeeeDouble(at);
            text_ += 'd';
            break;
        case Value::Currency: {
            // Ten-thousandths, spelled as a float of that count. Rounded to
            // 15 digits, a count this large reads back beyond 64 bits.
            const auto count = static_cast<std::int64_t>(Unsigned(8));
            const std::uint64_t magnitude = count < 0 ? 0 - static_cast<std::uint64_t>(count) : count;
            if (magnitude >= kCurrencyBeyondText) throw BinaryFormError("a currency the text form cannot hold", at);
            AppendFloat(text_, count < 0, magnitude, 0);
            text_ += 'c';
            break;
        }
        case Value::String: Quoted8(ShortString(), level); break;
        case Value::LString: Quoted8(Take(Unsigned32()), level); break;
        case Value::WString: {
            const std::uint64_t count = Unsigned32();
            const std::string_view units = Take(count * 2);
            Quoted(
                count,
                [units](std::size_t i) {
                    return static_cast<std::uint32_t>(static_cast<unsigned char>(units[2 * i]) |
                                                      static_cast<unsigned char>(units[2 * i + 1]) << 8);
                },
                level);
            break;
        }
        case Value::Utf8String: {
            const std::size_t start = at_ + 4;
            const std::vector<char16_t> units = Utf16Of(Take(Unsigned32()), start);
            Quoted(
                units.size(), [&units](std::size_t i) { return std::uint32_t{units[i]}; }, level);
            break;
        }
        case Value::Ident: text_ += Name(Dots::Yes); break;
        case Value::False: text_ += "False"; break;
        case Value::True: text_ += "True"; break;
        case Value::Nil: text_ += "nil"; break;
        case Value::Null: text_ += "Null"; break;
        case Value::Binary: BinaryData(Take(Unsigned32()), level); break;
        case Value::Set: {
            text_ += '[';
            for (bool first = true; !AtListEnd(); first = false) {
                if (!first) text_ += ", ";
                text_ += Name(Dots::No);
            }
            text_ += ']';
            break;
        }
        case Value::Collection: Collection(at, level); break;
        default:
            throw BinaryFormError("unknown value type " + std::to_string(static_cast<unsigned char>(bytes_[at])), at);
        }
    }

    void Collection(std::size_t at, unsigned level) {
        const Level nested(*this, at);
        text_ += '<';
        while (!AtListEnd()) {
            NewLine(level + 1);
            text_ += "item";
            if (NextIsInteger()) {
                text_ += " [";
                AppendInteger(Integer());
                text_ += ']';
            }
            text_ += "\r\n";
            const std::size_t itemAt = at_;
            const Level item(*this, itemAt);
            if (static_cast<Value>(Byte()) != Value::List)
                throw BinaryFormError("a collection item without its property list", itemAt);
            while (!AtListEnd()) Property(level + 2);
            Indent(level + 1);
            text_ += "end";
        }
        text_ += '>';
    }

    // The 10-byte float: 64 bits of mantissa with its integer bit, then the
    // sign and a 15-bit exponent biased by 16383.
    void Extended(std::size_t at) {
        const std::uint64_t mantissa = Unsigned(8);
        const auto signAndExponent = static_cast<unsigned>(Unsigned(2));
        const unsigned exponent = signAndExponent & 0x7FFF;
        const bool hasIntegerBit = (mantissa >> 63) != 0;
        // Infinities, NaNs and unnormals have no spelling that reads back.
        if (exponent == 0x7FFF || (exponent != 0 && !hasIntegerBit))
            throw BinaryFormError("a float the text form cannot hold", at);
        AppendFloat(text_, (signAndExponent >> 15) != 0, mantissa,
                    static_cast<int>(exponent == 0 ? 1 : exponent) - 16383 - 63);
    }

    void IeeeDouble(std::size_t at) {
        const std::uint64_t bits = Unsigned(8);
        IeeeFloat(at, static_cast<unsigned>(bits >> 63), static_cast<unsigned>((bits >> 52) & 0x7FF),
                  bits & ((std::uint64_t{1} << 52) - 1), 11, 52);
    }

    // A binary float of `exponentBits` and `fractionBits`.
    void IeeeFloat(std::size_t at, unsigned sign, unsigned exponent, std::uint64_t fraction, unsigned exponentBits,
                   unsigned fractionBits) {
        const unsigned all = (1u << exponentBits) - 1;
        if (exponent == all) throw BinaryFormError("a float the text form cannot hold", at);
        const int bias = static_cast<int>(all >> 1);
        const std::uint64_t mantissa = exponent == 0 ? fraction : fraction | std::uint64_t{1} << fractionBits;
        AppendFloat(text_, sign != 0, mantissa,
                    static_cast<int>(exponent == 0 ? 1 : exponent) - bias - static_cast<int>(fractionBits));
    }

    // The UTF-16 units of UTF-8 bytes that begin at offset `start`;
    // anything but well-formed UTF-8 stops the conversion.
    static std::vector<char16_t> Utf16Of(std::string_view bytes, std::size_t start) {
        std::vector<char16_t> units;
        units.reserve(bytes.size());
        for (std::size_t i = 0; i < bytes.size();) {
            const auto lead = static_cast<unsigned char>(bytes[i]);
            const std::size_t length = lead < 0x80                   ? 1
                                       : lead >= 0xC2 && lead < 0xE0 ? 2
                                       : lead >= 0xE0 && lead < 0xF0 ? 3
                                       : lead >= 0xF0 && lead < 0xF5 ? 4
                                                                     : 0;
            if (length == 0 || length > bytes.size() - i) throw BinaryFormError("malformed UTF-8", start + i);
            std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
            for (std::size_t k = 1; k < length; ++k) {
                const auto next = static_cast<unsigned char>(bytes[i + k]);
                if ((next & 0xC0) != 0x80) throw BinaryFormError("malformed UTF-8", start + i);
                code = code << 6 | (next & 0x3F);
            }
            static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
            if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000))
                throw BinaryFormError("malformed UTF-8", start + i);
            if (code >= 0x10000) {
                units.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
                units.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
            } else {
                units.push_back(static_cast<char16_t>(code));
            }
            i += length;
        }
        return units;
    }

    void Quoted8(std::string_view bytes, unsigned level) {
        Quoted(
            bytes.size(), [bytes](std::size_t i) { return std::uint32_t{static_cast<unsigned char>(bytes[i])}; },
            level);
    }

    // A string of `length` characters, unitAt(i) giving each: runs of
    // plain characters between quotes, every other character as "#n"; one
    // longer than a line starts on a line of its own, and after every 64
    // characters the text goes on with " +" on the next line.
    template <class UnitAt>
    void Quoted(std::size_t length, const UnitAt& unitAt, unsigned level) {
        if (length == 0) {
            text_ += "''";
            return;
        }
        const unsigned inner = level + 1;
        if (length > kCharsPerLine) NewLine(inner);
        std::size_t lineStart = 0;
        for (std::size_t i = 0; i < length;) {
            std::uint32_t unit = unitAt(i);
            if (IsPlain(unit)) {
                text_ += '\'';
                do {
                    text_ += static_cast<char>(unit);
                    if (++i == length) break;
                    unit = unitAt(i);
                } while (IsPlain(unit) && i - lineStart < kCharsPerLine);
                text_ += '\'';
            } else {
                text_ += '#';
                AppendInteger(unit);
                ++i;
            }
            if (i - lineStart >= kCharsPerLine && i < length) {
                text_ += " +";
                NewLine(inner);
                lineStart = i;
            }
        }
    }

    // Hexadecimal, upper case; 32 bytes or more go on rows of their own.
    void BinaryData(std::string_view data, unsigned level) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        text_ += '{';
        const bool rows = data.size() >= kBytesPerRow;
        for (std::size_t row = 0; row < data.size(); row += kBytesPerRow) {
            if (rows) NewLine(level + 1);
            const std::size_t count = std::min(kBytesPerRow, data.size() - row);
            const std::size_t old = text_.size();
            text_.resize(old + 2 * count);
            char* out = text_.data() + old;
            for (std::size_t i = 0; i < count; ++i) {
                const auto byte = static_cast<unsigned char>(data[row + i]);
                *out++ = kHex[byte >> 4];
                *out++ = kHex[byte & 0x0F];
            }
        }
        text_ += '}';
    }

    const std::string_view bytes_;
    std::size_t end_;
    std::size_t at_ = 0;
    unsigned depth_ = 0;
    std::string text_;
};

}  // namespace

bool BeginsAsBinaryForm(std::string_view bytes) {
    return bytes.starts_with(kSignature) || bytes.starts_with(kResourceHeader);
}

std::string BinaryFormToText(std::string_view bytes) { return Converter(bytes).Convert(); }

}  // namespace strakel

// The digits of every float the converter writes, against the C library's
// exactly rounded printf of the same value (glibc's, for the 10-byte float
// too).

#include "BinaryForm.h"
#include "FormStreamWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>

namespace strakel {
namespace {

using namespace strakel::testing;

// The significant digits without trailing zeros, and the power of ten of
// the first: "0.00012" and "1.2E-4" both give {"12", -4}.
std::pair<std::string, int> Significant(std::string text) {
    int exponent = 0;
    if (const std::size_t e = text.find_first_of("Ee"); e != std::string::npos) {
        exponent = std::stoi(text.substr(e + 1));
        text.erase(e);
    }
    if (!text.empty() && text[0] == '-') text.erase(0, 1);
    const std::size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    std::string digits = whole + (point == std::string::npos ? "" : text.substr(point + 1));
    int first = static_cast<int>(whole.size()) - 1 + exponent;
    while (digits.size() > 1 && digits[0] == '0') {
        digits.erase(0, 1);
        --first;
    }
    digits.erase(digits.find_last_not_of('0') + 1);
    return {digits, first};
}

// The one property's value as the converter writes it, suffix dropped.
std::string ConvertedValue(const std::string& value) {
    const std::string text = BinaryFormToText(Form(Property("A", value)));
    const std::size_t start = text.find("A = ") + 4;
    std::string spelled = text.substr(start, text.find('\r', start) - start);
    if (spelled.back() == 's' || spelled.back() == 'd') spelled.pop_back();
    return spelled;
}

std::string Printed(long double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.14Le", value);
    return text;
}

// Whether the value lies halfway between two numbers of 15 digits, where
// printf rounds to even and the designer away from zero (a case of its own
// in BinaryFormTest.cpp).
bool IsTie(long double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.40Le", value);
    const std::string digits(text + (text[0] == '-' ? 1 : 0));
    return digits.compare(16, 26, "50000000000000000000000000") == 0;
}

TEST(BinaryFormFloats, HaveTheFifteenDigitsOfTheExactValue) {
    std::mt19937_64 random(15);
    for (int i = 0; i < 6000; ++i) {
        // Half of them over the whole range, half near 1.
        const bool wide = i % 2 == 0;
        const std::uint64_t mantissa = random() | std::uint64_t{1} << 63;
        const unsigned exponent = wide ? 1 + random() % 32766 : 16383 - 300 + random() % 600;
        std::string extended = Type(vaExtended);
        extended += LittleEndian(mantissa, 8);
        extended += LittleEndian(exponent, 2);
        long double value;
        std::memcpy(&value, extended.data() + 1, 10);
        SCOPED_TRACE(Printed(value));
        if (IsTie(value)) continue;
        ASSERT_EQ(Significant(ConvertedValue(extended)), Significant(Printed(value)));

        std::uint64_t bits = random();
        if (!wide) bits = (bits & ~(std::uint64_t{0x7FF} << 52)) | std::uint64_t{1023 - 100 + random() % 200} << 52;
        if (((bits >> 52) & 0x7FF) == 0x7FF) continue;
        double number;
        std::memcpy(&number, &bits, 8);
        if (number == 0) continue;
        SCOPED_TRACE(Printed(number));
        if (IsTie(number)) continue;
        ASSERT_EQ(Significant(ConvertedValue(Date(number))), Significant(Printed(number)));

        const float single = static_cast<float>(number);
        if (single == 0 || single != single || single - single != 0) continue;
        if (IsTie(single)) continue;
        ASSERT_EQ(Significant(ConvertedValue(Single(single))), Significant(Printed(single)));
    }
}

}  // namespace
}  // namespace strakel

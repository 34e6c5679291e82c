#include "PrintableText.h"

namespace strakel::cli {

namespace {

bool IsControl(unsigned char byte) { return byte < 32 || byte == 127; }

bool NeedsQuotes(std::string_view text) {
    if (text.starts_with('"')) return true;
    for (const unsigned char byte : text)
        if (IsControl(byte)) return true;
    return false;
}

}  // namespace

std::string PrintableText(std::string_view text) {
    if (!NeedsQuotes(text)) return std::string(text);
    std::string result = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': result += "\\\""; break;
        case '\\': result += "\\\\"; break;
        case '\t': result += "\\t"; break;
        case '\n': result += "\\n"; break;
        case '\r': result += "\\r"; break;
        default:
            if (IsControl(byte)) {
                result += '\\';
                result += static_cast<char>('0' + (byte >> 6));
                result += static_cast<char>('0' + ((byte >> 3) & 7));
                result += static_cast<char>('0' + (byte & 7));
            } else {
                result += c;
            }
        }
    }
    result += '"';
    return result;
}

}  // namespace strakel::cli

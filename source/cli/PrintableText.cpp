#include "PrintableText.h"

#include <array>

namespace strakel::cli {

namespace {

bool IsControl(unsigned char byte) { return byte < 32 || byte == 127; }

bool NeedsQuotes(std::string_view text) {
    if (text.starts_with('"')) return true;
    for (const unsigned char byte : text)
        if (IsControl(byte)) return true;
    return false;
}

// The run's messages that name a path: the text before it and after it.
struct PathMessage {
    std::string_view Before;
    std::string_view After;
};

constexpr std::array kPathMessages{
    PathMessage{"Can not create back up copy for file: ", "\r\nFile is not processed."},
    PathMessage{"Can not remove properties from file: ",
                "\r\nThe result would not be a valid form file. File is not processed."},
    PathMessage{"Cannot open file ", ""},
    PathMessage{"Cannot create file ", ""},
};

// Each CR LF-separated piece printable on its own, joined by LF.
std::string PrintableLines(std::string_view text) {
    std::string result;
    for (;;) {
        const std::size_t end = text.find("\r\n");
        result += PrintableText(text.substr(0, end));
        if (end == std::string_view::npos) return result;
        result += '\n';
        text.remove_prefix(end + 2);
    }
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

std::string PrintableMessage(std::string_view text) {
    for (const PathMessage& message : kPathMessages) {
        if (text.size() < message.Before.size() + message.After.size() || !text.starts_with(message.Before) ||
            !text.ends_with(message.After))
            continue;
        const std::string_view path =
            text.substr(message.Before.size(), text.size() - message.Before.size() - message.After.size());
        return PrintableLines(message.Before) + PrintableText(path) + PrintableLines(message.After);
    }
    return PrintableLines(text);
}

}  // namespace strakel::cli

#include "Diagnostics.h"

#include "FormText.h"
#include "Host.h"
#include "PrintableText.h"

namespace strakel::cli {

namespace {

// GitHub's workflow commands read %, CR and LF as escapes in a message,
// and also "," and ":" in a property such as file=.
std::string GithubEscaped(std::string_view text, bool property) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '%': escaped += "%25"; break;
        case '\r': escaped += "%0D"; break;
        case '\n': escaped += "%0A"; break;
        case ':': escaped += property ? "%3A" : ":"; break;
        case ',': escaped += property ? "%2C" : ","; break;
        default: escaped += c;
        }
    }
    return escaped;
}

// The property's name on a line that assigns it: the text before " =",
// without the indent.
std::string_view AssignedName(std::string_view line) {
    const std::size_t begin = line.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return {};
    return line.substr(begin, line.find(" =", begin) - begin);
}

}  // namespace

std::string LineDiagnostics(const std::string& path, std::string_view bytes, const PropertyPatterns& patterns,
                            const std::vector<RuleInForce>& inForce, ReportFormat format) {
    const std::string shownPath = PrintableText(path);
    const auto reportLine = [&](std::size_t number, const std::string& message) {
        if (format == ReportFormat::Github)
            return "::warning file=" + GithubEscaped(shownPath, true) + ",line=" + std::to_string(number) +
                   "::" + GithubEscaped(message, false) + "\n";
        return shownPath + ":" + std::to_string(number) + ": " + message + "\n";
    };
    // A binary form file that a run would turn into text has no lines of
    // its own to name.
    if (bytes.empty()) return reportLine(1, "converts the binary form to text");

    std::vector<RemovedLine> removed;
    FormTextBuilder unused;
    patterns.FilterFormBytes(bytes, unused, &removed);

    std::string report;
    FormLineReader reader(bytes);
    FormLine line;
    std::size_t number = 0;
    std::string_view property;
    for (const RemovedLine& gone : removed) {
        // Lines are counted as the filter cuts them: at CR LF, CR or LF.
        while (reader.Next(line)) {
            ++number;
            if (static_cast<std::size_t>(line.Text.data() - bytes.data()) == gone.Offset) break;
        }
        const RuleInForce& by = inForce[gone.Pattern];
        // A value's further lines belong to the property that opened it.
        if (!gone.InValue) property = AssignedName(line.Text);
        const std::string message = "removes " + PrintableText(host::FormTextShown(property)) + " (" +
                                    (by.IsRule ? "rule " : "name ") + PrintableText(host::FormTextShown(by.Text)) + ")";
        report += reportLine(number, message);
    }
    return report;
}

}  // namespace strakel::cli

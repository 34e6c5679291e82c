#include "UnifiedDiff.h"

#include "PrintableText.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace strakel::cli {

namespace {

constexpr std::size_t kContext = 3;

struct Line {
    std::string_view Text;
    std::string_view End;  // "\r\n", "\n", "\r" or "" for a last line without one

    bool operator==(const Line&) const = default;
};

// Where `byte` next stands at or after `from`; the size when nowhere.
std::size_t NextOf(std::string_view bytes, char byte, std::size_t from) {
    const void* found = std::memchr(bytes.data() + from, byte, bytes.size() - from);
    return found ? static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data()) : bytes.size();
}

std::vector<Line> SplitLines(std::string_view bytes) {
    std::vector<Line> lines;
    // The next CR and the next LF, each looked for once.
    std::size_t nextCr = NextOf(bytes, '\r', 0);
    std::size_t nextLf = NextOf(bytes, '\n', 0);
    std::size_t start = 0;
    while (start < bytes.size()) {
        if (nextCr < start) nextCr = NextOf(bytes, '\r', start);
        if (nextLf < start) nextLf = NextOf(bytes, '\n', start);
        const std::size_t end = std::min(nextCr, nextLf);
        if (end == bytes.size()) {
            lines.push_back({bytes.substr(start), {}});
            break;
        }
        const std::size_t endLength = end == nextCr && nextLf == end + 1 ? 2 : 1;
        lines.push_back({bytes.substr(start, end - start), bytes.substr(end, endLength)});
        start = end + endLength;
    }
    return lines;
}

enum class Step { Keep, Remove, Add };

struct Edit {
    Step Kind;
    std::size_t Old;  // the old line kept or removed
    std::size_t New;  // the new line kept or added
};

// The old lines that `newLines` keeps, found leftmost first, as an edit
// script; none when the new lines are not a subsequence under `same`.
template <typename Same>
std::vector<Edit> KeptLines(const std::vector<Line>& oldLines, const std::vector<Line>& newLines, Same same,
                            bool& found) {
    std::vector<Edit> edits;
    std::size_t next = 0;
    for (std::size_t i = 0; i < oldLines.size(); ++i) {
        if (next < newLines.size() && same(oldLines[i], newLines[next]))
            edits.push_back({Step::Keep, i, next++});
        else
            edits.push_back({Step::Remove, i, next});
    }
    found = next == newLines.size();
    return edits;
}

std::vector<Edit> ReplaceAll(const std::vector<Line>& oldLines, const std::vector<Line>& newLines) {
    std::vector<Edit> edits;
    for (std::size_t i = 0; i < oldLines.size(); ++i) edits.push_back({Step::Remove, i, 0});
    for (std::size_t j = 0; j < newLines.size(); ++j) edits.push_back({Step::Add, oldLines.size(), j});
    return edits;
}

void AppendLine(std::string& out, char prefix, const Line& line) {
    out += prefix;
    out += line.Text;
    if (line.End.empty()) {
        out += "\n\\ No newline at end of file\n";
        return;
    }
    out += line.End == "\r\n" ? "\r\n" : "\n";
}

// "a,b" as diff -u writes a range: b left out when it is 1, and an empty
// range starting at the line before it.
std::string Range(std::size_t first, std::size_t count) {
    if (count == 1) return std::to_string(first + 1);
    return std::to_string(count == 0 ? first : first + 1) + "," + std::to_string(count);
}

std::string HeaderLine(std::string_view marker, std::string_view path, std::string_view note) {
    std::string line(marker);
    line += ' ';
    const std::string printable = PrintableText(path);
    line += printable;
    const bool blankInName = printable.front() != '"' && printable.find(' ') != std::string::npos;
    if (!note.empty() || blankInName) line += '\t';
    line += note;
    line += '\n';
    return line;
}

}  // namespace

std::string UnifiedDiff(std::string_view path, std::string_view oldBytes, std::string_view newBytes) {
    const std::vector<Line> oldLines = SplitLines(oldBytes);
    const std::vector<Line> newLines = SplitLines(newBytes);

    bool exact = false;
    bool byText = false;
    std::vector<Edit> edits = KeptLines(oldLines, newLines, std::equal_to<Line>(), exact);
    if (!exact)
        edits = KeptLines(oldLines, newLines, [](const Line& a, const Line& b) { return a.Text == b.Text; }, byText);
    if (!exact && !byText) edits = ReplaceAll(oldLines, newLines);

    const bool loneCr = std::any_of(oldLines.begin(), oldLines.end(), [](const Line& l) { return l.End == "\r"; });
    std::string out = HeaderLine("---", path, loneCr ? "(CR line ends shown as LF)" : "");
    out += HeaderLine("+++", path, !exact && byText ? "(line ends become CR LF)" : "");

    // A hunk runs from the context before one change to the context after
    // the last change whose context touches or overlaps that of the change
    // before it, as diff -u joins them.
    std::size_t at = 0;
    while (at < edits.size()) {
        while (at < edits.size() && edits[at].Kind == Step::Keep) ++at;
        if (at == edits.size()) break;
        std::size_t last = at;
        for (std::size_t i = at + 1; i < edits.size() && i - last <= 2 * kContext + 1; ++i)
            if (edits[i].Kind != Step::Keep) last = i;
        const std::size_t begin = at - std::min(at, kContext);
        const std::size_t end = std::min(edits.size(), last + 1 + kContext);

        std::size_t oldCount = 0;
        std::size_t newCount = 0;
        std::string body;
        for (std::size_t i = begin; i < end; ++i) {
            const Edit& edit = edits[i];
            switch (edit.Kind) {
            case Step::Keep: AppendLine(body, ' ', oldLines[edit.Old]); ++oldCount; ++newCount; break;
            case Step::Remove: AppendLine(body, '-', oldLines[edit.Old]); ++oldCount; break;
            case Step::Add: AppendLine(body, '+', newLines[edit.New]); ++newCount; break;
            }
        }
        out += "@@ -" + Range(edits[begin].Old, oldCount) + " +" + Range(edits[begin].New, newCount) + " @@\n";
        out += body;
        at = end;
    }
    return out;
}

}  // namespace strakel::cli

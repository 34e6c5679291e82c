#include "UnifiedDiff.h"

#include "PrintableText.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <deque>
#include <optional>
#include <vector>

namespace strakel::cli {

namespace {

constexpr std::size_t kContext = 3;

// One line of the form text, split as the form text is read.
struct Line {
    std::string_view Text;
    std::string_view End;  // "\r\n", "\n", "\r" or "" for a last line without one

    std::string_view Bytes() const { return {Text.data(), Text.size() + End.size()}; }
    bool operator==(const Line&) const = default;
};

// Where `byte` next stands at or after `from`; the size when nowhere.
std::size_t NextOf(std::string_view bytes, char byte, std::size_t from) {
    // memchr is given no pointer of an empty view, which may be none.
    if (from >= bytes.size()) return bytes.size();
    const void* found = std::memchr(bytes.data() + from, byte, bytes.size() - from);
    return found ? static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data()) : bytes.size();
}

// The form text's lines one after the other (at CR LF, CR or LF), none of
// them held: the diff of a file of gigabytes needs no list of its lines.
class LineWalk {
public:
    explicit LineWalk(std::string_view bytes)
        : bytes_(bytes), nextCr_(NextOf(bytes, '\r', 0)), nextLf_(NextOf(bytes, '\n', 0)) {}

    bool AtEnd() const { return start_ >= bytes_.size(); }

    Line Next() {
        // The next CR and the next LF, each looked for once.
        if (nextCr_ < start_) nextCr_ = NextOf(bytes_, '\r', start_);
        if (nextLf_ < start_) nextLf_ = NextOf(bytes_, '\n', start_);
        const std::size_t end = std::min(nextCr_, nextLf_);
        if (end == bytes_.size()) {
            const Line last{bytes_.substr(start_), bytes_.substr(bytes_.size())};
            start_ = bytes_.size();
            return last;
        }
        const std::size_t endLength = end == nextCr_ && nextLf_ == end + 1 ? 2 : 1;
        const Line line{bytes_.substr(start_, end - start_), bytes_.substr(end, endLength)};
        start_ = end + endLength;
        return line;
    }

private:
    std::string_view bytes_;
    std::size_t start_ = 0;
    std::size_t nextCr_;
    std::size_t nextLf_;
};

bool SameLine(const Line& a, const Line& b) { return a == b; }
bool SameText(const Line& a, const Line& b) { return a.Text == b.Text; }

// Walks the old lines, each with whether the new text keeps it: the new
// lines are matched leftmost first under `same`, which finds them wherever
// they are a subsequence of the old ones. Returns whether they are.
template <typename Same, typename Visit>
bool WalkKeptLines(std::string_view oldBytes, std::string_view newBytes, Same same, Visit visit) {
    LineWalk oldLines(oldBytes);
    LineWalk newLines(newBytes);
    std::optional<Line> wanted;
    if (!newLines.AtEnd()) wanted = newLines.Next();
    while (!oldLines.AtEnd()) {
        const Line line = oldLines.Next();
        const bool kept = wanted && same(line, *wanted);
        visit(line, kept);
        if (kept) wanted = newLines.AtEnd() ? std::nullopt : std::optional<Line>(newLines.Next());
    }
    return !wanted;
}

template <typename Same>
bool FollowsFrom(std::string_view oldBytes, std::string_view newBytes, Same same) {
    return WalkKeptLines(oldBytes, newBytes, same, [](const Line&, bool) {});
}

// "a,b" as diff -u writes a range: b left out when it is 1, and an empty
// range starting at the line before it.
std::string Range(std::size_t first, std::size_t count) {
    if (count == 1) return std::to_string(first + 1);
    return std::to_string(count == 0 ? first : first + 1) + "," + std::to_string(count);
}

// A line of the diff, as the pieces of the old bytes that make it up.
using Pieces = std::vector<std::string_view>;

// Writes the hunks of a stream of kept, removed and added lines, each as
// patch and git apply see a line: its bytes up to and including an LF. A
// hunk runs from the context before one change to the context after the
// last change whose context touches or overlaps that of the change before
// it, as diff -u joins them.
class HunkWriter {
public:
    explicit HunkWriter(std::string& out) : out_(out) {}

    void Keep(std::string_view line) {
        ++oldLine_;
        ++newLine_;
        if (!inHunk_) {
            before_.push_back(line);
            if (before_.size() > kContext) before_.pop_front();
            return;
        }
        after_.push_back(line);
        if (after_.size() <= 2 * kContext) return;
        // Too far from the next change to share its hunk.
        for (std::size_t i = 0; i < kContext; ++i) Context(after_[i]);
        Close();
        before_.assign(after_.end() - kContext, after_.end());
        after_.clear();
    }

    void Remove(const Pieces& line) { Change('-', line); }
    void Add(const Pieces& line) { Change('+', line); }

    void Finish() {
        if (!inHunk_) return;
        for (std::size_t i = 0; i < std::min(kContext, after_.size()); ++i) Context(after_[i]);
        Close();
    }

private:
    void Change(char prefix, const Pieces& line) {
        if (!inHunk_) {
            inHunk_ = true;
            hunkAt_ = out_.size();
            hunkOld_ = oldLine_ - before_.size();
            hunkNew_ = newLine_ - before_.size();
            oldCount_ = newCount_ = 0;
            for (const std::string_view kept : before_) Context(kept);
            before_.clear();
        } else {
            for (const std::string_view kept : after_) Context(kept);
            after_.clear();
        }
        Append(prefix, line);
        if (prefix == '-') {
            ++oldLine_;
            ++oldCount_;
        } else {
            ++newLine_;
            ++newCount_;
        }
    }

    void Context(std::string_view line) {
        Append(' ', Pieces{line});
        ++oldCount_;
        ++newCount_;
    }

    void Append(char prefix, const Pieces& line) {
        out_ += prefix;
        for (const std::string_view piece : line) out_ += piece;
        if (out_.back() != '\n') out_ += "\n\\ No newline at end of file\n";
    }

    // The header goes before the hunk's lines, now that their count is known.
    void Close() {
        out_.insert(hunkAt_, "@@ -" + Range(hunkOld_, oldCount_) + " +" + Range(hunkNew_, newCount_) + " @@\n");
        inHunk_ = false;
    }

    std::string& out_;
    std::size_t oldLine_ = 0;  // the old lines before the next one written
    std::size_t newLine_ = 0;
    bool inHunk_ = false;
    std::deque<std::string_view> before_;  // outside a hunk: the last kept lines
    std::vector<std::string_view> after_;  // in a hunk: those since its last change
    std::size_t hunkAt_ = 0;
    std::size_t hunkOld_ = 0;
    std::size_t hunkNew_ = 0;
    std::size_t oldCount_ = 0;
    std::size_t newCount_ = 0;
};

// The removal as hunks over the old text: each old line is kept or removed
// by `kept`, and the new text is the kept lines with their own line ends.
// Diff lines end at an LF, as patch and git apply read them, so that a CR
// that ends a form line elsewhere stays inside a diff line. An old diff line whose form lines all stay, and that
// begins a line of the new text, is kept; the others are removed, and the
// new text's lines made of their kept form lines are added.
class RemovalHunks {
public:
    explicit RemovalHunks(HunkWriter& writer) : writer_(writer) {}

    void Visit(const Line& line, bool kept) {
        if (lineStart_ == nullptr) lineStart_ = line.Text.data();
        lineEnd_ = line.End.data() + line.End.size();
        allKept_ = allKept_ && kept;
        if (kept) {
            keptNow_.push_back(line.Bytes());
            keptBreaks_.push_back(Breaks(line.End));
        }
        if (Breaks(line.End)) CompleteLine();
    }

    void Finish() {
        // The text ends without an LF.
        if (lineStart_ != nullptr) CompleteLine();
        // A last new line whose end was an old line's CR alone.
        if (!newLine_.empty()) EndNewLine();
        Flush();
        writer_.Finish();
    }

private:
    static bool Breaks(std::string_view end) { return end.find('\n') != std::string_view::npos; }

    void CompleteLine() {
        const std::string_view whole(lineStart_, static_cast<std::size_t>(lineEnd_ - lineStart_));
        if (allKept_ && newLine_.empty()) {
            Flush();
            writer_.Keep(whole);
        } else {
            removed_.push_back(Pieces{whole});
            for (std::size_t i = 0; i < keptNow_.size(); ++i) {
                newLine_.push_back(keptNow_[i]);
                if (keptBreaks_[i]) EndNewLine();
            }
        }
        lineStart_ = nullptr;
        allKept_ = true;
        keptNow_.clear();
        keptBreaks_.clear();
    }

    void EndNewLine() {
        added_.push_back(std::move(newLine_));
        newLine_.clear();
    }

    void Flush() {
        for (const Pieces& line : removed_) writer_.Remove(line);
        for (const Pieces& line : added_) writer_.Add(line);
        removed_.clear();
        added_.clear();
    }

    HunkWriter& writer_;
    // The old diff line in hand: where it starts, whether each of its form
    // lines stays, and those that do.
    const char* lineStart_ = nullptr;
    const char* lineEnd_ = nullptr;
    bool allKept_ = true;
    Pieces keptNow_;
    std::vector<bool> keptBreaks_;
    // The change in hand: old lines removed, new lines added, and the new
    // line begun.
    std::vector<Pieces> removed_;
    std::vector<Pieces> added_;
    Pieces newLine_;
};

// Every line of `bytes` as patch reads lines: up to and including an LF.
template <typename Take>
void ForEachLfLine(std::string_view bytes, Take take) {
    for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t end = std::min(NextOf(bytes, '\n', start) + 1, bytes.size());
        take(bytes.substr(start, end - start));
        start = end;
    }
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
    const bool exact = FollowsFrom(oldBytes, newBytes, SameLine);
    const bool byText = !exact && FollowsFrom(oldBytes, newBytes, SameText);

    std::string out = HeaderLine("---", path, "");
    out += HeaderLine("+++", path, byText ? "(line ends become CR LF)" : "");
    HunkWriter writer(out);
    if (exact || byText) {
        RemovalHunks hunks(writer);
        WalkKeptLines(oldBytes, newBytes, exact ? SameLine : SameText,
                      [&](const Line& line, bool kept) { hunks.Visit(line, kept); });
        hunks.Finish();
    } else {
        // Not a removal: the whole text is replaced.
        ForEachLfLine(oldBytes, [&](std::string_view line) { writer.Remove(Pieces{line}); });
        ForEachLfLine(newBytes, [&](std::string_view line) { writer.Add(Pieces{line}); });
        writer.Finish();
    }
    return out;
}

}  // namespace strakel::cli

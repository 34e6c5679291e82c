#pragma once
// Temporary folders of form files for the tests, and snapshots of them.

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace strakel::cli::test {

// A fresh folder under the system's temporary folder, removed with all it
// holds at the end of its scope.
class TempFolder {
public:
    TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    const std::string& Path() const { return path_; }
    std::string operator/(std::string_view relative) const { return path_ + "/" + std::string(relative); }

private:
    std::string path_;
};

// The name of a numbered fixture file: NumberedName("f", 12, ".dfm") is
// "f12.dfm". Built by appending, since g++ 12 warns falsely (-Wrestrict) on
// "literal" + std::string where it inlines it into a loop.
inline std::string NumberedName(std::string_view prefix, long long number, std::string_view suffix) {
    std::string name(prefix);
    name += std::to_string(number);
    name += suffix;
    return name;
}

// Creates missing parent folders.
void WriteFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);

// `text` with every `placeholder` replaced by `value`.
std::string ReplaceAll(std::string text, std::string_view placeholder, std::string_view value);

// The form file bytes of these lines, each followed by CR LF.
std::string CrLf(const std::vector<std::string>& lines);

// A larger form file with CR LF line ends: `lines` property lines, every
// `every`-th of them a "Left =" line, and its text without those lines.
struct FormPair {
    std::string Original;
    std::string Filtered;
};
FormPair NoisyForm(int lines, int every);

struct EntryState {
    char Kind = '?';            // 'f' file, 'd' folder, 'l' link, '?' other
    std::string Bytes;          // of a file
    std::int64_t ModifiedNs = 0;

    bool operator==(const EntryState&) const = default;
};
std::ostream& operator<<(std::ostream& out, const EntryState& state);

// Every entry below `root` (not following links), keyed by relative path.
using TreeSnapshot = std::map<std::string, EntryState>;
TreeSnapshot Snapshot(const std::string& root);

// Sets the modification time of every entry below `root`, and of `root`, to
// one fixed moment in the past, so that any later change shows.
void SetPastTimes(const std::string& root);

}  // namespace strakel::cli::test

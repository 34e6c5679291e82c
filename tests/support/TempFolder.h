#pragma once
// Real temporary folders for the tests, and helpers to lay out and inspect
// what is in them, on any host: paths written with "/" take the host's
// separator.

#include "Host.h"
#include "RemovalErrorText.h"
#include "RemovalTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace strakel::testing {

// A fresh folder under the host's temporary folder, removed with everything
// in it at the end.
class TempFolder {
public:
    TempFolder() {
        std::random_device seed;
        std::mt19937_64 random(seed());
        for (int attempt = 0; attempt < 100; ++attempt) {
            const auto candidate =
                std::filesystem::temp_directory_path() / ("strakel-test-" + std::to_string(random() % 1000000000));
            if (std::filesystem::create_directory(candidate)) {
                path_ = candidate.string();
                return;
            }
        }
        throw std::runtime_error("cannot make a temporary folder");
    }
    ~TempFolder() {
        std::error_code ignored;
        // Read-only entries stand in the way of their removal on Windows.
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
            if (!it->is_symlink(ignored))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_write,
                                             std::filesystem::perm_options::add, ignored);
        }
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder's path, without a trailing separator.
    const std::string& Path() const { return path_; }
    // The path of an entry inside the folder; "/" in `relative` stands for
    // the host's separator.
    std::string operator/(std::string_view relative) const {
        std::string path = path_ + host::Separator + std::string(relative);
        std::replace(path.begin() + static_cast<std::ptrdiff_t>(path_.size()), path.end(), '/', host::Separator);
        return path;
    }

private:
    std::string path_;
};

// For comparing lists whose order the host decides.
template <class Item>
std::vector<Item> Sorted(std::vector<Item> items) {
    std::sort(items.begin(), items.end());
    return items;
}

// The name of a numbered fixture file: NumberedName("f", 12, ".dfm") is
// "f12.dfm". Built by appending, since g++ 12 warns falsely (-Wrestrict) on
// "literal" + std::string where it inlines it into a loop.
inline std::string NumberedName(std::string_view prefix, long long number, std::string_view suffix) {
    std::string name(prefix);
    name += std::to_string(number);
    name += suffix;
    return name;
}

// Writes the bytes as the whole file, creating the folders above it.
inline void WriteFile(const std::string& path, std::string_view bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) throw std::runtime_error("cannot write fixture " + path);
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

inline void MakeFolders(const std::string& path) { std::filesystem::create_directories(path); }

// `text` with every `placeholder` replaced by `value`.
inline std::string ReplaceAll(std::string text, std::string_view placeholder, std::string_view value) {
    for (std::size_t at = 0; (at = text.find(placeholder, at)) != std::string::npos; at += value.size())
        text.replace(at, placeholder.size(), value);
    return text;
}

// The form file bytes of these lines, each followed by CR LF.
inline std::string CrLf(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}

// A larger form file with CR LF line ends: `lines` property lines, every
// `every`-th of them a "Left =" line, and its text without those lines.
struct FormPair {
    std::string Original;
    std::string Filtered;
};

inline FormPair NoisyForm(int lines, int every) {
    std::vector<std::string> original{"object Form1: TForm1"};
    std::vector<std::string> filtered = original;
    for (int i = 0; i < lines; ++i) {
        const bool noise = i % every == 0;
        const std::string line = noise ? "  Left = " + std::to_string(i)
                                       : "  Caption = 'a caption of some length " + std::to_string(i) + "'";
        original.push_back(line);
        if (!noise) filtered.push_back(line);
    }
    original.emplace_back("end");
    filtered.emplace_back("end");
    return {CrLf(original), CrLf(filtered)};
}

// True when anything at all stands at the path, a dangling link included.
inline bool EntryExists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::symlink_status(path, ignored).type() != std::filesystem::file_type::not_found && !ignored;
}

inline bool IsRegularFile(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ignored));
}

// Gives the file a modification time in the past, so that a rewrite (which
// stamps the present) cannot go unnoticed.
inline void SetOldModificationTime(const std::string& path) {
    static const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 10);
    std::error_code error;
    std::filesystem::last_write_time(path, past, error);
    if (error) throw std::runtime_error("cannot set the time of " + path);
}

// What a test can tell about one entry without following links.
struct EntryState {
    char Kind = '?';              // 'f' regular file, 'd' folder, 'l' link, 'o' other
    std::string Content;          // a file's bytes or a link's target
    unsigned Mode = 0;            // permission bits
    std::int64_t ModifiedNs = 0;  // files only: renames in a folder stamp the folder

    bool operator==(const EntryState&) const = default;
};

inline void PrintTo(const EntryState& state, std::ostream* out) {
    *out << state.Kind << " mode " << std::oct << state.Mode << std::dec << " mtime " << state.ModifiedNs << " content "
         << ::testing::PrintToString(state.Content);
}

inline EntryState StateOf(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (error || status.type() == fs::file_type::not_found) return {'-', "", 0, 0};
    EntryState state;
    state.Mode = static_cast<unsigned>(status.permissions()) & 07777;
    if (fs::is_regular_file(status)) {
        state.Kind = 'f';
        state.Content = ReadFile(path);
        state.ModifiedNs =
            std::chrono::duration_cast<std::chrono::nanoseconds>(fs::last_write_time(path).time_since_epoch()).count();
    } else if (fs::is_directory(status)) {
        state.Kind = 'd';
    } else if (fs::is_symlink(status)) {
        state.Kind = 'l';
        state.Content = fs::read_symlink(path).string();
    } else {
        state.Kind = 'o';
    }
    return state;
}

// Every entry below the root (links not followed), by path relative to it,
// written with "/".
using TreeState = std::map<std::string, EntryState>;

inline TreeState StateOfTree(const std::string& root) {
    TreeState tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        tree[std::filesystem::relative(entry.path(), root).generic_string()] = StateOf(entry.path().string());
    return tree;
}

// Makes the folder the current one and returns to the previous one at the end.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::string& path) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~CurrentFolder() {
        std::error_code ignored;
        std::filesystem::current_path(saved_, ignored);
    }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    std::filesystem::path saved_;
};

}  // namespace strakel::testing

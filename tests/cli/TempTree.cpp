#include "TempTree.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <fcntl.h>
#include <sys/stat.h>

namespace strakel::cli::test {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "strakel-cli-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, std::string_view bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

std::string ReplaceAll(std::string text, std::string_view placeholder, std::string_view value) {
    for (std::size_t at = 0; (at = text.find(placeholder, at)) != std::string::npos; at += value.size())
        text.replace(at, placeholder.size(), value);
    return text;
}

std::string CrLf(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}

FormPair NoisyForm(int lines, int every) {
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

std::ostream& operator<<(std::ostream& out, const EntryState& state) {
    return out << state.Kind << " mtime " << state.ModifiedNs << " bytes \"" << state.Bytes << '"';
}

TreeSnapshot Snapshot(const std::string& root) {
    TreeSnapshot snapshot;
    auto record = [&](const fs::path& path) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) throw std::runtime_error("lstat failed");
        EntryState state;
        state.Kind = S_ISREG(info.st_mode)   ? 'f'
                     : S_ISDIR(info.st_mode) ? 'd'
                     : S_ISLNK(info.st_mode) ? 'l'
                                             : '?';
        if (state.Kind == 'f') state.Bytes = ReadFile(path);
        state.ModifiedNs = std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec;
        snapshot.emplace(fs::relative(path, root).string(), std::move(state));
    };
    record(root);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) record(entry.path());
    return snapshot;
}

void SetPastTimes(const std::string& root) {
    const timespec past[2] = {{1'000'000'000, 123'456'789}, {1'000'000'000, 123'456'789}};
    auto set = [&](const fs::path& path) {
        if (::utimensat(AT_FDCWD, path.c_str(), past, AT_SYMLINK_NOFOLLOW) != 0)
            throw std::runtime_error("utimensat failed");
    };
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) set(entry.path());
    set(root);
}

}  // namespace strakel::cli::test

#pragma once
// A project's config file, .strakel.toml: the presets, rules, names, masks
// and options that every run in the project takes.

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace strakel::cli {

inline constexpr std::string_view kConfigFileName = ".strakel.toml";

// A text of the file and the line it stands on.
struct ConfigText {
    std::string Text;
    std::size_t Line = 0;
};

// What the file says; what it leaves out is not set.
struct ConfigFile {
    std::string Path;
    std::vector<ConfigText> Presets;
    std::vector<ConfigText> Rules;
    std::vector<ConfigText> Names;
    std::optional<std::vector<std::string>> Masks;
    std::optional<bool> Exact;
    std::optional<bool> KeepLineEnds;
    std::optional<bool> Backup;
};

// A config file that cannot be read or says what it may not; what() names
// the file, and the line and the key where there is one.
class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The settings in `text`, the content of the file at `path`. A key that is
// not known, a value of the wrong type, a preset that does not exist or a
// rule that is none throws ConfigError.
ConfigFile ParseConfigText(std::string_view text, const std::string& path);

// ParseConfigText of the file's content.
ConfigFile ReadConfigFile(const std::string& path);

// The config file that holds for `path` (a file or a folder): the first
// .strakel.toml in the folder of the path and those above it, up to the
// first folder that holds ".git" (that one included) or the file system's
// root. Relative paths stay relative ("../.strakel.toml").
std::optional<std::string> FindConfigFile(const std::string& path);

}  // namespace strakel::cli

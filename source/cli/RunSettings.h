#pragma once
// What one run takes: the command line, with the config file that holds
// for its paths.

#include "CommandLine.h"
#include "ConfigFile.h"
#include "RemovalTypes.h"

#include <optional>
#include <string>
#include <vector>

namespace strakel::cli {

// A name or a rule, as the form files spell it (host::FormTextShown shows
// it), and where it came from, for --list-rules and the diagnostics.
struct RuleInForce {
    bool IsRule = false;  // else a name, matched as --name matches
    std::string Text;
    std::string Origin;  // "command line", "--rule", "preset vcl, FILE:LINE", ...
};

struct RunSettings {
    TextLines Names;                 // the config file's, then the command line's
    std::vector<NamePattern> Rules;  // the config file's presets and rules, then the command line's
    // Each name, then each rule: the order of the run's patterns.
    std::vector<RuleInForce> InForce;
    std::vector<std::string> Masks;  // --mask where given, else the config file's
    bool Exact = false;
    bool KeepLineEnds = false;
    bool NoBackup = false;
};

// `commandNames` are the command line's names (CollectNames), spelt as the
// form files spell them; the config file's names and rules are spelt so
// here (host::FormTextSpelling), one that cannot be left out.
RunSettings SettingsOf(const CommandLine& commandLine, const TextLines& commandNames, const ConfigFile* config);

// Paths that share a config file (or have none), in the order in which
// each group's first path was given.
struct PathGroup {
    std::optional<ConfigFile> Config;
    std::vector<std::string> Paths;
};

// The groups of the paths: by --config, by none with --no-config, else by
// the file FindConfigFile finds for each. No paths: one group without
// paths, whose config file is found from the current folder. Throws
// ConfigError for a config file that is bad.
std::vector<PathGroup> GroupByConfig(const CommandLine& commandLine, const std::vector<std::string>& paths);

}  // namespace strakel::cli

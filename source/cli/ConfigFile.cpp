#include "ConfigFile.h"

#include "FormFileScan.h"
#include "FormText.h"
#include "Host.h"
#include "PrintableText.h"
#include "RemovalRun.h"
#include "Rules.h"
#include "RunReport.h"

// toml++ as a header-only library, on either host: this file is its only
// user, so it is compiled here once.
#define TOML_HEADER_ONLY 1
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

#include <functional>

namespace strakel::cli {

namespace {

// Where the error is: "PATH:LINE: ".
std::string At(const std::string& path, const toml::source_region& where) {
    return PrintableText(path) + ":" + std::to_string(where.begin.line) + ": ";
}

class Reader {
public:
    explicit Reader(ConfigFile& config) : config_(config) {}

    void Take(const toml::key& key, const toml::node& node) {
        const std::string name(key.str());
        key_ = &key;
        if (name == "presets") {
            Strings(node, true, [&](const std::string& preset, const toml::node& element) {
                if (!PresetRules(preset))
                    Fail(element, "no preset '" + PrintableText(preset) + "' (" + std::string(PresetNames()) + ")");
                config_.Presets.push_back({preset, element.source().begin.line});
            });
        } else if (name == "rules") {
            Strings(node, false, [&](const std::string& rule, const toml::node& element) {
                std::string problem;
                if (!ParseRule(rule, problem)) Fail(element, problem);
                config_.Rules.push_back({rule, element.source().begin.line});
            });
        } else if (name == "names") {
            Strings(node, false, [&](const std::string& text, const toml::node& element) {
                config_.Names.push_back({text, element.source().begin.line});
            });
        } else if (name == "masks") {
            config_.Masks.emplace();
            Strings(node, false, [&](const std::string& mask, const toml::node& element) {
                if (mask.empty()) Fail(element, "a mask may not be empty");
                config_.Masks->push_back(mask);
            });
        } else if (name == "exact") {
            config_.Exact = Bool(node);
        } else if (name == "keep-line-ends") {
            config_.KeepLineEnds = Bool(node);
        } else if (name == "backup") {
            config_.Backup = Bool(node);
        } else {
            throw ConfigError(At(config_.Path, key.source()) + "unknown key '" + PrintableText(name) +
                              "' (known: presets, rules, names, exact, masks, keep-line-ends, backup)");
        }
    }

private:
    [[noreturn]] void Fail(const toml::node& node, const std::string& problem) const {
        throw ConfigError(At(config_.Path, node.source()) + "key '" + PrintableText(std::string(key_->str())) +
                          "': " + problem);
    }

    bool Bool(const toml::node& node) const {
        const std::optional<bool> value = node.value_exact<bool>();
        if (!value) Fail(node, "takes true or false");
        return *value;
    }

    // Each string of an array (or, where `single` allows it, the one string).
    void Strings(const toml::node& node, bool single,
                 const std::function<void(const std::string&, const toml::node&)>& take) const {
        const char* const wanted = single ? "takes a string or an array of strings" : "takes an array of strings";
        if (single && node.is_string()) {
            take(*node.value_exact<std::string>(), node);
            return;
        }
        const toml::array* const array = node.as_array();
        if (array == nullptr) Fail(node, wanted);
        for (const toml::node& element : *array) {
            if (!element.is_string()) Fail(element, wanted);
            take(*element.value_exact<std::string>(), element);
        }
    }

    ConfigFile& config_;
    const toml::key* key_ = nullptr;
};

// The folder that holds `path` by its name ("" the current folder).
std::string FolderOf(const std::string& path) {
    const std::size_t last = host::FindLastOf(path, host::NameBreaks);
    if (last == std::string::npos) return "";
    // A separator at the start, or one after a drive, is the root's own.
    const bool rootSeparator = last == 0 || path[last] == ':' || path[last - 1] == ':';
    return path.substr(0, rootSeparator ? last + 1 : last);
}

std::string Prefix(const std::string& folder) { return folder.empty() ? "" : AddTrailingSeparator(folder); }

// The folder above, by name where the name says it ("a/b" to "a", "a" to
// ""), else by ".." ("" to "..", ".." to "../.."); nothing at the root,
// which is its own parent.
std::optional<std::string> FolderAbove(const std::string& folder) {
    const std::size_t last = host::FindLastOf(folder, host::NameBreaks);
    const std::string_view name =
        last == std::string::npos ? std::string_view(folder) : std::string_view(folder).substr(last + 1);
    const std::string above = name.empty() || name == "." || name == ".." ? Prefix(folder) + ".." : FolderOf(folder);
    const std::optional<host::FileId> here = host::IdOf(folder.empty() ? "." : folder);
    const std::optional<host::FileId> there = host::IdOf(above.empty() ? "." : above);
    if (!here || !there || *here == *there) return std::nullopt;
    return above;
}

}  // namespace

ConfigFile ParseConfigText(std::string_view text, const std::string& path) {
    ConfigFile config;
    config.Path = path;
    toml::table table;
    try {
        table = toml::parse(text, std::string_view(path));
    } catch (const toml::parse_error& error) {
        throw ConfigError(At(path, error.source()) + std::string(error.description()));
    }
    Reader reader(config);
    for (const auto& [key, node] : table) reader.Take(key, node);
    return config;
}

ConfigFile ReadConfigFile(const std::string& path) {
    std::string bytes;
    try {
        bytes = ReadFormBytes(path);
    } catch (const RemovalError& error) {
        throw ConfigError("cannot read config file " + PrintableText(path) + ReasonSuffixOf(error));
    }
    return ParseConfigText(bytes, path);
}

std::optional<std::string> FindConfigFile(const std::string& path) {
    std::optional<std::string> folder = KindOfPath(path) == PathKind::Folder ? path : FolderOf(path);
    for (; folder; folder = FolderAbove(*folder)) {
        const std::string prefix = Prefix(*folder);
        std::string candidate = prefix + std::string(kConfigFileName);
        if (KindOfPath(candidate) == PathKind::File) return candidate;
        if (KindOfPath(prefix + ".git") != PathKind::Missing) break;
    }
    return std::nullopt;
}

}  // namespace strakel::cli

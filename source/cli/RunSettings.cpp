#include "RunSettings.h"

#include "Host.h"
#include "PrintableText.h"
#include "Rules.h"

#include <map>
#include <span>

namespace strakel::cli {

namespace {

class Collector {
public:
    explicit Collector(RunSettings& settings) : settings_(settings) {}

    void Name(const std::string& name, std::string origin) {
        settings_.Names.push_back(name);
        names_.push_back({false, name, std::move(origin)});
    }

    // Rules are checked when they are read, so each one here is valid.
    void Rule(const std::string& text, std::string origin) {
        std::string problem;
        settings_.Rules.push_back(ParseRule(text, problem).value());
        rules_.push_back({true, text, std::move(origin)});
    }

    void Preset(const std::string& preset, const std::string& where) {
        const std::span<const PresetRule> rules = PresetRules(preset).value();
        for (const PresetRule& rule : rules)
            Rule(std::string(rule.Rule), "preset " + preset + (where.empty() ? "" : ", " + where));
    }

    void Finish() {
        settings_.InForce = std::move(names_);
        settings_.InForce.insert(settings_.InForce.end(), rules_.begin(), rules_.end());
    }

private:
    RunSettings& settings_;
    std::vector<RuleInForce> names_;
    std::vector<RuleInForce> rules_;
};

}  // namespace

RunSettings SettingsOf(const CommandLine& commandLine, const TextLines& commandNames, const ConfigFile* config) {
    RunSettings settings;
    Collector collect(settings);
    if (config) {
        const auto where = [&](const ConfigText& text) {
            return PrintableText(config->Path) + ":" + std::to_string(text.Line);
        };
        // Written in UTF-8, spelt as the form files spell them; one they
        // cannot spell matches nothing.
        for (const ConfigText& name : config->Names)
            if (const std::optional<std::string> spelt = host::FormTextSpelling(name.Text))
                collect.Name(*spelt, where(name));
        for (const ConfigText& preset : config->Presets) collect.Preset(preset.Text, where(preset));
        for (const ConfigText& rule : config->Rules)
            if (const std::optional<std::string> spelt = host::FormTextSpelling(rule.Text))
                collect.Rule(*spelt, where(rule));
        settings.Masks = config->Masks.value_or(std::vector<std::string>{});
        settings.Exact = config->Exact.value_or(false);
        settings.KeepLineEnds = config->KeepLineEnds.value_or(false);
        settings.NoBackup = !config->Backup.value_or(true);
    }
    for (const std::string& name : commandNames) collect.Name(name, "command line");
    for (const std::string& preset : commandLine.Presets) collect.Preset(preset, "");
    for (const std::string& rule : commandLine.Rules) collect.Rule(rule, "--rule");
    collect.Finish();
    if (!commandLine.Masks.empty()) settings.Masks = commandLine.Masks;
    settings.Exact = settings.Exact || commandLine.Exact;
    settings.KeepLineEnds = settings.KeepLineEnds || commandLine.KeepLineEnds;
    settings.NoBackup = settings.NoBackup || commandLine.NoBackup;
    return settings;
}

std::vector<PathGroup> GroupByConfig(const CommandLine& commandLine, const std::vector<std::string>& paths) {
    if (commandLine.NoConfig || commandLine.ConfigPath) {
        PathGroup group{std::nullopt, paths};
        if (commandLine.ConfigPath) group.Config = ReadConfigFile(*commandLine.ConfigPath);
        return {std::move(group)};
    }
    if (paths.empty()) {
        const std::optional<std::string> found = FindConfigFile("");
        return {PathGroup{found ? std::optional(ReadConfigFile(*found)) : std::nullopt, {}}};
    }

    std::vector<PathGroup> groups;
    std::map<std::optional<std::string>, std::size_t> groupOf;  // by the config file's path
    for (const std::string& path : paths) {
        const std::optional<std::string> found = FindConfigFile(path);
        const auto [at, isNew] = groupOf.try_emplace(found, groups.size());
        if (isNew) groups.push_back({found ? std::optional(ReadConfigFile(*found)) : std::nullopt, {}});
        groups[at->second].Paths.push_back(path);
    }
    return groups;
}

}  // namespace strakel::cli

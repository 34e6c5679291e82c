#include "Rules.h"

#include "PrintableText.h"

#include <algorithm>
#include <array>

namespace strakel::cli {

namespace {

std::string_view Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

bool IsNameStart(char c) { return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsNameByte(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '.'; }

// "NAME@Class", or "Class.NAME" with a class name as Delphi spells them
// (TDataModule): a rule by the class of the property's object.
bool NamesAClass(std::string_view name) {
    if (name.find('@') != std::string_view::npos) return true;
    const std::size_t dot = name.find('.');
    return dot != std::string_view::npos && dot >= 2 && name[0] == 'T' && name[1] >= 'A' && name[1] <= 'Z';
}

// The presets. Each rule removes a line that the designer writes and the
// form's loading does without: the property holds its default, or is read
// by the IDE alone. Names whose removal does change a form stay out (or in
// only with the value that is their default): OldCreateOrder = True changes
// when OnCreate runs, PixelsPerInch drives the scaling of forms with Scaled,
// Lazarus' DesignTimePPI drives scaling too.
constexpr std::array kVclRules = {
    PresetRule{"ExplicitLeft",
               "the designer's note of a control's bounds before Align or Anchors moved it, read back "
               "only to restore them in the designer; the control is placed by Left and Align"},
    PresetRule{"ExplicitTop", "as ExplicitLeft"},
    PresetRule{"ExplicitWidth", "as ExplicitLeft"},
    PresetRule{"ExplicitHeight", "as ExplicitLeft"},
    PresetRule{"OldCreateOrder = False",
               "False is the default that a form has when the line is missing; only True (OnCreate "
               "after the constructors) changes a form, and stays"},
};

constexpr std::array kFmxRules = {
    PresetRule{"DesignerMasterStyle",
               "the style the form designer showed the form in; the running form takes its style "
               "from the style book and the platform"},
};

constexpr std::array<PresetRule, 0> kLclRules = {};

struct Preset {
    std::string_view Name;
    std::span<const PresetRule> Rules;
};

constexpr std::array kPresets = {
    Preset{"vcl", kVclRules},
    Preset{"fmx", kFmxRules},
    Preset{"lcl", kLclRules},
};

}  // namespace

std::optional<NamePattern> ParseRule(std::string_view text, std::string& problem) {
    NamePattern pattern;
    pattern.Match = NameMatch::WholeName;
    std::string_view name = Trimmed(text);
    if (const std::size_t equals = name.find('='); equals != std::string_view::npos) {
        const std::string_view value = Trimmed(name.substr(equals + 1));
        if (value.empty()) {
            problem = "rule '" + PrintableText(text) + "' has no value after '='";
            return std::nullopt;
        }
        pattern.Value = std::string(value);
        name = Trimmed(name.substr(0, equals));
    }
    // Which object a line belongs to takes a reader of the form's
    // structure, which the filter does not have; such a rule is refused
    // rather than read as a dotted name that matches nothing.
    if (NamesAClass(name)) {
        problem = "rule '" + PrintableText(text) + "' names a class; rules by class are not supported yet";
        return std::nullopt;
    }
    if (name.ends_with('*')) {
        pattern.Match = NameMatch::Prefix;
        name.remove_suffix(1);
    }
    if (name.empty() || !IsNameStart(name.front()) || !std::all_of(name.begin(), name.end(), IsNameByte)) {
        problem = "rule '" + PrintableText(text) +
                  "' is not NAME, NAME* or NAME = VALUE (a NAME is letters, digits, '_' and '.')";
        return std::nullopt;
    }
    pattern.Name = std::string(name);
    return pattern;
}

std::optional<std::span<const PresetRule>> PresetRules(std::string_view preset) {
    const auto found = std::find_if(kPresets.begin(), kPresets.end(),
                                    [&](const Preset& p) { return p.Name == preset; });
    if (found == kPresets.end()) return std::nullopt;
    return found->Rules;
}

std::string_view PresetNames() { return "vcl|fmx|lcl"; }

}  // namespace strakel::cli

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

bool IsClassByte(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

// A class as a rule names it: a Pascal identifier, and a last "*" for any
// class that begins with it.
bool IsRuleClass(std::string_view name) {
    if (name.ends_with('*')) name.remove_suffix(1);
    return !name.empty() && IsNameStart(name.front()) && std::all_of(name.begin(), name.end(), IsClassByte);
}

// The class part of "NAME@Class", or of "Class.NAME" where the first part
// is spelt as Delphi's classes are (T and a capital: TDataModule), which
// tells it from a dotted name (TextSettings.Font); `name` keeps the rest.
std::optional<std::string_view> SplitClass(std::string_view& name) {
    if (const std::size_t at = name.find('@'); at != std::string_view::npos) {
        const std::string_view objectClass = Trimmed(name.substr(at + 1));
        name = Trimmed(name.substr(0, at));
        return objectClass;
    }
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos || dot < 2 || name[0] != 'T' || name[1] < 'A' || name[1] > 'Z')
        return std::nullopt;
    const std::string_view objectClass = name.substr(0, dot);
    name.remove_prefix(dot + 1);
    return objectClass;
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
    // The class of a data module's header is the project's own: the rule
    // takes objects shaped as data modules (FormObjects.h), never a form,
    // which holds its Color, Font, Caption or TextHeight besides.
    PresetRule{"PixelsPerInch@TDataModule",
               "a data module has no controls and no font: nothing of it is scaled, and the scale it was "
               "designed at is read for nothing; on a form with Scaled it drives the scaling and stays"},
};

constexpr std::array kFmxRules = {
    PresetRule{"DesignerMasterStyle",
               "the style the form designer showed the form in; the running form takes its style "
               "from the style book and the platform"},
};

// DesignLeft and DesignTop are where the designer showed a data module or
// a frame, which are no windows of their own; the rules take only those
// (by their shape, FormObjects.h).
constexpr std::array kLclRules = {
    PresetRule{"DesignLeft@TDataModule",
               "where the designer showed the data module; a data module has no place at run time"},
    PresetRule{"DesignTop@TDataModule", "as DesignLeft@TDataModule"},
    PresetRule{"DesignLeft@TFrame",
               "where the designer showed the frame on its own; at run time a frame is placed by the form "
               "that holds it, with its own Left and Top there"},
    PresetRule{"DesignTop@TFrame", "as DesignLeft@TFrame"},
};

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
    if (const std::optional<std::string_view> objectClass = SplitClass(name)) {
        if (!IsRuleClass(*objectClass)) {
            problem = "rule '" + PrintableText(text) +
                      "' names no class after '@' or before '.' (a class is letters, digits and '_', "
                      "and may end with '*')";
            return std::nullopt;
        }
        pattern.ObjectClass = std::string(*objectClass);
    }
    if (name.ends_with('*')) {
        pattern.Match = NameMatch::Prefix;
        name.remove_suffix(1);
    }
    if (name.empty() || !IsNameStart(name.front()) || !std::all_of(name.begin(), name.end(), IsNameByte)) {
        problem = "rule '" + PrintableText(text) +
                  "' is not NAME, NAME*, NAME@Class or NAME = VALUE (a NAME is letters, digits, '_' and '.')";
        return std::nullopt;
    }
    pattern.Name = std::string(name);
    return pattern;
}

std::optional<std::span<const PresetRule>> PresetRules(std::string_view preset) {
    const auto found =
        std::find_if(kPresets.begin(), kPresets.end(), [&](const Preset& p) { return p.Name == preset; });
    if (found == kPresets.end()) return std::nullopt;
    return found->Rules;
}

std::string_view PresetNames() { return "vcl|fmx|lcl"; }

}  // namespace strakel::cli

#pragma once
// Rules: what --rule, a config file's rules and the presets say to remove,
// made into the patterns the removal run looks for.

#include "RemovalTypes.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace strakel::cli {

// A rule read from its text:
//   NAME          the whole property name, as --exact takes a name
//   NAME*         any property name that begins with NAME
//   NAME = VALUE  that name, only where the value on its line, trimmed, is
//                 VALUE (letter case ignored where VALUE is an identifier)
//   NAME@Class    that name (NAME* too, with = VALUE too) only in objects
//   Class.NAME    of that class (ClassTakes in FormObjects.h); Class.NAME
//                 where Class is spelt as Delphi's classes are (T and a
//                 capital: TDataModule.PixelsPerInch), else a dotted name
// NAME is letters, digits, "_" and ".", beginning with a letter or "_";
// Class letters, digits and "_", and may end with "*".
// Nothing, with `problem` set, when the text is no rule.
std::optional<NamePattern> ParseRule(std::string_view text, std::string& problem);

// One rule of a preset, and why removing it changes nothing at run time.
struct PresetRule {
    std::string_view Rule;
    std::string_view Why;
};

// The rules of the preset of this name (vcl, fmx, lcl); nothing where there
// is no such preset.
std::optional<std::span<const PresetRule>> PresetRules(std::string_view preset);

// The names of the presets, separated by "|".
std::string_view PresetNames();

}  // namespace strakel::cli

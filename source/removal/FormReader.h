#pragma once
// Reads the text form format: one object with its properties, their values
// and its child objects. The run asks it whether a form file's text still
// loads after the filter; a rule that needs a property's value or the class
// of the object it belongs to can take each property from it.

#include <cstddef>
#include <functional>
#include <string_view>

namespace strakel {

// One property, as it stands in the text. The views point into the text read.
struct FormProperty {
    std::string_view Name;         // as written, dots included: "Font.Name"
    std::string_view Value;        // from the value's first byte to its last, line ends included
    std::string_view ObjectClass;  // of the object the property belongs to, also inside a collection item
    std::size_t FirstLine = 0;     // the line of the name, counted from 0 as FormLineReader cuts lines
    std::size_t LastLine = 0;      // the line of the value's last byte
    std::size_t ObjectDepth = 0;   // of that object: 0 for the form's own object, 1 for its children, ...
};

using FormPropertySink = std::function<void(const FormProperty&)>;
// A sink that may stop the reading: it returns false to stop there.
using FormPropertyWhile = std::function<bool(const FormProperty&)>;

// True when `text` reads as one form: an object and its "end", with nothing
// after it but blanks. `onProperty`, where set, is called for each property
// in the order of the text, also for those read before the text turns out
// not to be a form.
//
// What it reads (keywords in any letter case; blanks, bytes of code 32 or
// below, may stand between any two tokens, so line ends play no part):
//
//   form       = [UTF-8 byte order mark] object
//   object     = ("object" | "inherited" | "inline") [name ":"] class ["[" integer "]"]
//                property* object* "end"
//   property   = name {"." name} "=" value
//   value      = string | number | identifier {"." name} | set | list | data | collection
//   string     = piece {"+" piece}; a piece is quoted parts ('it''s', on one line) and
//                character codes (#13, #$0D) side by side
//   number     = "-" or a digit, then digits, ".", "e", "+", "-", and one of "cdsf" last;
//                or "$" and hexadecimal digits
//   set        = "[" [(identifier | number) {"," (identifier | number)}] "]"
//   list       = "(" value* ")"
//   data       = "{" hexadecimal digits and blanks "}"
//   collection = "<" ("item" ["[" integer "]"] property* "end")* ">"
//
// Child objects, and values within values, nest at most kMaxFormNesting
// deep (the reader recurses); a text that nests deeper does not read.
bool ReadForm(std::string_view text, const FormPropertySink& onProperty = {});

// ReadForm that stops where `onProperty` returns false; it returns false then.
bool ReadFormWhile(std::string_view text, const FormPropertyWhile& onProperty);

inline constexpr std::size_t kMaxFormNesting = 500;

// Whether replacing `oldText` by `newText` would leave a form that reads no
// longer readable: every text that replaces a form file's own asks this
// first. Most new texts read, so the old one is read only where one does
// not; a text that was no form to begin with may become anything.
bool WouldBreakForm(std::string_view oldText, std::string_view newText);

}  // namespace strakel

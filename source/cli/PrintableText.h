#pragma once
// How strakel-cli prints paths and texts that may hold control bytes, so
// that a file name can neither forge an output line nor reach the terminal
// as an escape sequence.
//
// A text is printed as it is unless it holds a byte below 32, the byte 127,
// or begins with a double quote. Such a text is printed between double
// quotes, with \" and \\ for a quote and a backslash, \t, \n and \r, and
// three octal digits (\033) for the other control bytes: the form in which
// git prints such paths and in which patch and git apply read them back.
// Bytes from 128 up are printed as they are.

#include <string>
#include <string_view>

namespace strakel::cli {

std::string PrintableText(std::string_view text);

}  // namespace strakel::cli

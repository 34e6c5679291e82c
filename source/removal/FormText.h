#pragma once
// The text format of a form file on disk: bytes split into lines at CR LF,
// CR or LF, and written back with CR LF after every line.

#include "RemovalTypes.h"

#include <string>
#include <string_view>
#include <vector>

namespace strakel {

// Splits bytes into lines by the form file reading rule: a line ends at CR
// LF, at a lone CR or at a lone LF. A line end that takes the last bytes of
// the text starts no further line. The views point into `bytes`.
std::vector<std::string_view> SplitFormLines(std::string_view bytes);
TextLines SplitFormText(std::string_view bytes);

// The bytes of a form file holding these lines: each line followed by CR LF,
// built at its exact final size.
std::string JoinFormLines(const std::vector<std::string_view>& lines);
std::string JoinFormText(const TextLines& lines);

// Reads the whole file into memory in one piece.
// Throws RemovalError("Cannot open file <path>") when the file cannot be
// opened, is not a regular file, or yields fewer bytes than its size.
std::string ReadFormBytes(const std::string& path);

// ReadFormBytes, then SplitFormText.
TextLines ReadFormText(const std::string& path);

// Creates (or empties) the file and stores the bytes with one write.
// Throws RemovalError("Cannot create file <path>") when it cannot be created
// and RemovalError("Stream write error") when not every byte was stored; the
// file is closed in every case. `created` is set once the file exists under
// the path by this call, so a caller can take it away again on failure.
void WriteFormBytes(const std::string& path, std::string_view bytes, bool& created);

// WriteFormBytes of JoinFormText(lines).
void WriteFormText(const std::string& path, const TextLines& lines);

}  // namespace strakel

#pragma once
// The core in the shapes that tests and benchmarks find handy: a form text
// as a list of lines, read, written, split, joined and filtered, and a scan
// with a single mask. Each is built on the functions the program itself
// calls (the line reader, the text builder, the byte filter, the scan with
// its masks); the program has none of them.

#include "FormFileScan.h"
#include "FormText.h"
#include "PropertyFilter.h"
#include "RemovalTypes.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace strakel {

// The lines of the bytes, as the reading rule cuts them (FormLineReader).
TextLines SplitFormText(std::string_view bytes);

// The bytes of a form file holding these lines: each line followed by CR LF.
std::string JoinFormText(const TextLines& lines);

// ReadFormBytes, then SplitFormText.
TextLines ReadFormText(const std::string& path);

// Creates (or empties) the file and stores the bytes with one write.
// Throws RemovalError("Cannot create file <path>") when it cannot be created
// and RemovalError("Stream write error") when not every byte was stored; the
// file is closed in every case. `created` is set once the file exists under
// the path by this call.
void WriteFormBytes(const std::string& path, std::string_view bytes, bool& created);

// WriteFormBytes of JoinFormText(lines).
void WriteFormText(const std::string& path, const TextLines& lines);

struct FilterResult {
    TextLines Lines;
    std::size_t RemovedCount = 0;
};

// The lines that survive the names (each matched anywhere in a line), and
// how many lines the names took, as the filter of a run finds them in the
// bytes JoinFormText gives. A line must hold no CR or LF, which would cut
// it in two there (std::invalid_argument).
FilterResult FilterFormText(const TextLines& lines, const TextLines& propertyNames, const UpperCaseTable& upper);
// The same with the current locale's upper case, as a run compares.
FilterResult FilterFormText(const TextLines& lines, const TextLines& propertyNames);

// FindFormFiles with the one mask.
FormFileList FindFormFiles(const std::string& folder, const std::string& mask, bool recursive);

}  // namespace strakel

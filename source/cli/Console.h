#pragma once
// The program's standard streams as the host gives them.

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

namespace strakel::cli {

// The program's arguments, its own name left out, as the core's bytes. On
// Windows they are read from the UTF-16 command line and spelt in UTF-8:
// the C runtime's own come through a best-fit conversion to the ANSI code
// page, which spells "ａ.dfm" with a full-width "a" as "a.dfm", another
// file, and a full-width quotation mark as '"', which splits the arguments
// anew.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// stat() and fopen(path, "rb") of a path in the core's bytes: on Windows
// UTF-8, reached through the wide functions.
int StatOfPath(const std::string& path, struct stat& info);
std::FILE* OpenToRead(const std::string& path);

// A names file's UTF-16 text (after its byte order mark, in the byte order
// it gives) in UTF-8, as the host spells paths (host::win32::Utf8Spelling).
// Nothing on POSIX, which takes no UTF-16 names files: names there are the
// form files' bytes as given.
std::optional<std::string> Utf8OfUtf16(std::string_view units, bool bigEndian);

// Sets the standard streams up before anything is read or written: on
// Windows they carry bytes unchanged (no CR LF turned into LF, no Ctrl-Z
// taken as the end), as they do on POSIX.
void PrepareStandardStreams();

// Writes the text to standard output or standard error (`stream`), as fwrite
// does, and false where that failed. On Windows a console is handed UTF-16
// (WriteConsoleW), so that it shows paths as typed whatever its code page:
// the text's UTF-8 as such, and bytes that are no UTF-8 (a form's text, in
// the ANSI code page) in that code page. A file or a pipe gets the bytes as
// they are: paths in UTF-8.
bool WriteToStream(std::FILE* stream, std::string_view text);

// Whether standard error is a terminal that can show the progress line,
// which redraws itself with a carriage return and erases itself with the
// "\033[K" sequence. A Windows console is asked to understand that
// sequence; one that cannot shows no progress line.
bool ErrorStreamShowsProgress();

}  // namespace strakel::cli

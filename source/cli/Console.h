#pragma once
// The program's standard streams as the host gives them.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace strakel::cli {

// The program's arguments, its own name left out, as the core's bytes. On
// Windows they are read from the UTF-16 command line and spelt in the ANSI
// code page exactly: the C runtime's own come through a best-fit
// conversion, which spells "ａ.dfm" with a full-width "a" as "a.dfm",
// another file, and a full-width quotation mark as '"', which splits the
// arguments anew. Nothing where an argument has no exact spelling;
// `unspellable` is then its position, from 1.
std::optional<std::vector<std::string>> ProgramArguments(int argc, char** argv, std::size_t& unspellable);

// Sets the standard streams up before anything is read or written: on
// Windows they carry bytes unchanged (no CR LF turned into LF, no Ctrl-Z
// taken as the end), as they do on POSIX.
void PrepareStandardStreams();

// Whether standard error is a terminal that can show the progress line,
// which redraws itself with a carriage return and erases itself with the
// "\033[K" sequence. A Windows console is asked to understand that
// sequence; one that cannot shows no progress line.
bool ErrorStreamShowsProgress();

// The system's reason for a failure with this error code (as RemovalError
// keeps it), in the bytes the program's other output is in: as the system
// gives it on POSIX; in the ANSI code page on Windows, as the paths are,
// with the code page's nearest spelling where a character has none there.
std::string ReasonOf(int code);

}  // namespace strakel::cli

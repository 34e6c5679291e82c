#pragma once
// The program's standard streams as the host gives them.

namespace strakel::cli {

// Sets the standard streams up before anything is read or written: on
// Windows they carry bytes unchanged (no CR LF turned into LF, no Ctrl-Z
// taken as the end), as they do on POSIX.
void PrepareStandardStreams();

// Whether standard error is a terminal that can show the progress line,
// which redraws itself with a carriage return and erases itself with the
// "\033[K" sequence. A Windows console is asked to understand that
// sequence; one that cannot shows no progress line.
bool ErrorStreamShowsProgress();

}  // namespace strakel::cli

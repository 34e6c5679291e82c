#pragma once
// What strakel-cli prints of a removal run, made from the run's events and
// errors: their paths made printable one by one (PrintableText), the rest
// as the window's texts read, with LF line breaks.

#include "RemovalTypes.h"
#include "RunEvents.h"

#include <optional>
#include <string>
#include <string_view>

namespace strakel::cli {

// The line (or lines) standard error gets for an event: "warning: ..." for
// what the window shows as a warning, "note: WHAT: PATH" for what the scan
// passed over and the files left untouched; nothing for the others.
std::optional<std::string> ErrorStreamTextOf(const RunEvent& event);

// "PATH: N", the line of a changed file in a list of counts.
std::string ChangeLineOf(const event::FileChanged& changed);

// The statistics, a line each.
std::string StatisticsText(const RemovalTotals& totals);

// A run-ending error's text, without the program's name, followed by the
// system's reason where the error keeps its code: "Cannot open file a.dfm:
// Permission denied".
std::string ErrorTextOf(const RemovalError& error);

// ": " and the system's reason where the error keeps its code (": No such
// file or directory"), "" where it keeps none: what strakel-cli appends to
// a message about a failure the error tells of.
std::string ReasonSuffixOf(const RemovalError& error);

// What the note on an entry a scan passed over says.
std::string_view PassedOverNote(PassReason reason);

}  // namespace strakel::cli

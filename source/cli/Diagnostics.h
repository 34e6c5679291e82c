#pragma once
// --check --format gnu|github: one line for each line of a form file that a
// run would remove, with its line number, for editors and CI to jump to.

#include "CommandLine.h"
#include "PropertyFilter.h"
#include "RunSettings.h"

#include <string>
#include <string_view>
#include <vector>

namespace strakel::cli {

// The report lines for the file at `path` holding `bytes`, as `patterns`
// (made from what `inForce` lists, in its order) filter it:
//   gnu     PATH:LINE: removes NAME (rule RULE)
//   github  ::warning file=PATH,line=LINE::removes NAME (rule RULE)
// LINE counts the lines of `bytes` from 1; a name's multi-line value gives
// a line for each of its lines. For a name, "(name NAME)" stands in place
// of the rule. No bytes stand for a binary form file that the run turns
// into text: its one line says so, as line 1.
std::string LineDiagnostics(const std::string& path, std::string_view bytes, const PropertyPatterns& patterns,
                            const std::vector<RuleInForce>& inForce, ReportFormat format);

}  // namespace strakel::cli

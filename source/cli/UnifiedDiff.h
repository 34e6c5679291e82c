#pragma once
// The unified diff that strakel-cli's --diff prints for one rewrite.

#include <string>
#include <string_view>

namespace strakel::cli {

// The diff from `oldBytes` to `newBytes` of the form file at `path`, in the
// format of `diff -u` with three lines of context: "--- PATH", "+++ PATH",
// then hunks "@@ -a,b +c,d @@". Lines are split as the form text is read
// (at CR LF, CR or LF). A rewrite only drops lines, so the hunks are found
// by walking both texts; a new text that is no such subsequence gives one
// hunk that replaces the whole file.
//
// Each line is shown with its own line end, so that for a file whose kept
// lines keep their bytes `patch -p0` and `git apply -p0` give the new bytes
// exactly. Where they cannot:
// - when the new text's line ends differ from the old ones (LF or CR lines
//   that the rewrite ends with CR LF, a last line that gains a line end),
//   the hunks show the old lines, and the "+++" line ends with a tab and
//   "(line ends become CR LF)";
// - a lone CR, which the diff format has no room for, is shown as LF, and
//   the "---" line ends with a tab and "(CR line ends shown as LF)".
// A path that holds control bytes is quoted as git quotes it; a path with a
// blank is followed by a tab, as patch needs.
std::string UnifiedDiff(std::string_view path, std::string_view oldBytes, std::string_view newBytes);

}  // namespace strakel::cli
